local a, n, seed = {}, 100000, 12345
for i = 0, n - 1 do seed = (seed * 1103515245 + 12345) % 2147483648; a[i] = seed % 1000000 end
local function qsort(lo, hi)
  local i, j, p = lo, hi, a[(lo + hi) // 2]
  repeat
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then a[i], a[j] = a[j], a[i]; i = i + 1; j = j - 1 end
  until i > j
  if lo < j then qsort(lo, j) end
  if i < hi then qsort(i, hi) end
end
qsort(0, n - 1)
for i = 1, n - 1 do if a[i-1] > a[i] then print('unsorted') end end
print(a[0] .. ' ' .. a[n-1])
