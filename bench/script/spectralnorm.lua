-- The spectral norm of the infinite matrix A(i,j) = 1/((i+j)(i+j+1)/2+i+1), by power iteration.
local function A(i, j)
  local ij = i + j
  return 1.0 / (ij * (ij + 1) // 2 + i + 1)
end

local function MultiplyAv(n, v, av)
  for i = 0, n - 1 do
    local sum = 0.0
    for j = 0, n - 1 do sum = sum + A(i, j) * v[j] end
    av[i] = sum
  end
end

local function MultiplyAtv(n, v, atv)
  for i = 0, n - 1 do
    local sum = 0.0
    for j = 0, n - 1 do sum = sum + A(j, i) * v[j] end
    atv[i] = sum
  end
end

local function MultiplyAtAv(n, v, tmp, atav)
  MultiplyAv(n, v, tmp)
  MultiplyAtv(n, tmp, atav)
end

local n = 400
local u, v, tmp = {}, {}, {}
for i = 0, n - 1 do u[i] = 1.0; v[i] = 0.0; tmp[i] = 0.0 end
for _ = 1, 10 do
  MultiplyAtAv(n, u, tmp, v)
  MultiplyAtAv(n, v, tmp, u)
end
local vbv, vv = 0.0, 0.0
for i = 0, n - 1 do
  vbv = vbv + u[i] * v[i]
  vv = vv + v[i] * v[i]
end
print(string.format("%0.9f", math.sqrt(vbv / vv)))
