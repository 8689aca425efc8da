var D: TDashboard; L: TDashboardList; F: TDashboardListField;
begin
  D := Dashboard('Listy');
  D.AddSourceFixed('zadania').AddRow(1, 'Zadanie');
  L := D.AddList('Zadania na dziś', 'zadania', 6);
  L.SetLabel(' TEMAT ').SetSub(' KLIENT ').SetNumbered;
  L.AddField('TERMIN', lfDue).SetDone(' ZROBIONE ').SetFormat(dfDate).SetLink(' zadanie/{ID} ', 'Otwórz');
  L.AddField('KWOTA').SetFormat(dfNumber).SetDecimals(2, 0).AddColorRule('>=', 1000, dcOk, 'duże')
    .AddColorRule('<', 0, dcDanger).SetColorElse(dcSoft, 'inne').SetShowValue.SetLowerIsBetter(False);
  L.AddField('POSTEP', lfProgress).SetColorFrom(' KOLOR ').SetColorScale;
  L.AddField('CZAS', lfText).SetStack('KOLEJKA, SQL,,POBRANIE').SetShowValue(True);
  L.AddField('OBROT', lfChange).SetPrevious(' OBROT_P ').SetLowerIsBetter;
  L.AddField('OK', lfCheck);
  L.AddField('IKONA', lfIcon);
  L.AddField('STAN', lfBadge);
  L.AddField('PASEK', lfBar);
  L := D.AddList('Pusta', 'zadania');
  L.SetLabel('TEMAT').SetNumbered(False);
end.
