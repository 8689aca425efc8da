{ A migration run by TIBScript with AutoDDL under IBX's default transaction, a snapshot: after each
  definition the script's transaction is committed (with what ran before it there) and started
  again, so the statements after it see the table it made and fill it, and a dataset open on that
  transaction is closed by the commit. With an error handler that ignores errors, nothing fails. }
var
  DB: TIBDatabase;
  T, Reader: TIBTransaction;
  Sc: TIBScript;
  Q: TIBQuery;
  R: TIBSQL;

procedure Ignored(Sender: TObject; Error: String; SQLText: String; LineIndex: Integer; var Ignore: Boolean);
begin
  WriteLn('  error at line ', LineIndex, ': ', SQLText);
  Ignore := True;
end;

procedure Show(const Title, Text: String);
var
  Line: String;
begin
  Reader.StartTransaction;
  R.SQL.Text := Text;
  R.ExecQuery;
  Line := '';
  while not R.Eof do
  begin
    Line := Line + ' ' + R.Fields[0].AsString;
    R.Next;
  end;
  R.Close;
  Reader.Commit;
  WriteLn(Title, ':', Line);
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  DB.Connected := True;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  Reader := TIBTransaction.Create(nil);
  Reader.DefaultDatabase := DB;
  R := TIBSQL.Create(nil);
  R.Database := DB;
  R.Transaction := Reader;

  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select count(*) from TOWARY';
  Q.Open;
  WriteLn('a dataset open on the transaction: ', Q.Active);

  Sc := TIBScript.Create(nil);
  Sc.Database := DB;
  Sc.Transaction := T;
  Sc.AutoDDL := True;
  Sc.OnExecuteError := Ignored;
  Sc.Script.Add('insert into TOWARY (ID, NAZWA) values (950, ''przed migracja'');');
  Sc.Script.Add('create table MIG2 (ID integer not null primary key, NAZWA varchar(20));');
  Sc.Script.Add('insert into MIG2 values (1, ''jeden'');');
  Sc.Script.Add('insert into MIG2 values (2, ''dwa'');');
  Sc.Script.Add('alter table MIG2 add ILOSC integer default 0;');
  Sc.Script.Add('update MIG2 set ILOSC = ID * 10;');
  Sc.ExecuteScript;
  WriteLn('after the script: transaction active ', T.InTransaction, ', the dataset open ', Q.Active);
  Show('MIG2 as another transaction reads it', 'select ID || ''='' || NAZWA || ''/'' || coalesce(ILOSC, -1) from MIG2 order by ID');
  T.Rollback;
  Show('MIG2 once the update after the last definition is rolled back', 'select ID || ''='' || NAZWA || ''/'' || coalesce(ILOSC, -1) from MIG2 order by ID');
  Show('the row inserted before the first definition', 'select NAZWA from TOWARY where ID = 950');
end.
