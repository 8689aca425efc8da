program loops;
uses SysUtils;
var i, j, total, guard: Integer; s: String; b: Byte; sh: ShortInt; w: Word; c: Cardinal; i64: Int64;
procedure Bump(var x: Integer; by: Integer);
begin
  x := x + by;
end;
procedure Swap(var x, y: String);
var t: String;
begin
  t := x; x := y; y := t;
end;
function Classify(n: Integer): String;
  function Sign: String;
  begin
    if n < 0 then Result := 'neg' else if n = 0 then Result := 'zero' else Result := 'pos';
  end;
begin
  case n of
    0: Result := Sign;
    1..9: Result := Sign + ' digit';
    10, 20, 30: Result := Sign + ' round';
  else
    Result := Sign + ' other';
  end;
end;
function Counter(limit: Integer): Integer;
var count: Integer;
  procedure Step; begin Inc(count); end;
begin
  count := 0;
  while count < limit do Step;
  Result := count;
end;
begin
  total := 0;
  for i := 1 to 10 do begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    total := total + i;
  end;
  WriteLn(total, ' ', i);
  total := 0; i := 0;
  while True do begin
    Inc(i);
    if i > 100 then Break;
    if i mod 10 <> 0 then Continue;
    total := total + i;
  end;
  WriteLn(total);
  s := ''; i := 0;
  repeat
    Inc(i);
    if i = 2 then Continue;
    s := s + IntToStr(i);
  until i >= 5;
  WriteLn(s);
  total := 0;
  for i := 1 to 4 do
    for j := 1 to 4 do begin
      if j > i then Break;
      total := total + i * j;
    end;
  WriteLn(total);
  for i := 5 downto 1 do Write(i);
  WriteLn;
  guard := 0; for i := 3 to 1 do Inc(guard); WriteLn(guard);
  total := 1; Bump(total, 41); WriteLn(total);
  s := 'left'; Swap(s, s); WriteLn(s);
  WriteLn(Classify(-5), '; ', Classify(0), '; ', Classify(7), '; ', Classify(20), '; ', Classify(99));
  WriteLn(Counter(12));
  b := 255; Inc(b); sh := 127; Inc(sh); w := 65535; w := w + 1; c := 4294967295; c := c + 1;
  WriteLn(b, ' ', sh, ' ', w, ' ', c);
  i := 2147483647; Inc(i); WriteLn(i);
  i := -2147483647 - 1; i := i - 1; WriteLn(i);
  i := 65536; i := i * i; WriteLn(i);
  i64 := 4000000000; i64 := i64 * 4; WriteLn(i64);
  i := 100000; i := i * 100000; WriteLn(i);
  case 'q' of 'a'..'m': WriteLn('first half'); 'n'..'z': WriteLn('second half'); end;
end.
