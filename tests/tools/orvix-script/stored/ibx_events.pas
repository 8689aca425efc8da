{ A script that waits for the CRM's database events: TIBEvents registers on the script's own
  connection, another connection posts the events through the stored procedure EVENT, and the
  handler runs while the script waits in Sleep. A rolled-back post reaches nobody; the handler
  ends the registration with CancelAlerts; a name added to Events while registered is heard too. }
var
  DB, DB2: TIBDatabase;
  T2: TIBTransaction;
  Ev: TIBEvents;
  P: TIBStoredProc;
  Alerts, Waited: Integer;

procedure NaZdarzenie(Sender: TObject; EventName: String; EventCount: Integer; var CancelAlerts: Boolean);
begin
  WriteLn('zdarzenie ', EventName, ' x', EventCount, ' od ', TIBEvents(Sender).Name);
  Alerts := Alerts + 1;
  CancelAlerts := EventName = 'KONIEC_IMPORTU';
end;

procedure Wyslij(const aNazwa: String; aZatwierdz: Boolean);
begin
  P.ParamByName('NAZWA').AsString := aNazwa;
  P.ExecProc;
  if aZatwierdz then T2.Commit else T2.Rollback;
end;

procedure Czekaj(aIle: Integer);
begin
  Waited := 0;
  while (Alerts < aIle) and (Waited < 1000) do
  begin
    Sleep(20);
    Waited := Waited + 1;
  end;
end;

begin
  DB := TIBDatabase.Create(nil);
  DB.LoginPrompt := False;
  DB.Connected := True;
  Ev := TIBEvents.Create(nil);
  Ev.Name := 'evKontrahenci';
  Ev.Database := DB;
  Ev.Events.Add('NOWY_KONTRAHENT');
  Ev.Events.Add('KONIEC_IMPORTU');
  Ev.Events.Add('NOWY_KONTRAHENT');
  Ev.OnEventAlert := NaZdarzenie;
  WriteLn('zdarzenia: ', Ev.Events.CommaText, ', zarejestrowane ', Ev.Registered);
  Ev.RegisterEvents;
  WriteLn('zarejestrowane ', Ev.Registered);
  try
    Ev.RegisterEvents;
  except
    on E: EIBClientError do WriteLn(E.Message);
  end;

  DB2 := TIBDatabase.Create(nil);
  DB2.LoginPrompt := False;
  T2 := TIBTransaction.Create(nil);
  T2.DefaultDatabase := DB2;
  P := TIBStoredProc.Create(nil);
  P.Database := DB2;
  P.Transaction := T2;
  P.StoredProcName := 'EVENT';
  Wyslij('NOWY_KONTRAHENT', False);
  Wyslij('NOWY_KONTRAHENT', True);
  Czekaj(1);
  WriteLn('odebrane ', Alerts);
  Wyslij('INNE', True);
  Wyslij('KONIEC_IMPORTU', True);
  Czekaj(2);
  WriteLn('odebrane ', Alerts, ', zarejestrowane ', Ev.Registered);
  { Posted while nothing is registered: no alert, now or later. }
  Wyslij('NOWY_KONTRAHENT', True);

  Ev.AutoRegister := True;
  DB.Connected := False;
  WriteLn('po rozłączeniu ', Ev.Registered);
  DB.Connected := True;
  WriteLn('po połączeniu ', Ev.Registered);
  Wyslij('NOWY_KONTRAHENT', True);
  Czekaj(3);
  WriteLn('odebrane ', Alerts);
  { A name added while registered is listened for at once: the changed list is registered again. }
  Ev.Events.Add('NOWA_FAKTURA');
  WriteLn('dodane NOWA_FAKTURA, zarejestrowane ', Ev.Registered);
  Wyslij('NOWA_FAKTURA', True);
  Czekaj(4);
  WriteLn('odebrane ', Alerts);
  Ev.Free;
  P.Free;
  T2.Free;
  DB2.Free;
  DB.Free;
end.
