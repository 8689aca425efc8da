program openarrays;
{$R+}
uses SysUtils;
// An open array parameter numbers its elements from 0 whatever the bounds of the array given; a
// value open array is a copy of its own.
type
  TFrom1 = array[1..3] of Integer;
var
  from1: TFrom1; from0: array[0..2] of Integer; dyn: array of Integer;
  words: array[5..7] of string; byLetter: array['a'..'c'] of Integer; i: Integer;
  reals: array of Double; fixedReals: array[2..3] of Double;

procedure Show(a: array of Integer);
var k: Integer;
begin
  Write(Low(a), '..', High(a), ' ', Length(a), ':');
  for k := Low(a) to High(a) do Write(' ', a[k]);
  WriteLn;
end;
function Sum(const a: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(a) do Result := Result + a[k];
end;
procedure Change(a: array of Integer);
begin
  a[0] := 100; a[High(a)] := a[High(a)] + 1;
  WriteLn('inside ', a[0], ' ', a[High(a)], ' ', Sum(a));
end;
procedure ChangeVar(var a: array of Integer); begin a[0] := 200; a[High(a)] := 300; end;
function Join(const a: array of string): string;
var k: Integer;
begin
  Result := '';
  for k := 0 to High(a) do Result := Result + a[k] + ';';
end;
procedure Probe(const a: array of Integer; at: Integer);
var v: Integer;
begin
  try
    v := a[at];
    WriteLn('probe ', at, ' ', v);
  except
    on E: ERangeError do WriteLn('probe ', at, ' ', E.Message);
  end;
end;
procedure PassOn(a: array of Integer); begin Show(a); Change(a); WriteLn('after change ', a[0]); end;
procedure Twice(var a: array of Integer); var k: Integer; begin for k := 0 to High(a) do a[k] := a[k] * 2; end;
procedure Scale(var a: array of Double; by: Double); var k: Integer; begin for k := 0 to High(a) do a[k] := a[k] * by; end;
procedure ScaleOn(var a: array of Double); begin Scale(a, 10); a[0] := a[0] + 1; end;
function Mean(const a: array of Double): Double;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(a) do Result := Result + a[k];
  if Length(a) > 0 then Result := Result / Length(a);
end;

begin
  from1[1] := 1; from1[2] := 2; from1[3] := 3;
  Show(from1); WriteLn(Sum(from1));
  Probe(from1, 0); Probe(from1, 2); Probe(from1, 3);
  Change(from1); WriteLn('caller ', from1[1], ' ', from1[3]);
  ChangeVar(from1); WriteLn('var ', from1[1], ' ', from1[2], ' ', from1[3]);
  Twice(from1); WriteLn('twice ', from1[1], ' ', from1[2], ' ', from1[3], ' ', Low(from1), ' ', High(from1));

  from0[0] := 7; from0[1] := 8; from0[2] := 9;
  Change(from0); WriteLn('caller ', from0[0], ' ', from0[2]);
  ChangeVar(from0); WriteLn('var ', from0[0], ' ', from0[2]);

  SetLength(dyn, 2); dyn[0] := 4; dyn[1] := 5;
  Show(dyn); Change(dyn); WriteLn('caller ', dyn[0], ' ', dyn[1]);
  ChangeVar(dyn); WriteLn('var ', dyn[0], ' ', dyn[1]);
  PassOn(dyn); WriteLn('caller ', dyn[0]);

  // A dynamic array of Double given to a var open array, directly and passed on.
  SetLength(reals, 3); reals[0] := 0.5; reals[1] := 1.25; reals[2] := 2;
  Scale(reals, 2); WriteLn('reals ', reals[0]:0:2, ' ', reals[1]:0:2, ' ', reals[2]:0:2, ' ', Mean(reals):0:4);
  ScaleOn(reals); WriteLn('reals ', reals[0]:0:2, ' ', reals[2]:0:2);
  fixedReals[2] := 1.5; fixedReals[3] := 3; ScaleOn(fixedReals); WriteLn('fixed ', fixedReals[2]:0:2, ' ', fixedReals[3]:0:2);
  WriteLn(Mean([1, 2.5]):0:2, ' ', Mean([]):0:2);

  Show([4, 5, 6]); Show([]); WriteLn(Sum([1, 2, 3, 4]));
  words[5] := 'x'; words[6] := 'y'; words[7] := 'z'; WriteLn(Join(words), ' ', Join(['p', 'q']));
  byLetter['a'] := 9; byLetter['c'] := 11; Show(byLetter); Probe(byLetter, 2);
  i := 3; try WriteLn(from1[i + 1]) except on E: ERangeError do WriteLn('static ', E.Message) end;
end.
