{ TField's members of the DB unit a stored script sets: DisplayFormat and EditFormat of number and
  date fields (DisplayText and Text follow them), ReadOnly (an assignment refused), Visible, and
  OldValue and NewValue while a row is edited. The fields are the dataset's own: a reopen makes
  them again without what the script set. Then the dataset's AppendRecord, InsertRecord and Lookup. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Tab: TIBTable;
  Kwota, Ile, Dzien: TField;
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
  S.SQL.Text := 'CREATE TABLE POZYCJE (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(20), KWOTA NUMERIC(15,2), ' +
    'ILE INTEGER, DZIEN DATE)';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.SQL.Text := 'INSERT INTO POZYCJE VALUES (1, ''Faktura'', 1234.5, 7, ''2025-03-31 10:20:30'')';
  S.ExecQuery;
  T.Commit;

  Tab := TIBTable.Create(nil);
  Tab.Database := DB;
  Tab.Transaction := T;
  Tab.TableName := 'POZYCJE';
  Tab.Open;
  Kwota := Tab.FieldByName('KWOTA');
  Ile := Tab.FieldByName('ILE');
  Dzien := Tab.FieldByName('DZIEN');
  WriteLn('default: ', Kwota.DisplayText, ' | ', Kwota.Text, ' | ', Ile.DisplayText, ' | ', Dzien.DisplayText);
  Kwota.DisplayFormat := '#,##0.00 zł';
  Ile.DisplayFormat := '000';
  Dzien.DisplayFormat := 'yyyy-mm-dd';
  WriteLn('DisplayFormat: ', Kwota.DisplayText, ' | ', Kwota.Text, ' | ', Ile.DisplayText, ' | ', Dzien.DisplayText,
    ' | ', Dzien.Text);
  Kwota.EditFormat := '0.0';
  WriteLn('EditFormat: ', Kwota.DisplayText, ' | ', Kwota.Text, ' | ', Kwota.DisplayFormat, ' | ', Kwota.EditFormat);

  WriteLn('Visible: ', Kwota.Visible);
  Kwota.Visible := False;
  WriteLn('Visible: ', Kwota.Visible, ', ReadOnly: ', Tab.FieldByName('NAZWA').ReadOnly);
  Tab.FieldByName('NAZWA').ReadOnly := True;
  Tab.Edit;
  try
    Tab.FieldByName('NAZWA').AsString := 'Inna';
  except
    on E: EDatabaseError do WriteLn(E.ClassName, ': ', E.Message);
  end;
  Kwota.AsFloat := 99.99;
  WriteLn('editing: OldValue ', Kwota.OldValue, ', NewValue ', Kwota.NewValue, ', Value ', Kwota.Value);
  Ile.NewValue := 8;
  Tab.Post;
  WriteLn('posted: OldValue ', Kwota.OldValue, ', ILE ', Ile.AsInteger, ', NAZWA ', Tab.FieldByName('NAZWA').AsString);
  Tab.Append;
  WriteLn('inserting: OldValue null ', VarIsNull(Kwota.OldValue));
  Tab.Cancel;
  T.Commit;
  Tab.Open;
  Kwota := Tab.FieldByName('KWOTA');
  WriteLn('reopened: [', Kwota.DisplayFormat, '] ', Kwota.DisplayText, ' ', Kwota.Visible, ' ',
    Tab.FieldByName('NAZWA').ReadOnly);
  // A row given whole: its values in the fields' order, a Null or a missing one left empty.
  Tab.AppendRecord([2, 'Druga', 10.25, Null, '01.04.2025']);
  WriteLn('AppendRecord: ', Tab.FieldByName('ID').AsInteger, ' ', Tab.FieldByName('NAZWA').AsString, ' ',
    Tab.FieldByName('ILE').IsNull, ' ', Tab.FieldByName('DZIEN').AsString, ' ', Tab.State = dsBrowse);
  Tab.InsertRecord([3, 'Trzecia']);
  WriteLn('InsertRecord: ', Tab.FieldByName('ID').AsInteger, ' ', Tab.FieldByName('KWOTA').IsNull, ' ', Tab.RecordCount);
  try
    Tab.AppendRecord([1, 'Znowu jeden']);
  except
    on E: EIBInterBaseError do WriteLn('AppendRecord of a taken key: ', Tab.State = dsInsert);
  end;
  Tab.Cancel;
  // Lookup answers without moving the dataset off its row.
  Tab.First;
  WriteLn('Lookup: ', Tab.Lookup('ID', 3, 'NAZWA'), ' ', VarIsNull(Tab.Lookup('ID', 9, 'NAZWA')), ' ',
    Tab.Lookup('NAZWA;ID', VarArrayOf(['Druga', 2]), 'KWOTA;ID')[0], ' ', Tab.FieldByName('ID').AsInteger, ' ', Tab.Bof);
  T.Commit;
  S.SQL.Text := 'SELECT COUNT(*) FROM POZYCJE';
  T.StartTransaction;
  S.ExecQuery;
  WriteLn('rows: ', S.Fields[0].AsInteger);
  S.Close;
  T.Commit;
end.
