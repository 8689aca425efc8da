local N = 3000000
local prime = {}
for i = 0, N do prime[i] = true end
prime[0] = false; prime[1] = false
local i = 2
while i * i <= N do
  if prime[i] then
    local j = i * i
    while j <= N do prime[j] = false; j = j + i end
  end
  i = i + 1
end
local count = 0
for i = 0, N do if prime[i] then count = count + 1 end end
print(count)
