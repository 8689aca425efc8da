program divtraps;
uses SysUtils;
// Low(Int64) div -1 and mod -1 trap in the processor's division, as a division by zero does; an
// Integer's Low divided so is worked out in 64 bits and fits.
var
  a, b: Integer; c, d: Int64;
begin
  a := Low(Integer); b := -1;
  c := a div b; WriteLn(c);
  c := a mod b; WriteLn(c);
  c := Low(Int64); d := -1;
  WriteLn(c div 2, ' ', c mod 3, ' ', c div 1, ' ', (c + 1) div d, ' ', (c + 1) mod d);
  try WriteLn(c div d); except on E: Exception do WriteLn(E.ClassName, ' ', E.Message); end;
  try WriteLn(c mod d); except on E: Exception do WriteLn(E.ClassName, ' ', E.Message); end;
  try c := c div b; WriteLn(c); except on E: Exception do WriteLn(E.ClassName, ' ', E.Message); end;
  c := Low(Int64);
  try c := c mod b; WriteLn(c); except on E: Exception do WriteLn(E.ClassName, ' ', E.Message); end;
end.
