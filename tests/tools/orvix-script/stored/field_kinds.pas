{ The DB unit's field classes as a script tests and casts them: each kind of column gives its
  class (is), a cast reaches the class's typed Value, which reads a NULL as its type's empty value
  while TField.Value gives Null; a blob field saves to and loads from a stream, BlobSize counts its
  bytes, and a cast to a class the field is not raises EInvalidCast (whose text is Delphi's "Invalid
  class typecast" here, Free Pascal's own there). field_kinds_fcldb.pp does the
  same on Free Pascal's fcl-db, whose output this program must print. }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Q: TIBDataSet;
  I: Integer;
  F: TField;
  M: TMemoryStream;

procedure ShowValues;
begin
  WriteLn('  TStringField.Value [', TStringField(Q.FieldByName('NAZWA')).Value, '] null ',
    VarIsNull(Q.FieldByName('NAZWA').Value));
  WriteLn('  TFloatField.Value ', TFloatField(Q.FieldByName('KURS')).Value:0:3);
  WriteLn('  TBCDField.Value ', CurrToStr(TBCDField(Q.FieldByName('KWOTA')).Value));
  WriteLn('  TDateTimeField.Value ', FormatDateTime('yyyy-mm-dd hh:nn', TDateTimeField(Q.FieldByName('CHWILA')).Value));
  WriteLn('  TMemoField.Value [', TMemoField(Q.FieldByName('OPIS')).Value, '] BlobSize ',
    TBlobField(Q.FieldByName('OPIS')).BlobSize);
  WriteLn('  TBlobField BlobSize ', (Q.FieldByName('DANE') as TBlobField).BlobSize);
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
  S.SQL.Text := 'create table RODZAJE (ID integer not null primary key, NAZWA varchar(20), KURS double precision, ' +
    'KWOTA numeric(9,2), CHWILA timestamp, OPIS blob sub_type 1, DANE blob)';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'insert into RODZAJE (ID) values (1)';
  S.ExecQuery;
  S.SQL.Text := 'insert into RODZAJE values (2, ''Faktura'', 4.125, 283.95, ''2024-03-05 10:30'', ''opis'', ''abc'')';
  S.ExecQuery;
  T.Commit;

  Q := TIBDataSet.Create(nil);
  Q.Database := D;
  Q.Transaction := T;
  Q.SelectSQL.Text := 'select NAZWA, KURS, KWOTA, CHWILA, OPIS, DANE from RODZAJE order by ID';
  Q.ModifySQL.Text := 'update RODZAJE set DANE = :DANE where ID = 1';
  Q.Open;
  for I := 0 to Q.FieldCount - 1 do
  begin
    F := Q.Fields[I];
    WriteLn(F.FieldName, ': TStringField ', F is TStringField, ', TNumericField ', F is TNumericField,
      ', TFloatField ', F is TFloatField, ', TBCDField ', F is TBCDField, ', TDateTimeField ', F is TDateTimeField,
      ', TBlobField ', F is TBlobField, ', TMemoField ', F is TMemoField);
  end;
  WriteLn('empty row:');
  ShowValues;
  Q.Next;
  WriteLn('filled row:');
  ShowValues;

  M := TMemoryStream.Create;
  TBlobField(Q.FieldByName('OPIS')).SaveToStream(M);
  TBlobField(Q.FieldByName('DANE')).SaveToStream(M);
  WriteLn('SaveToStream: Size ', M.Size, ', Position ', M.Position);
  Q.First;
  Q.Edit;
  TBlobField(Q.FieldByName('DANE')).LoadFromStream(M);
  Q.Post;
  WriteLn('LoadFromStream: [', Q.FieldByName('DANE').AsString, '] BlobSize ',
    TBlobField(Q.FieldByName('DANE')).BlobSize);
  M.Free;
  try
    WriteLn(TIntegerField(Q.FieldByName('NAZWA') as TIntegerField).Value);
  except
    on E: EInvalidCast do WriteLn('as: ', E.ClassName);
  end;
  Q.Close;
  T.Commit;
end.
