program currzerodiv;
uses SysUtils, Variants;
// A quotient stored to a Currency whose divisor is zero, for each kind of operand: zero by zero is an
// invalid operation and an amount by zero a division by zero, as the x87 unit divides, whether the
// operands are Currencies, integers, Doubles or Variants holding an Integer, a Currency or a Double;
// the target keeps its amount.
const
  Pairs: array[0..6] of String = ('Currency / Currency', 'Integer / Integer', 'Int64 / Int64',
    'Double / Double', 'Variant / Variant', 'Currency / Integer', 'Double / Currency');
  Held: array[0..2] of String = ('Integer', 'Currency', 'Double');
var
  c, cz, cn: Currency;
  i, iz: Integer;
  n, nz: Int64;
  x, xz: Double;
  v, vz: Variant;
  k, m: Integer;

procedure Divide(amount: Boolean; pair: Integer);
begin
  c := 12.34;
  try
    if amount then
      case pair of
        0: c := cn / cz;
        1: c := i / iz;
        2: c := n / nz;
        3: c := x / xz;
        4: c := v / vz;
        5: c := cn / iz;
        6: c := x / cz;
      end
    else
      case pair of
        0: c := cz / cz;
        1: c := iz / iz;
        2: c := nz / nz;
        3: c := xz / xz;
        4: c := vz / vz;
        5: c := cz / iz;
        6: c := xz / cz;
      end;
    WriteLn(c:0:4);
  except
    on E: Exception do WriteLn(E.ClassName, ' ', c:0:4);
  end;
end;

begin
  cz := 0; cn := 7.5; iz := 0; i := 3; nz := 0; n := 5; xz := 0; x := 2.5; vz := 0; v := 4;
  for m := 0 to High(Pairs) do
  begin
    Write(Pairs[m], ' zero by zero: '); Divide(False, m);
    Write(Pairs[m], ' amount by zero: '); Divide(True, m);
  end;
  for k := 0 to High(Held) do
  begin
    case k of
      0: begin vz := 0; v := 4; end;
      1: begin vz := cz; v := cn; end;
      2: begin vz := xz; v := x; end;
    end;
    Write('Variants of ', Held[k], ' zero by zero: '); Divide(False, 4);
    Write('Variants of ', Held[k], ' amount by zero: '); Divide(True, 4);
  end;
end.
