program logicaltypes;
uses SysUtils, Variants;
// and, or and xor of integers have a type of their own, which not, shl and shr then work at:
// operands of one sign give the wider type of the two; of mixed signs or and xor give an Int64,
// and gives a Cardinal beside a Cardinal, else the smallest signed type holding both. A literal
// counts as the smallest type holding its value (1 a ShortInt, 200 a Byte, $FFFF a Word).
var
  b, b1, b2: Byte; s: ShortInt; w: Word; m: SmallInt; i, k: Integer; c: Cardinal; q: Int64; v: Variant;
begin
  b := 200; s := -3; w := 60000; m := -30000; i := -5; c := 4000000000; q := -7;
  // Every pair of types: not and shr of each operator's result.
  WriteLn('Byte Byte: ', not (b and b), ' ', (b and b) shr 1, ' ', not (b or b), ' ', (b or b) shr 1, ' ', not (b xor b), ' ', (b xor b) shr 1);
  WriteLn('Byte ShortInt: ', not (b and s), ' ', (b and s) shr 1, ' ', not (b or s), ' ', (b or s) shr 1, ' ', not (b xor s), ' ', (b xor s) shr 1);
  WriteLn('Byte Word: ', not (b and w), ' ', (b and w) shr 1, ' ', not (b or w), ' ', (b or w) shr 1, ' ', not (b xor w), ' ', (b xor w) shr 1);
  WriteLn('Byte SmallInt: ', not (b and m), ' ', (b and m) shr 1, ' ', not (b or m), ' ', (b or m) shr 1, ' ', not (b xor m), ' ', (b xor m) shr 1);
  WriteLn('Byte Integer: ', not (b and i), ' ', (b and i) shr 1, ' ', not (b or i), ' ', (b or i) shr 1, ' ', not (b xor i), ' ', (b xor i) shr 1);
  WriteLn('Byte Cardinal: ', not (b and c), ' ', (b and c) shr 1, ' ', not (b or c), ' ', (b or c) shr 1, ' ', not (b xor c), ' ', (b xor c) shr 1);
  WriteLn('Byte Int64: ', not (b and q), ' ', (b and q) shr 1, ' ', not (b or q), ' ', (b or q) shr 1, ' ', not (b xor q), ' ', (b xor q) shr 1);
  WriteLn('ShortInt Byte: ', not (s and b), ' ', (s and b) shr 1, ' ', not (s or b), ' ', (s or b) shr 1, ' ', not (s xor b), ' ', (s xor b) shr 1);
  WriteLn('ShortInt ShortInt: ', not (s and s), ' ', (s and s) shr 1, ' ', not (s or s), ' ', (s or s) shr 1, ' ', not (s xor s), ' ', (s xor s) shr 1);
  WriteLn('ShortInt Word: ', not (s and w), ' ', (s and w) shr 1, ' ', not (s or w), ' ', (s or w) shr 1, ' ', not (s xor w), ' ', (s xor w) shr 1);
  WriteLn('ShortInt SmallInt: ', not (s and m), ' ', (s and m) shr 1, ' ', not (s or m), ' ', (s or m) shr 1, ' ', not (s xor m), ' ', (s xor m) shr 1);
  WriteLn('ShortInt Integer: ', not (s and i), ' ', (s and i) shr 1, ' ', not (s or i), ' ', (s or i) shr 1, ' ', not (s xor i), ' ', (s xor i) shr 1);
  WriteLn('ShortInt Cardinal: ', not (s and c), ' ', (s and c) shr 1, ' ', not (s or c), ' ', (s or c) shr 1, ' ', not (s xor c), ' ', (s xor c) shr 1);
  WriteLn('ShortInt Int64: ', not (s and q), ' ', (s and q) shr 1, ' ', not (s or q), ' ', (s or q) shr 1, ' ', not (s xor q), ' ', (s xor q) shr 1);
  WriteLn('Word Byte: ', not (w and b), ' ', (w and b) shr 1, ' ', not (w or b), ' ', (w or b) shr 1, ' ', not (w xor b), ' ', (w xor b) shr 1);
  WriteLn('Word ShortInt: ', not (w and s), ' ', (w and s) shr 1, ' ', not (w or s), ' ', (w or s) shr 1, ' ', not (w xor s), ' ', (w xor s) shr 1);
  WriteLn('Word Word: ', not (w and w), ' ', (w and w) shr 1, ' ', not (w or w), ' ', (w or w) shr 1, ' ', not (w xor w), ' ', (w xor w) shr 1);
  WriteLn('Word SmallInt: ', not (w and m), ' ', (w and m) shr 1, ' ', not (w or m), ' ', (w or m) shr 1, ' ', not (w xor m), ' ', (w xor m) shr 1);
  WriteLn('Word Integer: ', not (w and i), ' ', (w and i) shr 1, ' ', not (w or i), ' ', (w or i) shr 1, ' ', not (w xor i), ' ', (w xor i) shr 1);
  WriteLn('Word Cardinal: ', not (w and c), ' ', (w and c) shr 1, ' ', not (w or c), ' ', (w or c) shr 1, ' ', not (w xor c), ' ', (w xor c) shr 1);
  WriteLn('Word Int64: ', not (w and q), ' ', (w and q) shr 1, ' ', not (w or q), ' ', (w or q) shr 1, ' ', not (w xor q), ' ', (w xor q) shr 1);
  WriteLn('SmallInt Byte: ', not (m and b), ' ', (m and b) shr 1, ' ', not (m or b), ' ', (m or b) shr 1, ' ', not (m xor b), ' ', (m xor b) shr 1);
  WriteLn('SmallInt ShortInt: ', not (m and s), ' ', (m and s) shr 1, ' ', not (m or s), ' ', (m or s) shr 1, ' ', not (m xor s), ' ', (m xor s) shr 1);
  WriteLn('SmallInt Word: ', not (m and w), ' ', (m and w) shr 1, ' ', not (m or w), ' ', (m or w) shr 1, ' ', not (m xor w), ' ', (m xor w) shr 1);
  WriteLn('SmallInt SmallInt: ', not (m and m), ' ', (m and m) shr 1, ' ', not (m or m), ' ', (m or m) shr 1, ' ', not (m xor m), ' ', (m xor m) shr 1);
  WriteLn('SmallInt Integer: ', not (m and i), ' ', (m and i) shr 1, ' ', not (m or i), ' ', (m or i) shr 1, ' ', not (m xor i), ' ', (m xor i) shr 1);
  WriteLn('SmallInt Cardinal: ', not (m and c), ' ', (m and c) shr 1, ' ', not (m or c), ' ', (m or c) shr 1, ' ', not (m xor c), ' ', (m xor c) shr 1);
  WriteLn('SmallInt Int64: ', not (m and q), ' ', (m and q) shr 1, ' ', not (m or q), ' ', (m or q) shr 1, ' ', not (m xor q), ' ', (m xor q) shr 1);
  WriteLn('Integer Byte: ', not (i and b), ' ', (i and b) shr 1, ' ', not (i or b), ' ', (i or b) shr 1, ' ', not (i xor b), ' ', (i xor b) shr 1);
  WriteLn('Integer ShortInt: ', not (i and s), ' ', (i and s) shr 1, ' ', not (i or s), ' ', (i or s) shr 1, ' ', not (i xor s), ' ', (i xor s) shr 1);
  WriteLn('Integer Word: ', not (i and w), ' ', (i and w) shr 1, ' ', not (i or w), ' ', (i or w) shr 1, ' ', not (i xor w), ' ', (i xor w) shr 1);
  WriteLn('Integer SmallInt: ', not (i and m), ' ', (i and m) shr 1, ' ', not (i or m), ' ', (i or m) shr 1, ' ', not (i xor m), ' ', (i xor m) shr 1);
  WriteLn('Integer Integer: ', not (i and i), ' ', (i and i) shr 1, ' ', not (i or i), ' ', (i or i) shr 1, ' ', not (i xor i), ' ', (i xor i) shr 1);
  WriteLn('Integer Cardinal: ', not (i and c), ' ', (i and c) shr 1, ' ', not (i or c), ' ', (i or c) shr 1, ' ', not (i xor c), ' ', (i xor c) shr 1);
  WriteLn('Integer Int64: ', not (i and q), ' ', (i and q) shr 1, ' ', not (i or q), ' ', (i or q) shr 1, ' ', not (i xor q), ' ', (i xor q) shr 1);
  WriteLn('Cardinal Byte: ', not (c and b), ' ', (c and b) shr 1, ' ', not (c or b), ' ', (c or b) shr 1, ' ', not (c xor b), ' ', (c xor b) shr 1);
  WriteLn('Cardinal ShortInt: ', not (c and s), ' ', (c and s) shr 1, ' ', not (c or s), ' ', (c or s) shr 1, ' ', not (c xor s), ' ', (c xor s) shr 1);
  WriteLn('Cardinal Word: ', not (c and w), ' ', (c and w) shr 1, ' ', not (c or w), ' ', (c or w) shr 1, ' ', not (c xor w), ' ', (c xor w) shr 1);
  WriteLn('Cardinal SmallInt: ', not (c and m), ' ', (c and m) shr 1, ' ', not (c or m), ' ', (c or m) shr 1, ' ', not (c xor m), ' ', (c xor m) shr 1);
  WriteLn('Cardinal Integer: ', not (c and i), ' ', (c and i) shr 1, ' ', not (c or i), ' ', (c or i) shr 1, ' ', not (c xor i), ' ', (c xor i) shr 1);
  WriteLn('Cardinal Cardinal: ', not (c and c), ' ', (c and c) shr 1, ' ', not (c or c), ' ', (c or c) shr 1, ' ', not (c xor c), ' ', (c xor c) shr 1);
  WriteLn('Cardinal Int64: ', not (c and q), ' ', (c and q) shr 1, ' ', not (c or q), ' ', (c or q) shr 1, ' ', not (c xor q), ' ', (c xor q) shr 1);
  WriteLn('Int64 Byte: ', not (q and b), ' ', (q and b) shr 1, ' ', not (q or b), ' ', (q or b) shr 1, ' ', not (q xor b), ' ', (q xor b) shr 1);
  WriteLn('Int64 ShortInt: ', not (q and s), ' ', (q and s) shr 1, ' ', not (q or s), ' ', (q or s) shr 1, ' ', not (q xor s), ' ', (q xor s) shr 1);
  WriteLn('Int64 Word: ', not (q and w), ' ', (q and w) shr 1, ' ', not (q or w), ' ', (q or w) shr 1, ' ', not (q xor w), ' ', (q xor w) shr 1);
  WriteLn('Int64 SmallInt: ', not (q and m), ' ', (q and m) shr 1, ' ', not (q or m), ' ', (q or m) shr 1, ' ', not (q xor m), ' ', (q xor m) shr 1);
  WriteLn('Int64 Integer: ', not (q and i), ' ', (q and i) shr 1, ' ', not (q or i), ' ', (q or i) shr 1, ' ', not (q xor i), ' ', (q xor i) shr 1);
  WriteLn('Int64 Cardinal: ', not (q and c), ' ', (q and c) shr 1, ' ', not (q or c), ' ', (q or c) shr 1, ' ', not (q xor c), ' ', (q xor c) shr 1);
  WriteLn('Int64 Int64: ', not (q and q), ' ', (q and q) shr 1, ' ', not (q or q), ' ', (q or q) shr 1, ' ', not (q xor q), ' ', (q xor q) shr 1);
  // Literals beside a variable.
  WriteLn('Byte and/or/xor literals: ', not (b and 1), ' ', not (b or 1), ' ', (b xor 1) shr 1, ' ', not (b and -1), ' ', not (b or -1), ' ', (b xor -1) shr 1, ' ', not (b and 200), ' ', not (b or 200), ' ', (b xor 200) shr 1, ' ', not (b and $FF), ' ', not (b or $FF), ' ', (b xor $FF) shr 1, ' ', not (b and $FFFF), ' ', not (b or $FFFF), ' ', (b xor $FFFF) shr 1, ' ', not (b and 70000), ' ', not (b or 70000), ' ', (b xor 70000) shr 1, ' ', not (b and 3000000000), ' ', not (b or 3000000000), ' ', (b xor 3000000000) shr 1, ' ', not (b and -200), ' ', not (b or -200), ' ', (b xor -200) shr 1);
  WriteLn('ShortInt and/or/xor literals: ', not (s and 1), ' ', not (s or 1), ' ', (s xor 1) shr 1, ' ', not (s and -1), ' ', not (s or -1), ' ', (s xor -1) shr 1, ' ', not (s and 200), ' ', not (s or 200), ' ', (s xor 200) shr 1, ' ', not (s and $FF), ' ', not (s or $FF), ' ', (s xor $FF) shr 1, ' ', not (s and $FFFF), ' ', not (s or $FFFF), ' ', (s xor $FFFF) shr 1, ' ', not (s and 70000), ' ', not (s or 70000), ' ', (s xor 70000) shr 1, ' ', not (s and 3000000000), ' ', not (s or 3000000000), ' ', (s xor 3000000000) shr 1, ' ', not (s and -200), ' ', not (s or -200), ' ', (s xor -200) shr 1);
  WriteLn('Word and/or/xor literals: ', not (w and 1), ' ', not (w or 1), ' ', (w xor 1) shr 1, ' ', not (w and -1), ' ', not (w or -1), ' ', (w xor -1) shr 1, ' ', not (w and 200), ' ', not (w or 200), ' ', (w xor 200) shr 1, ' ', not (w and $FF), ' ', not (w or $FF), ' ', (w xor $FF) shr 1, ' ', not (w and $FFFF), ' ', not (w or $FFFF), ' ', (w xor $FFFF) shr 1, ' ', not (w and 70000), ' ', not (w or 70000), ' ', (w xor 70000) shr 1, ' ', not (w and 3000000000), ' ', not (w or 3000000000), ' ', (w xor 3000000000) shr 1, ' ', not (w and -200), ' ', not (w or -200), ' ', (w xor -200) shr 1);
  WriteLn('SmallInt and/or/xor literals: ', not (m and 1), ' ', not (m or 1), ' ', (m xor 1) shr 1, ' ', not (m and -1), ' ', not (m or -1), ' ', (m xor -1) shr 1, ' ', not (m and 200), ' ', not (m or 200), ' ', (m xor 200) shr 1, ' ', not (m and $FF), ' ', not (m or $FF), ' ', (m xor $FF) shr 1, ' ', not (m and $FFFF), ' ', not (m or $FFFF), ' ', (m xor $FFFF) shr 1, ' ', not (m and 70000), ' ', not (m or 70000), ' ', (m xor 70000) shr 1, ' ', not (m and 3000000000), ' ', not (m or 3000000000), ' ', (m xor 3000000000) shr 1, ' ', not (m and -200), ' ', not (m or -200), ' ', (m xor -200) shr 1);
  WriteLn('Integer and/or/xor literals: ', not (i and 1), ' ', not (i or 1), ' ', (i xor 1) shr 1, ' ', not (i and -1), ' ', not (i or -1), ' ', (i xor -1) shr 1, ' ', not (i and 200), ' ', not (i or 200), ' ', (i xor 200) shr 1, ' ', not (i and $FF), ' ', not (i or $FF), ' ', (i xor $FF) shr 1, ' ', not (i and $FFFF), ' ', not (i or $FFFF), ' ', (i xor $FFFF) shr 1, ' ', not (i and 70000), ' ', not (i or 70000), ' ', (i xor 70000) shr 1, ' ', not (i and 3000000000), ' ', not (i or 3000000000), ' ', (i xor 3000000000) shr 1, ' ', not (i and -200), ' ', not (i or -200), ' ', (i xor -200) shr 1);
  WriteLn('Cardinal and/or/xor literals: ', not (c and 1), ' ', not (c or 1), ' ', (c xor 1) shr 1, ' ', not (c and -1), ' ', not (c or -1), ' ', (c xor -1) shr 1, ' ', not (c and 200), ' ', not (c or 200), ' ', (c xor 200) shr 1, ' ', not (c and $FF), ' ', not (c or $FF), ' ', (c xor $FF) shr 1, ' ', not (c and $FFFF), ' ', not (c or $FFFF), ' ', (c xor $FFFF) shr 1, ' ', not (c and 70000), ' ', not (c or 70000), ' ', (c xor 70000) shr 1, ' ', not (c and 3000000000), ' ', not (c or 3000000000), ' ', (c xor 3000000000) shr 1, ' ', not (c and -200), ' ', not (c or -200), ' ', (c xor -200) shr 1);
  WriteLn('Int64 and/or/xor literals: ', not (q and 1), ' ', not (q or 1), ' ', (q xor 1) shr 1, ' ', not (q and -1), ' ', not (q or -1), ' ', (q xor -1) shr 1, ' ', not (q and 200), ' ', not (q or 200), ' ', (q xor 200) shr 1, ' ', not (q and $FF), ' ', not (q or $FF), ' ', (q xor $FF) shr 1, ' ', not (q and $FFFF), ' ', not (q or $FFFF), ' ', (q xor $FFFF) shr 1, ' ', not (q and 70000), ' ', not (q or 70000), ' ', (q xor 70000) shr 1, ' ', not (q and 3000000000), ' ', not (q or 3000000000), ' ', (q xor 3000000000) shr 1, ' ', not (q and -200), ' ', not (q or -200), ' ', (q xor -200) shr 1);
  // The cases of the issue, shifts left, nested operators and the results kept.
  b1 := 5; b2 := 3; WriteLn(not (b1 xor b2), ' ', not (b1 and b2), ' ', not (b1 or b2), ' ', (b1 xor b2) shl 29);
  i := -5; WriteLn((i and i) shr 1, ' ', (i or i) shr 1, ' ', (i xor 1) shr 1, ' ', not (i and i));
  WriteLn(not ((b1 xor b2) and (b1 or b2)), ' ', not ((s or m) xor i), ' ', ((c and b1) or w) shr 3, ' ', not (c xor c));
  WriteLn(not ((b1 xor b2) + 1), ' ', (b1 xor b2) * 1000, ' ', (s and m) - 1, ' ', not (s and m) div 2);
  b := not (b1 xor b2); w := not (b1 or b2); k := not (b1 and b2); WriteLn(b, ' ', w, ' ', k);
  // x and 0 is a constant 0 of the operator's type, x * 0 an Int64 constant 0, not of a constant an
  // Int64 constant: what is worked out of them is a constant too.
  b := 1; w := 2; c := 3; m := 4; i := 5;
  v := b and 0; Write(VarType(v), ' '); v := w and 0; Write(VarType(v), ' '); v := c and 0; Write(VarType(v), ' ');
  v := 0 and c; Write(VarType(v), ' '); v := (c and 0) or m; Write(VarType(v), ' '); v := (b and 0) or m; Write(VarType(v), ' ');
  v := (w and 0) or i; Write(VarType(v), ' '); v := (b and 0) or b; Write(VarType(v), ' '); v := b and Byte(0); Write(VarType(v), ' ');
  v := (c and m) and 0; Write(VarType(v), ' '); v := not (i and 0); Write(VarType(v), ' '); v := i * 0; WriteLn(VarType(v));
  WriteLn(SizeOf((i and c) and (0 and s)), SizeOf(0 and s), SizeOf(i * 0), SizeOf((m * 0) shl 1), SizeOf((m * 1) shl 1),
    SizeOf(Abs((0 * i) shl 7)), SizeOf(c and 0), SizeOf(not (m and 0)), SizeOf((m or 0) shl 1), SizeOf(m + 0));
  WriteLn(not (b and 0), ' ', not (c and 0), ' ', (c and 0) - 1, ' ', ((c and 0) or m) shl 0, ' ', (m * 0) shl 1, ' ', not (b * 0));
  try WriteLn((1 div (i - i)) * 0, ' ', 0 * (1 div (i - i))); except on E: Exception do WriteLn(E.ClassName); end;
  // div and mod give an Int64 as the other arithmetic operators do.
  i := -10; k := 3; WriteLn((i div k) shr 1, ' ', not (i div k), ' ', (i mod k) shr 60, ' ', (b1 div b2) shl 40);
end.
