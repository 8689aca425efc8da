{ A reference number kept past Free, through an Integer, a Variant or the function library's
  result, names the freed object alone: the object that takes its place later is never read,
  cleared or set through it (GetProp, SetProp, member calls), and a cast of a number is checked as
  an assignment is. Equal objects compare equal whichever way they were reached. }
var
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
  try
    WriteLn(GetProp(N, 'Width'));
  except
    WriteLn('GetProp: ', ExceptionClassName, Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
  try
    SetProp(K, 'Width', 99);
  except
    WriteLn('SetProp: ', ExceptionClassName, Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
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
end.
