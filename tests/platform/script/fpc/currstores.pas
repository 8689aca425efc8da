program currstores;
uses SysUtils;
// A Currency operator stored straight into a variable: sums and products that stay whole, and the
// ones that do not (a fraction of a ten-thousandth rounded half to even, a product beyond 64 bits,
// a result outside the type), into locals, globals, var parameters and array elements.
var
  g, h: Currency; i: Integer; a: array[0..2] of Currency;

procedure Into(var c: Currency; x: Currency; k: Integer);
begin
  c := x * k;
  WriteLn('var ', c:0:4);
  c := c + 0.00005;
  WriteLn('var ', c:0:4);
  c := x * 0.23;
  WriteLn('var ', c:0:4);
end;

procedure Locals;
var
  c, d: Currency; k: Integer;
begin
  k := 7;
  d := 12.3456;
  c := d * k;
  WriteLn('local ', c:0:4);
  c := d * 0.23;
  WriteLn('local ', c:0:4);
  c := d * 0.5;
  WriteLn('local ', c:0:4);
  c := 0.0001 * 0.5;
  WriteLn('local ', c:0:4);
  c := 0.0003 * 0.5;
  WriteLn('local ', c:0:4);
  c := d - 20;
  WriteLn('local ', c:0:4);
  c := k * d;
  WriteLn('local ', c:0:4);
end;

begin
  Locals;
  g := 19.99;
  for i := 1 to 7 do begin
    h := g * i;
    g := g + 0.01;
    Write(h:0:4, ' ');
  end;
  WriteLn;
  // net * rate of whole cents stays whole; of a fraction of a cent it rounds half to even.
  g := 52.50; h := g * 0.23; WriteLn(h:0:4);
  g := 0.0050; h := g * 0.23; WriteLn(h:0:4);
  g := 0.0150; h := g * 0.1; WriteLn(h:0:4);
  g := 0.0250; h := g * 0.1; WriteLn(h:0:4);
  g := -0.0250; h := g * 0.1; WriteLn(h:0:4);
  // Products beyond 64 bits of ten-thousandths, and results at the type's ends.
  g := 900000000000; h := g * 1000; WriteLn(h:0:4);
  g := 92233720368.5477; h := g * 10000; WriteLn(h:0:4);
  g := 922337203685477.5807; h := g - 0.0001; WriteLn(h:0:4);
  h := -g - 0.0001; WriteLn(h:0:4);
  h := 1;
  Into(h, 2.5, 3);
  WriteLn(h:0:4);
  for i := 0 to 2 do begin
    a[i] := 1.25;
    a[i] := a[i] * i + 0.0001;
    WriteLn('element ', a[i]:0:4);
  end;
end.
