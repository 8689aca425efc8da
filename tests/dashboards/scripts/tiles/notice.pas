var D: TDashboard;
begin
  D := Dashboard('Belki');
  D.SetNow(EncodeDate(2025, 3, 10) + EncodeTime(12, 0, 0, 0));
  D.AddKpi('K').SetFixedValue(1);
  D.AddNotice('Przerwa techniczna o 18:00');
  D.AddNotice('Nowa wersja programu').SetTitle('Nowość').SetIcon(' info ', dcAccent).SetColor(dcAccent)
   .SetClosable(False).SetRemember(nrForever).SetUntil(EncodeDate(2025, 3, 10));
  D.AddNotice('Raz dziennie').SetColor(dcNeutral).SetRemember(nrDay).SetUntil(EncodeDate(2025, 3, 11) + EncodeTime(8, 0, 0, 0));
  D.AddNotice('Wczorajsza').SetColor(dcDanger).SetUntil(EncodeDate(2025, 3, 9));
  D.AddNotice('Do jutra').SetColor(dcOk).SetRemember(nrNone);
end.
