program currstatements;
// Currency statements in the shapes the engine runs without the operator's own call (a variable
// and a constant, two variables, a Currency and an Integer, a comparison tested by if, while and
// repeat), into locals and globals, over amounts at the edges: negatives, fractions of a
// ten-thousandth rounded half to even, products near and past 64 bits of ten-thousandths, and
// Doubles beside them. A product that would leave the type is skipped.
var
  amounts: array[0..21] of Currency;
  counts: array[0..6] of Integer;
  g, h, r: Currency;
  i, j, k: Integer;
  d: Double;

// Whether x * y stays well inside the type (decided in doubles, far from the edge).
function Fits(x, y: Double): Boolean;
begin
  Result := Abs(x * y) < 9.0E14;
end;

procedure Sums(x, y: Currency);
var
  p, q, s: Currency;
begin
  p := x;
  q := y;
  s := p + q; Write(s:0:4, ' ');
  s := p - q; Write(s:0:4, ' ');
  s := q - p; Write(s:0:4, ' ');
  s := p + 0.0001; Write(s:0:4, ' ');
  s := p - 12.5; Write(s:0:4, ' ');
  s := 0.5 - p; Write(s:0:4, ' ');
  s := p + 1000; Write(s:0:4, ' ');
  s := p - 7; Write(s:0:4, ' ');
  s := s + p; Write(s:0:4, ' ');
  s := s - q; WriteLn(s:0:4);
end;

procedure Products(x, y: Currency; dx, dy: Double);
var
  p, q, s: Currency;
  e: Double;
begin
  p := x;
  q := y;
  e := dy;
  if Fits(dx, dy) then begin
    s := p * q; Write(s:0:4, ' ');
    s := q * p; Write(s:0:4, ' ');
  end else
    Write('- - ');
  if Fits(dx, dy) then begin
    s := p * e; Write(s:0:4, ' ');
  end else
    Write('- ');
  s := p * 0.23; Write(s:0:4, ' ');
  s := p * 0.5; Write(s:0:4, ' ');
  s := p * (-0.08); Write(s:0:4, ' ');
  s := p * 3; Write(s:0:4, ' ');
  s := -2 * p; WriteLn(s:0:4);
end;

procedure Scaled(x: Currency; dx: Double; n: Integer);
var
  p, s: Currency;
  m: Integer;
begin
  p := x;
  m := n;
  if Fits(dx, n) then begin
    s := p * m; Write(s:0:4, ' ');
    s := m * p; Write(s:0:4, ' ');
    s := p + m; Write(s:0:4, ' ');
    s := m - p; Write(s:0:4, ' ');
    g := p;
    k := m;
    h := g * k; Write(h:0:4, ' ');
    h := k * g; WriteLn(h:0:4);
  end else
    WriteLn('-');
end;

procedure Compare(x, y: Currency; n: Integer; e: Double);
var
  p, q: Currency;
  m: Integer;
  t: Double;
  s: string;
begin
  p := x;
  q := y;
  m := n;
  t := e;
  s := '';
  if p = q then s := s + '=' else s := s + '.';
  if p <> q then s := s + '#' else s := s + '.';
  if p < q then s := s + '<' else s := s + '.';
  if p <= q then s := s + 'l' else s := s + '.';
  if p > q then s := s + '>' else s := s + '.';
  if p >= q then s := s + 'g' else s := s + '.';
  if p > 19.99 then s := s + 'a' else s := s + '.';
  if p <= -0.0001 then s := s + 'b' else s := s + '.';
  if p = 0.5 then s := s + 'c' else s := s + '.';
  if p <> 0 then s := s + 'd' else s := s + '.';
  if p >= 1000 then s := s + 'e' else s := s + '.';
  if p < -19.99 then s := s + 'f' else s := s + '.';
  if p > m then s := s + 'm' else s := s + '.';
  if p < t then s := s + 't' else s := s + '.';
  if 0.5 < p then s := s + 'h' else s := s + '.';
  if p + q > 0.0001 then s := s + 'i' else s := s + '.';
  WriteLn(s);
end;

procedure Loops;
var
  c, step: Currency;
  n: Integer;
begin
  c := 0;
  n := 0;
  while c < 0.07 do begin
    c := c + 0.01;
    Inc(n);
  end;
  Write(n, ' ', c:0:4, ' ');
  c := 1;
  n := 0;
  repeat
    c := c - 0.37;
    Inc(n);
  until c <= -5;
  Write(n, ' ', c:0:4, ' ');
  step := 0.0003;
  c := -0.0015;
  n := 0;
  while c <> 0.0015 do begin
    c := c + step;
    Inc(n);
  end;
  WriteLn(n, ' ', c:0:4);
end;

begin
  amounts[0] := 0;
  amounts[1] := 0.0001;
  amounts[2] := -0.0001;
  amounts[3] := 0.0025;
  amounts[4] := -0.0025;
  amounts[5] := 0.0035;
  amounts[6] := 0.0150;
  amounts[7] := 0.5;
  amounts[8] := -0.5;
  amounts[9] := 19.99;
  amounts[10] := -19.99;
  amounts[11] := 52.50;
  amounts[12] := 1000;
  amounts[13] := -1000.01;
  amounts[14] := 1.0001;
  amounts[15] := 46116860184.2739;
  amounts[16] := 92233720368.5477;
  amounts[17] := -92233720368.5477;
  amounts[18] := 92233720368.5478;
  amounts[19] := -92233720368.5479;
  amounts[20] := 900000000000;
  amounts[21] := -922337203685.4775;
  counts[0] := 0;
  counts[1] := 1;
  counts[2] := -1;
  counts[3] := 2;
  counts[4] := -3;
  counts[5] := 7;
  counts[6] := 10000;
  for i := 0 to 21 do
    for j := 0 to 21 do begin
      Write(i, ' ', j, ': ');
      Sums(amounts[i], amounts[j]);
      d := amounts[j];
      Write(i, ' ', j, ': ');
      Products(amounts[i], amounts[j], amounts[i], d);
      Write(i, ' ', j, ': ');
      Compare(amounts[i], amounts[j], counts[j mod 7], d);
    end;
  for i := 0 to 21 do
    for j := 0 to 6 do begin
      Write(i, ' ', j, ': ');
      Scaled(amounts[i], amounts[i], counts[j]);
    end;
  // The same shapes into globals.
  for i := 0 to 21 do begin
    g := amounts[i];
    r := g + 0.0001;
    h := r - g;
    Write(r:0:4, ' ', h:0:4, ' ');
    r := g * 0.5;
    h := 3 * r;
    Write(r:0:4, ' ', h:0:4, ' ');
    if g >= 0.0025 then Write('+') else Write('-');
    if g < h then WriteLn('<') else WriteLn('.');
  end;
  Loops;
end.
