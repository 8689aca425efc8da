{ The dataset event AfterScroll, assigned a procedure of the script by name, among the other events
  of a TIBTable: after opening a table with rows, after each move that is not already at its end,
  after Locate finds, GotoBookmark and RecNo, after inserting and deleting, and not after Refresh.
  dataset_after_scroll_fcldb.pp does the same on Free Pascal's fcl-db: its log is this one's. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Tab, Empty: TIBTable;
  B: TBookmark;
  N: Integer;
  Found: Boolean;

procedure Log(const What: String; DataSet: TDataSet);
begin
  WriteLn('  ', What, ' state ', Ord(DataSet.State));
end;

procedure TabBeforeOpen(DataSet: TDataSet); begin Log('BeforeOpen', DataSet); end;
procedure TabAfterOpen(DataSet: TDataSet); begin Log('AfterOpen', DataSet); end;
procedure TabBeforeInsert(DataSet: TDataSet); begin Log('BeforeInsert', DataSet); end;
procedure TabAfterInsert(DataSet: TDataSet); begin Log('AfterInsert', DataSet); end;
procedure TabNewRecord(DataSet: TDataSet); begin Log('OnNewRecord', DataSet); end;
procedure TabBeforeEdit(DataSet: TDataSet); begin Log('BeforeEdit', DataSet); end;
procedure TabAfterEdit(DataSet: TDataSet); begin Log('AfterEdit', DataSet); end;
procedure TabBeforePost(DataSet: TDataSet); begin Log('BeforePost', DataSet); end;
procedure TabAfterPost(DataSet: TDataSet); begin Log('AfterPost', DataSet); end;
procedure TabBeforeDelete(DataSet: TDataSet); begin Log('BeforeDelete', DataSet); end;
procedure TabAfterDelete(DataSet: TDataSet); begin Log('AfterDelete', DataSet); end;

procedure TabAfterScroll(DataSet: TDataSet);
begin
  if DataSet.State = dsBrowse then
    WriteLn('  AfterScroll ID ', DataSet.FieldByName('ID').AsString, ' Bof ', DataSet.Bof, ' Eof ', DataSet.Eof)
  else
    WriteLn('  AfterScroll state ', Ord(DataSet.State));
end;

procedure Bind(D: TIBTable);
begin
  D.BeforeOpen := TabBeforeOpen;
  D.AfterOpen := TabAfterOpen;
  D.BeforeInsert := TabBeforeInsert;
  D.AfterInsert := TabAfterInsert;
  D.OnNewRecord := TabNewRecord;
  D.BeforeEdit := TabBeforeEdit;
  D.AfterEdit := TabAfterEdit;
  D.BeforePost := TabBeforePost;
  D.AfterPost := TabAfterPost;
  D.BeforeDelete := TabBeforeDelete;
  D.AfterDelete := TabAfterDelete;
  D.AfterScroll := TabAfterScroll;
end;

procedure Run(const Text: String);
begin
  S.SQL.Text := Text;
  S.ExecQuery;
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
  Run('CREATE TABLE ZAPISY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20))');
  Run('CREATE TABLE PUSTE (ID INTEGER)');
  T.Commit;
  T.StartTransaction;
  Run('INSERT INTO ZAPISY VALUES (1, ''a'')');
  Run('INSERT INTO ZAPISY VALUES (2, ''b'')');
  Run('INSERT INTO ZAPISY VALUES (3, ''c'')');
  T.Commit;

  Tab := TIBTable.Create(nil);
  Tab.Database := DB;
  Tab.Transaction := T;
  Tab.TableName := 'ZAPISY';
  Bind(Tab);

  WriteLn('Open');
  Tab.Open;
  WriteLn('First');
  Tab.First;
  WriteLn('Next');
  Tab.Next;
  WriteLn('Next');
  Tab.Next;
  WriteLn('Next on the last row');
  Tab.Next;
  WriteLn('Next at Eof');
  Tab.Next;
  WriteLn('Prior');
  Tab.Prior;
  WriteLn('MoveBy(0) ', Tab.MoveBy(0));
  WriteLn('MoveBy(-5)');
  N := Tab.MoveBy(-5);
  WriteLn('  moved ', N);
  WriteLn('Prior at Bof');
  Tab.Prior;
  WriteLn('MoveBy(2)');
  N := Tab.MoveBy(2);
  WriteLn('  moved ', N);
  WriteLn('Last');
  Tab.Last;
  WriteLn('Locate found');
  Found := Tab.Locate('ID', 2, []);
  WriteLn('  found ', Found);
  WriteLn('Locate not found');
  Found := Tab.Locate('ID', 9, []);
  WriteLn('  found ', Found, ' on ', Tab.FieldByName('ID').AsString);
  WriteLn('Lookup');
  WriteLn('  ', VarToStr(Tab.Lookup('ID', 3, 'NAZWA')), ' on ', Tab.FieldByName('ID').AsString);
  WriteLn('GetBookmark, First, GotoBookmark');
  B := Tab.GetBookmark;
  Tab.First;
  Tab.GotoBookmark(B);
  Tab.FreeBookmark(B);
  WriteLn('RecNo := 3');
  Tab.RecNo := 3;
  WriteLn('Edit, Post');
  Tab.Edit;
  Tab.FieldByName('NAZWA').AsString := 'cc';
  Tab.Post;
  WriteLn('Edit, First');
  Tab.Edit;
  Tab.FieldByName('NAZWA').AsString := 'aa';
  Tab.First;
  WriteLn('Append');
  Tab.Append;
  Tab.FieldByName('ID').AsInteger := 4;
  WriteLn('Post');
  Tab.Post;
  WriteLn('Insert, Cancel');
  Tab.Insert;
  Tab.Cancel;
  WriteLn('Last');
  Tab.Last;
  WriteLn('Delete');
  Tab.Delete;
  WriteLn('Refresh');
  Tab.Refresh;

  Empty := TIBTable.Create(nil);
  Empty.Database := DB;
  Empty.Transaction := T;
  Empty.TableName := 'PUSTE';
  Bind(Empty);
  WriteLn('Open empty');
  Empty.Open;
  WriteLn('First empty');
  Empty.First;
  WriteLn('Last empty');
  Empty.Last;
  WriteLn('Next empty');
  Empty.Next;
  WriteLn('Prior empty');
  Empty.Prior;
  T.Commit;
end.
