{ A bookmark names its row, not a place among the rows: after another connection inserts a row before
  the bookmarked one, changes that one and commits, Refresh, GotoBookmark and an Edit with Post reach
  the bookmarked invoice (4) and no other, on a TIBDataSet with and without its RefreshSQL, a TIBQuery
  editing through a TIBUpdateSQL and a TIBTable, on a database of dialect 1 and one of dialect 3.
  A bookmark whose row the dataset itself deleted is no longer valid. }
var
  D, D2: TIBDatabase;
  T, T2: TIBTransaction;
  S2: TIBSQL;
  Tab: TIBTable;
  DS: TIBDataSet;
  Q: TIBQuery;
  U: TIBUpdateSQL;

procedure Other(const Text: String);
begin
  T2.StartTransaction;
  S2.SQL.Text := Text;
  S2.ExecQuery;
  T2.Commit;
end;

{ The invoices as the other connection reads them once the script committed. }
procedure Stored;
var
  Line: String;
begin
  Line := '';
  T2.StartTransaction;
  S2.SQL.Text := 'SELECT ID, NR, KWOTA FROM FAKTURY ORDER BY ID';
  S2.ExecQuery;
  while not S2.Eof do
  begin
    Line := Line + ' ' + S2.Fields[0].AsString + '=' + S2.Fields[1].AsString + '/' + S2.Fields[2].AsString;
    S2.Next;
  end;
  S2.Close;
  T2.Commit;
  WriteLn('  stored:', Line);
end;

procedure Check(const Title: String; Data: TDataSet);
var
  B, Gone: TBookmark;
begin
  WriteLn(Title);
  Other('DELETE FROM FAKTURY');
  Other('INSERT INTO FAKTURY (ID, NR, KWOTA) VALUES (2, ''F/2'', 20)');
  Other('INSERT INTO FAKTURY (ID, NR, KWOTA) VALUES (4, ''F/4'', 40)');
  Other('INSERT INTO FAKTURY (ID, NR, KWOTA) VALUES (6, ''F/6'', 60)');
  T.StartTransaction;
  Data.Open;
  Data.Locate('ID', 4, []);
  B := Data.GetBookmark;
  Other('INSERT INTO FAKTURY (ID, NR, KWOTA) VALUES (3, ''F/3'', 30)');
  Other('UPDATE FAKTURY SET KWOTA = 44 WHERE ID = 4');
  Data.Refresh;
  WriteLn('  after Refresh: on ', Data.FieldByName('ID').AsString, ' amount ', Data.FieldByName('KWOTA').AsString);
  Data.First;
  Data.GotoBookmark(B);
  WriteLn('  GotoBookmark: on ', Data.FieldByName('ID').AsString, ', BookmarkValid ', Data.BookmarkValid(B));
  Data.Edit;
  Data.FieldByName('NR').AsString := 'F/4 popr.';
  Data.Post;
  Data.Locate('ID', 6, []);
  Gone := Data.GetBookmark;
  Data.Delete;
  WriteLn('  its row deleted: BookmarkValid ', Data.BookmarkValid(Gone), ', the other ', Data.BookmarkValid(B));
  T.Commit;
  Stored;
end;

procedure Run(const Name: String);
begin
  D.DatabaseName := Name;
  D2.DatabaseName := Name;
  D.Open;
  D2.Open;
  WriteLn('dialect ', D.SQLDialect);
  Other('CREATE TABLE FAKTURY (ID INTEGER NOT NULL PRIMARY KEY, NR VARCHAR(20), KWOTA NUMERIC(9,2))');

  DS.SelectSQL.Text := 'SELECT ID, NR, KWOTA FROM FAKTURY ORDER BY ID';
  DS.RefreshSQL.Text := 'SELECT ID, NR, KWOTA FROM FAKTURY WHERE ID = :ID';
  DS.ModifySQL.Text := 'UPDATE FAKTURY SET NR = :NR, KWOTA = :KWOTA WHERE ID = :OLD_ID';
  DS.DeleteSQL.Text := 'DELETE FROM FAKTURY WHERE ID = :OLD_ID';
  Check('TIBDataSet with RefreshSQL', DS);
  DS.RefreshSQL.Clear;
  Check('TIBDataSet without RefreshSQL', DS);

  Q.SQL.Text := 'SELECT ID, NR, KWOTA FROM FAKTURY ORDER BY ID';
  U.ModifySQL.Text := 'UPDATE FAKTURY SET NR = :NR WHERE ID = :OLD_ID';
  U.DeleteSQL.Text := 'DELETE FROM FAKTURY WHERE ID = :OLD_ID';
  Q.UpdateObject := U;
  Check('TIBQuery with a TIBUpdateSQL', Q);

  Tab.TableName := 'FAKTURY';
  Check('TIBTable', Tab);
  Tab.TableName := '';

  D2.Close;
  D.Close;
end;

begin
  D := TIBDatabase.Create(nil);
  D.Params.Add('user_name=SYSDBA');
  D.LoginPrompt := False;
  { What the other connection commits is seen at once, as the CRM's own transactions are set. }
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  T.Params.Add('read_committed');
  T.Params.Add('rec_version');
  T.Params.Add('nowait');
  D2 := TIBDatabase.Create(nil);
  D2.Params.Add('user_name=SYSDBA');
  D2.LoginPrompt := False;
  T2 := TIBTransaction.Create(nil);
  T2.DefaultDatabase := D2;
  S2 := TIBSQL.Create(nil);
  S2.Database := D2;
  S2.Transaction := T2;
  Tab := TIBTable.Create(nil);
  Tab.Database := D;
  Tab.Transaction := T;
  DS := TIBDataSet.Create(nil);
  DS.Database := D;
  DS.Transaction := T;
  Q := TIBQuery.Create(nil);
  Q.Database := D;
  Q.Transaction := T;
  U := TIBUpdateSQL.Create(nil);
  Run(TempDir + 'dialect1.fdb');
  Run(TempDir + 'dialect3.fdb');
end.
