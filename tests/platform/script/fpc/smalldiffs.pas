program smalldiffs;
// Smaller points of Delphi's meaning: Succ and Pred wrap within their operand's type, Abs and Sqr
// of an Integer or a narrower type are Integers, Write keeps the sign of a negative zero, a
// Variant given a Byte, a ShortInt or a Word says so, and WriteLn writes each argument before the
// next is worked out.
uses SysUtils, Variants;
type
  TDigit = 0..9;
  TColour = (clrRed, clrGreen, clrBlue);
var
  b: Byte; s: ShortInt; w: Word; m: SmallInt; i: Integer; c: Cardinal; q: Int64; d: TDigit; ch: Char;
  colour: TColour; flag: Boolean; x, zero: Double; sg: Single; v: Variant;

function Say(const aText: String; aValue: Integer): Integer;
begin
  Write('<', aText, '>');
  Result := aValue;
end;

function Fail(const aText: String): Integer;
begin
  raise Exception.Create(aText);
end;

begin
  // Succ and Pred of a variable wrap within its type; of a constant they are worked out as an Int64.
  b := 255; s := 127; w := 0; m := -32768; i := MaxInt; c := 0; q := High(Int64); d := 9;
  WriteLn(Succ(b), ' ', Succ(s), ' ', Pred(w), ' ', Pred(m), ' ', Succ(i), ' ', Pred(c), ' ', Succ(q), ' ', Succ(d));
  b := 0; s := -128; w := 65535; m := 32767; i := Low(Integer); c := High(Cardinal); q := Low(Int64);
  WriteLn(Pred(b), ' ', Pred(s), ' ', Succ(w), ' ', Succ(m), ' ', Pred(i), ' ', Succ(c), ' ', Pred(q));
  WriteLn(Succ(MaxInt), ' ', Pred(Low(Integer)), ' ', Succ(255), ' ', Pred(0), ' ', Succ(Byte(255)));
  b := 255; i := MaxInt;
  WriteLn(not Succ(b), ' ', Succ(b) + 1, ' ', Succ(i) shr 1, ' ', not Pred(b), ' ', Succ(b) shl 31);
  ch := #255; colour := clrGreen; flag := False;
  WriteLn(Ord(Succ(ch)), ' ', Succ(colour), ' ', Pred(colour), ' ', Succ(flag), ' ', Ord(Pred('b')));
  // Abs and Sqr: an Integer for an Integer or a narrower type (wrapping), an Int64 otherwise.
  i := 100000; WriteLn(Sqr(i), ' ', Sqr(i) div 2, ' ', Sqr(i) shr 1, ' ', not Sqr(i));
  i := Low(Integer); WriteLn(Abs(i), ' ', not Abs(i), ' ', Abs(i) shr 1, ' ', Sqr(i));
  i := -5; WriteLn(Abs(i), ' ', Sqr(i), ' ', not Abs(i), ' ', Abs(i) shl 29, ' ', Sqr(i) shl 28);
  b := 200; s := -128; w := 60000; m := -32768;
  WriteLn(Abs(b), ' ', Sqr(b), ' ', Sqr(b) shr 1, ' ', not Abs(b), ' ', not Sqr(b));
  WriteLn(Abs(s), ' ', Sqr(s), ' ', not Abs(s), ' ', Abs(s) shl 25);
  WriteLn(Abs(w), ' ', Sqr(w), ' ', not Sqr(w), ' ', Sqr(w) shr 4);
  WriteLn(Abs(m), ' ', Sqr(m), ' ', not Abs(m), ' ', Sqr(m) shl 2);
  c := 3000000000; q := -3000000000;
  WriteLn(Abs(c), ' ', Sqr(c), ' ', Abs(q), ' ', Sqr(q), ' ', not Abs(q), ' ', Abs(c) shr 1);
  q := Low(Int64); WriteLn(Abs(q), ' ', Sqr(q));
  WriteLn(Sqr(100000), ' ', Abs(-2147483648), ' ', Abs(-2147483649), ' ', Sqr(65536), ' ', Abs(-128));
  x := -2.5; WriteLn(Abs(x):0:2, ' ', Sqr(x):0:2);
  // Of a constant they are constants: Abs an Integer, Sqr, Succ and Pred untyped (shifted as an
  // Int64, measured and given to a Variant as a literal of their value).
  WriteLn(Abs(200) shl 31, ' ', Abs(-5) shl 31, ' ', Sqr(200) shl 31, ' ', Succ(200) shl 31, ' ', not Abs(5), ' ', Sqr(-3) shl 31,
    ' ', Abs(Integer(-5)) shl 31, ' ', Abs(-2147483648));
  WriteLn(SizeOf(5), SizeOf(200), SizeOf(-200), SizeOf(70000), SizeOf(5000000000), SizeOf(Sqr(7)), SizeOf(Sqr(200)), SizeOf(Abs(-7)),
    SizeOf(Abs(-3000000000)), SizeOf(Succ(200)), SizeOf(Pred(-128)), SizeOf(Abs(Byte(3))), SizeOf(2 + 3), SizeOf(5 and 3));
  b := 200; w := 60000;
  WriteLn(not (Abs(-7) and b), ' ', not (Sqr(3) and b), ' ', not (Succ(6) and b), ' ', not (Abs(-7) or w), ' ', not (Sqr(3) or w));
  // Write keeps the sign of a negative zero.
  zero := 0; x := -zero;
  WriteLn(x, ' ', x:0:2, ' ', x:12, ' ', x:8:1, ' ', -x);
  x := zero * -1; sg := -zero; WriteLn(x, ' ', sg, ' ', sg:0:3);
  // A Variant given an integer takes its type: varByte 17, varShortInt 16, varWord 18, varSmallint 2,
  // varLongWord 19, varInteger 3, varInt64 20; a literal the smallest type holding it.
  b := 5; s := -5; w := 5; m := 5; i := 5; c := 5; q := 5; d := 5;
  v := b; Write(VarType(v), ' '); v := s; Write(VarType(v), ' '); v := w; Write(VarType(v), ' ');
  v := m; Write(VarType(v), ' '); v := i; Write(VarType(v), ' '); v := c; Write(VarType(v), ' ');
  v := q; Write(VarType(v), ' '); v := d; WriteLn(VarType(v));
  v := 5; Write(VarType(v), ' '); v := 200; Write(VarType(v), ' '); v := -5; Write(VarType(v), ' ');
  v := 40000; Write(VarType(v), ' '); v := 70000; Write(VarType(v), ' '); v := 3000000000; Write(VarType(v), ' ');
  v := 5000000000; WriteLn(VarType(v));
  v := b xor b; Write(VarType(v), ' '); v := Succ(b); Write(VarType(v), ' '); v := Abs(b); Write(VarType(v), ' ');
  v := i + 1; Write(VarType(v), ' '); v := Byte(7); Write(VarType(v), ' '); v := Integer(7); WriteLn(VarType(v));
  v := Abs(-7); Write(VarType(v), ' '); v := Sqr(3); Write(VarType(v), ' '); v := Succ(6); Write(VarType(v), ' ');
  v := Abs(-200); Write(VarType(v), ' '); v := not 0; Write(VarType(v), ' '); v := -(5); Write(VarType(v), ' ');
  v := 2 + 3; WriteLn(VarType(v));
  WriteLn(VarType(b), ' ', VarType(w), ' ', VarType(s), ' ', VarToStr(b), ' ', VarType(VarArrayOf([b])[0]));
  v := b; i := v; q := v; WriteLn(i, ' ', q, ' ', v + 1, ' ', VarType(v + 1));
  // WriteLn writes each argument before the next is worked out, also when one raises.
  WriteLn(Say('a', 1), Say('b', 2), ' ', Say('c', 3));
  try
    WriteLn('before ', Say('d', 4), ' ', Fail('raised'), ' after');
  except
    on E: Exception do WriteLn('|', E.Message);
  end;
  try
    Write(1, ' ', 2 div (b - b));
  except
    on E: Exception do WriteLn('|', E.ClassName);
  end;
end.
