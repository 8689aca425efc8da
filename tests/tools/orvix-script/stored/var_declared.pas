{ orvix-script --var NAME=VALUE on variables the script declares itself: each takes the value given,
  converted to its type, and the value printed after the run is the one the script left there.
  A variable the script does not declare stays the command line's Variant. }
var
  LIMIT: Integer;
  NAZWA: String;
  WLACZONE: Boolean;
  WYNIK: Integer;
begin
  WriteLn('LIMIT + 1 = ', LIMIT + 1);
  WriteLn('NAZWA: ', NAZWA, ' (', Length(NAZWA), ' letters)');
  WriteLn('WLACZONE: ', WLACZONE);
  WriteLn('POZA: ', POZA, ', BRAK is empty: ', VarIsEmpty(BRAK));
  WYNIK := LIMIT * 3;
  LIMIT := LIMIT - 1;
  NAZWA := AnsiUpperCase(NAZWA);
  POZA := 'zmieniona';
end.
