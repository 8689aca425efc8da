var D: TDashboard; B: TDashboardStacked;
begin
  D := Dashboard('Paski');
  D.AddSourceFixed('czas').AddRow(1, 'SQL');
  B := D.AddStacked('Czas odpowiedzi', 'czas', 6);
  B.SetLabel('ETAP').SetValue('MS').SetSub('OPIS').SetNote('średnio z 7 dni').SetFormat(dfDurationMs)
    .SetColorRange(0, 100).SetDecimals(1, 0);
  B := D.AddStacked('Kolory', 'czas');
  B.SetLabel('ETAP').SetValue('MS').SetFormat(dfNumber).SetColorRange('#ffffff', '#1f6fc5');
end.
