{ The standard functions administrators' scripts call, beside the function library's: a list of
  customers read from the database, their dates worked out with DateUtils, amounts with Math, texts
  with StrUtils and MaskUtils, FastScript's own checks, and the report written into a folder that
  ForceDirectories makes on a Windows path, through [PATHMAP] as the library's file functions go. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  Q: TIBQuery;
  S: TIBSQL;
  Folder, FileName, Line, Report, Name: String;
  Registered, Due: TDateTime;
  Amount, Vat: Double;
  i, Days: Integer;
  Codes: array of String;
  Picked: array of String;
begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  DB.Connected := True;
  T.StartTransaction;
  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;
  S.SQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY, STATUS, DATAWPISU) values (:ID, :NAZWA, :STATUS, :DATA)';
  for i := 1 to 3 do
  begin
    S.ParamByName('ID').AsInteger := 800 + i;
    S.ParamByName('NAZWA').AsString := IfThen(i = 2, 'anna NOWAK-ŻÓŁĆ', 'firma handlowa ' + IntToStr(i));
    S.ParamByName('STATUS').AsInteger := i;
    S.ParamByName('DATA').AsDateTime := IncMinute(IncHour(EncodeDate(2024, i, 31 - i), 9 + i), 15 * i);
    S.ExecQuery;
  end;
  T.Commit;
  S.Free;

  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select ID, SKROTNAZWY, STATUS, DATAWPISU from KONTRAHENT where ID between 801 and 803 order by ID';
  Q.Open;
  SetLength(Codes, 0);
  Report := '';
  while not Q.Eof do
  begin
    Registered := Q.FieldByName('DATAWPISU').AsDateTime;
    Due := IncDay(EndOfTheMonth(Registered), 14);
    Days := DaysBetween(Registered, Due);
    Amount := IntPower(10, Q.FieldByName('STATUS').AsInteger) * 12.345;
    Vat := SimpleRoundTo(Amount * 0.23, -2);
    Name := NameCase(Q.FieldByName('SKROTNAZWY').AsString);
    Line := Format('%d;%s;%s;%s;%d;%d;%s;%.2f;%.2f',
      [Q.FieldByName('ID').AsInteger, Name, FormatDateTime('dd.mm.yyyy hh:nn', Registered),
       FormatDateTime('dd.mm.yyyy', DateOf(Due)), Days, DayOfTheWeek(Due), IfThen(Days > 30, 'długi', 'krótki'),
       Amount, Vat]);
    WriteLn(Line);
    Report := Report + Line + #13#10;
    SetLength(Codes, Length(Codes) + 1);
    Codes[High(Codes)] := LeftStr(Name, 3) + RightStr(IntToStr(Q.FieldByName('ID').AsInteger), 2);
    Q.Next;
  end;
  Q.Close;
  WriteLn('miesiące: ', MonthOf(Registered), ' ', YearOf(Registered), ', dni w miesiącu: ', DaysInMonth(Registered),
    ', od początku miesiąca: ', FormatDateTime('dd.mm hh:nn', StartOfTheMonth(Registered)), ' ',
    FormatDateTime('hh:nn', TimeOf(Registered)), ', miesięcy: ', MonthsBetween(EncodeDate(2024, 1, 1), Registered));
  Picked := Copy(Codes, 1, 2);
  WriteLn('kody: ', Length(Codes), ' ', Codes[0], ', wybrane: ', Length(Picked), ' ', Picked[0], ' ', Picked[1]);
  WriteLn('NIP ', FormatMaskText('000-000-00-00;0; ', '5261040828'), ', kod ', FormatMaskText('00-000;0;_', '00950'),
    ', w ', MidStr('ul. Długa 5', 5, 5), ' na pozycji ', AnsiPos('Długa', 'ul. Długa 5'));
  WriteLn('sprawdzenia: ', ValidInt('12'), ' ', ValidInt('12,5'), ' ', ValidFloat('12,5'), ' ', ValidDate('31.02.2024'), ' ',
    ValidDate('29.02.2024'), ', zakres: ', InRange(Days, 14, 60), ' ', EnsureRange(Days, 0, 30), ', znak: ',
    Sign(-Amount), ', tangens: ', Tan(0.5):0:4, ', rozmiar: ', SizeOf(Amount), ' ', SizeOf(Integer));
  if TryStrToInt('801', i) and TryStrToFloat('12,345', Amount) then WriteLn('liczby: ', i, ' ', Amount:0:3);
  WriteLn('data: ', FormatDateTime('dd.mm.yyyy hh:nn', VarToDateTime('31.01.2024 10:15')), ' ',
    FormatDateTime('dd.mm.yyyy', IncYear(EncodeDate(2024, 2, 29))));
  Folder := 'X:\Raporty\' + IntToStr(YearOf(Registered)) + '\' + FormatDateTime('mm', Registered);
  FileName := ChangeFileExt(IncludeTrailingPathDelimiter(Folder) + 'kontrahenci.txt', '.csv');
  WriteLn('katalog: ', DirectoryExists(Folder), ' ', ForceDirectories(Folder), ' ', DirectoryExists(Folder), ' ',
    ForceDirectories(Folder + '\'), ' ', FileName);
  WriteLn('zapisano: ', SaveStringToFile(FileName, Report), ' ', FileExists(FileName), ' ',
    Length(LoadStringFromFile(FileName)) = Length(Report));
  try
    RaiseException('Koniec raportu: ' + IntToStr(Length(Codes)) + ' kontrahentów');
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  Q.Free;
  T.Free;
  DB.Free;
end.
