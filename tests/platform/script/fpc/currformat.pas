program currformat;
uses SysUtils, Variants;
// A Currency formatted from its exact decimal digits wherever it is formatted: every half cent
// from -20.000 to 20.000 and the VAT of every amount of a price list, through Format, FormatFloat,
// FloatToStr, VarToStr and Write, so that 10.045 is 10.05 (the double nearest to it would give
// 10.04); then CurrToStr, StrToCurr, CurrToStrF, FormatCurr and FloatToStrF as stored scripts call
// them, in every format of TFloatFormat, and texts read exactly. The texts are compared in Free
// Pascal's settings: the separators of the engine's Polish ones are mapped to them and the currency
// symbol is left out.
const
  Amounts: array[0..13] of Currency = (10.045, 2.675, 12.075, -0.005, 0, 0.0001, 1234.5, -1.115, 99.995,
    123456789.5678, -42, 0.5, 1000000, 7.9999);
  Doubles: array[0..7] of Double = (2.675, 1234567.891, -0.125, 0, 1E-5, 3.14159, 100, -98765.4321);
var
  c, net, vat, gross: Currency; v: Variant; x: Double; i, f: Integer; Sep: Char; s: String;

// Digits, signs and the exponent; the decimal separator in use as a point; thousands separators and
// currency symbols, which the two settings write differently, left out.
function Norm(const s: String): String;
var
  k: Integer;
begin
  Result := '';
  for k := 1 to Length(s) do
    if s[k] = Sep then
      Result := Result + '.'
    else if ((s[k] >= '0') and (s[k] <= '9')) or (s[k] = '-') or (s[k] = '+') or (s[k] = 'E') or (s[k] = '(') or
      (s[k] = ')') or (s[k] = '|') or (s[k] = '#') then
      Result := Result + s[k];
end;

// A text with the decimal separator in use where the table writes a point.
function Local(const s: String): String;
begin
  Result := StringReplace(s, '.', Sep, [rfReplaceAll]);
end;

procedure ReadBack(const text: String);
begin
  try
    c := StrToCurr(Local(text));
    WriteLn('StrToCurr(', text, ') ', c:0:4, ' ', Norm(CurrToStr(c)));
  except
    on E: Exception do WriteLn('StrToCurr(', text, ') ', E.ClassName);
  end;
end;

procedure Show(c: Currency);
begin
  v := c;
  WriteLn(Norm(Format('%.2f|%n|%m|%.1f|%.0f|%.3f|%8.2f|%f', [c, c, c, c, c, c, c, c])), ' ',
    Norm(FormatFloat('0.00', c) + '|' + FormatFloat('#,##0.00', c) + '|' + FormatFloat('0.0', c) + '|' +
      FormatFloat('0.00;(0.00)', c) + '|' + FormatFloat('0', c)), ' ',
    Norm(FloatToStr(c) + '|' + FloatToStr(-c) + '|' + FloatToStr(c * 1000)), ' ', Norm(VarToStr(v)), ' ', c:0:2, ' ',
    c:0:1, ' ', c:8:3);
end;

begin
  Sep := FormatFloat('0.0', 1.5)[2];
  // Amounts whose nearest double lies below the half cent first, then every half cent.
  c := 10.045; Show(c);
  c := 2.675; Show(c);
  c := 52.50; vat := c * 0.23; Show(vat);
  c := 1.005; Show(c);
  c := -1.115; Show(c);
  c := 99.995; Show(c);
  for i := -4000 to 4000 do begin
    c := i * 0.005;
    Show(c);
  end;
  // VAT at 23 % and 8 % of a price list: the net, the VAT and the gross as they are printed.
  for i := 1 to 2000 do begin
    net := i * 0.25 + 0.01;
    vat := net * 0.23;
    gross := net + vat;
    WriteLn(Norm(Format('%.2f %.2f %.2f %m', [net, vat, gross, net * 0.08])), ' ', Norm(FormatFloat('0.00', vat)), ' ',
      Norm(FormatFloat('#,##0.00', net * 0.08)), ' ', vat:0:2, ' ', gross:0:2);
  end;
  // The five functions of a Currency's text.
  for i := 0 to High(Amounts) do begin
    c := Amounts[i];
    WriteLn(Norm(CurrToStr(c)), ' ', Norm(CurrToStr(-c)), ' ', Norm(FormatCurr('0.00', c)), ' ',
      Norm(FormatCurr('#,##0.00;(#,##0.00);zero', c)), ' ', Norm(FormatCurr('0.0###', c)), ' ', Norm(FormatCurr('0', c)));
    for f := 0 to 3 do
      WriteLn('  ', Norm(CurrToStrF(c, ffFixed, f) + '|' + CurrToStrF(c, ffNumber, f) + '|' + CurrToStrF(c, ffGeneral, f)));
    // ffExponent without exponent digits and ffCurrency of an amount that rounds to zero differ in
    // Free Pascal from one digit to the next; these rows stay clear of them.
    WriteLn('  ', Norm(CurrToStrF(c, ffCurrency, 2) + '|' + CurrToStrF(c, ffCurrency, 3) + '|' +
      CurrToStrF(c, ffExponent, 1) + '|' + CurrToStrF(c, ffExponent, 2) + '|' + CurrToStrF(c, ffExponent, 3)));
    WriteLn('  ', Norm(FloatToStrF(c, ffFixed, 15, 2) + '|' + FloatToStrF(c, ffNumber, 15, 0) + '|' +
      FloatToStrF(c, ffGeneral, 6, 0) + '|' + FloatToStrF(c, ffGeneral, 15, 0) + '|' + FloatToStrF(c, ffCurrency, 15, 2) +
      '|' + FloatToStrF(c, ffExponent, 6, 2)));
    WriteLn('  ', Norm(FloatToStrF(c * 3, ffFixed, 15, 3) + '|' + FloatToStrF(c / 3, ffFixed, 15, 4)));
  end;
  for i := 0 to High(Doubles) do begin
    x := Doubles[i];
    WriteLn(Norm(FloatToStrF(x, ffFixed, 15, 2) + '|' + FloatToStrF(x, ffNumber, 15, 1) + '|' +
      FloatToStrF(x, ffGeneral, 15, 0) + '|' + FloatToStrF(x, ffExponent, 5, 2) +
      '|' + FloatToStrF(x, ffCurrency, 15, 2)));
  end;
  // Texts read exactly, half to even at the fourth decimal.
  ReadBack('12.34');
  ReadBack('-0.5');
  ReadBack('1.00005');
  ReadBack('1.00015');
  ReadBack('1.000050001');
  ReadBack('  7  ');
  ReadBack('19.99');
  ReadBack('922337203685477.5807');
  ReadBack('0.00004');
  ReadBack('+3.25');
  ReadBack('abc');
  ReadBack('');
  ReadBack('1.2.3');
  ReadBack('1e20');
  ReadBack('12,34x');
  s := CurrToStr(19.99);
  c := StrToCurr(s);
  WriteLn(c = 19.99, ' ', c:0:2);
end.
