// What scripts keep of Delphi and the CRM's engine where Free Pascal differs: arguments worked out
// in the order written, Values[n] := '' deleting the line, lists sorted in the Windows collation
// (a letter with a diacritic right after its base letter, lower case first), Low(Int64) div -1
// raising whether the -1 is a variable or written out, a Variant's real overflow an EOverflow,
// and 0 / 0 of Variants an invalid operation as the x87 unit has it.
var
  counter: Integer;
  list: TStringList;
  q, minus: Int64;
  c: Currency;
  v, w: Variant;

function Next: Integer;
begin
  Inc(counter);
  Result := counter;
end;

procedure Show3(a, b, c: Integer);
begin
  WriteLn('arguments: ', a, ' ', b, ' ', c);
end;

begin
  counter := 0;
  Show3(Next, Next, Next);
  list := TStringList.Create;
  try
    list.Add('a=1');
    list.Add('b=2');
    list.Values['a'] := '';
    WriteLn('values: ', list.Count, ' ', list.Text = 'b=2'#13#10);
    list.Clear;
    list.Add('b');
    list.Add('B');
    list.Add(Chr(185));  // a with ogonek
    list.Add('a');
    list.Add('A');
    list.Add(Chr(165));  // A with ogonek
    list.Add('c');
    list.Sort;
    WriteLn('sorted: ', Ord(list[0][1]), ' ', Ord(list[1][1]), ' ', Ord(list[2][1]), ' ', Ord(list[3][1]), ' ',
      Ord(list[4][1]), ' ', Ord(list[5][1]), ' ', Ord(list[6][1]));
  finally
    list.Free;
  end;
  q := Low(Int64);
  minus := -1;
  try WriteLn(q div minus); except on E: Exception do WriteLn('div variable: ', E.ClassName); end;
  try WriteLn(q div -1); except on E: Exception do WriteLn('div literal: ', E.ClassName); end;
  try WriteLn(q mod -1); except on E: Exception do WriteLn('mod literal: ', E.ClassName); end;
  v := 1E308;
  w := 10.0;
  try v := v * w; WriteLn(v); except on E: Exception do WriteLn('Variant overflow: ', E.ClassName); end;
  v := 0;
  w := 0;
  try c := v / w; WriteLn(c); except on E: Exception do WriteLn('Variant 0 / 0: ', E.ClassName); end;
  w := 1;
  try c := w / v; WriteLn(c); except on E: Exception do WriteLn('Variant 1 / 0: ', E.ClassName); end;
end.
