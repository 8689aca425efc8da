program narrowing;
// A value given to a parameter, a variable, a function result or an array element of a narrower
// integer type wraps as an assignment to that type does (range checks off, the default).
const
  Bytes: array[0..2] of Byte = (300, 2, 255 + 2);
  Ten: Word = 65536 + 10;
var
  b: Byte = 300; counter: Byte; i, calls: Integer; c: Cardinal; i64: Int64; w: Word;
  d: array of Byte; s: array[1..2] of ShortInt;

procedure ShowByte(x: Byte); begin Write(x, ' '); end;
procedure ShowShort(x: ShortInt); begin Write(x, ' '); end;
procedure ShowWord(const x: Word); begin Write(x, ' '); end;
procedure ShowSmall(x: SmallInt); begin Write(x, ' '); end;
procedure ShowInt(x: Integer); begin Write(x, ' '); end;
procedure ShowCard(x: Cardinal); begin Write(x, ' '); end;
procedure ShowInt64(x: Int64); begin Write(x, ' '); end;
procedure ShowDefault(x: Byte = 256 + 44); begin Write(x, ' '); end;
procedure ShowBytes(const a: array of Byte); var k: Integer; begin for k := 0 to High(a) do Write(a[k], ' '); end;
function Twice(x: Integer): Integer; begin Result := x * 2; end;
function AsByte(x: Integer): Byte; begin Result := x; end;
function AsSmall(x: Int64): SmallInt; begin AsSmall := x + 1; end;
function AsWord(x: Integer): Word; begin Exit(x); end;
function AsCard(x: Int64): Cardinal; begin Result := x; Inc(Result); end;
function Down(x: Integer): Integer; begin if x < -2147483640 then Result := x else Result := Down(x - 1); end;

begin
  // Value and const parameters.
  ShowByte(300); ShowByte(-1); ShowShort(200); ShowWord(70000); ShowSmall(40000); ShowCard(-1);
  WriteLn;
  i := 2147483647; ShowInt(i + 1); ShowInt(i + 2147483647); i64 := 5000000000; ShowInt(i64); ShowInt64(i64);
  ShowByte(i64); ShowWord(i64); ShowCard(i64); ShowShort(i + 2);
  WriteLn;
  i := -2147483647 - 1; ShowInt(i - 1); ShowInt(Twice(i)); ShowByte(AsByte(511) + 1); ShowDefault; ShowDefault(513);
  WriteLn;
  WriteLn(Down(-2147483600));
  // Function results.
  WriteLn(AsByte(511), ' ', AsSmall(40000), ' ', AsWord(-1), ' ', AsCard(-1), ' ', AsCard(4294967295));
  // Variables and elements.
  i64 := 5000000000; i := i64; c := i64; w := i64; b := i64;
  WriteLn(i, ' ', c, ' ', w, ' ', b);
  d := [300, 2]; s[1] := 200; s[2] := i64;
  WriteLn(d[0], ' ', d[1], ' ', s[1], ' ', s[2], ' ', Bytes[0], ' ', Bytes[2], ' ', Ten);
  ShowBytes([256 + 7, 1]); ShowBytes(Bytes);
  WriteLn;
  // A for loop's bounds take the counter's type.
  i := 300; calls := 0; counter := 7;
  for counter := 250 to i do calls := calls + 1;
  WriteLn(calls, ' ', counter);
  i := 258; calls := 0;
  for counter := i downto 1 do calls := calls + 1;
  WriteLn(calls, ' ', counter);
  i64 := 4294967296 + 3; calls := 0;
  for i := 1 to i64 do calls := calls + 1;
  WriteLn(calls, ' ', i);
end.
