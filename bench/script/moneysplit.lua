-- Amounts split into instalments and capped, as a Lua program keeps money, in integer cents: each
-- line's share rounded to the cent, the rest, a discount capped, the rest kept from going below
-- zero, the difference of the two, whole units, and the sums; each rounding, cap and difference a
-- function call, as in the script.
local Lines = 1000000

local function Amount(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- n / d rounded to the nearest (d > 0 odd: never a tie).
local function RoundTo(n, d)
  return (2 * n + d) // (2 * d)
end

local function Trunc(n, d)
  if n < 0 then
    return -((-n) // d)
  end
  return n // d
end

local price = 99
local totalShare, totalRest, totalDiscount, totalDiff, whole = 0, 0, 0, 0, 0
for i = 1, Lines do
  price = price + 45
  if price > 9999 then
    price = price - 9850
  end
  local qty = i % 17 + 1
  local net = price * qty
  local parts = 3 + 2 * (i % 3)
  local share = RoundTo(net, parts)
  local rest = math.max(net - share * (parts - 1), 0)
  -- net * 0.05 in hundredths of a cent, capped at 25.00
  local discount = math.min(net * 5, 250000)
  local diff = math.abs(rest - share)
  whole = whole + Trunc(net, 300)
  totalShare = totalShare + share
  totalRest = totalRest + rest
  totalDiscount = totalDiscount + discount
  totalDiff = totalDiff + diff
end
print(Amount(totalShare) .. " " .. Amount(totalRest) .. " " .. Amount((totalDiscount + 50) // 100) .. " " ..
      Amount(totalDiff) .. " " .. whole)
