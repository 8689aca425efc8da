// Where Free Pascal and Delphi part, scripts mean what Delphi means: Ln(0) divides by zero, a
// Variant holding a real too big for an Integer overflows (EVariantOverflowError, an
// EVariantError), a negative number to a fractional power is invalid.
var i: Integer; b: Byte; c: Cardinal; q: Int64; v: Variant; d: Double;

procedure Try_(const aWhat: String; aValue: Double);
begin
  WriteLn(aWhat, ' ', aValue:0:4);
end;

begin
  try Try_('Ln(0)', Ln(0)); except on E: Exception do WriteLn('Ln(0): ', E.ClassName, ': ', E.Message); end;
  try Try_('Ln(-1)', Ln(-1)); except on E: Exception do WriteLn('Ln(-1): ', E.ClassName, ': ', E.Message); end;
  try d := 0; Try_('Ln(d)', Ln(d)); except on E: EZeroDivide do WriteLn('Ln(d): EZeroDivide, an EMathError: ', E is EMathError); end;
  Try_('Ln(1)', Ln(1));
  try Try_('Power', Power(-8, 1 / 3)); except on E: Exception do WriteLn('Power: ', E.ClassName, ': ', E.Message); end;
  Try_('Power(-2, 3)', Power(-2, 3));
  v := 1E10;
  try i := v; WriteLn(i); except on E: Exception do WriteLn('Integer: ', E.ClassName, ': ', E.Message); end;
  try b := v; WriteLn(b); except on E: EVariantError do WriteLn('Byte: ', E.ClassName, ' is an EVariantError'); end;
  try c := v; WriteLn(c); except on E: Exception do WriteLn('Cardinal: ', E.ClassName, ': ', E.Message); end;
  q := v; WriteLn('Int64: ', q);
  v := -3000000000.4;
  try i := v; WriteLn(i); except on E: Exception do WriteLn('Integer: ', E.ClassName, ': ', E.Message); end;
  v := 4000000000.0; c := v; WriteLn('Cardinal: ', c);
  v := 2147483647.4; i := v; WriteLn('Integer: ', i);
  v := 300.0; b := v; WriteLn('Byte: ', b);
  v := 300; b := v; WriteLn('Byte: ', b);
end.
