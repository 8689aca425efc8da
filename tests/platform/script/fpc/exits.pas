program exits;
uses SysUtils;
var log: String; i, total: Integer; flag: Boolean;

// Result set, then exit, then statements that must not run.
function Classify(n: Integer): Integer;
begin
  Result := -1;
  if n < 0 then Exit;
  Result := 0;
  if n = 0 then begin log := log + 'z'; Exit; end;
  Result := n * 10;
  if not ((n mod 2 = 0) or (n > 100)) then begin Result := Result + 1; log := log + 'o'; Exit; end;
  log := log + 'e';
  Result := Result + 2;
end;

// Exit with a value, and an if with its own else before the rest.
function Pick(a, b: Integer): Integer;
begin
  if a = b then Exit(0) else log := log + '<>';
  if not (a < b) and not (a > 2 * b) then Exit(1);
  if a > 2 * b then begin Result := 2; Exit end;
  Result := 3;
end;

procedure Step(k: Integer);
begin
  if k < 0 then Exit;
  log := log + IntToStr(k);
  if not odd(k) then begin log := log + '!'; Exit end;
  log := log + '?';
end;

// Exit from inside a try: the finally still runs, the rest does not.
function Guarded(n: Integer): Integer;
begin
  Result := 0;
  try
    if n > 5 then begin Result := n; Exit; end;
    Result := -n;
  finally
    log := log + 'f';
  end;
  Result := Result * 100;
end;

// Exit from inside loops: the loop and the rest of the routine end at once.
function FirstAbove(limit: Integer): Integer;
var k: Integer;
begin
  Result := -1;
  for k := 1 to 100 do
  begin
    while k > 50 do Exit;
    if k * k > limit then begin Result := k; Exit; end;
  end;
  Result := -2;
end;

function Countdown(n: Integer): Integer;
begin
  repeat
    Dec(n);
    if n = 3 then Exit(n * 7);
  until n <= 0;
  Result := n;
end;

// Deep recursion through the exit path.
function Depth(n: Integer): Integer;
begin
  if n = 0 then begin Result := 0; Exit end;
  Result := Depth(n - 1) + 1;
end;

function Truth(a, b: Boolean): Boolean;
begin
  if not (a and not b) then Exit(not (a xor b));
  Result := a or b;
end;

begin
  total := Depth(3);
  for i := -1 to 4 do Write(Classify(i), ' ');
  WriteLn(Classify(101), ' ', Classify(102), ' ', log);
  log := '';
  WriteLn(Pick(4, 4), ' ', Pick(5, 4), ' ', Pick(9, 4), ' ', Pick(3, 4), ' ', log);
  log := '';
  for i := -1 to 3 do Step(i);
  WriteLn(log);
  log := '';
  WriteLn(Guarded(3), ' ', Guarded(8), ' ', log);
  WriteLn(FirstAbove(10), ' ', FirstAbove(2000), ' ', FirstAbove(100000));
  WriteLn(Countdown(6), ' ', Countdown(2));
  WriteLn(Depth(5000));
  for flag := False to True do
    WriteLn(Truth(flag, False), ' ', Truth(flag, True));
  if total > 0 then begin WriteLn('end'); Exit; end;
  WriteLn('not reached');
end.
