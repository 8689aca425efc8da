program arith;
uses SysUtils;
var i, j: Integer; b: Byte; w: Word; c: Cardinal; i64: Int64; d: Double; s: String;
  a: array of Integer; st: array[1..5] of Integer; k: Integer;
function Gcd(x, y: Integer): Integer;
begin
  if y = 0 then Result := x else Result := Gcd(y, x mod y);
end;
procedure AddTo(var acc: Integer; n: Integer);
  procedure Twice; begin acc := acc + n * 2; end;
begin Twice; end;
begin
  i := MaxInt; i := i + 1; WriteLn(i);
  b := 250; b := b + 10; WriteLn(b);
  w := 0; w := w - 1; WriteLn(w);
  c := 0; c := c - 1; WriteLn(c);
  i64 := 9223372036854775807; i64 := i64 + 1; WriteLn(i64);
  WriteLn(-7 div 2, ' ', -7 mod 2, ' ', 7 shl 3, ' ', 256 shr 4, ' ', 5 xor 3, ' ', not 0);
  d := 10 / 4; WriteLn(d); WriteLn(d:8:3); WriteLn(-d:0:1); WriteLn(d:12);
  d := 1 / 3; WriteLn(d:0:10);
  WriteLn(Gcd(1071, 462));
  j := 1; AddTo(j, 5); WriteLn(j);
  s := ''; for i := 1 to 5 do begin if i = 3 then Continue; if i = 5 then Break; s := s + IntToStr(i); end; WriteLn(s);
  SetLength(a, 4); for i := Low(a) to High(a) do a[i] := i * 10; WriteLn(Length(a), ' ', a[3]);
  for i := 1 to 5 do st[i] := i * i; k := 0; for i := 5 downto 1 do k := k * 2 + st[i] mod 3; WriteLn(k);
  case 7 of 1..5: WriteLn('low'); 6, 7: WriteLn('six-seven'); else WriteLn('other'); end;
  WriteLn(3 in [1..4], ' ', 'x' in ['a'..'f'], ' ', True and not False);
  s := 'Hello'; s[1] := 'J'; WriteLn(s, ' ', Pos('l', s), ' ', Copy(s, 2, 10), ' ', UpperCase(s), ' ', Ord(s[2]));
end.
