program arities;
uses SysUtils;
var i, j, seeded: Integer; nums: array[1..3] of Integer;

function Seed: Integer;
begin
  seeded := seeded * 7 mod 101;
  Result := seeded;
end;

function Twice(n: Integer): Integer;
begin
  Result := n * 2;
end;

function Four(a, b, c, d: Integer): Integer;
begin
  if a > 0 then Result := Four(a - 1, b + c, c * 2, d - b) else Result := b * 10000 + c * 100 + d;
end;

function Five(a, b, c, d, e: Integer): Integer;
begin
  Result := (((a * 31 + b) * 31 + c) * 31 + d) * 31 + e;
end;

function Describe(const s: string; r: Double; n: Integer; b: Boolean): string;
begin
  Result := s + ':' + IntToStr(Round(r * n * 4)) + ':' + BoolToStr(b, True);
end;

function Checked(n: Integer): Integer;
begin
  if n < 0 then raise Exception.Create('negative ' + IntToStr(n));
  Result := n;
end;

procedure Step(var x, y: Integer; k: Integer);
begin
  x := (x + k) mod 1000003;
  y := (y + x) mod 1000003;
end;

begin
  seeded := 3;
  WriteLn(Seed, ' ', Seed + Seed, ' ', Twice(Seed));
  i := 2; j := 5;
  WriteLn(Four(3, i, j, 7), ' ', Four(i, Twice(j), i + j, Seed), ' ', Four(0, 0, 0, 0));
  WriteLn(Five(1, 2, 3, 4, 5), ' ', Five(i, j, Twice(i), Four(1, 1, 1, 1), -j));
  WriteLn(Describe('x' + IntToStr(i), 1.5, j, i < j), ' ', Describe('', 0.25, 4, False));
  nums[1] := 10; nums[2] := 20; nums[3] := 30;
  Step(nums[1], nums[2], nums[3]); Step(nums[3], nums[1], 1);
  WriteLn(nums[1], ' ', nums[2], ' ', nums[3]);
  for i := 1 to 3 do
    try
      Write(Four(1, Checked(i - 2), Twice(i), 2), ' ');
      WriteLn(Five(i, i, i, i, Checked(2 - i)));
    except
      on E: Exception do WriteLn('caught ', E.Message);
    end;
end.
