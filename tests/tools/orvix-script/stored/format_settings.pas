{ The format settings a script writes drive what the database classes give and take as text, as
  Delphi's globals drive them: a field's AsString and DisplayText, a parameter's AsString read as a
  number or a date, and the function library's DecimalSeparator. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;

procedure Show;
begin
  Q.Open;
  WriteLn('  AsString: ', Q.FieldByName('KWOTA').AsString, ' | ', Q.FieldByName('DZIEN').AsString, ' | ',
    Q.FieldByName('CHWILA').AsString);
  WriteLn('  Format: ', Format('%.2f', [Q.FieldByName('KWOTA').AsFloat]), ' | ',
    FormatDateTime('ddddd t', Q.FieldByName('CHWILA').AsDateTime), ' | ', DateToStr(Q.FieldByName('DZIEN').AsDateTime));
  Q.Close;
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  DB.Connected := True;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;
  T.StartTransaction;
  S.SQL.Text := 'CREATE TABLE ROZLICZENIA (ID INTEGER NOT NULL PRIMARY KEY, KWOTA DOUBLE PRECISION, DZIEN DATE, ' +
    'CHWILA TIMESTAMP)';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'insert into ROZLICZENIA (ID, KWOTA, DZIEN, CHWILA) values (1, 1234.5, ''2025-03-07'', ' +
    '''2025-03-07 09:05:03'')';
  S.ExecQuery;
  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select KWOTA, DZIEN, CHWILA from ROZLICZENIA where ID = 1';

  WriteLn('Polish: [', DecimalSeparator, '] ', ShortDateFormat, ' ', ShortTimeFormat);
  Show;

  DecimalSeparator := '.';
  DateSeparator := '-';
  ShortDateFormat := 'yyyy/mm/dd';
  ShortTimeFormat := 'hh.nn';
  LongTimeFormat := 'hh.nn.ss';
  WriteLn('changed: [', DecimalSeparator, '] ', ShortDateFormat, ' ', ShortTimeFormat);
  Show;

  // Texts given to parameters are read in the script's settings.
  S.SQL.Text := 'insert into ROZLICZENIA (ID, KWOTA, DZIEN) values (2, :KWOTA, :DZIEN)';
  S.ParamByName('KWOTA').AsString := '99.75';
  S.ParamByName('DZIEN').AsString := '2024-12-31';
  S.ExecQuery;
  S.SQL.Text := 'select KWOTA * 100, extract(day from DZIEN) from ROZLICZENIA where ID = 2';
  S.ExecQuery;
  WriteLn('read back: ', S.Fields[0].AsInteger, ' ', S.Fields[1].AsInteger);
  S.Close;
  T.Rollback;
end.
