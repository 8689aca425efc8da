program currelements;
{$R+}
uses SysUtils;
// Currency elements of static, dynamic and open arrays as operands of Currency statements and
// comparisons: beside a constant, a variable, an Integer and another element, at indexes that are
// constants, variables and expressions (i mod 8, i + 1, the array's lower bound not 0), their
// products rounded and near the type's end, and the errors of an index out of range or a division by
// zero in it, with the statement's target left as it was.
type
  TPrices = array[0..7] of Currency;
var
  prices: TPrices;
  off: array[-3..3] of Currency;
  dyn: array of Currency;
  g, t: Currency;
  i, j, q, zero, hits: Integer;
  log: string;

function Idx(const s: string; k: Integer): Integer;
begin
  log := log + s;
  Result := k;
end;

procedure Line(const what: string; c: Currency);
begin
  WriteLn(what, ' ', c:0:4);
end;

procedure Locals;
var
  p: TPrices;
  s, u: Currency;
  k, n: Integer;
begin
  for k := 0 to 7 do p[k] := prices[7 - k] - 0.0001 * k;
  s := 0;
  for k := 1 to 40 do
  begin
    n := k mod 5 + 1;
    u := p[k mod 8] * n;
    s := s + u;
    u := p[k mod 8] + p[(k + 3) mod 8];
    s := s + u;
    u := p[k mod 8] - s;
    if p[k mod 8] > u then s := s - 0.01;
    u := p[(k * 3) mod 8] * 0.23;
    s := s + u;
  end;
  Line('locals', s);
end;

function SumOpen(const a: array of Currency; k: Integer): Currency;
var
  r: Currency;
begin
  r := a[k] + a[0];
  r := r + a[k mod 2];
  if a[k] >= a[k mod 2] then r := r * 2;
  Result := r;
end;

procedure Faults(k, d: Integer);
begin
  g := 1.5;
  try
    g := prices[k] * 3;
    Line('fault mul', g);
  except
    on E: Exception do WriteLn('fault mul ', k, ' ', E.ClassName, ': ', E.Message, ' ', g:0:4);
  end;
  try
    g := prices[k div d] + g;
    Line('fault add', g);
  except
    on E: Exception do WriteLn('fault add ', k, ' ', d, ' ', E.ClassName, ': ', E.Message, ' ', g:0:4);
  end;
  try
    if prices[k mod (d + 1)] < 100 then WriteLn('fault cmp below') else WriteLn('fault cmp above');
  except
    on E: Exception do WriteLn('fault cmp ', k, ' ', d, ' ', E.ClassName, ': ', E.Message);
  end;
  try
    g := off[k - 4] * prices[0];
    Line('fault off', g);
  except
    on E: Exception do WriteLn('fault off ', k, ' ', E.ClassName, ': ', E.Message, ' ', g:0:4);
  end;
end;

begin
  for i := 0 to 7 do prices[i] := 0.99 + i * 12.37;
  prices[3] := -45.6789;
  prices[5] := 0.0003;
  for i := -3 to 3 do off[i] := i * 100.05 + 0.01;
  SetLength(dyn, 5);
  for i := 0 to 4 do dyn[i] := 1000.5 - i * 333.3333;

  // Each shape of a statement with an element on either side.
  t := 0;
  hits := 0;
  for i := 1 to 100 do
  begin
    q := i mod 13 + 1;
    g := prices[i mod 8] * q; t := t + g;
    g := q * prices[(i + 1) mod 8]; t := t + g;
    g := prices[i mod 8] * 0.23; t := t + g;
    g := prices[i mod 8] * 7; t := t + g;
    g := prices[i mod 8] + prices[(i + 5) mod 8]; t := t + g;
    g := prices[i mod 8] - t; t := t + g;
    g := t - prices[2]; t := t + g;
    g := off[i mod 7 - 3] + 0.0001; t := t - g;
    g := off[-3] * off[3]; t := t + g;
    g := dyn[i mod 5] * prices[i mod 8]; t := t + g;
    g := dyn[i mod 5] * q; t := t - g;
    if prices[i mod 8] >= 50.00 then Inc(hits);
    if prices[i mod 8] < prices[(i + 2) mod 8] then Inc(hits, 10);
    if off[i mod 7 - 3] <> 200.11 then Inc(hits, 100);
    if 0.0003 = prices[i mod 8] then Inc(hits, 1000);
    if dyn[i mod 5] > t then Inc(hits, 10000);
    Line('line', t);
  end;
  WriteLn('hits ', hits);

  // Products that round, and near the type's end.
  prices[6] := 400000000000000.1234;
  g := prices[5] * prices[5]; Line('tiny', g);
  g := prices[3] * 0.0007; Line('round', g);
  g := prices[3] * prices[3]; Line('square', g);
  g := prices[6] * 2; Line('big', g);
  g := prices[6] + prices[3]; Line('edge', g);
  prices[6] := 75.19;

  // An index that is a call runs once.
  log := '';
  g := prices[Idx('a', 2)] * prices[Idx('b', 4)];
  Line('calls ' + log, g);
  if prices[Idx('c', 1)] > prices[Idx('d', 0)] then WriteLn('calls ', log, ' greater');
  g := prices[Idx('e', 3)] * 0.0007;
  Line('calls ' + log, g);
  try
    g := prices[Idx('f', 8)] + 1;
  except
    on E: Exception do WriteLn('calls ', log, ' ', E.ClassName);
  end;

  j := 3;
  while prices[j] < 0 do j := j + 1;
  WriteLn('while ', j);
  repeat j := j - 1 until off[j] < 0;
  WriteLn('repeat ', j);

  Locals;
  Line('open', SumOpen(prices, 3));
  Line('open dyn', SumOpen(dyn, 4));

  zero := 0;
  Faults(2, 1);
  Faults(9, 1);
  Faults(3, zero);
  Faults(-1, 2);
  Faults(8, 1);
end.
