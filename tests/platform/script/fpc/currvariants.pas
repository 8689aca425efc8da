program currvariants;
uses SysUtils, Variants;
// Variants of each kind beside a Currency (a variable and a Variant holding one) in every operator,
// both ways round: another kind divided by a Currency is divided in doubles, as Free Pascal's
// variants divide (a share of a total keeps its digits); a Boolean compares as a number. Then the
// percentage share of amounts read into Variants.
var
  kinds: array[0..8] of Variant;
  amounts: array[0..4] of Currency;
  c, total: Currency;
  vc, v: Variant;
  x: Double;
  i, k: Integer;

// The engine's settings write a decimal comma; a Currency is written with all its digits.
procedure Show(const r: Variant);
var c: Currency;
begin
  if VarType(r) = varCurrency then
  begin
    c := r;
    Write(VarType(r), ':', c:0:4, ' ');
  end
  else
    Write(VarType(r), ':', StringReplace(VarToStr(r), ',', '.', []), ' ');
end;

procedure Cmp(b: Boolean);
begin
  if b then Write('1') else Write('0');
end;

procedure Operators(const v: Variant; c: Currency; const vc: Variant);
begin
  Show(v + c); Show(c + v); Show(v - c); Show(c - v); Show(v * c); Show(c * v); Show(v / c); Show(c / v);
  Show(v + vc); Show(vc - v); Show(v * vc); Show(v / vc); Show(vc / v);
  Cmp(v = c); Cmp(v <> c); Cmp(v < c); Cmp(v <= c); Cmp(v > c); Cmp(v >= c);
  Cmp(c = v); Cmp(c < v); Cmp(c > v); Cmp(vc = v); Cmp(vc < v); Cmp(v >= vc);
  WriteLn;
end;

begin
  kinds[0] := 1234;
  kinds[1] := Int64(123456789012);
  kinds[2] := Byte(7);
  kinds[3] := 1234.5678;
  kinds[4] := 0.1;
  kinds[5] := '12';
  kinds[6] := True;
  kinds[7] := False;
  c := 19.99;
  kinds[8] := c;
  amounts[0] := 3700; amounts[1] := 0.07; amounts[2] := -12.3456; amounts[3] := 0.0001; amounts[4] := 1;
  for k := 0 to 4 do
    for i := 0 to 8 do
    begin
      vc := amounts[k];
      try
        Operators(kinds[i], amounts[k], vc);
      except
        on E: Exception do WriteLn(E.ClassName);
      end;
    end;
  // Shares of a total: each amount read into a Variant, as a field's value is.
  total := 3700;
  for i := 1 to 40 do
  begin
    x := 0.0973;
    v := x * i;
    x := v / total * 100;
    c := v / total * 100;
    Write(x, ' ', c:0:4, ' ');
    v := i;
    x := v / total;
    WriteLn(x);
  end;
  v := 1234;
  x := v / total;
  WriteLn(x);
end.
