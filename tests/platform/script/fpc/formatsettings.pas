program formatsettings;
uses SysUtils;
// The global format settings a script reads and writes as Delphi's: the same table of numbers,
// dates and times formatted and read back under the Polish settings, each set here so that Free
// Pascal starts from them too, then under separators and formats the script changed. The no-break
// space of the Polish thousands is shown as "~".
var
  D, Back: TDateTime;
  X: Double;
  C: Currency;

function Show(const s: String): String;
begin
  Result := StringReplace(s, #160, '~', [rfReplaceAll]);
end;

procedure Table;
begin
  WriteLn('settings: [', Show(DecimalSeparator), '] [', Show(ThousandSeparator), '] [', DateSeparator, '] [',
    TimeSeparator, '] ', ShortDateFormat, ' | ', LongDateFormat, ' | ', ShortTimeFormat, ' | ', LongTimeFormat,
    ' | ', CurrencyString);
  WriteLn('FormatFloat: ', Show(FormatFloat('#,##0.00', 1234567.891)), ' ', Show(FormatFloat('0.###', -0.5)), ' ',
    Show(FormatFloat('#,##0', 987654321)));
  WriteLn('FloatToStr: ', FloatToStr(1234.5), ' ', FloatToStr(-0.125), ' ', FloatToStr(1E-7));
  WriteLn('FloatToStrF: ', Show(FloatToStrF(1234567.891, ffNumber, 15, 2)), ' ',
    FloatToStrF(2.5, ffFixed, 15, 3));
  WriteLn('CurrToStr: ', CurrToStr(C), ' ', Show(CurrToStrF(C, ffNumber, 2)));
  WriteLn('Format: ', Show(Format('%.2f %n %d %s', [1234.5, 1234567.25, 42, 'x'])));
  WriteLn('DateToStr: ', DateToStr(D), '  TimeToStr: ', TimeToStr(D), '  DateTimeToStr: ', DateTimeToStr(D));
  WriteLn('FormatDateTime: ', FormatDateTime('ddddd', D), ' | ', FormatDateTime('t', D), ' | ',
    FormatDateTime('tt', D), ' | ', FormatDateTime('c', D), ' | ', FormatDateTime('yyyy/mm/dd hh:nn:ss', D));
  X := StrToFloat('1' + DecimalSeparator + '25');
  WriteLn('StrToFloat: ', FloatToStr(X), ' ', FloatToStr(StrToFloatDef('3' + DecimalSeparator + '5', 0)), ' ',
    FloatToStr(StrToFloatDef('3x5', -1)));
  Back := StrToDate(DateToStr(D));
  WriteLn('StrToDate: ', FormatDateTime('yyyy-mm-dd', Back));
  Back := StrToTime(TimeToStr(D));
  WriteLn('StrToTime: ', FormatDateTime('hh:nn:ss', Back));
  Back := StrToDateTime(DateTimeToStr(D));
  WriteLn('StrToDateTime: ', FormatDateTime('yyyy-mm-dd hh:nn:ss', Back));
  WriteLn('StrToCurr: ', CurrToStr(StrToCurr('12' + DecimalSeparator + '3456')));
end;

begin
  D := EncodeDate(2025, 3, 7) + EncodeTime(9, 5, 3, 0);
  C := 1234.56;
  DecimalSeparator := ',';
  ThousandSeparator := #160;
  DateSeparator := '.';
  TimeSeparator := ':';
  ShortDateFormat := 'dd.mm.yyyy';
  LongDateFormat := 'd mmmm yyyy';
  ShortTimeFormat := 'hh:nn';
  LongTimeFormat := 'hh:nn:ss';
  CurrencyString := 'zl';
  Table;

  DecimalSeparator := '.';
  ThousandSeparator := ',';
  DateSeparator := '-';
  TimeSeparator := '.';
  ShortDateFormat := 'yyyy/mm/dd';
  LongDateFormat := 'dd mm yyyy';
  ShortTimeFormat := 'h:n';
  LongTimeFormat := 'h:nn:ss';
  CurrencyString := 'PLN';
  Table;

  // Only the decimal separator and the date format, the others as they were.
  DecimalSeparator := ';';
  ShortDateFormat := 'd/m/yy';
  Table;
end.
