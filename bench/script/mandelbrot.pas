{ Points of a grid that stay bounded, as a Mandelbrot plot counts them. }
const
  Size = 800;
  MaxIter = 50;
var
  x, y, i, inside: Integer;
  cr, ci, zr, zi, tr, ti: Double;
begin
  inside := 0;
  for y := 0 to Size - 1 do
  begin
    ci := 2.0 * y / Size - 1.0;
    for x := 0 to Size - 1 do
    begin
      cr := 2.0 * x / Size - 1.5;
      zr := 0.0;
      zi := 0.0;
      tr := 0.0;
      ti := 0.0;
      i := 0;
      while i < MaxIter do
      begin
        zi := 2.0 * zr * zi + ci;
        zr := tr - ti + cr;
        tr := zr * zr;
        ti := zi * zi;
        if tr + ti > 4.0 then
          break;
        i := i + 1;
      end;
      if i = MaxIter then
        inside := inside + 1;
    end;
  end;
  WriteLn(inside);
end.
