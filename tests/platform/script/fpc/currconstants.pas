program currconstants;
uses SysUtils, Variants;
// A Currency compared with a real constant, whichever way the constant is written or the Currency
// reached: the constant's decimal value (19.99 is 199 900 ten-thousandths), so that about one
// two-decimal amount in ten no longer compares wrongly. generated/currcompare.py does every amount
// from 0.01 to 1000.00.
const
  Price = 19.99;
  PriceC: Currency = 19.99;
  Rate = 0.23;
  Limit = 1000.01;
var
  c, d, total: Currency; i, n: Integer; x: Double; v: Variant;
  prices: array[1..4] of Currency;

function Amount: Currency;
begin
  Result := 19.99;
end;

procedure Row(const what: String; c: Currency);
begin
  WriteLn(what, ' ', c = 19.99, ' ', c <= 19.99, ' ', c >= 19.99, ' ', c < 19.99, ' ', c > 19.99, ' ', c <> 19.99);
end;

begin
  c := 19.99;
  Row('variable', c);
  Row('function', Amount);
  Row('typed constant', PriceC);
  Row('sum', 19.98 + 0.01 + c - c);
  WriteLn(c = Price, ' ', c <= Price, ' ', c > Price, ' ', Amount = Price, ' ', PriceC = 19.99, ' ', c = PriceC);
  WriteLn(19.99 = c, ' ', 19.99 < c, ' ', 19.99 >= c, ' ', Price > c, ' ', 20 > c, ' ', 19 < c);
  // Loops that step by a cent run as many times as cents.
  c := 0; n := 0;
  while c < 0.07 do begin c := c + 0.01; Inc(n) end;
  WriteLn(n, ' ', c:0:2);
  c := 0; n := 0;
  repeat c := c + 0.01; Inc(n) until c >= 0.29;
  WriteLn(n, ' ', c:0:2);
  n := 0; c := 10.00;
  while c > 9.93 do begin c := c - 0.01; Inc(n) end;
  WriteLn(n, ' ', c:0:2);
  // Amounts of every kind against constants.
  c := -19.99; WriteLn(c = -19.99, ' ', c < -19.98, ' ', c > -20.00, ' ', -c = 19.99);
  c := 0.0001; WriteLn(c = 0.0001, ' ', c > 0, ' ', c < 0.0002, ' ', c = 0.00010);
  c := 123456789.99; WriteLn(c = 123456789.99, ' ', c < 123456790, ' ', c > 123456789.98);
  c := 922337203685477.5807; WriteLn(c = 922337203685477.5807, ' ', c > 922337203685477.5806);
  c := 1000.01; WriteLn(c = Limit, ' ', c >= Limit, ' ', c - 0.01 < Limit);
  c := 0.29; WriteLn(c = 0.29, ' ', c * 100 = 29, ' ', c = 29 / 100);
  c := 1.1; WriteLn(c = 1.1, ' ', c = 1.10, ' ', c = 1.1000);
  // Expressions of a Currency beside a constant.
  c := 52.50; d := c * Rate; WriteLn(d:0:4, ' ', d = 12.075, ' ', c * Rate = 12.075, ' ', c * 0.23 > 12.07);
  c := 0.07; WriteLn(c * 3 = 0.21, ' ', c + 0.14 = 0.21, ' ', c / 7 = 0.01, ' ', c - 0.08 = -0.01);
  prices[1] := 0.10; prices[2] := 0.20; prices[3] := 0.30; prices[4] := 19.99;
  total := 0;
  for i := 1 to 4 do total := total + prices[i];
  WriteLn(total = 20.59, ' ', prices[1] + prices[2] = 0.30, ' ', prices[4] = 19.99, ' ', total:0:2);
  if prices[3] = 0.3 then WriteLn('0.3 found') else WriteLn('0.3 missing');
  case Round(prices[4] * 100) of
    1999: WriteLn('case 1999');
  else
    WriteLn('case other');
  end;
  // A Double beside a Currency is scaled in double precision, as Free Pascal does: 1.1 in a
  // Double is 11 000.000000000002 ten-thousandths.
  c := 1.1; x := 1.1; WriteLn(c = x, ' ', c < x);
  c := 19.99; x := 19.99; WriteLn(c = x, ' ', c > x);
  c := 0.5; x := 0.5; WriteLn(c = x);
  // A Variant holding the Currency compares as the Currency does.
  c := 19.99; v := c; WriteLn(v = 19.99, ' ', v = c, ' ', VarType(v));
end.
