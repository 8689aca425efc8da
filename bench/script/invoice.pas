{ Invoice lines in Currency as the CRM's scripts total them: quantity times unit price, a discount
  above an amount, VAT at the line's rate, the sums, and the lines counted against amounts. }
const
  Lines = 1000000;
var
  i, qty, large, small: Integer;
  price, net, vat, gross, totalNet, totalVat, totalGross: Currency;
begin
  price := 0.99;
  totalNet := 0;
  totalVat := 0;
  totalGross := 0;
  large := 0;
  small := 0;
  for i := 1 to Lines do
  begin
    price := price + 0.37;
    if price > 99.99 then
      price := price - 98.50;
    qty := i mod 17 + 1;
    net := price * qty;
    if net > 500 then
      net := net - 12.50;
    case i mod 3 of
      0: vat := net * 0.23;
      1: vat := net * 0.08;
    else
      vat := net * 0.05;
    end;
    gross := net + vat;
    totalNet := totalNet + net;
    totalVat := totalVat + vat;
    totalGross := totalGross + gross;
    if gross >= 1000.00 then
      large := large + 1;
    if vat < 1.00 then
      small := small + 1;
  end;
  WriteLn(totalNet:0:2, ' ', totalVat:0:2, ' ', totalGross:0:2, ' ', large, ' ', small);
end.
