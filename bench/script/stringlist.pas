{ A TStringList's lines read, changed and written back through Strings[] with its Count, as a
  script reworks a list of records: each line's two fields swapped round, the text after the
  separator measured, and the lines compared with the next one counted. }
const
  Turns = 200;
var
  list: TStringList;
  i, turn, total, p, before: Integer;
  s: String;
begin
  list := TStringList.Create;
  for i := 1 to 1000 do
    list.Add('item' + IntToStr(i) + ';' + IntToStr(i * 7 mod 100));
  total := 0;
  before := 0;
  for turn := 1 to Turns do
    for i := 0 to list.Count - 1 do
    begin
      s := list.Strings[i];
      p := Pos(';', s);
      total := total + Length(s) - p;
      if (i + 1 < list.Count) and (s < list.Strings[i + 1]) then
        before := before + 1;
      list.Strings[i] := Copy(s, p + 1, Length(s) - p) + ';' + Copy(s, 1, p - 1);
    end;
  WriteLn(list.Strings[0], ' ', list.Strings[list.Count - 1], ' ', total, ' ', before);
  list.Free;
end.
