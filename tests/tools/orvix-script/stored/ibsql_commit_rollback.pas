{ TIBSQL changes rows in a transaction that is committed, and in one that is rolled back: only the
  committed change stays. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;

procedure Show(const aWhen: String);
var
  Q: TIBQuery;
begin
  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select ID, SKROTNAZWY from KONTRAHENT where ID >= 800 order by ID';
  Q.Open;
  Write(aWhen, ':');
  while not Q.Eof do
  begin
    Write(' ', Q.Fields[0].AsInteger, '=', Q.Fields[1].AsString);
    Q.Next;
  end;
  WriteLn;
  Q.Close;
  T.Commit;
  Q.Free;
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  DB.Open;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;

  T.StartTransaction;
  S.SQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY) values (:ID, :NAZWA)';
  S.ParamByName('ID').AsInteger := 801;
  S.ParamByName('NAZWA').AsString := 'pierwszy';
  S.ExecQuery;
  S.ParamByName('ID').AsInteger := 802;
  S.ParamByName('NAZWA').AsString := 'drugi';
  S.ExecQuery;
  WriteLn('inserted in the first transaction: ', S.RowsAffected, ' + 1');
  T.Commit;
  Show('after commit');

  T.StartTransaction;
  S.SQL.Text := 'update KONTRAHENT set SKROTNAZWY = :NAZWA where ID = :ID';
  S.ParamByName('NAZWA').AsString := 'zmieniony';
  S.ParamByName('ID').AsInteger := 801;
  S.ExecQuery;
  S.SQL.Text := 'delete from KONTRAHENT where ID = 802';
  S.ExecQuery;
  S.SQL.Text := 'select count(*) from KONTRAHENT where ID >= 800';
  S.ExecQuery;
  WriteLn('rows seen inside the second transaction: ', S.Fields[0].AsInteger);
  S.Close;
  T.Rollback;
  WriteLn('in transaction after rollback: ', T.InTransaction);
  Show('after rollback');

  S.Free;
  T.Free;
  DB.Free;
end.
