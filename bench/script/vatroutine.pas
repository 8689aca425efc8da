{ Invoice lines whose gross amount a function of the script works out: VAT rounded to the grosz
  with SimpleRoundTo inside it, then whole złoty with Trunc and instalments of a seventh with Ceil,
  and the sums. }
uses Math;
const
  Lines = 1000000;
var
  i, qty: Integer;
  units: Int64;
  price, net, gross, totalNet, totalGross: Currency;

function GrossOf(net: Currency; rate: Integer): Currency;
begin
  Result := net + SimpleRoundTo(net * rate / 100, -2);
end;

begin
  price := 0.99;
  totalNet := 0;
  totalGross := 0;
  units := 0;
  for i := 1 to Lines do
  begin
    price := price + 0.45;
    if price > 99.99 then
      price := price - 98.50;
    qty := i mod 17 + 1;
    net := price * qty;
    if i mod 2 = 0 then
      gross := GrossOf(net, 23)
    else
      gross := GrossOf(net, 8);
    units := units + Trunc(gross) + Ceil(net / 7);
    totalNet := totalNet + net;
    totalGross := totalGross + gross;
  end;
  WriteLn(totalNet:0:2, ' ', totalGross:0:2, ' ', units);
end.
