program currexact;
uses SysUtils, Math;
// The real functions of a Currency variable work from its exact value, as they do from an
// operator's result: Frac, Int, Trunc, Round, Ceil and Floor at every grosz of a few whole parts,
// positive and negative, and the "amount in words" idiom Trunc(Frac(c) * 100) among them. Abs,
// Max and Min of a Currency, and the real functions and operators given them, keep its exact value
// too: Ln(Abs(c) + 1), FormatFloat of Abs(c) at a half grosz, SimpleRoundTo of Max(c, d) (Max and Min
// of two Currencies: Free Pascal takes a Currency and an Integer as Singles), also written with
// decimals (Abs(c):0:2). A real constant expression given to FormatFloat is its value as folded in
// extended precision.
const
  Wholes: array[0..8] of Int64 = (0, 1, 7, 12, 99, 1234, 99999, 123456789, 92233720368);
  Ties: array[0..7] of Currency = (0.005, 1.005, 2.675, 10.045, 1.115, 99.995, 1234.565, 123456789.125);
var
  c, d, one, grosz, whole: Currency;
  k, w, sign: Integer;
  x: Double;
begin
  DecimalSeparator := '.';
  ThousandSeparator := ',';
  one := 1;
  for w := 0 to High(Wholes) do
    for sign := 0 to 1 do
    begin
      Write(Wholes[w], ' ', sign, ':');
      for k := 0 to 99 do
      begin
        grosz := k;
        whole := Wholes[w];
        c := whole + grosz / 100;
        if sign = 1 then
          c := -c;
        Write(' ', Trunc(Frac(c) * 100), '/', Round(Frac(c) * 100), '/', Trunc(Frac(c) * 1000), '/',
          Trunc(Int(c)), '/', Trunc(c), '/', Round(c), '/', Ceil(c), '/', Floor(c));
      end;
      WriteLn;
    end;
  // Frac and Int of a Currency variable as the Doubles they give.
  for k := 0 to 99 do
  begin
    grosz := k;
    c := 1234 + grosz / 100;
    x := Frac(c);
    Write(x, ' ');
    x := Int(-c);
    WriteLn(x);
  end;
  for k := 0 to High(Ties) do
  begin
    c := Ties[k];
    d := -c;
    WriteLn(FormatFloat('0.00', Abs(d)), ' ', FormatFloat('0.00', Max(c, one)), ' ', FormatFloat('0.00', Min(d, -one)),
      ' ', FormatFloat('#,##0.00', Abs(d) + 0), ' ', Round(Abs(d) * 100), ' ', Trunc(Max(c, d) * 1000), ' ',
      FormatFloat('0.00', SimpleRoundTo(Max(c, d), -3)), ' ', FormatFloat('0.00', Abs(c) * 2 / 2));
    WriteLn(Abs(d):0:2, ' ', Max(c, one):0:2, ' ', Min(d, -one):10:3, ' ', SimpleRoundTo(Max(c, d), -3):0:2, ' ',
      (Abs(c) * 2 / 2):0:2, ' ', (Frac(c) + 0):0:3);
    x := Ln(Abs(d) + 1);
    WriteLn(x);
    x := Sqrt(Abs(d)) + Frac(c);
    WriteLn(x);
  end;
  WriteLn(FormatFloat('0.00', 7 + (-0.035)), ' ', FormatFloat('0.00', 2.675), ' ', FormatFloat('0.0', 1.15), ' ',
    FormatFloat('0.00', 10.045));
end.
