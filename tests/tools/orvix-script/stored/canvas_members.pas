{ A chart and a label drawn with every member of the canvas, shapes running over the bitmap's edges,
  saved as PNG and BMP and compared, pixel by pixel, with the picture this program drew when it was
  written (canvas_members.png beside it, which the run gets as golden.png). When the drawing changes
  on purpose, the run's own canvas_members.png (left in the test's folder when the run fails) becomes
  the new picture. }
var
  Chart, Logo, Back, Golden: TBitmap;
  P: TPicture;
  C: TCanvas;
  I, X, Y, Differ, FirstX, FirstY, W, H: Integer;
  Values: array[0..5] of Integer;
begin
  Values[0] := 40; Values[1] := 75; Values[2] := 20; Values[3] := 90; Values[4] := 55; Values[5] := 130;

  Logo := TBitmap.Create;
  Logo.Width := 24; Logo.Height := 16;
  Logo.Canvas.Brush.Color := clYellow;
  Logo.Canvas.FillRect(Rect(0, 0, 24, 16));
  Logo.Canvas.Pen.Color := clRed;
  Logo.Canvas.Brush.Color := clRed;
  Logo.Canvas.Ellipse(4, 2, 20, 14);

  Chart := TBitmap.Create;
  Chart.Width := 320; Chart.Height := 200;
  C := Chart.Canvas;
  C.Brush.Color := clWhite;
  C.FillRect(Rect(0, 0, 320, 200));

  { frame and title }
  C.Brush.Color := clNavy;
  C.FrameRect(Rect(0, 0, 320, 200));
  C.Font.Name := 'DejaVu Sans';
  C.Font.Size := 11;
  C.Font.Color := clNavy;
  C.Font.Style := [fsBold];
  C.Brush.Style := bsClear;
  C.TextOut(10, 4, 'Sprzedaż 2024 – Łódź');
  W := C.TextWidth('Sprzedaż 2024 – Łódź');
  H := C.TextHeight('Sprzedaż 2024 – Łódź');
  WriteLn('title: ', W, ' x ', H, ', bold: ', fsBold in C.Font.Style, ', italic: ', fsItalic in C.Font.Style);

  { axes, dashed grid lines }
  C.Pen.Color := clBlack;
  C.Pen.Width := 2;
  C.MoveTo(30, 180); C.LineTo(310, 180);
  C.MoveTo(30, 180); C.LineTo(30, 30);
  C.Pen.Width := 1;
  C.Pen.Color := clGray;
  C.Pen.Style := psDash;
  for I := 1 to 3 do
  begin
    C.MoveTo(31, 180 - I * 40); C.LineTo(310, 180 - I * 40);
  end;
  C.Pen.Style := psDot;
  C.MoveTo(31, 50); C.LineTo(310, 50);
  C.Pen.Style := psSolid;

  { bars, the last one running over the bottom edge and the right one }
  C.Pen.Color := clBlack;
  C.Brush.Color := clTeal;
  for I := 0 to 4 do
    C.Rectangle(40 + I * 40, 180 - Values[I], 70 + I * 40, 180);
  C.Brush.Color := clMaroon;
  C.Rectangle(290, 180 - Values[5], 340, 230);

  { a line through the bar tops with a thick pen, and an outline of them }
  C.Pen.Color := clRed;
  C.Pen.Width := 3;
  C.Polyline([Point(55, 180 - Values[0]), Point(95, 180 - Values[1]), Point(135, 180 - Values[2]),
    Point(175, 180 - Values[3]), Point(215, 180 - Values[4]), Point(400, 20)]);
  C.Pen.Width := 1;

  { a pie chart across the top-right corner, a chord and an arc }
  C.Pen.Color := clBlack;
  C.Brush.Color := clLime;
  C.Pie(250, -30, 350, 70, 350, 20, 300, -30);
  C.Brush.Color := clFuchsia;
  C.Pie(250, -30, 350, 70, 300, -30, 250, 20);
  C.Brush.Color := clAqua;
  C.Chord(200, 40, 260, 80, 260, 60, 200, 60);
  C.Pen.Color := clPurple;
  C.Pen.Width := 4;
  C.Arc(120, 20, 200, 70, 200, 45, 120, 45);
  C.Pen.Width := 1;

  { a legend: a round-cornered box, a triangle over the left edge, an ellipse with an inside frame }
  C.Pen.Color := clBlack;
  C.Brush.Color := clSilver;
  C.RoundRect(40, 24, 110, 48, 12, 8);
  C.Brush.Color := clOlive;
  C.Polygon([Point(-20, 100), Point(20, 80), Point(20, 120)]);
  C.Pen.Style := psInsideFrame;
  C.Pen.Width := 5;
  C.Brush.Color := clYellow;
  C.Ellipse(230, 150, 330, 210);
  C.Pen.Style := psClear;
  C.Brush.Color := clGreen;
  C.Ellipse(0, 190, 20, 210);
  C.Pen.Style := psSolid;
  C.Pen.Width := 1;

  { the label: text in a box cut at the box, and italic underlined text }
  C.Font.Style := [fsItalic, fsUnderline];
  C.Font.Size := 8;
  C.Font.Color := clBlack;
  C.Brush.Color := $F0FBFF; { cream }
  C.TextRect(Rect(120, 100, 200, 114), 122, 101, 'Zażółć gęślą jaźń, etykieta za długa');
  C.Font.Style := [fsStrikeOut];
  C.Brush.Style := bsClear;
  C.TextOut(122, 116, 'stara cena');
  C.Font.Style := [];
  WriteLn('label: ', C.TextWidth('Zażółć gęślą jaźń'), ' x ', C.TextHeight('Zażółć'));

  { pictures: drawn, stretched (mirrored too) and copied from the logo and from the chart itself }
  C.Draw(240, 88, Logo);
  C.Draw(-10, 150, Logo);
  C.StretchDraw(Rect(40, 130, 88, 162), Logo);
  C.StretchDraw(Rect(136, 162, 88, 130), Logo);
  C.CopyRect(Rect(140, 130, 180, 150), Logo.Canvas, Rect(0, 0, 40, 20));
  C.CopyRect(Rect(180, 130, 220, 150), C, Rect(40, 130, 80, 150));

  { flood fills: the chord's inside by its border, a bar's surface by its colour }
  C.Brush.Color := clNavy;
  C.FloodFill(230, 50, clBlack, fsBorder);
  C.Brush.Color := clYellow;
  C.FloodFill(50, 170, clTeal, fsSurface);
  C.FloodFill(400, 400, clTeal, fsSurface);

  { pixels, one outside }
  C.Pixels[5, 195] := clRed;
  C.Pixels[-1, 5] := clRed;
  WriteLn('pixels: ', C.Pixels[5, 195] = clRed, ' ', C.Pixels[400, 5]);

  Chart.SaveToFile('canvas_members.png');
  Chart.SaveToFile('canvas_members.bmp');

  { what was saved reads back the same, and equals the golden picture }
  P := TPicture.Create;
  P.LoadFromFile('canvas_members.png');
  Back := TBitmap.Create;
  Back.LoadFromFile('canvas_members.bmp');
  Golden := TBitmap.Create;
  Golden.LoadFromFile('golden.png');
  WriteLn('saved: ', P.Bitmap.Width, ' x ', P.Bitmap.Height, ', golden: ', Golden.Width, ' x ', Golden.Height);
  Differ := 0; FirstX := -1; FirstY := -1;
  for Y := 0 to Chart.Height - 1 do
    for X := 0 to Chart.Width - 1 do
      if (P.Bitmap.Canvas.Pixels[X, Y] <> Chart.Canvas.Pixels[X, Y]) or
         (Back.Canvas.Pixels[X, Y] <> Chart.Canvas.Pixels[X, Y]) or
         (Golden.Canvas.Pixels[X, Y] <> Chart.Canvas.Pixels[X, Y]) then
      begin
        if Differ = 0 then begin FirstX := X; FirstY := Y; end;
        Differ := Differ + 1;
      end;
  WriteLn('pixels differing from the saved files and the golden picture: ', Differ);
  if Differ > 0 then
    WriteLn('first at ', FirstX, ',', FirstY, ': drawn ', IntToHex(Chart.Canvas.Pixels[FirstX, FirstY], 6),
      ', golden ', IntToHex(Golden.Canvas.Pixels[FirstX, FirstY], 6));
  Golden.Free; Back.Free; P.Free; Chart.Free; Logo.Free;
end.
