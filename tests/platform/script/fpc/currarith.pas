program currarith;
uses SysUtils, Variants;
// Currency operators keep full precision between them and round only where the result is stored,
// written or passed on as a Currency (half to even): a share, a quotient, a product with a Double.
// A Double given the expression keeps every digit of it. generated/currchains.py adds random chains.
var
  c, d, total, part, c7, r: Currency; x, y: Double; i: Integer; i64: Int64; v: Variant;

procedure Show(const what: String; value: Currency);
begin
  WriteLn(what, ' ', value:0:4);
end;

function Twice(value: Double): Double;
begin
  Result := value * 2;
end;

begin
  total := 1000; c7 := 7;
  part := total / 7 * 700; Show('total / 7 * 700', part);
  part := total / 3 * 3; Show('total / 3 * 3', part);
  part := total / 3; x := part / total * 100; Show('part / total * 100', part / total * 100);
  WriteLn(x:0:10);
  x := total / c7; WriteLn(x:0:10);
  y := total / c7 * 1; WriteLn(y:0:10, ' ', Twice(total / c7):0:10);
  c := 9E14; Show('(c + c) / 4', (c + c) / 4);
  c := 9E14; Show('(c + c) - c', (c + c) - c);
  c := -9E14; Show('(c + c) / -3', (c + c) / -3);
  // Products and quotients with Integer, Int64 and Double operands.
  c := 10.0005; i := 2; Show('c / i', c / i); Show('c / i * i', c / i * i);
  c := 10.0005; i64 := 3; Show('c / i64 * i64', c / i64 * i64);
  c := 10; x := 0.12345; Show('c * x', c * x); Show('c * x * 3', c * x * 3); Show('x * c / 2', x * c / 2);
  c := 19.99; x := 3; Show('c / x * x', c / x * x); x := c / x; WriteLn(x:0:12);
  c := 0.0003; Show('c / 2 / 2', c / 2 / 2); Show('c / 4', c / 4);
  c := 1; d := 3; r := c / d + c / d + c / d; Show('1/3 + 1/3 + 1/3', r);
  r := c / d; r := r + r + r; Show('stored 1/3 thrice', r);
  // Invoice lines: quantity times unit price, VAT and the sums.
  total := 0;
  for i := 1 to 50 do begin
    c := i * 0.37 + 0.99;
    d := c * i * 0.23;
    total := total + c * i + d;
  end;
  Show('invoice', total);
  c := 1234.56; Show('net share', c * 7 / 13); Show('gross', c * 1.23); Show('discount', c * (1 - 0.15));
  c := 100; Show('100 / 3 * 3 / 100 * 3', c / 3 * 3 / 100 * 3);
  c := 2.5; x := c; WriteLn(x:0:4, ' ', Round(c), ' ', Round(c * 1.4), ' ', Trunc(c / 0.9));
  c := 8.99997; d := 3; WriteLn(Trunc(c / d), ' ', Round(c / d));
  // A Currency expression into a Variant is a Currency; written, it is rounded first.
  c := 1; d := 3; v := c / d; WriteLn(VarType(v), ' ', c / d, ' ', -c / d);
  c := 10; x := 0.123456; WriteLn(c * x:0:6, ' ', c * x);
  // Comparisons of unrounded results.
  c := 10; d := 3;
  WriteLn(c / d * d = c, ' ', c / d > 3.3333, ' ', c / d < 3.3334, ' ', c / d * 3 = 10, ' ', c * 0.1 = 1);
  // Division by zero and results outside the type.
  try c := 1; d := 0; r := c / d; Show('1/0', r) except on E: Exception do WriteLn('1/0 ', E.ClassName) end;
  try c := 0; d := 0; r := c / d; Show('0/0', r) except on E: Exception do WriteLn('0/0 ', E.ClassName) end;
  try c := 0; x := 0; r := c / x; Show('0/0.0', r) except on E: Exception do WriteLn('0/0.0 ', E.ClassName) end;
end.
