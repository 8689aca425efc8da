program currconstexpr;
// A Currency compared with real constant expressions of every operator: Free Pascal folds them in
// extended precision and rounds the result to a Currency. Then the same constants in sums,
// products and a loop, and stored to a Double.
const K1 = 0.07 * 10; K2 = 0.1 + 0.2; K3 = 1 / 3;
var c, limit: Currency; k, n: Integer; x: Double; bits: String;
procedure Bit(b: Boolean);
begin
  if b then bits := bits + '1' else bits := bits + '0';
end;
procedure Compare(c: Currency);
begin
  bits := '';
  Bit(c = 0.07 * 10); Bit(c <> 0.07 * 10); Bit(c < 0.07 * 10); Bit(c <= 0.07 * 10); Bit(c > 0.07 * 10); Bit(c >= 0.07 * 10); Bit(0.07 * 10 < c); Bit(0.07 * 10 = c);
  Bit(c = 0.1 * 3); Bit(c <> 0.1 * 3); Bit(c < 0.1 * 3); Bit(c <= 0.1 * 3); Bit(c > 0.1 * 3); Bit(c >= 0.1 * 3); Bit(0.1 * 3 < c); Bit(0.1 * 3 = c);
  Bit(c = 0.1 + 0.2); Bit(c <> 0.1 + 0.2); Bit(c < 0.1 + 0.2); Bit(c <= 0.1 + 0.2); Bit(c > 0.1 + 0.2); Bit(c >= 0.1 + 0.2); Bit(0.1 + 0.2 < c); Bit(0.1 + 0.2 = c);
  Bit(c = 0.07 * 3); Bit(c <> 0.07 * 3); Bit(c < 0.07 * 3); Bit(c <= 0.07 * 3); Bit(c > 0.07 * 3); Bit(c >= 0.07 * 3); Bit(0.07 * 3 < c); Bit(0.07 * 3 = c);
  Bit(c = 0.3 - 0.1); Bit(c <> 0.3 - 0.1); Bit(c < 0.3 - 0.1); Bit(c <= 0.3 - 0.1); Bit(c > 0.3 - 0.1); Bit(c >= 0.3 - 0.1); Bit(0.3 - 0.1 < c); Bit(0.3 - 0.1 = c);
  Bit(c = 1 / 3); Bit(c <> 1 / 3); Bit(c < 1 / 3); Bit(c <= 1 / 3); Bit(c > 1 / 3); Bit(c >= 1 / 3); Bit(1 / 3 < c); Bit(1 / 3 = c);
  Bit(c = 2 / 3); Bit(c <> 2 / 3); Bit(c < 2 / 3); Bit(c <= 2 / 3); Bit(c > 2 / 3); Bit(c >= 2 / 3); Bit(2 / 3 < c); Bit(2 / 3 = c);
  Bit(c = 1.0 / 3); Bit(c <> 1.0 / 3); Bit(c < 1.0 / 3); Bit(c <= 1.0 / 3); Bit(c > 1.0 / 3); Bit(c >= 1.0 / 3); Bit(1.0 / 3 < c); Bit(1.0 / 3 = c);
  Bit(c = 0.7 / 7 * 7); Bit(c <> 0.7 / 7 * 7); Bit(c < 0.7 / 7 * 7); Bit(c <= 0.7 / 7 * 7); Bit(c > 0.7 / 7 * 7); Bit(c >= 0.7 / 7 * 7); Bit(0.7 / 7 * 7 < c); Bit(0.7 / 7 * 7 = c);
  Bit(c = -(0.1 + 0.2)); Bit(c <> -(0.1 + 0.2)); Bit(c < -(0.1 + 0.2)); Bit(c <= -(0.1 + 0.2)); Bit(c > -(0.1 + 0.2)); Bit(c >= -(0.1 + 0.2)); Bit(-(0.1 + 0.2) < c); Bit(-(0.1 + 0.2) = c);
  Bit(c = -0.07 * 10); Bit(c <> -0.07 * 10); Bit(c < -0.07 * 10); Bit(c <= -0.07 * 10); Bit(c > -0.07 * 10); Bit(c >= -0.07 * 10); Bit(-0.07 * 10 < c); Bit(-0.07 * 10 = c);
  Bit(c = 0.01 * 0.5); Bit(c <> 0.01 * 0.5); Bit(c < 0.01 * 0.5); Bit(c <= 0.01 * 0.5); Bit(c > 0.01 * 0.5); Bit(c >= 0.01 * 0.5); Bit(0.01 * 0.5 < c); Bit(0.01 * 0.5 = c);
  Bit(c = 0.00015 * 1); Bit(c <> 0.00015 * 1); Bit(c < 0.00015 * 1); Bit(c <= 0.00015 * 1); Bit(c > 0.00015 * 1); Bit(c >= 0.00015 * 1); Bit(0.00015 * 1 < c); Bit(0.00015 * 1 = c);
  Bit(c = 0.00025 * 1); Bit(c <> 0.00025 * 1); Bit(c < 0.00025 * 1); Bit(c <= 0.00025 * 1); Bit(c > 0.00025 * 1); Bit(c >= 0.00025 * 1); Bit(0.00025 * 1 < c); Bit(0.00025 * 1 = c);
  Bit(c = 0.00005 * 3); Bit(c <> 0.00005 * 3); Bit(c < 0.00005 * 3); Bit(c <= 0.00005 * 3); Bit(c > 0.00005 * 3); Bit(c >= 0.00005 * 3); Bit(0.00005 * 3 < c); Bit(0.00005 * 3 = c);
  Bit(c = 19.99 * 3); Bit(c <> 19.99 * 3); Bit(c < 19.99 * 3); Bit(c <= 19.99 * 3); Bit(c > 19.99 * 3); Bit(c >= 19.99 * 3); Bit(19.99 * 3 < c); Bit(19.99 * 3 = c);
  Bit(c = 1.15 * 100); Bit(c <> 1.15 * 100); Bit(c < 1.15 * 100); Bit(c <= 1.15 * 100); Bit(c > 1.15 * 100); Bit(c >= 1.15 * 100); Bit(1.15 * 100 < c); Bit(1.15 * 100 = c);
  Bit(c = 0.1 + 0.2 + 0.3); Bit(c <> 0.1 + 0.2 + 0.3); Bit(c < 0.1 + 0.2 + 0.3); Bit(c <= 0.1 + 0.2 + 0.3); Bit(c > 0.1 + 0.2 + 0.3); Bit(c >= 0.1 + 0.2 + 0.3); Bit(0.1 + 0.2 + 0.3 < c); Bit(0.1 + 0.2 + 0.3 = c);
  Bit(c = 100 / 7); Bit(c <> 100 / 7); Bit(c < 100 / 7); Bit(c <= 100 / 7); Bit(c > 100 / 7); Bit(c >= 100 / 7); Bit(100 / 7 < c); Bit(100 / 7 = c);
  Bit(c = 12.3456 - 0.0001); Bit(c <> 12.3456 - 0.0001); Bit(c < 12.3456 - 0.0001); Bit(c <= 12.3456 - 0.0001); Bit(c > 12.3456 - 0.0001); Bit(c >= 12.3456 - 0.0001); Bit(12.3456 - 0.0001 < c); Bit(12.3456 - 0.0001 = c);
  Bit(c = K1); Bit(c <> K1); Bit(c < K1); Bit(c <= K1); Bit(c > K1); Bit(c >= K1); Bit(K1 < c); Bit(K1 = c);
  Bit(c = K2); Bit(c <> K2); Bit(c < K2); Bit(c <= K2); Bit(c > K2); Bit(c >= K2); Bit(K2 < c); Bit(K2 = c);
  Bit(c = K3); Bit(c <> K3); Bit(c < K3); Bit(c <= K3); Bit(c > K3); Bit(c >= K3); Bit(K3 < c); Bit(K3 = c);
  Bit(c = K1 + K2); Bit(c <> K1 + K2); Bit(c < K1 + K2); Bit(c <= K1 + K2); Bit(c > K1 + K2); Bit(c >= K1 + K2); Bit(K1 + K2 < c); Bit(K1 + K2 = c);
  Bit(c = -K3); Bit(c <> -K3); Bit(c < -K3); Bit(c <= -K3); Bit(c > -K3); Bit(c >= -K3); Bit(-K3 < c); Bit(-K3 = c);
  Bit(c = 3 * 0.1); Bit(c <> 3 * 0.1); Bit(c < 3 * 0.1); Bit(c <= 3 * 0.1); Bit(c > 3 * 0.1); Bit(c >= 3 * 0.1); Bit(3 * 0.1 < c); Bit(3 * 0.1 = c);
  Bit(c = 0.5 * 0.5); Bit(c <> 0.5 * 0.5); Bit(c < 0.5 * 0.5); Bit(c <= 0.5 * 0.5); Bit(c > 0.5 * 0.5); Bit(c >= 0.5 * 0.5); Bit(0.5 * 0.5 < c); Bit(0.5 * 0.5 = c);
  Bit(c = (0.1 + 0.2) * 10); Bit(c <> (0.1 + 0.2) * 10); Bit(c < (0.1 + 0.2) * 10); Bit(c <= (0.1 + 0.2) * 10); Bit(c > (0.1 + 0.2) * 10); Bit(c >= (0.1 + 0.2) * 10); Bit((0.1 + 0.2) * 10 < c); Bit((0.1 + 0.2) * 10 = c);
  Bit(c = 1 - 0.9); Bit(c <> 1 - 0.9); Bit(c < 1 - 0.9); Bit(c <= 1 - 0.9); Bit(c > 1 - 0.9); Bit(c >= 1 - 0.9); Bit(1 - 0.9 < c); Bit(1 - 0.9 = c);
  Bit(c = 4.35 * 100 / 100); Bit(c <> 4.35 * 100 / 100); Bit(c < 4.35 * 100 / 100); Bit(c <= 4.35 * 100 / 100); Bit(c > 4.35 * 100 / 100); Bit(c >= 4.35 * 100 / 100); Bit(4.35 * 100 / 100 < c); Bit(4.35 * 100 / 100 = c);
  WriteLn(c:0:4, ' ', bits);
end;
begin
  Compare(0);
  Compare(0.0001);
  Compare(0.0002);
  Compare(0.0003);
  Compare(0.005);
  Compare(0.21);
  Compare(0.3);
  Compare(0.2);
  Compare(0.3333);
  Compare(0.3334);
  Compare(0.6666);
  Compare(0.6667);
  Compare(0.7);
  Compare(0.6999);
  Compare(0.7001);
  Compare(-0.3);
  Compare(-0.7);
  Compare(59.97);
  Compare(115);
  Compare(0.6);
  Compare(14.2857);
  Compare(14.2858);
  Compare(12.3455);
  Compare(1.15);
  Compare(0.1);
  Compare(4.35);
  Compare(0.25);
  Compare(-0.3333);
  Compare(1);
  Compare(0.0000);
  limit := 0; n := 0;
  while limit < 0.07 * 10 do
  begin
    limit := limit + 0.07;
    Inc(n);
  end;
  WriteLn('turns ', n, ' ', limit:0:4);
  n := 0;
  for k := 0 to 200 do
  begin
    c := k / 100;
    if c = 0.07 * 10 then Inc(n);
    if c <= 0.1 * 3 then Inc(n);
    if c > 1 / 3 then Inc(n);
  end;
  WriteLn('cents ', n);
  c := 10;
  WriteLn(c * (0.1 + 0.2):0:4, ' ', c + (0.1 + 0.2):0:4, ' ', c / (0.1 + 0.2):0:4, ' ', c - (0.1 + 0.2):0:4);
  WriteLn(c * (1 / 3):0:4, ' ', c + (1 / 3):0:4, ' ', c / (1 / 3):0:4, ' ', c - (1 / 3):0:4);
  WriteLn(c * (0.07 * 10):0:4, ' ', c + (0.07 * 10):0:4, ' ', c / (0.07 * 10):0:4, ' ', c - (0.07 * 10):0:4);
  WriteLn(c * (2 / 3):0:4, ' ', c + (2 / 3):0:4, ' ', c / (2 / 3):0:4, ' ', c - (2 / 3):0:4);
  WriteLn(c * (0.12345 * 1):0:4, ' ', c + (0.12345 * 1):0:4, ' ', c / (0.12345 * 1):0:4, ' ', c - (0.12345 * 1):0:4);
  WriteLn(c * (K3):0:4, ' ', c + (K3):0:4, ' ', c / (K3):0:4, ' ', c - (K3):0:4);
  x := 0.07 * 10; WriteLn(x);
  x := 0.1 + 0.2; WriteLn(x);
  x := 0.1 * 3; WriteLn(x);
  x := 1 / 3; WriteLn(x);
  x := K1; WriteLn(x);
  x := -(0.1 + 0.2); WriteLn(x);
  x := 0.1 + 0.2 + 0.3; WriteLn(x);
  x := 1.15 * 100; WriteLn(x);
  x := 100 / 7 * 7; WriteLn(x);
end.
