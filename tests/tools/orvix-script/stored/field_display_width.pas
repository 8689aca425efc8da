{ TField.DisplayWidth as the DB unit gives it: a string field's Size, a BCD field's precision as IBX
  takes it from the column's storage (a small, a long or a 64-bit integer) and one, 10 for the other
  kinds (a NUMERIC(15,2) of a dialect-1 database is a double), a width the script set until it sets
  0 again, and the default again once the dataset is reopened; on databases of dialect 1 and 3. }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Tab: TIBTable;

procedure Run(const Name: String);
var
  I: Integer;
begin
  D.DatabaseName := Name;
  D.Open;
  WriteLn('dialect ', D.SQLDialect);
  T.StartTransaction;
  S.SQL.Text := 'CREATE TABLE SZEROKOSCI (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), ZNAK CHAR(3), ' +
    'MALA NUMERIC(4,1), SREDNIA NUMERIC(9,2), DUZA NUMERIC(15,2), ILORAZ DOUBLE PRECISION, DZIEN DATE, ' +
    'UWAGI BLOB SUB_TYPE 1)';
  S.ExecQuery;
  T.Commit;
  Tab.TableName := 'SZEROKOSCI';
  Tab.Open;
  for I := 0 to Tab.FieldCount - 1 do
    WriteLn('  ', Tab.Fields[I].FieldName, ' ', Tab.Fields[I].DisplayWidth);
  Tab.FieldByName('NAZWA').DisplayWidth := 35;
  Tab.FieldByName('DUZA').DisplayWidth := 7;
  WriteLn('  set: ', Tab.FieldByName('NAZWA').DisplayWidth, ' ', Tab.FieldByName('DUZA').DisplayWidth);
  Tab.FieldByName('DUZA').DisplayWidth := 0;
  WriteLn('  set to 0: ', Tab.FieldByName('DUZA').DisplayWidth);
  Tab.Close;
  Tab.Open;
  WriteLn('  reopened: ', Tab.FieldByName('NAZWA').DisplayWidth);
  Tab.Close;
  T.Commit;
  D.Close;
end;

begin
  D := TIBDatabase.Create(nil);
  D.Params.Add('user_name=SYSDBA');
  D.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  S := TIBSQL.Create(nil);
  S.Database := D;
  S.Transaction := T;
  Tab := TIBTable.Create(nil);
  Tab.Database := D;
  Tab.Transaction := T;
  Run(TempDir + 'dialect1.fdb');
  Run(TempDir + 'dialect3.fdb');
end.
