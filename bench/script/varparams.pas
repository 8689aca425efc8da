var a, b, i: Integer;
procedure Step(var x, y: Integer; k: Integer);
begin
  x := (x + k) mod 1000003;
  y := (y + x) mod 1000003;
end;
begin
  a := 1; b := 2;
  for i := 1 to 1000000 do Step(a, b, i);
  WriteLn(a, ' ', b);
end.
