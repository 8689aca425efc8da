{ The Jovian planets' orbits, the bodies in static arrays of Double: three-factor products of
  array elements in the inner loop, as the n-body benchmark writes it. }
const
  Bodies = 5;
  Steps = 100000;
  SolarMass = 39.47841760435743;
  DaysPerYear = 365.24;
var
  x, y, z, vx, vy, vz, m: array[0..4] of Double;

procedure Body(i: Integer; px, py, pz, pvx, pvy, pvz, mass: Double);
begin
  x[i] := px;
  y[i] := py;
  z[i] := pz;
  vx[i] := pvx * DaysPerYear;
  vy[i] := pvy * DaysPerYear;
  vz[i] := pvz * DaysPerYear;
  m[i] := mass * SolarMass;
end;

procedure OffsetMomentum;
var
  i: Integer;
  px, py, pz: Double;
begin
  px := 0.0;
  py := 0.0;
  pz := 0.0;
  for i := 0 to Bodies - 1 do
  begin
    px := px + vx[i] * m[i];
    py := py + vy[i] * m[i];
    pz := pz + vz[i] * m[i];
  end;
  vx[0] := -px / SolarMass;
  vy[0] := -py / SolarMass;
  vz[0] := -pz / SolarMass;
end;

function Energy: Double;
var
  i, j: Integer;
  dx, dy, dz: Double;
begin
  Result := 0.0;
  for i := 0 to Bodies - 1 do
  begin
    Result := Result + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
    for j := i + 1 to Bodies - 1 do
    begin
      dx := x[i] - x[j];
      dy := y[i] - y[j];
      dz := z[i] - z[j];
      Result := Result - m[i] * m[j] / Sqrt(dx * dx + dy * dy + dz * dz);
    end;
  end;
end;

procedure Advance(dt: Double);
var
  i, j: Integer;
  dx, dy, dz, d2, mag: Double;
begin
  for i := 0 to Bodies - 1 do
    for j := i + 1 to Bodies - 1 do
    begin
      dx := x[i] - x[j];
      dy := y[i] - y[j];
      dz := z[i] - z[j];
      d2 := dx * dx + dy * dy + dz * dz;
      mag := dt / (d2 * Sqrt(d2));
      vx[i] := vx[i] - dx * m[j] * mag;
      vy[i] := vy[i] - dy * m[j] * mag;
      vz[i] := vz[i] - dz * m[j] * mag;
      vx[j] := vx[j] + dx * m[i] * mag;
      vy[j] := vy[j] + dy * m[i] * mag;
      vz[j] := vz[j] + dz * m[i] * mag;
    end;
  for i := 0 to Bodies - 1 do
  begin
    x[i] := x[i] + dt * vx[i];
    y[i] := y[i] + dt * vy[i];
    z[i] := z[i] + dt * vz[i];
  end;
end;

var
  step: Integer;
begin
  Body(0, 0, 0, 0, 0, 0, 0, 1);
  Body(1, 4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
    1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04);
  Body(2, 8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
    -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04);
  Body(3, 1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
    2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05);
  Body(4, 1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
    2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05);
  OffsetMomentum;
  WriteLn(Energy:0:9);
  for step := 1 to Steps do
    Advance(0.01);
  WriteLn(Energy:0:9);
end.
