var D: TDashboard;
begin
  D := Dashboard('Pliki');
  D.SetOperator(7);
  D.AddFile('dokument:1', 4, 'Umowa');
  D.AddFile('zalacznik:12').SetFileName('Dach.png').SetImageSize(800);
  D.AddFile('Dokument:2');
end.
