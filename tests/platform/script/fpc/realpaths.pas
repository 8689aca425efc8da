program realpaths;
uses SysUtils;
// Double arithmetic on every kind of operand the engine reads in place or through its node:
// constants, locals, globals, an enclosing routine's variables, var and const parameters, elements
// of dynamic, static and open arrays, function results, Integer operands; comparisons steering if,
// while and repeat; the errors of an operator whose operands are all at hand.
type
  TVec = array of Double;
var
  g, h: Double;
  gi: Integer;
  sg: Single;
  dt: TDateTime;
  cu: Currency;
  st: array[1..3] of Double;
  dv: TVec;

function Half(x: Double): Double;
begin
  Result := x / 2;
end;

function Dot(const a: array of Double; const b: TVec): Double;
var i: Integer;
begin
  Result := 0;
  for i := 0 to High(a) do
    Result := Result + a[i] * b[i];
end;

procedure Scale(var x: Double; k: Double);
begin
  x := x * k;
  x := x + 0.25;
end;

function Outer(n: Integer): Double;
var acc, step: Double;
  procedure Add;
  begin
    acc := acc + step;
    step := step * 0.5;
  end;
var i: Integer;
begin
  acc := 0;
  step := 1;
  for i := 1 to n do Add;
  Result := acc;
end;

procedure Try2(a, b: Double; op: Char);
var r: Double;
begin
  try
    case op of
      '*': r := a * b;
      '/': r := a / b;
      '+': r := a + b;
      '-': r := a - b;
      '<': if a * b < 1 then r := 1 else r := 2;
      'h': r := Half(a * b);
      'e': begin st[1] := a; r := st[1] * b; end;
    end;
    WriteLn(op, ' ', r:0:6);
  except
    on E: Exception do WriteLn(op, ' ', E.ClassName, ': ', E.Message);
  end;
end;

var
  x, y, z: Double;
  i, n: Integer;
begin
  // The errors of an operator with its operands at hand, in each statement shape.
  Try2(1e200, 1e200, '*');
  Try2(1e308, 1e308, '+');
  Try2(-1e308, 1e308, '-');
  Try2(1, 0, '/');
  Try2(0, 0, '/');
  Try2(1e300, 1e-300, '/');
  Try2(1e200, 1e200, '<');
  Try2(1e200, 1e200, 'h');
  Try2(1e200, 1e200, 'e');
  Try2(3, 0.5, '<');
  Try2(6, 0.5, 'h');
  Try2(2, 4, 'e');
  // Constants, locals and globals, in every position of an operator.
  x := 1.5; y := -2.25; g := 0.125; gi := 7;
  z := x * y; WriteLn(z:0:6);
  z := 2.0 * x; WriteLn(z:0:6);
  z := x - 3.0; WriteLn(z:0:6);
  z := g / x; WriteLn(z:0:6);
  h := g + g; WriteLn(h:0:6);
  h := x * gi; WriteLn(h:0:6);
  h := gi / 2; WriteLn(h:0:6);
  z := gi; WriteLn(z:0:6);
  z := 2.0 * x * y + g - h / 4; WriteLn(z:0:6);
  z := -x * -y; WriteLn(z:0:6);
  // Comparisons steering if, while and repeat; not of a real comparison.
  n := 0; x := 0;
  while x < 10 do begin x := x + 1.5; n := n + 1; end;
  WriteLn(n, ' ', x:0:2);
  repeat x := x - 2.5 until x <= 0;
  WriteLn(x:0:2);
  if not (x > 0) then WriteLn('not positive');
  if x * x >= 0.25 then WriteLn('far') else WriteLn('near');
  x := 0.5; y := 0.25 + 0.25;
  WriteLn(x = y, ' ', x <> y, ' ', x > y, ' ', y < x, ' ', x >= y, ' ', x <= 0.5);
  // A Mandelbrot point: multiply-adds and a break.
  z := 0; y := 0; n := 0;
  while n < 50 do begin
    y := 2.0 * z * y + 0.3;
    z := z * z - y * y + -0.5;
    if z * z + y * y > 4.0 then break;
    n := n + 1;
  end;
  WriteLn(n, ' ', z:0:9, ' ', y:0:9);
  // Arrays, results, var and enclosing variables.
  SetLength(dv, 3);
  for i := 0 to 2 do begin dv[i] := i + 0.5; st[i + 1] := dv[i] * 2; end;
  WriteLn(Dot(st, dv):0:6, ' ', Dot([1.0, 2.0, 3.0], dv):0:6);
  z := st[2] * dv[1] + Half(st[3]); WriteLn(z:0:6);
  x := 3; Scale(x, 1.5); WriteLn(x:0:6);
  Scale(dv[2], 2); WriteLn(dv[2]:0:6);
  Scale(st[1], -1); WriteLn(st[1]:0:6);
  WriteLn(Outer(10):0:9);
  // Narrower and tagged targets of an operator's value.
  sg := 0.1; sg := sg * 3; WriteLn(sg:0:9);
  sg := x / 3; WriteLn(sg:0:9);
  dt := EncodeDate(2024, 2, 28); dt := dt + 1.5; WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', dt));
  cu := 10.0005; x := cu * 2; WriteLn(x:0:4); cu := x / 3; WriteLn(cu:0:4);
end.
