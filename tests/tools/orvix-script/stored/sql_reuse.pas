{ One TIBQuery (TIBDataSet, TIBSQL) kept for several statements, as administrators keep it: a change
  of its SQL list closes it at once, whether the new text comes through SQL.Text, SQL.Clear and
  SQL.Add, SelectSQL, or is the same text again, and the next Open (or Active := True, ExecQuery)
  runs the new statement with its parameters. Params of an active transaction changed meanwhile
  leave its work as it was: they count from its next start. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;
  DS: TIBDataSet;
  i: Integer;

procedure Report(const Title: String; Data: TDataSet);
var
  Line: String;
begin
  Line := '';
  while not Data.Eof do
  begin
    Line := Line + ' ' + Data.Fields[0].AsString;
    Data.Next;
  end;
  WriteLn(Title, ':', Line, ' (', Data.RecordCount, ' rows)');
end;

procedure Changed(const How: String; Data: TDataSet);
begin
  WriteLn('  ', How, ': State ', Ord(Data.State), ', RecNo ', Data.RecNo, ', RecordCount ', Data.RecordCount,
    ', Active ', Data.Active);
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  DB.Connected := True;
  T.StartTransaction;
  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;
  S.SQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY) values (:ID, :NAZWA)';
  for i := 1 to 3 do
  begin
    S.ParamByName('ID').AsInteger := 800 + i;
    S.ParamByName('NAZWA').AsString := 'Klient ' + IntToStr(i);
    S.ExecQuery;
  end;
  S.SQL.Text := 'insert into TOWARY (ID, NAZWA) values (:ID, :NAZWA)';
  for i := 1 to 2 do
  begin
    S.ParamByName('ID').AsInteger := 900 + i;
    S.ParamByName('NAZWA').AsString := 'Towar ' + IntToStr(i);
    S.ExecQuery;
  end;
  T.Commit;

  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select SKROTNAZWY from KONTRAHENT where ID > 800 order by ID';
  Q.Open;
  Report('clients', Q);
  Q.SQL.Text := 'select NAZWA from TOWARY where ID > 900 order by ID';
  Q.Open;
  Report('goods after SQL.Text', Q);
  Q.SQL.Clear;
  Changed('SQL.Clear', Q);
  Q.SQL.Add('select SKROTNAZWY from KONTRAHENT');
  Q.SQL.Add('where ID between 802 and 803 order by ID desc');
  Q.Open;
  Report('clients after SQL.Clear, SQL.Add', Q);
  Q.SQL.Text := 'select NAZWA from TOWARY where ID = 902';
  Q.Active := True;
  Report('goods after Active := True', Q);

  { The same text again with another parameter value: the query runs again with it. }
  Q.SQL.Text := 'select SKROTNAZWY from KONTRAHENT where ID = :ID';
  Q.ParamByName('ID').AsInteger := 801;
  Q.Open;
  Report('client 801', Q);
  Q.SQL.Text := 'select SKROTNAZWY from KONTRAHENT where ID = :ID';
  Changed('the same text given again', Q);
  WriteLn('  its parameter kept: ', Q.ParamByName('ID').AsInteger);
  Q.ParamByName('ID').AsInteger := 803;
  Q.Open;
  Report('client 803', Q);
  Q.Close;

  DS := TIBDataSet.Create(nil);
  DS.Database := DB;
  DS.Transaction := T;
  DS.SelectSQL.Text := 'select SKROTNAZWY from KONTRAHENT where ID > 800 order by ID';
  DS.Open;
  Report('TIBDataSet clients', DS);
  DS.SelectSQL.Text := 'select NAZWA from TOWARY where ID > 900 order by ID';
  DS.Open;
  Report('TIBDataSet goods after SelectSQL.Text', DS);
  DS.SelectSQL.Clear;
  DS.SelectSQL.Add('select SKROTNAZWY from KONTRAHENT where ID = 802');
  DS.Active := True;
  Report('TIBDataSet client after SelectSQL.Add', DS);
  DS.SelectSQL.Text := 'select NAZWA from TOWARY where ID = 901';
  Changed('SelectSQL.Text given', DS);

  { TIBSQL: the new text closes the open cursor; ExecQuery runs the new statement. }
  S.SQL.Text := 'select NAZWA from TOWARY where ID > 900 order by ID';
  S.ExecQuery;
  WriteLn('TIBSQL first: ', S.Fields[0].AsString, ', Open ', S.Open);
  S.SQL.Text := 'select SKROTNAZWY from KONTRAHENT where ID = 803';
  S.ExecQuery;
  WriteLn('TIBSQL after SQL.Text: ', S.Fields[0].AsString);
  S.Close;

  { Params changed while the transaction runs: its work is neither lost nor ended. }
  S.SQL.Text := 'insert into TOWARY (ID, NAZWA) values (903, ''Towar 3'')';
  S.ExecQuery;
  T.Params.Add('read_committed');
  T.Params.Add('rec_version');
  Q.SQL.Text := 'select count(*) from TOWARY where ID > 900';
  Q.Open;
  WriteLn('Params changed while active: ', Q.Fields[0].AsInteger, ' goods seen, InTransaction ', T.InTransaction);
  T.Commit;
  T.StartTransaction;
  Q.Open;
  WriteLn('after the commit: ', Q.Fields[0].AsInteger, ' goods');
  T.Commit;
end.
