program shapes;
type TColor = (Red, Green, Blue);
const N = 1000;
var
  prime: array[0..N] of Boolean;
  a, b: array[1..4] of Integer;
  i, j, k, step, count: Integer;
  small: Byte;
  c: Char;
  col: TColor;

function Tak(x, y, z: Integer): Integer;
begin
  if not (y < x) then
  begin
    Result := z;
    exit;
  end;
  Result := Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y));
end;

function Span(a, b: Integer): Integer;
begin
  Result := b - a;
end;

function Walk(n: Integer): Integer;
var s: Integer;
begin
  s := 0;
  while True do
  begin
    n := n - 1;
    if n < 0 then begin s := s + 1000; break; end;
    if n mod 3 = 0 then begin s := s + 1; continue; end;
    s := s + n;
  end;
  Result := s;
end;

begin
  for i := 0 to N do prime[i] := True;
  prime[0] := False; prime[1] := False;
  i := 2;
  while i * i <= N do
  begin
    if prime[i] then
    begin
      j := i * i;
      while j <= N do begin prime[j] := False; j := j + i; end;
    end;
    i := i + 1;
  end;
  count := 0;
  for i := 0 to N do if prime[i] then count := count + 1;
  WriteLn('primes ', count, ' ', prime[997], ' ', prime[999]);

  for i := 1 to 4 do a[i] := i * 10;
  b := a;
  b[2] := -1; a[3] := -2;
  for i := 1 to 4 do Write(a[i], ' ', b[i], ' ');
  WriteLn;

  k := 0; step := 7;
  for i := 1 to 10 do begin Inc(k, step); Dec(k, i); end;
  small := 250; step := 200;
  Inc(small, step); Write(small, ' ');
  Dec(small, step); Write(small, ' ');
  step := -3; Inc(k, step);
  WriteLn(k);

  i := 3; j := 5;
  WriteLn(not (i < j), ' ', not (i <= j), ' ', not (i > j), ' ', not (i >= j), ' ', not (i = j), ' ', not (i <> j));
  WriteLn(not (j < i), ' ', not (j <= i), ' ', not (j > i), ' ', not (j >= i), ' ', not (i = i), ' ', not (i <> i));
  c := 'q'; col := Green;
  WriteLn(not (c < 'r'), ' ', not (c = 'q'), ' ', not (col > Red), ' ', not (col <> Blue));
  k := 0;
  while not (k >= 5) do Inc(k);
  repeat Dec(k, 2) until not (k > 0);
  if not (k <> -1) then WriteLn('k ', k) else WriteLn('k? ', k);
  WriteLn(Tak(18, 12, 6), ' ', Tak(3, 5, 7));
  i := 40; k := -7;
  WriteLn(Span(i - 1, i + 2), ' ', Span(k + 3, k - 5), ' ', Span(i - 2147483647, k + 2147483647), ' ', Walk(10), ' ', Walk(0));
end.
