program objectcasts;
// An object's number (NativeInt(Obj), a cast back to the class) names the object itself: the cast
// compares equal to the original, reaches the same object and keeps comparing equal however it
// was reached; nil is 0.
uses Classes, SysUtils;
var
  L, M: TStringList; O: TObject; N, K: NativeInt;

procedure Fill(aList: TStringList; const aText: String);
begin
  aList.Add(aText);
end;

function Same(aObject: TObject): TObject;
begin
  Result := aObject;
end;

begin
  L := TStringList.Create;
  M := TStringList.Create;
  N := NativeInt(L);
  K := NativeInt(M);
  WriteLn(TStringList(N) = L, ' ', TObject(N) = L, ' ', TStringList(N) = M, ' ', N = K, ' ', N = NativeInt(L));
  TStringList(N).Add('a');
  Fill(TStringList(N), 'b');
  WriteLn(L.Count, ' ', TStringList(N).Count, ' ', TStringList(N)[1], ' ', M.Count);
  O := L;
  WriteLn(TStringList(O) = L, ' ', NativeInt(O) = N, ' ', Same(TStringList(N)) = O, ' ', NativeInt(Same(L)) = N);
  WriteLn(TStringList(O).Count, ' ', (O as TStringList).Count, ' ', O is TStringList);
  O := TObject(NativeInt(0));
  WriteLn(O = nil, ' ', Assigned(O), ' ', NativeInt(O), ' ', NativeInt(nil));
  M.AddObject('l', L);
  WriteLn(M.Objects[0] = L, ' ', NativeInt(M.Objects[0]) = N, ' ', M.IndexOfObject(TObject(N)));
  M.Free;
  L.Free;
end.
