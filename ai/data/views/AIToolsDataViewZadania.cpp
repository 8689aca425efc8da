#include "ai/data/views/AIToolsDataViewZadania.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// Until the first use cuts them to the configured length.
constexpr int kZadaniaTextCut = 500;
constexpr std::string_view kTrescZadania = "Treść zadania - uwagi wpisane przez zlecającego."_w;
constexpr std::string_view kOpisPracy = "Rozszerzony opis wykonanej pracy."_w;
constexpr std::string_view kModyfikatorPozycji = "Dodatkowy opis (modyfikator) pozycji.";
constexpr std::string_view kUwagiPozycji = "Uwagi do pozycji.";
constexpr std::string_view kTrescNotatki = "Pełna treść notatki."_w;

void RegisterZadania(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "zadania", "Zadania",
        "zadanie;zadania;moje zadania;zlecenie;zlecenia;task;taski;do zrobienia;termin;terminy;deadline;po terminie;"
        "przeterminowane;zaległe;kto się tym zajmuje;nad czym pracujemy;czas pracy"_w,
        "Zadania, zlecenia i sprawy do załatwienia. Każdy wpis to jedno zadanie: temat i opis, terminy planowane i "
        "faktyczne, postęp wykonania, status, priorytet, kontrahent i projekt, którego dotyczy, osoba zlecająca oraz "
        "wykonawcy - pojedynczy pracownik albo cała grupa. Zarejestrowany czas pracy nad zadaniami jest w widoku "
        "\"zadaniaprace\"."_w,
        "ZADANIA", "Z", "Z.USUNIETY = 0", "Z.TERMINZAKONCZENIA DESC", "");
    v.SetPublic(kPublicRegister);
    v.SetExportRight("d6");
    v.SetPermissionWhere(SQLPrivileges::Where, 46, "Z", 0);
    v.AddTable("KONTRAHENT", "KH", "KH.ID = Z.IDKONTRAHENTA", false, false, "");
    v.AddTable("SLOWNIK", "S", "S.ID = Z.IDRODZAJZADANIA", false, false, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = Z.IDZLECENIODAWCY", false, false, "");
    v.AddTable("OPERATOR", "OB", "OB.ID = Z.IDZLECENIOBIORCY", false, false, "");
    v.AddTable("KONTAKTY", "KO", "KO.ID = Z.IDADRESATA", false, false, "");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = Z.IDETAPU", false, false, "");
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
    v.AddTable("INSTALACJE", "INS", "INS.ID = Z.IDINSTALACJI", false, false, "");
    v.AddTable("URZADZENIA", "U", "U.ID = Z.IDURZADZENIA", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator zadania."_w);
    AddCol(v, "NUMERSTR", ft::kString, 30, "", "SWOGD", "", "Aa", "", "", "Numer",
           "Pełny numer zadania. Może być pusty - wtedy rekord identyfikuje ID."_w);
    AddCol(v, "TEMAT", ft::kString, 80, "S", "SWOGD", "", "AA", "", "S.NAZWA", "Temat",
           "Temat zadania wybrany ze słownika (rodzaj zadania) - np. \"Reklamacja\", \"Wdrożenie\". Konkret danego "
           "zadania stoi w polu INFO."_w);
    AddCol(v, "INFO", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Opis skrócony"_w,
           "Jednozdaniowy opis tego konkretnego zadania - to, co w programie widać na liście obok tematu."_w);
    AddCol(v, "TRESC", ft::kMemo, 0, "", "SWOGd", "", "Aa", "", AIDataTextCutSQL("Z.UWAGI", kZadaniaTextCut, false),
           "Treść"_w, "Treść zadania - uwagi wpisane przez zlecającego."_w);
    AddCol(v, "STATUS", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Status",
           "Status zadania. UWAGA: to NIE jest kompletna odpowiedź na pytanie \"czy zrobione\" - wiodący jest postęp "
           "(UKONCZONO). Zadanie jest otwarte, gdy UKONCZONO < 100 i STATUS <> 3."_w,
           "0=nie rozpoczęte,1=wykonywane,2=wykonane,3=odłożone"_w);
    AddCol(v, "UKONCZONO", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Postęp (%)"_w,
           "Postęp wykonania w procentach, 0-100. To pole, a nie STATUS, rozstrzyga czy zadanie jest zamknięte: "
           "OTWARTE = UKONCZONO < 100 i STATUS <> 3, WYKONANE = UKONCZONO >= 100. Taki sam próg stosuje program w "
           "kartotece kontrahenta i w briefie, więc nie wymyślaj innego."_w);
    AddCol(v, "PRIORYTET", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Priorytet", "Priorytet zadania.",
           "0=normalny,1=wysoki,2=niski");
    AddCol(v, "TERMINROZPOCZECIA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Termin rozpoczęcia"_w,
           "Planowany termin rozpoczęcia zadania."_w);
    AddCol(v, "TERMINZAKONCZENIA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Termin zakończenia"_w,
           "Planowany termin zakończenia - to po nim rozpoznaje się zadania spóźnione (termin minął, a UKONCZONO < "
           "100)."_w);
    AddCol(v, "FAKTSTART", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Faktyczne rozpoczęcie"_w,
           "Kiedy faktycznie zaczęto pracę nad zadaniem."_w);
    AddCol(v, "FAKTKONIEC", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Faktyczne zakończenie"_w,
           "Kiedy faktycznie skończono pracę."_w);
    AddCol(v, "DATAUKONCZENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data ukończenia"_w,
           "Data odhaczenia zadania jako ukończonego."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data założenia zadania w programie."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta, którego dotyczy zadanie."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta, którego dotyczy zadanie."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "KH", "SWOGd", "", "AA", "", "KH.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID kontrahenta",
           "Surowy identyfikator kontrahenta - filtruj po NIM, nie po nazwie. Identyfikator konkretnej firmy "
           "znajdziesz w widoku \"kontrahenci\".");
    AddCol(v, "ZLECENIODAWCA", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Zlecający"_w,
           "Pracownik, który zadanie ZLECIŁ. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; gdy nie masz "
           "pewności co do zapisu, filtruj operatorem \"contains\" po samym nazwisku."_w);
    AddCol(v, "IDZLECENIODAWCY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID zlecającego"_w,
           "Surowe ID pracownika, który zlecił zadanie. Żeby pokazać \"zadania, które zleciłem\", pobierz własne ID "
           "narzędziem user_get_info i filtruj po TYM polu. Nie myl z IDZLECENIOBIORCY - to drugi koniec tej samej "
           "relacji."_w);
    AddCol(v, "ZLECENIOBIORCA", ft::kString, 121, "OB", "SWOGD", "", "Aa", "", "OB.IMIE || ' ' || OB.NAZWISKO",
           "Wykonawca",
           "Główny wykonawca zadania. Zadanie może mieć dodatkowo przypisane osoby i grupy - patrz kolumna "
           "ZLECENIOBIORCY. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; gdy nie masz pewności co do "
           "zapisu, filtruj operatorem \"contains\" po samym nazwisku."_w);
    AddCol(v, "IDZLECENIOBIORCY", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID wykonawcy",
           "Surowe ID GŁÓWNEGO wykonawcy. Uwaga: to pole NIE obejmuje osób przypisanych dodatkowo ani przez grupę - "
           "do pytania \"moje zadania\" używaj kolumny IDWYKONAWCY, która łapie wszystkie trzy sposoby przypisania "
           "naraz."_w);
    AddCol(
        v, "ZLECENIOBIORCY", ft::kMemo, 0, "", "SWogd", "", "Aa", "",
        "(SELECT LIST(COALESCE(SG.NAZWA, SO.IMIE || ' ' || SO.NAZWISKO), ', ') FROM ZADANIAOP ZOP LEFT JOIN SLOWNIK SG "
        "ON SG.ID = ZOP.IDGRUPY LEFT JOIN OPERATOR SO ON SO.ID = ZOP.IDOPERATORA WHERE ZOP.IDZADANIA = Z.ID)",
        "Przypisani",
        "Wszystkie grupy i osoby (\"Imię Nazwisko\") przypisane do zadania, po przecinku, bez przycinania. Do "
        "pytania \"czyje to zadanie\" albo \"moje zadania\" używaj kolumny IDWYKONAWCY, nie szukania nazwiska w "
        "tym polu - tekst zawodzi przy zbieżności nazwisk i przy przypisaniu przez grupę."_w);
    AddCol(
        v, "IDWYKONAWCY", ft::kInteger, 0, "", "sWogd", "", "Aa", "",
        "(Z.IDZLECENIOBIORCY = #PARAM# OR EXISTS (SELECT 0 FROM ZADANIAOP ZW             WHERE ZW.IDZADANIA = Z.ID AND "
        "ZW.IDOPERATORA = #PARAM#) OR EXISTS (SELECT 0 FROM ZADANIAOP ZG             JOIN GRUPYUZYTKOWNIKOW GW ON "
        "GW.IDNAZWY = ZG.IDGRUPY AND GW.USUNIETY = 0             WHERE ZG.IDZADANIA = Z.ID AND GW.IDUZYTKOWNIKA = "
        "#PARAM#))",
        "Wykonawca (filtr)",
        "Filtr \"czyje to zadanie\". Podaj ID operatora, a widok zwróci zadania, w których jest on wykonawcą NA "
        "DOWOLNY z trzech sposobów: jako główny wykonawca, jako osoba przypisana wprost albo przez grupę, do "
        "której należy. Tak właśnie program rozumie \"Moje zadania\". Żeby pokazać MOJE zadania, pobierz własne ID "
        "narzędziem user_get_info i filtruj IDWYKONAWCY = (to ID). Dozwolony wyłącznie operator \"eq\"; pole służy "
        "tylko do filtrowania i nie wraca w wyniku."_w,
        "", AIDataOpBit(aoEq));
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Wartość"_w,
           "Wartość zadania w złotych (PLN)."_w);
    AddCol(v, "FAKTTIMER", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Czas pracy (min)",
           "Łączny czas pracy zarejestrowany na zadaniu, w minutach. Rozbicie na poszczególne wpisy (kto, kiedy, co "
           "robił) jest w widoku \"zadaniaprace\"."_w);
    AddCol(v, "ROZLTIMER", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Czas do rozliczenia (min)",
           "Część czasu pracy przeznaczona do rozliczenia z klientem, w minutach."_w);
    AddCol(v, "KONTAKT", ft::kString, 80, "KO", "SWOGd", "", "AA", "", "KO.KONTAKT", "Osoba kontaktowa",
           "Osoba po stronie klienta, której dotyczy zadanie."_w);
    AddCol(v, "IDETAPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID etapu projektu",
           "Surowy identyfikator etapu projektu.");
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGd", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu, w ramach którego powstało zadanie."_w);
    AddCol(v, "IDINSTALACJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID instalacji",
           "Instalacja serwisowa, której dotyczy zadanie. Wartość większa od zera oznacza zarazem, że jest to ZADANIE "
           "SERWISOWE - tak rozpoznaje je program i tak działa uprawnienie \"dostęp do zadań serwisowych\"."_w);
    AddCol(v, "INSTALACJA", ft::kString, 255, "INS", "SWOGd", "", "AA", "", "INS.NAZWA", "Instalacja",
           "Nazwa instalacji serwisowej.");
    AddCol(v, "IDURZADZENIA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID urządzenia"_w,
           "Urządzenie, którego dotyczy zadanie serwisowe."_w);
    AddCol(v, "URZADZENIE", ft::kString, 255, "U", "SWOGd", "", "AA", "", "U.NAZWA", "Urządzenie"_w,
           "Nazwa urządzenia serwisowego."_w);
    AddCol(v, "PRYWATNE", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Prywatne",
           "0 = nie, 1 = tak. Zadanie prywatne widzi WYŁĄCZNIE zlecający i wykonawca - cudzych prywatnych nie ma w "
           "tym widoku niezależnie od uprawnień, więc wartość 1 oznacza tu zawsze zadanie własne."_w,
           "0,1");
    AddCol(v, "DLAGRUPY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Grupowe",
           "0 = nie, 1 = tak. Czy zadanie zostało wystawione dla grupy."_w, "0,1");
    AddCol(v, "CYKLICZNE", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Cykliczne",
           "0 = nie, 1 = tak. Czy zadanie powtarza się cyklicznie."_w, "0,1");
    AddCol(v, "COILEDNI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Cykl (dni)",
           "Co ile dni powtarza się zadanie cykliczne."_w);
    AddCol(v, "ZALACZNIKI", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Załączniki"_w,
           "0 = nie, 1 = tak. Czy zadanie ma załączniki."_w, "0,1");
    AddCol(v, "IDKORESPONDENCJADZIENNIKROOT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID korespondencji",
           "Pozycja dziennika korespondencji, z której założono to zadanie (np. mail, po którym powstało zlecenie). "
           "Szczegóły czytaj z widoku \"korespondencja\", filtrując po jego ID. Wartość pusta lub ujemna = brak "
           "powiązania."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalne",
           "0 = nie, 1 = tak. Znacznik archiwalności zadania. Widok pokazuje domyślnie też archiwalne - przy pytaniu "
           "o bieżące zadania dołóż filtr ARC = 0."_w,
           "0,1");
    v.AddLinkColumn("46", "ID");
    AddSearchCol(v, {"NUMERSTR", "INFO"}, "Aa");
    v.SetLabelColumn("NUMERSTR");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "TRESC", false, kTrescZadania, "Z.UWAGI");
    });
}

void RegisterZadaniaPrace(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "zadaniaprace", "Zadania - zarejestrowane prace",
        "praca;prace;zarejestrowane prace;czas pracy;rejestracja czasu;godziny;roboczogodziny;ile czasu;kto "
        "pracował;nad czym pracował;rozliczenie czasu;do rozliczenia;czynności;karta pracy"_w,
        "Czas pracy zarejestrowany na zadaniach. Każdy wpis mówi, kto pracował, kiedy, nad jaką czynnością, ile czasu "
        "to zajęło i ile z tego idzie do rozliczenia z klientem, razem ze stawką i wartością. Wpis może też nieść "
        "pozycję towarową do rozliczenia - towar, ilość, cenę. Wszystkie czasy są podane w MINUTACH. Same zadania - "
        "temat, terminy, postęp - są w widoku \"zadania\"."_w,
        "ZADANIAPRACE", "ZP", "ZP.USUNIETY = 0 AND Z.USUNIETY = 0", "ZP.DATA DESC", "zp1");
    v.SetExportRight("zp12");
    v.SetPermissionWhere(SQLPrivileges::Where, 118, "ZP", 0);
    v.AddTable("ZADANIA", "Z", "Z.ID = ZP.IDZADANIA", true, true, "");
    v.AddTable("OPERATOR", "O", "O.ID = ZP.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = ZP.IDOPERATORADOD", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = ZP.IDCZYNNOSCI", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = ZP.IDKATEGORII", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = ZP.IDVAT", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = ZP.IDJEDNOSTKI", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = Z.IDRODZAJZADANIA", false, false, "Z");
    v.AddTable("TOWARY", "TW", "TW.ID = ZP.IDTOWARU", false, false, "");
    v.AddTable("KONTRAHENT", "KH", "KH.ID = Z.IDKONTRAHENTA", false, false, "Z");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = Z.IDETAPU", false, false, "Z");
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
    v.AddTable("INSTALACJE", "INS", "INS.ID = Z.IDINSTALACJI", false, false, "Z");
    v.AddTable("URZADZENIA", "U", "U.ID = Z.IDURZADZENIA", false, false, "Z");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny identyfikator wpisu pracy."_w);
    AddCol(v, "DATA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data",
           "Data, której dotyczy wpis pracy - po niej filtruje się okresy."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "O", "SWOGD", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO", "Pracownik",
           "Pracownik, którego pracy dotyczy wpis. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; gdy nie "
           "masz pewności co do zapisu, filtruj operatorem \"contains\" po samym nazwisku."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID pracownika",
           "Surowe ID pracownika - filtruj po TYM polu, nie po nazwisku. Żeby pokazać \"moje prace\" albo \"ile ja "
           "przepracowałem\", pobierz własne ID narzędziem user_get_info i filtruj IDOPERATORA = (to ID)."_w);
    AddCol(v, "CZYNNOSC", ft::kString, 80, "S1", "SWOGD", "", "AA", "", "S1.NAZWA", "Czynność"_w,
           "Rodzaj wykonanej czynności (słownik)."_w);
    AddCol(v, "KATEGORIA", ft::kString, 80, "S2", "SWOGd", "", "AA", "", "S2.NAZWA", "Kategoria",
           "Kategoria pracy (słownik)."_w);
    AddCol(v, "UWAGI", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Uwagi",
           "Krótki opis tego, co zostało zrobione."_w);
    AddCol(v, "TRESC", ft::kMemo, 0, "", "SWOGd", "", "Aa", "", AIDataTextCutSQL("ZP.OPIS", kZadaniaTextCut, false),
           "Opis", "Rozszerzony opis wykonanej pracy.");
    AddCol(v, "FAKTSTART", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Rozpoczęcie"_w,
           "Godzina rozpoczęcia pracy."_w);
    AddCol(v, "FAKTKONIEC", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Zakończenie"_w,
           "Godzina zakończenia pracy."_w);
    AddCol(v, "FAKTTIMER", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Czas (min)",
           "Faktyczny czas pracy w MINUTACH. Sumowanie tej kolumny po okresie albo po pracowniku jest właściwą "
           "odpowiedzią na \"ile czasu poszło\"."_w);
    AddCol(v, "ROZLTIMER", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Do rozliczenia (min)",
           "Część czasu przeznaczona do rozliczenia z klientem, w MINUTACH. Bywa mniejsza od czasu faktycznego."_w);
    AddCol(v, "EFEKTYWNOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN ZP.FAKTTIMER <> 0 THEN 100.0 * ZP.ROZLTIMER / ZP.FAKTTIMER ELSE 0 END)", "Efektywność (%)"_w,
           "Jaki procent czasu faktycznego idzie do rozliczenia. Przy zerowym czasie faktycznym zwraca 0 (nie puste) - "
           "tak samo liczy to rejestr.");
    AddCol(v, "ROZLICZAJ", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Podlega rozliczeniu",
           "0 = nie, 1 = tak. Czy wpis w ogóle podlega rozliczeniu."_w, "0,1");
    AddCol(v, "ROZLICZONO", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Rozliczono",
           "0 = nie, 1 = tak. Czy wpis został już rozliczony."_w, "0,1");
    AddCol(v, "STAWKA", ft::kFloat, 0, "", "SWOGd", "zp10", "Aa", "", "", "Stawka",
           "Stawka godzinowa w złotych (PLN) użyta do wyceny tego wpisu."_w);
    AddCol(v, "FAKTWARTOSC", ft::kFloat, 0, "", "SWOGd", "zp10", "Aa", "",
           "FN_ROUND(ZP.STAWKA * ZP.FAKTTIMER / 60.0, 2)", "Wartość czasu faktycznego"_w,
           "Stawka przemnożona przez faktyczny czas pracy, w złotych (PLN)."_w);
    AddCol(v, "ROZLWARTOSC", ft::kFloat, 0, "", "SWOGd", "zp10", "Aa", "",
           "FN_ROUND(ZP.ROZLICZAJ * ZP.STAWKA * ZP.ROZLTIMER / 60.0, 2)", "Wartość do rozliczenia"_w,
           "Wartość czasu przeznaczonego do rozliczenia, w złotych (PLN). Zeruje się, gdy wpis nie podlega "
           "rozliczeniu."_w);
    AddCol(v, "ROZLWARTOSCROZL", ft::kFloat, 0, "", "SWOGd", "zp10", "Aa", "",
           "FN_ROUND(ZP.ROZLICZONO * ZP.STAWKA * ZP.ROZLTIMER / 60.0, 2)", "Wartość rozliczona"_w,
           "To samo co \"Wartość do rozliczenia\", ale liczone tylko dla wpisów już rozliczonych - dla "
           "nierozliczonych wychodzi 0."_w);
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "TW", "SWOGd", "", "AA", "", "TW.SKROTNAZWY", "Towar - skrót nazwy"_w,
           "Towar lub usługa z kartoteki, jeśli wpis ma pozycję rozliczeniową."_w);
    AddTowarNameCol(v, "TOWAR", "TW", "SWOGd", "Towar",
                    "Towar lub usługa z kartoteki, jeśli wpis ma pozycję rozliczeniową."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID towaru",
           "Surowy identyfikator towaru (widok \"towary\").");
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGd", "", "Aa", "", "ZP.NAZWA", "Nazwa pozycji",
           "Nazwa pozycji wpisana na wpisie pracy - bywa inna niż nazwa z kartoteki towaru. Wielkość liter jest tu "
           "NIEJEDNOLITA: przy wyborze towaru nazwa kopiuje się z kartoteki (wielkimi literami), a wpisana ręcznie "
           "zostaje tak, jak ją napisano. Szukaj po tym polu operatorem \"contains\", nie \"eq\"."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Ilość"_w, "Ilość pozycji rozliczeniowej."_w);
    AddCol(v, "CENANETTO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena netto",
           "Cena jednostkowa netto pozycji, w złotych (PLN)."_w);
    AddCol(v, "WARTOSCNETTO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "FN_ROUND(ZP.ILOSC * ZP.CENANETTO, 2)",
           "Wartość netto"_w, "Ilość razy cena netto, zaokrąglone do groszy, w złotych (PLN)."_w);
    AddCol(v, "ZAKUPNETTO", ft::kFloat, 0, "", "SWOGd", "zp11", "Aa", "", "", "Cena zakupu netto",
           "Cena jednostkowa zakupu netto, w złotych (PLN)."_w);
    AddCol(v, "KOSZT", ft::kFloat, 0, "", "SWOGd", "zp11", "Aa", "", "FN_ROUND(ZP.ILOSC * ZP.ZAKUPNETTO, 2)", "Koszt",
           "Ilość razy cena zakupu netto, w złotych (PLN)."_w);
    AddCol(v, "ZYSK", ft::kFloat, 0, "", "SWOGd", "zp11", "Aa", "",
           "(FN_ROUND(ZP.ILOSC * ZP.CENANETTO, 2) - FN_ROUND(ZP.ILOSC * ZP.ZAKUPNETTO, 2))", "Zysk",
           "Wartość netto minus koszt, w złotych (PLN)."_w);
    AddCol(v, "VATSTAWKA", ft::kString, 80, "S3", "SWOGd", "", "AA", "", "S3.NAZWA", "Stawka VAT",
           "Nazwa stawki VAT pozycji.");
    AddCol(v, "JM", ft::kString, 80, "S4", "SWOGd", "", "AA", "", "S4.NAZWA", "Jednostka miary",
           "Jednostka miary pozycji.");
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wprowadzenia",
           "Kiedy wpis wprowadzono do programu - bywa późniejsza niż data pracy."_w);
    AddCol(v, "OPERATORDOD", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Wprowadził"_w, "Kto wpis wprowadził - nie musi być tym samym pracownikiem, którego pracy dotyczy."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy wpis ostatnio zmieniono.");
    AddCol(v, "IDZADANIA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID zadania",
           "Identyfikator zadania, na którym zarejestrowano pracę. Liczbę ZADAŃ (a nie wpisów) policz agregatem "
           "\"count\" z \"distinct\":true po tej kolumnie. Szczegóły zadania czytaj z widoku \"zadania\"."_w);
    AddCol(v, "ZADANIENUMERSTR", ft::kString, 30, "Z", "SWOGD", "", "Aa", "", "Z.NUMERSTR", "Numer zadania",
           "Pełny numer zadania, na którym zarejestrowano pracę."_w);
    AddCol(v, "ZADANIETEMAT", ft::kString, 80, "S5", "SWOGd", "", "AA", "", "S5.NAZWA", "Temat zadania",
           "Temat słownikowy zadania."_w);
    AddCol(v, "ZADANIEINFO", ft::kString, 250, "Z", "SWOGd", "", "Aa", "", "Z.INFO", "Opis zadania",
           "Jednozdaniowy opis zadania.");
    AddCol(v, "ZADANIEUKONCZONO", ft::kInteger, 0, "Z", "SWOGd", "", "Aa", "", "Z.UKONCZONO", "Postęp zadania (%)"_w,
           "Postęp CAŁEGO zadania, 0-100. Wartość powtarza się przy każdym wpisie pracy - NIE sumuj jej ani nie "
           "uśredniaj po wpisach."_w);
    AddCol(v, "ZADANIETERMINZAKONCZENIA", ft::kDateTime, 0, "Z", "SWOGd", "", "Aa", "", "Z.TERMINZAKONCZENIA",
           "Termin zadania", "Planowany termin zakończenia CAŁEGO zadania - powtarza się przy każdym wpisie."_w);
    AddCol(v, "ZADANIEWARTOSC", ft::kFloat, 0, "Z", "SWOGd", "", "Aa", "", "Z.WARTOSC", "Wartość zadania"_w,
           "Wartość CAŁEGO zadania w złotych (PLN). Powtarza się przy każdym wpisie pracy - NIE sumuj jej po wpisach, "
           "bo policzysz to samo zadanie wielokrotnie."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta, którego dotyczy zadanie."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta, którego dotyczy zadanie."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "KH", "SWOGd", "", "AA", "", "KH.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "Z", "SWOGD", "", "Aa", "", "Z.IDKONTRAHENTA", "ID kontrahenta",
           "Surowy identyfikator kontrahenta - filtruj po NIM, nie po nazwie.");
    AddCol(v, "IDETAPU", ft::kInteger, 0, "Z", "SWOGd", "", "Aa", "", "Z.IDETAPU", "ID etapu projektu",
           "Surowy identyfikator etapu projektu.");
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGd", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu, w ramach którego powstało zadanie."_w);
    AddCol(v, "INSTALACJA", ft::kString, 255, "INS", "SWOGd", "", "AA", "", "INS.NAZWA", "Instalacja",
           "Nazwa instalacji serwisowej, której dotyczy zadanie."_w);
    AddCol(v, "URZADZENIE", ft::kString, 255, "U", "SWOGd", "", "AA", "", "U.NAZWA", "Urządzenie"_w,
           "Nazwa urządzenia serwisowego, którego dotyczy zadanie."_w);
    v.AddLinkColumn("118", "ID");
    AddSearchCol(v, {"ZADANIENUMERSTR", "UWAGI"}, "Aa");
    v.SetLabelColumn("CZYNNOSC");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "TRESC", false, kOpisPracy, "ZP.OPIS");
    });
}

void RegisterZadaniaTowary(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "zadaniatowary", "Towary w zadaniach",
        "towary w zadaniach;towary zadania;materiały w zadaniu;materiały zadania;pozycje zadania;pozycje towarowe "
        "zadania;zużyte materiały;części w zadaniu;koszt materiałów;zysk z zadania;co dopisano do zadania;zadania do "
        "zafakturowania"_w,
        "Pozycje towarowe i materiałowe dopisane do zadań (zakładka Towary w zadaniu): towar lub usługa, ilość, cena "
        "netto, wartości, cena zakupu, status i rodzaj pozycji, powiązane zamówienie i faktura. Wiersz = jedna "
        "pozycja. Kwoty w zł. Czasu pracy tu nie ma (widok \"zadaniaprace\"); dane zadania: widok \"zadania\" (łącz "
        "po IDZADANIA)."_w,
        "ZADANIATOWARY", "ZT", "ZT.USUNIETY = 0 AND Z.USUNIETY = 0", "ZT.DATA DESC", "zt1");
    v.SetExportRight("zt6");
    // The task's rule over the line's task.
    v.SetPermissionWhere(SQLPrivileges::Where, 46, "Z", 0);
    v.AddTable("ZADANIA", "Z", "Z.ID = ZT.IDZADANIA", true, true, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = Z.IDRODZAJZADANIA", false, false, "");
    v.AddTable("KONTRAHENT", "KH", "KH.ID = Z.IDKONTRAHENTA", false, false, "");
    v.AddTable("TOWARY", "TW", "TW.ID = ZT.IDTOWARU", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = ZT.IDSTATUS", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = ZT.IDRODZAJ", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = ZT.IDVAT", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = ZT.IDJEDNOSTKI", false, false, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = ZT.IDOPERATORADOD", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = ZT.IDOPERATORAMOD", false, false, "");
    v.AddTable("ZAMHEAD", "ZH", "ZH.ID = ZT.IDZAMHEAD", false, false, "");
    v.AddTable("FAKHEAD", "FH", "FH.ID = ZT.IDFAKHEAD", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny identyfikator pozycji."_w);
    AddCol(v, "DATA", ft::kDate, 0, "", "SWOGD", "", "Aa", "", "", "Data", "Data pozycji - po niej filtruj okresy.");
    AddCol(v, "IDZADANIA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID zadania",
           "Identyfikator zadania pozycji - szczegóły w widoku \"zadania\"."_w);
    AddCol(v, "ZADANIENUMERSTR", ft::kString, 30, "Z", "SWOGD", "", "Aa", "", "Z.NUMERSTR", "Numer zadania",
           "Pełny numer zadania."_w);
    AddCol(v, "ZADANIETEMAT", ft::kString, 80, "S5", "SWOGd", "", "Aa", "", "S5.NAZWA", "Temat zadania",
           "Temat (rodzaj) zadania ze słownika."_w);
    AddCol(v, "ZADANIEINFO", ft::kString, 250, "Z", "SWOGd", "", "Aa", "", "Z.INFO", "Opis zadania",
           "Jednozdaniowy opis zadania.");
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "Z", "SWOGD", "", "Aa", "", "Z.IDKONTRAHENTA", "ID kontrahenta",
           "Surowe ID kontrahenta zadania - filtruj po NIM.");
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta zadania."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta zadania.");
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "KH", "SWOGd", "", "AA", "", "KH.PELNANAZWA",
           "Kontrahent - pełna nazwa"_w, "Pełna nazwa kontrahenta zadania."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID towaru",
           "Surowe ID towaru z kartoteki (puste dla pozycji wolnej).");
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "TW", "SWOGd", "", "AA", "", "TW.SKROTNAZWY", "Towar - skrót"_w,
           "Skrót nazwy towaru z kartoteki, jeśli pozycja jest z nim powiązana."_w);
    AddTowarNameCol(v, "TOWAR", "TW", "SWOGD", "Towar",
                    "Nazwa towaru z kartoteki, jeśli pozycja jest z nim powiązana."_w);
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "Aa", "", "ZT.NAZWA", "Nazwa pozycji",
           "Nazwa pozycji w zadaniu - przy wyborze towaru kopiuje się z kartoteki, ale może być zmieniona. Szukaj "
           "operatorem \"contains\"."_w);
    AddCol(v, "MODYFIKATOR", ft::kMemo, 0, "", "SWOgd", "", "Aa", "",
           AIDataTextCutSQL("ZT.MODYFIKATOR", kZadaniaTextCut, false), "Modyfikator",
           "Dodatkowy opis (modyfikator) pozycji.");
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Ilość"_w, "Ilość pozycji w jednostce miary."_w);
    AddCol(v, "JM", ft::kString, 80, "S4", "SWOGd", "", "Aa", "", "S4.NAZWA", "Jednostka miary",
           "Jednostka miary pozycji.");
    AddCol(v, "CENANETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Cena netto",
           "Cena jednostkowa sprzedaży netto, zł."_w);
    AddCol(v, "WARTOSCNETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2)",
           "Wartość netto"_w, "Ilość razy cena netto, zaokrąglone do groszy, zł."_w);
    AddCol(v, "VATSTAWKA", ft::kString, 80, "S3", "SWOGd", "", "Aa", "", "S3.NAZWA", "Stawka VAT",
           "Stawka VAT pozycji.");
    AddCol(v, "WARTOSCBRUTTO", ft::kFloat, 0, "S3", "SWOGD", "", "Aa", "",
           "FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2) + FN_ROUND(FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2) * "
           "COALESCE(S3.INFOINTEGER, 0) / 100.0, 2)",
           "Wartość brutto"_w, "Wartość netto powiększona o VAT, zł."_w);
    AddCol(v, "ZAKUPNETTO", ft::kFloat, 0, "", "SWOGd", "zt5", "Aa", "", "", "Cena zakupu netto",
           "Jednostkowa cena zakupu netto, zł."_w);
    AddCol(v, "KOSZT", ft::kFloat, 0, "", "SWOGd", "zt5", "Aa", "", "FN_ROUND(ZT.ILOSC * ZT.ZAKUPNETTO, 2)", "Koszt",
           "Ilość razy cena zakupu netto, zł."_w);
    AddCol(v, "ZYSK", ft::kFloat, 0, "", "SWOGd", "zt5", "Aa", "",
           "FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2) - FN_ROUND(ZT.ILOSC * ZT.ZAKUPNETTO, 2)", "Zysk",
           "Wartość netto minus koszt, zł."_w);
    AddCol(v, "STATUS", ft::kString, 80, "S1", "SWOGd", "", "Aa", "", "S1.NAZWA", "Status pozycji",
           "Status pozycji (słownik statusów towarów)."_w);
    AddCol(v, "RODZAJ", ft::kString, 80, "S2", "SWOGd", "", "Aa", "", "S2.NAZWA", "Rodzaj pozycji",
           "Rodzaj pozycji (słownik rodzajów towarów)."_w);
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("ZT.UWAGI", kZadaniaTextCut, false),
           "Uwagi", "Uwagi do pozycji.");
    AddCol(v, "IDZAMHEAD", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID zamówienia"_w,
           "Surowe ID zamówienia, do którego przeniesiono pozycję (puste lub 0 = brak)."_w);
    AddCol(v, "ZAMHEAD", ft::kString, 30, "ZH", "SWOGd", "", "Aa", "", "ZH.NUMERSTR", "Zamówienie"_w,
           "Numer zamówienia powiązanego z pozycją."_w);
    AddCol(v, "IDFAKHEAD", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID faktury",
           "Surowe ID faktury, na której rozliczono pozycję (puste lub 0 = brak)."_w);
    AddCol(v, "FAKHEAD", ft::kString, 30, "FH", "SWOGd", "", "Aa", "",
           "(CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS VARCHAR(30)) END)",
           "Faktura", "Numer faktury powiązanej z pozycją, tak jak pokazuje go rejestr faktur."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu", "Kiedy pozycję wprowadzono."_w);
    AddCol(v, "OPERATORDOD", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Wprowadził"_w, "Operator, który wprowadził pozycję."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy pozycję ostatnio zmieniono."_w);
    AddCol(v, "OPERATORMOD", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Zmodyfikował"_w, "Operator, który ostatnio zmienił pozycję."_w);
    // The task's rule names the task's stage and project for the operators who see tasks through
    // them; without these joins their queries would fail.
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = Z.IDETAPU", false, false, "Z");
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
    v.AddLinkColumn("119", "ID");
    AddSearchCol(v, {"ZADANIENUMERSTR", "NAZWA", "TOWARSKROTNAZWY"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "MODYFIKATOR", false, kModyfikatorPozycji, "ZT.MODYFIKATOR");
        AIDataCutTextColumn(view, context, "UWAGI", false, kUwagiPozycji, "ZT.UWAGI");
    });
}

void RegisterNotatki(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "notatki", "Moje notatki",
        "notatka;notatki;moje notatki;zapiski;zapisałem;zanotowałem;notes;na później;szybka notatka;co zapisałem;"
        "znajdź notatkę"_w,
        "Osobiste notatki zalogowanego operatora - krótkie zapiski z panelu notatek planera \"Moje zadania\", z "
        "których można utworzyć zadanie albo wpis korespondencji. Widoczne są wyłącznie WŁASNE, nieusunięte notatki "
        "(cudzych nie ma). Wiersz = jedna notatka. Notatka zamieniona w zadanie lub korespondencję znika z tej listy. "
        "Uwag do zadań ani treści korespondencji tu nie ma (widoki \"zadania\" i \"korespondencja\")."_w,
        "NOTATKI", "N", "N.USUNIETY = 0", "N.DATAUTWORZENIA DESC", "");
    v.SetPublic(
        "Moduł podstawowy - notatki osobiste bez osobnego uprawnienia; reguła wierszowa pokazuje wyłącznie notatki "
        "zalogowanego operatora."_w);
    v.SetNoExportRight(
        "Notatki nie mają w Orvixie rejestru ani uprawnienia eksportu; widok zawiera wyłącznie własne notatki "
        "operatora."_w);
    v.SetNoLink("Notatka nie ma adresu orvix:// (T_NOTATKI nie jest obsługiwane przez otwieranie linków w Orvixie)."_w);
    v.SetPermissionWhere(NotatkiOperatoraWhere, 31, "N", 0);
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny identyfikator notatki."_w);
    AddCol(
        v, "PIERWSZALINIA", ft::kString, 100, "", "SWOgD", "", "Aa", "",
        "CAST(SUBSTRING(CASE WHEN POSITION(ASCII_CHAR(13), N.TRESC) > 0 THEN SUBSTRING(N.TRESC FROM 1 FOR "
        "POSITION(ASCII_CHAR(13), N.TRESC) - 1) ELSE N.TRESC END FROM 1 FOR 100) AS VARCHAR(100))",
        "Tytuł (pierwsza linia)"_w,
        "Pierwsza linia notatki, do 100 znaków - to, co widać na liście notatek. Pełny tekst jest w kolumnie TRESC."_w);
    AddCol(v, "TRESC", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("N.TRESC", kZadaniaTextCut, false),
           "Treść"_w, "Pełna treść notatki."_w);
    AddCol(v, "DATAUTWORZENIA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data utworzenia",
           "Kiedy notatkę zapisano (lista sortuje po niej, najnowsze pierwsze)."_w);
    AddCol(v, "DATAMODYFIKACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy notatkę ostatnio zmieniono (może być pusta)."_w);
    AddCol(v, "IDZADANIA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID zadania",
           "Zadanie powiązane z notatką (puste lub <= 0 = brak); szczegóły w widoku \"zadania\"."_w);
    AddCol(v, "IDKORESPONDENCJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID korespondencji",
           "Wpis korespondencji powiązany z notatką (puste lub <= 0 = brak)."_w);
    AddSearchCol(v, {"PIERWSZALINIA", "TRESC"}, "Aa");
    v.SetLabelColumn("PIERWSZALINIA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "TRESC", false, kTrescNotatki, "N.TRESC");
    });
}

}  // namespace

AnsiString NotatkiOperatoraWhere(int, const IKontekstOperatora& context, std::string_view alias, int) {
    int id = context.OperatorId();
    if (id <= 0) return "(1 = 0)";
    return "(" + AnsiString(alias) + ".IDOPERATORA = " + IntToStr(id) + ")";
}

void RegisterZadaniaViews(TAIDataViewRegistry& registry) {
    RegisterZadania(registry);
    RegisterZadaniaPrace(registry);
    RegisterZadaniaTowary(registry);
    RegisterNotatki(registry);
}

}  // namespace orvix
