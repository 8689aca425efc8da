var D: TDashboard;
begin
  D := Dashboard('Teksty');
  D.AddSourceFixed('stan').AddRow(1, 'Dobry');
  D.SetSource('stan');
  D.AddText('Witaj, {OPERATOR}!', 6);
  D.AddText('Stan: {NAZWA}', 6, 'stan').SetAlign(haRight);
  D.AddText('', 12).SetAlign(haCenter);
end.
