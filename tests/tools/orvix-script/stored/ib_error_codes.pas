{ The server's errors as the database classes raise them: EIBInterBaseError, an EIBError, an
  EDatabaseError and an Exception, with the error's SQLCode and its first GDS code (IBErrorCode),
  from every class that talks to the server; IBX's own checks and a script's own raise carry 0. }
var
  DB, Missing: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;
  DS: TIBDataSet;
  Tab: TIBTable;
  SP: TIBStoredProc;
  Scr: TIBScript;

procedure Show(const What: String; E: Exception);
begin
  if E is EIBError then
    WriteLn(What, ': ', E.ClassName, ' SQLCode=', EIBError(E).SQLCode, ' IBErrorCode=', EIBError(E).IBErrorCode,
      ' EDatabaseError=', E is EDatabaseError, ' EIBInterBaseError=', E is EIBInterBaseError)
  else
    WriteLn(What, ': ', E.ClassName, ' (no EIBError)');
end;

procedure TabBeforePost(DataSet: TDataSet);
begin
  // The handler's own query fails and the error leaves the handler unhandled.
  S.SQL.Text := 'insert into ZAPISY (ID, NAZWA) values (1, ''znowu'')';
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
  S.SQL.Text := 'CREATE TABLE ZAPISY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20))';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'insert into ZAPISY (ID, NAZWA) values (1, ''pierwszy'')';
  S.ExecQuery;

  // TIBSQL: a key that is taken, caught by its own class.
  try
    S.ExecQuery;
  except
    on E: EIBInterBaseError do
      WriteLn('TIBSQL taken key: SQLCode=', E.SQLCode, ' IBErrorCode=', E.IBErrorCode);
  end;

  // TIBQuery: a table that is not there, caught as EIBError.
  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select * from NIE_MA_TAKIEJ_TABELI';
  try
    Q.Open;
  except
    on E: EIBError do
      WriteLn('TIBQuery unknown table: SQLCode=', E.SQLCode, ' IBErrorCode=', E.IBErrorCode, ' ', E.ClassName);
  end;

  // TIBDataSet: a post of a taken key, caught as the DB unit's EDatabaseError.
  DS := TIBDataSet.Create(nil);
  DS.Database := DB;
  DS.Transaction := T;
  DS.SelectSQL.Text := 'select ID, NAZWA from ZAPISY';
  DS.InsertSQL.Text := 'insert into ZAPISY (ID, NAZWA) values (:ID, :NAZWA)';
  DS.Open;
  DS.Append;
  DS.FieldByName('ID').AsInteger := 1;
  DS.FieldByName('NAZWA').AsString := 'drugi';
  try
    DS.Post;
  except
    on E: EDatabaseError do Show('TIBDataSet.Post', E);
  end;
  DS.Cancel;
  DS.Close;

  // TIBTable: the same through an Exception handler; then an error of a BeforePost handler's own
  // query reaches the script through the Post that ran it, its codes kept.
  Tab := TIBTable.Create(nil);
  Tab.Database := DB;
  Tab.Transaction := T;
  Tab.TableName := 'ZAPISY';
  Tab.Open;
  Tab.Append;
  Tab.FieldByName('ID').AsInteger := 1;
  try
    Tab.Post;
  except
    on E: Exception do Show('TIBTable.Post', E);
  end;
  Tab.Cancel;
  Tab.BeforePost := TabBeforePost;
  Tab.Append;
  Tab.FieldByName('ID').AsInteger := 2;
  try
    Tab.Post;
  except
    on E: EIBInterBaseError do Show('BeforePost handler', E);
  end;
  Tab.Cancel;
  Tab.Close;

  // TIBStoredProc: a procedure that is not there.
  SP := TIBStoredProc.Create(nil);
  SP.Database := DB;
  SP.Transaction := T;
  SP.StoredProcName := 'NIE_MA_TAKIEJ_PROCEDURY';
  try
    SP.ExecProc;
  except
    on E: Exception do Show('TIBStoredProc', E);
  end;

  // TIBScript: a statement that fails, no OnExecuteError.
  Scr := TIBScript.Create(nil);
  Scr.Database := DB;
  Scr.Transaction := T;
  Scr.Script.Text := 'insert into ZAPISY (ID, NAZWA) values (3, ''trzeci'');' + #13#10 +
    'insert into ZAPISY (ID, NAZWA) values (1, ''zajety'');';
  try
    Scr.ExecuteScript;
  except
    on E: Exception do Show('TIBScript', E);
  end;
  T.Rollback;

  // TIBTransaction: a commit that a commit trigger refuses.
  T.StartTransaction;
  S.SQL.Text := 'CREATE EXCEPTION ODMOWA ''Zatwierdzenie odrzucone''';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'CREATE TRIGGER ODMOWA_ZATWIERDZENIA ON TRANSACTION COMMIT AS BEGIN ' +
    'IF (RDB$GET_CONTEXT(''USER_TRANSACTION'', ''ODMOWA'') = ''1'') THEN EXCEPTION ODMOWA; END';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'select RDB$SET_CONTEXT(''USER_TRANSACTION'', ''ODMOWA'', ''1'') from RDB$DATABASE';
  S.ExecQuery;
  S.Close;
  try
    T.Commit;
  except
    on E: EIBInterBaseError do Show('TIBTransaction.Commit', E);
  end;
  if T.InTransaction then T.Rollback;

  // TIBDatabase: a database that is not there.
  Missing := TIBDatabase.Create(nil);
  Missing.LoginPrompt := False;
  Missing.DatabaseName := TempDir + 'nie_ma_takiej_bazy.fdb';
  try
    Missing.Connected := True;
  except
    on E: Exception do Show('TIBDatabase', E);
  end;

  // IBX's own check: a query without a database.
  Q.Free;
  Q := TIBQuery.Create(nil);
  Q.SQL.Text := 'select * from NIE_MA_TAKIEJ_TABELI';
  try
    Q.Open;
  except
    on E: EIBError do Show('no database', E);
  end;

  // The script's own raise: no server error behind it.
  try
    raise EIBInterBaseError.Create('własny');
  except
    on E: EIBInterBaseError do WriteLn('own raise: ', E.Message, ' SQLCode=', E.SQLCode, ' IBErrorCode=', E.IBErrorCode);
  end;

  // Re-raised, the exception keeps its codes.
  try
    try
      S.SQL.Text := 'select count(*) from NIE_MA_TAKIEJ_TABELI';
      if not T.InTransaction then T.StartTransaction;
      S.ExecQuery;
    except
      on E: EIBError do
      begin
        WriteLn('first handler: ', E.SQLCode);
        raise;
      end;
    end;
  except
    on E: EIBInterBaseError do WriteLn('outer handler: ', E.SQLCode, ' ', E.IBErrorCode);
  end;
  T.Rollback;
end.
