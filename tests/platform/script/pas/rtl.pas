// The script library's text, number and date functions are the run-time library's: Polish
// settings (decimal comma, dd.mm.yyyy), Delphi's patterns, and text read as a number only
// with the decimal comma.
var s, u: String; d: Double; v: Variant; dt: TDateTime; sl, other: TStringList; i: Integer;
begin
  WriteLn(FormatFloat('#,##0.00', 1234567.891), '|', FormatFloat('0.00;(0.00);zero', -2.5), '|',
          FormatFloat('0.00;(0.00);zero', 0), '|', FormatFloat('0.0E+00', 12345), '|', FormatFloat('000.#', 7.25));
  WriteLn(FloatToStr(1.5), ' ', FloatToStr(1 / 3), ' ', FloatToStr(1e20), ' ', FloatToStr(-0.000001));
  WriteLn(StrToFloat('1,25') * 2:0:2, ' ', StrToFloatDef('1.25', -1):0:2, ' ', StrToIntDef('12x', 7), ' ', StrToInt('$FF'));
  try
    d := StrToFloat('1.25');
  except
    on E: EConvertError do WriteLn('EConvertError: ', E.Message);
  end;
  try
    i := StrToInt('3000000000');
  except
    on E: EConvertError do WriteLn('EConvertError: ', E.Message);
  end;
  v := '1,5'; v := v + 1; WriteLn(VarToStr(v));
  v := 2.5; WriteLn(VarToStr(v), ' ', Round(2.5), ' ', Round(3.5), ' ', Round(-2.5));
  v := '1.5';
  try
    d := v;
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  dt := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', dt), '|', FormatDateTime('d.m.yy', dt), '|', DateToStr(dt), '|',
          TimeToStr(dt), '|', DateTimeToStr(dt));
  WriteLn(DateToStr(IncMonth(dt, 12)), ' ', DateToStr(IncMonth(dt, -1)), ' ', DayOfWeek(dt));
  v := dt; WriteLn(VarToStr(v));
  WriteLn(DateTimeToStr(StrToDateTime('05.06.2023 07:08:09')), ' ', DateToStr(StrToDateDef('31.02.2023', 0)));
  s := 'za' + #191 + #243 + #179 + #230 + ' abc';
  u := AnsiUpperCase(s);
  for i := 1 to 6 do Write(Ord(u[i]), ' ');
  WriteLn(UpperCase(s) = 'ZA' + #191 + #243 + #179 + #230 + ' ABC', ' ', AnsiLowerCase(u) = s);
  WriteLn(AnsiCompareText('a' + #185, 'A' + #165), ' ', AnsiCompareStr('b', 'a' + #185), ' ', CompareText('ABC', 'abd') < 0);
  WriteLn(Trim('  x  '), '|', TrimLeft('  x '), '|', TrimRight(' x  '), '|', QuotedStr('it''s'));
  WriteLn(StringReplace('aXbxc', 'x', '-', [rfReplaceAll, rfIgnoreCase]), ' ', StringReplace('aXbxc', 'x', '-', []));
  WriteLn(Format('%d|%5s|%-4s|%.3f|%x|%%|%1:s', [42, 'ab', 'c', 2.5, 255]));
  WriteLn(Format('%n|%m|%e', [1234567.5, -7.25, 1234.5]));
  try
    WriteLn(Format('%d', ['x']));
  except
    on E: EConvertError do WriteLn('EConvertError: ', E.Message);
  end;
  sl := TStringList.Create;
  other := TStringList.Create;
  try
    sl.CommaText := 'b=2,"a x=1",c';
    WriteLn(sl.Count, ' ', sl.Names[1], ' ', sl.Values['b'], ' ', sl.ValueFromIndex[1], ' ', sl.IndexOfName('A X'));
    sl.Values['d'] := '4'; sl.Values['b'] := '';
    WriteLn(sl.CommaText);
    sl.Sorted := True;
    WriteLn(sl.CommaText, ' ', sl.IndexOf('C'));
    sl.Duplicates := dupError;
    try
      sl.Add('c');
    except
      on E: EStringListError do WriteLn('EStringListError: ', E.Message);
    end;
    other.Delimiter := ';'; other.StrictDelimiter := True;
    other.DelimitedText := 'x y;z';
    WriteLn(other.Count, ' ', other[0], ' ', other.DelimitedText);
    other.AddObject('obj', sl);
    WriteLn(other.Objects[2] = sl, ' ', other.IndexOfObject(sl));
    other.Move(2, 0); other.Exchange(1, 2);
    WriteLn(other.CommaText);
    other.Text := 'l1' + #13#10 + 'l2' + #10 + 'l3';
    WriteLn(other.Count, ' ', Length(other.Text));
    try
      WriteLn(other[5]);
    except
      on E: EStringListError do WriteLn('EStringListError: ', E.Message);
    end;
  finally
    sl.Free;
    other.Free;
  end;
end.
