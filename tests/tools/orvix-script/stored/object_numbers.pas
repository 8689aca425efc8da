{ A reference number kept past Free, through an Integer, a Variant or the function library's
  result, names the freed object alone: the object that takes its place later is never read,
  cleared or set through it (GetProp, SetProp, member calls, a query's SQL), and a cast of a
  number is checked as an assignment is. Equal objects compare equal whichever way they were reached. }
var
  DB: TIBDatabase;
  T: TIBTransaction;
  Q, R: TIBQuery;
  B, C: TBitmap;
  L, M: TStringList;
  N, K: Integer;
  V: Variant;
begin
  B := QRGetBitmap('ORVIX');
  N := Integer(B);
  V := B;
  K := V;
  WriteLn('the same bitmap: ', TBitmap(N) = B, ' ', TBitmap(K) = B, ' ', TBitmap(V) = B, ' ', N = K, ' ',
    GetProp(N, 'Width') = B.Width);
  B.Free;
  C := TBitmap.Create;
  C.Width := 7;
  WriteLn('the new bitmap: ', Integer(C) <> N, ' ', GetProp(C, 'Width'));
  { GetProp and SetProp swallow every error: the freed number gives Null and sets nothing. }
  WriteLn('GetProp of the freed number is Null: ', VarIsNull(GetProp(N, 'Width')));
  SetProp(K, 'Width', 99);
  try
    WriteLn(TBitmap(V).Width);
  except
    WriteLn('through the Variant: ', ExceptionClassName);
  end;
  WriteLn('the new bitmap kept: ', C.Width);
  C.Free;

  L := TStringList.Create;
  L.Add('stara');
  V := L;
  K := V;
  L.Free;
  M := TStringList.Create;
  M.Add('nowa');
  try
    TStringList(K).Clear;
  except
    WriteLn('Clear: ', ExceptionClassName, Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
  try
    L := K;
  except
    WriteLn('assigned: ', ExceptionClassName, Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
  WriteLn('the new list kept: ', M.Count, ' ', M[0]);
  M.Free;

  // A query reached through its number: the same query, and after Free not the one that follows.
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  T := TIBTransaction.Create(nil);
  T.DefaultDatabase := DB;
  DB.Connected := True;
  Q := TIBQuery.Create(nil);
  Q.Database := DB;
  Q.Transaction := T;
  N := Integer(Q);
  V := Q;
  TIBQuery(N).SQL.Text := 'select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = ''KONTRAHENT''';
  TIBQuery(V).Open;
  WriteLn('the same query: ', TIBQuery(N) = Q, ' ', TIBQuery(V) = Q, ' ', TIBQuery(N).Fields[0].AsInteger, ' ', Q.Active);
  Q.Free;
  R := TIBQuery.Create(nil);
  R.Database := DB;
  R.SQL.Text := 'select 1 from RDB$DATABASE';
  try
    TIBQuery(N).SQL.Text := 'delete from KONTRAHENT';
  except
    WriteLn('through the Integer: ', ExceptionClassName, Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
  try
    TIBQuery(V).Close;
  except
    WriteLn('through the Variant: ', ExceptionClassName);
  end;
  try
    WriteLn(TIBSQL(Integer(R)).SQL.Text);
  except
    WriteLn('another class: ', ExceptionClassName, Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
  WriteLn('the new query kept: ', R.SQL[0]);
  R.Free;
  T.Free;
  DB.Free;
end.
