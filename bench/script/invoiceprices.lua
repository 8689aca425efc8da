-- Invoice lines priced from a price list, as a Lua program keeps money: integer cents, VAT in
-- hundredths of a cent (cents times the rate in per cent): quantity times the listed price, VAT,
-- the sums, and the lines counted whose listed price reaches an amount.
local Lines = 1000000

local function Amount(hundredths_of_cent)
  local cents = (hundredths_of_cent + 50) // 100
  return string.format("%d.%02d", cents // 100, cents % 100)
end

local prices = {}
local price = 99
for i = 1, 64 do
  prices[i] = price
  price = price + 137
end
local totalNet, totalVat, totalGross, dear = 0, 0, 0, 0
for i = 1, Lines do
  local qty = i % 17 + 1
  local net = prices[i % 64 + 1] * qty
  local vat = net * 23
  local gross = net * 100 + vat
  totalNet = totalNet + net
  totalVat = totalVat + vat
  totalGross = totalGross + gross
  if prices[i % 64 + 1] >= 5000 then
    dear = dear + 1
  end
end
print(Amount(totalNet * 100) .. " " .. Amount(totalVat) .. " " .. Amount(totalGross) .. " " .. dear)
