{ QRGetBitmap's bitmap saved to a PNG and a BMP file, read back and freed. }
var
  QR, Back: TBitmap;
  P: TPicture;
  x, y, Dark, Same: Integer;
begin
  QR := QRGetBitmap('https://orvix.example/zamowienie/78', 0, 3);
  WriteLn('bitmap: ', QR.Width, ' x ', QR.Height);
  Dark := 0;
  for y := 0 to QR.Height - 1 do
    for x := 0 to QR.Width - 1 do
      if QR.Canvas.Pixels[x, y] = clBlack then
        Dark := Dark + 1;
  WriteLn('corner dark: ', QR.Canvas.Pixels[12, 12] = clBlack, ', quiet zone light: ', QR.Canvas.Pixels[0, 0] = clWhite);
  QR.SaveToFile('qr.png');
  QR.SaveToFile('qr.bmp');

  Back := TBitmap.Create;
  Back.LoadFromFile('qr.bmp');
  Same := 0;
  for y := 0 to Back.Height - 1 do
    for x := 0 to Back.Width - 1 do
      if Back.Canvas.Pixels[x, y] = QR.Canvas.Pixels[x, y] then
        Same := Same + 1;
  WriteLn('bmp: ', Back.Width, ' x ', Back.Height, ', every pixel the same: ', Same = QR.Width * QR.Height);

  P := TPicture.Create;
  P.LoadFromFile('qr.png');
  Same := 0;
  for y := 0 to P.Bitmap.Height - 1 do
    for x := 0 to P.Bitmap.Width - 1 do
      if P.Bitmap.Canvas.Pixels[x, y] = QR.Canvas.Pixels[x, y] then
        Same := Same + 1;
  WriteLn('png: ', P.Bitmap.Width, ' x ', P.Bitmap.Height, ', every pixel the same: ', Same = QR.Width * QR.Height,
    ', dark modules drawn: ', Dark > 0);

  P.Free;
  Back.Free;
  QR.Free;
  WriteLn('freed');
end.
