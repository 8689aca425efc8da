var D: TDashboard;
begin
  D := Dashboard('Liczniki');
  D.AddSourceFixed('plan').AddRow(1, 'a');
  D.AddGauge('Realizacja', 'plan', 3).SetValue(' WYKONANIE ').SetMax('PLAN').SetGoal(80).SetFormat(dfPercent)
   .SetSub('z {PLAN}').SetShape(gsRing).SetDecimals(1, 0).AddColorRule('<', 50, dcDanger).SetColorElse(dcOk);
  D.AddGauge('Prosty', 'plan').SetMax(100);
end.
