program operators;
uses Variants;
type TColor = (Red, Green, Blue);
var i1, i2: Integer; l1, l2: Int64; r1, r2: Double; c1, c2: Currency; ch1, ch2: Char; s1, s2: String;
  b1, b2: Boolean; e1, e2: TColor; v1, v2: Variant; k: Integer;
function B(x: Boolean): Char;
begin
  if x then Result := '1' else Result := '0';
end;
begin
  // Each line: the operands, then = <> < <= > >= as 0 and 1, then the arithmetic the types allow.
  for k := -1 to 1 do begin
    i1 := 7; i2 := 7 + k; l1 := 5000000000; l2 := l1 + k; r1 := 2.5; r2 := r1 + k / 4;
    c1 := 1.25; c2 := c1 + k; ch1 := 'm'; ch2 := Chr(Ord(ch1) + k); s1 := 'abc'; s2 := 'ab' + Chr(Ord('c') + k);
    b1 := True; b2 := k >= 0; e1 := Green; if k < 0 then e2 := Red else if k = 0 then e2 := Green else e2 := Blue; v1 := 10; v2 := 10 + k;
    WriteLn('Integer ', i1, ' ', i2, ' ', B(i1 = i2), B(i1 <> i2), B(i1 < i2), B(i1 <= i2), B(i1 > i2), B(i1 >= i2),
      ' ', i1 + i2, ' ', i1 - i2, ' ', i1 * i2, ' ', i1 div i2, ' ', i1 mod i2, ' ', i1 / i2:0:4);
    WriteLn('Int64 ', l1, ' ', l2, ' ', B(l1 = l2), B(l1 <> l2), B(l1 < l2), B(l1 <= l2), B(l1 > l2), B(l1 >= l2),
      ' ', l1 + l2, ' ', l1 - l2, ' ', l1 div 1000 * (l2 div 1000), ' ', l1 div l2, ' ', l1 mod l2);
    WriteLn('Int64-Integer ', B(l1 = i1), B(l1 <> i1), B(l1 < i1), B(l1 <= i1), B(l1 > i1), B(l1 >= i1),
      B(i2 = l2 - l1 + 7), B(i2 < l2 - l1 + 7), B(i2 > l2 - l1 + 7), ' ', l1 + i2, ' ', i2 - l1);
    WriteLn('Real ', r1:0:2, ' ', r2:0:2, ' ', B(r1 = r2), B(r1 <> r2), B(r1 < r2), B(r1 <= r2), B(r1 > r2), B(r1 >= r2),
      ' ', r1 + r2:0:4, ' ', r1 - r2:0:4, ' ', r1 * r2:0:4, ' ', r1 / r2:0:4);
    WriteLn('Real-Integer ', B(r1 * 2 = i1 - 2), B(r1 < i2), B(r1 <= i2 - 5), B(i2 > r2), B(i2 >= r2 * 3),
      B(i1 <> r1), ' ', r1 + i2:0:4, ' ', i2 - r1:0:4, ' ', i2 * r2:0:4);
    WriteLn('Currency ', Round(c1 * 100), ' ', Round(c2 * 100), ' ', B(c1 = c2), B(c1 <> c2), B(c1 < c2), B(c1 <= c2),
      B(c1 > c2), B(c1 >= c2), ' ', Round((c1 + c2) * 100), ' ', Round((c1 - c2) * 100), ' ', Round(c1 * c2 * 10000));
    WriteLn('Char ', ch1, ' ', ch2, ' ', B(ch1 = ch2), B(ch1 <> ch2), B(ch1 < ch2), B(ch1 <= ch2), B(ch1 > ch2),
      B(ch1 >= ch2), ' ', ch1 + ch2);
    WriteLn('String ', s1, ' ', s2, ' ', B(s1 = s2), B(s1 <> s2), B(s1 < s2), B(s1 <= s2), B(s1 > s2), B(s1 >= s2),
      ' ', s1 + s2);
    WriteLn('Char-String ', B(ch1 = s2[3]), B(ch1 < s2), B(s1 <= ch2), B(s2 > ch1), B(ch2 >= s1), B(s1[1] <> ch1));
    WriteLn('Boolean ', b1, ' ', b2, ' ', B(b1 = b2), B(b1 <> b2), B(b1 < b2), B(b1 <= b2), B(b1 > b2), B(b1 >= b2),
      ' ', b1 and b2, ' ', b1 or b2, ' ', b1 xor b2);
    WriteLn('Enum ', Ord(e1), ' ', Ord(e2), ' ', B(e1 = e2), B(e1 <> e2), B(e1 < e2), B(e1 <= e2), B(e1 > e2),
      B(e1 >= e2));
    WriteLn('Variant ', v1, ' ', v2, ' ', B(v1 = v2), B(v1 <> v2), B(v1 < v2), B(v1 <= v2), B(v1 > v2), B(v1 >= v2),
      ' ', v1 + v2, ' ', v1 - v2, ' ', v1 * v2);
    WriteLn('Variant-Integer ', B(v1 = i2 + 3), B(v2 < i1 + 3), B(i2 <= v1), B(v2 > i1), B(v1 >= i2 + 3),
      B(v2 <> i2 + 3), ' ', v2 + i1, ' ', i1 - v2);
  end;
end.
