var D: TDashboard; P: TDashboardPivot; V: TDashboardPivotValue;
begin
  D := Dashboard('Tabele przestawne');
  D.AddSourceFixed('sprzedaz').AddRow(1, 'Północ');
  P := D.AddPivot('Sprzedaż regionów', 'sprzedaz', 12);
  P.SetRow('REGION').SetColumn('MIESIAC').SetRowFormat(dfText).SetColumnFormat(dfMonth)
    .SetRowOrder('Północ, Południe').SetColumnOrder(' ');
  V := P.AddValue(' NETTO ', agSum, 'Netto');
  V.SetFormat(dfMoney).SetUnit('zł').SetShare(shColumn).SetColorRange(0, 100000).SetDecimals(2, 0);
  V := P.AddValue('', agCount);
  V.SetShare(shTotal).SetEmpty('0').AddColorRule('>', 10, dcOk, 'dużo').SetColorElse(dcSoft);
  V := P.AddValue('HANDLOWIEC', agFirst, 'Opiekun');
  V.SetColorColumn(' STATUS ').AddColorRule('=', 1, dcWarning).SetColorBackground;
  P.SetTotals(ptBoth).SetValueLayout(plColumns).SetEmpty('brak').SetSortByTotal;
  P := D.AddPivot('Domyślna', 'sprzedaz');
  P.SetRow('R').SetColumn('C').SetSortByTotal(False).AddValue('KWOTA', agMax).SetColorBackground(False);
end.
