var D: TDashboard; C: TDashboardCalendar;
begin
  D := Dashboard('Kalendarze');
  D.AddSourceSQL('zad', 'SELECT ID, OD, DO, TEMAT FROM ZADANIA');
  C := D.AddCalendar('Zadania', 'zad', 8);
  C.SetStart('OD').SetEnd('DO').SetText('TEMAT').SetSub('KLIENT').SetGroup('KTO').SetAllDay('CALY')
   .SetDone('ZROBIONE').SetView(cvWeek).SetViews(cvMonth + cvAgenda).AddView(cvWorkWeek, 'Robocze')
   .AddView(cvResMonth).SetSearch.SetGroupFilter(False).SetDayStack.SetHours(7, 19).SetRangeKey(' okres ')
   .SetProgress(' POSTEP ').SetGroupLabel('Osoba').SetGroupId('IDKTO').SetNote(' NOTATKA ').SetDayWidth(160)
   .AddIcon('PRIORYTET', 'alert', 1, 'Pilne', dcDanger).SetColorColumn(' STAN ').SetFollow(' zad ')
   .AddColorRule('=', 2, dcOk, 'Zrobione').SetColorElse(dcSoft).SetColorFrom('KOLOR', 'OPIS_KOLORU')
   .SetColorScale(True);
  C.SetOnSlotClick.SetGoToTab(0);
  C.SetOnLongClick.SetOpen('https://crm/zadanie');
  D.AddCalendar('Prosty', 'zad').SetStart('OD').SetText('TEMAT');
end.
