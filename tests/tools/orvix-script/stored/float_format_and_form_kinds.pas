{ A month-end summary that formats its sums with the standard ffNumber of FloatToStrF and CurrToStrF
  and puts a payment form on a dashboard whose fields take the dashboards' kinds (ffNumber, ffMoney):
  in one script, each name with its own meaning, as the parameter it is given to takes it. }
var
  D: TDashboard;
  F: TDashboardForm;
  Fmt: TFloatFormat;
  Kind: Integer;
  x: Double;
  c: Currency;
  Page: String;
  i: Integer;

procedure Show(const S: String);
begin
  WriteLn(StringReplace(S, #160, '<nbsp>', [rfReplaceAll]));
end;

begin
  x := 1234567.891; Show(FloatToStrF(x, ffNumber, 15, 2));
  x := -0.125; Show(FloatToStrF(x, ffNumber, 15, 2));
  x := 999.995; Show(FloatToStrF(x, ffNumber, 15, 2));
  x := 1234.5; Show(FloatToStrF(x, ffNumber, 15, 0));
  c := 9876543.21; Show(CurrToStrF(c, ffNumber, 2));
  c := -1234.5; Show(CurrToStrF(c, ffNumber, 2));
  c := 0.0049; Show(CurrToStrF(c, ffNumber, 2));
  c := 922337203685477.5807; Show(CurrToStrF(c, ffNumber, 4));
  Show(FloatToStrF(x, ffFixed, 15, 2));

  // A variable, a comparison and a case of the standard type take its value.
  Fmt := ffNumber;
  WriteLn(Ord(Fmt));
  if Fmt = ffNumber then WriteLn('Fmt = ffNumber');
  case Fmt of
    ffFixed: WriteLn('ffFixed');
    ffNumber: WriteLn('ffNumber');
  end;
  Show(FloatToStrF(x, Fmt, 15, 1));

  // Where an Integer goes, the dashboards' kind.
  Kind := ffNumber;
  WriteLn(Kind);
  D := Dashboard('Wpłaty');
  F := D.AddForm('Wpłata');
  F.SetSaveScript('begin end.');
  F.AddField('kwota', 'Kwota', ffNumber).SetMin(0);
  F.AddField('waluta', 'Waluta', ffMoney);
  F.AddField('ile', 'Ile', Kind).SetMax(10);
  F.AddField('opis', 'Opis', ffText);
  Page := D.OfflineHtml;
  i := Pos('"fields":', Page);
  WriteLn(Copy(Page, i, Pos(']', Copy(Page, i, 1000))));
end.
