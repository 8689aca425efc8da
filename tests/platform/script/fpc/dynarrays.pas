program dynarrays;
type TIntArray = array of Integer;
var a, b: TIntArray; m: array of array of Integer; i, j, sum: Integer; s: array of String;
procedure Fill(var x: TIntArray; n: Integer);
var k: Integer;
begin
  SetLength(x, n);
  for k := 0 to n - 1 do x[k] := k * k;
end;
function Total(const x: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(x) to High(x) do Result := Result + x[k];
end;
procedure BubbleSort(var x: TIntArray);
var p, q, t: Integer;
begin
  for p := 0 to High(x) - 1 do
    for q := 0 to High(x) - 1 - p do
      if x[q] > x[q + 1] then begin t := x[q]; x[q] := x[q + 1]; x[q + 1] := t; end;
end;
begin
  Fill(a, 6);
  WriteLn(Length(a), ' ', High(a), ' ', a[5], ' ', Total(a), ' ', Total([1, 2, 3]));
  SetLength(b, 3); for i := 0 to 2 do b[i] := a[i + 1]; WriteLn(Length(b), ' ', b[0], ' ', b[2]);
  SetLength(a, 3); WriteLn(Length(a), ' ', Total(a));
  SetLength(a, 5); WriteLn(a[3], ' ', a[4]);
  a[0] := 9; a[1] := 3; a[2] := 7; a[3] := 1; a[4] := 5;
  BubbleSort(a);
  for i := 0 to High(a) do Write(a[i], ' ');
  WriteLn;
  SetLength(m, 3);
  for i := 0 to 2 do begin
    SetLength(m[i], i + 1);
    for j := 0 to i do m[i][j] := i * 10 + j;
  end;
  sum := 0;
  for i := 0 to High(m) do for j := 0 to High(m[i]) do sum := sum + m[i][j];
  WriteLn(Length(m[2]), ' ', m[2][1], ' ', sum);
  SetLength(s, 2); s[0] := 'x'; s[1] := s[0] + 'y'; WriteLn(s[1], ' ', Length(s));
  a := nil; WriteLn(Length(a), ' ', High(a));
end.
