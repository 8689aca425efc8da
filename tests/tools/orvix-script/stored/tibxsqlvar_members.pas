{ TIBSQL's parameters and fields are IBX's TIBXSQLVARs: the typed setters (AsShort, AsDate, AsTime,
  AsCurrency, AsTrimString, AsLong) with the SQLType and Size they give, Modified, IsNull written,
  IsNullable, and a blob from and to a file on a mapped drive; on a database of dialect 1 and one
  of dialect 3 (TIME is of dialect 3). }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  L: TStringList;

procedure Run(const Name: String);
var
  Three: Boolean;
begin
  D.DatabaseName := Name;
  D.Open;
  Three := D.SQLDialect = 3;
  WriteLn('dialect ', D.SQLDialect);
  T.StartTransaction;
  S.SQL.Text := 'CREATE TABLE ZDARZENIA (ID SMALLINT NOT NULL, DZIEN DATE, KWOTA NUMERIC(15,2), OPIS CHAR(10), ' +
    'UWAGI BLOB SUB_TYPE 1, N INTEGER)';
  S.ExecQuery;
  if Three then
  begin
    S.SQL.Text := 'ALTER TABLE ZDARZENIA ADD GODZ TIME';
    S.ExecQuery;
  end;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'INSERT INTO ZDARZENIA (ID, DZIEN, KWOTA, OPIS, UWAGI, N) VALUES (:ID, :DZIEN, :KWOTA, :OPIS, :UWAGI, :N)';
  S.Prepare;
  WriteLn('  prepared: ID ', S.ParamByName('ID').SQLType, ' size ', S.ParamByName('ID').Size, ' modified ',
    S.ParamByName('ID').Modified, ' nullable ', S.ParamByName('ID').IsNullable);
  S.ParamByName('ID').AsShort := 7;
  S.ParamByName('DZIEN').AsDate := EncodeDate(2025, 3, 31) + EncodeTime(10, 20, 30, 0);
  S.ParamByName('KWOTA').AsCurrency := 12.5;
  S.ParamByName('OPIS').AsTrimString := 'opis   ';
  S.ParamByName('UWAGI').LoadFromFile('X:\uwagi.txt');
  S.ParamByName('N').AsLong := 5;
  S.ParamByName('N').IsNull := True;
  WriteLn('  ID ', S.ParamByName('ID').SQLType, '/', S.ParamByName('ID').Size, ' modified ', S.ParamByName('ID').Modified,
    ', DZIEN ', S.ParamByName('DZIEN').SQLType, '/', S.ParamByName('DZIEN').Size,
    ', OPIS ', S.ParamByName('OPIS').SQLType, '/', S.ParamByName('OPIS').Size,
    ', N null ', S.ParamByName('N').IsNull);
  S.ExecQuery;
  if Three then
  begin
    S.SQL.Text := 'UPDATE ZDARZENIA SET GODZ = :GODZ';
    S.ParamByName('GODZ').AsTime := EncodeDate(2025, 3, 31) + EncodeTime(12, 30, 5, 0);
    WriteLn('  GODZ ', S.ParamByName('GODZ').SQLType, '/', S.ParamByName('GODZ').Size);
    S.ExecQuery;
  end;
  S.SQL.Text := 'SELECT * FROM ZDARZENIA';
  S.ExecQuery;
  WriteLn('  ID ', S.FieldByName('ID').AsShort, ' ', S.FieldByName('ID').SQLType, '/', S.FieldByName('ID').Size,
    ' nullable ', S.FieldByName('ID').IsNullable);
  WriteLn('  DZIEN ', FormatDateTime('yyyy-mm-dd hh:nn:ss', S.FieldByName('DZIEN').AsDate), ' ',
    S.FieldByName('DZIEN').SQLType, '/', S.FieldByName('DZIEN').Size, ' nullable ', S.FieldByName('DZIEN').IsNullable);
  WriteLn('  KWOTA ', CurrToStr(S.FieldByName('KWOTA').AsCurrency));
  WriteLn('  OPIS [', S.FieldByName('OPIS').AsString, '] [', S.FieldByName('OPIS').AsTrimString, '] ',
    S.FieldByName('OPIS').SQLType, '/', S.FieldByName('OPIS').Size);
  S.FieldByName('UWAGI').SaveToFile('X:\kopia.txt');
  L.LoadFromFile('X:\kopia.txt');
  WriteLn('  UWAGI ', S.FieldByName('UWAGI').SQLType, ' ', L.Count, ' ', L[1]);
  WriteLn('  N null ', S.FieldByName('N').IsNull);
  if Three then
    WriteLn('  GODZ ', FormatDateTime('hh:nn:ss', S.FieldByName('GODZ').AsTime), ' ', S.FieldByName('GODZ').AsString,
      ' ', S.FieldByName('GODZ').SQLType);
  S.Close;
  T.Commit;
  D.Close;
end;

begin
  L := TStringList.Create;
  L.Add('Uwagi do zdarzenia');
  L.Add('Łódź, 31.03.2025');
  L.SaveToFile('X:\uwagi.txt');
  D := TIBDatabase.Create(nil);
  D.Params.Add('user_name=SYSDBA');
  D.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  S := TIBSQL.Create(nil);
  S.Database := D;
  S.Transaction := T;
  Run(TempDir + 'dialect1.fdb');
  Run(TempDir + 'dialect3.fdb');
end.
