{ TParamsClass.Clone copies another list (names, values and both flags, in order) over its own,
  Clone(nil) changes nothing, and Clear empties a list and gives it a new list's flags. }
var
  P, Q: TParamsClass;
  I: Integer;

procedure Show(const aWhat: String; aList: TParamsClass);
begin
  WriteLn(aWhat, ': Id=', VarToStr(aList['Id']), ' Nazwa=', VarToStr(aList['Nazwa']), ' Stary=',
    VarToStr(aList['Stary']), ' SilentMode=', aList.SilentMode, ' CheckPriviliges=', aList.CheckPriviliges);
end;

begin
  P := TParamsClass.Create;
  P['Id'] := 7;
  P['Nazwa'] := 'Żółty';
  P.SilentMode := True;
  P.CheckPriviliges := False;
  Q := TParamsClass.Create;
  Q['Stary'] := 1;
  Q.Clone(P);
  Show('clone', Q);
  P.Clear;
  Show('cleared', P);
  Show('the clone keeps its own', Q);
  Q.Clone(nil);
  Show('clone of nil', Q);
  P.Free;
  try
    Q.Clone(P);
  except
    WriteLn(ExceptionMessage);
  end;
  Q.Free;
end.
