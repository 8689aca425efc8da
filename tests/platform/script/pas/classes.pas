// TList, memory and string streams, TStringList through streams, variant arrays of several
// dimensions with their bounds.
var l: TList; a, b: TStringList; m: TMemoryStream; s: TStringStream; v: Variant; i, j: Integer;
begin
  l := TList.Create;
  a := TStringList.Create; b := TStringList.Create;
  a.Add('first'); b.Add('second');
  WriteLn(l.Add(a), ' ', l.Add(b), ' ', l.Add(nil), ' ', l.Count);
  WriteLn(TStringList(l[1])[0], ' ', l.IndexOf(b), ' ', l.IndexOf(l), ' ', l[2] = nil);
  l.Exchange(0, 1); WriteLn(TStringList(l.First)[0], ' ', l.Last = nil);
  l.Move(2, 0); WriteLn(l[0] = nil, ' ', l.Remove(a), ' ', l.Count);
  l.Insert(0, a); l.Delete(1); WriteLn(l.Count, ' ', l.IndexOf(a), ' ', l.IndexOf(b));
  try
    l[5] := a;
  except
    on E: EListError do WriteLn('EListError: ', E.Message);
  end;
  l.Count := 4; WriteLn(l.Count, ' ', l[3] = nil);
  l.Clear; WriteLn(l.Count);
  l.Free;

  s := TStringStream.Create('abcdef');
  WriteLn(s.Size, ' ', s.Position, ' ', s.ReadString(2), ' ', s.Position);
  s.Seek(-1, soFromEnd); WriteLn(s.ReadString(10));
  s.Position := 2; s.WriteString('XYZW12'); WriteLn(s.DataString, ' ', s.Size);
  m := TMemoryStream.Create;
  WriteLn(m.CopyFrom(s, 0), ' ', m.Size, ' ', m.Position);
  m.Position := 0;
  a.Text := 'x' + #13#10 + 'y';
  a.SaveToStream(m); WriteLn(m.Size);
  m.Position := 0; b.LoadFromStream(m); WriteLn(b.Count, ' ', b[1]);
  m.Size := 3; WriteLn(m.Size, ' ', m.Position);
  m.Clear; WriteLn(m.Size);
  m.Free; s.Free; a.Free; b.Free;

  v := VarArrayCreate([1, 3, 0, 1], varVariant);
  WriteLn(VarArrayDimCount(v), ' ', VarArrayLowBound(v, 1), '..', VarArrayHighBound(v, 1), ' ',
          VarArrayLowBound(v, 2), '..', VarArrayHighBound(v, 2));
  for i := 1 to 3 do for j := 0 to 1 do v[i, j] := i * 10 + j;
  WriteLn(v[3, 1], ' ', v[1, 0], ' ', VarIsArray(v), ' ', VarType(v) = varArray or varVariant);
  v := VarArrayCreate([5, 7], varVariant); v[6] := 'x';
  WriteLn(VarArrayDimCount(v), ' ', VarArrayLowBound(v, 1), ' ', VarArrayHighBound(v, 1), ' ', v[6]);
  WriteLn(VarArrayDimCount(VarArrayOf([1, VarArrayOf([2, 3])])), ' ', VarArrayDimCount(5));
  try
    WriteLn(VarArrayHighBound(v, 2));
  except
    on E: EVariantError do WriteLn('EVariantError: ', E.Message);
  end;
  try
    v := VarArrayCreate([0, 1, 2], varVariant);
  except
    on E: EVariantError do WriteLn('EVariantError: ', E.Message);
  end;
end.
