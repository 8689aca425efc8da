#include "ai/data/views/AIToolsDataViewSystem.h"

#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// The schedule stores its interval as a number of days; shown, as the CRM keeps it, as the time
// that far from 1899-12-30 00:00.
#define ORVIX_INTERWAL "(CAST('30.12.1899' AS DATE) + ZH.INTERWAL)"
constexpr std::string_view kInterwal = ORVIX_INTERWAL;
// In DNIOPIS each day's code is a VARCHAR: a CASE of two CHAR literals is a CHAR of the longer one,
// so a day not set would add its blanks between the codes.
// CAST to INTEGER already rounds to the nearest minute; adding half a minute first made an hourly
// schedule read 61.

// The result of a run from the service's closing message. "%" stands for the Polish letters of
// the messages, so the match does not depend on the connection's character set.
AnsiString WynikSQL(std::string_view message) {
    AnsiString m(message);
    return "CASE WHEN " + m + " LIKE 'Zako%czono powodzeniem%' THEN 'OK' WHEN " + m +
           " LIKE 'Zako%czono z ostrze%eniem%' THEN 'OSTRZEZENIE' WHEN " + m +
           " LIKE 'Zako%czono z b%dem%' THEN 'BLAD' WHEN " + m +
           " LIKE 'Przekroczono czas oczekiwania%' THEN 'TIMEOUT' WHEN " + m +
           " LIKE 'Zatrzymanie zadania%' THEN 'ZATRZYMANE' END";
}

void RegisterPolaczenia(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("polaczenia", "Połączenia z bazą danych"_w,
                         "połączenia z bazą;rejestr połączeń;połączenia do bazy danych;kto jest połączony z "
                         "bazą;wersja programu;nieaktualna wersja;komputer;adres IP;log połączeń;aplikacje łączące "
                         "się z bazą;weryfikacja połączeń;połączenie zablokowane"_w,
                         "Log połączeń PROGRAMÓW do bazy danych: komputer, adres IP, aplikacja i jej wersja, "
                         "początek i koniec połączenia, wynik weryfikacji. Wiersz = jedno połączenie. To NIE są "
                         "rozmowy telefoniczne i NIE logowania operatorów (te są w widoku \"sesje\"). Puste KONIEC "
                         "znaczy tylko, że program nie zapisał zamknięcia - nie dowodzi, że połączenie trwa."_w,
                         "POLACZENIA", "P", "", "P.POCZATEK DESC", "a49");
    v.AddTable("REPKOPIE", "RK", "RK.ID = P.IDREPKOPIE", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = P.IDNAZWY", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = P.IDADRESU", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = P.IDOPISU", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = P.IDPROTOKOLU", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = P.IDUZYTKOWNIKA", false, false, "");
    v.AddTable("SLOWNIK", "S6", "S6.ID = P.IDKODOWANIA", false, false, "");
    v.AddTable("APLIKACJE", "A", "A.ID = P.IDAPLIKACJI", false, false, "");
    v.AddTable("OPERATOR", "O1", "O1.ID = P.IDOPERATORADEL", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator wpisu w rejestrze połączeń (nie to samo co IDPOLACZENIA)."_w);
    AddCol(v, "POCZATEK", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Początek"_w,
           "Kiedy program nawiązał połączenie z bazą."_w);
    AddCol(v, "KONIEC", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Koniec",
           "Kiedy połączenie zakończono. Puste = brak zapisu zamknięcia (połączenie otwarte albo "
           "program zakończył się awaryjnie)."_w);
    AddCol(v, "CZASGODZIN", ft::kFloat, 0, "", "SWOGD", "", "Aa", "",
           "ROUND((COALESCE(P.KONIEC, CURRENT_TIMESTAMP) - P.POCZATEK) * 24, 2)", "Czas trwania (godz.)",
           "Czas trwania połączenia w godzinach; dla wpisu bez końca liczony do teraz."_w);
    AddCol(v, "OTWARTE", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "CASE WHEN P.KONIEC IS NULL THEN 1 ELSE 0 END",
           "Bez zamknięcia"_w,
           "1 = wpis nie ma końca (KONIEC puste), 0 = zakończone. To nie dowód, że połączenie faktycznie trwa."_w);
    AddCol(v, "HOST", ft::kString, 250, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Komputer",
           "Nazwa komputera, z którego połączono."_w);
    AddCol(v, "HOSTOPIS", ft::kString, 250, "S1,S2", "SWOgd", "", "Aa", "", "COALESCE(S1.INFOSTRING, S2.INFOSTRING)",
           "Komputer - opis", "Opis komputera wpisany przez administratora w słowniku; gdy brak - opis adresu IP."_w);
    AddCol(v, "ADRES", ft::kString, 250, "S2", "SWOGD", "", "Aa", "", "S2.NAZWA", "Adres IP",
           "Adres IP komputera klienta.");
    AddCol(v, "APLIKACJA", ft::kString, 250, "A", "SWOGD", "", "Aa", "", "A.APLIKACJA", "Aplikacja",
           "Nazwa programu, który się połączył (np. Orvix, serwer HTTP, klient replikacji, Orvix WWW)."_w);
    AddCol(v, "WERSJA", ft::kString, 30, "", "SWOGD", "", "Aa", "", "", "Wersja",
           "Wersja programu w chwili połączenia. Pusta = program nie podał wersji."_w);
    AddCol(v, "WERSJAAKTUALNA", ft::kString, 30, "A", "SWOgd", "", "Aa", "", "A.WERSJA", "Wersja aktualna",
           "Aktualna wersja tej aplikacji z rejestru aplikacji.");
    AddCol(v, "NIEAKTUALNA", ft::kBoolean, 0, "A", "SWOGd", "", "Aa", "",
           "CASE WHEN P.WERSJA <> '' AND COALESCE(A.WERSJA, '') <> '' AND P.WERSJA <> A.WERSJA THEN 1 ELSE 0 END",
           "Nieaktualna wersja", "1 = wersja połączenia różni się od aktualnej wersji aplikacji (obie niepuste)."_w);
    AddCol(v, "IDREPKOPIE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Numer kopii bazy",
           "0 = baza główna, inna wartość = numer kopii replikowanej."_w);
    AddCol(v, "BAZAOPIS", ft::kString, 250, "RK", "SWOGd", "", "Aa", "", "RK.OPIS", "Kopia bazy - opis",
           "Opis kopii bazy z rejestru kopii replikacji; puste dla bazy głównej (IDREPKOPIE = 0)."_w);
    AddCol(v, "PROCES", ft::kString, 250, "", "SWoGd", "", "Aa", "", "", "Proces",
           "Nazwa lub ścieżka procesu klienta (plik wykonywalny)."_w);
    AddCol(v, "SCIEZKA", ft::kString, 250, "", "SWoGd", "", "Aa", "", "P.BAZA", "Baza - ścieżka"_w,
           "Ścieżka lub adres bazy, z którą się połączono."_w);
    AddCol(v, "WERYFIKACJA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Weryfikacja",
           "Wynik weryfikacji połączenia według reguł połączeń."_w, "0=wyłączona,1=OK,2=ostrzeżenie,3=blokada"_w);
    AddCol(v, "OPIS", ft::kString, 250, "S3", "SWOGd", "", "Aa", "", "S3.NAZWA", "Opis połączenia"_w,
           "Opis wpisany do połączenia (słownik)."_w);
    AddCol(v, "PROTOKOL", ft::kString, 250, "S4", "SWogd", "", "Aa", "", "S4.NAZWA", "Protokół"_w,
           "Protokół połączenia z bazą."_w);
    AddCol(v, "UZYTKOWNIK", ft::kString, 250, "S5", "SWOGd", "", "Aa", "", "S5.NAZWA", "Użytkownik bazy"_w,
           "Użytkownik BAZY DANYCH, na którym zalogowano połączenie (np. PLANER) - to nie jest operator programu."_w);
    AddCol(v, "KODOWANIE", ft::kString, 250, "S6", "SWogd", "", "Aa", "", "S6.NAZWA", "Kodowanie",
           "Kodowanie znaków połączenia."_w);
    AddCol(v, "USUNIETY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Usunięte"_w,
           "1 = wpis zamknięty lub oczyszczony ręcznie przez administratora."_w);
    AddCol(v, "DATADEL", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data usunięcia"_w,
           "Kiedy wpis usunięto lub oczyszczono."_w);
    AddCol(v, "OPERATORDEL", ft::kString, 121, "O1", "SWOGd", "", "Aa", "", "O1.IMIE || ' ' || O1.NAZWISKO", "Usunął"_w,
           "Operator, który usunął wpis."_w);
    AddCol(v, "IDPOLACZENIA", ft::kInteger, 0, "", "SWoGd", "", "Aa", "", "", "Numer połączenia (baza)"_w,
           "Numer połączenia nadany przez Firebird; ważny tylko w obrębie jednej bazy i jej uruchomienia."_w);
    v.AddLinkColumn("123", "ID");
    AddSearchCol(v, {"HOST", "HOSTOPIS", "ADRES", "APLIKACJA", "OPIS", "WERSJA"}, "Aa");
    v.SetLabelColumn("HOST");
    v.SetNoExportRight(
        "Rejestr połączeń eksportuje bez osobnego uprawnienia (UPR_DUMMY); widok i tak wymaga prawa a49."_w);
    v.SetNoRowRule(
        "Rejestr połączeń pokazuje wszystkie połączenia każdemu, kto ma prawo a49 (administracja); "
        "program nie ma reguł wierszowych dla połączeń."_w);
}

void RegisterSesje(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("sesje", "Sesje operatorów"_w,
                         "sesje;zalogowani;kto jest zalogowany;logowania;ostatnie logowanie;aktywni "
                         "użytkownicy;sesje mobilne;sesje operatorów;wersja programu użytkownika;adres IP operatora"_w,
                         "Sesje logowania operatorów: kto, kiedy, skąd (program na komputerze, aplikacja mobilna, "
                         "przeglądarka), z jakiego IP i jaką wersją programu. Wiersz = jedna sesja. Kto jest teraz "
                         "zalogowany: AKTYWNATERAZ = 1. Połączeń programów do bazy tu nie ma (widok "
                         "\"polaczenia\"), danych operatora też nie (widok \"operator\")."_w,
                         "SESJE", "S", "", "S.POCZATEK DESC", "a34");
    v.AddTable("OPERATOR", "O", "O.ID = S.IDOPERATORA", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator sesji (numerowany osobno w każdej bazie replikowanej)."_w);
    AddCol(v, "POCZATEK", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Początek"_w,
           "Kiedy operator się zalogował."_w);
    AddCol(v, "KONIEC", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Koniec",
           "Kiedy sesję zamknięto. Puste = nie zamknięta (trwa albo program zakończył się awaryjnie - "
           "czy trwa, mówi AKTYWNATERAZ)."_w);
    AddCol(v, "AKTYWNA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Ostatnia aktywność"_w,
           "Kiedy program ostatnio zgłosił, że działa (odświeżane co kilkadziesiąt sekund)."_w);
    AddCol(
        v, "AKTYWNATERAZ", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "",
        "CASE WHEN S.KONIEC IS NULL AND ((FN_NR_BAZY(S.ID) = GEN_ID(BAZA_NR, 0) AND S.AKTYWNA >= CURRENT_TIMESTAMP - "
        "0.0015625) OR (FN_NR_BAZY(S.ID) <> GEN_ID(BAZA_NR, 0) AND S.AKTYWNA >= CURRENT_TIMESTAMP - 0.0104)) THEN 1 "
        "ELSE 0 END",
        "Trwa teraz",
        "1 = sesja bez końca ze świeżą aktywnością (operator jest teraz zalogowany); 0 = sesja "
        "zamknięta albo porzucona. Próg świeżości: około 2 minut dla sesji tej bazy, około 15 "
        "minut dla sesji kopii replikowanej."_w);
    AddCol(v, "CZASGODZIN", ft::kFloat, 0, "", "SWOGD", "", "Aa", "",
           "ROUND((COALESCE(S.KONIEC, S.AKTYWNA) - S.POCZATEK) * 24, 2)", "Czas trwania (godz.)",
           "Czas trwania sesji w godzinach (dla sesji bez końca - do ostatniej aktywności)."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Surowe ID zalogowanego operatora - filtruj po NIM.");
    AddCol(v, "OPERATOR", ft::kString, 121, "O", "SWOGD", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO", "Operator",
           "Imię i nazwisko zalogowanego operatora. Filtr \"eq\" wymaga formy \"Imię Nazwisko\"; w "
           "razie wątpliwości użyj \"contains\" po nazwisku."_w);
    AddCol(v, "ZRODLO", ft::kString, 12, "", "SWOGD", "", "Aa", "",
           "CASE S.ETHERNET WHEN 'ANDROID' THEN 'MOBILNA' WHEN 'BROWSER' THEN 'PRZEGLADARKA' ELSE 'DESKTOP' END",
           "Typ klienta", "Skąd się zalogowano."_w,
           "MOBILNA=aplikacja mobilna Android,PRZEGLADARKA=Orvix WWW w przeglądarce,DESKTOP=program "
           "Orvix na komputerze"_w);
    AddCol(v, "ETHERNET", ft::kString, 50, "", "SWoGd", "", "Aa", "", "", "Adres MAC / typ",
           "Adres MAC komputera (desktop) albo słowo ANDROID lub BROWSER."_w);
    AddCol(v, "IP", ft::kString, 50, "", "SWOGD", "", "Aa", "", "", "Adres IP", "Adres IP, z którego zalogowano."_w);
    AddCol(v, "WERSJA", ft::kString, 30, "", "SWOGD", "", "Aa", "", "", "Wersja programu",
           "Wersja programu klienta w chwili logowania (puste dla starych sesji).");
    v.SetNoLink("Sesja nie ma adresu orvix:// (T_SESJE nie jest obsługiwane przez otwieranie linków w Orvixie)."_w);
    AddSearchCol(v, {"OPERATOR", "IP", "ETHERNET", "WERSJA"}, "Aa");
    v.SetLabelColumn("OPERATOR");
    v.SetNoExportRight(
        "Okno \"Zalogowani operatorzy\" nie ma osobnego uprawnienia eksportu; widok i tak wymaga prawa a34."_w);
    v.SetNoRowRule(
        "Wgląd w sesje wszystkich operatorów daje samo prawo a34 (jak okno \"Zalogowani "
        "operatorzy\"); program nie ma reguł wierszowych dla sesji."_w);
}

void RegisterOperator(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("operator", "Operatorzy (użytkownicy)"_w,
                         "operator;operatorzy;użytkownicy;pracownicy;lista pracowników;kto pracuje w firmie;grupa "
                         "uprawnień;stanowisko;filia;oddział;podwładni;przełożony;archiwalni użytkownicy;ostatnie "
                         "logowanie;ważność hasła;konto użytkownika"_w,
                         "Kartoteka operatorów (użytkowników programu, zwykle pracowników): imię i nazwisko, login, "
                         "stanowisko, filia, magazyn, grupa uprawnień, grupy użytkowników, podwładni, ostatnie "
                         "logowanie. Wiersz = jeden operator, także archiwalni i usunięci (filtruj ARC = 0 i "
                         "USUNIETY = 0 dla bieżących). Haseł, uprawnień indywidualnych, licencji i stawek tu NIE "
                         "ma. Szczegóły logowań: widok \"sesje\"."_w,
                         "OPERATOR", "O", "", "O.NAZWISKO, O.IMIE", "a3");
    v.AddTable("GRUPYUPRAWNIEN", "G", "G.ID = O.IDGRUPYUPRAWNIEN", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = O.IDSTANOWISKO", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = O.IDODDZIAL", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = O.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = O.IDGRUPY", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator operatora (pracownika, użytkownika programu)."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "", "SWOGD", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO", "Operator",
           "Imię i nazwisko. Filtr \"eq\" wymaga formy \"Imię Nazwisko\"; w razie wątpliwości użyj "
           "\"contains\" po nazwisku."_w);
    AddCol(v, "NAZWISKO", ft::kString, 50, "", "SWOGD", "", "Aa", "", "", "Nazwisko", "Nazwisko operatora.");
    AddCol(v, "IMIE", ft::kString, 50, "", "SWOGD", "", "Aa", "", "", "Imię"_w, "Imię operatora."_w);
    AddCol(v, "LOGIN", ft::kString, 100, "", "SWOGD", "", "Aa", "", "", "Login", "Login do programu Orvix.");
    AddCol(v, "EXXLOGIN", ft::kString, 100, "", "SWOgd", "", "Aa", "", "", "Login zewnętrzny"_w,
           "Login operatora w programie zewnętrznym (integracja)."_w);
    AddCol(v, "KOMUNIKATOR", ft::kString, 100, "", "SWogd", "", "Aa", "", "O.KOMUNIKATORID", "Komunikator",
           "Identyfikator komunikatora lub kontaktu operatora.");
    AddCol(v, "STANOWISKO", ft::kString, 100, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Stanowisko",
           "Nazwa stanowiska ze słownika."_w);
    AddCol(v, "STANOWISKOOPIS", ft::kString, 250, "", "SWogd", "", "Aa", "", "O.STANOWISKO", "Stanowisko - opis",
           "Dodatkowy opis stanowiska wpisany przy operatorze.");
    AddCol(v, "FILIA", ft::kString, 100, "S2", "SWOGD", "", "Aa", "", "S2.NAZWA", "Filia",
           "Nazwa filii (oddziału) ze słownika."_w);
    AddCol(v, "FILIAOPIS", ft::kString, 250, "", "SWogd", "", "Aa", "", "O.ODDZIAL", "Filia - opis",
           "Dodatkowy opis filii wpisany przy operatorze.");
    AddCol(v, "MAGAZYN", ft::kString, 100, "S3", "SWOGd", "", "Aa", "", "S3.NAZWA", "Magazyn",
           "Domyślny magazyn operatora."_w);
    AddCol(v, "IDGRUPYUPRAWNIEN", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID grupy uprawnień"_w,
           "Surowe ID grupy uprawnień operatora."_w);
    AddCol(v, "GRUPAUPRAWNIEN", ft::kString, 100, "G", "SWOGD", "", "Aa", "", "G.NAZWA", "Grupa uprawnień"_w,
           "Nazwa grupy uprawnień operatora (określa jego prawa w programie). Samej listy uprawnień tu nie ma."_w);
    AddCol(v, "DOMYSLNAGRUPA", ft::kString, 100, "S4", "SWOGd", "", "Aa", "", "S4.NAZWA",
           "Domyślna grupa użytkowników"_w,
           "Domyślna grupa użytkowników operatora (to coś innego niż grupa uprawnień)."_w);
    AddCol(v, "GRUPYUZYTKOWNIKOW", ft::kString, 1000, "", "SWogd", "", "Aa", "",
           "CAST(SUBSTRING(COALESCE((SELECT LIST(SG.NAZWA, ', ') FROM GRUPYUZYTKOWNIKOW GU JOIN SLOWNIK SG ON SG.ID = "
           "GU.IDNAZWY WHERE GU.IDUZYTKOWNIKA = O.ID AND GU.USUNIETY = 0 AND SG.USUNIETY = 0), '') FROM 1 FOR 1000) AS "
           "VARCHAR(1000))",
           "Grupy użytkowników"_w, "Wszystkie grupy użytkowników operatora (lista po przecinku)."_w);
    AddCol(v, "LICZBAPODWLADNYCH", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM OPERATORZYPODWLADNI OP WHERE OP.IDOPERATORA = O.ID)", "Liczba podwładnych"_w,
           "Ilu podwładnych ma operator (zdefiniowanych w karcie operatora; decydują o dostępie do ich danych)."_w);
    AddCol(v, "PODWLADNI", ft::kString, 1000, "", "SWogd", "", "Aa", "",
           "CAST(SUBSTRING(COALESCE((SELECT LIST(OPO.IMIE || ' ' || OPO.NAZWISKO, ', ') FROM OPERATORZYPODWLADNI OP "
           "JOIN OPERATOR OPO ON OPO.ID = OP.IDPODWLADNEGO WHERE OP.IDOPERATORA = O.ID), '') FROM 1 FOR 1000) AS "
           "VARCHAR(1000))",
           "Podwładni"_w, "Imiona i nazwiska podwładnych (lista po przecinku)."_w);
    AddCol(v, "SKRZYNKI", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM POCZTAKONF PK WHERE PK.IDOBIEKTU = O.ID AND PK.TYP = 0 AND PK.USUNIETY = 0)",
           "Skrzynki pocztowe", "Liczba skonfigurowanych skrzynek pocztowych operatora.");
    AddCol(v, "OSTLOGOWANIE", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "",
           "(SELECT MAX(SS.POCZATEK) FROM SESJE SS WHERE SS.IDOPERATORA = O.ID)", "Ostatnie logowanie",
           "Kiedy operator ostatnio się zalogował. Puste = nigdy."_w);
    AddCol(v, "SESJEAKTYWNE", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM SESJE SS WHERE SS.IDOPERATORA = O.ID AND SS.KONIEC IS NULL AND SS.AKTYWNA > "
           "CURRENT_TIMESTAMP - 3.0 / 1440)",
           "Aktywne sesje",
           "Ile sesji operatora jest teraz aktywnych (bez końca, aktywność w ostatnich 3 min) - jak "
           "kolumna \"Sesje\" rejestru. Szczegóły w widoku \"sesje\"."_w);
    AddCol(v, "HASLOWAZNOSC", ft::kDate, 0, "", "SWOGd", "", "Aa", "", "", "Ważność hasła"_w,
           "Do kiedy ważne jest hasło operatora (puste = bezterminowo). Samego hasła nie ma."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Kiedy operatora wprowadzono do programu.");
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Archiwalny",
           "1 = operator archiwalny (zwykle były pracownik). Przy pytaniu o bieżących dołóż ARC = 0."_w);
    AddCol(v, "USUNIETY", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Usunięty"_w,
           "1 = operator usunięty. Przy pytaniu o bieżących dołóż USUNIETY = 0."_w);
    v.SetNoLink(
        "Operator nie ma adresu orvix:// (T_OPERATOR nie jest obsługiwane przez otwieranie linków w Orvixie)."_w);
    AddSearchCol(v, {"IMIE", "NAZWISKO", "LOGIN", "EXXLOGIN"}, "Aa");
    v.SetLabelColumn("OPERATOR");
    v.SetExportRight("a2");
    v.SetPermissionWhere(OperatorPermissionWhere, 33, "O", 0);
}

void RegisterZwzadania(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("zwzadania", "Zadania usługi w tle"_w,
                         "zadania w tle;zadania usługi;usługa orvix;orvix_srv;harmonogram zadań;zadania "
                         "wsadowe;backup;mailer;autoresponder;ostatnie uruchomienie;zadanie wyłączone;administracja"_w,
                         "Zadania wykonywane w tle przez usługę Orvix (Orvix_SRV): backup, mailer, import, skrypty, "
                         "synchronizacje. Wiersz = jedno zadanie i stan jego OSTATNIEGO przebiegu. Historii "
                         "przebiegów i treści błędów tu nie ma (widok \"zwlog\"), rozkładu uruchomień też nie "
                         "(widok \"zwharmonogramy\"). Ustawień zadania (parametrów) widok nie zwraca."_w,
                         "ZWZADANIA", "ZZ", "ZZ.USUNIETY = 0", "ZZ.NAZWA", "a23");
    v.AddTable("ZWHARMONOGRAMY", "ZH", "ZH.ID = ZZ.IDHARMONOGRAMU", false, false, "");
    v.AddTable("ZWZADANIA", "ZN", "ZN.ID = ZZ.IDNEXT", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = ZZ.IDOPERATORAMOD", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator",
           "Identyfikator zadania (to samo co zwlog.IDZADANIA). ID 1-4 to zadania systemowe "
           "(autoresponder, backup, mailer, załączniki)."_w);
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Nazwa zadania",
           "Nazwa nadana przez administratora - po niej człowiek rozpoznaje zadanie."_w);
    AddCol(v, "TYP", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Typ zadania", "Rodzaj zadania.",
           "1=autoresponder,2=backup,3=import,4=uruchomienie programu,5=zapytanie "
           "SQL,6=eksport,7=skrypt Pascal,8=mailer,9=narzędzia użytkownika,10=aplikacja "
           "konsoli,11=załączniki"_w);
    AddCol(v, "AKTYWNE", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Aktywne",
           "1 = zadanie włączone, usługa uruchamia je według harmonogramu; 0 = wyłączone (samo się nie uruchomi)."_w);
    AddCol(v, "STATUS", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Status teraz",
           "Stan zadania TERAZ, nie wynik ostatniego przebiegu (ten jest w OSTATNIWYNIK). Status "
           "różny od 0 przez długi czas = podejrzenie zawieszenia lub padnięcia usługi."_w,
           "-1=nigdy nie uruchomione,0=nie działa,1=rozpoczynanie,2=wykonywanie,3=kończenie"_w);
    AddCol(v, "POSTEP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Postęp [%]"_w,
           "Postęp bieżącego wykonania 0-100 (tylko zadania, które go raportują)."_w);
    AddCol(v, "OSTATNISTART", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Ostatni start",
           "Kiedy zadanie ostatnio ZACZĘŁO się wykonywać. Puste = nigdy."_w);
    AddCol(v, "OSTATNIKONIEC", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Ostatnie zakończenie"_w,
           "Kiedy wykonanie ostatnio się skończyło - niezależnie od wyniku, więc to NIE jest "
           "\"ostatni sukces\" (ten: zwlog z WYNIK = OK)."_w);
    AddCol(v, "OSTATNIKOMUNIKAT", ft::kString, 250, "", "SWOgd", "", "Aa", "", "", "Ostatni komunikat",
           "Ostatni krótki komunikat usługi, np. \"Zakończono powodzeniem\". Szczegóły błędu są w zwlog.INFOFUL."_w);
    AddCol(v, "OSTATNIWYNIK", ft::kString, 12, "", "SWOGD", "", "Aa", "", WynikSQL("ZZ.OSTATNIKOMUNIKAT"),
           "Wynik ostatniego przebiegu",
           "Wynik ostatniego przebiegu wyliczony z OSTATNIKOMUNIKAT; puste = brak danych. Zadania, "
           "które ostatnio się nie udały: BLAD i TIMEOUT."_w,
           "OK=powodzenie,OSTRZEZENIE=ostrzeżenie,BLAD=błąd,TIMEOUT=przekroczony limit czasu,ZATRZYMANE=zatrzymane"_w);
    AddCol(v, "IDHARMONOGRAMU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID harmonogramu",
           "ID harmonogramu (zwharmonogramy.ID); -1 = brak (zadanie tylko ręcznie lub jako następne)."_w);
    AddCol(v, "HARMONOGRAM", ft::kString, 250, "ZH", "SWOGD", "", "Aa", "", "ZH.NAZWA", "Harmonogram",
           "Nazwa harmonogramu zadania; puste = brak. Rozkład uruchomień: widok \"zwharmonogramy\"."_w);
    AddCol(v, "SERWER", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Serwer",
           "Komputer, na którym usługa wykonuje to zadanie (usługa na innym go nie uruchomi)."_w);
    AddCol(v, "TIMEOUT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Limit czasu [min]",
           "Po ilu minutach usługa przerywa zadanie (wynik TIMEOUT)."_w);
    AddCol(v, "IDNEXT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID następnego zadania"_w,
           "Zadanie uruchamiane automatycznie po zakończeniu tego (OK, ostrzeżenie, timeout); -1 = brak."_w);
    AddCol(v, "NASTEPNE", ft::kString, 250, "ZN", "SWOGd", "", "Aa", "", "ZN.NAZWA", "Następne zadanie"_w,
           "Nazwa zadania z IDNEXT; puste = brak.");
    AddCol(v, "WYKLUCZENIA", ft::kString, 250, "", "Swogd", "", "Aa", "", "", "Wykluczenia",
           "Lista ID zadań (po przecinku), których praca blokuje start tego zadania."_w);
    AddCol(v, "POWIADAMIANIE", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Powiadamianie (maska)",
           "Maska: 1 = wiadomość o błędach, 2 = o ostrzeżeniach, 4 = o informacjach, 8 = NIE "
           "powiadamiaj, że zadanie już działa. Wiadomości idą do grupy administratorów."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy ostatnio zmieniono KONFIGURACJĘ zadania (nie jego wykonanie)."_w);
    AddCol(v, "OPERATORMOD", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Zmodyfikował"_w, "Operator, który ostatnio zmienił konfigurację zadania."_w);
    v.AddLinkColumn("77", "ID");
    AddSearchCol(v, {"NAZWA", "HARMONOGRAM", "SERWER"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetExportRight("a23");
    v.SetNoRowRule(
        "Rejestr zadań usługi nie ma reguły wierszowej; dostęp wyłącznie uprawnieniem a23 (administracja)."_w);
}

void RegisterZwharmonogramy(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("zwharmonogramy", "Harmonogramy zadań usługi"_w,
                         "harmonogram;harmonogramy zadań;kiedy uruchamia się zadanie;interwał;częstotliwość "
                         "zadania;dni tygodnia;przerwa;zadania w tle;usługa orvix;administracja"_w,
                         "Harmonogramy uruchomień zadań usługi Orvix w tle: start referencyjny, interwał, dni "
                         "tygodnia, dobowa przerwa. Jeden harmonogram obsługuje wiele zadań (kolumna ZADANIA). "
                         "Wiersz = jeden harmonogram. Wyników uruchomień i błędów tu nie ma (widoki \"zwlog\", "
                         "\"zwzadania\")."_w,
                         "ZWHARMONOGRAMY", "ZH", "ZH.USUNIETY = 0", "ZH.NAZWA", "a23");
    v.AddTable("OPERATOR", "OD", "OD.ID = ZH.IDOPERATORADOD", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = ZH.IDOPERATORAMOD", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator",
           "Identyfikator harmonogramu (to samo co zwzadania.IDHARMONOGRAMU).");
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Nazwa harmonogramu",
           "Nazwa nadana przez administratora (np. \"Co godzinę\", \"Noc 2:00\")."_w);
    AddCol(v, "AKTYWNY", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Aktywny",
           "1 = harmonogram działa; 0 = wyłączony - jego zadania NIE startują automatycznie, nawet "
           "gdy same są aktywne."_w);
    AddCol(v, "URUCHOMIENIE", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Start referencyjny",
           "Data i godzina pierwszego startu - punkt odniesienia rozkładu, nie \"następne "
           "uruchomienie\". Kolejne starty = ten moment + wielokrotność interwału."_w);
    AddCol(v, "INTERWAL", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", kInterwal, "Interwał"_w,
           "Odstęp między uruchomieniami zapisany jako czas od 1899-12-30 00:00 (np. 1899-12-30 00:30 "
           "= co 30 minut, 1899-12-31 00:00 = raz na dobę). Czytelniej: INTERWALMIN."_w);
    AddCol(v, "INTERWALMIN", ft::kInteger, 0, "", "SWOGD", "", "Aa", "",
           "CAST((" ORVIX_INTERWAL " - CAST('30.12.1899' AS DATE)) * 1440 AS INTEGER)", "Interwał [min]"_w,
           "Odstęp między uruchomieniami w minutach (60 = co godzinę, 1440 = raz na dobę)."_w);
    AddCol(v, "DNITYGODNIA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Dni tygodnia (maska)",
           "Maska bitów: 2 = niedziela, 4 = poniedziałek, 8 = wtorek, 16 = środa, 32 = czwartek, 64 = "
           "piątek, 128 = sobota; 254 = wszystkie dni. Czytelniej: DNIOPIS."_w);
    AddCol(v, "DNIOPIS", ft::kString, 30, "", "SWogd", "", "Aa", "",
           "TRIM(CASE WHEN BIN_AND(ZH.DNITYGODNIA, 4) <> 0 THEN CAST('PN ' AS VARCHAR(3)) ELSE '' END "
           "|| CASE WHEN BIN_AND(ZH.DNITYGODNIA, "
           "8) <> 0 THEN CAST('WT ' AS VARCHAR(3)) ELSE '' END || CASE WHEN BIN_AND(ZH.DNITYGODNIA, "
           "16) <> 0 THEN CAST('SR ' AS VARCHAR(3)) ELSE '' END || "
           "CASE WHEN BIN_AND(ZH.DNITYGODNIA, 32) <> 0 THEN CAST('CZ ' AS VARCHAR(3)) ELSE '' END || "
           "CASE WHEN BIN_AND(ZH.DNITYGODNIA, 64) "
           "<> 0 THEN CAST('PT ' AS VARCHAR(3)) ELSE '' END || CASE WHEN BIN_AND(ZH.DNITYGODNIA, 128) "
           "<> 0 THEN CAST('SO ' AS VARCHAR(3)) ELSE '' END || CASE "
           "WHEN BIN_AND(ZH.DNITYGODNIA, 2) <> 0 THEN 'ND' ELSE '' END)",
           "Dni tygodnia", "Dni, w które harmonogram działa: PN WT SR CZ PT SO ND (SR = środa, ND = niedziela)."_w);
    AddCol(v, "PRZERWAOD", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Przerwa od",
           "Początek dobowej przerwy, w której zadania NIE startują, jako ułamek doby (0,25 = 6:00). "
           "Przerwa od 0 do 0 = brak przerwy."_w);
    AddCol(v, "PRZERWADO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Przerwa do",
           "Koniec dobowej przerwy, jako ułamek doby (0,25 = 6:00)."_w);
    AddCol(v, "ZADANIA", ft::kString, 250, "", "Swogd", "", "Aa", "",
           "CAST(SUBSTRING(COALESCE((SELECT LIST(ZZ.NAZWA, ', ') FROM ZWZADANIA ZZ WHERE ZZ.IDHARMONOGRAMU = ZH.ID AND "
           "ZZ.USUNIETY = 0), '') FROM 1 FOR 250) AS VARCHAR(250))",
           "Zadania", "Nazwy nieusuniętych zadań korzystających z harmonogramu (po przecinku)."_w);
    AddCol(v, "LICZBAZADAN", ft::kInteger, 0, "", "SWOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM ZWZADANIA ZZ WHERE ZZ.IDHARMONOGRAMU = ZH.ID AND ZZ.USUNIETY = 0)", "Liczba zadań"_w,
           "Ile nieusuniętych zadań używa harmonogramu; 0 = harmonogram nieużywany."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data dodania",
           "Kiedy harmonogram utworzono.");
    AddCol(v, "OPERATORDOD", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO", "Dodał"_w,
           "Operator, który utworzył harmonogram."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy harmonogram ostatnio zmieniono.");
    AddCol(v, "OPERATORMOD", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Zmodyfikował"_w, "Operator, który ostatnio zmienił harmonogram."_w);
    v.AddLinkColumn("75", "ID");
    AddSearchCol(v, {"NAZWA", "ZADANIA"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetExportRight("a23");
    v.SetNoRowRule(
        "Harmonogramy zadań usługi nie mają reguły wierszowej; dostęp wyłącznie uprawnieniem a23 (administracja)."_w);
}

void RegisterZwlog(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("zwlog", "Dziennik zadań usługi"_w,
                         "log zadań;dziennik usługi;błędy zadań;zadanie się nie udało;zadania w tle;ostatni "
                         "backup;ostatnie wykonanie zadania;usługa orvix;orvix_srv;ostrzeżenia zadań;administracja"_w,
                         "Dziennik usługi zadań w tle (Orvix_SRV). Wiersz = jedno zdarzenie; każde zakończenie "
                         "zadania ma wiersz z wynikiem (WYNIK) i szczegółami (INFOFUL - odpowiedź na \"dlaczego się "
                         "nie udało\"). Tabela jest duża - ZAWSZE zawężaj po DATA. IDZADANIA = 0 to zdarzenia samej "
                         "usługi (start, \"Pobrano listę zadań\", połączenie z bazą). Stan zadań: \"zwzadania\"."_w,
                         "ZWLOG", "ZL", "", "ZL.DATA DESC", "a24");
    v.AddTable("ZWZADANIA", "ZZ", "ZZ.ID = ZL.IDZADANIA AND FN_NR_BAZY(ZL.ID) = GEN_ID(BAZA_NR, 0)", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator",
           "Identyfikator wpisu dziennika (rośnie z czasem)."_w);
    AddCol(v, "NR_BAZY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "FN_NR_BAZY(ZL.ID)", "Numer bazy",
           "Z której bazy pochodzi wpis: 0 = baza główna, inna liczba = kopia replikowana. Nazwa i "
           "typ zadania są podane tylko dla wpisów bazy, w której działa program."_w);
    AddCol(v, "TABAZA", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "",
           "CASE WHEN FN_NR_BAZY(ZL.ID) = GEN_ID(BAZA_NR, 0) THEN 1 ELSE 0 END", "Wpis tej bazy",
           "1 = wpis usługi działającej na tej bazie (jak filtr \"tylko ta baza\" rejestru)."_w);
    AddCol(v, "DATA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data i godzina",
           "Kiedy usługa zapisała zdarzenie (czas komputera z usługą). Zawsze zawężaj zakres dat."_w);
    AddCol(v, "IDZADANIA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID zadania",
           "ID zadania (zwzadania.ID); 0 = zdarzenie samej usługi."_w);
    AddCol(v, "ZADANIE", ft::kString, 250, "ZZ", "SWOGD", "", "Aa", "", "ZZ.NAZWA", "Zadanie",
           "Nazwa zadania; puste dla zdarzeń usługi (IDZADANIA = 0)."_w);
    AddCol(v, "ZADANIETYP", ft::kInteger, 0, "ZZ", "SWOGd", "", "Aa", "", "ZZ.TYP", "Typ zadania",
           "Rodzaj zadania, którego dotyczy wpis (puste dla zdarzeń usługi)."_w,
           "1=autoresponder,2=backup,3=import,4=uruchomienie programu,5=zapytanie "
           "SQL,6=eksport,7=skrypt Pascal,8=mailer,9=narzędzia użytkownika,10=aplikacja "
           "konsoli,11=załączniki"_w);
    AddCol(v, "TYPLOG", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Poziom wpisu",
           "Waga wpisu. Realnie zapisywane: 1, 2, 4, 7. Błędy: TYPLOG = 1."_w,
           "1=błąd,2=ostrzeżenie,3=debug,4=informacja,5=log,6=status,7=odpowiedź autorespondera"_w);
    AddCol(v, "WYNIK", ft::kString, 12, "", "SWOGD", "", "Aa", "", WynikSQL("ZL.INFO"), "Wynik przebiegu",
           "Wynik zakończonego przebiegu zadania wyliczony z INFO; puste = wpis nie jest zakończeniem "
           "przebiegu. Zadania, które się nie udały: BLAD i TIMEOUT."_w,
           "OK=powodzenie,OSTRZEZENIE=ostrzeżenie,BLAD=błąd,TIMEOUT=przekroczony limit czasu,ZATRZYMANE=zatrzymane"_w);
    AddCol(v, "INFO", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Komunikat",
           "Krótki komunikat, np. \"Zakończono z błędem [00:00:03.120]\" (w nawiasie czas trwania). "
           "Treść błędu jest w INFOFUL."_w);
    AddCol(v, "INFOFUL", ft::kMemo, 0, "", "Swogd", "", "Aa", "", AIDataTextCutSQL("ZL.INFOFUL", 500, false),
           "Szczegóły"_w,
           "Pełna treść wpisu: sekcje błędów, ostrzeżeń i informacji zebrane przez zadanie. Dla "
           "zdarzeń usługi: lista zadań albo dane usługi."_w);
    AddCol(v, "IDURUCHOMIENIA", ft::kInteger, 0, "", "sWogd", "", "Aa", "", "", "Znacznik uruchomienia",
           "Techniczny znacznik: -1 dla większości wpisów zadań, 0 dla zdarzeń usługi. NIE jest "
           "unikalnym ID przebiegu."_w);
    v.AddLinkColumn("76", "ID");
    AddSearchCol(v, {"ZADANIE", "INFO"}, "Aa");
    v.SetLabelColumn("INFO");
    v.SetExportRight("a24");
    v.SetNoRowRule("Dziennik zadań usługi nie ma reguły wierszowej; dostęp wyłącznie uprawnieniem a24 (logi zadań)."_w);
    v.SetPrepareProc(PrepareZwlogView);
}

}  // namespace

AnsiString OperatorPermissionWhere(int, const IKontekstOperatora& context, std::string_view alias, int) {
    int n = context.OperatorId();
    if (n <= 0) return "(1 = 0)";
    if (context.HasAccess("a2")) return "(1 = 1)";
    return "(" + AnsiString(alias) + ".ID = " + IntToStr(n) + ")";
}

void PrepareZwlogView(TAIDataView& view, const IKontekstOperatora& context) {
    AIDataCutTextColumn(view, context, "INFOFUL", false,
                        "Pełna treść wpisu: błędy, ostrzeżenia i informacje zebrane przez zadanie."_w, "ZL.INFOFUL");
}

void RegisterSystemViews(TAIDataViewRegistry& registry) {
    RegisterPolaczenia(registry);
    RegisterSesje(registry);
    RegisterOperator(registry);
    RegisterZwzadania(registry);
    RegisterZwharmonogramy(registry);
    RegisterZwlog(registry);
}

}  // namespace orvix
