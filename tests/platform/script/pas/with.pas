// with: members of the object come first, then the enclosing scopes; nested and listed
// objects, the object evaluated once, methods, properties and default properties inside.
var a, b: TStringList; Count, calls: Integer; Text: String;
function Pick(l: TStringList): TStringList;
begin
  Inc(calls);
  Result := l;
end;
procedure Fill(l: TStringList; const prefix: String);
var i: Integer;
begin
  with l do
    for i := 1 to 3 do Add(prefix + IntToStr(i));
end;
begin
  a := TStringList.Create; b := TStringList.Create;
  Count := -1; Text := 'outer';
  Fill(a, 'a'); Fill(b, 'b');
  with a do begin
    WriteLn(Count, ' ', Strings[0], ' ', a[1]);
    Delete(0);
    Sorted := True;
    Add('a0');
    WriteLn(CommaText, ' ', IndexOf('a3'));
  end;
  WriteLn(Count, ' ', Text);
  with a, b do WriteLn(Count, ' ', CommaText, ' ', Names[0] = '');
  with a do
    with b do begin
      Add('b4');
      WriteLn(Count, ' ', a.Count);
    end;
  calls := 0;
  with Pick(b) do begin
    Clear; Add('x'); Add('y');
    WriteLn(calls, ' ', Count, ' ', Text = 'x' + #13#10 + 'y' + #13#10);
  end;
  with b do Values['k'] := 'v';
  WriteLn(b.Values['k'], ' ', b.Count);
  a.Free; b.Free;
  try
    with a do Add('freed');
  except
    on E: EAccessViolation do WriteLn('EAccessViolation');
  end;
end.
