{ A TIBQuery reads rows with parameters on the task's own database: the script's TIBDatabase
  names no database, so it reaches the one the task runs on, with the task's login. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  Q: TIBQuery;
  S: TIBSQL;
  i: Integer;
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
  for i := 1 to 4 do
  begin
    S.ParamByName('ID').AsInteger := 700 + i;
    S.ParamByName('NAZWA').AsString := 'Klient ' + IntToStr(i) + ' ąćęłńóśźż';
    S.ParamByName('STATUS').AsInteger := i mod 2;
    S.ParamByName('DATA').AsDateTime := EncodeDate(2025, 1, i);
    S.ExecQuery;
  end;
  T.Commit;
  S.Free;

  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select ID, SKROTNAZWY, DATAWPISU from KONTRAHENT ' +
    'where ID between :OD and :DO and STATUS = :STATUS order by ID';
  Q.ParamByName('OD').AsInteger := 701;
  Q.ParamByName('DO').AsInteger := 704;
  Q.ParamByName('STATUS').AsInteger := 1;
  Q.Open;
  WriteLn('fields: ', Q.FieldCount, ', first: ', Q.Fields[0].FieldName, ', in transaction: ', T.InTransaction);
  while not Q.Eof do
  begin
    WriteLn(Q.FieldByName('ID').AsInteger, ' | ', Q.FieldByName('SKROTNAZWY').AsString, ' | ',
      FormatDateTime('yyyy-mm-dd', Q.FieldByName('DATAWPISU').AsDateTime));
    Q.Next;
  end;
  WriteLn('rows: ', Q.RecordCount);
  Q.Close;
  Q.ParamByName('STATUS').AsInteger := 0;
  Q.Open;
  Q.Last;
  WriteLn('status 0: ', Q.RecordCount, ' rows, last ', Q.FieldByName('ID').AsString);
  Q.Close;
  T.Commit;
  Q.Free;
  T.Free;
  DB.Free;
end.
