{ Invoice lines priced from a price list, an array of Currency: quantity times the listed price,
  VAT, the sums, and the lines counted whose listed price reaches an amount. }
const
  Lines = 1000000;
var
  prices: array[0..63] of Currency;
  i, qty, dear: Integer;
  price, net, vat, gross, totalNet, totalVat, totalGross: Currency;
begin
  price := 0.99;
  for i := 0 to 63 do
  begin
    prices[i] := price;
    price := price + 1.37;
  end;
  totalNet := 0;
  totalVat := 0;
  totalGross := 0;
  dear := 0;
  for i := 1 to Lines do
  begin
    qty := i mod 17 + 1;
    net := prices[i mod 64] * qty;
    vat := net * 0.23;
    gross := net + vat;
    totalNet := totalNet + net;
    totalVat := totalVat + vat;
    totalGross := totalGross + gross;
    if prices[i mod 64] >= 50.00 then
      dear := dear + 1;
  end;
  WriteLn(totalNet:0:2, ' ', totalVat:0:2, ' ', totalGross:0:2, ' ', dear);
end.
