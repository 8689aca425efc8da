program dateparts;
// DateUtils' functions stored scripts call beside those of stdfunctions: a date and time made and
// taken apart whole, the hours, minutes and seconds between two moments, the year's and the week's
// bounds, and the Try forms that answer instead of raising.
uses SysUtils, DateUtils;
var
  d, e: TDateTime; y, m, dd, h, n, s, ms: Word; ok: Boolean;

procedure ShowDate(const aWhat: String; aValue: TDateTime);
begin
  WriteLn(aWhat, ' ', FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', aValue));
end;

begin
  d := EncodeDateTime(2025, 3, 31, 10, 20, 30, 400);
  e := EncodeDateTime(2025, 3, 29, 8, 59, 59, 999);
  ShowDate('EncodeDateTime', d);
  ShowDate('EncodeDateTime before 1899', EncodeDateTime(1850, 6, 1, 18, 0, 0, 0));
  DecodeDateTime(d, y, m, dd, h, n, s, ms);
  WriteLn(y, ' ', m, ' ', dd, ' ', h, ' ', n, ' ', s, ' ', ms);
  DecodeDateTime(EncodeDateTime(1850, 6, 1, 18, 0, 0, 0), y, m, dd, h, n, s, ms);
  WriteLn(y, ' ', m, ' ', dd, ' ', h, ' ', n, ' ', s, ' ', ms);
  try
    d := EncodeDateTime(2025, 2, 30, 10, 0, 0, 0);
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  try
    e := EncodeDateTime(2025, 2, 3, 24, 0, 0, 0);
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  WriteLn(HoursBetween(d, e), ' ', MinutesBetween(d, e), ' ', SecondsBetween(d, e), ' ', SecondsBetween(e, d));
  WriteLn(HoursBetween(EncodeDateTime(2025, 1, 1, 10, 0, 0, 0), EncodeDateTime(2025, 1, 1, 9, 0, 0, 1)), ' ',
    HoursBetween(EncodeDateTime(2025, 1, 1, 10, 0, 0, 0), EncodeDateTime(2025, 1, 1, 9, 0, 0, 0)), ' ',
    MinutesBetween(EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1)), ' ',
    SecondsBetween(EncodeDateTime(1850, 1, 1, 0, 0, 0, 0), EncodeDateTime(1850, 1, 1, 0, 0, 1, 999)));
  ShowDate('StartOfTheYear', StartOfTheYear(d));
  ShowDate('EndOfTheYear', EndOfTheYear(d));
  ShowDate('EndOfTheYear leap', EndOfTheYear(EncodeDate(2024, 2, 29)));
  ShowDate('StartOfTheWeek Monday', StartOfTheWeek(d));
  ShowDate('StartOfTheWeek Sunday', StartOfTheWeek(EncodeDateTime(2025, 3, 30, 23, 0, 0, 0)));
  ShowDate('StartOfTheWeek across a year', StartOfTheWeek(EncodeDate(2025, 1, 1)));
  e := 5.5;
  ok := TryEncodeDate(2025, 2, 29, e);
  WriteLn(ok, ' ', e:0:3);
  ok := TryEncodeDate(2024, 2, 29, e);
  WriteLn(ok, ' ', e:0:3);
  ok := TryEncodeDate(2025, 13, 1, e);
  WriteLn(ok, ' ', e:0:3);
  e := 5.5;
  ok := TryStrToDate(DateToStr(EncodeDate(2025, 3, 31)), e);
  WriteLn(ok, ' ', e:0:3);
  e := 5.5;
  ok := TryStrToDate('x1', e);
  WriteLn(ok, ' ', e:0:3);
  e := 5.5;
  ok := TryStrToDate('', e);
  WriteLn(ok, ' ', e:0:3);
end.
