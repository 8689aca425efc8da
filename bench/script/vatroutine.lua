-- Invoice lines whose gross amount a Lua function works out, in integer cents: VAT rounded to the
-- cent half away from zero inside it, then whole units truncated and instalments of a seventh
-- rounded up, and the sums; each rounding a function call, as in the script.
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

local function Trunc(n, d)
  if n < 0 then
    return -((-n) // d)
  end
  return n // d
end

local function Ceil(n, d)
  return -((-n) // d)
end

local function GrossOf(net, rate)
  return net + SimpleRound(net * rate, 100)
end

local price = 99
local totalNet, totalGross, units = 0, 0, 0
for i = 1, Lines do
  price = price + 45
  if price > 9999 then
    price = price - 9850
  end
  local qty = i % 17 + 1
  local net = price * qty
  local gross
  if i % 2 == 0 then
    gross = GrossOf(net, 23)
  else
    gross = GrossOf(net, 8)
  end
  units = units + Trunc(gross, 100) + Ceil(net, 700)
  totalNet = totalNet + net
  totalGross = totalGross + gross
end
print(Amount(totalNet) .. " " .. Amount(totalGross) .. " " .. units)
