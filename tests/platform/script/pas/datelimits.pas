// A date past 9999-12-31 has no text and no year: writing or decoding it raises EConvertError, as
// EncodeDate raises for a date it cannot encode, instead of writing a year that wrapped around. The
// last day still writes, and the day before the first one is still 00.00.0000.
uses SysUtils, DateUtils;
const
  Names: array[0..5] of String = ('last day', 'last day + 1', 'last minute + 1', '3e6', '1e18', 'before the first');
var
  Dates: array[0..5] of TDateTime;
  k: Integer;
  y, m, d: Word;
  v: Variant;

procedure Show(const what: String; k: Integer);
begin
  Write(Names[k], ' ', what, ': ');
end;

begin
  Dates[0] := EncodeDate(9999, 12, 31);
  Dates[1] := Dates[0] + 1;
  Dates[2] := Dates[0] + EncodeTime(23, 59, 59, 999) + 0.0000001;
  Dates[3] := 3e6;
  Dates[4] := 1e18;
  Dates[5] := -693594;
  for k := 0 to High(Dates) do
  begin
    try Show('DateToStr', k); WriteLn(DateToStr(Dates[k])); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
    try Show('DateTimeToStr', k); WriteLn(DateTimeToStr(Dates[k])); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
    try Show('FormatDateTime', k); WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', Dates[k])); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
    try Show('DecodeDate', k); DecodeDate(Dates[k], y, m, d); WriteLn(y, ' ', m, ' ', d); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
    try Show('YearOf', k); WriteLn(YearOf(Dates[k])); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
    try Show('VarToStr', k); v := Dates[k]; WriteLn(VarToStr(v)); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
    try Show('TimeToStr', k); WriteLn(TimeToStr(Dates[k])); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  end;
end.
