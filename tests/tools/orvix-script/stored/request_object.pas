{ Objects the function library hands out as integers (GetRequestObject, GetPrintOwner, GetTrans,
  SchowekJakoGrafika), assigned and passed where objects are expected, as stored scripts do; an
  integer that is no live object of the class expected is the script's error. }
var
  R, Again: TRequestObject;
  E: TErrorResponse;
  P: TParamsClass;
  T: TObject;
  Ok: Boolean;

function Request: TRequestObject;
begin
  Result := GetRequestObject;
end;

begin
  R := GetRequestObject;
  WriteLn('RecordId ', R.RecordId, ' ', GetProp(GetRequestObject, 'RecordId'), ' ', Request.GetRequestRecordCount);
  Again := GetRequestObject;
  WriteLn('the same object: ', R = Again);
  E := R.CreateErrorResponse(5, 'Brak rekordu źródłowego');
  WriteLn(E.ErrorCode, ' ', E.ErrorMessage);
  T := GetPrintOwner;
  WriteLn('print owner: ', T <> nil);
  T := GetTrans;
  WriteLn('no transaction yet: ', T = nil);
  StartTrans('próba');
  T := GetTrans;
  WriteLn('in a transaction: ', T <> nil);
  RollbackTrans('próba');
  T := SchowekJakoGrafika(Ok);
  WriteLn('clipboard picture: ', Ok, ' ', T = nil);
  P := 0;
  WriteLn('0 is nil: ', P = nil);
  try
    P := GetRequestObject;
  except
    WriteLn(Copy(ExceptionMessage, Pos(' is not', ExceptionMessage), 100));
  end;
  try
    R := 123456789;
  except
    WriteLn(ExceptionMessage);
  end;
end.
