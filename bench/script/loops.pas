var i, j, s: Integer;
begin
  s := 0;
  for i := 1 to 3000 do
    for j := 1 to 1000 do
      s := (s + i * j) mod 1000003;
  WriteLn(s);
end.
