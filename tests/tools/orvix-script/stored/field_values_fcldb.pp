{ The oracle of field_values.pas: the same steps on Free Pascal's fcl-db (TBufDataset), whose output
  the stored program must print. }
program field_values_fcldb;
{$mode delphi}
uses SysUtils, Classes, Variants, DB, BufDataset;

var
  DS: TBufDataset;
  V: Variant;
begin
  DS := TBufDataset.Create(nil);
  DS.FieldDefs.Add('ID', ftInteger);
  DS.FieldDefs.Add('NAZWA', ftString, 20);
  DS.FieldDefs.Add('KWOTA', ftFloat);
  DS.CreateDataset;
  DS.AppendRecord([1, 'pierwsza', 283.95]);
  DS.AppendRecord([2, 'druga', 2.5]);
  DS.AppendRecord([3, 'trzecia', -1.5]);
  DS.First;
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
  DS.Free;
end.
