program stringlistvalues;
uses Classes, SysUtils, StrUtils;
// Texts are values: a line read from Strings[] and then changed (a character, SetLength, an append,
// Delete, Insert, a var parameter) leaves the list as it was, a line written from a variable that
// is changed afterwards stays as it was written, and a copy held while its line is written over
// keeps the old text. Copy, LeftStr, RightStr and MidStr at and past the ends of a line, and
// texts made and dropped by the thousand in a loop, each read back.
var
  list: TStringList;
  s, t, u: string;
  held: array[0..2] of string;
  i, n, total: Integer;

procedure Show(l: TStringList);
var
  k: Integer;
begin
  Write(l.Count, ':');
  for k := 0 to l.Count - 1 do
    Write(' ', l.Strings[k]);
  WriteLn;
end;

procedure Change(var v: string);
begin
  v[1] := 'V';
  v := v + '+';
end;

procedure ChangeLine(var v: string; l: TStringList);
begin
  // The variable and the line it came from, each written while the other is held.
  l.Strings[0] := 'over';
  v := v + '#' + l.Strings[0];
end;

function Twice(const v: string): string;
begin
  Result := v + v;
end;

begin
  list := TStringList.Create;
  for i := 1 to 4 do
    list.Add('line' + IntToStr(i));

  s := list.Strings[0];
  s[1] := 'L';
  t := list.Strings[1];
  SetLength(t, 2);
  u := list[2];
  u := u + '!';
  WriteLn(s, ' ', t, ' ', u);
  Show(list);

  s := list.Strings[3];
  Delete(s, 1, 2);
  Insert('xy', s, 2);
  WriteLn(s);
  s := list.Strings[3];
  Change(s);
  WriteLn(s);
  Show(list);

  // Written from a variable that changes afterwards.
  s := 'written';
  list.Strings[1] := s;
  s[1] := 'W';
  list.Add(s);
  s := s + '?';
  WriteLn(s);
  Show(list);

  // Copies held while their lines are written over.
  for i := 0 to 2 do
    held[i] := list.Strings[i];
  for i := 0 to 2 do
    list.Strings[i] := Twice(list.Strings[i]);
  WriteLn(held[0], ' ', held[1], ' ', held[2]);
  Show(list);
  s := list.Strings[0];
  ChangeLine(s, list);
  WriteLn(s);
  Show(list);
  list.Strings[2] := list.Strings[2];
  list.Strings[3] := list.Strings[3] + list.Strings[3];
  Show(list);

  // Copy and its kin at and past the ends of a line.
  s := list.Strings[4];
  WriteLn('[', Copy(s, 0, 3), '] [', Copy(s, 1, 0), '] [', Copy(s, 3, 100), '] [', Copy(s, Length(s), 1), '] [',
    Copy(s, Length(s) + 1, 1), '] [', Copy(s, 2, -1), '] [', Copy(s, -5, 7), ']');
  WriteLn('[', LeftStr(s, 3), '] [', LeftStr(s, 0), '] [', LeftStr(s, 99), '] [', RightStr(s, 2), '] [',
    RightStr(s, 99), '] [', RightStr(s, 0), '] [', MidStr(s, 2, 3), '] [', MidStr(s, 99, 1), ']');

  // Texts made and dropped by the thousand.
  total := 0;
  n := 0;
  for i := 1 to 3000 do
  begin
    s := Copy(list.Strings[i mod list.Count], 2, i mod 7) + IntToStr(i);
    t := s;
    t[1] := '*';
    if s[1] <> '*' then
      n := n + 1;
    list.Strings[i mod list.Count] := Copy(s, 1, 3) + Copy(list.Strings[(i + 1) mod list.Count], 1, 5);
    total := total + Length(s) + Pos('1', t) + Length(list.Strings[i mod list.Count]);
  end;
  WriteLn(total, ' ', n);
  Show(list);
  list.Free;
end.
