{ The DB unit's classes as IBX gives them to a script, on a database of dialect 3: the class of each
  field follows its column's type (IBX's own TIBStringField and TIBBCDField for texts and scaled
  integers, TSmallintField a TIntegerField); a TDataSource links a detail TIBQuery (every parameter
  it was not given taken from the master's field of its name) and a detail TIBDataSet (those the
  master has) to a master that the script walks with Next, Locate, Last and Prior, the details read
  again for each row, none while the link is disabled, at once when it is enabled again, a circular
  link refused; CreateBlobStream reads a blob and, while the dataset edits, writes the field's blob
  itself; AsWideString; TComponent's Name and Tag;
  GetEnvironmentVariable, which never gives the Firebird password; DeleteFile through the path
  map; a TMemIniFile freed without UpdateFile writes nothing. }
var
  D: TIBDatabase;
  T: TIBTransaction;
  S: TIBSQL;
  Kinds, Master, Detail: TIBQuery;
  Lines: TIBDataSet;
  Link, Other: TDataSource;
  F: TField;
  I: Integer;
  B: TStream;
  Text: String;
  C: TComponent;
  Mem: TMemIniFile;

procedure Run(const Sql: String);
begin
  S.SQL.Text := Sql;
  S.ExecQuery;
end;

procedure ShowRow;
begin
  Write(Master.FieldByName('NAZWA').AsString, ': invoices');
  while not Detail.Eof do
  begin
    Write(' ', Detail.FieldByName('NR').AsInteger);
    Detail.Next;
  end;
  Write('; lines');
  while not Lines.Eof do
  begin
    Write(' ', Lines.FieldByName('TOWAR').AsString);
    Lines.Next;
  end;
  WriteLn;
end;

begin
  D := TIBDatabase.Create(nil);
  D.DatabaseName := TempDir + 'dialect3.fdb';
  D.Params.Add('user_name=SYSDBA');
  D.LoginPrompt := False;
  D.Connected := True;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := D;
  T.StartTransaction;
  S := TIBSQL.Create(nil);
  S.Database := D;
  S.Transaction := T;
  Run('create table RODZAJE (MALA smallint, LICZBA integer, DUZA bigint, KURS double precision, ' +
    'KWOTA numeric(9,2), SALDO numeric(18,4), DOKLADNA numeric(18,6), NAZWA varchar(20), ZNAK char(3), ' +
    'CHWILA timestamp, DZIEN date, GODZINA time, OPIS blob sub_type 1, DANE blob, JEST boolean)');
  Run('create table KLIENCI (ID integer not null primary key, NAZWA varchar(20), REGION varchar(10))');
  Run('create table FAKTURY (NR integer not null primary key, ID integer, ROK integer, OPIS blob sub_type 1)');
  Run('create table POZYCJE (NR integer not null, TOWAR varchar(20), REGION varchar(10))');
  T.Commit;
  T.StartTransaction;
  Run('insert into KLIENCI values (1, ''Alfa'', ''N'')');
  Run('insert into KLIENCI values (2, ''Beta'', ''S'')');
  Run('insert into KLIENCI values (3, ''Gamma'', ''N'')');
  Run('insert into FAKTURY values (10, 1, 2024, ''pierwsza'')');
  Run('insert into FAKTURY values (11, 1, 2023, null)');
  Run('insert into FAKTURY values (12, 1, 2024, null)');
  Run('insert into FAKTURY values (20, 2, 2024, null)');
  Run('insert into POZYCJE values (10, ''papier'', ''N'')');
  Run('insert into POZYCJE values (20, ''toner'', ''S'')');
  Run('insert into POZYCJE values (30, ''tusz'', ''N'')');
  T.Commit;

  // Each column's class, and the classes it belongs to.
  Kinds := TIBQuery.Create(nil);
  Kinds.Database := D;
  Kinds.Transaction := T;
  Kinds.SQL.Text := 'select * from RODZAJE';
  Kinds.Open;
  for I := 0 to Kinds.FieldCount - 1 do
  begin
    F := Kinds.Fields[I];
    WriteLn(F.FieldName, ' ', F.ClassName, ': TField ', F is TField, ', TStringField ', F is TStringField,
      ', TNumericField ', F is TNumericField, ', TIntegerField ', F is TIntegerField, ', TLargeintField ',
      F is TLargeintField, ', TFloatField ', F is TFloatField, ', TBCDField ', F is TBCDField,
      ', TDateTimeField ', F is TDateTimeField, ', TBlobField ', F is TBlobField);
  end;
  WriteLn('TSmallintField(MALA).Value on no row: ', TSmallintField(Kinds.FieldByName('MALA')).Value,
    ', TLargeintField(DUZA): ', (Kinds.FieldByName('DUZA') as TLargeintField).Value,
    ', TIBStringField(ZNAK): [', TIBStringField(Kinds.FieldByName('ZNAK')).Value, ']',
    ', TBooleanField(JEST): ', TBooleanField(Kinds.FieldByName('JEST')).Value);
  Kinds.Close;

  // Master and details.
  Master := TIBQuery.Create(nil);
  Master.Name := 'Klienci';
  Master.Database := D;
  Master.Transaction := T;
  Master.SQL.Text := 'select ID, NAZWA, REGION from KLIENCI order by ID';
  Link := TDataSource.Create(nil);
  Link.Name := 'dsKlienci';
  Link.Tag := 7;
  Link.DataSet := Master;
  Detail := TIBQuery.Create(nil);
  Detail.Database := D;
  Detail.Transaction := T;
  Detail.DataSource := Link;
  Detail.SQL.Text := 'select NR from FAKTURY where ID = :ID and ROK = :ROK order by NR';
  Detail.ParamByName('ROK').AsInteger := 2024;
  Lines := TIBDataSet.Create(nil);
  Lines.Database := D;
  Lines.Transaction := T;
  Lines.DataSource := Link;
  Lines.SelectSQL.Text := 'select TOWAR from POZYCJE where REGION = :REGION and NR >= :OD order by NR';
  Lines.ParamByName('OD').AsInteger := 20;
  WriteLn('TDataSource ', Link.Name, ' Tag ', Link.Tag, ', State before the master opens ', Ord(Link.State),
    ', the detail''s DataSource ', Detail.DataSource = Link);
  try
    Detail.Open;
  except
    on E: Exception do WriteLn('detail before its master: ', E.ClassName, ': ', E.Message);
  end;
  Master.Open;
  Detail.Open;
  Lines.Open;
  while not Master.Eof do
  begin
    ShowRow;
    Master.Next;
  end;
  Master.Locate('NAZWA', 'Beta', []);
  Write('Locate: ');
  ShowRow;
  Master.First;
  Write('First: ');
  ShowRow;
  Master.Last;
  Write('Last: ');
  ShowRow;
  Master.Prior;
  Write('Prior: ');
  ShowRow;
  Link.Enabled := False;
  Master.First;
  Detail.First;
  WriteLn('link disabled: master on ', Master.FieldByName('NAZWA').AsString, ', detail still on invoice ',
    Detail.FieldByName('NR').AsInteger, ', State ', Ord(Link.State));
  Link.Enabled := True;
  Write('link enabled again: ');
  ShowRow;
  Other := TDataSource.Create(nil);
  Other.DataSet := Detail;
  try
    Master.DataSource := Other;
  except
    on E: Exception do WriteLn('circular: ', E.ClassName, ': ', E.Message);
  end;
  WriteLn('State ', Ord(Link.State), ', Master.DataSource nil ', Master.DataSource = nil);

  // Blobs through streams.
  Detail.Close;
  Detail.DataSource := nil;
  Lines.Close;
  Lines.DataSource := nil;
  Lines.SelectSQL.Text := 'select NR, OPIS from FAKTURY where NR = :NR';
  Lines.ModifySQL.Text := 'update FAKTURY set OPIS = :OPIS where NR = :OLD_NR';
  Lines.ParamByName('NR').AsInteger := 10;
  Lines.Open;
  B := Lines.CreateBlobStream(Lines.FieldByName('OPIS'), bmRead);
  Text := '';
  B.Read(Text, B.Size);
  WriteLn(B.ClassName, ' is TStream ', B is TStream, ': [', Text, '] Size ', B.Size);
  B.Free;
  try
    Lines.CreateBlobStream(Lines.FieldByName('OPIS'), bmWrite);
  except
    on E: Exception do WriteLn('bmWrite while browsing: ', E.ClassName, ': ', E.Message);
  end;
  Lines.Edit;
  B := Lines.CreateBlobStream(Lines.FieldByName('OPIS'), bmWrite);
  WriteLn('bmWrite empties the blob: [', Lines.FieldByName('OPIS').AsString, ']');
  Text := 'druga wersja';
  B.WriteBuffer(Text, Length(Text));
  WriteLn('written [', Lines.FieldByName('OPIS').AsString, ']');
  B.Free;
  B := Lines.CreateBlobStream(Lines.FieldByName('OPIS'), bmReadWrite);
  B.Position := B.Size;
  Text := '!';
  B.Write(Text, 1);
  B.Free;
  Lines.Post;
  Lines.Close;
  Lines.Open;
  WriteLn('stored [', Lines.FieldByName('OPIS').AsWideString, ']');
  Lines.Close;
  Lines.SelectSQL.Text := 'select NR from POZYCJE where TOWAR = :TOWAR';
  Lines.ParamByName('TOWAR').AsWideString := 'toner';
  Lines.Open;
  WriteLn('AsWideString parameter: ', Lines.FieldByName('NR').AsInteger);
  Lines.Close;
  T.Commit;

  // TComponent, the environment, files.
  Master.Tag := 4;
  C := TComponent.Create(nil);
  C.Name := 'Pomocnik';
  C.Tag := -3;
  WriteLn('TComponent ', C.Name, ' ', C.Tag, ', TIBQuery ', Master.Name, ' Tag ', Master.Tag);
  C.Free;
  WriteLn('ISC_PASSWORD [', GetEnvironmentVariable('ISC_PASSWORD'), '], isc_password [',
    GetEnvironmentVariable('isc_password'), '], ORVIX_STORED_REGION [',
    GetEnvironmentVariable('ORVIX_STORED_REGION'), '], unset [', GetEnvironmentVariable('ORVIX_STORED_NONE'), ']');
  Mem := TMemIniFile.Create('X:\niezapisany.ini');
  Mem.WriteString('A', 'B', 'C');
  Mem.Free;
  WriteLn('TMemIniFile freed without UpdateFile: file ', FileExists('X:\niezapisany.ini'));
  Mem := TMemIniFile.Create('X:\zapisany.ini');
  Mem.WriteString('A', 'B', 'C');
  Mem.UpdateFile;
  Mem.Free;
  WriteLn('DeleteFile: ', FileExists('X:\zapisany.ini'), ' ', DeleteFile('X:\zapisany.ini'), ' ',
    FileExists('X:\zapisany.ini'), ' ', DeleteFile('X:\zapisany.ini'));
  Master.Free;
  Detail.Free;
  Lines.Free;
  Link.Free;
  Other.Free;
  S.Free;
  T.Free;
  D.Free;
end.
