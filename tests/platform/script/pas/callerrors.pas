program callerrors;
var flags: array of Boolean; a: array of Integer; i, x, y: Integer; log: String;
function Divide(p, q: Integer): Integer;
begin
  Result := p div q;
end;
function Sum3(p, q, r: Integer): Integer;
begin
  Result := p + q + r;
end;
procedure Bump(var v, w: Integer; by: Integer);
begin
  v := v + by;
  w := Divide(w, by);
end;
begin
  // An integer argument whose call raises: the outer call never runs, and later calls see clean frames.
  try
    WriteLn(Sum3(1, Divide(6, 0), 3));
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  WriteLn(Sum3(1, Divide(6, 2), 3), ' ', Sum3(Divide(10, 5), Divide(9, 3), Divide(-8, 2)));
  // A var argument updated before its callee raises keeps the update.
  x := 1; y := 10;
  try
    Bump(x, y, 0);
  except
    on E: EDivByZero do WriteLn('bump ', x, ' ', y, ' ', E.Message);
  end;
  Bump(x, y, 5); WriteLn(x, ' ', y);
  // Boolean elements out of range, written and read.
  SetLength(flags, 3);
  try
    flags[3] := True;
  except
    on E: ERangeError do log := log + 'write ' + E.Message + ';';
  end;
  try
    if flags[-1] then log := log + 'read true;';
  except
    on E: ERangeError do log := log + 'read ' + E.Message + ';';
  end;
  flags[2] := True;
  WriteLn(log, ' ', flags[0], ' ', flags[2]);
  // A loop condition that raises ends the loop at once.
  SetLength(a, 4);
  for i := 0 to 3 do a[i] := i * 10;
  i := 0;
  try
    while a[i] < 100 do i := i + 1;
  except
    on E: ERangeError do WriteLn('while stopped at ', i);
  end;
  i := 0;
  try
    repeat i := i + 1 until a[i] > 100;
  except
    on E: ERangeError do WriteLn('repeat stopped at ', i);
  end;
end.
