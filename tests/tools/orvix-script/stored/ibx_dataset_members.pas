{ A customer report as administrators write it with the DB unit's and IBX's members: field
  definitions and field texts, FetchAll, Locate, RecNo, MoveBy, bookmarks, a filter and the Find
  members, a unidirectional pass, prepared statements, parameters by type, TIBSQL's cursor without
  its first row fetched, the connection's own members, and a SET TERM script run by TIBScript. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;
  Sc: TIBScript;
  L: TStringList;
  B: TBookmark;
  i, n: Integer;

procedure PoBledzie(Sender: TObject; Error: String; SQLText: String; LineIndex: Integer; var Ignore: Boolean);
begin
  WriteLn('błąd skryptu w wierszu ', LineIndex, ': ', Copy(SQLText, 1, 25));
  Ignore := True;
end;

procedure Wiersz;
begin
  WriteLn(Q.RecNo, ': ', Q.FieldByName('ID').AsInteger, ' ', Q.FieldByName('SKROTNAZWY').AsString);
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.Name := 'dbCRM';
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.Name := 'trCRM';
  T.DefaultDatabase := DB;
  T.DefaultAction := TACommit;
  DB.Connected := True;
  WriteLn(DB.Name, ' dialekt ', DB.SQLDialect, ', połączona ', DB.TestConnected, '; ', T.Name, ' ',
    Ord(T.DefaultAction));
  L := TStringList.Create;
  DB.GetTableNames(L);
  WriteLn('tabele: KONTRAHENT ', L.IndexOf('KONTRAHENT') >= 0, ', RDB$RELATIONS ', L.IndexOf('RDB$RELATIONS') >= 0);
  L.Clear;
  DB.GetTableNames(L, True);
  WriteLn('z systemowymi: RDB$RELATIONS ', L.IndexOf('RDB$RELATIONS') >= 0);

  { The customers come in through TIBSQL with typed parameters. }
  L.CommaText := 'Łąka,Żabka,Ósemka,Świt,Źródło,Bór';
  T.StartTransaction;
  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;
  S.SQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY, STATUS, DATAWPISU, UWAGI) values (:ID, :NAZWA, :STATUS, :DATA, :UWAGI)';
  for i := 1 to 6 do
  begin
    S.ParamByName('ID').AsInt64 := 800 + i;
    S.ParamByName('NAZWA').AsString := L[i - 1] + ' ' + IntToStr(i);
    S.ParamByName('STATUS').AsLong := i mod 3;
    S.ParamByName('DATA').AsDateTime := EncodeDate(2025, i, 10) + EncodeTime(8, 30, 0, 0) * (i mod 2);
    if i = 2 then S.ParamByName('UWAGI').AsString := 'Stały klient, płaci w terminie.'
    else S.ParamByName('UWAGI').Clear;
    S.ExecQuery;
  end;
  WriteLn('SQLType ', Ord(S.SQLType), ' (insert ', Ord(SQLInsert), ')');
  T.Commit;

  Q := TIBQuery.Create(nil);
  Q.Name := 'qKlienci';
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'select ID, SKROTNAZWY, STATUS, DATAWPISU, UWAGI from KONTRAHENT where ID > :OD order by ID';
  WriteLn('przygotowane ', Q.Prepared, ', parametry ', Q.Params.Count);
  Q.Prepare;
  WriteLn('przygotowane ', Q.Prepared);
  Q.FieldDefs.Update;
  for i := 0 to Q.FieldDefs.Count - 1 do
    WriteLn('  ', Q.FieldDefs[i].Name, ' typ ', Ord(Q.FieldDefs[i].DataType), ' rozmiar ', Q.FieldDefs[i].Size,
      ' wymagane ', Q.FieldDefs[i].Required);
  Q.Unprepare;
  WriteLn('po Unprepare ', Q.Prepared);
  Q.ParamByName('OD').AsSmallInt := 800;
  WriteLn('OD: typ ', Ord(Q.ParamByName('OD').DataType), ' (ftSmallint ', Ord(ftSmallint), '), ustawiony ',
    Q.ParamByName('OD').Bound);
  Q.Open;
  WriteLn(Q.Name, ' stan ', Ord(Q.State), ' (dsBrowse ', Ord(dsBrowse), ')');
  L.Clear;
  Q.GetFieldNames(L);
  WriteLn('pola: ', L.CommaText);
  Q.Fields[1].DisplayLabel := 'Nazwa skrócona';
  for i := 0 to Q.FieldCount - 1 do
    with Q.Fields[i] do
      WriteLn('  ', Index, ' ', FieldName, ' [', DisplayLabel, '] ', Ord(DataType), ' ', Size, ' "', DisplayText, '" "',
        Text, '"');
  Q.Next;
  WriteLn('drugi: "', Q.FieldByName('DATAWPISU').DisplayText, '" "', Q.FieldByName('UWAGI').DisplayText, '" ',
    Q.FieldByName('UWAGI').AsString);
  WriteLn('jako Int64 ', Q.Fields.FieldByName('ID').AsLargeInt * 1000000000);

  WriteLn('pobrane ', Q.RecordCount);
  Q.FetchAll;
  WriteLn('po FetchAll ', Q.RecordCount, ', bieżący ', Q.RecNo, ' ', Q.FieldByName('ID').AsInteger, ', Eof ', Q.Eof);

  { Locate, RecNo, MoveBy and bookmarks. }
  if Q.Locate('SKROTNAZWY', 'źródło 5', [loCaseInsensitive]) then Wiersz;
  if Q.Locate('SKROTNAZWY;STATUS', VarArrayOf(['Ós', 0]), [loPartialKey]) then Wiersz;
  WriteLn('brak: ', Q.Locate('SKROTNAZWY', 'Nikt', []), ', ID abc: ', Q.Locate('ID', 'abc', []), ', został ', Q.RecNo);
  B := Q.GetBookmark;
  Q.First;
  WriteLn('MoveBy ', Q.MoveBy(4), ', RecNo ', Q.RecNo);
  WriteLn('MoveBy ', Q.MoveBy(10), ', Eof ', Q.Eof);
  Q.RecNo := 2;
  Wiersz;
  Q.GotoBookmark(B);
  Q.FreeBookmark(B);
  Wiersz;

  { A filter: the rows the loop sees, and FindFirst/FindNext without Filtered. }
  Q.DisableControls;
  try
    Q.Filter := 'STATUS = 1';
    Q.Filtered := True;
    Write('filtr STATUS = 1:');
    while not Q.Eof do
    begin
      Write(' ', Q.FieldByName('ID').AsInteger);
      Q.Next;
    end;
    WriteLn;
    Q.Filter := 'SKROTNAZWY = ''Ś*'' or DATAWPISU >= ''01.05.2025''';
    Write('filtr z tekstem i datą:');
    Q.First;
    while not Q.Eof do
    begin
      Write(' ', Q.FieldByName('ID').AsInteger);
      Q.Next;
    end;
    WriteLn;
    Q.Filtered := False;
    Q.Filter := 'UPPER(SKROTNAZWY) LIKE ''%A%'' and UWAGI IS NULL';
    Write('FindFirst/FindNext:');
    if Q.FindFirst then
      repeat
        Write(' ', Q.FieldByName('ID').AsInteger);
      until not Q.FindNext;
    WriteLn;
    Write('FindLast/FindPrior:');
    if Q.FindLast then
      repeat
        Write(' ', Q.FieldByName('ID').AsInteger);
      until not Q.FindPrior;
    WriteLn(', znaleziony ', Q.Found);
    Q.Filter := 'ID > 900';
    WriteLn('bez wyniku: ', Q.FindLast, ', został ', Q.FieldByName('ID').AsInteger);
    WriteLn('wszystkich: ', Q.RecordCount, ', sterowanie wyłączone ', Q.ControlsDisabled);
  finally
    Q.EnableControls;
  end;
  Q.Close;

  { One pass without keeping the rows read. }
  Q.UniDirectional := True;
  Q.Open;
  n := 0;
  while not Q.Eof do
  begin
    n := n + Q.FieldByName('STATUS').AsInteger;
    Q.Next;
  end;
  try
    Q.First;
  except
    on E: EIBClientError do WriteLn('suma ', n, ', potem First: ', E.Message);
  end;
  Q.Close;
  Q.UniDirectional := False;

  { Parameters: a date without its time, and the list cleared. }
  Q.SQL.Text := 'select count(*) as ILE from KONTRAHENT where DATAWPISU = :DZIEN';
  Q.ParamByName('DZIEN').AsDate := EncodeDate(2025, 2, 10) + 0.75;
  Q.Open;
  WriteLn('2025-02-10: ', Q.FieldByName('ILE').AsInteger, ' (', Ord(Q.ParamByName('DZIEN').DataType), ')');
  Q.Close;
  Q.Params.Clear;
  WriteLn('po Params.Clear: ', Q.Params.Count);

  { A block with its own variables: ParamCheck off. }
  Q.ParamCheck := False;
  Q.SQL.Text := 'execute block returns (ILE integer) as declare variable N integer; begin ' +
    'select count(*) from KONTRAHENT where ID > 800 into :N; ILE = :N * 10; suspend; end';
  Q.Open;
  WriteLn('blok: ', Q.Fields[0].AsInteger, ', parametry ', Q.Params.Count);
  Q.Close;

  { TIBSQL without the first row fetched at once, as IBX walks it with Next. }
  S.SQL.Text := 'select K.ID, K.SKROTNAZWY, K.STATUS from KONTRAHENT K where K.ID > 803 order by K.ID';
  S.GoToFirstRecordOnExecute := False;
  S.Prepare;
  WriteLn('tabela ', S.UniqueRelationName, ', SQLType ', Ord(S.SQLType));
  S.ExecQuery;
  WriteLn('po ExecQuery: Bof ', S.Bof, ', Eof ', S.Eof);
  while S.Next <> nil do
    WriteLn('  ', S.Current.ByName('ID').AsLong, ' ', S.Current[1].AsString, ' ', S.FieldByName('STATUS').AsDouble:0:1);
  S.Close;
  S.FreeHandle;
  S.SQL.Text := 'select K.ID, W.NAZWA from KONTRAHENT K left join TOWARY W on W.ID = K.IDMIASTO where K.ID = 801';
  S.Prepare;
  WriteLn('z dwóch tabel: "', S.UniqueRelationName, '"');

  { A SET TERM script, one statement of which fails and is passed over. }
  Sc := TIBScript.Create(nil);
  Sc.Database := DB;
  Sc.Transaction := T;
  Sc.OnExecuteError := PoBledzie;
  Sc.Script.Text :=
    'update KONTRAHENT set STATUS = 9 where ID = 801;' + #13#10 +
    'insert into NIE_MA_TAKIEJ (X) values (1);' + #13#10 +
    'set term ^ ;' + #13#10 +
    'execute block as begin' + #13#10 +
    '  update KONTRAHENT set STATUS = STATUS + 1 where ID = 802;' + #13#10 +
    'end^' + #13#10 +
    'set term ; ^';
  WriteLn('poprawny ', Sc.ValidateScript);
  Sc.ExecuteScript;
  T.Commit;
  S.SQL.Text := 'select STATUS from KONTRAHENT where ID = :ID';
  T.StartTransaction;
  for i := 801 to 802 do
  begin
    S.ParamByName('ID').AsInteger := i;
    S.GoToFirstRecordOnExecute := True;
    S.ExecQuery;
    WriteLn(i, ' status ', S.Fields[0].AsInteger);
    S.Close;
  end;
  Q.SQL.Text := 'select ID from KONTRAHENT';
  Q.ParamCheck := True;
  Q.Open;
  DB.CloseDataSets;
  WriteLn('po CloseDataSets: ', Q.Active);
  T.Commit;

  Sc.Free;
  S.Free;
  Q.Free;
  L.Free;
  T.Free;
  DB.Free;
end.
