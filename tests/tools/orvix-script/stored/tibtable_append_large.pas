{ An import appends to a large table through a TIBTable: Append and Post read no more of the table
  than the first row the TIBTable opened with (the server's own counter of the rows this connection
  read from the table says so), and the rows appended are then where IBX shows them: at the end,
  counted, found, once each, and written. }
var
  DB: TIBDatabase;
  T, TM: TIBTransaction;
  S: TIBSQL;
  Reads, Check: TIBQuery;
  Tab: TIBTable;
  n, Last, Appended: Integer;

{ The rows this connection has read from IMPORT_WPLAT in table order since it was made. }
function TableReads: Integer;
begin
  TM.StartTransaction;
  Reads.Open;
  Result := Reads.Fields[0].AsInteger;
  Reads.Close;
  TM.Commit;
end;

procedure Show(const What: String);
begin
  WriteLn(What, ': ID ', Tab.FieldByName('ID').AsString, ', RecNo ', Tab.RecNo, ', RecordCount ', Tab.RecordCount,
    ', Eof ', Tab.Eof, ', Bof ', Tab.Bof);
end;

procedure Add(Id: Integer);
begin
  Tab.Append;
  Tab.FieldByName('ID').AsInteger := Id;
  Tab.FieldByName('OPIS').AsString := 'wpłata ' + IntToStr(Id);
  Tab.Post;
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  DB.Connected := True;
  TM := TIBTransaction.Create(nil);
  TM.DefaultDatabase := DB;
  Reads := TIBQuery.Create(nil);
  Reads.Database := DB;
  Reads.Transaction := TM;
  Reads.SQL.Text := 'select coalesce(sum(R.MON$RECORD_SEQ_READS), 0) from MON$TABLE_STATS TS ' +
    'join MON$RECORD_STATS R on R.MON$STAT_ID = TS.MON$RECORD_STAT_ID ' +
    'join MON$ATTACHMENTS A on A.MON$STAT_ID = TS.MON$STAT_ID ' +
    'where A.MON$ATTACHMENT_ID = current_connection and TS.MON$TABLE_NAME = ''IMPORT_WPLAT''';
  S := TIBSQL.Create(nil);
  S.Database := DB;
  S.Transaction := T;
  T.StartTransaction;
  S.SQL.Text := 'create table IMPORT_WPLAT (ID integer not null primary key, OPIS varchar(30))';
  S.ExecQuery;
  T.Commit;
  T.StartTransaction;
  S.ParamCheck := False;
  S.SQL.Text := 'execute block as declare i integer = 1; begin while (i <= 20000) do begin ' +
    'insert into IMPORT_WPLAT values (:i, ''wiersz''); i = i + 1; end end';
  S.ExecQuery;
  T.Commit;

  Tab := TIBTable.Create(nil);
  Tab.Database := DB;
  Tab.Transaction := T;
  Tab.TableName := 'IMPORT_WPLAT';
  T.StartTransaction;
  Tab.Open;
  Add(20001);
  Add(20002);
  Add(20003);
  WriteLn('rows read by Open and three Append+Post: ', TableReads);
  Show('after Post');
  WriteLn('the rest of the table read: ', TableReads >= 20000);
  Tab.Next;
  Show('Next');
  Tab.Prior;
  Tab.Prior;
  Tab.Prior;
  Show('Prior x3');
  n := 0;
  Appended := 0;
  Tab.First;
  while not Tab.Eof do
  begin
    Inc(n);
    if Tab.FieldByName('ID').AsInteger > 20000 then Inc(Appended);
    Last := Tab.FieldByName('ID').AsInteger;
    Tab.Next;
  end;
  WriteLn('First..Eof: ', n, ' rows, ', Appended, ' appended, the last ', Last);
  WriteLn('Locate 12345: ', Tab.Locate('ID', 12345, []), ', RecNo ', Tab.RecNo);
  WriteLn('Locate 20002: ', Tab.Locate('ID', 20002, []), ', RecNo ', Tab.RecNo, ', ', Tab.FieldByName('OPIS').AsString);
  Tab.Last;
  Show('Last');
  Tab.Close;
  T.Commit;

  { An Append cancelled still counts every row, as IBX's Append fetched them; deleting an appended
    row moves to the row before it. }
  T.StartTransaction;
  Tab.Open;
  Tab.Append;
  Tab.Cancel;
  WriteLn('Append, Cancel: RecordCount ', Tab.RecordCount);
  Add(20004);
  Tab.Delete;
  Show('Append, Post, Delete');
  { A Refresh reads the table anew: the appended row once, in the table's own order. }
  Add(20005);
  Tab.Refresh;
  Show('Append, Post, Refresh');
  WriteLn('RecordCount after Refresh: ', Tab.RecordCount);
  Tab.Close;
  T.Commit;

  Check := TIBQuery.Create(nil);
  Check.Database := DB;
  Check.Transaction := T;
  Check.SQL.Text := 'select count(*), max(ID), min(OPIS) from IMPORT_WPLAT where ID > 20000';
  Check.Open;
  WriteLn('written: ', Check.Fields[0].AsInteger, ' rows up to ', Check.Fields[1].AsInteger, ', ',
    Check.Fields[2].AsString);
  Check.Close;
  T.Commit;
  Check.Free;
  Tab.Free;
  S.Free;
  Reads.Free;
  TM.Free;
  T.Free;
  DB.Free;
end.
