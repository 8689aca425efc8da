program shifts;
// shl, shr and not at the width of the operand's type: 32 bits for Integer, Cardinal and the
// narrower types (the count modulo 32), 64 for Int64 and for the result of an operator (an Int64
// on 64 bits); not keeps the operand's own bits.
type TDigit = 0..9; TSmall = -5..5; TBig = 0..300;
var
  i, j, n, k: Integer; c: Cardinal; b: Byte; w: Word; si: ShortInt; sm: SmallInt; i64: Int64;
  d: TDigit; sr: TSmall; big: TBig;
begin
  i := -8; j := i shr 1; WriteLn(j, ' ', i shr 1);
  i64 := -8; WriteLn(i64 shr 1, ' ', Int64(i) shr 1, ' ', Cardinal(i) shr 1, ' ', Integer(i shr 1));
  i := -8; i64 := i shr 1; WriteLn(i64, ' ', i64 * 2);
  i := 1; WriteLn(i shl 31, ' ', i shl 32, ' ', i shl 33);
  n := 32; WriteLn(i shl n, ' ', i shr n);
  n := 33; WriteLn(i shl n);
  n := -1; WriteLn(i shl n);
  i64 := 1; WriteLn(i64 shl 63, ' ', i64 shl 32);
  i := $40000000; WriteLn(i shl 1, ' ', i shl 2);
  i64 := $40000000; WriteLn(i64 shl 1, ' ', i64 shl 2);
  i := 3; i64 := 3; WriteLn(i shl 30, ' ', i64 shl 30, ' ', (i shl 30) shr 30);
  i := -1; i64 := i shr 4; WriteLn(i64);
  i := -8; k := 2; WriteLn(i shr k, ' ', i shl k, ' ', (i shr 1) + k);
  // Cardinal, Byte and Word shift within 32 unsigned bits.
  c := $80000000; WriteLn(c shr 1, ' ', c shl 1, ' ', not c);
  b := 200; WriteLn(b shl 1, ' ', b shr 1, ' ', not b, ' ', b shl 24, ' ', b shl 25);
  w := $8000; WriteLn(w shl 1, ' ', not w, ' ', w shl 16);
  w := 1; WriteLn(not w, ' ', w shl 31, ' ', w shl 32);
  // ShortInt and SmallInt widen with their sign first.
  si := -1; WriteLn(si shr 1, ' ', not si, ' ', si shl 1);
  sm := -2; WriteLn(sm shr 1, ' ', not sm);
  // A subrange is held in the smallest type that takes it: 0..9 in a Byte, -5..5 in a ShortInt.
  d := 3; WriteLn(not d, ' ', d shl 31, ' ', d shr 1);
  sr := -2; WriteLn(not sr, ' ', sr shr 1);
  big := 3; WriteLn(not big, ' ', big shl 31);
  d := 9; Inc(d, 250); WriteLn(d);
  // not.
  i := 5; WriteLn(not i, ' ', not 0, ' ', not -1, ' ', not $FF);
  i64 := 5; WriteLn(not i64);
  b := 5; b := not b; WriteLn(b, ' ', not b + 1);
  i := 0; i := not i; WriteLn(i);
  c := 0; WriteLn(not c);
  c := 5; WriteLn(not c + 1, ' ', (not c) shr 28);
  i := 6; WriteLn(i shl 2 shr 1, ' ', i and not 2, ' ', (not i) and $FF);
  // The result of an operator is an Int64: its shifts and not take 64 bits.
  i := -9; WriteLn((i + 1) shr 1, ' ', (i * 1) shr 1, ' ', not (i + 1), ' ', (i - 0) shl 31);
  i := MaxInt; WriteLn(i + 1, ' ', (i + 1) shr 1, ' ', not (i + 1));
  i := -8; c := 1; WriteLn((i + c) shr 1);
  b := 200; WriteLn((b + 1) shl 24, ' ', not (b + 1));
  WriteLn(Ord('A') shl 1, ' ', Length('abc') shl 30);
  // Untyped constants are Int64s.
  j := -8 shr 1; WriteLn(j, ' ', -8 shr 1, ' ', 1 shl 40, ' ', $FFFFFFFF shr 4);
end.
