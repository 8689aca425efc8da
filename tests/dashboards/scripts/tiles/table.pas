var D: TDashboard; T: TDashboardTable; K: TDashboardColumn;
begin
  D := Dashboard('Tabele');
  D.AddSourceFixed('faktury').AddRow(1, 'FV/1');
  T := D.AddTable('Faktury', 'faktury', 12);
  T.SetFilterRow.SetFreeze(2).SetRowDetail('<b>{NUMER}</b> {UWAGI}');
  T.AddRowRule('STATUS', '=', 'Pilne', dcDanger, 'pilne').AddRowRule(' DNI ', '>', 30, dcWarning);
  T.AddColumn(' NUMER ').SetWidth(120).SetLink('faktura/{ID}');
  T.AddColumn('KLIENT', 'Klient').SetKind(lfText).SetWidth(0);
  K := T.AddColumn('KWOTA', 'Kwota');
  K.SetKind(lfValue).SetFormat(dfMoney).SetSum.SetDecimals(2).AddColorRule('<', 0, dcDanger).SetColorElse(dcOk);
  K := T.AddColumn('TERMIN', 'Termin');
  K.SetKind(lfDue).SetDone('ZAPLACONA').SetFormat(dfDate);
  K := T.AddColumn('ZMIANA');
  K.SetKind(lfChange).SetPrevious('KWOTA_P').SetLowerIsBetter.SetShowValue.SetSum(False);
  K := T.AddColumn('SKLAD', 'Skład');
  K.SetStack('A,B').SetColorFrom('KOLOR').SetColorScale;
  D.AddTable('Bez kolumn', 'faktury').SetFreeze(-1).SetFilterRow(False);
end.
