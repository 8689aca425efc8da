program sets;
type TColor3 = (cRed, cGreen, cBlue, cYellow);
  TColors = set of TColor3;
var cs: TColors; c: TColor3; digits: set of Byte; i: Integer; ch: Char; vowels: set of Char; n: Integer;
begin
  cs := [cRed, cBlue];
  WriteLn(cRed in cs, ' ', cGreen in cs, ' ', cs = [cBlue, cRed], ' ', cs <> []);
  Include(cs, cYellow); Exclude(cs, cRed);
  for c := cRed to cYellow do if c in cs then Write(Ord(c), ' ');
  WriteLn;
  cs := cs + [cGreen] - [cBlue]; n := 0;
  for c := cRed to cYellow do if c in cs then Inc(n);
  WriteLn(n, ' ', [cGreen] <= cs, ' ', cs >= [cGreen, cYellow], ' ', (cs * [cRed, cGreen]) = [cGreen]);
  digits := [];
  for i := 0 to 20 do if i mod 3 = 0 then digits := digits + [i];
  for i := 0 to 20 do if i in digits then Write(i, ' ');
  WriteLn;
  vowels := ['a', 'e', 'i', 'o', 'u'];
  n := 0;
  for ch := 'a' to 'z' do if ch in vowels then Inc(n);
  WriteLn(n, ' ', 'x' in ['a'..'z'], ' ', 5 in [1..4, 6..9]);
  case 7 of 1, 3, 5, 7, 9: WriteLn('odd'); else WriteLn('even'); end;
end.
