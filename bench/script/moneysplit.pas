{ Amounts split into instalments and capped as the CRM's scripts work them out in Currency: each
  line's share rounded to the grosz with RoundTo, the rest, a discount capped with Min, the rest
  kept from going below zero with Max, the difference of the two with Abs, whole złoty with
  Trunc, and the sums. }
uses Math;
const
  Lines = 1000000;
var
  i, qty, parts: Integer;
  whole: Int64;
  price, net, share, rest, discount, diff, totalShare, totalRest, totalDiscount, totalDiff: Currency;
begin
  price := 0.99;
  totalShare := 0;
  totalRest := 0;
  totalDiscount := 0;
  totalDiff := 0;
  whole := 0;
  for i := 1 to Lines do
  begin
    price := price + 0.45;
    if price > 99.99 then
      price := price - 98.50;
    qty := i mod 17 + 1;
    net := price * qty;
    parts := 3 + 2 * (i mod 3);
    share := RoundTo(net / parts, -2);
    rest := Max(net - share * (parts - 1), 0);
    discount := Min(net * 0.05, 25);
    diff := Abs(rest - share);
    whole := whole + Trunc(net / 3);
    totalShare := totalShare + share;
    totalRest := totalRest + rest;
    totalDiscount := totalDiscount + discount;
    totalDiff := totalDiff + diff;
  end;
  WriteLn(totalShare:0:2, ' ', totalRest:0:2, ' ', totalDiscount:0:2, ' ', totalDiff:0:2, ' ', whole);
end.
