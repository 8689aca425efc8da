{ The oracle of dataset_after_scroll.pas: the same steps on Free Pascal's fcl-db (TBufDataset),
  whose log of the dataset events is what the stored program must print. }
program dataset_after_scroll_fcldb;
{$mode delphi}
uses SysUtils, Classes, Variants, DB, BufDataset;

type
  TLog = class
    procedure Log(const What: String; DataSet: TDataSet);
    procedure DoBeforeOpen(DataSet: TDataSet);
    procedure DoAfterOpen(DataSet: TDataSet);
    procedure DoBeforeInsert(DataSet: TDataSet);
    procedure DoAfterInsert(DataSet: TDataSet);
    procedure DoNewRecord(DataSet: TDataSet);
    procedure DoBeforeEdit(DataSet: TDataSet);
    procedure DoAfterEdit(DataSet: TDataSet);
    procedure DoBeforePost(DataSet: TDataSet);
    procedure DoAfterPost(DataSet: TDataSet);
    procedure DoBeforeDelete(DataSet: TDataSet);
    procedure DoAfterDelete(DataSet: TDataSet);
    procedure DoAfterScroll(DataSet: TDataSet);
  end;

procedure TLog.Log(const What: String; DataSet: TDataSet);
begin
  WriteLn('  ', What, ' state ', Ord(DataSet.State));
end;

procedure TLog.DoBeforeOpen(DataSet: TDataSet); begin Log('BeforeOpen', DataSet); end;
procedure TLog.DoAfterOpen(DataSet: TDataSet); begin Log('AfterOpen', DataSet); end;
procedure TLog.DoBeforeInsert(DataSet: TDataSet); begin Log('BeforeInsert', DataSet); end;
procedure TLog.DoAfterInsert(DataSet: TDataSet); begin Log('AfterInsert', DataSet); end;
procedure TLog.DoNewRecord(DataSet: TDataSet); begin Log('OnNewRecord', DataSet); end;
procedure TLog.DoBeforeEdit(DataSet: TDataSet); begin Log('BeforeEdit', DataSet); end;
procedure TLog.DoAfterEdit(DataSet: TDataSet); begin Log('AfterEdit', DataSet); end;
procedure TLog.DoBeforePost(DataSet: TDataSet); begin Log('BeforePost', DataSet); end;
procedure TLog.DoAfterPost(DataSet: TDataSet); begin Log('AfterPost', DataSet); end;
procedure TLog.DoBeforeDelete(DataSet: TDataSet); begin Log('BeforeDelete', DataSet); end;
procedure TLog.DoAfterDelete(DataSet: TDataSet); begin Log('AfterDelete', DataSet); end;

procedure TLog.DoAfterScroll(DataSet: TDataSet);
begin
  if DataSet.State = dsBrowse then
    WriteLn('  AfterScroll ID ', DataSet.FieldByName('ID').AsString, ' Bof ', DataSet.Bof, ' Eof ', DataSet.Eof)
  else
    WriteLn('  AfterScroll state ', Ord(DataSet.State));
end;

procedure Bind(D: TDataSet; L: TLog);
begin
  D.BeforeOpen := L.DoBeforeOpen;
  D.AfterOpen := L.DoAfterOpen;
  D.BeforeInsert := L.DoBeforeInsert;
  D.AfterInsert := L.DoAfterInsert;
  D.OnNewRecord := L.DoNewRecord;
  D.BeforeEdit := L.DoBeforeEdit;
  D.AfterEdit := L.DoAfterEdit;
  D.BeforePost := L.DoBeforePost;
  D.AfterPost := L.DoAfterPost;
  D.BeforeDelete := L.DoBeforeDelete;
  D.AfterDelete := L.DoAfterDelete;
  D.AfterScroll := L.DoAfterScroll;
end;

var
  L: TLog;
  D, E: TBufDataset;
  B: TBookmark;
  Data: String;
  N: Integer;
  Found: Boolean;
begin
  L := TLog.Create;
  Data := GetTempFileName;
  D := TBufDataset.Create(nil);
  D.FieldDefs.Add('ID', ftInteger);
  D.FieldDefs.Add('NAZWA', ftString, 20);
  D.CreateDataset;
  D.AppendRecord([1, 'a']);
  D.AppendRecord([2, 'b']);
  D.AppendRecord([3, 'c']);
  D.MergeChangeLog;
  D.SaveToFile(Data);
  D.Close;
  D.FileName := Data;
  Bind(D, L);

  WriteLn('Open');
  D.Open;
  WriteLn('First');
  D.First;
  WriteLn('Next');
  D.Next;
  WriteLn('Next');
  D.Next;
  WriteLn('Next on the last row');
  D.Next;
  WriteLn('Next at Eof');
  D.Next;
  WriteLn('Prior');
  D.Prior;
  WriteLn('MoveBy(0) ', D.MoveBy(0));
  WriteLn('MoveBy(-5)');
  N := D.MoveBy(-5);
  WriteLn('  moved ', N);
  WriteLn('Prior at Bof');
  D.Prior;
  WriteLn('MoveBy(2)');
  N := D.MoveBy(2);
  WriteLn('  moved ', N);
  WriteLn('Last');
  D.Last;
  WriteLn('Locate found');
  Found := D.Locate('ID', 2, []);
  WriteLn('  found ', Found);
  WriteLn('Locate not found');
  Found := D.Locate('ID', 9, []);
  WriteLn('  found ', Found, ' on ', D.FieldByName('ID').AsString);
  WriteLn('Lookup');
  WriteLn('  ', VarToStr(D.Lookup('ID', 3, 'NAZWA')), ' on ', D.FieldByName('ID').AsString);
  WriteLn('GetBookmark, First, GotoBookmark');
  B := D.GetBookmark;
  D.First;
  D.GotoBookmark(B);
  D.FreeBookmark(B);
  WriteLn('RecNo := 3');
  D.RecNo := 3;
  WriteLn('Edit, Post');
  D.Edit;
  D.FieldByName('NAZWA').AsString := 'cc';
  D.Post;
  WriteLn('Edit, First');
  D.Edit;
  D.FieldByName('NAZWA').AsString := 'aa';
  D.First;
  WriteLn('Append');
  D.Append;
  D.FieldByName('ID').AsInteger := 4;
  WriteLn('Post');
  D.Post;
  WriteLn('Insert, Cancel');
  D.Insert;
  D.Cancel;
  WriteLn('Last');
  D.Last;
  WriteLn('Delete');
  D.Delete;
  WriteLn('Refresh');
  D.MergeChangeLog;
  D.Refresh;

  E := TBufDataset.Create(nil);
  E.FieldDefs.Add('ID', ftInteger);
  Bind(E, L);
  WriteLn('Open empty');
  E.CreateDataset;
  WriteLn('First empty');
  E.First;
  WriteLn('Last empty');
  E.Last;
  WriteLn('Next empty');
  E.Next;
  WriteLn('Prior empty');
  E.Prior;
  E.Free;
  D.Free;
  DeleteFile(Data);
  L.Free;
end.
