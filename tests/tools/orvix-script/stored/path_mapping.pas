{ Files of the basic classes named by CRM paths, on a mapped drive and a mapped share: each lands
  where FileExists finds it, and each is read back from there. }
var
  L: TStringList;
  M: TMemoryStream;
  F: TFileStream;
  I: TIniFile;
  B: TBitmap;
  Pic: TPicture;
  Roots: array[0..1] of String;
  P: String;
  k: Integer;
begin
  Roots[0] := 'X:\raporty\2025\';
  Roots[1] := '\\serwer\udzial\raporty\2025\';
  for k := 0 to 1 do
  begin
    P := Roots[k];
    WriteLn(P);
    WriteLn('  ForceDirectories: ', ForceDirectories(P));
    L := TStringList.Create;
    L.Add('Zestawienie;Kwota');
    L.Add('Łódź;12,50');
    L.SaveToFile(P + 'zestawienie.csv');
    WriteLn('  TStringList.SaveToFile: ', FileExists(P + 'zestawienie.csv'));
    L.Clear;
    L.LoadFromFile(P + 'zestawienie.csv');
    WriteLn('  TStringList.LoadFromFile: ', L.Count, ' ', L[1]);

    M := TMemoryStream.Create;
    L.SaveToStream(M);
    M.SaveToFile(P + 'kopia.bin');
    WriteLn('  TMemoryStream.SaveToFile: ', FileExists(P + 'kopia.bin'));
    M.Clear;
    M.LoadFromFile(P + 'kopia.bin');
    WriteLn('  TMemoryStream.LoadFromFile: ', M.Size);
    M.Free;

    F := TFileStream.Create(P + 'strumien.txt', fmCreate);
    L.SaveToStream(F);
    F.Free;
    WriteLn('  TFileStream.Create(fmCreate): ', FileExists(P + 'strumien.txt'));
    F := TFileStream.Create(P + 'strumien.txt', fmOpenRead);
    WriteLn('  TFileStream.Create(fmOpenRead): ', F.Size);
    F.Free;
    L.Free;

    I := TIniFile.Create(P + 'ustawienia.ini');
    I.WriteString('Raport', 'Miesiac', '2025-03');
    I.Free;
    WriteLn('  TIniFile.Create: ', FileExists(P + 'ustawienia.ini'));
    I := TIniFile.Create(P + 'ustawienia.ini');
    WriteLn('  TIniFile.ReadString: ', I.ReadString('Raport', 'Miesiac', 'brak'));
    I.Free;

    B := TBitmap.Create;
    B.Width := 5;
    B.Height := 3;
    B.SaveToFile(P + 'obraz.bmp');
    B.Free;
    WriteLn('  TBitmap.SaveToFile: ', FileExists(P + 'obraz.bmp'));
    Pic := TPicture.Create;
    Pic.LoadFromFile(P + 'obraz.bmp');
    WriteLn('  TPicture.LoadFromFile: ', Pic.Bitmap.Width, ' x ', Pic.Bitmap.Height);
    Pic.SaveToFile(P + 'obraz.png');
    WriteLn('  TPicture.SaveToFile: ', FileExists(P + 'obraz.png'));
    Pic.Free;
  end;
  try
    L := TStringList.Create;
    L.SaveToFile('Q:\niezmapowany\plik.txt');
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  L.Free;
end.
