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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator zadania."_w});
    AddCol(v, {.key = "NUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Numer",
               .description = "Pełny numer zadania. Może być pusty - wtedy rekord identyfikuje ID."_w});
    AddCol(v, {.key = "TEMAT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S.NAZWA",
               .caption = "Temat",
               .description = "Temat zadania wybrany ze słownika (rodzaj zadania) - np. \"Reklamacja\", "
                              "\"Wdrożenie\". Konkret danego zadania stoi w polu INFO."_w});
    AddCol(v, {.key = "INFO",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Opis skrócony"_w,
               .description = "Jednozdaniowy opis tego konkretnego zadania - to, co w programie widać na liście "
                              "obok tematu."_w});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("Z.UWAGI", kZadaniaTextCut, false),
               .caption = "Treść"_w,
               .description = "Treść zadania - uwagi wpisane przez zlecającego."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Status",
               .description = "Status zadania. UWAGA: to NIE jest kompletna odpowiedź na pytanie \"czy zrobione\" - "
                              "wiodący jest postęp (UKONCZONO). Zadanie jest otwarte, gdy UKONCZONO < 100 i STATUS "
                              "<> 3."_w,
               .allowed_values = "0=nie rozpoczęte,1=wykonywane,2=wykonane,3=odłożone"_w});
    AddCol(v, {.key = "UKONCZONO",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Postęp (%)"_w,
               .description = "Postęp wykonania w procentach, 0-100. To pole, a nie STATUS, rozstrzyga czy "
                              "zadanie jest zamknięte: OTWARTE = UKONCZONO < 100 i STATUS <> 3, WYKONANE = "
                              "UKONCZONO >= 100. Taki sam próg stosuje program w kartotece kontrahenta i w "
                              "briefie, więc nie wymyślaj innego."_w});
    AddCol(v, {.key = "PRIORYTET",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Priorytet",
               .description = "Priorytet zadania.",
               .allowed_values = "0=normalny,1=wysoki,2=niski"});
    AddCol(v, {.key = "TERMINROZPOCZECIA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Termin rozpoczęcia"_w,
               .description = "Planowany termin rozpoczęcia zadania."_w});
    AddCol(v, {.key = "TERMINZAKONCZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Termin zakończenia"_w,
               .description = "Planowany termin zakończenia - to po nim rozpoznaje się zadania spóźnione (termin "
                              "minął, a UKONCZONO < 100)."_w});
    AddCol(v, {.key = "FAKTSTART",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Faktyczne rozpoczęcie"_w,
               .description = "Kiedy faktycznie zaczęto pracę nad zadaniem."_w});
    AddCol(v, {.key = "FAKTKONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Faktyczne zakończenie"_w,
               .description = "Kiedy faktycznie skończono pracę."_w});
    AddCol(v, {.key = "DATAUKONCZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data ukończenia"_w,
               .description = "Data odhaczenia zadania jako ukończonego."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data założenia zadania w programie."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta, którego dotyczy zadanie."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta, którego dotyczy zadanie."_w);
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta - filtruj po NIM, nie po nazwie. Identyfikator "
                              "konkretnej firmy znajdziesz w widoku \"kontrahenci\"."});
    AddCol(v, {.key = "ZLECENIODAWCA",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Zlecający"_w,
               .description = "Pracownik, który zadanie ZLECIŁ. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię "
                              "Nazwisko\"; gdy nie masz pewności co do zapisu, filtruj operatorem \"contains\" po "
                              "samym nazwisku."_w});
    AddCol(v, {.key = "IDZLECENIODAWCY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID zlecającego"_w,
               .description = "Surowe ID pracownika, który zlecił zadanie. Żeby pokazać \"zadania, które "
                              "zleciłem\", pobierz własne ID narzędziem user_get_info i filtruj po TYM polu. Nie "
                              "myl z IDZLECENIOBIORCY - to drugi koniec tej samej relacji."_w});
    AddCol(v, {.key = "ZLECENIOBIORCA",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OB",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OB.IMIE || ' ' || OB.NAZWISKO",
               .caption = "Wykonawca",
               .description = "Główny wykonawca zadania. Zadanie może mieć dodatkowo przypisane osoby i grupy - "
                              "patrz kolumna ZLECENIOBIORCY. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię "
                              "Nazwisko\"; gdy nie masz pewności co do zapisu, filtruj operatorem \"contains\" po "
                              "samym nazwisku."_w});
    AddCol(v, {.key = "IDZLECENIOBIORCY",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID wykonawcy",
               .description = "Surowe ID GŁÓWNEGO wykonawcy. Uwaga: to pole NIE obejmuje osób przypisanych "
                              "dodatkowo ani przez grupę - do pytania \"moje zadania\" używaj kolumny "
                              "IDWYKONAWCY, która łapie wszystkie trzy sposoby przypisania naraz."_w});
    AddCol(v, {.key = "ZLECENIOBIORCY",
               .type = ft::kMemo,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(SELECT LIST(COALESCE(SG.NAZWA, SO.IMIE || ' ' || SO.NAZWISKO), ', ') FROM ZADANIAOP ZOP LEFT "
                      "JOIN SLOWNIK SG ON SG.ID = ZOP.IDGRUPY LEFT JOIN OPERATOR SO ON SO.ID = ZOP.IDOPERATORA WHERE "
                      "ZOP.IDZADANIA = Z.ID)",
               .caption = "Przypisani",
               .description = "Wszystkie grupy i osoby (\"Imię Nazwisko\") przypisane do zadania, po przecinku, "
                              "bez przycinania. Do pytania \"czyje to zadanie\" albo \"moje zadania\" używaj "
                              "kolumny IDWYKONAWCY, nie szukania nazwiska w tym polu - tekst zawodzi przy "
                              "zbieżności nazwisk i przy przypisaniu przez grupę."_w});
    AddCol(v, {.key = "IDWYKONAWCY",
               .type = ft::kInteger,
               .flags = "sWogd",
               .char_case = "Aa",
               .sql = "(Z.IDZLECENIOBIORCY = #PARAM# OR EXISTS (SELECT 0 FROM ZADANIAOP ZW             WHERE "
                      "ZW.IDZADANIA = Z.ID AND ZW.IDOPERATORA = #PARAM#) OR EXISTS (SELECT 0 FROM ZADANIAOP "
                      "ZG             JOIN GRUPYUZYTKOWNIKOW GW ON GW.IDNAZWY = ZG.IDGRUPY AND GW.USUNIETY = "
                      "0             WHERE ZG.IDZADANIA = Z.ID AND GW.IDUZYTKOWNIKA = #PARAM#))",
               .caption = "Wykonawca (filtr)",
               .description = "Filtr \"czyje to zadanie\". Podaj ID operatora, a widok zwróci zadania, w których "
                              "jest on wykonawcą NA DOWOLNY z trzech sposobów: jako główny wykonawca, jako osoba "
                              "przypisana wprost albo przez grupę, do której należy. Tak właśnie program rozumie "
                              "\"Moje zadania\". Żeby pokazać MOJE zadania, pobierz własne ID narzędziem "
                              "user_get_info i filtruj IDWYKONAWCY = (to ID). Dozwolony wyłącznie operator \"eq\"; "
                              "pole służy tylko do filtrowania i nie wraca w wyniku."_w,
               .allowed_ops = AIDataOpBit(aoEq)});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Wartość"_w,
               .description = "Wartość zadania w złotych (PLN)."_w});
    AddCol(v, {.key = "FAKTTIMER",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Czas pracy (min)",
               .description = "Łączny czas pracy zarejestrowany na zadaniu, w minutach. Rozbicie na poszczególne "
                              "wpisy (kto, kiedy, co robił) jest w widoku \"zadaniaprace\"."_w});
    AddCol(v, {.key = "ROZLTIMER",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Czas do rozliczenia (min)",
               .description = "Część czasu pracy przeznaczona do rozliczenia z klientem, w minutach."_w});
    AddCol(v, {.key = "KONTAKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KO.KONTAKT",
               .caption = "Osoba kontaktowa",
               .description = "Osoba po stronie klienta, której dotyczy zadanie."_w});
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID etapu projektu",
               .description = "Surowy identyfikator etapu projektu."});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu, w ramach którego powstało zadanie."_w});
    AddCol(v, {.key = "IDINSTALACJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID instalacji",
               .description = "Instalacja serwisowa, której dotyczy zadanie. Wartość większa od zera oznacza "
                              "zarazem, że jest to ZADANIE SERWISOWE - tak rozpoznaje je program i tak działa "
                              "uprawnienie \"dostęp do zadań serwisowych\"."_w});
    AddCol(v, {.key = "INSTALACJA",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "INS",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "INS.NAZWA",
               .caption = "Instalacja",
               .description = "Nazwa instalacji serwisowej."});
    AddCol(v, {.key = "IDURZADZENIA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID urządzenia"_w,
               .description = "Urządzenie, którego dotyczy zadanie serwisowe."_w});
    AddCol(v, {.key = "URZADZENIE",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "U.NAZWA",
               .caption = "Urządzenie"_w,
               .description = "Nazwa urządzenia serwisowego."_w});
    AddCol(v, {.key = "PRYWATNE",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Prywatne",
               .description = "0 = nie, 1 = tak. Zadanie prywatne widzi WYŁĄCZNIE zlecający i wykonawca - cudzych "
                              "prywatnych nie ma w tym widoku niezależnie od uprawnień, więc wartość 1 oznacza tu "
                              "zawsze zadanie własne."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "DLAGRUPY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Grupowe",
               .description = "0 = nie, 1 = tak. Czy zadanie zostało wystawione dla grupy."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "CYKLICZNE",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cykliczne",
               .description = "0 = nie, 1 = tak. Czy zadanie powtarza się cyklicznie."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "COILEDNI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cykl (dni)",
               .description = "Co ile dni powtarza się zadanie cykliczne."_w});
    AddCol(v, {.key = "ZALACZNIKI",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Załączniki"_w,
               .description = "0 = nie, 1 = tak. Czy zadanie ma załączniki."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "IDKORESPONDENCJADZIENNIKROOT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID korespondencji",
               .description = "Pozycja dziennika korespondencji, z której założono to zadanie (np. mail, po "
                              "którym powstało zlecenie). Szczegóły czytaj z widoku \"korespondencja\", filtrując "
                              "po jego ID. Wartość pusta lub ujemna = brak powiązania."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalne",
               .description = "0 = nie, 1 = tak. Znacznik archiwalności zadania. Widok pokazuje domyślnie też "
                              "archiwalne - przy pytaniu o bieżące zadania dołóż filtr ARC = 0."_w,
               .allowed_values = "0,1"});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator wpisu pracy."_w});
    AddCol(v, {.key = "DATA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data",
               .description = "Data, której dotyczy wpis pracy - po niej filtruje się okresy."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Pracownik",
               .description = "Pracownik, którego pracy dotyczy wpis. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię "
                              "Nazwisko\"; gdy nie masz pewności co do zapisu, filtruj operatorem \"contains\" po "
                              "samym nazwisku."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID pracownika",
               .description = "Surowe ID pracownika - filtruj po TYM polu, nie po nazwisku. Żeby pokazać \"moje "
                              "prace\" albo \"ile ja przepracowałem\", pobierz własne ID narzędziem user_get_info "
                              "i filtruj IDOPERATORA = (to ID)."_w});
    AddCol(v, {.key = "CZYNNOSC",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Czynność"_w,
               .description = "Rodzaj wykonanej czynności (słownik)."_w});
    AddCol(v, {.key = "KATEGORIA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S2.NAZWA",
               .caption = "Kategoria",
               .description = "Kategoria pracy (słownik)."_w});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Uwagi",
               .description = "Krótki opis tego, co zostało zrobione."_w});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZP.OPIS", kZadaniaTextCut, false),
               .caption = "Opis",
               .description = "Rozszerzony opis wykonanej pracy."});
    AddCol(v, {.key = "FAKTSTART",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rozpoczęcie"_w,
               .description = "Godzina rozpoczęcia pracy."_w});
    AddCol(v, {.key = "FAKTKONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Zakończenie"_w,
               .description = "Godzina zakończenia pracy."_w});
    AddCol(v, {.key = "FAKTTIMER",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Czas (min)",
               .description = "Faktyczny czas pracy w MINUTACH. Sumowanie tej kolumny po okresie albo po "
                              "pracowniku jest właściwą odpowiedzią na \"ile czasu poszło\"."_w});
    AddCol(v, {.key = "ROZLTIMER",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Do rozliczenia (min)",
               .description = "Część czasu przeznaczona do rozliczenia z klientem, w MINUTACH. Bywa mniejsza od "
                              "czasu faktycznego."_w});
    AddCol(v, {.key = "EFEKTYWNOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN ZP.FAKTTIMER <> 0 THEN 100.0 * ZP.ROZLTIMER / ZP.FAKTTIMER ELSE 0 END)",
               .caption = "Efektywność (%)"_w,
               .description = "Jaki procent czasu faktycznego idzie do rozliczenia. Przy zerowym czasie faktycznym "
                              "zwraca 0 (nie puste) - tak samo liczy to rejestr."});
    AddCol(v, {.key = "ROZLICZAJ",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Podlega rozliczeniu",
               .description = "0 = nie, 1 = tak. Czy wpis w ogóle podlega rozliczeniu."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "ROZLICZONO",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rozliczono",
               .description = "0 = nie, 1 = tak. Czy wpis został już rozliczony."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "STAWKA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp10",
               .char_case = "Aa",
               .caption = "Stawka",
               .description = "Stawka godzinowa w złotych (PLN) użyta do wyceny tego wpisu."_w});
    AddCol(v, {.key = "FAKTWARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp10",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZP.STAWKA * ZP.FAKTTIMER / 60.0, 2)",
               .caption = "Wartość czasu faktycznego"_w,
               .description = "Stawka przemnożona przez faktyczny czas pracy, w złotych (PLN)."_w});
    AddCol(v, {.key = "ROZLWARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp10",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZP.ROZLICZAJ * ZP.STAWKA * ZP.ROZLTIMER / 60.0, 2)",
               .caption = "Wartość do rozliczenia"_w,
               .description = "Wartość czasu przeznaczonego do rozliczenia, w złotych (PLN). Zeruje się, gdy wpis "
                              "nie podlega rozliczeniu."_w});
    AddCol(v, {.key = "ROZLWARTOSCROZL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp10",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZP.ROZLICZONO * ZP.STAWKA * ZP.ROZLTIMER / 60.0, 2)",
               .caption = "Wartość rozliczona"_w,
               .description = "To samo co \"Wartość do rozliczenia\", ale liczone tylko dla wpisów już "
                              "rozliczonych - dla nierozliczonych wychodzi 0."_w});
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "TW",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TW.SKROTNAZWY",
               .caption = "Towar - skrót nazwy"_w,
               .description = "Towar lub usługa z kartoteki, jeśli wpis ma pozycję rozliczeniową."_w});
    AddTowarNameCol(v, "TOWAR", "TW", "SWOGd", "Towar",
                    "Towar lub usługa z kartoteki, jeśli wpis ma pozycję rozliczeniową."_w);
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Surowy identyfikator towaru (widok \"towary\")."});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZP.NAZWA",
               .caption = "Nazwa pozycji",
               .description = "Nazwa pozycji wpisana na wpisie pracy - bywa inna niż nazwa z kartoteki towaru. "
                              "Wielkość liter jest tu NIEJEDNOLITA: przy wyborze towaru nazwa kopiuje się z "
                              "kartoteki (wielkimi literami), a wpisana ręcznie zostaje tak, jak ją napisano. "
                              "Szukaj po tym polu operatorem \"contains\", nie \"eq\"."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ilość pozycji rozliczeniowej."_w});
    AddCol(v, {.key = "CENANETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena netto",
               .description = "Cena jednostkowa netto pozycji, w złotych (PLN)."_w});
    AddCol(v, {.key = "WARTOSCNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZP.ILOSC * ZP.CENANETTO, 2)",
               .caption = "Wartość netto"_w,
               .description = "Ilość razy cena netto, zaokrąglone do groszy, w złotych (PLN)."_w});
    AddCol(v, {.key = "ZAKUPNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp11",
               .char_case = "Aa",
               .caption = "Cena zakupu netto",
               .description = "Cena jednostkowa zakupu netto, w złotych (PLN)."_w});
    AddCol(v, {.key = "KOSZT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp11",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZP.ILOSC * ZP.ZAKUPNETTO, 2)",
               .caption = "Koszt",
               .description = "Ilość razy cena zakupu netto, w złotych (PLN)."_w});
    AddCol(v, {.key = "ZYSK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zp11",
               .char_case = "Aa",
               .sql = "(FN_ROUND(ZP.ILOSC * ZP.CENANETTO, 2) - FN_ROUND(ZP.ILOSC * ZP.ZAKUPNETTO, 2))",
               .caption = "Zysk",
               .description = "Wartość netto minus koszt, w złotych (PLN)."_w});
    AddCol(v, {.key = "VATSTAWKA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S3.NAZWA",
               .caption = "Stawka VAT",
               .description = "Nazwa stawki VAT pozycji."});
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S4.NAZWA",
               .caption = "Jednostka miary",
               .description = "Jednostka miary pozycji."});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wprowadzenia",
               .description = "Kiedy wpis wprowadzono do programu - bywa późniejsza niż data pracy."_w});
    AddCol(v, {.key = "OPERATORDOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Wprowadził"_w,
               .description = "Kto wpis wprowadził - nie musi być tym samym pracownikiem, którego pracy dotyczy."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy wpis ostatnio zmieniono."});
    AddCol(v, {.key = "IDZADANIA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID zadania",
               .description = "Identyfikator zadania, na którym zarejestrowano pracę. Liczbę ZADAŃ (a nie wpisów) "
                              "policz agregatem \"count\" z \"distinct\":true po tej kolumnie. Szczegóły zadania "
                              "czytaj z widoku \"zadania\"."_w});
    AddCol(v, {.key = "ZADANIENUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "Z",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "Z.NUMERSTR",
               .caption = "Numer zadania",
               .description = "Pełny numer zadania, na którym zarejestrowano pracę."_w});
    AddCol(v, {.key = "ZADANIETEMAT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S5",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S5.NAZWA",
               .caption = "Temat zadania",
               .description = "Temat słownikowy zadania."_w});
    AddCol(v, {.key = "ZADANIEINFO",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.INFO",
               .caption = "Opis zadania",
               .description = "Jednozdaniowy opis zadania."});
    AddCol(v, {.key = "ZADANIEUKONCZONO",
               .type = ft::kInteger,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.UKONCZONO",
               .caption = "Postęp zadania (%)"_w,
               .description = "Postęp CAŁEGO zadania, 0-100. Wartość powtarza się przy każdym wpisie pracy - NIE "
                              "sumuj jej ani nie uśredniaj po wpisach."_w});
    AddCol(v, {.key = "ZADANIETERMINZAKONCZENIA",
               .type = ft::kDateTime,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.TERMINZAKONCZENIA",
               .caption = "Termin zadania",
               .description = "Planowany termin zakończenia CAŁEGO zadania - powtarza się przy każdym wpisie."_w});
    AddCol(v, {.key = "ZADANIEWARTOSC",
               .type = ft::kFloat,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.WARTOSC",
               .caption = "Wartość zadania"_w,
               .description = "Wartość CAŁEGO zadania w złotych (PLN). Powtarza się przy każdym wpisie pracy - "
                              "NIE sumuj jej po wpisach, bo policzysz to samo zadanie wielokrotnie."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta, którego dotyczy zadanie."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta, którego dotyczy zadanie."_w);
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "Z",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "Z.IDKONTRAHENTA",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta - filtruj po NIM, nie po nazwie."});
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.IDETAPU",
               .caption = "ID etapu projektu",
               .description = "Surowy identyfikator etapu projektu."});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu, w ramach którego powstało zadanie."_w});
    AddCol(v, {.key = "INSTALACJA",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "INS",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "INS.NAZWA",
               .caption = "Instalacja",
               .description = "Nazwa instalacji serwisowej, której dotyczy zadanie."_w});
    AddCol(v, {.key = "URZADZENIE",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "U.NAZWA",
               .caption = "Urządzenie"_w,
               .description = "Nazwa urządzenia serwisowego, którego dotyczy zadanie."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator pozycji."_w});
    AddCol(v, {.key = "DATA",
               .type = ft::kDate,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data",
               .description = "Data pozycji - po niej filtruj okresy."});
    AddCol(v, {.key = "IDZADANIA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID zadania",
               .description = "Identyfikator zadania pozycji - szczegóły w widoku \"zadania\"."_w});
    AddCol(v, {.key = "ZADANIENUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "Z",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "Z.NUMERSTR",
               .caption = "Numer zadania",
               .description = "Pełny numer zadania."_w});
    AddCol(v, {.key = "ZADANIETEMAT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S5",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S5.NAZWA",
               .caption = "Temat zadania",
               .description = "Temat (rodzaj) zadania ze słownika."_w});
    AddCol(v, {.key = "ZADANIEINFO",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.INFO",
               .caption = "Opis zadania",
               .description = "Jednozdaniowy opis zadania."});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "Z",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "Z.IDKONTRAHENTA",
               .caption = "ID kontrahenta",
               .description = "Surowe ID kontrahenta zadania - filtruj po NIM."});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta zadania."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent", "Nazwa kontrahenta zadania.");
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.PELNANAZWA",
               .caption = "Kontrahent - pełna nazwa"_w,
               .description = "Pełna nazwa kontrahenta zadania."_w});
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Surowe ID towaru z kartoteki (puste dla pozycji wolnej)."});
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "TW",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TW.SKROTNAZWY",
               .caption = "Towar - skrót"_w,
               .description = "Skrót nazwy towaru z kartoteki, jeśli pozycja jest z nim powiązana."_w});
    AddTowarNameCol(v, "TOWAR", "TW", "SWOGD", "Towar",
                    "Nazwa towaru z kartoteki, jeśli pozycja jest z nim powiązana."_w);
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZT.NAZWA",
               .caption = "Nazwa pozycji",
               .description = "Nazwa pozycji w zadaniu - przy wyborze towaru kopiuje się z kartoteki, ale może "
                              "być zmieniona. Szukaj operatorem \"contains\"."_w});
    AddCol(v, {.key = "MODYFIKATOR",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZT.MODYFIKATOR", kZadaniaTextCut, false),
               .caption = "Modyfikator",
               .description = "Dodatkowy opis (modyfikator) pozycji."});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ilość pozycji w jednostce miary."_w});
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S4.NAZWA",
               .caption = "Jednostka miary",
               .description = "Jednostka miary pozycji."});
    AddCol(v, {.key = "CENANETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Cena netto",
               .description = "Cena jednostkowa sprzedaży netto, zł."_w});
    AddCol(v, {.key = "WARTOSCNETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2)",
               .caption = "Wartość netto"_w,
               .description = "Ilość razy cena netto, zaokrąglone do groszy, zł."_w});
    AddCol(v, {.key = "VATSTAWKA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S3.NAZWA",
               .caption = "Stawka VAT",
               .description = "Stawka VAT pozycji."});
    AddCol(v, {.key = "WARTOSCBRUTTO",
               .type = ft::kFloat,
               .aliases = "S3",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2) + FN_ROUND(FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2) * "
                      "COALESCE(S3.INFOINTEGER, 0) / 100.0, 2)",
               .caption = "Wartość brutto"_w,
               .description = "Wartość netto powiększona o VAT, zł."_w});
    AddCol(v, {.key = "ZAKUPNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zt5",
               .char_case = "Aa",
               .caption = "Cena zakupu netto",
               .description = "Jednostkowa cena zakupu netto, zł."_w});
    AddCol(v, {.key = "KOSZT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zt5",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZT.ILOSC * ZT.ZAKUPNETTO, 2)",
               .caption = "Koszt",
               .description = "Ilość razy cena zakupu netto, zł."_w});
    AddCol(v, {.key = "ZYSK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "zt5",
               .char_case = "Aa",
               .sql = "FN_ROUND(ZT.ILOSC * ZT.CENANETTO, 2) - FN_ROUND(ZT.ILOSC * ZT.ZAKUPNETTO, 2)",
               .caption = "Zysk",
               .description = "Wartość netto minus koszt, zł."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Status pozycji",
               .description = "Status pozycji (słownik statusów towarów)."_w});
    AddCol(v, {.key = "RODZAJ",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Rodzaj pozycji",
               .description = "Rodzaj pozycji (słownik rodzajów towarów)."_w});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZT.UWAGI", kZadaniaTextCut, false),
               .caption = "Uwagi",
               .description = "Uwagi do pozycji."});
    AddCol(v, {.key = "IDZAMHEAD",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID zamówienia"_w,
               .description = "Surowe ID zamówienia, do którego przeniesiono pozycję (puste lub 0 = brak)."_w});
    AddCol(v, {.key = "ZAMHEAD",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.NUMERSTR",
               .caption = "Zamówienie"_w,
               .description = "Numer zamówienia powiązanego z pozycją."_w});
    AddCol(v, {.key = "IDFAKHEAD",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID faktury",
               .description = "Surowe ID faktury, na której rozliczono pozycję (puste lub 0 = brak)."_w});
    AddCol(v, {.key = "FAKHEAD",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS "
                      "VARCHAR(30)) END)",
               .caption = "Faktura",
               .description = "Numer faktury powiązanej z pozycją, tak jak pokazuje go rejestr faktur."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy pozycję wprowadzono."_w});
    AddCol(v, {.key = "OPERATORDOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Wprowadził"_w,
               .description = "Operator, który wprowadził pozycję."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy pozycję ostatnio zmieniono."_w});
    AddCol(v, {.key = "OPERATORMOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Zmodyfikował"_w,
               .description = "Operator, który ostatnio zmienił pozycję."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator notatki."_w});
    AddCol(v, {.key = "PIERWSZALINIA",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOgD",
               .char_case = "Aa",
               .sql = "CAST(SUBSTRING(CASE WHEN POSITION(ASCII_CHAR(13), N.TRESC) > 0 THEN SUBSTRING(N.TRESC FROM 1 "
                      "FOR POSITION(ASCII_CHAR(13), N.TRESC) - 1) ELSE N.TRESC END FROM 1 FOR 100) AS VARCHAR(100))",
               .caption = "Tytuł (pierwsza linia)"_w,
               .description = "Pierwsza linia notatki, do 100 znaków - to, co widać na liście notatek. Pełny "
                              "tekst jest w kolumnie TRESC."_w});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("N.TRESC", kZadaniaTextCut, false),
               .caption = "Treść"_w,
               .description = "Pełna treść notatki."_w});
    AddCol(v, {.key = "DATAUTWORZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data utworzenia",
               .description = "Kiedy notatkę zapisano (lista sortuje po niej, najnowsze pierwsze)."_w});
    AddCol(v, {.key = "DATAMODYFIKACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy notatkę ostatnio zmieniono (może być pusta)."_w});
    AddCol(v, {.key = "IDZADANIA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID zadania",
               .description = "Zadanie powiązane z notatką (puste lub <= 0 = brak); szczegóły w widoku "
                              "\"zadania\"."_w});
    AddCol(v, {.key = "IDKORESPONDENCJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID korespondencji",
               .description = "Wpis korespondencji powiązany z notatką (puste lub <= 0 = brak)."_w});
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
