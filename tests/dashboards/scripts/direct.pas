var D: TDashboard; S: TDashboardSection; G: TDashboardGroup; K: TDashboardKpi;
begin
  D := Dashboard('Pulpit dnia');
  D.SetHolidays(False).SetLog(lmDisabled).SetRefreshInBackground.SetDarkMode.SetFooter('Stopka {data}');
  D.SetMobile.SetTheme('domyslny').SetTargetEngineVersion(122).SetLog(lmOnlineOnly);
  D.AddDayOff(EncodeDate(2025, 12, 24), 'Wigilia');
  D.AddCss('.x{}').AddJs('var y;');
  D.SetOnClick.SetGoToTab(1);
  D.SetCompareCaption('poprz.');
  D.AddSourceFixed('lista').AddRow('X', 'B').AddRow(1, 'A');
  K := D.AddKpi('Wprost', 'lista', 3, 'star', '{NAZWA}');
  K.SetValue('ID').SetAnchor('wprost').SetVisibleWhen('tryb').SetSubtitle('pod').SetFooter('stopka');
  K.AddFilter(fkText, 'lokalny', 'Lokalny');
  K.AddAction('Otwórz').SetOpen('kontrahent/5');
  K.SetRefreshIntervalSec(30).SetRefreshOnEvents('kh');
  S := D.AddSection('Druga');
  S.SetCollapsible(True).SetCollapsed(False).SetSource('lista');
  S.SetOnClick.SetFilterFrom('x', 'ID');
  S.AddKpi('Dziedziczy').SetValue('ID').SetDecimals(3, 1).SetFormat(dfPercent);
  S.AddText('Tekst {ID}', 0, '');
  G := S.AddGroup(0);
  G.SetVertical.SetAnchor('grupa').SetRefreshOnEvents('a,,b');
  G.AddKpi('W grupie').SetValue('ID').SetUnit('');
  G.AddKpi('Bez kliknięcia').SetValue('ID').SetOnClick.SetTip('nic');
  G.AddKpi('Stała', '').SetFixedValue(2.5);
  D.AddGroup.AddText('Pusta grupa', 4);
end.
