{ The spectral norm of the infinite matrix A(i,j) = 1/((i+j)(i+j+1)/2+i+1), by power iteration. }
type
  TVector = array of Double;

function A(i, j: Integer): Double;
begin
  Result := 1.0 / ((i + j) * (i + j + 1) div 2 + i + 1);
end;

procedure MultiplyAv(n: Integer; const v: TVector; var av: TVector);
var
  i, j: Integer;
  sum: Double;
begin
  for i := 0 to n - 1 do
  begin
    sum := 0.0;
    for j := 0 to n - 1 do
      sum := sum + A(i, j) * v[j];
    av[i] := sum;
  end;
end;

procedure MultiplyAtv(n: Integer; const v: TVector; var atv: TVector);
var
  i, j: Integer;
  sum: Double;
begin
  for i := 0 to n - 1 do
  begin
    sum := 0.0;
    for j := 0 to n - 1 do
      sum := sum + A(j, i) * v[j];
    atv[i] := sum;
  end;
end;

procedure MultiplyAtAv(n: Integer; const v: TVector; var tmp, atav: TVector);
begin
  MultiplyAv(n, v, tmp);
  MultiplyAtv(n, tmp, atav);
end;

var
  n, i: Integer;
  u, v, tmp: TVector;
  vbv, vv: Double;
begin
  n := 400;
  SetLength(u, n);
  SetLength(v, n);
  SetLength(tmp, n);
  for i := 0 to n - 1 do
    u[i] := 1.0;
  for i := 1 to 10 do
  begin
    MultiplyAtAv(n, u, tmp, v);
    MultiplyAtAv(n, v, tmp, u);
  end;
  vbv := 0.0;
  vv := 0.0;
  for i := 0 to n - 1 do
  begin
    vbv := vbv + u[i] * v[i];
    vv := vv + v[i] * v[i];
  end;
  WriteLn(Sqrt(vbv / vv):0:9);
end.
