{ A TIBDatabase of the script's own speaks the dialect of the database it opens, as IBX does: the
  CRM's database (dialect 1) through the task's name and another copy of it by its own name give
  1/2 = 0,5, a DATE with its time of day and double quotes around a text; a database of dialect 3
  gives 1/2 = 0, a DATE without a time and a double-quoted name for a column. Connecting logs
  nothing (standard error stays empty). }
var
  D: TIBDatabase;
  T: TIBTransaction;
  Q: TIBQuery;

procedure Show(const Caption, DatabaseName: String);
begin
  D.DatabaseName := DatabaseName;
  D.Open;
  Q.SQL.Text := 'SELECT 1/2 AS POLOWA, CAST(CAST(''2024-02-03 10:20:30'' AS TIMESTAMP) AS DATE) AS DZIEN FROM RDB$DATABASE';
  Q.Open;
  WriteLn(Caption, ': 1/2 = ', Q.FieldByName('POLOWA').AsString, ', DATE = ',
    FormatDateTime('yyyy-mm-dd hh:nn:ss', Q.FieldByName('DZIEN').AsDateTime));
  Q.Close;
  Q.SQL.Text := 'SELECT "tekst" AS T FROM RDB$DATABASE';
  try
    Q.Open;
    WriteLn('  "tekst" is a text: ', Q.FieldByName('T').AsString);
  except
    on E: Exception do
      WriteLn('  "tekst" is a column: ', E.ClassName, ', Column unknown: ', Pos('Column unknown', E.Message) > 0);
  end;
  Q.Close;
  T.Commit;
  D.Close;
end;

begin
  D := TIBDatabase.Create(nil);
  T := TIBTransaction.Create(nil);
  Q := TIBQuery.Create(nil);
  try
    D.Params.Add('user_name=SYSDBA');
    D.LoginPrompt := False;
    D.DefaultTransaction := T;
    Q.Database := D;
    Show('the task''s database', '');
    Show('dialect 1 by name', TempDir + 'dialect1.fdb');
    Show('dialect 3 by name', TempDir + 'dialect3.fdb');
  finally
    Q.Free;
    T.Free;
    D.Free;
  end;
end.
