local function step(x, y, k)
  x = (x + k) % 1000003
  y = (y + x) % 1000003
  return x, y
end
local a, b = 1, 2
for i = 1, 1000000 do a, b = step(a, b, i) end
print(a .. " " .. b)
