program realjumps;
uses SysUtils;
// A comparison of a sum, difference, product or quotient of two Double variables with a constant
// or a variable, steering if, while and repeat (the operator's errors included, and Single and
// Integer operands beside them); an if whose then branch is break, continue or exit alone, in
// nested loops, in try/finally and try/except, with and without an else.
var
  gx, gy: Double;

procedure Cmp(a, b, c: Double);
var r: string;
begin
  r := '';
  try
    if a + b > c then r := r + 'A' else r := r + 'a';
    if a - b >= c then r := r + 'S' else r := r + 's';
    if a * b < c then r := r + 'M' else r := r + 'm';
    if a / b <= c then r := r + 'D' else r := r + 'd';
    if a + b = c then r := r + 'E' else r := r + 'e';
    if a * b <> c then r := r + 'N' else r := r + 'n';
    if a - b < 4.0 then r := r + 'C' else r := r + 'c';
    WriteLn(r);
  except
    on E: Exception do WriteLn(r, ' ', E.ClassName);
  end;
end;

function FirstOver(limit: Double): Integer;
var i, j: Integer; x, y: Double;
begin
  Result := -1;
  x := 0; y := 1;
  for i := 1 to 5 do
    for j := 1 to 5 do
    begin
      x := x + 0.5; y := y * 1.5;
      if x * y > limit then exit;
      Result := i * 10 + j;
    end;
end;

function Guarded(limit: Double): string;
var x, y: Double; n: Integer;
begin
  Result := '';
  x := 1; y := 0; n := 0;
  while True do
  begin
    try
      n := n + 1;
      y := y + x;
      if y + x > limit then break;
      if y - x < 2 then continue;
      Result := Result + IntToStr(n);
    finally
      Result := Result + '.';
    end;
  end;
  Result := Result + '|' + IntToStr(n);
end;

function Quotient(a, b, c: Double): string;
begin
  try
    if a / b > c then exit('over');
    Result := 'under';
  except
    on E: Exception do Result := E.ClassName;
  end;
end;

var
  x, y, z, t: Double;
  s: Single;
  i, j, k, n: Integer;
  line: string;
begin
  Cmp(1.5, 2.5, 4.0);
  Cmp(2, 2, 0);
  Cmp(0.1, 0.2, 0.30000000000000004);
  Cmp(-3, 0.5, -1.5);
  Cmp(1e308, 1e308, 0);
  Cmp(1e200, 1e200, 1);
  Cmp(1, 0, 1);
  Cmp(0, 0, 1);
  Cmp(1e-300, 1e300, 0);
  WriteLn(FirstOver(3), ' ', FirstOver(100), ' ', FirstOver(1e9));
  WriteLn(Guarded(20));
  WriteLn(Quotient(1, 3, 0.3), ' ', Quotient(1, 4, 0.3), ' ', Quotient(1, 0, 0), ' ', Quotient(0, 0, 0));
  // Globals, a Single and an Integer beside the Doubles.
  gx := 0.25; gy := 0.5; s := 0.1; n := 3;
  if gx + gy = 0.75 then WriteLn('sum') else WriteLn('no sum');
  if gx * s < 0.025 then WriteLn('below') else WriteLn('not below');
  if gy * n > 1.4 then WriteLn('over') else WriteLn('not over');
  // Nested loops: break and continue leave only the innermost loop.
  line := '';
  for i := 1 to 4 do
  begin
    x := i;
    j := 0;
    while j < 10 do
    begin
      j := j + 1;
      y := j;
      if x * y > 6 then break;
      if x - y >= 0 then continue;
      line := line + IntToStr(i) + IntToStr(j) + ' ';
    end;
    k := 0;
    repeat
      k := k + 1;
      z := k;
      if z / x < 1 then continue;
      if z - x > 1 then break else line := line + '+';
    until k >= 5;
    line := line + '/';
  end;
  WriteLn(line);
  // A loop steered by the comparison itself.
  x := 1; y := 1; n := 0;
  while x + y < 100 do begin t := x; x := y; y := t + y; n := n + 1; end;
  WriteLn(n, ' ', x:0:1, ' ', y:0:1);
  repeat x := x / 2; y := y / 3; n := n - 1 until x - y <= 0.5;
  WriteLn(n, ' ', x:0:6, ' ', y:0:6);
  // The comparison's operator overflowing inside a loop.
  x := 1e300; y := 10; n := 0;
  try
    while x * y > 1 do begin x := x * 100; n := n + 1; end;
  except
    on E: Exception do WriteLn(n, ' ', E.ClassName);
  end;
  // The Mandelbrot inner loop over a few points.
  line := '';
  for i := 0 to 4 do
  begin
    z := 0; t := 0; x := 0; y := 0; n := 0;
    while n < 50 do
    begin
      t := 2.0 * z * t + (i - 2) * 0.4;
      z := x - y + -0.75;
      x := z * z;
      y := t * t;
      if x + y > 4.0 then break;
      n := n + 1;
    end;
    line := line + IntToStr(n) + ' ';
  end;
  WriteLn(line);
end.
