var D: TDashboard; F: TDashboardForm;
begin
  D := Dashboard('Formularze');
  D.AddSourceFixed('typy').AddRow(1, 'Serwis');
  F := D.AddForm('Zgłoszenie', 6);
  F.SetSaveScript('begin Zapisz; end.').SetSubmit('Wyślij', 'send').SetConfirm('Potwierdź', 'Zapisać zgłoszenie?')
   .SetResetAfterSave(False).SetRefreshOnSave('zad, kli').SetCloseAfterSave(True);
  F.AddField(' temat ', 'Temat').SetRequired.SetTextLength(3, 80).SetPlaceholder('Krótko').SetHalfWidth;
  F.AddField('kwota', 'Kwota', ffMoney).SetMin(0).SetMax(10000.5).SetDefault(100);
  F.AddField('termin', 'Termin', ffDate).SetNotPast.SetDefault(EncodeDate(2025, 3, 10) + EncodeTime(9, 0, 0, 0));
  F.AddField('typ', 'Typ', ffSelect).AddOption('Inny', 0).SetOptionsFrom('typy');
  F.AddField('klient', 'Klient').SetFromFilter(' kl ');
  F.AddField('opis', 'Opis', ffMemo).SetTextLength(5, 0);
  F.AddField('zgoda', 'Zgoda', ffCheck);
  D.AddForm('Krótki').SetSaveScript('x').AddField('a', 'A', ffNumber);
end.
