program stdfunctions;
// Standard functions of SysUtils, StrUtils, DateUtils, Math, Variants and MaskUtils that stored
// scripts call, with Delphi's meaning, and SizeOf and Copy of a dynamic array.
uses SysUtils, StrUtils, DateUtils, Math, Variants, MaskUtils;
type
  TColour = (clrRed, clrGreen, clrBlue);
  TDigit = 0..9;
  TRow = array[1..10] of Integer;
var
  d, e: TDateTime; i, k: Integer; q: Int64; b: Byte; x, y: Double; v: Variant; ok: Boolean;
  a, c: array of Integer; words: array of String; s: String; row: TRow; colour: TColour; short: String[20];
  digit: TDigit;

procedure ShowDate(const aWhat: String; aValue: TDateTime);
begin
  WriteLn(aWhat, ' ', FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', aValue));
end;

begin
  // Texts.
  WriteLn(LeftStr('abcdef', 3), '|', LeftStr('abc', 10), '|', LeftStr('abc', 0), '|', LeftStr('abc', -1), '|');
  WriteLn(RightStr('abcdef', 2), '|', RightStr('ab', 5), '|', RightStr('ab', 0), '|', RightStr('ab', -2), '|');
  WriteLn(MidStr('abcdef', 2, 3), '|', MidStr('abcdef', 0, 2), '|', MidStr('abcdef', 5, 10), '|', MidStr('abc', 4, 1), '|',
    MidStr('abc', 2, -1), '|', MidStr('', 1, 1), '|');
  WriteLn(AnsiPos('cd', 'abcdef'), ' ', AnsiPos('x', 'abc'), ' ', AnsiPos('', 'abc'), ' ', AnsiPos('abc', 'ab'), ' ', AnsiPos('b', 'abcb'));
  s := 'Kowalski'; WriteLn(IfThen(Length(s) > 3, 'long', 'short'), ' ', IfThen(False, 'a'), '|', IfThen(True, s + '!', ''));
  // File names: the extension after the last dot of the name, a delimiter at a folder's end.
  WriteLn(ChangeFileExt('a/b.c/d.txt', '.pdf'), '|', ChangeFileExt('noext', '.x'), '|', ChangeFileExt('a.b.c', ''), '|',
    ChangeFileExt('dir.x/file', '.y'), '|', ChangeFileExt('a.', 'q'), '|', ChangeFileExt('', '.e'));
  WriteLn(IncludeTrailingPathDelimiter('abc'), '|', IncludeTrailingPathDelimiter('/tmp/'), '|',
    IncludeTrailingPathDelimiter(''), '|', IncludeTrailingPathDelimiter('/srv/dane'));
  // Masks of MaskUtils: without the literals saved, and with them.
  WriteLn(FormatMaskText('00-000;0;_', '00950'), '|', FormatMaskText('000-000-00-00;0; ', '5261040828'), '|',
    FormatMaskText('(999) 000-0000;0;_', '5551234567'), '|', FormatMaskText('000-000;0;_', '1234'), '|',
    FormatMaskText('!000-000;0;_', '1234'), '|', FormatMaskText('\0\0-00;0;_', '12'), '|', FormatMaskText('99:99;0;_', '1230'));
  WriteLn(FormatMaskText('000-000;1;_', '123-456'), '|', FormatMaskText('000-000;1;_', '12-3'), '|',
    FormatMaskText('000-000', '123456'), '|', FormatMaskText('AA-AA;1;_', 'ab'), '|', FormatMaskText('!99-99;1;_', '1-2'), '|',
    FormatMaskText('cc_cc;0;_', 'abcd'), '|', FormatMaskText('>LL-00;0;_', 'ab12'), '|', FormatMaskText('0\-0;0;_', '12'));
  // Conversions.
  WriteLn(TryStrToInt('123', i), ' ', i, ' ', TryStrToInt('12a', i), ' ', i, ' ', TryStrToInt(' 7', i), ' ', i, ' ',
    TryStrToInt('$1F', i), ' ', i, ' ', TryStrToInt('', i), ' ', i);
  WriteLn(TryStrToFloat('12', x), ' ', x:0:2, ' ', TryStrToFloat('abc', x), ' ', x:0:2, ' ', TryStrToFloat('1e3', x), ' ',
    x:0:1, ' ', TryStrToFloat('-7', x), ' ', x:0:1);
  v := 45000.25; d := VarToDateTime(v); WriteLn(d:0:2);
  v := EncodeDate(2024, 2, 29); ShowDate('variant date', VarToDateTime(v));
  v := 45000; ShowDate('variant integer', VarToDateTime(v));
  // Mathematics.
  WriteLn(Tan(0.5):0:10, ' ', Tan(0):0:3, ' ', Tan(-1):0:10);
  x := -3.5; y := 0; WriteLn(Sign(x), ' ', Sign(y), ' ', Sign(7), ' ', Sign(-2), ' ', Sign(0.001));
  WriteLn(InRange(5, 1, 10), ' ', InRange(11, 1, 10), ' ', InRange(1, 1, 10), ' ', InRange(2.5, 2.5, 3), ' ', InRange(-0.5, 0, 1));
  i := 15; q := 5000000000;
  WriteLn(EnsureRange(i, 1, 10), ' ', EnsureRange(-5, 1, 10), ' ', EnsureRange(5, 1, 10), ' ', EnsureRange(q, 0, q + 1), ' ',
    EnsureRange(2.5, 3.0, 4.0):0:2, ' ', EnsureRange(3.5, 3.0, 4.0):0:2);
  WriteLn(IntPower(2, 10):0:1, ' ', IntPower(2, -2):0:4, ' ', IntPower(10, 0):0:1, ' ', IntPower(-3, 3):0:1, ' ', IntPower(1.5, 3):0:4);
  x := 1234.5; WriteLn(SimpleRoundTo(x, 2):0:4, ' ', SimpleRoundTo(x, 0):0:4, ' ', SimpleRoundTo(x, 1):0:4);
  x := -2.5; WriteLn(SimpleRoundTo(x, 0):0:4, ' ', SimpleRoundTo(x):0:4);
  x := 0.125; WriteLn(SimpleRoundTo(x):0:4, ' ', SimpleRoundTo(x, -1):0:4);
  x := 2.345; y := 19.99; WriteLn(SimpleRoundTo(x, -2):0:4, ' ', SimpleRoundTo(y, -1):0:4, ' ', SimpleRoundTo(y * 3, -2):0:4);
  // Dates.
  d := EncodeDate(2024, 1, 31) + EncodeTime(10, 30, 15, 500);
  e := EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0, 0);
  ShowDate('IncDay', IncDay(d)); ShowDate('IncDay -40', IncDay(d, -40));
  ShowDate('IncYear', IncYear(EncodeDate(2024, 2, 29))); ShowDate('IncYear -3', IncYear(d, -3));
  ShowDate('IncHour', IncHour(d, 20)); ShowDate('IncHour -1', IncHour(d, -1)); ShowDate('IncHour', IncHour(d));
  ShowDate('IncMinute', IncMinute(d, -700)); ShowDate('IncMinute', IncMinute(d)); ShowDate('IncMinute', IncMinute(d, 1440 * 40));
  WriteLn(DaysBetween(d, e), ' ', DaysBetween(e, d), ' ', DaysBetween(d, d), ' ', DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1)));
  WriteLn(MonthsBetween(d, e), ' ', MonthsBetween(EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1)), ' ',
    MonthsBetween(EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29)), ' ', MonthsBetween(EncodeDate(2024, 1, 15), EncodeDate(2024, 3, 14)),
    ' ', MonthsBetween(EncodeDate(2024, 3, 14), EncodeDate(2023, 1, 15)));
  WriteLn(YearOf(d), ' ', MonthOf(d), ' ', DayOf(d), ' ', DateOf(d):0:3, ' ', TimeOf(d):0:6);
  ShowDate('DateOf', DateOf(d)); ShowDate('TimeOf', TimeOf(d));
  ShowDate('StartOfTheMonth', StartOfTheMonth(d)); ShowDate('EndOfTheMonth', EndOfTheMonth(EncodeDate(2024, 2, 10)));
  ShowDate('EndOfTheMonth', EndOfTheMonth(EncodeDate(2023, 12, 31)));
  WriteLn(DaysInMonth(EncodeDate(2024, 2, 1)), ' ', DaysInMonth(EncodeDate(2023, 2, 1)), ' ', DaysInMonth(d), ' ',
    DaysInMonth(EncodeDate(2024, 4, 30)));
  for i := 1 to 7 do Write(DayOfTheWeek(EncodeDate(2024, 6, i)), ' ');
  WriteLn;
  // SizeOf of types and of variables.
  WriteLn(SizeOf(Integer), ' ', SizeOf(Byte), ' ', SizeOf(Word), ' ', SizeOf(Int64), ' ', SizeOf(Double), ' ', SizeOf(Char), ' ',
    SizeOf(Boolean), ' ', SizeOf(String), ' ', SizeOf(Variant), ' ', SizeOf(Currency), ' ', SizeOf(TDateTime), ' ',
    SizeOf(Single), ' ', SizeOf(Cardinal), ' ', SizeOf(ShortInt), ' ', SizeOf(SmallInt), ' ', SizeOf(LongInt));
  WriteLn(SizeOf(i), ' ', SizeOf(q), ' ', SizeOf(b), ' ', SizeOf(x), ' ', SizeOf(s), ' ', SizeOf(a), ' ', SizeOf(row), ' ',
    SizeOf(TRow), ' ', SizeOf(colour), ' ', SizeOf(TColour), ' ', SizeOf(short), ' ', SizeOf(digit), ' ', SizeOf(v));
  WriteLn(SizeOf(i + 1), ' ', SizeOf(b xor b), ' ', SizeOf(b and i), ' ', SizeOf(Abs(b)), ' ', SizeOf(Succ(b)));
  // Copy of a dynamic array: a new array.
  SetLength(a, 5);
  for i := 0 to 4 do a[i] := i * 10;
  c := Copy(a); c[0] := 99; WriteLn(a[0], ' ', c[0], ' ', Length(c));
  c := Copy(a, 1, 2); WriteLn(Length(c), ' ', c[0], ' ', c[1]);
  c := Copy(a, 3); WriteLn(Length(c), ' ', c[0], ' ', c[1]);
  c := Copy(a, 3, 100); WriteLn(Length(c));
  c := Copy(a, 10, 2); WriteLn(Length(c));
  c := Copy(a, -1, 2); WriteLn(Length(c), ' ', c[0]);
  c := Copy(a, 2, 0); WriteLn(Length(c));
  SetLength(a, 0); c := Copy(a); WriteLn(Length(c));
  SetLength(words, 3); words[0] := 'x'; words[1] := 'y'; words[2] := 'z';
  words := Copy(words, 1); WriteLn(Length(words), ' ', words[0], words[1]);
  s := 'abcdef'; WriteLn(Copy(s, 3), '|', Copy(s, 2, 2), '|', Copy(s, 7), '|', Copy(s, 0, 2));
end.
