var D: TDashboard; M: TDashboardMap; W: TDashboardMapLayer; S: TDashboardMapShape;
begin
  D := Dashboard('Mapy');
  D.AddSourceSQL('auta', 'SELECT ID, LAT, LNG FROM POJAZDY');
  M := D.AddMap('Flota', 'auta', 12);
  M.SetMarker(mkVehicle, 1.5).SetColor(dcAccent).SetColorFrom(' KOLOR ').SetSymbol('{NR}')
   .SetTooltip('{NAZWA}', True).SetPopup('{OPIS}').SetPopupHtml('<b>{NAZWA}</b>').SetWeight(3).SetDash(True)
   .SetFill(0.25).SetCenter(52.2297, 21.0122, 11).SetTiles(' https://kafle/{z}/{x}/{y}.png ', '© OSM')
   .SetLocate(True).SetFollowSelection(False).SetSplitLayers(' TYP ').SetMissingNote('Brak pozycji: {NAZWA}');
  M.AddMarker(52.1, 21.0, 'Biuro').SetMarker(mkPin).SetColor(dcOk).SetSymbol('B').SetTooltip('Biuro')
   .SetPopup('Siedziba').SetPopupHtml('<i>Siedziba</i>').SetDesc('Centrala').SetId(' 1 ').SetHeading(90)
   .SetSpeed(0).SetValue('status', 'OK');
  M.AddCircle(52.2, 21.1, 500, 'Strefa').SetColor(dcWarning).SetFill(0.1).SetWeight(1).SetDash(False);
  W := M.AddLayer('Trasy');
  W.SetLines.SetVisible(False).SetIcon(' truck ').SetLatLng(' LAT ', ' LNG ').SetId(' ID ')
   .SetRefreshIntervalSec(60).SetLiveUrl(' https://gps/live ', 0).SetMarker(mkDot, 0);
  W.SetOnClick.SetFilterFrom('auto', 'ID');
  S := W.AddLine('Kurs');
  S.AddPoint(52.1, 21.0).AddPoint(52.15, 21.05).SetTooltip('Kurs').SetPopup('Trasa').SetPopupHtml('<p>T</p>')
   .SetDesc('Kurs 1').SetId('K1').SetValue('km', 12.5);
  S.SetOnClick;
  W.AddPolygon('Obszar').AddPoint(1, 2).AddPoint(3, 4).AddPoint(5, 6);
  W.AddMarker(50, 19).SetOnClick.SetGoToTab(0);
end.
