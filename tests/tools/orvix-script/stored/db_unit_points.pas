{ Smaller points of the database classes and files, one row each: a unidirectional dataset refuses
  every way back with IBX's "Data set is uni-directional" (at its first row it is at its beginning);
  a TIBStoredProc's parameters carry their DataType from the procedure; a required field left empty
  is the DB unit's EDatabaseError before any insert; an empty text given to a number's parameter is
  NULL at once; a [PATHMAP]-mapped name is found whatever its letter case, and the file classes'
  errors (and TIniFile.FileName) name the file as the script gave it; GetTrans gives the printout's
  transaction only while it is active, and the print owner's IBDBT is that object before it starts.
  The verdict the script sets follows its output on standard error. }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;
  DS: TIBDataSet;
  P: TIBStoredProc;
  L: TStringList;
  F: TFileStream;
  Ini: TIniFile;
  PT: TIBTransaction;
  i: Integer;

procedure Row(const What, Result: String);
begin
  WriteLn(What, ': ', Result);
end;

procedure Failed(const What: String; E: Exception);
begin
  Row(What, E.ClassName + ': ' + E.Message);
end;

procedure Exec(const Text: String);
begin
  S.SQL.Text := Text;
  S.ExecQuery;
end;

function Count(const Text: String): String;
begin
  S.SQL.Text := Text;
  S.ExecQuery;
  Result := S.Fields[0].AsString;
  S.Close;
end;

begin
  D := TIBDatabase.Create(nil);
  D.LoginPrompt := False;
  D.Connected := True;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  T.StartTransaction;
  S := TIBSQL.Create(nil);
  S.Database := D;
  S.Transaction := T;
  Exec('create table PUNKTY (ID integer not null primary key, NR varchar(10) not null, ILOSC integer)');
  Exec('create procedure P_TYPY (A integer, B varchar(10), C numeric(15,2), DT date, E smallint, ' +
    'F double precision, G numeric(9,2)) returns (X integer, Y varchar(20)) as begin X = A * 2; Y = B; end');
  T.Commit;
  T.StartTransaction;
  for i := 1 to 3 do
    Exec('insert into PUNKTY (ID, NR) values (' + IntToStr(i) + ', ''N' + IntToStr(i) + ''')');
  T.Commit;

  Q := TIBQuery.Create(nil);
  Q.Database := D;
  Q.Transaction := T;
  Q.SQL.Text := 'select ID from PUNKTY order by ID';
  Q.UniDirectional := True;
  Q.Open;
  Q.Prior;
  Row('unidirectional, Prior on its first row', 'on ' + Q.Fields[0].AsString + ', Bof ' + BoolToStr(Q.Bof, True));
  Q.Next;
  try Q.Prior; Row('unidirectional, Prior after Next', 'no error'); except on E: Exception do Failed('unidirectional, Prior after Next', E); end;
  try Q.MoveBy(-1); Row('unidirectional, MoveBy(-1)', 'no error'); except on E: Exception do Failed('unidirectional, MoveBy(-1)', E); end;
  try
    Row('unidirectional, Locate of the passed row', BoolToStr(Q.Locate('ID', 1, []), True));
  except
    on E: Exception do Failed('unidirectional, Locate of the passed row', E);
  end;
  Q.Close;
  Q.Open;
  Q.Last;
  Row('unidirectional, Last', 'on ' + Q.Fields[0].AsString + ', Bof ' + BoolToStr(Q.Bof, True));
  try Q.Prior; Row('unidirectional, Prior after Last', 'no error'); except on E: Exception do Failed('unidirectional, Prior after Last', E); end;
  try Q.MoveBy(-1); Row('unidirectional, MoveBy(-1) after Last', 'no error'); except on E: Exception do Failed('unidirectional, MoveBy(-1) after Last', E); end;
  Q.Close;
  Q.Open;
  Row('unidirectional, Locate of a row ahead', BoolToStr(Q.Locate('ID', 3, []), True) + ', on ' + Q.Fields[0].AsString);
  Q.Close;
  Q.UniDirectional := False;

  P := TIBStoredProc.Create(nil);
  P.Database := D;
  P.Transaction := T;
  P.StoredProcName := 'P_TYPY';
  P.Prepare;
  for i := 0 to P.Params.Count - 1 do
    Row('TIBStoredProc parameter ' + P.Params[i].Name, 'DataType ' + IntToStr(Ord(P.Params[i].DataType)) +
      ', ParamType ' + IntToStr(Ord(P.Params[i].ParamType)));
  P.ParamByName('A').AsInteger := 21;
  P.ParamByName('B').AsString := 'tekst';
  P.ExecProc;
  Row('TIBStoredProc run', P.ParamByName('X').AsString + ' ' + P.ParamByName('Y').AsString);
  T.Commit;

  DS := TIBDataSet.Create(nil);
  DS.Database := D;
  DS.Transaction := T;
  DS.SelectSQL.Text := 'select ID, NR, ILOSC from PUNKTY where ID = :ID';
  DS.InsertSQL.Text := 'insert into PUNKTY (ID, NR, ILOSC) values (:ID, :NR, :ILOSC)';
  DS.ParamByName('ID').AsInteger := 0;
  DS.Open;
  Row('NR Required', BoolToStr(DS.FieldByName('NR').Required, True) + ', ILOSC Required ' +
    BoolToStr(DS.FieldByName('ILOSC').Required, True));
  DS.Insert;
  DS.FieldByName('ID').AsInteger := 10;
  try DS.Post; Row('a required field left empty', 'posted'); except on E: Exception do Failed('a required field left empty', E); end;
  Row('  then', 'State ' + IntToStr(Ord(DS.State)) + ', rows with ID 10: ' + Count('select count(*) from PUNKTY where ID = 10'));
  DS.FieldByName('NR').DisplayLabel := 'Numer';
  try DS.Post; Row('with a DisplayLabel', 'posted'); except on E: Exception do Failed('with a DisplayLabel', E); end;
  DS.FieldByName('NR').AsString := 'N10';
  DS.Post;
  Row('with NR', 'posted, rows with ID 10: ' + Count('select count(*) from PUNKTY where ID = 10'));
  DS.Close;
  DS.SelectSQL.Text := 'select ID, NR, ILOSC from PUNKTY where ID = :ID or NR = :NR';
  DS.ParamByName('ID').AsString := '';
  DS.ParamByName('NR').AsString := '';
  Row('TIBDataSet, an empty text for an integer parameter', 'IsNull ' + BoolToStr(DS.ParamByName('ID').IsNull, True) +
    ', for a text one ' + BoolToStr(DS.ParamByName('NR').IsNull, True));
  T.Commit;

  T.StartTransaction;
  S.SQL.Text := 'update PUNKTY set ILOSC = :ILOSC, NR = :NR where ID = 1';
  S.ParamByName('ILOSC').AsString := '';
  Row('TIBSQL, AsString := '''' for an integer parameter', 'IsNull ' + BoolToStr(S.ParamByName('ILOSC').IsNull, True));
  S.ParamByName('ILOSC').AsInteger := 5;
  S.ParamByName('ILOSC').Value := '';
  S.ParamByName('NR').Value := '';
  Row('TIBSQL, Value := ''''', 'IsNull ' + BoolToStr(S.ParamByName('ILOSC').IsNull, True) + ', for a text one ' +
    BoolToStr(S.ParamByName('NR').IsNull, True));
  S.ExecQuery;
  Row('  stored', Count('select coalesce(ILOSC, -1) || ''/'' || NR || ''/'' from PUNKTY where ID = 1'));
  T.Commit;

  L := TStringList.Create;
  L.Add('Zestawienie');
  ForceDirectories('X:\Raporty\Marzec');
  L.SaveToFile('X:\Raporty\Marzec\Zestawienie.TXT');
  L.Clear;
  L.LoadFromFile('x:\RAPORTY\marzec\zestawienie.txt');
  Row('a mapped name in another case', 'FileExists ' + BoolToStr(FileExists('X:\raporty\MARZEC\ZESTAWIENIE.txt'), True) +
    ', read ' + L[0]);
  L.Add('druga linia');
  L.SaveToFile('X:\RAPORTY\MARZEC\zestawienie.txt');
  L.Clear;
  L.LoadFromFile('X:\Raporty\Marzec\Zestawienie.TXT');
  Row('written back in another case', IntToStr(L.Count) + ' lines in the one file');
  Ini := TIniFile.Create('X:\raporty\Ustawienia.INI');
  Ini.WriteString('Raport', 'Miesiac', '2025-03');
  Ini.Free;
  Ini := TIniFile.Create('X:\RAPORTY\ustawienia.ini');
  Row('TIniFile in another case', Ini.ReadString('Raport', 'Miesiac', 'brak') + ', FileName ' + Ini.FileName);
  Ini.Free;
  try L.LoadFromFile('X:\Brak\plik.txt'); except on E: Exception do Failed('TStringList.LoadFromFile of a missing file', E); end;
  try
    F := TFileStream.Create('X:\Brak\plik.bin', fmOpenRead);
    F.Free;
  except
    on E: Exception do Failed('TFileStream.Create of a missing file', E);
  end;
  try
    Ini := TIniFile.Create('X:\Brak\ustawienia.ini');
    Ini.WriteString('A', 'B', 'C');
  except
    on E: Exception do Failed('TIniFile.WriteString in a missing folder', E);
  end;
  Ini.Free;
  L.Free;

  Row('GetTrans before the transaction is started', IntToStr(GetTrans));
  PT := TIBTransaction(FindComponent(GetPrintOwner, 'IBDBT'));
  PT.StartTransaction;
  Row('GetTrans once the print owner''s IBDBT is started', 'that object ' + BoolToStr(TIBTransaction(GetTrans) = PT, True) +
    ', InTransaction ' + BoolToStr(TIBTransaction(GetTrans).InTransaction, True));
  PT.Commit;
  Row('GetTrans after its Commit', IntToStr(GetTrans));
  WORKER_INFO := 'Sprawdzono ' + IntToStr(3) + ' pliki';
end.
