// An object's number (Integer(Obj)) names that object alone: a cast of it back is checked as an
// assignment is, compares equal to the object however it was reached, and once the object is freed
// it names nothing, also when a new object takes the freed one's place (through an Integer, an
// Int64 or a Variant alike).
var
  L, M, Back: TStringList; O: TObject; N, K: Integer; Q: Int64; V: Variant; E: Exception;

procedure Show(const aWhat: String);
begin
  WriteLn(aWhat, ': ', ExceptionClassName, ': ', ExceptionMessage);
end;

begin
  L := TStringList.Create;
  N := Integer(L);
  Q := Int64(L);
  V := L;
  K := V;
  WriteLn(N > 0, ' ', N = Q, ' ', N = K, ' ', N = Integer(V), ' ', Integer(nil), ' ', Integer(TStringList(N)) = N);
  Back := TStringList(N);
  WriteLn(Back = L, ' ', TStringList(K) = L, ' ', TObject(Q) = L, ' ', TStringList(V) = L, ' ', Back = TStringList(V));
  Back.Add('a');
  TStringList(K).Add('b');
  WriteLn(L.Count, ' ', L[1], ' ', TStringList(V).Count);
  M := TStringList.Create;
  WriteLn(Integer(M) <> N, ' ', TStringList(Integer(M)) = L);
  // Another class: the cast names the class it wanted.
  try
    E := Exception(N);
  except
    Show('a list as an Exception');
  end;
  try
    E := N;
  except
    Show('assigned');
  end;
  // Freed: a new object in the freed place is not reached through any of the old numbers.
  L.Free;
  L := TStringList.Create;
  L.Add('new');
  try
    TStringList(N).Clear;
  except
    Show('Clear through the Integer');
  end;
  try
    WriteLn(TStringList(K).Count);
  except
    Show('Count through the Integer from the Variant');
  end;
  try
    O := TObject(Q);
  except
    Show('the Int64');
  end;
  try
    Back := N;
  except
    Show('assigned');
  end;
  try
    TStringList(V).Add('x');
  except
    Show('the Variant');
  end;
  try
    Back.Add('x');
  except
    Show('the old cast');
  end;
  WriteLn(L.Count, ' ', L[0], ' ', Integer(L) <> N);
  M.Free;
  L.Free;
end.
