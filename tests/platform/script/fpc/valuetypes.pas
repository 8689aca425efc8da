program valuetypes;
uses SysUtils, Variants;
// Smaller points of the value types: Char under Inc and Dec, String[n], Single, a Double that
// overflows, Write of a real with decimals, a Variant holding a real.
type TShort = String[5];
var
  ch: Char; s5: String[5]; s3: string[3]; t: TShort; s: String; names: array[1..2] of String[4];
  sg: Single; d, e: Double; i: Integer; v: Variant;

procedure Show(x: String); begin WriteLn('[', x, ']'); end;
function Cut(x: String): TShort; begin Result := x; end;
function Next(var k: Integer): Integer; begin k := k + 1; Result := k; end;

procedure Overflow(a, b: Double; op: Char);
begin
  try
    case op of
      '*': e := a * b;
      '+': e := a + b;
      '-': e := a - b;
      '/': e := a / b;
    end;
    WriteLn(e);
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
end;

begin
  // A Double that overflows raises, as Delphi's arithmetic does; an underflow gives 0.
  Overflow(1e308, 10, '*');
  Overflow(-1e308, 10, '*');
  Overflow(1e308, 1e308, '+');
  Overflow(-1e308, 1e308, '-');
  Overflow(1e200, 1e200, '*');
  Overflow(1e300, 1e-300, '/');
  Overflow(1e-320, 1e10, '/');
  Overflow(1e308, 1, '*');
  d := 1e200; try d := Sqr(d); WriteLn(d) except on E: Exception do WriteLn(E.ClassName, ': ', E.Message) end;
  // Each is caught by its own class and by the SysUtils class above it.
  d := 1e308; try d := d * 10; WriteLn(d) except on E: EOverflow do WriteLn('EOverflow ', E.Message) end;
  d := 0; try d := 1 / d; WriteLn(d) except on E: EMathError do WriteLn('EMathError ', E.ClassName) end;
  d := 0; try d := d / d; WriteLn(d) except on E: EZeroDivide do WriteLn('zero'); on E: EInvalidOp do WriteLn('invalid') end;
  i := 0; try i := 5 div i; WriteLn(i) except on E: EMathError do WriteLn('math'); on E: EIntError do WriteLn('EIntError ', E.ClassName) end;
  // Char wraps within its byte.
  ch := #255; Inc(ch); WriteLn(Ord(ch));
  ch := #0; Dec(ch); WriteLn(Ord(ch));
  ch := 'a'; Inc(ch, 3); WriteLn(ch);
  ch := 'z'; Inc(ch, 200); WriteLn(Ord(ch));
  ch := 'A'; Dec(ch, 66); WriteLn(Ord(ch));
  ch := #250; ch := Succ(ch); WriteLn(Ord(ch));
  ch := #255; ch := Succ(ch); WriteLn(Ord(ch));
  ch := #0; ch := Pred(ch); WriteLn(Ord(ch));
  i := 300; WriteLn(Ord(Char(i)));
  s := 'az'; Inc(s[1]); Dec(s[2], 200); Inc(s[2], 2); WriteLn(s[1], ' ', Ord(s[2]));
  s := #255'b'; i := 0; Inc(s[Next(i)], 3); WriteLn(Ord(s[1]), ' ', s[2], ' ', i);
  s5 := 'hello world'; Inc(s5[5]); WriteLn(s5);
  i := -1; WriteLn(Ord(Char(i)));
  // String[n] keeps n characters.
  s5 := 'abcdefgh'; WriteLn(s5, ' ', Length(s5));
  s3 := 'xy'; s3 := s3 + 'zw'; WriteLn(s3, ' ', Length(s3));
  t := '1234567'; WriteLn(t);
  s5 := 'abc'; s5 := s5 + s5; WriteLn(s5);
  Show(s5);
  s := s5 + 'XYZ'; WriteLn(s);
  s5 := ''; for i := 1 to 10 do s5 := s5 + Chr(Ord('0') + i mod 10); WriteLn(s5);
  s5 := 'q'; s5 := s5 + 'r'; WriteLn(s5, ' ', Length(s5));
  names[1] := 'Kowalski'; names[2] := 'Nowak'; WriteLn(names[1], ' ', names[2]);
  WriteLn(Cut('abcdefghij'), ' ', Length(Cut('abcdefghij')));
  s := 'long text'; t := s; s5 := t; WriteLn(t, '|', s5, '|', s);
  // Single keeps single precision.
  sg := 0.1; d := sg; WriteLn(sg:0:10, ' ', d:0:12, ' ', sg = 0.1);
  sg := 1/3; d := sg; WriteLn(d:0:12);
  sg := 16777217; WriteLn(sg:0:1);
  i := 16777217; sg := i; WriteLn(sg:0:1);
  sg := 2.675; WriteLn(sg:0:2, ' ', sg:0:8);
  sg := 0; for i := 1 to 10 do sg := sg + 0.5; WriteLn(sg:0:8);
  sg := 3e38; try sg := sg * 10; WriteLn(sg) except on E: Exception do WriteLn(E.ClassName, ': ', E.Message) end;
  // x:w:d rounds the digits a Double's text has.
  WriteLn(2.675:0:2);
  d := 2.675; WriteLn(d:0:2);
  d := 1.005; WriteLn(d:0:2);
  d := 0.125; WriteLn(d:0:2);
  d := 0.375; WriteLn(d:0:2);
  d := 1.45; WriteLn(d:0:1);
  d := 8.345; WriteLn(d:0:2);
  d := 1.115; WriteLn(d:0:2);
  d := 4.35; WriteLn(d:0:1);
  d := 0.95; WriteLn(d:0:1);
  d := 5.015; WriteLn(d:0:2);
  d := 1.499999999999999; WriteLn(d:0:0, ' ', d:0:1);
  d := 2.4999999999999982; WriteLn(d:0:0);
  d := 2.4999999999999987; WriteLn(d:0:0, ' ', d:0:14);
  d := 9.995; WriteLn(d:0:2);
  d := 99.995; WriteLn(d:0:2);
  d := -0.005; WriteLn(d:0:2);
  d := -0.001; WriteLn(d:0:2);
  d := 0.0005; WriteLn(d:0:3);
  d := 0.00049; WriteLn(d:0:3);
  d := 1e-7; WriteLn(d:0:3);
  d := 2.5; WriteLn(d:0:0, ' ', 3.5:0:0, ' ', 0.5:0:0, ' ', 1.5:0:0);
  d := 1.0000000000000002; WriteLn(d:0:20);
  d := 123456789.123456789; WriteLn(d:0:10);
  d := 0.1; WriteLn(d:0:25);
  d := 2/3; WriteLn(d:0:16, ' ', d:0:17, ' ', d:0:18);
  d := 1e22; WriteLn(d:0:2);
  d := 123456789012345678; WriteLn(d:0:0);
  d := 1234567.891; WriteLn(d:0:1);
  d := 3.14159; WriteLn(d:8:3, '|', d:2:3, '|', -d:10:4, '|');
  // A Variant holding a real writes as VarToStr gives it.
  v := 2.0; WriteLn(v);
  v := 100.0; WriteLn(v);
  v := 1e20; WriteLn(v);
  v := 1e15; WriteLn(v);
  v := 1e14; WriteLn(v);
  v := -250.0; WriteLn(v, '|', v:8, '|');
  d := 100; v := d; WriteLn(v, ' ', d);
  // and one holding a Boolean as VarToStr gives it, unlike a Boolean variable.
  v := True; WriteLn(v, ' ', True, '|', v:6, '|'); v := 1 > 2; WriteLn(v);
end.
