var a: array of Integer; i, n, seed: Integer;
procedure QSort(lo, hi: Integer);
var i, j, p, t: Integer;
begin
  i := lo; j := hi; p := a[(lo + hi) div 2];
  repeat
    while a[i] < p do Inc(i);
    while a[j] > p do Dec(j);
    if i <= j then begin t := a[i]; a[i] := a[j]; a[j] := t; Inc(i); Dec(j); end;
  until i > j;
  if lo < j then QSort(lo, j);
  if i < hi then QSort(i, hi);
end;
begin
  n := 100000; SetLength(a, n); seed := 12345;
  for i := 0 to n - 1 do begin seed := (seed * 1103515245 + 12345) mod 2147483648; a[i] := seed mod 1000000; end;
  QSort(0, n - 1);
  for i := 1 to n - 1 do if a[i - 1] > a[i] then WriteLn('unsorted');
  WriteLn(a[0], ' ', a[n - 1]);
end.
