program takeuchi;
function tak(x, y, z: integer): integer;
begin
  if not (y < x) then
  begin
    result := z;
    exit;
  end;
  result := tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y));
end;
var i, total: integer;
begin
  total := 0;
  for i := 1 to 2 do
    total := total + tak(24, 16, 8);
  writeln(total);
end.
