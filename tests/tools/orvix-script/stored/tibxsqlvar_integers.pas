{ Whole numbers of amounts, on a database of dialect 1 and one of dialect 3: TIBSQL's TIBXSQLVAR
  (AsInteger, AsLong, AsInt64, AsShort) cuts the fraction off as IBX does, a scaled NUMERIC by an
  integer division of what it stores (NUMERIC(4,2) a SMALLINT, (9,2) an INTEGER, (15,2) a DOUBLE in
  dialect 1 and a BIGINT in dialect 3), a DOUBLE PRECISION by Trunc; a dataset's TField rounds it, as
  Delphi's fields do (halves to even). }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBQuery;
  Amounts: array[0..6] of Double;
  i: Integer;

procedure Run(const Name: String);
var
  c: Integer;
  Line: String;
begin
  D.DatabaseName := Name;
  D.Open;
  WriteLn('dialect ', D.SQLDialect);
  T.StartTransaction;
  S.SQL.Text := 'CREATE TABLE KWOTY (NR INTEGER, N42 NUMERIC(4,2), N92 NUMERIC(9,2), N152 NUMERIC(15,2), ' +
    'D DOUBLE PRECISION)';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'INSERT INTO KWOTY (NR, N42, N92, N152, D) VALUES (:NR, :N42, :N92, :N152, :D)';
  for i := 0 to 6 do
  begin
    S.ParamByName('NR').AsInteger := i;
    if Abs(Amounts[i]) < 300 then
      S.ParamByName('N42').AsDouble := Amounts[i]
    else
      S.ParamByName('N42').IsNull := True;
    S.ParamByName('N92').AsDouble := Amounts[i];
    S.ParamByName('N152').AsDouble := Amounts[i];
    S.ParamByName('D').AsDouble := Amounts[i];
    S.ExecQuery;
  end;
  T.Commit;

  T.StartTransaction;
  S.SQL.Text := 'SELECT N42, N92, N152, D FROM KWOTY ORDER BY NR';
  S.ExecQuery;
  Q.SQL.Text := 'SELECT N42, N92, N152, D FROM KWOTY ORDER BY NR';
  Q.Open;
  while not S.Eof do
  begin
    Line := FloatToStr(S.Fields[3].AsDouble) + ':';
    for c := 0 to 3 do
      Line := Line + ' ' + S.Fields[c].Name + ' ' + IntToStr(S.Fields[c].AsInteger) + ' ' +
        IntToStr(S.Fields[c].AsLong) + ' ' + IntToStr(S.Fields[c].AsInt64) + ' ' + IntToStr(S.Fields[c].AsShort) +
        ' field ' + IntToStr(Q.Fields[c].AsInteger) + ';';
    WriteLn(Line);
    S.Next;
    Q.Next;
  end;
  S.Close;
  Q.Close;
  T.Commit;
  D.Close;
end;

begin
  Amounts[0] := 283.95;
  Amounts[1] := -283.95;
  Amounts[2] := 1234.56;
  Amounts[3] := 2.5;
  Amounts[4] := -2.5;
  Amounts[5] := 0.5;
  Amounts[6] := -1.5;
  D := TIBDatabase.Create(nil);
  D.Params.Add('user_name=SYSDBA');
  D.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  S := TIBSQL.Create(nil);
  S.Database := D;
  S.Transaction := T;
  Q := TIBQuery.Create(nil);
  Q.Database := D;
  Q.Transaction := T;
  Run(TempDir + 'dialect1.fdb');
  Run(TempDir + 'dialect3.fdb');
end.
