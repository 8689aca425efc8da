{ Invoice lines in Currency with the rounding calls of the CRM's scripts: VAT at the line's rate
  rounded to the grosz with SimpleRoundTo, loyalty points rounded with Round, the sums. }
uses Math;
const
  Lines = 1000000;
var
  i, qty, rate: Integer;
  points: Int64;
  price, net, vat, gross, totalNet, totalVat, totalGross: Currency;
begin
  price := 0.99;
  totalNet := 0;
  totalVat := 0;
  totalGross := 0;
  points := 0;
  for i := 1 to Lines do
  begin
    price := price + 0.45;
    if price > 99.99 then
      price := price - 98.50;
    qty := i mod 17 + 1;
    net := price * qty;
    case i mod 3 of
      0: rate := 23;
      1: rate := 8;
    else
      rate := 7;
    end;
    vat := SimpleRoundTo(net * rate / 100, -2);
    points := points + Round(net * 8);
    gross := net + vat;
    totalNet := totalNet + net;
    totalVat := totalVat + vat;
    totalGross := totalGross + gross;
  end;
  WriteLn(totalNet:0:2, ' ', totalVat:0:2, ' ', totalGross:0:2, ' ', points);
end.
