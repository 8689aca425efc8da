{ FieldValues of several fields ('A;B') gives their values as a variant array and takes one, as the
  DB unit's does, while one field's name gives its value alone; a TField's AsInteger rounds a real
  (halves to even). field_values_fcldb.pp does the same on Free Pascal's fcl-db, whose output this
  program must print. }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  DS: TIBDataSet;
  V: Variant;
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
  S.SQL.Text := 'create table WARTOSCI (ID integer not null primary key, NAZWA varchar(20), KWOTA double precision)';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'insert into WARTOSCI (ID, NAZWA, KWOTA) values (:ID, :NAZWA, :KWOTA)';
  S.ParamByName('ID').AsInteger := 1;
  S.ParamByName('NAZWA').AsString := 'pierwsza';
  S.ParamByName('KWOTA').AsDouble := 283.95;
  S.ExecQuery;
  S.ParamByName('ID').AsInteger := 2;
  S.ParamByName('NAZWA').AsString := 'druga';
  S.ParamByName('KWOTA').AsDouble := 2.5;
  S.ExecQuery;
  S.ParamByName('ID').AsInteger := 3;
  S.ParamByName('NAZWA').AsString := 'trzecia';
  S.ParamByName('KWOTA').AsDouble := -1.5;
  S.ExecQuery;
  T.Commit;

  DS := TIBDataSet.Create(nil);
  DS.Database := D;
  DS.Transaction := T;
  DS.SelectSQL.Text := 'select ID, NAZWA, KWOTA from WARTOSCI order by ID';
  DS.ModifySQL.Text := 'update WARTOSCI set NAZWA = :NAZWA, KWOTA = :KWOTA where ID = :OLD_ID';
  DS.Open;
  V := DS.FieldValues['ID;NAZWA'];
  WriteLn('ID;NAZWA: array ', VarIsArray(V), ', high bound ', VarArrayHighBound(V, 1), ', ', V[0], ' ', V[1]);
  V := DS.FieldValues['NAZWA'];
  WriteLn('NAZWA: array ', VarIsArray(V), ', ', V);
  DS.Edit;
  DS.FieldValues['NAZWA; KWOTA'] := VarArrayOf(['zmieniona', 7.25]);
  DS.Post;
  WriteLn('after Post: ', DS.FieldByName('NAZWA').AsString, ' ', DS.FieldByName('KWOTA').AsFloat:0:2);
  while not DS.Eof do
  begin
    WriteLn(DS.FieldByName('KWOTA').AsFloat:0:2, ' AsInteger ', DS.FieldByName('KWOTA').AsInteger);
    DS.Next;
  end;
  DS.Close;
  T.Commit;
end.
