program varelements;
uses SysUtils;
// A var argument is the element itself, fixed when the call is made.
type
  TRow = array[0..2] of Integer;
  TRows = array of TRow;
  TFixed = array[0..3] of Integer;
  TGrid = array[0..1] of TRow;
var
  fixed, snapshot: TFixed; grid, copyOfGrid: TGrid;
  dyn: array of Integer; rows: TRows; nested: array of array of Integer;
  names: array[1..3] of string; letters: array[1..3] of Char; text: string;
  i, calls: Integer;

procedure MoveIndex(var x: Integer); begin i := i + 1; x := 99; end;
procedure Share(var x, y: Integer); begin x := 5; y := y + 1; Write(x, ' ', y, ' '); end;
procedure WriteThenRaise(var x: Integer); begin x := 7; raise Exception.Create('raised'); end;
procedure SeeThroughGlobal(var x: Integer); begin x := 41; Write(fixed[2], ' '); fixed[2] := 42; Write(x, ' '); end;
procedure CopyWhileHeld(var x: Integer); begin snapshot := fixed; x := -1; end;
procedure CopyGridWhileHeld(var x: Integer); begin copyOfGrid := grid; x := -2; end;
procedure ReplaceWhileHeld(var x: Integer); begin fixed := snapshot; Write(x, ' '); x := 8; end;
procedure ReplaceRowWhileHeld(var x: Integer); begin grid[1] := copyOfGrid[0]; Write(x, ' '); x := 9; end;
procedure PassOn(var x: Integer); begin MoveIndex(x); end;
procedure Bump(var x: Integer; by: Integer); begin x := x + by; end;
procedure RowsOf(var r: TRow); begin r[1] := r[1] + 10; end;
procedure SetChar(var c: Char); begin i := i + 1; c := 'Z'; end;
procedure ShareChars(var c, d: Char); begin c := 'A'; d := Succ(d); end;
procedure CharThenRaise(var c: Char); begin c := 'Q'; raise Exception.Create('raised'); end;
procedure AppendTo(var s: string); begin i := i + 1; s := s + '!'; end;
function Next: Integer; begin calls := calls + 1; Result := calls; end;

begin
  // The index is read once, before the routine changes it.
  i := 0; MoveIndex(fixed[i]); WriteLn('static ', fixed[0], ' ', fixed[1], ' ', i);
  SetLength(dyn, 4); i := 0; MoveIndex(dyn[i]); WriteLn('dynamic ', dyn[0], ' ', dyn[1]);
  i := 0; MoveIndex(grid[i][i + 1]); WriteLn('nested static ', grid[0][1], ' ', grid[1][2]);
  SetLength(nested, 2); SetLength(nested[0], 2); SetLength(nested[1], 2);
  i := 0; MoveIndex(nested[i][i]); WriteLn('nested dynamic ', nested[0][0], ' ', nested[1][1]);
  SetLength(rows, 2); i := 0; MoveIndex(rows[i][2]); WriteLn('rows ', rows[0][2], ' ', rows[1][2]);
  i := 1; PassOn(fixed[i]); WriteLn('passed on ', fixed[1], ' ', fixed[2], ' ', i);
  calls := 0; Bump(fixed[Next], 3); WriteLn('index once ', calls, ' ', fixed[1]);
  i := 1; RowsOf(grid[i]); WriteLn('row ', grid[1][1]);

  // Two var parameters given one element share it.
  fixed[2] := 1; Share(fixed[2], fixed[2]); WriteLn(fixed[2]);
  dyn[3] := 10; Share(dyn[3], dyn[3]); WriteLn(dyn[3]);
  grid[1][0] := 20; Share(grid[1][0], grid[1][0]); WriteLn(grid[1][0]);

  // What the routine wrote before it raised stays written.
  try WriteThenRaise(fixed[3]) except on E: Exception do WriteLn(E.Message, ' ', fixed[3]) end;
  try WriteThenRaise(dyn[2]) except on E: Exception do WriteLn(E.Message, ' ', dyn[2]) end;
  try WriteThenRaise(nested[1][0]) except on E: Exception do WriteLn(E.Message, ' ', nested[1][0]) end;

  // The element and the array seen through its variable are one.
  fixed[2] := 0; SeeThroughGlobal(fixed[2]); WriteLn(fixed[2]);
  fixed[0] := 5; CopyWhileHeld(fixed[0]); WriteLn('copy ', snapshot[0], ' ', fixed[0]);
  grid[0][0] := 6; CopyGridWhileHeld(grid[0][0]); WriteLn('grid copy ', copyOfGrid[0][0], ' ', grid[0][0]);
  snapshot[0] := 3; fixed[0] := 1; ReplaceWhileHeld(fixed[0]); WriteLn('replaced ', fixed[0], ' ', snapshot[0]);
  copyOfGrid[0][2] := 4; ReplaceRowWhileHeld(grid[1][2]); WriteLn('row replaced ', grid[1][2], ' ', copyOfGrid[0][2]);

  // Characters of a static array and of a string.
  letters[1] := 'a'; letters[2] := 'b'; i := 1; SetChar(letters[i]); WriteLn(letters[1], letters[2]);
  text := 'abc'; i := 2; SetChar(text[i]); WriteLn(text, ' ', i);
  text := 'abc'; ShareChars(text[1], text[1]); WriteLn(text);
  text := 'abc'; try CharThenRaise(text[3]) except on E: Exception do WriteLn(E.Message, ' ', text) end;
  names[1] := 'x'; names[2] := 'y'; i := 1; AppendTo(names[i]); WriteLn(names[1], names[2], ' ', i);
  names[2] := 'yz'; i := 2; SetChar(names[i][2]); WriteLn(names[2], ' ', i);
  calls := 0; Delete(names[Next], 1, 1); WriteLn('delete ', calls, ' [', names[1], ']');
end.
