// FastScript's own standard functions (ValidInt, ValidFloat, ValidDate, NameCase,
// RaiseException), and the standard functions where Delphi's meaning on the CRM's Windows paths,
// Polish settings or a value out of range is not Free Pascal's.
var i: Integer; x: Double; s: String; v: Variant;
begin
  // ValidInt, ValidFloat, ValidDate: whether StrToInt, StrToFloat, StrToDate take the text.
  WriteLn(ValidInt('123'), ValidInt(' -7'), ValidInt('$FF'), ValidInt('12a'), ValidInt(''), ValidInt('1,5'),
    ValidInt('3000000000'), ValidInt('2147483647'));
  WriteLn(ValidFloat('1,5'), ValidFloat('-2'), ValidFloat('1e3'), ValidFloat('1.5'), ValidFloat('abc'), ValidFloat(''));
  WriteLn(ValidDate('29.02.2024'), ValidDate('2024-02-29'), ValidDate('30.02.2024'), ValidDate('31.12.1999'), ValidDate('x'));
  // NameCase: each word's first letter upper case, the rest lower case.
  WriteLn(NameCase('jan KOWALSKI'), '|', NameCase('³ukasz ¿ó³æ-ŒWIÊTY'), '|', NameCase(' ala  ma kota'), '|', NameCase(''), '|');
  // RaiseException raises an Exception with the text given.
  try
    RaiseException('Brak danych kontrahenta');
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  // TryStrToInt of a number outside an Integer fails; TryStrToFloat reads the decimal comma.
  WriteLn(TryStrToInt('3000000000', i), ' ', i, ' ', TryStrToInt('2147483647', i), ' ', i);
  WriteLn(TryStrToFloat('1,25', x), ' ', x:0:2, ' ', TryStrToFloat('1.25', x), ' ', x:0:2);
  // Windows paths keep their own delimiter; a name that is only an extension is replaced whole.
  WriteLn(IncludeTrailingPathDelimiter('C:\Dane'), '|', IncludeTrailingPathDelimiter('\\serwer\udzial'), '|',
    IncludeTrailingPathDelimiter('C:\Dane/'), '|', IncludeTrailingPathDelimiter('dane'));
  WriteLn(ChangeFileExt('C:\Dane.2024\faktura', '.pdf'), '|', ChangeFileExt('C:\Dane\faktura.txt', '.pdf'), '|',
    ChangeFileExt('.bashrc', '.z'), '|', ChangeFileExt('C:plik.x', ''));
  // A mask's "/" and ":" are the settings' separators; a text longer than the mask keeps its rest.
  WriteLn(FormatMaskText('99/99/9999;0;_', '01022024'), '|', FormatMaskText('00-000;0;_', '0095012'), '|',
    FormatMaskText(';0;_', 'abc'), '|', FormatMaskText('!999;0;_', '12345'));
  // IfThen of Variants; VarToDateTime of a text in the settings' format, and of Null.
  v := 5; WriteLn(IfThen(True, v, 'x'), ' ', IfThen(False, v, 'x'));
  v := '29.02.2024 13:05'; WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', VarToDateTime(v)));
  try
    v := Null; WriteLn(VarToDateTime(v));
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  // ForceDirectories of nothing is an error.
  try
    ForceDirectories('');
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
end.
