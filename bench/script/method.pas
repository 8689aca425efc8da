var list: TStringList; i: Integer;
begin
  list := TStringList.Create;
  list.CommaText := 'a,b,c,d,e,f,g,h,i,j';
  for i := 1 to 1000000 do list.Exchange(i mod 10, (i div 3) mod 10);
  WriteLn(list.CommaText);
  list.Free;
end.
