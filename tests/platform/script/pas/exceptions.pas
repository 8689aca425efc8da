program exceptions;
var log: String;
procedure Fail(const msg: String);
begin
  raise EConvertError.Create(msg);
end;
function Guarded(n: Integer): Integer;
begin
  Result := 0;
  try
    try
      if n = 0 then Fail('zero');
      Result := 100 div n;
    finally
      log := log + 'f' + IntToStr(n) + ';';
    end;
  except
    on E: EConvertError do begin Result := -1; log := log + 'conv:' + E.Message + ';'; end;
    on E: Exception do begin Result := -2; log := log + E.ClassName + ';'; end;
  end;
end;
procedure Reraise;
begin
  try
    Fail('inner');
  except
    log := log + 'seen;';
    raise;
  end;
end;
var i: Integer;
begin
  WriteLn(Guarded(4), ' ', Guarded(0));
  try Reraise; except on E: Exception do WriteLn('reraised ', E.Message); end;
  for i := 1 to 3 do
    try
      if i = 2 then Continue;
      log := log + 'i' + IntToStr(i) + ';';
    finally
      log := log + 'fin;';
    end;
  WriteLn(log);
  try
    i := StrToInt('12x');
  except
    WriteLn(ExceptionClassName, ': ', ExceptionMessage);
  end;
end.
