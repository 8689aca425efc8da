program flow;
uses SysUtils;
var n: Integer; log: String;
procedure Step(k: Integer);
begin
  try
    if k = 2 then raise Exception.Create('two');
    log := log + IntToStr(k);
  finally
    log := log + '.';
  end;
end;
function Fact(k: Integer): Int64;
begin
  if k <= 1 then Exit(1);
  Result := k * Fact(k - 1);
end;
begin
  for n := 1 to 3 do
    try
      Step(n);
    except
      on E: Exception do log := log + '[' + E.Message + ']';
    end;
  WriteLn(log);
  WriteLn(Fact(20));
  n := 0;
  repeat Inc(n, 3) until n > 10;
  WriteLn(n);
  while n > 0 do begin Dec(n); if n mod 4 = 0 then Break; end;
  WriteLn(n);
  try
    n := StrToInt('abc');
  except
    on E: EConvertError do WriteLn('convert error');
  end;
end.
