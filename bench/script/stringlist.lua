-- A list of lines read, changed and written back by index with its length, as a script reworks a
-- list of records: each line's two fields swapped round, the text after the separator measured,
-- and the lines compared with the next one counted.
local Turns = 200

local list = {}
for i = 1, 1000 do
  list[#list + 1] = "item" .. i .. ";" .. (i * 7 % 100)
end
local total, before = 0, 0
for turn = 1, Turns do
  for i = 1, #list do
    local s = list[i]
    local p = string.find(s, ";", 1, true)
    total = total + #s - p
    if i < #list and s < list[i + 1] then
      before = before + 1
    end
    list[i] = string.sub(s, p + 1) .. ";" .. string.sub(s, 1, p - 1)
  end
end
print(list[1] .. " " .. list[#list] .. " " .. total .. " " .. before)
