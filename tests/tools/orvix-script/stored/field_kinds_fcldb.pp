{ The oracle of field_kinds.pas: the same steps on Free Pascal's fcl-db (TBufDataset), under the
  Polish decimal comma the service runs with, whose output the stored program must print. }
program field_kinds_fcldb;
{$mode delphi}
uses SysUtils, Classes, Variants, DB, BufDataset;

var
  Q: TBufDataset;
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
  FormatSettings.DecimalSeparator := ',';
  Q := TBufDataset.Create(nil);
  Q.FieldDefs.Add('NAZWA', ftString, 20);
  Q.FieldDefs.Add('KURS', ftFloat);
  Q.FieldDefs.Add('KWOTA', ftBCD, 2);
  Q.FieldDefs.Add('CHWILA', ftDateTime);
  Q.FieldDefs.Add('OPIS', ftMemo);
  Q.FieldDefs.Add('DANE', ftBlob);
  Q.CreateDataset;
  Q.Append;
  Q.Post;
  Q.AppendRecord(['Faktura', 4.125, 283.95, EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0), 'opis', 'abc']);
  Q.First;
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
  Q.Free;
end.
