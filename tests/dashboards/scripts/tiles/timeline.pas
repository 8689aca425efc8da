var D: TDashboard;
begin
  D := Dashboard('Osie');
  D.AddSourceSQL('proj', 'SELECT ID, OD, DO, NAZWA FROM PROJEKTY');
  D.AddTimeline('Projekty', 'proj', 12).SetStart('OD').SetEnd('DO').SetText('NAZWA').SetSub('KLIENT')
   .SetGroup('ETAP').SetProgress('POSTEP').SetMilestone('KAMIEN').SetScale(tsMonth).SetRangeKey(' okres ')
   .SetRow(' WIERSZ ').AddIcon('RYZYKO', 'alert', 'wysokie').SetColorColumn('STAN').SetFollow('proj')
   .AddColorRule('<', 50, dcWarning).SetColorFrom('KOLOR');
  D.AddTimeline('Auto', 'proj').SetStart('OD').SetText('NAZWA');
end.
