program realelements;
{$R+}
uses SysUtils;
// Double, Single and TDateTime elements of static, dynamic and open arrays as operands and as
// targets of real statements: every operand shape beside an element (constant, variable, element,
// call), indexes of every kind, elements passed by reference, copies of arrays written, the order in which a statement works out its parts, and the errors (an index out of range on either
// side, an operator's overflow) with the element left as it was.
type
  TVec = array[0..4] of Double;
  TDyn = array of Double;
  TColour = (cRed, cGreen, cBlue);
var
  a, b: TVec;
  off: array[-2..2] of Double;
  byColour: array[TColour] of Double;
  byLetter: array['a'..'c'] of Double;
  byFlag: array[Boolean] of Double;
  sg: array[1..3] of Single;
  dates: array[0..1] of TDateTime;
  dyn, alias: TDyn;
  grid: array[1..2, 0..2] of Double;
  px, py: Double;
  pv: array[1..2] of Double;
  g: Double;
  gi, calls: Integer;
  log: string;

function Note(const s: string; v: Double): Double;
begin
  log := log + s;
  Inc(calls);
  Result := v;
end;

function Idx(const s: string; i: Integer): Integer;
begin
  log := log + s;
  Result := i;
end;

procedure Show(const title: string; const v: array of Double);
var k: Integer;
begin
  Write(title, ':');
  for k := 0 to High(v) do Write(' ', v[k]:0:6);
  WriteLn;
end;

procedure Scale(var x: Double; k: Double);
begin
  x := x * k;
end;

procedure Fill(var v: TVec; k: Double);
var i: Integer;
begin
  for i := 0 to 4 do v[i] := v[i] * k + i;
end;

procedure Local(w: TVec);
var i: Integer; l: TVec;
begin
  // A value parameter's copy written, the caller's array left alone; a local array.
  for i := 0 to 4 do w[i] := w[i] - 1.5 * w[4 - i];
  for i := 0 to 4 do l[i] := w[i] / 2;
  l[2] := l[1] * l[3] + l[0];
  Show('local', l);
end;

procedure Halve(v: array of Double);
var k: Integer;
begin
  // A value open array is a copy of its own.
  for k := 0 to High(v) do v[k] := v[k] / 2;
  v[0] := v[High(v)] + v[0];
  Show('halved', v);
end;

function SumOpen(const v: array of Double; k: Integer): Double;
begin
  Result := v[k] * v[0] + v[High(v)];
end;

procedure TryStore(const what: string; i, j: Integer);
var x: Double;
begin
  x := 0.5;
  try
    if what = 'target' then a[i] := a[j] * 2
    else if what = 'operand' then a[j] := a[i] + a[j]
    else if what = 'both' then a[i] := a[i] + 1
    else if what = 'product' then a[i] := a[j] * a[j]
    else if what = 'products' then a[i] := x * a[j] * a[j]
    else if what = 'divide' then a[i] := a[j] / (a[i] - a[i])
    else if what = 'call' then a[i] := Note('v', a[j]) - 1
    else if what = 'index' then a[i] := a[Idx('s', j)] + Note('v', 1)
    else if what = 'dyn' then dyn[i] := dyn[j] * 3
    else if what = 'open' then g := SumOpen(a, i)
    else if what = 'compare' then begin if a[i] > a[j] then g := 1 else g := 2; end;
    WriteLn(what, ' ', i, ' ', j, ' ok');
  except
    on E: Exception do WriteLn(what, ' ', i, ' ', j, ' ', E.ClassName, ': ', E.Message);
  end;
  Show('  a', a);
end;

var
  i, j: Integer;
  k8: Byte;
  k64: Int64;
  c: TColour;
  ch: Char;
  x, y: Double;
  s1: Single;
  e: Extended;
begin
  for i := 0 to 4 do begin a[i] := i + 0.5; b[i] := 10 - i * 0.25; end;
  // An operator's errors first, while no earlier operation has left its flags in the processor.
  a[3] := 1e200; TryStore('product', 0, 3);
  TryStore('products', 1, 3);
  TryStore('divide', 2, 3);
  for i := 0 to 4 do a[i] := i + 0.5;
  Show('a', a);
  // An element's statement with each operand shape on either side of each operator.
  x := 1.5; g := -0.75; gi := 3;
  a[0] := a[1] + a[2]; a[1] := a[2] - x; a[2] := x * a[3]; a[3] := a[4] / g;
  a[4] := 2.5 * a[0]; b[0] := a[0] - 1; b[1] := gi * b[1]; b[2] := b[2] / gi;
  Show('a', a); Show('b', b);
  a[0] := x; a[1] := g; a[2] := gi; a[3] := 7; a[4] := a[0];
  Show('a', a);
  a[0] := a[1] * b[2] * x; a[1] := x * a[2] * a[3]; a[2] := a[3] - b[4] * a[0] * g;
  a[3] := a[3] + b[1] * b[2] / (x * x + g); a[4] := (a[0] + a[1]) * (b[0] - b[1]);
  Show('a', a);
  // The same element on both sides, and elements of the same array at once.
  i := 1; j := 3;
  a[i] := a[i] - a[j] * b[j] * g; a[j] := a[j] + a[i] * b[i] * g;
  a[i + 1] := a[i] * a[j - 1]; a[4 - i] := a[i + 2] - a[j];
  Show('a', a);
  // Indexes of every kind.
  k8 := 2; k64 := 4; a[k8] := a[k64] * 2; a[k64] := a[k8] - a[0];
  off[-2] := 1.25; off[2] := off[-2] * 4; i := -1; off[i] := off[2] - off[-2]; off[0] := off[i] / off[-2];
  Show('off', off);
  for c := cRed to cBlue do byColour[c] := Ord(c) * 1.5 + 0.25;
  byColour[cBlue] := byColour[cRed] + byColour[cGreen] * byColour[cBlue];
  c := cGreen; byColour[c] := byColour[c] * byColour[cBlue];
  WriteLn('colour ', byColour[cRed]:0:6, ' ', byColour[cGreen]:0:6, ' ', byColour[cBlue]:0:6);
  for ch := 'a' to 'c' do byLetter[ch] := Ord(ch) / 8;
  ch := 'b'; byLetter[ch] := byLetter['a'] - byLetter[ch] * byLetter['c'];
  byFlag[False] := 0.5; byFlag[True] := byFlag[False] * 3; byFlag[byFlag[True] > 1] := byFlag[True] + 1;
  WriteLn('letter ', byLetter['a']:0:6, ' ', byLetter['b']:0:6, ' flag ', byFlag[False]:0:6, ' ', byFlag[True]:0:6);
  // Single and TDateTime elements, mixed Integer, Single and Extended operands.
  sg[1] := 0.1; sg[2] := sg[1] * x; sg[3] := a[0] + sg[2] / x;
  s1 := sg[2]; e := 2.5; x := sg[3] * e - s1;
  WriteLn('single ', sg[1]:0:10, ' ', sg[2]:0:10, ' ', sg[3]:0:10, ' ', x:0:10);
  a[0] := sg[1]; a[1] := sg[1] * g; a[2] := e * a[1]; a[3] := gi div 2 + a[2]; a[4] := gi * gi;
  Show('a', a);
  dates[0] := EncodeDate(2024, 2, 28); dates[1] := dates[0] + 1.75; dates[0] := dates[1] - 0.5;
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', dates[0]), ' ', FormatDateTime('yyyy-mm-dd hh:nn', dates[1]));
  // Dynamic and open arrays, elements by reference.
  SetLength(dyn, 3);
  for i := 0 to 2 do dyn[i] := a[i] * b[i];
  dyn[2] := dyn[0] + dyn[1] * dyn[2];
  Scale(dyn[1], 4); Scale(a[2], -2); Scale(px, 2);
  Show('dyn', dyn); Show('a', a);
  WriteLn('open ', SumOpen(a, 2):0:6, ' ', SumOpen(dyn, 1):0:6, ' ', SumOpen([1.5, 2.5, 3.5], 1):0:6);
  Fill(b, 0.5); Show('b', b);
  Halve(b); Halve(dyn); Show('b', b); Show('dyn', dyn);
  // A dynamic array's other reference sees its elements written.
  alias := dyn; alias[0] := alias[1] * dyn[2]; dyn[1] := alias[0] - 1; Show('dyn', dyn);
  // Elements of two dimensions.
  for i := 1 to 2 do for j := 0 to 2 do grid[i, j] := i * 10 + j / 4;
  grid[2, 1] := grid[1, 2] * grid[2][0]; grid[1][0] := grid[2, 1] - a[1]; i := 2; j := 2; grid[i, j] := grid[i, j] / 3;
  WriteLn('grid ', grid[1, 0]:0:6, ' ', grid[2, 1]:0:6, ' ', grid[2, 2]:0:6);
  Local(b); Show('b', b);
  px := a[1] * b[1]; py := px - a[2] * b[3]; pv[1] := py * a[0]; pv[2] := pv[1] + a[4] / px;
  a[0] := pv[2] * b[0]; a[1] := px + py;
  WriteLn('scalars ', px:0:6, ' ', py:0:6, ' ', pv[1]:0:6, ' ', pv[2]:0:6);
  // A copy of an array written: the other one keeps its elements.
  b := a; b[0] := b[0] * 10; a[1] := a[1] - 100;
  Show('a', a); Show('b', b);
  // The order of a value's parts: its calls and indexes left to right.
  for i := 0 to 4 do a[i] := i;
  log := ''; calls := 0;
  a[1] := Note('x', a[2]) * Note('y', a[3]) + a[Idx('s', 4)];
  WriteLn('order ', log, ' ', calls, ' ', a[1]:0:6);
  // Errors, and the elements they leave.
  TryStore('target', 5, 1);
  TryStore('target', -1, 1);
  TryStore('operand', 7, 2);
  TryStore('both', 5, 0);
  TryStore('call', 9, 1);
  log := ''; TryStore('index', 1, 6); WriteLn('  log ', log);
  log := ''; TryStore('index', 0, 6); WriteLn('  log ', log);
  TryStore('open', 5, 0);
  TryStore('compare', 0, 5);
  TryStore('compare', 4, 3);
  TryStore('dyn', 3, 0);
  TryStore('dyn', 0, 3);
  TryStore('dyn', 2, 0);
  Show('dyn', dyn);
end.
