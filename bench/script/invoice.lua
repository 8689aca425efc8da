-- Invoice lines as a Lua program keeps money: integer cents, VAT in hundredths of a cent (cents
-- times the rate in per cent): quantity times unit price, a discount above an amount, VAT at the
-- line's rate, the sums, and the lines counted against amounts.
local Lines = 1000000

local function Amount(hundredths_of_cent)
  local cents = (hundredths_of_cent + 50) // 100
  return string.format("%d.%02d", cents // 100, cents % 100)
end

local price = 99
local totalNet, totalVat, totalGross, large, small = 0, 0, 0, 0, 0
for i = 1, Lines do
  price = price + 37
  if price > 9999 then
    price = price - 9850
  end
  local qty = i % 17 + 1
  local net = price * qty
  if net > 50000 then
    net = net - 1250
  end
  local vat
  local rate = i % 3
  if rate == 0 then
    vat = net * 23
  elseif rate == 1 then
    vat = net * 8
  else
    vat = net * 5
  end
  local gross = net * 100 + vat
  totalNet = totalNet + net
  totalVat = totalVat + vat
  totalGross = totalGross + gross
  if gross >= 10000000 then
    large = large + 1
  end
  if vat < 10000 then
    small = small + 1
  end
end
print(Amount(totalNet * 100) .. " " .. Amount(totalVat) .. " " .. Amount(totalGross) .. " " .. large .. " " .. small)
