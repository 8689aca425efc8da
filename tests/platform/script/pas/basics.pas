// Not in the fpc corpus: uses the engine's Polish settings (decimal comma in Format/VarToStr) and TStringList.
program a;
type TC = (red, green, blue);
var i, j: Integer; s: String; d: Double; b: Boolean; arr: array of Integer; st: array[1..3] of String;
    c: TC; sl: TStringList; v: Variant;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n-1) + Fib(n-2);
end;
procedure Swap(var x, y: Integer);
var t: Integer;
begin t := x; x := y; y := t; end;
function Outer(n: Integer): Integer;
  function Inner(k: Integer): Integer;
  begin Result := k * n; end;
begin Result := Inner(3) + 1; end;
begin
  WriteLn('fib ', Fib(20));
  i := 1; j := 2; Swap(i, j); WriteLn(i, ' ', j);
  WriteLn(Outer(5));
  i := MaxInt; i := i + 1; WriteLn(i);
  d := 1.5; WriteLn(d); WriteLn(d:10:2, '|', 2.5:0:0);
  s := 'abc'; s := s + 'def'; WriteLn(s, ' ', Length(s), ' ', s[2], ' ', Copy(s, 2, 3));
  SetLength(arr, 5); for i := 0 to High(arr) do arr[i] := i * i; WriteLn(arr[4]);
  st[2] := 'x'; WriteLn(st[2], Length(st));
  c := green; WriteLn(c, ' ', Ord(c));
  case s of 'abcdef': WriteLn('case str'); else WriteLn('no'); end;
  case i of 0..4: WriteLn('low'); 5: WriteLn('five'); end;
  b := i in [1, 3, 5]; WriteLn(b);
  try
    i := 0; j := 10 div i;
  except
    on E: Exception do WriteLn('caught ', E.ClassName, ': ', E.Message);
  end;
  try
    try raise Exception.Create('boom'); finally WriteLn('finally'); end;
  except WriteLn('outer ', ExceptionMessage); end;
  sl := TStringList.Create;
  sl.Add('b'); sl.Add('a'); sl.Sorted := True; WriteLn(sl.CommaText, ' ', sl.Count, ' ', sl[0]);
  sl.Free;
  v := 5; v := v + 2.5; WriteLn(VarToStr(v));
  v := Null; WriteLn(VarIsNull(v), ' ', v = Null);
  WriteLn(Format('%d-%s-%.2f', [42, 'x', 3.14159]));
  i := 0;
  while True do begin Inc(i); if i > 10 then Break; if Odd(i) then Continue; end;
  WriteLn(i);
  repeat Dec(i) until i = 0;
  WriteLn(UpperCase('abc'), ' ', IntToStr(-5), ' ', StrToIntDef('x', 7));
end.
