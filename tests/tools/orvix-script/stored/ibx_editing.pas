{ Customers kept up to date as an administrator's script does it with IBX: a TIBTable of
  KONTRAHENT, a TIBDataSet with its own statements and a TIBQuery with a TIBUpdateSQL insert,
  change and delete rows; a second connection shows what each transaction committed. A TIBQuery
  without an update object stays read-only, and RefreshSQL reads back what the server made of a row. }
var
  DB, DB2: TIBDatabase;
  T, T2: TIBTransaction;
  Tab: TIBTable;
  DS: TIBDataSet;
  Q, Check: TIBQuery;
  U: TIBUpdateSQL;
  i: Integer;

procedure Show(const aWhat: String);
begin
  Check.Open;
  Write(aWhat, ':');
  if Check.IsEmpty then Write(' (brak)');
  while not Check.Eof do
  begin
    Write(' ', Check.FieldByName('ID').AsInteger, '=', Check.FieldByName('SKROTNAZWY').AsString, '/',
      Check.FieldByName('STATUS').AsString);
    Check.Next;
  end;
  WriteLn;
  T2.Commit;
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  DB.Connected := True;
  DB2 := TIBDatabase.Create(nil);
  DB2.LoginPrompt := False;
  T2 := TIBTransaction.Create(nil);
  T2.DefaultDatabase := DB2;
  Check := TIBQuery.Create(nil);
  Check.Database := DB2;
  Check.Transaction := T2;
  Check.SQL.Text := 'select ID, SKROTNAZWY, STATUS from KONTRAHENT where ID between 900 and 999 order by ID';

  { A table: the statements come from its columns, values always as parameters. }
  Tab := TIBTable.Create(nil);
  Tab.Database := DB;
  Tab.Transaction := T;
  Tab.TableName := 'kontrahent';
  Tab.Open;
  WriteLn('tabela: ', Tab.IsEmpty, ', pole ', Tab.FieldByName('SKROTNAZWY').Index >= 0, ', stan ', Ord(Tab.State));
  Tab.Insert;
  Tab.FieldByName('ID').AsInteger := 901;
  Tab.FieldByName('SKROTNAZWY').AsString := 'Łąkowa Sp. z o.o.';
  Tab.FieldByName('STATUS').AsInteger := 1;
  Tab.FieldByName('DATAWPISU').AsDateTime := EncodeDate(2025, 3, 14);
  WriteLn('wstawianie: ', Ord(Tab.State), ' ', Tab.Modified);
  Tab.Post;
  Tab.Append;
  Tab['ID'] := 902;
  Tab['SKROTNAZWY'] := 'O''Brien; drop table X --';
  Tab['STATUS'] := 0;
  Tab.Post;
  WriteLn('po Post: ', Tab.RecordCount, ' ', Tab.FieldByName('SKROTNAZWY').AsString, ', USUNIETY=',
    Tab.FieldByName('USUNIETY').AsString, ', stan ', Ord(Tab.State));
  Show('przed Commit');
  T.Commit;
  Show('po Commit');
  Tab.Open;
  if Tab.Locate('ID', 901, []) then
  begin
    Tab.Edit;
    Tab.FieldByName('STATUS').AsInteger := 2;
    Tab.FieldValues['SKROTNAZWY'] := 'Łąkowa S.A.';
    Tab.Post;
  end;
  if Tab.Locate('SKROTNAZWY', 'o''brien', [loCaseInsensitive, loPartialKey]) then
    Tab.Delete;
  WriteLn('tabela po zmianach: ', Tab.RecordCount);
  T.Commit;
  Show('TIBTable');

  { A dataset with its own statements: OLD_ names the row's values before the change. }
  DS := TIBDataSet.Create(nil);
  DS.Database := DB;
  DS.Transaction := T;
  DS.SelectSQL.Text := 'select ID, SKROTNAZWY, STATUS from KONTRAHENT where ID >= :OD order by ID';
  DS.InsertSQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY, STATUS) values (:ID, :SKROTNAZWY, :STATUS)';
  DS.ModifySQL.Text := 'update KONTRAHENT set SKROTNAZWY = :SKROTNAZWY, STATUS = :STATUS where ID = :OLD_ID';
  DS.DeleteSQL.Text := 'delete from KONTRAHENT where ID = :OLD_ID';
  DS.ParamByName('OD').AsInteger := 900;
  DS.Open;
  for i := 1 to 3 do
  begin
    DS.Append;
    DS.FieldByName('ID').AsInteger := 910 + i;
    DS.FieldByName('SKROTNAZWY').AsString := 'Klient nr ' + IntToStr(i);
    DS.FieldByName('STATUS').AsInteger := i;
    DS.Post;
  end;
  DS.First;
  while not DS.Eof do
  begin
    if DS.FieldByName('STATUS').AsInteger = 2 then
    begin
      DS.Edit;
      DS.FieldByName('SKROTNAZWY').AsString := DS.FieldByName('SKROTNAZWY').AsString + ' (VIP)';
      DS.Post;
    end;
    DS.Next;
  end;
  DS.Last;
  DS.Delete;
  WriteLn('TIBDataSet: ', DS.RecordCount, ' wierszy, bieżący ', DS.FieldByName('ID').AsInteger);
  DS.Insert;
  DS.FieldByName('ID').AsInteger := 999;
  DS.Cancel;
  WriteLn('po Cancel: ', DS.FieldByName('ID').AsInteger, ' ', Ord(DS.State));
  T.Commit;
  Show('TIBDataSet');

  { A query is read-only until it has an update object. }
  Q := TIBQuery.Create(nil);
  Q.Name := 'qKlienci';
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select ID, SKROTNAZWY, STATUS from KONTRAHENT where STATUS = :STATUS order by ID';
  Q.ParamByName('STATUS').AsInteger := 1;
  Q.Open;
  try
    Q.Edit;
  except
    on E: EDatabaseError do WriteLn(E.ClassName, ': ', E.Message);
  end;
  try
    Q.FieldByName('STATUS').AsInteger := 7;
  except
    on E: EDatabaseError do WriteLn(E.ClassName, ': ', E.Message);
  end;
  try
    Q.Delete;
  except
    on E: EDatabaseError do WriteLn(E.ClassName, ': ', E.Message);
  end;
  Q.Close;
  U := TIBUpdateSQL.Create(nil);
  U.ModifySQL.Text := 'update KONTRAHENT set STATUS = :STATUS, SKROTNAZWY = :SKROTNAZWY where ID = :OLD_ID';
  U.InsertSQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY, STATUS) values (:ID, :SKROTNAZWY, :STATUS)';
  U.DeleteSQL.Text := 'delete from KONTRAHENT where ID = :OLD_ID';
  Q.UpdateObject := U;
  WriteLn('obiekt aktualizacji: ', U.DataSet = Q, ' ', Q.CanModify);
  Q.Open;
  while not Q.Eof do
  begin
    Q.Edit;
    Q.FieldByName('STATUS').AsInteger := 5;
    Q.FieldByName('SKROTNAZWY').AsString := Q.FieldByName('SKROTNAZWY').AsString + ' (zweryf.)';
    Q.Post;
    Q.Next;
  end;
  Q.Append;
  Q.FieldByName('ID').AsInteger := 920;
  Q.FieldByName('SKROTNAZWY').AsString := 'Źródło Wód';
  Q.FieldByName('STATUS').AsInteger := 1;
  Q.Post;
  WriteLn('zapytanie: ', Q.RecordCount, ' wierszy, bieżący ', Q.FieldByName('SKROTNAZWY').AsString);
  T.Commit;
  Show('TIBQuery + TIBUpdateSQL');

  { What the server gives a row (a column's DEFAULT, an expression of ModifySQL) comes back through
    RefreshSQL when the dataset asks for it with ForcedRefresh. }
  DS.SelectSQL.Text := 'select ID, SKROTNAZWY, STATUS, USUNIETY from KONTRAHENT where ID >= :OD order by ID';
  DS.ModifySQL.Text := 'update KONTRAHENT set SKROTNAZWY = upper(:SKROTNAZWY), STATUS = :STATUS where ID = :OLD_ID';
  DS.RefreshSQL.Text := 'select SKROTNAZWY, USUNIETY from KONTRAHENT where ID = :ID';
  DS.ParamByName('OD').AsInteger := 930;
  DS.Open;
  DS.Append;
  DS.FieldByName('ID').AsInteger := 931;
  DS.FieldByName('SKROTNAZWY').AsString := 'Bez odświeżenia';
  DS.Post;
  WriteLn('bez ForcedRefresh: USUNIETY "', DS.FieldByName('USUNIETY').AsString, '"');
  DS.ForcedRefresh := True;
  DS.Append;
  DS.FieldByName('ID').AsInteger := 932;
  DS.FieldByName('SKROTNAZWY').AsString := 'Źródło';
  DS.Post;
  WriteLn('z ForcedRefresh: USUNIETY "', DS.FieldByName('USUNIETY').AsString, '"');
  DS.Edit;
  DS.FieldByName('STATUS').AsInteger := 3;
  DS.Post;
  WriteLn('po zmianie: ', DS.FieldByName('SKROTNAZWY').AsString, '/', DS.FieldByName('STATUS').AsInteger);
  T.Commit;
  Show('RefreshSQL');

  Q.Free;
  U.Free;
  DS.Free;
  Tab.Free;
  Check.Free;
  T2.Free;
  DB2.Free;
  T.Free;
  DB.Free;
end.
