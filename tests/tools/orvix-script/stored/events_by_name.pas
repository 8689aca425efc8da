{ Events of the AI client set by the procedure's name, as stored scripts set them: the text form
  beside the identifier, '0' and '' clearing an event, a name computed while the script runs, and a
  name that is no procedure of the script. }
var
  C: TAIClient;
  Name: String;

procedure OnCall(aCtx: TAIToolContext);
begin
  aCtx.CreateErrorResponse('Nieznane narzędzie');
end;

procedure OnConfirm(const aCode, aName, aArgs: String; var aConfirm: Boolean);
begin
  aConfirm := aCode = 'ai_update_chat';
end;

procedure Show(const aWhat: String);
begin
  WriteLn(aWhat, ': [', VarToStr(C.OnToolCall), '] [', VarToStr(C.OnConfirmTool), ']');
end;

begin
  C := TAIClient.Create;
  C.OnToolCall := 'OnCall';
  C.OnConfirmTool := 'onconfirm';
  Show('by name');
  C.OnToolCall := '0';
  Show('''0''');
  C.OnToolCall := OnCall;
  C.OnConfirmTool := '';
  Show('identifier and ''''');
  Name := 'On' + 'Confirm';
  C.OnConfirmTool := Name;
  Show('computed');
  Name := 'OnMissing';
  try
    C.OnToolCall := Name;
  except
    WriteLn(ExceptionMessage);
  end;
  Show('after the error');
  C.Free;
end.
