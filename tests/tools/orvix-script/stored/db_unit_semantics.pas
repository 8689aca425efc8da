{ The DB unit's rules as IBX's datasets keep them, on a database of dialect 1 and one of dialect 3: a text
  longer than a string field's Size is cut on assignment; Post outside Edit and Insert raises
  EDatabaseError; a uni-directional query refuses Prior and First once it moved on; a TIME field's
  AsString is the time alone (TIME is of dialect 3). }
var
  D: TIBDatabase; T: TIBTransaction; S: TIBSQL; Q: TIBQuery; Tab: TIBTable;

procedure Show(E: Exception);
begin
  WriteLn('  ', E.ClassName, ': ', E.Message);
end;

procedure Run(const Name: String);
begin
  D.DatabaseName := Name; D.Open;
  WriteLn('dialect ', D.SQLDialect);
  T.StartTransaction;
  S.SQL.Text := 'CREATE TABLE PROBA (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(5))';
  S.ExecQuery; T.Commit;
  Tab.TableName := 'PROBA'; Tab.Open;
  Tab.Append; Tab.FieldByName('ID').AsInteger := 1;
  Tab.FieldByName('NAZWA').AsString := 'Abcdefgh';
  WriteLn('  assigned: ', Tab.FieldByName('NAZWA').AsString, ' (Size ', Tab.FieldByName('NAZWA').Size, ')');
  Tab.Post;
  Tab.Append; Tab.FieldByName('ID').AsInteger := 2; Tab.FieldByName('NAZWA').AsString := 'Łódź i okolice'; Tab.Post;
  Tab.Append; Tab.FieldByName('ID').AsInteger := 3; Tab.FieldByName('NAZWA').AsString := 'abc'; Tab.Post;
  T.Commit;
  Tab.Open;
  try Tab.Post; except on E: EDatabaseError do Show(E); end;
  Tab.Name := 'Tabela';
  try Tab.Post; except on E: EDatabaseError do Show(E); end;
  Tab.Close; Tab.Name := '';
  Q.SQL.Text := 'SELECT ID, NAZWA FROM PROBA ORDER BY ID';
  Q.UniDirectional := True; Q.Open;
  WriteLn('  ', Q.FieldByName('NAZWA').AsString);
  try Q.First; WriteLn('  First at the first row'); except on E: Exception do Show(E); end;
  Q.Next;
  WriteLn('  ', Q.FieldByName('NAZWA').AsString);
  try Q.Prior; WriteLn('  Prior: ', Q.FieldByName('ID').AsInteger); except on E: Exception do Show(E); end;
  try Q.First; WriteLn('  First: ', Q.FieldByName('ID').AsInteger); except on E: Exception do Show(E); end;
  Q.Close; Q.UniDirectional := False;
  T.Commit; D.Close;
end;

begin
  D := TIBDatabase.Create(nil); D.Params.Add('user_name=SYSDBA'); D.LoginPrompt := False;
  T := TIBTransaction.Create(nil); T.DefaultDatabase := D;
  S := TIBSQL.Create(nil); S.Database := D; S.Transaction := T;
  Q := TIBQuery.Create(nil); Q.Database := D; Q.Transaction := T;
  Tab := TIBTable.Create(nil); Tab.Database := D; Tab.Transaction := T;
  Run(TempDir + 'dialect1.fdb');
  Run(TempDir + 'dialect3.fdb');
  D.Open;
  Q.SQL.Text := 'SELECT CAST(''12:30:05'' AS TIME) AS CZAS, CAST(''2025-03-31'' AS DATE) AS DZIEN, ' +
    'CAST(''2025-03-31 08:05:00'' AS TIMESTAMP) AS CHWILA FROM RDB$DATABASE';
  Q.Open;
  WriteLn('TIME ', Q.FieldByName('CZAS').AsString, ', DATE ', Q.FieldByName('DZIEN').AsString, ', TIMESTAMP ',
    Q.FieldByName('CHWILA').AsString);
  Q.Close; T.Commit; D.Close;
end.
