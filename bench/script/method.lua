local List = {}
List.__index = List
function List.new(items) return setmetatable({items = items}, List) end
function List:exchange(i, j)
  local items = self.items
  items[i + 1], items[j + 1] = items[j + 1], items[i + 1]
end
local list = List.new({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
for i = 1, 1000000 do list:exchange(i % 10, (i // 3) % 10) end
print(table.concat(list.items, ","))
