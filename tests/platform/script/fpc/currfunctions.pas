program currfunctions;
uses SysUtils, Math;
// A Currency quotient or product handed to the real functions reaches them unrounded, at and beyond
// the Currency range: a loan's annuity, a day's interest, Trunc and Round of every cent amount's
// share of a year.
var
  c, d, rate, principal, amount, total: Currency;
  x, y: Double;
  k, days: Integer;
  truncs, rounds, ceils, floors, diff: Int64;

function Annuity(principal, rate: Currency; months: Integer): Currency;
var f: Double;
begin
  f := Power(1 + rate / 12, months);
  Result := principal * (rate / 12) * f / (f - 1);
end;

// The engine's settings write a decimal comma.
function Norm(const s: String): String;
begin
  Result := StringReplace(s, ',', '.', [rfReplaceAll]);
end;

procedure Functions(c, d: Currency);
begin
  try
  x := Int(c / d); Write(x, ' ');
  x := Frac(c / d); Write(x, ' ');
  x := Sqrt(c / d); Write(x, ' ');
  x := Ln(c / d); Write(x, ' ');
    x := ArcTan(c / d); WriteLn(x);
  // The x87 unit's own sine is not Free Pascal's far from zero, nor does it give an infinity.
  if c / d < 1000 then
  begin
    x := Sin(c / d); Write(x, ' ');
    x := Cos(c / d); Write(x, ' ');
    x := Tan(c / d); Write(x, ' ');
    x := Exp(c / d); Write(x, ' ');
    x := Power(2, c / d); Write(x, ' ');
  end;
  x := Power(c / d, 3); Write(x, ' ');
  x := Power(c / d, 0.5); Write(x, ' ');
  x := IntPower(c / d, 4); Write(x, ' ');
  x := SimpleRoundTo(c / d, -3); Write(x, ' ');
  x := SimpleRoundTo(c / d, -5); Write(x, ' ');
  x := RoundTo(c / d, -5); WriteLn(x);
  WriteLn(Trunc(c / d), ' ', Round(c / d), ' ', Ceil(c / d), ' ', Floor(c / d), ' ', Sign(c / d - Trunc(c / d)),
    ' ', Trunc(c * d / 1000), ' ', Round(c * d / 3), ' ', Trunc(-(c / d)), ' ', Round(c / d * 7));
  // FormatFloat formats the quotient unrounded; FloatToStrF and FloatToStr take it as a Currency.
  WriteLn(Norm(FormatFloat('0.000000', c / d)), ' ', Norm(FormatFloat('0.00', c / d * 3)), ' ',
    Norm(FloatToStrF(c / d, ffFixed, 15, 6)), ' ', Norm(FloatToStr(c / d)));
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
end;

procedure Beyond(c, d: Currency);
begin
  try
  // c * d is past what a Currency holds: the functions take it as it is.
  Write(Trunc(c * d), ' ', Round(c * d), ' ', Trunc(c * d / 7), ' ', Round(-c * d / 3), ' ');
  // Ceil and Floor are Integers: the whole number wraps.
  Write(Ceil(c * d / 7), ' ', Floor(c * d / 7), ' ');
  x := c * d / 7;
  Write(Ceil(x), ' ', Floor(-x), ' ');
  x := Int(c * d / 7); Write(x, ' ');
  x := Frac(c * d / 7); Write(x, ' ');
  x := Sqrt(c * d); Write(x, ' ');
  x := Ln(c * d); Write(x, ' ');
  x := Power(c * d, 2); WriteLn(x);
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
end;

begin
  WriteLn('annuity ', Annuity(300000, 0.05, 360):0:2, ' ', Annuity(120000, 0.0725, 240):0:2, ' ',
    Annuity(5000.5, 0.1999, 24):0:2);
  rate := 0.05;
  x := Power(1 + rate / 12, 360);
  WriteLn('factor ', x);
  // A day's interest on amounts, a year of 365 days.
  principal := 12345.67; rate := 0.0825; total := 0;
  for days := 1 to 40 do
  begin
    x := principal * rate / 365 * days;
    total := total + principal * rate * days / 365;
    Write(Trunc(principal * rate / 365 * days), ' ', Round(principal * rate * days / 365), ' ');
  end;
  WriteLn;
  WriteLn('interest ', x, ' ', total:0:4);
  // Units of a year: every cent amount up to 20 000.
  truncs := 0; rounds := 0; ceils := 0; floors := 0; diff := 0;
  for k := 1 to 2000000 do
  begin
    amount := k / 100;
    truncs := truncs + Trunc(amount / 365);
    rounds := rounds + Round(amount / 365 * 10);
    ceils := ceils + Ceil(amount / 365);
    floors := floors + Floor(-amount / 365);
    c := amount / 365;
    if Trunc(c) <> Trunc(amount / 365) then Inc(diff);
  end;
  WriteLn('units ', truncs, ' ', rounds, ' ', ceils, ' ', floors, ' ', diff);
  Functions(729.99, 365);
  Functions(730.01, 365);
  Functions(1, 3);
  Functions(2, 3);
  Functions(19.99, 0.07);
  Functions(922337203685477.5807, 3);
  Functions(922337203685477.5807, 922337203685.4775);
  Functions(0.0001, 3);
  Functions(0.0003, 7);
  Beyond(900000000000000, 1000);
  Beyond(922337203685477.5807, 1000);
  Beyond(-922337203685477.5808, 7);
  Beyond(123456789.1234, 98765.4321);
  try
    Write(Trunc(c * 100000000000000.0), ' ');
    c := 922337203685477;
    WriteLn(Trunc(c * 922337203685477));
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
end.
