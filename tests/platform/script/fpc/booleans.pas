program booleans;
uses SysUtils;
// Boolean as an ordinal: False is 0 and True is 1 wherever a Boolean indexes, counts, chooses or
// compares (a Variant's conversion of True to an integer, -1, is another matter).
type
  TBoolNames = array[Boolean] of String;
  TBoolSet = set of Boolean;
const
  YesNo: array[Boolean] of String = ('nie', 'tak');
var
  b, c: Boolean;
  counts: array[Boolean] of Integer;
  ranged: array[False..True] of Char;
  flags: array[1..4] of Boolean;
  dyn: array of Boolean;
  names: TBoolNames;
  bs: TBoolSet;
  i, n: Integer;
  s: String;

function IsEven(x: Integer): Boolean;
begin
  Result := x mod 2 = 0;
end;

begin
  // Indexes: constants, comparisons, function results, elements.
  WriteLn(YesNo[True], ' ', YesNo[False], ' ', YesNo[1 > 0], ' ', YesNo[1 < 0], ' ', YesNo[IsEven(4)], ' ', YesNo[IsEven(3)]);
  WriteLn(Ord(True), ' ', Ord(False), ' ', Integer(True), ' ', Byte(True), ' ', Ord(High(Boolean)), ' ', Ord(Low(Boolean)));
  ranged[False] := 'n'; ranged[True] := 't';
  WriteLn(ranged[True], ranged[False], ' ', Low(ranged), ' ', High(ranged));
  // for over a Boolean counter.
  n := 0; s := '';
  for b := False to True do begin Inc(n); s := s + YesNo[b] + ','; end;
  WriteLn(n, ' ', s);
  s := '';
  for b := True downto False do s := s + BoolToStr(b, True) + ',';
  WriteLn(s);
  b := True; n := 0;
  for c := b to True do Inc(n);
  for c := Low(Boolean) to High(Boolean) do Inc(n);
  WriteLn(n);
  // case on Boolean elements, variables and function results.
  for i := 1 to 4 do flags[i] := Odd(i);
  for i := 1 to 4 do
    case flags[i] of
      True: Write('T');
      False: Write('F');
    end;
  WriteLn;
  for i := 1 to 4 do
    case flags[i] of
      False..True: Write(Ord(flags[i]));
    end;
  WriteLn;
  b := False;
  case b of
    True: WriteLn('yes');
  else
    WriteLn('else');
  end;
  case IsEven(10) of
    True: WriteLn('even');
    False: WriteLn('odd');
  end;
  // Succ, Pred, Inc, Dec.
  WriteLn(Succ(False), ' ', Pred(True), ' ', Ord(Succ(False)), ' ', Ord(Pred(True)));
  b := False; b := Succ(b); WriteLn(b, ' ', Ord(b));
  b := False; Inc(b); WriteLn(b, ' ', Ord(b));
  b := True; Dec(b); WriteLn(b, ' ', Ord(b));
  counts[False] := 0; counts[True] := 0;
  for i := 1 to 10 do Inc(counts[i mod 3 = 0]);
  Inc(counts[IsEven(2)], 100);
  WriteLn(counts[False], ' ', counts[True]);
  SetLength(dyn, 3);
  dyn[0] := True; dyn[2] := True;
  for i := 0 to 2 do Write(Ord(dyn[i]), YesNo[dyn[i]], ' ');
  WriteLn;
  names[False] := 'off'; names[True] := 'on';
  WriteLn(names[dyn[0]], ' ', names[dyn[1]], ' ', Length(names), ' ', High(names), ' ', Low(names));
  // Sets of Boolean.
  bs := [True];
  WriteLn(True in bs, ' ', False in bs, ' ', True in [False], ' ', dyn[0] in [True], ' ', IsEven(1) in bs);
  Include(bs, False); Exclude(bs, True);
  WriteLn(True in bs, ' ', False in bs);
  bs := [False..True];
  WriteLn(True in bs, ' ', False in bs, ' ', bs = [False, True]);
  // Comparisons and arithmetic on ordinals.
  WriteLn(False < True, ' ', True > False, ' ', True <= False, ' ', False >= True, ' ', True = True, ' ', False <> True);
  b := True; c := False;
  WriteLn(b > c, ' ', b < c, ' ', flags[1] > flags[2], ' ', Ord(b) - Ord(c), ' ', Ord(b) + Ord(b), ' ', Ord(b) * 10);
  WriteLn(Ord(dyn[0]) + Ord(dyn[2]), ' ', Ord(flags[1]) * 5, ' ', Chr(Ord('A') + Ord(b)), ' ', Ord(IsEven(8)) shl 3);
  n := 0;
  for i := 1 to 4 do n := n + Ord(flags[i]);
  WriteLn(n);
  b := Boolean(1); WriteLn(b, ' ', Ord(b));
  WriteLn(High(counts), ' ', Low(counts), ' ', High(TBoolNames));
end.
