program ordinals;
uses SysUtils;
type
  TColour = (clrRed, clrGreen, clrBlue);
  TDigit = 0..9;
  TMonth = 1..12;
  TLetter = 'b'..'y';
  TWide = -5000000000..5000000000;
  TDigits = array[TDigit] of Integer;
var
  i: Integer; c: Cardinal; b: Byte; w: Word; si: ShortInt; sm: SmallInt; li: LongInt; i64: Int64;
  ch: Char; flag: Boolean; colour: TColour; month: TMonth; letter: TLetter;
  dyn: array of Integer; st: array[2..9] of Byte; s: String;
  byChar: array['a'..'e'] of Integer; byColour: array[TColour] of String; byBool: array[Boolean] of Integer;
  digits: TDigits; k: TColour; text: String;

procedure TryInt(const t: String);
var n: Integer; n64: Int64;
begin
  Write('[', t, '] ', StrToIntDef(t, -7), ' ', StrToInt64Def(t, -8), ' ');
  try
    n := StrToInt(t);
    n64 := StrToInt64(t);
    WriteLn(n, ' ', n64);
  except
    on E: EConvertError do WriteLn(E.ClassName);
  end;
end;

begin
  WriteLn(High(Integer), ' ', Low(Integer), ' ', High(LongInt), ' ', Low(LongInt));
  WriteLn(High(Int64), ' ', Low(Int64));
  WriteLn(High(Cardinal), ' ', Low(Cardinal), ' ', High(LongWord));
  WriteLn(High(Byte), ' ', Low(Byte), ' ', High(Word), ' ', Low(Word));
  WriteLn(High(ShortInt), ' ', Low(ShortInt), ' ', High(SmallInt), ' ', Low(SmallInt));
  WriteLn(Ord(High(Char)), ' ', Ord(Low(Char)), ' ', High(Boolean), ' ', Low(Boolean));
  WriteLn(High(TColour), ' ', Low(TColour), ' ', Ord(High(TColour)));
  WriteLn(High(TDigit), ' ', Low(TDigit), ' ', High(TMonth), ' ', Low(TMonth), ' ', High(TLetter), Low(TLetter));
  WriteLn(High(TWide), ' ', Low(TWide));
  // Of variables: the bounds of their type.
  WriteLn(High(i), ' ', Low(i64), ' ', High(c), ' ', High(b), ' ', Low(w), ' ', Low(si), ' ', High(sm), ' ', Low(li));
  WriteLn(Ord(High(ch)), ' ', High(flag), ' ', High(colour), ' ', Low(month), ' ', High(month), ' ', High(letter));
  // Arrays and strings.
  SetLength(dyn, 5);
  WriteLn(High(dyn), ' ', Low(dyn), ' ', Length(dyn), ' ', High(st), ' ', Low(st), ' ', Length(st));
  SetLength(dyn, 0);
  WriteLn(High(dyn), ' ', Low(dyn));
  s := 'hello';
  WriteLn(High(s), ' ', Low(s), ' ', Length(s));
  WriteLn(High(byChar), ' ', Low(byChar), ' ', High(byColour), ' ', Low(byColour), ' ', High(byBool), ' ', Length(byBool));
  WriteLn(High(TDigits), ' ', Low(digits), ' ', Length(digits));
  for k := Low(byColour) to High(byColour) do byColour[k] := IntToStr(Ord(k) * 10);
  WriteLn(byColour[clrRed], ',', byColour[clrGreen], ',', byColour[clrBlue]);
  for ch := Low(byChar) to High(byChar) do byChar[ch] := Ord(ch);
  WriteLn(byChar['a'], ' ', byChar['e']);
  i := 0;
  for b := Low(Byte) to High(Byte) do i := i + b;
  WriteLn(i);
  // IntToHex: an Integer shows 8 digits of its bits, an Int64 16.
  i := -255; i64 := -255; si := -1; sm := -3; c := High(Cardinal);
  WriteLn(IntToHex(i, 4), ' ', IntToHex(i64, 4), ' ', IntToHex(si, 1), ' ', IntToHex(sm, 2), ' ', IntToHex(c, 1));
  WriteLn(IntToHex(-1, 1), ' ', IntToHex(Low(Integer), 1), ' ', IntToHex(High(Integer), 1), ' ', IntToHex(Low(Int64), 1));
  WriteLn(IntToHex(Integer(i64), 2), ' ', IntToHex(Int64(i), 2), ' ', IntToHex(255, 1), ' ', IntToHex(0, 0), ' ', IntToHex(10, 20));
  // Hexadecimal texts: $, x, X, 0x, 0X.
  TryInt('$1F'); TryInt('x1F'); TryInt('X1f'); TryInt('0x1F'); TryInt('0X1F'); TryInt('-x1F'); TryInt(' x10');
  TryInt('+X10'); TryInt('-0x10'); TryInt('xFFFFFFFF'); WriteLn(StrToInt64('x7FFFFFFFFFFFFFFF'), ' ', StrToInt64('-X8000000000000000'));
  TryInt('x'); TryInt('0x'); TryInt('$'); TryInt('xG'); TryInt('x 1'); TryInt('12'); TryInt('1x');
end.
