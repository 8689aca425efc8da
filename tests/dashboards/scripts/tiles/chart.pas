var D: TDashboard; C: TDashboardChart;
begin
  D := Dashboard('Wykresy');
  D.AddSourceFixed('sprzedaz').AddRow(1, 'Styczeń');
  C := D.AddChart('Sprzedaż miesięcznie', 'sprzedaz', 8);
  C.SetKind(ckColumns).SetCategory('MIESIAC').SetCategoryFormat(dfMonth);
  C.AddSeries('NETTO', 'Netto').AddSeries('MARZA').AddSeries('PROC', 'Marża %');
  C.SetSeriesFormat('NETTO', dfMoney).SetSeriesColor('NETTO', dcSeries1).SetSeriesColor('MARZA', dcOk);
  C.SetSeriesKind('MARZA', ckLine).SetSeriesKind('PROC', ckLine).SetSeriesLine('PROC', slDashed);
  C.SetSeriesAxis('PROC', caRight).SetSeriesAxis('MARZA', caRight).SetSeriesAxis('MARZA', caLeft);
  C.SetFormat(dfMoney).SetLabelChars(12).SetCompareCaption('rok temu');
  C.SetGoal('PLAN', 'Plan').SetForecast('PROGNOZA', 'Prognoza').SetTrend;
  C.SetValueLabels(dfMoney).SetChangeLabels(csAbove).SetDecimals(2, 0);
  C.AddColorRule('<', 0, dcDanger, 'strata').SetColorElse(dcOk);
  C := D.AddChart('Udział', 'sprzedaz', 4);
  C.SetKind(ckDonut).SetCategory('REGION').AddSeries('NETTO').SetCenterText('{SUMA}').SetColorFrom('KOLOR', 'OPIS');
  C := D.AddChart('Porównanie', 'sprzedaz');
  C.SetKind(ckLine).SetCategory('DZIEN').SetSeriesFrom('HANDLOWIEC', 'KWOTA').SetCompare(True).SetCompare(False)
    .SetCompare.SetTrend(False).SetValueLabels.SetValueLabels(-1).SetChangeLabels(csNone);
  C.SetKind(ckColumns);
  C := D.AddChart('Lejek', 'sprzedaz');
  C.SetKind(ckFunnel).SetCategory('ETAP').AddSeries('LICZBA').SetGoal(100);
  C.SetKind(ckLine);
end.
