program calls;
type TFlags = array of Boolean;
var flags: TFlags; fixed: array[1..8] of Boolean; byChar: array['a'..'e'] of Boolean;
  g1, g2, i, j, n, count: Integer; big: Int64; w: Word;

function Tak(x, y, z: Integer): Integer;
begin
  if y < x then Result := Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y)) else Result := z;
end;

function Mix(a: Integer; b: Int64; c: Integer): Int64;
begin
  Result := a * 1000000 + b * 1000 + c;
end;

function Twice(n: Integer): Integer;
begin
  Result := n * 2;
end;

procedure Step(var x, y: Integer; k: Integer);
begin
  x := (x + k) mod 1000003;
  y := (y + x) mod 1000003;
end;

procedure StepOn(var x, y: Integer);
begin
  Step(x, y, 7);
  Step(y, x, -3);
end;

procedure Outer(n: Integer);
var a, b: Integer;
  procedure Inner;
  begin
    Step(a, b, n);
  end;
begin
  a := 1; b := 1;
  Inner; Inner;
  WriteLn('outer ', a, ' ', b);
end;

procedure Widen(var v: Int64; by: Integer);
begin
  v := v * by;
end;

function CountFrom(const f: TFlags; k: Integer): Integer;
begin
  Result := 0;
  while k <= High(f) do begin
    if f[k] then Inc(Result);
    k := k + 1;
  end;
end;

begin
  WriteLn(Tak(18, 12, 6), ' ', Tak(12, 8, 4), ' ', Tak(3, 5, 7));
  WriteLn(Mix(Twice(3), Twice(-4), 5), ' ', Mix(1, 2147483647, -1));
  i := 4; j := 9;
  WriteLn(Mix(i, j, i - j), ' ', Twice(Twice(Twice(i))));
  g1 := 1; g2 := 2;
  for i := 1 to 1000 do Step(g1, g2, i);
  WriteLn(g1, ' ', g2);
  StepOn(g1, g2); WriteLn(g1, ' ', g2);
  Outer(5);
  big := 3; Widen(big, 1000000); Widen(big, 1000000); WriteLn(big);
  w := 65535; WriteLn(Twice(w));

  n := 100; SetLength(flags, n + 1);
  for i := 0 to n do flags[i] := True;
  flags[0] := False; flags[1] := False;
  count := 0;
  for i := 2 to n do
    if flags[i] then begin
      count := count + 1;
      j := i + i;
      while j <= n do begin flags[j] := False; j := j + i; end;
    end;
  WriteLn(count, ' ', flags[97], ' ', flags[98], ' ', CountFrom(flags, 50));
  for i := 1 to 8 do fixed[i] := i mod 3 = 0;
  fixed[2] := fixed[3] and not fixed[6];
  for i := 1 to 8 do Write(fixed[i], ' ');
  WriteLn;
  byChar['c'] := True; byChar['a'] := byChar['c'] <> byChar['b'];
  WriteLn(byChar['a'], ' ', byChar['b'], ' ', byChar['c']);

  i := 0; j := 10;
  repeat i := i + 3; j := j - 1 until i >= j;
  WriteLn(i, ' ', j);
  i := 0;
  while i < 10 do if i <> 5 then i := i + 1 else i := i + 2;
  WriteLn(i);
  if i > 10 then WriteLn('over') else if i = 11 then WriteLn('eleven') else WriteLn('under');
end.
