program currencies;
uses SysUtils, Variants;
// Currency as a 64-bit integer of ten-thousandths: exact sums, results rounded half to even,
// Doubles converted to and from it, Write of it, and Variants that hold it.
var
  c, d, r: Currency; x: Double; i: Integer; i64: Int64; v, w: Variant;
  prices: array[1..3] of Currency; total: Currency;

procedure Show(const what: String; value: Currency);
begin
  WriteLn(what, ' ', value:0:4);
end;

begin
  // Division and multiplication round half to even.
  c := 10.0005; Show('10.0005/2', c / 2);
  c := 10.0005; d := 3; Show('c/d', c / d); Show('c*d', c * d); Show('c*2', c * 2); Show('c+1', c + 1);
  c := 0.0001; Show('0.0001/2', c / 2);
  c := 0.0003; Show('0.0003/2', c / 2);
  c := -0.0003; Show('-0.0003/2', c / 2);
  c := -0.0001; Show('-0.0001/2', c / 2);
  c := 0.0005; d := 0.5; Show('0.0005*0.5', c * d);
  c := 0.0015; d := 0.5; Show('0.0015*0.5', c * d);
  c := 0.0025; d := 0.5; Show('0.0025*0.5', c * d);
  c := 1; c := c / 3; Show('1/3', c); c := c * 3; Show('*3', c);
  c := 2; Show('2/3', c / 3);
  c := 7; d := 0.0003; Show('7*0.0003', c * d);
  i := 2; c := 0.0003; Show('c/i', c / i);
  i := 7; c := 0.0001; Show('i*c', i * c);
  i64 := 7; c := 3; Show('c*i64', c * i64);
  // Literals are read exactly: halves round to even.
  c := 0.00005; Show('0.00005', c);
  c := 0.00015; Show('0.00015', c);
  c := 0.00025; Show('0.00025', c);
  c := -0.00025; Show('-0.00025', c);
  c := 1.23455; Show('1.23455', c);
  c := 1.23465; Show('1.23465', c);
  c := 1.23456789; Show('1.23456789', c);
  c := 922337203685477.5807; Show('max', c);
  c := -922337203685477.5808; Show('min', c);
  // Sums of money do not drift.
  c := 0; for i := 1 to 10 do c := c + 0.1; WriteLn(c = 1, ' ', c:0:4);
  x := 0; for i := 1 to 10 do x := x + 0.1; WriteLn(x = 1);
  prices[1] := 19.99; prices[2] := 0.01; prices[3] := 1234.56;
  total := 0;
  for i := 1 to 1000 do total := total + prices[i mod 3 + 1];
  WriteLn(total:0:4);
  // A Double given to a Currency: times 10 000, rounded half to even.
  x := 2.00005; c := x; Show('2.00005', c);
  x := 2.00015; c := x; Show('2.00015', c);
  x := 1.00005; c := x; Show('1.00005', c);
  x := 3.00015; c := x; Show('3.00015', c);
  x := 0.00015; c := x; Show('x 0.00015', c);
  x := 0.00025; c := x; Show('x 0.00025', c);
  x := 0.00005; c := x; Show('x 0.00005', c);
  x := 123456.78905; c := x; Show('123456.78905', c);
  // A Double beside a Currency: real arithmetic on its ten-thousandths, rounded at the end.
  c := 10; x := 0.12345; Show('c*x', c * x); Show('c+x', c + x);
  c := 3; x := 0.00004; Show('3*x', c * x);
  c := 10; x := 0.33333; Show('c/x', c / x);
  c := 1; x := 0.00025; Show('1*x', c * x);
  c := 0.0003; x := 2; Show('c/x 2', c / x);
  c := 10.0005; x := 1.5; Show('c*1.5', c * x); Show('c*1.5 literal', c * 1.5);
  c := 5; x := 4.99995; WriteLn(c > x, ' ', c = 5, ' ', c > 4.9999, ' ', c >= 5.0001, ' ', c < 5.0001);
  c := 2.5; x := 1.5; WriteLn(c > x, ' ', c = 2.5, ' ', c <> 2.5001);
  // A Currency given to a Double.
  c := 1.0001; x := c; WriteLn(x:0:10);
  c := 10.0005; x := c; WriteLn(x);
  // Round and Trunc.
  c := 12.3456; i64 := Round(c); WriteLn(i64, ' ', Trunc(c), ' ', Round(-c), ' ', Trunc(-c));
  c := 12.5; WriteLn(Round(c), ' ', Trunc(c));
  c := 13.5; WriteLn(Round(c));
  c := 0.5; WriteLn(Round(c), ' ', Round(-c)); c := 1.5; WriteLn(Round(c), ' ', Round(-c));
  // Write: with decimals half away from zero on the exact digits; without, 19 digits.
  c := 123.4567; WriteLn(c:0:2, ' ', c:10:3, ' ', c:0:0, ' ', -c:0:1, ' ', c:0:6);
  c := 0.125; WriteLn(c:0:2, ' ', -c:0:2);
  c := 0.145; WriteLn(c:0:2);
  c := 2.675; WriteLn(c:0:2);
  c := 99.9996; WriteLn(c:0:2, ' ', c:0:3);
  c := -0.0001; WriteLn(c:0:2, ' ', c);
  c := 0; WriteLn(c, ' ', c:0:2);
  c := 922337203685477.5807; WriteLn(c, ' ', c:0:4, ' ', c:0:2);
  c := -922337203685477.5807; WriteLn(c:0:1);
  c := 1234.5; WriteLn(c:12, '|', c:8, '|', c:3, '|', c);
  WriteLn(c * 2, ' ', -c);
  // Division by zero.
  c := 1; d := 0; try c := c / d; WriteLn(c) except on E: Exception do WriteLn(E.ClassName, ': ', E.Message) end;
  c := 0; d := 0; try c := c / d; WriteLn(c) except on E: Exception do WriteLn(E.ClassName, ': ', E.Message) end;
  // Variants keep the Currency and its arithmetic.
  c := 10.0005; v := c;
  w := v * 1.5; r := w; WriteLn(VarType(w), ' ', r:0:4);
  w := v * 2; r := w; WriteLn(VarType(w), ' ', r:0:4);
  w := v + v; r := w; WriteLn(VarType(w), ' ', r:0:4);
  w := v / 2; r := w; WriteLn(VarType(w), ' ', r:0:4);
  w := -v; r := w; WriteLn(VarType(w), ' ', r:0:4);
  c := 0.0003; v := c; w := v / 2; r := w; WriteLn(VarType(w), ' ', r:0:4);
  c := 12; v := c; WriteLn(v, ' ', VarType(v));
  c := v * 2; Show('v*2', c);
end.
