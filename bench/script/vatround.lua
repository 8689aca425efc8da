-- Invoice lines as a Lua program keeps money, in integer cents: VAT at the line's rate rounded to
-- the cent half away from zero, loyalty points rounded half to even, the sums; each rounding is a
-- function call, as in the script.
local Lines = 1000000

local function Amount(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- n / d rounded half away from zero (d > 0).
local function SimpleRound(n, d)
  if n < 0 then
    return -((-n + d // 2) // d)
  end
  return (n + d // 2) // d
end

-- n / d rounded half to even (d > 0, even).
local function Round(n, d)
  local q, r = n // d, n % d
  if r * 2 > d or (r * 2 == d and q % 2 == 1) then
    q = q + 1
  end
  return q
end

local price = 99
local totalNet, totalVat, totalGross, points = 0, 0, 0, 0
for i = 1, Lines do
  price = price + 45
  if price > 9999 then
    price = price - 9850
  end
  local qty = i % 17 + 1
  local net = price * qty
  local rate
  local r = i % 3
  if r == 0 then
    rate = 23
  elseif r == 1 then
    rate = 8
  else
    rate = 7
  end
  local vat = SimpleRound(net * rate, 100)
  points = points + Round(net * 8, 100)
  local gross = net + vat
  totalNet = totalNet + net
  totalVat = totalVat + vat
  totalGross = totalGross + gross
end
print(Amount(totalNet) .. " " .. Amount(totalVat) .. " " .. Amount(totalGross) .. " " .. points)
