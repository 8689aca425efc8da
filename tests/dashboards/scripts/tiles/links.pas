var D: TDashboard; L: TDashboardLinks;
begin
  D := Dashboard('Skróty');
  L := D.AddLinks('Na skróty', 4);
  L.SetStyle(lsButtons);
  L.AddLink('Klienci', 'users').SetOpen('https://crm/klienci');
  L.AddLink('Raport').SetOpenTool(15);
  D.AddLinks('Lista').AddLink('Zakładka').SetGoToTab(0);
end.
