var D: TDashboard; H: TDashboardHeatmap;
begin
  D := Dashboard('Mapy ciepła');
  D.AddSourceFixed('godziny').AddRow(1, 'Jan');
  H := D.AddHeatmap('Godziny pracy', 'godziny', 12);
  H.SetRow(' PRACOWNIK ').SetColumn(' DZIEN ').SetRowFormat(dfText).SetColumnFormat(dfDay);
  H.SetRowOrder('Nowak, Kowalski,,Wiśniewski').SetColumnOrder('Pn,Wt,Śr,Cz,Pt');
  H.SetValue(' GODZINY ', agSum).SetFormat(dfHours).SetUnit('h').SetCellCaption('{GODZINY} h')
    .SetCellTip('{PRACOWNIK}: {GODZINY}').SetColorRange(0, 8).SetCellFontSize(12);
  H.SetColorColumn(' ROZNICA ').AddColorRule('<', 0, dcDanger, 'mało').SetColorElse(dcOk);
  H.SetTotals(ptBoth).SetTotalValue(' GODZINY ', agAvg, 'Średnio')
    .AddTotalColorRule('>', 40, dcWarning, 'nadgodziny').SetTotalColorElse(dcOk);
  H.SetNorm(' NORMA ', 'Norma').AddNormColorRule('<', 0, dcDanger).SetNormColorElse(dcOk, 'w normie');
  H.SetDecimals(1);
  H := D.AddHeatmap('Liczba zgłoszeń', 'godziny');
  H.SetRow('R').SetColumn('C').SetValue('', agCount).SetTotals(ptBottom).SetTotalValue('', agCount);
end.
