program strings;
uses SysUtils;
var s, t: String; i, n: Integer; c: Char;
function Reverse(const x: String): String;
var k: Integer;
begin
  Result := '';
  for k := Length(x) downto 1 do Result := Result + x[k];
end;
begin
  s := 'The quick brown fox';
  WriteLn(Length(s), ' ', Pos('quick', s), ' ', Pos('slow', s), ' ', Copy(s, 5, 5), '|', Copy(s, 17, 100), '|');
  t := s; Delete(t, 4, 6); WriteLn(t);
  Insert(' very', t, 4); WriteLn(t);
  WriteLn(UpperCase(s), ' ', LowerCase('MiXeD'), ' ', Reverse('abc'));
  WriteLn('[', Trim('  pad  '), '] [', TrimLeft('  l'), '] [', TrimRight('r  '), ']');
  WriteLn(StringReplace('a-b-c', '-', '+', [rfReplaceAll]), ' ', StringReplace('a-b-c', '-', '+', []));
  WriteLn(QuotedStr('it''s'), ' ', 'tab'#9'x', ' ', #65#66, ' ', Chr(67), Ord('a'));
  n := 0;
  for i := 1 to Length(s) do if s[i] = 'o' then Inc(n);
  WriteLn('o count ', n);
  c := s[1]; s[1] := 't'; WriteLn(c, ' ', s);
  WriteLn(IntToStr(-42), ' ', StrToInt('123') + 1, ' ', StrToIntDef('z1', -1), ' ', IntToHex(255, 4));
  WriteLn(CompareStr('abc', 'abd') < 0, ' ', SameText('ABC', 'abc'), ' ', 'abc' < 'abd', ' ', 'b' > 'abc');
  s := '';
  for i := 1 to 5 do s := s + IntToStr(i) + ',';
  SetLength(s, Length(s) - 1); WriteLn(s);
  WriteLn(StringOfChar('*', 5), ' ', Format('%d-%s-%5d|%-5s|', [7, 'x', 42, 'ab']));
end.
