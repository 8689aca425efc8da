program recursion;
var moves: Integer; memo: array[0..60] of Int64; i: Integer;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function FibMemo(n: Integer): Int64;
begin
  if n < 2 then Exit(n);
  if memo[n] <> 0 then Exit(memo[n]);
  Result := FibMemo(n - 1) + FibMemo(n - 2);
  memo[n] := Result;
end;
procedure Hanoi(n: Integer; src, dst, via: Char);
begin
  if n = 0 then Exit;
  Hanoi(n - 1, src, via, dst);
  Inc(moves);
  if n = 4 then WriteLn('move 4 ', src, '->', dst);
  Hanoi(n - 1, via, dst, src);
end;
function Ackermann(m, n: Integer): Integer;
begin
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ackermann(m - 1, 1)
  else Result := Ackermann(m - 1, Ackermann(m, n - 1));
end;
function IsEven(n: Integer): Boolean; forward;
function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;
function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;
function Power(b, e: Integer): Int64;
var half: Int64;
begin
  if e = 0 then Exit(1);
  half := Power(b, e div 2);
  if e mod 2 = 0 then Result := half * half else Result := half * half * b;
end;
begin
  WriteLn(Fib(20), ' ', FibMemo(60));
  moves := 0; Hanoi(6, 'A', 'C', 'B'); WriteLn(moves);
  WriteLn(Ackermann(2, 3), ' ', IsEven(10), ' ', IsOdd(7), ' ', Power(3, 13));
  for i := 0 to 60 do memo[i] := 0;
end.
