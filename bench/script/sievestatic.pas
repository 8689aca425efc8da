program sieve;
const N = 3000000;
var
  prime: array[0..N] of Boolean;
  i, j, count: Integer;
begin
  for i := 0 to N do prime[i] := True;
  prime[0] := False; prime[1] := False;
  i := 2;
  while i * i <= N do
  begin
    if prime[i] then
    begin
      j := i * i;
      while j <= N do
      begin
        prime[j] := False;
        j := j + i;
      end;
    end;
    i := i + 1;
  end;
  count := 0;
  for i := 0 to N do
    if prime[i] then count := count + 1;
  WriteLn(count);
end.
