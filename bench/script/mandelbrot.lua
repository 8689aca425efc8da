-- Points of a grid that stay bounded, as a Mandelbrot plot counts them.
local Size = 800
local MaxIter = 50
local inside = 0
for y = 0, Size - 1 do
  local ci = 2.0 * y / Size - 1.0
  for x = 0, Size - 1 do
    local cr = 2.0 * x / Size - 1.5
    local zr, zi, tr, ti = 0.0, 0.0, 0.0, 0.0
    local i = 0
    while i < MaxIter do
      zi = 2.0 * zr * zi + ci
      zr = tr - ti + cr
      tr = zr * zr
      ti = zi * zi
      if tr + ti > 4.0 then break end
      i = i + 1
    end
    if i == MaxIter then inside = inside + 1 end
  end
end
print(inside)
