{ The standard routines and members a Delphi script takes for granted: Val reading a text as the
  variable's type wants it (the place of the first character that does not fit in Code), Str with a
  width and decimals, StrToCurrDef, AnsiQuotedStr, UniqueString; a stream's Read, Write, ReadBuffer,
  WriteBuffer, Position and Size with texts (whole, or by their first character as Delphi passes
  them) and numbers as buffers (a short ReadBuffer raises EReadError); an INI file's dates and times, a TMemIniFile written by UpdateFile.
  rtl_members_fcldb.pp does the same on Free Pascal, whose output this program must print. }
var
  I, Code: Integer;
  D: Double;
  Cu: Currency;
  S: String;
  M: TMemoryStream;
  N: Integer;
  W: Word;
  Ini: TIniFile;
  Mem: TMemIniFile;
  When: TDateTime;

procedure ValBoth(const Text: String);
begin
  I := 77;
  Val(Text, I, Code);
  Write('Val [', Text, '] Integer ', I, ' code ', Code);
  D := 77;
  Val(Text, D, Code);
  WriteLn(', Double ', D:0:4, ' code ', Code);
end;

begin
  ValBoth('12');
  ValBoth('  -7');
  ValBoth('+8');
  ValBoth('12 ');
  ValBoth('$1F');
  ValBoth('1.5');
  ValBoth('1,5');
  ValBoth('-1.25E-2');
  ValBoth('.5');
  ValBoth('');
  ValBoth('12abc');
  Cu := 0;
  Val('12.3456', Cu, Code);
  WriteLn('Val Currency ', CurrToStr(Cu), ' code ', Code);

  D := 3.14159;
  Str(D:8:2, S);
  WriteLn('Str [', S, ']');
  Str(-42:6, S);
  WriteLn('Str [', S, ']');
  I := 7;
  Str(I, S);
  WriteLn('Str [', S, ']');
  WriteLn('StrToCurrDef ', CurrToStr(StrToCurrDef('12,5', 1)), ' ', CurrToStr(StrToCurrDef('x', 2.5)), ' ',
    CurrToStr(StrToCurrDef('', 3)));
  WriteLn('AnsiQuotedStr ', AnsiQuotedStr('a"b', '"'), ' ', AnsiQuotedStr('', ''''), ' ', AnsiQuotedStr('it''s', ''''));
  S := 'abc';
  UniqueString(S);
  WriteLn('UniqueString ', S);

  M := TMemoryStream.Create;
  S := 'Faktura';
  WriteLn('Write ', M.Write(S[1], Length(S)), ' Position ', M.Position, ' Size ', M.Size);
  N := 258;
  M.WriteBuffer(N, SizeOf(N));
  W := 65535;
  M.WriteBuffer(W, SizeOf(W));
  WriteLn('Position ', M.Position, ' Size ', M.Size);
  M.Position := 0;
  S := '';
  WriteLn('Read ', M.Read(S, 3), ' ', S, ' Position ', M.Position);
  M.Position := 7;
  N := 0;
  M.ReadBuffer(N, SizeOf(N));
  W := 0;
  M.ReadBuffer(W, SizeOf(W));
  WriteLn('ReadBuffer ', N, ' ', W, ' Position ', M.Position);
  M.Position := 4;
  WriteLn('Read past the end ', M.Read(S, 100), ' ', Length(S));
  M.Position := M.Size - 1;
  try
    M.ReadBuffer(N, SizeOf(N));
    WriteLn('no error');
  except
    on E: EReadError do WriteLn(E.ClassName, ': ', E.Message);
  end;
  M.Position := 0;
  SetLength(S, 7);
  M.ReadBuffer(S[1], 7);
  WriteLn('ReadBuffer into S[1]: ', S);
  M.Size := 3;
  M.Position := 0;
  WriteLn('Size 3: ', M.Read(S, 10), ' ', S);
  M.Free;

  Ini := TIniFile.Create('daty.ini');
  When := EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 0);
  Ini.WriteDate('Daty', 'Dzien', When);
  Ini.WriteDateTime('Daty', 'Chwila', When);
  Ini.WriteTime('Daty', 'Godzina', When);
  Ini.WriteString('Daty', 'Zla', 'nie data');
  Ini.UpdateFile;
  WriteLn('ReadDate ', FormatDateTime('yyyy-mm-dd hh:nn:ss', Ini.ReadDate('Daty', 'Dzien', 0)));
  WriteLn('ReadDateTime ', FormatDateTime('yyyy-mm-dd hh:nn:ss', Ini.ReadDateTime('Daty', 'Chwila', 0)));
  WriteLn('ReadTime ', FormatDateTime('hh:nn:ss', Ini.ReadTime('Daty', 'Godzina', 0)));
  WriteLn('not a date: ', FormatDateTime('yyyy-mm-dd', Ini.ReadDate('Daty', 'Zla', EncodeDate(2000, 1, 1))),
    ', missing: ', FormatDateTime('hh:nn', Ini.ReadTime('Daty', 'Brak', EncodeTime(8, 30, 0, 0))));
  Ini.Free;

  Mem := TMemIniFile.Create('pamiec.ini');
  Mem.WriteDate('Daty', 'Dzien', EncodeDate(2023, 12, 31));
  Mem.WriteInteger('Liczby', 'Ile', 3);
  WriteLn('TMemIniFile before UpdateFile: file ', FileExists('pamiec.ini'), ', value ',
    FormatDateTime('yyyy-mm-dd', Mem.ReadDate('Daty', 'Dzien', 0)));
  Mem.UpdateFile;
  Mem.Free;
  Ini := TIniFile.Create('pamiec.ini');
  WriteLn('after UpdateFile: ', FormatDateTime('yyyy-mm-dd', Ini.ReadDate('Daty', 'Dzien', 0)), ' ',
    Ini.ReadInteger('Liczby', 'Ile', 0));
  Ini.Free;
end.
