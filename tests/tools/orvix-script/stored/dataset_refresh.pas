{ TDataSet.Refresh on a database of dialect 1 and one of dialect 3, after another connection changed,
  deleted and added rows and committed: a TIBTable reads its rows again and stays on its record (or,
  where it was deleted, on the one that took its place); a TIBDataSet keeps its rows and reads its
  current one again through its RefreshSQL (kept as it was when that finds it no more); a TIBQuery
  without one keeps its rows as they are, a unidirectional one its row. Bookmarks keep leading to
  their rows; a pending edit is posted first (a post that fails raises and the row stays being
  inserted); a closed dataset raises EDatabaseError; a filtered dataset whose row no longer passes
  moves to one that does. }
var
  D, D2: TIBDatabase;
  T, T2: TIBTransaction;
  S, S2: TIBSQL;
  Tab: TIBTable;
  DS: TIBDataSet;
  Q: TIBQuery;

procedure Other(const Text: String);
begin
  T2.StartTransaction;
  S2.SQL.Text := Text;
  S2.ExecQuery;
  T2.Commit;
end;

procedure Show(const What: String; Data: TDataSet);
begin
  WriteLn('  ', What, ': on ', Data.FieldByName('ID').AsString, ' ', Data.FieldByName('NAZWA').AsString,
    ', RecNo ', Data.RecNo, ', Bof ', Data.Bof, ', Eof ', Data.Eof, ', state ', Ord(Data.State));
end;

procedure ShowAll(Data: TDataSet);
var
  Line: String;
begin
  Line := '';
  Data.First;
  while not Data.Eof do
  begin
    Line := Line + ' ' + Data.FieldByName('ID').AsString + '=' + Data.FieldByName('NAZWA').AsString;
    Data.Next;
  end;
  WriteLn('  rows', Line, ', RecordCount ', Data.RecordCount);
end;

procedure Fill;
var
  I: Integer;
begin
  Other('DELETE FROM ODCZYTY');
  for I := 1 to 5 do
    Other('INSERT INTO ODCZYTY (ID, NAZWA) VALUES (' + IntToStr(I) + ', ''' + Chr(Ord('a') + I - 1) + ''')');
end;

{ Refresh of one dataset; Keyed: it finds its record even when it changed and rows before it went
  (a TIBTable by its key, a TIBDataSet through its RefreshSQL); Editable: it has its statements. }
procedure Check(Data: TDataSet; Keyed, Editable: Boolean);
var
  B: TBookmark;
begin
  Fill;
  Data.Open;
  Data.Locate('ID', 3, []);
  Show('opened', Data);
  Other('UPDATE ODCZYTY SET NAZWA = ''zmiana'' WHERE ID = 3');
  Show('changed by the other connection', Data);
  Data.Refresh;
  Show('Refresh', Data);
  Other('DELETE FROM ODCZYTY WHERE ID = 1');
  Other('INSERT INTO ODCZYTY (ID, NAZWA) VALUES (6, ''f'')');
  Data.Refresh;
  Show('row 1 deleted, 6 added', Data);
  if Keyed then
  begin
    Other('UPDATE ODCZYTY SET NAZWA = ''druga'' WHERE ID = 3');
    Other('DELETE FROM ODCZYTY WHERE ID = 2');
    Data.Refresh;
    Show('changed, row 2 deleted', Data);
  end;
  B := Data.GetBookmark;
  Data.Refresh;
  Data.First;
  Data.GotoBookmark(B);
  Show('bookmark after Refresh', Data);
  Other('DELETE FROM ODCZYTY WHERE ID = 3');
  Data.Refresh;
  Show('its row deleted', Data);
  ShowAll(Data);
  if Editable then
  begin
    Data.Locate('ID', 5, []);
    Data.Edit;
    Data.FieldByName('NAZWA').AsString := 'moja';
    Data.Refresh;
    Show('Edit, Refresh', Data);
    Data.Edit;
    Data.Refresh;
    Show('Edit unchanged, Refresh', Data);
    Data.Insert;
    Data.FieldByName('ID').AsInteger := 10;
    try
      Data.Refresh;
      WriteLn('  Refresh of an insert without NAZWA: no error');
    except
      on E: Exception do
        WriteLn('  Refresh of an insert without NAZWA: ', E.ClassName, ', names NAZWA ', Pos('NAZWA', E.Message) > 0,
          ', state ', Ord(Data.State));
    end;
    Data.Cancel;
    ShowAll(Data);
  end;
  Data.Close;
  try
    Data.Refresh;
  except
    on E: EDatabaseError do WriteLn('  closed: ', E.ClassName, ': ', E.Message);
  end;
  T.Commit;
end;

procedure Run(const Name: String);
begin
  D.DatabaseName := Name;
  D2.DatabaseName := Name;
  D.Open;
  D2.Open;
  WriteLn('dialect ', D.SQLDialect);
  T.StartTransaction;
  S.SQL.Text := 'CREATE TABLE ODCZYTY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20) NOT NULL)';
  S.ExecQuery;
  T.Commit;

  WriteLn('TIBTable');
  Tab.TableName := 'ODCZYTY';
  Check(Tab, True, True);

  WriteLn('TIBDataSet');
  DS.SelectSQL.Text := 'SELECT ID, NAZWA FROM ODCZYTY ORDER BY ID';
  DS.RefreshSQL.Text := 'SELECT ID, NAZWA FROM ODCZYTY WHERE ID = :ID';
  DS.ModifySQL.Text := 'UPDATE ODCZYTY SET NAZWA = :NAZWA WHERE ID = :OLD_ID';
  DS.InsertSQL.Text := 'INSERT INTO ODCZYTY (ID, NAZWA) VALUES (:ID, :NAZWA)';
  DS.DeleteSQL.Text := 'DELETE FROM ODCZYTY WHERE ID = :OLD_ID';
  Check(DS, True, True);

  WriteLn('TIBQuery');
  Q.SQL.Text := 'SELECT ID, NAZWA FROM ODCZYTY ORDER BY ID';
  Check(Q, False, False);

  WriteLn('TIBQuery, UniDirectional');
  Fill;
  Q.UniDirectional := True;
  Q.Open;
  Q.Next;
  Q.Next;
  Show('third row', Q);
  Other('UPDATE ODCZYTY SET NAZWA = ''nowa'' WHERE ID = 1');
  Q.Refresh;
  Show('Refresh', Q);
  Q.Close;
  Q.UniDirectional := False;

  WriteLn('TIBDataSet, Filtered');
  Fill;
  DS.Filter := 'NAZWA <> ''x''';
  DS.Filtered := True;
  DS.Open;
  DS.Locate('ID', 4, []);
  Other('UPDATE ODCZYTY SET NAZWA = ''x'' WHERE ID IN (4, 5)');
  DS.Refresh;
  Show('its row filtered out', DS);
  DS.Close;
  DS.Filtered := False;
  T.Commit;

  D2.Close;
  D.Close;
end;

begin
  D := TIBDatabase.Create(nil);
  D.Params.Add('user_name=SYSDBA');
  D.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  { What another connection commits is seen at once, as the CRM's own transactions are set. }
  T.Params.Add('read_committed');
  T.Params.Add('rec_version');
  T.Params.Add('nowait');
  S := TIBSQL.Create(nil);
  S.Database := D;
  S.Transaction := T;
  D2 := TIBDatabase.Create(nil);
  D2.Params.Add('user_name=SYSDBA');
  D2.LoginPrompt := False;
  T2 := TIBTransaction.Create(nil);
  T2.DefaultDatabase := D2;
  S2 := TIBSQL.Create(nil);
  S2.Database := D2;
  S2.Transaction := T2;
  Tab := TIBTable.Create(nil);
  Tab.Name := 'Klienci';
  Tab.Database := D;
  Tab.Transaction := T;
  DS := TIBDataSet.Create(nil);
  DS.Name := 'Zbior';
  DS.Database := D;
  DS.Transaction := T;
  Q := TIBQuery.Create(nil);
  Q.Name := 'Zapytanie';
  Q.Database := D;
  Q.Transaction := T;
  Run(TempDir + 'dialect1.fdb');
  Run(TempDir + 'dialect3.fdb');
end.
