program reals;
uses SysUtils, Math;
var d, e: Double; i: Integer;
begin
  d := 1 / 3; WriteLn(d:0:5, ' ', d:10:3, ' ', -d:8:2);
  d := 2.5; WriteLn(Round(d), ' ', Round(3.5), ' ', Round(-2.5), ' ', Trunc(-2.7), ' ', Trunc(2.7));
  WriteLn(Int(3.75):0:2, ' ', Frac(3.75):0:2, ' ', Abs(-1.25):0:2, ' ', Sqr(1.5):0:3, ' ', Sqrt(2):0:6);
  e := 0;
  for i := 1 to 10 do e := e + 0.1;
  WriteLn(e:0:15, ' ', e = 1.0, ' ', Abs(e - 1.0) < 1e-9);
  WriteLn(1e10:0:1, ' ', 123456789.125:0:2, ' ', 0.000125:0:6, ' ', 7 / 2:0:1);
  WriteLn(Power(2, 10):0:0, ' ', Exp(0):0:1, ' ', Ln(1):0:1, ' ', Pi:0:10);
  d := 10; WriteLn(d / 4:0:3, ' ', 10 div 4, ' ', 10 mod 4, ' ', -10 div 4, ' ', -10 mod 4);
  WriteLn(Max(3, 7), ' ', Min(3, 7), ' ', Max(1.5, 0.5):0:1);
  WriteLn(d:12:4, '|', d:1:0, '|', 0.5:0:0, '|', 1.5:0:0, '|', -0.5:0:0);
end.
