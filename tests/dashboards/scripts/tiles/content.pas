var D: TDashboard;
begin
  D := Dashboard('Treści');
  D.AddSourceFixed('stan').AddRow(1, 'Dobry');
  D.AddHtml('<h2>{NAZWA}</h2>', 6, 'stan').SetAlign(haCenter);
  D.AddImage('https://crm/logo.png', 3, 'Logo', 'Znak firmy').SetCaption('Nasz znak').SetAlign(haRight);
  D.AddImage('/obrazy/mapa.png');
end.
