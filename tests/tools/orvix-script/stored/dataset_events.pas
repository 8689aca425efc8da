{ The DB unit's dataset events a stored script assigns a procedure of its own by name: the order in
  which opening, appending, editing, posting and deleting call them, OnNewRecord's values as the
  new row's defaults, and an exception of BeforePost refusing the post (the row stays inserted). }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Tab: TIBTable;
  Refuse: Boolean;

procedure Log(const What: String; DataSet: TDataSet);
begin
  WriteLn('  ', What, ' ', DataSet.Name, ' state ', Ord(DataSet.State));
end;

procedure TabBeforeOpen(DataSet: TDataSet); begin Log('BeforeOpen', DataSet); end;
procedure TabAfterOpen(DataSet: TDataSet); begin Log('AfterOpen', DataSet); end;
procedure TabBeforeInsert(DataSet: TDataSet); begin Log('BeforeInsert', DataSet); end;
procedure TabAfterInsert(DataSet: TDataSet); begin Log('AfterInsert', DataSet); end;
procedure TabBeforeEdit(DataSet: TDataSet); begin Log('BeforeEdit', DataSet); end;
procedure TabAfterEdit(DataSet: TDataSet); begin Log('AfterEdit', DataSet); end;
procedure TabAfterPost(DataSet: TDataSet); begin Log('AfterPost', DataSet); end;
procedure TabBeforeDelete(DataSet: TDataSet); begin Log('BeforeDelete', DataSet); end;
procedure TabAfterDelete(DataSet: TDataSet); begin Log('AfterDelete', DataSet); end;

procedure TabNewRecord(DataSet: TDataSet);
begin
  Log('OnNewRecord', DataSet);
  DataSet.FieldByName('NAZWA').AsString := 'nowa';
end;

procedure TabBeforePost(DataSet: TDataSet);
begin
  Log('BeforePost', DataSet);
  if Refuse then
    raise Exception.Create('Brak identyfikatora');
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
  S.SQL.Text := 'CREATE TABLE ZAPISY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20))';
  S.ExecQuery;
  T.Commit;

  Tab := TIBTable.Create(nil);
  Tab.Name := 'Zapisy';
  Tab.Database := DB;
  Tab.Transaction := T;
  Tab.TableName := 'ZAPISY';
  Tab.BeforeOpen := TabBeforeOpen;
  Tab.AfterOpen := TabAfterOpen;
  Tab.BeforeInsert := TabBeforeInsert;
  Tab.AfterInsert := TabAfterInsert;
  Tab.OnNewRecord := TabNewRecord;
  Tab.BeforeEdit := TabBeforeEdit;
  Tab.AfterEdit := TabAfterEdit;
  Tab.BeforePost := TabBeforePost;
  Tab.AfterPost := TabAfterPost;
  Tab.BeforeDelete := TabBeforeDelete;
  Tab.AfterDelete := TabAfterDelete;
  WriteLn('Open');
  Tab.Open;
  WriteLn('Append');
  Tab.Append;
  WriteLn('  modified after OnNewRecord: ', Tab.Modified, ', NAZWA ', Tab.FieldByName('NAZWA').AsString);
  Tab.FieldByName('ID').AsInteger := 1;
  WriteLn('Post');
  Tab.Post;
  WriteLn('Edit');
  Tab.Edit;
  Tab.FieldByName('NAZWA').AsString := 'zmieniona';
  WriteLn('Post refused');
  Refuse := True;
  try
    Tab.Post;
  except
    on E: Exception do WriteLn('  ', E.Message, ', state ', Ord(Tab.State));
  end;
  Tab.Cancel;
  Refuse := False;
  WriteLn('Delete');
  Tab.Delete;
  WriteLn('  rows ', Tab.RecordCount);
  T.Commit;
end.
