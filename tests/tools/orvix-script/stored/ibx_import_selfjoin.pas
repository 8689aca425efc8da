{ An import of customers from CSV lines as administrators write it: every column goes to its
  parameter with AsString, and an empty column of a number or a date is NULL, as IBX makes it.
  Then a report joins the customers with their head offices: the repeated column names come out
  as IBX names them (ID, ID1; COUNT, COUNT1), and an event handler named by a computed text must
  take the event's parameters. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;
  Ev: TIBEvents;
  Lines, Cols: TStringList;
  i: Integer;
  Handler: String;

procedure ZlyHandler(Sender: TObject; EventName: String; var EventCount: Integer; CancelAlerts: Boolean);
begin
  WriteLn('nie powinno się wykonać');
end;

procedure DobryHandler(Sender: TObject; EventName: String; EventCount: Integer; var CancelAlerts: Boolean);
begin
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  DB.Connected := True;
  T.StartTransaction;

  Lines := TStringList.Create;
  Lines.Add('ID;NAZWA;STATUS;DATAWPISU;IDCENTRALI');
  Lines.Add('1001;Hurtownia Łódź;1;01.02.2025;');
  Lines.Add('1002;Oddział Kraków;;;1001');
  Lines.Add('1003;Oddział Gdańsk;2;;1001');
  Lines.Add('1004;Sklep Żywiec;;15.03.2025;1002');
  Cols := TStringList.Create;
  Cols.Delimiter := ';';
  Cols.StrictDelimiter := True;

  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;
  S.SQL.Text := 'insert into KONTRAHENT (ID, SKROTNAZWY, STATUS, DATAWPISU, IDCENTRALI) ' +
    'values (:ID, :NAZWA, :STATUS, :DATAWPISU, :IDCENTRALI)';
  for i := 1 to Lines.Count - 1 do
  begin
    Cols.DelimitedText := Lines[i];
    S.ParamByName('ID').AsString := Cols[0];
    S.ParamByName('NAZWA').AsString := Cols[1];
    S.ParamByName('STATUS').AsString := Cols[2];
    S.ParamByName('DATAWPISU').AsString := Cols[3];
    S.ParamByName('IDCENTRALI').AsString := Cols[4];
    S.ExecQuery;
  end;
  WriteLn('zaimportowano ', Lines.Count - 1);

  { The same through a query's TParams, a text column left empty too. }
  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  Q.SQL.Text := 'update KONTRAHENT set STATUS = :STATUS, NIP = :NIP where ID = :ID';
  Q.ParamByName('STATUS').AsString := '';
  Q.ParamByName('NIP').AsString := '';
  Q.ParamByName('ID').AsString := '1003';
  Q.ExecSQL;
  WriteLn('zmieniono ', Q.RowsAffected);

  Q.SQL.Text := 'select ID, STATUS, DATAWPISU, IDCENTRALI, NIP from KONTRAHENT where ID between 1001 and 1004 order by ID';
  Q.Open;
  while not Q.Eof do
  begin
    WriteLn(Q.FieldByName('ID').AsInteger, ': STATUS ', Q.FieldByName('STATUS').IsNull, ', DATAWPISU ',
      Q.FieldByName('DATAWPISU').IsNull, ' "', Q.FieldByName('DATAWPISU').DisplayText, '", IDCENTRALI ',
      Q.FieldByName('IDCENTRALI').IsNull, ', NIP "',
      Q.FieldByName('NIP').AsString, '" ', Q.FieldByName('NIP').IsNull);
    Q.Next;
  end;
  Q.Close;

  { Each customer with its head office: a self-join. }
  Q.SQL.Text := 'select K.ID, K.SKROTNAZWY, C.ID, C.SKROTNAZWY from KONTRAHENT K ' +
    'join KONTRAHENT C on C.ID = K.IDCENTRALI where K.ID between 1001 and 1004 order by K.ID';
  Q.Open;
  for i := 0 to Q.FieldCount - 1 do
    Write(Q.Fields[i].FieldName, ' ');
  WriteLn;
  while not Q.Eof do
  begin
    WriteLn(Q.FieldByName('SKROTNAZWY').AsString, ' (', Q.FieldByName('ID').AsInteger, ') -> ',
      Q.FieldByName('SKROTNAZWY1').AsString, ' (', Q.FieldByName('ID1').AsInteger, ')');
    Q.Next;
  end;
  Q.Close;

  S.SQL.Text := 'select count(*), count(K.IDCENTRALI), K.STATUS, K.STATUS from KONTRAHENT K ' +
    'where K.ID between 1001 and 1004 group by K.STATUS order by K.STATUS';
  S.ExecQuery;
  while not S.Eof do
  begin
    WriteLn('STATUS ', S.FieldByName('STATUS1').AsString, ': COUNT ', S.FieldByName('COUNT').AsInteger, ', COUNT1 ',
      S.FieldByName('COUNT1').AsInteger, ' [', S.Fields[1].Name, ' ', S.Fields[3].Name, ']');
    S.Next;
  end;
  S.Close;
  T.Commit;

  { A handler named while the script runs: its parameters must be the event's. }
  Ev := TIBEvents.Create(nil);
  Handler := 'Zly' + 'Handler';
  try
    Ev.OnEventAlert := Handler;
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  Handler := 'Dobry' + 'Handler';
  Ev.OnEventAlert := Handler;
  WriteLn('obsługa: ', VarToStr(Ev.OnEventAlert));
  Ev.Free;

  S.Free;
  Q.Free;
  Cols.Free;
  Lines.Free;
  T.Free;
  DB.Free;
end.
