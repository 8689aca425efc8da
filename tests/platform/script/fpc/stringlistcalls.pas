program stringlistcalls;
uses Classes, SysUtils;
// A TStringList's built-in methods and indexed properties called with one or two arguments, read
// and written (Strings[], Names[], Values[], ValueFromIndex[], Count, Add, Insert, Exchange,
// IndexOf, Delete) on lists held in variables and in an array, their Integer and text results
// used in expressions, and the errors of an index out of range, of an argument or a value that
// raises, and of a write to a sorted list, with the list left as it was.
var
  list: TStringList;
  lists: array[0..1] of TStringList;
  i, n, zero: Integer;
  s: string;

function Note(const t: string): string;
begin
  Write('[', t, ']');
  Result := t;
end;

procedure Show(l: TStringList);
var
  k: Integer;
begin
  Write(l.Count, ':');
  for k := 0 to l.Count - 1 do
    Write(' ', l.Strings[k]);
  WriteLn;
end;

// Arguments and a value that are var parameters.
procedure Through(var k: Integer; var t: string);
begin
  list.Strings[k] := t;
  t := list.Strings[k + 1];
  list.Exchange(k, k + 1);
  k := list.IndexOf(t) + list.Count;
end;

begin
  list := TStringList.Create;
  try
    s := list.Strings[0];
  except
    on E: Exception do WriteLn('empty ', E.ClassName);
  end;
  for i := 1 to 6 do
    Write(list.Add('k' + IntToStr(i) + '=v' + IntToStr(i * i)) * 10, ' ');
  WriteLn;
  list.Insert(2, 'first');
  list.Exchange(0, list.Count - 1);
  list.Strings[3] := list.Strings[3] + '!';
  WriteLn(list.IndexOf('first'), ' ', list.IndexOf('none'), ' ', list.Count + 100, ' ', list.Count * list.Count);
  WriteLn(list.Names[1], ' ', list.Values['k3'], ' ', list.ValueFromIndex[4], ' ', list.Values['none'], '.');
  list.Values['k2'] := 'changed';
  list.Values['k9'] := Note('new');
  WriteLn;
  for i := 0 to list.Count - 1 do
    WriteLn(i, ' ', list.Strings[i], ' ', Length(list.Strings[i]), ' ', list.Strings[i] < list.Strings[(i + 1) mod list.Count]);
  Show(list);
  n := 2;
  s := 'through';
  Through(n, s);
  WriteLn(n, ' ', s);
  Show(list);

  // Errors: the list stays as it was.
  try
    list.Strings[list.Count] := Note('x');
  except
    on E: Exception do WriteLn(' past the end ', E.ClassName);
  end;
  try
    WriteLn(list.Strings[-1]);
  except
    on E: Exception do WriteLn('before the start ', E.ClassName);
  end;
  zero := 0;
  try
    list.Strings[1] := 'y' + IntToStr(10 div zero);
  except
    on E: Exception do WriteLn(' value ', E.ClassName);
  end;
  try
    WriteLn(list.Strings[10 div zero]);
  except
    on E: Exception do WriteLn('index ', E.ClassName);
  end;
  try
    list.Strings[10 div zero] := 'q';
  except
    on E: Exception do WriteLn('written index ', E.ClassName);
  end;
  try
    list.Exchange(1, list.Count + 2);
  except
    on E: Exception do WriteLn('exchange ', E.ClassName);
  end;
  Show(list);

  // Lists in an array, one of them sorted.
  for n := 0 to 1 do
  begin
    lists[n] := TStringList.Create;
    for i := 0 to 4 do
      lists[n].Add(list.Strings[(i * 3 + n) mod list.Count]);
  end;
  lists[1].Sorted := True;
  for i := 0 to lists[0].Count - 1 do
    lists[0].Strings[i] := lists[1].Strings[lists[1].Count - 1 - i] + '/' + lists[0].Strings[i];
  Show(lists[0]);
  Show(lists[1]);
  try
    lists[1].Strings[0] := 'z';
  except
    on E: Exception do WriteLn('sorted ', E.ClassName);
  end;
  try
    lists[1].Insert(0, 'z');
  except
    on E: Exception do WriteLn('sorted insert ', E.ClassName);
  end;
  Show(lists[1]);
  lists[1].Delete(lists[1].IndexOf(lists[1].Strings[2]));
  Show(lists[1]);
  lists[0].Free;
  lists[1].Free;
  list.Delete(0);
  Show(list);
  list.Free;
end.
