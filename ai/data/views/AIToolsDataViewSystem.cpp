#include "ai/data/views/AIToolsDataViewSystem.h"

#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// In DNIOPIS each day's code is a VARCHAR: a CASE of two CHAR literals is a CHAR of the longer one,
// so a day not set would add its blanks between the codes.

// The result of a run from the service's closing message. "%" stands for the Polish letters of
// the messages, so the match does not depend on the connection's character set. A CASE of text
// literals is a CHAR of the longest (11 here), so the shorter codes would come padded: trimmed.
AnsiString WynikSQL(std::string_view message) {
    AnsiString m(message);
    return "TRIM(CASE WHEN " + m + " LIKE 'Zako%czono powodzeniem%' THEN 'OK' WHEN " + m +
           " LIKE 'Zako%czono z ostrze%eniem%' THEN 'OSTRZEZENIE' WHEN " + m +
           " LIKE 'Zako%czono z b%dem%' THEN 'BLAD' WHEN " + m +
           " LIKE 'Przekroczono czas oczekiwania%' THEN 'TIMEOUT' WHEN " + m +
           " LIKE 'Zatrzymanie zadania%' THEN 'ZATRZYMANE' END)";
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wpisu w rejestrze połączeń (nie to samo co IDPOLACZENIA)."_w});
    AddCol(v, {.key = "POCZATEK",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Początek"_w,
               .description = "Kiedy program nawiązał połączenie z bazą."_w});
    AddCol(v, {.key = "KONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Koniec",
               .description = "Kiedy połączenie zakończono. Puste = brak zapisu zamknięcia (połączenie otwarte "
                              "albo program zakończył się awaryjnie)."_w});
    AddCol(v, {.key = "CZASGODZIN",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ROUND((COALESCE(P.KONIEC, CURRENT_TIMESTAMP) - P.POCZATEK) * 24, 2)",
               .caption = "Czas trwania (godz.)",
               .description = "Czas trwania połączenia w godzinach; dla wpisu bez końca liczony do teraz."_w});
    AddCol(v, {.key = "OTWARTE",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CASE WHEN P.KONIEC IS NULL THEN 1 ELSE 0 END",
               .caption = "Bez zamknięcia"_w,
               .description = "1 = wpis nie ma końca (KONIEC puste), 0 = zakończone. To nie dowód, że połączenie "
                              "faktycznie trwa."_w});
    AddCol(v, {.key = "HOST",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Komputer",
               .description = "Nazwa komputera, z którego połączono."_w});
    AddCol(v, {.key = "HOSTOPIS",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S1,S2",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "COALESCE(S1.INFOSTRING, S2.INFOSTRING)",
               .caption = "Komputer - opis",
               .description = "Opis komputera wpisany przez administratora w słowniku; gdy brak - opis adresu IP."_w});
    AddCol(v, {.key = "ADRES",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S2",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Adres IP",
               .description = "Adres IP komputera klienta."});
    AddCol(v, {.key = "APLIKACJA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "A",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "A.APLIKACJA",
               .caption = "Aplikacja",
               .description = "Nazwa programu, który się połączył (np. Orvix, serwer HTTP, klient replikacji, "
                              "Orvix WWW)."_w});
    AddCol(v, {.key = "WERSJA",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wersja",
               .description = "Wersja programu w chwili połączenia. Pusta = program nie podał wersji."_w});
    AddCol(v, {.key = "WERSJAAKTUALNA",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "A",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "A.WERSJA",
               .caption = "Wersja aktualna",
               .description = "Aktualna wersja tej aplikacji z rejestru aplikacji."});
    AddCol(v, {.key = "NIEAKTUALNA",
               .type = ft::kBoolean,
               .aliases = "A",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN P.WERSJA <> '' AND COALESCE(A.WERSJA, '') <> '' AND P.WERSJA <> A.WERSJA THEN 1 ELSE "
                      "0 END",
               .caption = "Nieaktualna wersja",
               .description = "1 = wersja połączenia różni się od aktualnej wersji aplikacji (obie niepuste)."_w});
    AddCol(v, {.key = "IDREPKOPIE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer kopii bazy",
               .description = "0 = baza główna, inna wartość = numer kopii replikowanej."_w});
    AddCol(v, {.key = "BAZAOPIS",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "RK",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "RK.OPIS",
               .caption = "Kopia bazy - opis",
               .description = "Opis kopii bazy z rejestru kopii replikacji; puste dla bazy głównej (IDREPKOPIE = "
                              "0)."_w});
    AddCol(v, {.key = "PROCES",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWoGd",
               .char_case = "Aa",
               .caption = "Proces",
               .description = "Nazwa lub ścieżka procesu klienta (plik wykonywalny)."_w});
    AddCol(v, {.key = "SCIEZKA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWoGd",
               .char_case = "Aa",
               .sql = "P.BAZA",
               .caption = "Baza - ścieżka"_w,
               .description = "Ścieżka lub adres bazy, z którą się połączono."_w});
    AddCol(v, {.key = "WERYFIKACJA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Weryfikacja",
               .description = "Wynik weryfikacji połączenia według reguł połączeń."_w,
               .allowed_values = "0=wyłączona,1=OK,2=ostrzeżenie,3=blokada"_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S3.NAZWA",
               .caption = "Opis połączenia"_w,
               .description = "Opis wpisany do połączenia (słownik)."_w});
    AddCol(v, {.key = "PROTOKOL",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S4",
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "S4.NAZWA",
               .caption = "Protokół"_w,
               .description = "Protokół połączenia z bazą."_w});
    AddCol(v, {.key = "UZYTKOWNIK",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S5",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S5.NAZWA",
               .caption = "Użytkownik bazy"_w,
               .description = "Użytkownik BAZY DANYCH, na którym zalogowano połączenie (np. PLANER) - to nie jest "
                              "operator programu."_w});
    AddCol(v, {.key = "KODOWANIE",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "S6",
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "S6.NAZWA",
               .caption = "Kodowanie",
               .description = "Kodowanie znaków połączenia."_w});
    AddCol(v, {.key = "USUNIETY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Usunięte"_w,
               .description = "1 = wpis zamknięty lub oczyszczony ręcznie przez administratora."_w});
    AddCol(v, {.key = "DATADEL",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data usunięcia"_w,
               .description = "Kiedy wpis usunięto lub oczyszczono."_w});
    AddCol(v, {.key = "OPERATORDEL",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O1.IMIE || ' ' || O1.NAZWISKO",
               .caption = "Usunął"_w,
               .description = "Operator, który usunął wpis."_w});
    AddCol(v, {.key = "IDPOLACZENIA",
               .type = ft::kInteger,
               .flags = "SWoGd",
               .char_case = "Aa",
               .caption = "Numer połączenia (baza)"_w,
               .description = "Numer połączenia nadany przez Firebird; ważny tylko w obrębie jednej bazy i jej "
                              "uruchomienia."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator sesji (numerowany osobno w każdej bazie replikowanej)."_w});
    AddCol(v, {.key = "POCZATEK",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Początek"_w,
               .description = "Kiedy operator się zalogował."_w});
    AddCol(v, {.key = "KONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Koniec",
               .description = "Kiedy sesję zamknięto. Puste = nie zamknięta (trwa albo program zakończył się "
                              "awaryjnie - czy trwa, mówi AKTYWNATERAZ)."_w});
    AddCol(v, {.key = "AKTYWNA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ostatnia aktywność"_w,
               .description = "Kiedy program ostatnio zgłosił, że działa (odświeżane co kilkadziesiąt sekund)."_w});
    AddCol(v, {.key = "AKTYWNATERAZ",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CASE WHEN S.KONIEC IS NULL AND ((FN_NR_BAZY(S.ID) = GEN_ID(BAZA_NR, 0) AND S.AKTYWNA >= "
                      "CURRENT_TIMESTAMP - 0.0015625) OR (FN_NR_BAZY(S.ID) <> GEN_ID(BAZA_NR, 0) AND S.AKTYWNA >= "
                      "CURRENT_TIMESTAMP - 0.0104)) THEN 1 ELSE 0 END",
               .caption = "Trwa teraz",
               .description = "1 = sesja bez końca ze świeżą aktywnością (operator jest teraz zalogowany); 0 = "
                              "sesja zamknięta albo porzucona. Próg świeżości: około 2 minut dla sesji tej bazy, "
                              "około 15 minut dla sesji kopii replikowanej."_w});
    AddCol(v, {.key = "CZASGODZIN",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ROUND((COALESCE(S.KONIEC, S.AKTYWNA) - S.POCZATEK) * 24, 2)",
               .caption = "Czas trwania (godz.)",
               .description = "Czas trwania sesji w godzinach (dla sesji bez końca - do ostatniej aktywności)."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora",
               .description = "Surowe ID zalogowanego operatora - filtruj po NIM."});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Operator",
               .description = "Imię i nazwisko zalogowanego operatora. Filtr \"eq\" wymaga formy \"Imię "
                              "Nazwisko\"; w razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "ZRODLO",
               .type = ft::kString,
               .max_length = 12,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "TRIM(CASE S.ETHERNET WHEN 'ANDROID' THEN 'MOBILNA' WHEN 'BROWSER' THEN 'PRZEGLADARKA' ELSE "
                      "'DESKTOP' END)",
               .caption = "Typ klienta",
               .description = "Skąd się zalogowano."_w,
               .allowed_values = "MOBILNA=aplikacja mobilna Android,PRZEGLADARKA=Orvix WWW w "
                                 "przeglądarce,DESKTOP=program Orvix na komputerze"_w});
    AddCol(v, {.key = "ETHERNET",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWoGd",
               .char_case = "Aa",
               .caption = "Adres MAC / typ",
               .description = "Adres MAC komputera (desktop) albo słowo ANDROID lub BROWSER."_w});
    AddCol(v, {.key = "IP",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Adres IP",
               .description = "Adres IP, z którego zalogowano."_w});
    AddCol(v, {.key = "WERSJA",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wersja programu",
               .description = "Wersja programu klienta w chwili logowania (puste dla starych sesji)."});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator operatora (pracownika, użytkownika programu)."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Operator",
               .description = "Imię i nazwisko. Filtr \"eq\" wymaga formy \"Imię Nazwisko\"; w razie wątpliwości "
                              "użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "NAZWISKO",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nazwisko",
               .description = "Nazwisko operatora."});
    AddCol(v, {.key = "IMIE",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Imię"_w,
               .description = "Imię operatora."_w});
    AddCol(v, {.key = "LOGIN",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Login",
               .description = "Login do programu Orvix."});
    AddCol(v, {.key = "EXXLOGIN",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Login zewnętrzny"_w,
               .description = "Login operatora w programie zewnętrznym (integracja)."_w});
    AddCol(v, {.key = "KOMUNIKATOR",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "O.KOMUNIKATORID",
               .caption = "Komunikator",
               .description = "Identyfikator komunikatora lub kontaktu operatora."});
    AddCol(v, {.key = "STANOWISKO",
               .type = ft::kString,
               .max_length = 100,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Stanowisko",
               .description = "Nazwa stanowiska ze słownika."_w});
    AddCol(v, {.key = "STANOWISKOOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "O.STANOWISKO",
               .caption = "Stanowisko - opis",
               .description = "Dodatkowy opis stanowiska wpisany przy operatorze."});
    AddCol(v, {.key = "FILIA",
               .type = ft::kString,
               .max_length = 100,
               .aliases = "S2",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Filia",
               .description = "Nazwa filii (oddziału) ze słownika."_w});
    AddCol(v, {.key = "FILIAOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "O.ODDZIAL",
               .caption = "Filia - opis",
               .description = "Dodatkowy opis filii wpisany przy operatorze."});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 100,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S3.NAZWA",
               .caption = "Magazyn",
               .description = "Domyślny magazyn operatora."_w});
    AddCol(v, {.key = "IDGRUPYUPRAWNIEN",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID grupy uprawnień"_w,
               .description = "Surowe ID grupy uprawnień operatora."_w});
    AddCol(v, {.key = "GRUPAUPRAWNIEN",
               .type = ft::kString,
               .max_length = 100,
               .aliases = "G",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "G.NAZWA",
               .caption = "Grupa uprawnień"_w,
               .description = "Nazwa grupy uprawnień operatora (określa jego prawa w programie). Samej listy "
                              "uprawnień tu nie ma."_w});
    AddCol(v, {.key = "DOMYSLNAGRUPA",
               .type = ft::kString,
               .max_length = 100,
               .aliases = "S4",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S4.NAZWA",
               .caption = "Domyślna grupa użytkowników"_w,
               .description = "Domyślna grupa użytkowników operatora (to coś innego niż grupa uprawnień)."_w});
    AddCol(v, {.key = "GRUPYUZYTKOWNIKOW",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "CAST(SUBSTRING(COALESCE((SELECT LIST(SG.NAZWA, ', ') FROM GRUPYUZYTKOWNIKOW GU JOIN SLOWNIK SG "
                      "ON SG.ID = GU.IDNAZWY WHERE GU.IDUZYTKOWNIKA = O.ID AND GU.USUNIETY = 0 AND SG.USUNIETY = 0), "
                      "'') FROM 1 FOR 1000) AS VARCHAR(1000))",
               .caption = "Grupy użytkowników"_w,
               .description = "Wszystkie grupy użytkowników operatora (lista po przecinku)."_w});
    AddCol(v, {.key = "LICZBAPODWLADNYCH",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM OPERATORZYPODWLADNI OP WHERE OP.IDOPERATORA = O.ID)",
               .caption = "Liczba podwładnych"_w,
               .description = "Ilu podwładnych ma operator (zdefiniowanych w karcie operatora; decydują o "
                              "dostępie do ich danych)."_w});
    AddCol(v, {.key = "PODWLADNI",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "CAST(SUBSTRING(COALESCE((SELECT LIST(OPO.IMIE || ' ' || OPO.NAZWISKO, ', ') FROM "
                      "OPERATORZYPODWLADNI OP JOIN OPERATOR OPO ON OPO.ID = OP.IDPODWLADNEGO WHERE OP.IDOPERATORA = "
                      "O.ID), '') FROM 1 FOR 1000) AS VARCHAR(1000))",
               .caption = "Podwładni"_w,
               .description = "Imiona i nazwiska podwładnych (lista po przecinku)."_w});
    AddCol(v, {.key = "SKRZYNKI",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM POCZTAKONF PK WHERE PK.IDOBIEKTU = O.ID AND PK.TYP = 0 AND PK.USUNIETY = "
                      "0)",
               .caption = "Skrzynki pocztowe",
               .description = "Liczba skonfigurowanych skrzynek pocztowych operatora."});
    AddCol(v, {.key = "OSTLOGOWANIE",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(SELECT MAX(SS.POCZATEK) FROM SESJE SS WHERE SS.IDOPERATORA = O.ID)",
               .caption = "Ostatnie logowanie",
               .description = "Kiedy operator ostatnio się zalogował. Puste = nigdy."_w});
    AddCol(v, {.key = "SESJEAKTYWNE",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM SESJE SS WHERE SS.IDOPERATORA = O.ID AND SS.KONIEC IS NULL AND "
                      "SS.AKTYWNA > CURRENT_TIMESTAMP - 3.0 / 1440)",
               .caption = "Aktywne sesje",
               .description = "Ile sesji operatora jest teraz aktywnych (bez końca, aktywność w ostatnich 3 min) "
                              "- jak kolumna \"Sesje\" rejestru. Szczegóły w widoku \"sesje\"."_w});
    AddCol(v, {.key = "HASLOWAZNOSC",
               .type = ft::kDate,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ważność hasła"_w,
               .description = "Do kiedy ważne jest hasło operatora (puste = bezterminowo). Samego hasła nie ma."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy operatora wprowadzono do programu."});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "1 = operator archiwalny (zwykle były pracownik). Przy pytaniu o bieżących dołóż "
                              "ARC = 0."_w});
    AddCol(v, {.key = "USUNIETY",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Usunięty"_w,
               .description = "1 = operator usunięty. Przy pytaniu o bieżących dołóż USUNIETY = 0."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator zadania (to samo co zwlog.IDZADANIA). ID 1-4 to zadania systemowe "
                              "(autoresponder, backup, mailer, załączniki)."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nazwa zadania",
               .description = "Nazwa nadana przez administratora - po niej człowiek rozpoznaje zadanie."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Typ zadania",
               .description = "Rodzaj zadania.",
               .allowed_values = "1=autoresponder,2=backup,3=import,4=uruchomienie programu,5=zapytanie "
                                 "SQL,6=eksport,7=skrypt Pascal,8=mailer,9=narzędzia użytkownika,10=aplikacja "
                                 "konsoli,11=załączniki"_w});
    AddCol(v, {.key = "AKTYWNE",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Aktywne",
               .description = "1 = zadanie włączone, usługa uruchamia je według harmonogramu; 0 = wyłączone (samo "
                              "się nie uruchomi)."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Status teraz",
               .description = "Stan zadania TERAZ, nie wynik ostatniego przebiegu (ten jest w OSTATNIWYNIK). Status "
                              "różny od 0 przez długi czas = podejrzenie zawieszenia lub padnięcia usługi."_w,
               .allowed_values = "-1=nigdy nie uruchomione,0=nie działa,1=rozpoczynanie,2=wykonywanie,3=kończenie"_w});
    AddCol(v, {.key = "POSTEP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Postęp [%]"_w,
               .description = "Postęp bieżącego wykonania 0-100 (tylko zadania, które go raportują)."_w});
    AddCol(v, {.key = "OSTATNISTART",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ostatni start",
               .description = "Kiedy zadanie ostatnio ZACZĘŁO się wykonywać. Puste = nigdy."_w});
    AddCol(v, {.key = "OSTATNIKONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ostatnie zakończenie"_w,
               .description = "Kiedy wykonanie ostatnio się skończyło - niezależnie od wyniku, więc to NIE jest "
                              "\"ostatni sukces\" (ten: zwlog z WYNIK = OK)."_w});
    AddCol(v, {.key = "OSTATNIKOMUNIKAT",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Ostatni komunikat",
               .description = "Ostatni krótki komunikat usługi, np. \"Zakończono powodzeniem\". Szczegóły błędu "
                              "są w zwlog.INFOFUL."_w});
    AddCol(v, {.key = "OSTATNIWYNIK",
               .type = ft::kString,
               .max_length = 12,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = WynikSQL("ZZ.OSTATNIKOMUNIKAT"),
               .caption = "Wynik ostatniego przebiegu",
               .description = "Wynik ostatniego przebiegu wyliczony z OSTATNIKOMUNIKAT; puste = brak danych. "
                              "Zadania, które ostatnio się nie udały: BLAD i TIMEOUT."_w,
               .allowed_values = "OK=powodzenie,OSTRZEZENIE=ostrzeżenie,BLAD=błąd,TIMEOUT=przekroczony limit "
                                 "czasu,ZATRZYMANE=zatrzymane"_w});
    AddCol(v, {.key = "IDHARMONOGRAMU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID harmonogramu",
               .description = "ID harmonogramu (zwharmonogramy.ID); -1 = brak (zadanie tylko ręcznie lub jako "
                              "następne)."_w});
    AddCol(v, {.key = "HARMONOGRAM",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "ZH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZH.NAZWA",
               .caption = "Harmonogram",
               .description = "Nazwa harmonogramu zadania; puste = brak. Rozkład uruchomień: widok "
                              "\"zwharmonogramy\"."_w});
    AddCol(v, {.key = "SERWER",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Serwer",
               .description = "Komputer, na którym usługa wykonuje to zadanie (usługa na innym go nie uruchomi)."_w});
    AddCol(v, {.key = "TIMEOUT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Limit czasu [min]",
               .description = "Po ilu minutach usługa przerywa zadanie (wynik TIMEOUT)."_w});
    AddCol(v, {.key = "IDNEXT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID następnego zadania"_w,
               .description = "Zadanie uruchamiane automatycznie po zakończeniu tego (OK, ostrzeżenie, timeout); "
                              "-1 = brak."_w});
    AddCol(v, {.key = "NASTEPNE",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "ZN",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZN.NAZWA",
               .caption = "Następne zadanie"_w,
               .description = "Nazwa zadania z IDNEXT; puste = brak."});
    AddCol(v, {.key = "WYKLUCZENIA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "Swogd",
               .char_case = "Aa",
               .caption = "Wykluczenia",
               .description = "Lista ID zadań (po przecinku), których praca blokuje start tego zadania."_w});
    AddCol(v, {.key = "POWIADAMIANIE",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Powiadamianie (maska)",
               .description = "Maska: 1 = wiadomość o błędach, 2 = o ostrzeżeniach, 4 = o informacjach, 8 = NIE "
                              "powiadamiaj, że zadanie już działa. Wiadomości idą do grupy administratorów."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy ostatnio zmieniono KONFIGURACJĘ zadania (nie jego wykonanie)."_w});
    AddCol(v, {.key = "OPERATORMOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Zmodyfikował"_w,
               .description = "Operator, który ostatnio zmienił konfigurację zadania."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator harmonogramu (to samo co zwzadania.IDHARMONOGRAMU)."});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nazwa harmonogramu",
               .description = "Nazwa nadana przez administratora (np. \"Co godzinę\", \"Noc 2:00\")."_w});
    AddCol(v, {.key = "AKTYWNY",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Aktywny",
               .description = "1 = harmonogram działa; 0 = wyłączony - jego zadania NIE startują automatycznie, "
                              "nawet gdy same są aktywne."_w});
    AddCol(v, {.key = "URUCHOMIENIE",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Start referencyjny",
               .description = "Data i godzina pierwszego startu - punkt odniesienia rozkładu, nie \"następne "
                              "uruchomienie\". Kolejne starty = ten moment + wielokrotność interwału."_w});
    AddCol(v, {.key = "INTERWAL",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Interwał"_w,
               .description = "Odstęp między uruchomieniami zapisany jako czas od 1899-12-30 00:00 (np. "
                              "1899-12-30 00:30 = co 30 minut, 1899-12-31 00:00 = raz na dobę). Czytelniej: "
                              "INTERWALMIN."_w});
    // CAST to INTEGER already rounds to the nearest minute; adding half a minute first made an hourly
    // schedule read 61.
    AddCol(v, {.key = "INTERWALMIN",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CAST((ZH.INTERWAL - CAST('30.12.1899' AS DATE)) * 1440 AS INTEGER)",
               .caption = "Interwał [min]"_w,
               .description = "Odstęp między uruchomieniami w minutach (60 = co godzinę, 1440 = raz na dobę)."_w});
    AddCol(v, {.key = "DNITYGODNIA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dni tygodnia (maska)",
               .description = "Maska bitów: 2 = niedziela, 4 = poniedziałek, 8 = wtorek, 16 = środa, 32 = "
                              "czwartek, 64 = piątek, 128 = sobota; 254 = wszystkie dni. Czytelniej: DNIOPIS."_w});
    AddCol(v, {.key = "DNIOPIS",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "TRIM(CASE WHEN BIN_AND(ZH.DNITYGODNIA, 4) <> 0 THEN CAST('PN ' AS VARCHAR(3)) ELSE '' END || "
                      "CASE WHEN BIN_AND(ZH.DNITYGODNIA, 8) <> 0 THEN CAST('WT ' AS VARCHAR(3)) ELSE '' END || CASE "
                      "WHEN BIN_AND(ZH.DNITYGODNIA, 16) <> 0 THEN CAST('SR ' AS VARCHAR(3)) ELSE '' END || CASE WHEN "
                      "BIN_AND(ZH.DNITYGODNIA, 32) <> 0 THEN CAST('CZ ' AS VARCHAR(3)) ELSE '' END || CASE WHEN "
                      "BIN_AND(ZH.DNITYGODNIA, 64) <> 0 THEN CAST('PT ' AS VARCHAR(3)) ELSE '' END || CASE WHEN "
                      "BIN_AND(ZH.DNITYGODNIA, 128) <> 0 THEN CAST('SO ' AS VARCHAR(3)) ELSE '' END || CASE WHEN "
                      "BIN_AND(ZH.DNITYGODNIA, 2) <> 0 THEN 'ND' ELSE '' END)",
               .caption = "Dni tygodnia",
               .description = "Dni, w które harmonogram działa: PN WT SR CZ PT SO ND (SR = środa, ND = niedziela)."_w});
    AddCol(v, {.key = "PRZERWAOD",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Przerwa od",
               .description = "Początek dobowej przerwy, w której zadania NIE startują, jako ułamek doby (0,25 = "
                              "6:00). Przerwa od 0 do 0 = brak przerwy."_w});
    AddCol(v, {.key = "PRZERWADO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Przerwa do",
               .description = "Koniec dobowej przerwy, jako ułamek doby (0,25 = 6:00)."_w});
    AddCol(v, {.key = "ZADANIA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "Swogd",
               .char_case = "Aa",
               .sql = "CAST(SUBSTRING(COALESCE((SELECT LIST(ZZ.NAZWA, ', ') FROM ZWZADANIA ZZ WHERE ZZ.IDHARMONOGRAMU "
                      "= ZH.ID AND ZZ.USUNIETY = 0), '') FROM 1 FOR 250) AS VARCHAR(250))",
               .caption = "Zadania",
               .description = "Nazwy nieusuniętych zadań korzystających z harmonogramu (po przecinku)."_w});
    AddCol(v, {.key = "LICZBAZADAN",
               .type = ft::kInteger,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM ZWZADANIA ZZ WHERE ZZ.IDHARMONOGRAMU = ZH.ID AND ZZ.USUNIETY = 0)",
               .caption = "Liczba zadań"_w,
               .description = "Ile nieusuniętych zadań używa harmonogramu; 0 = harmonogram nieużywany."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Kiedy harmonogram utworzono."});
    AddCol(v, {.key = "OPERATORDOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Dodał"_w,
               .description = "Operator, który utworzył harmonogram."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy harmonogram ostatnio zmieniono."});
    AddCol(v, {.key = "OPERATORMOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Zmodyfikował"_w,
               .description = "Operator, który ostatnio zmienił harmonogram."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wpisu dziennika (rośnie z czasem)."_w});
    AddCol(v, {.key = "NR_BAZY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FN_NR_BAZY(ZL.ID)",
               .caption = "Numer bazy",
               .description = "Z której bazy pochodzi wpis: 0 = baza główna, inna liczba = kopia replikowana. "
                              "Nazwa i typ zadania są podane tylko dla wpisów bazy, w której działa program."_w});
    AddCol(v, {.key = "TABAZA",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN FN_NR_BAZY(ZL.ID) = GEN_ID(BAZA_NR, 0) THEN 1 ELSE 0 END",
               .caption = "Wpis tej bazy",
               .description = "1 = wpis usługi działającej na tej bazie (jak filtr \"tylko ta baza\" rejestru)."_w});
    AddCol(v, {.key = "DATA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data i godzina",
               .description = "Kiedy usługa zapisała zdarzenie (czas komputera z usługą). Zawsze zawężaj zakres "
                              "dat."_w});
    AddCol(v, {.key = "IDZADANIA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID zadania",
               .description = "ID zadania (zwzadania.ID); 0 = zdarzenie samej usługi."_w});
    AddCol(v, {.key = "ZADANIE",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "ZZ",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZZ.NAZWA",
               .caption = "Zadanie",
               .description = "Nazwa zadania; puste dla zdarzeń usługi (IDZADANIA = 0)."_w});
    AddCol(v, {.key = "ZADANIETYP",
               .type = ft::kInteger,
               .aliases = "ZZ",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZZ.TYP",
               .caption = "Typ zadania",
               .description = "Rodzaj zadania, którego dotyczy wpis (puste dla zdarzeń usługi)."_w,
               .allowed_values = "1=autoresponder,2=backup,3=import,4=uruchomienie programu,5=zapytanie "
                                 "SQL,6=eksport,7=skrypt Pascal,8=mailer,9=narzędzia użytkownika,10=aplikacja "
                                 "konsoli,11=załączniki"_w});
    AddCol(v, {.key = "TYPLOG",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Poziom wpisu",
               .description = "Waga wpisu. Realnie zapisywane: 1, 2, 4, 7. Błędy: TYPLOG = 1."_w,
               .allowed_values = "1=błąd,2=ostrzeżenie,3=debug,4=informacja,5=log,6=status,7=odpowiedź "
                                 "autorespondera"_w});
    AddCol(v, {.key = "WYNIK",
               .type = ft::kString,
               .max_length = 12,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = WynikSQL("ZL.INFO"),
               .caption = "Wynik przebiegu",
               .description = "Wynik zakończonego przebiegu zadania wyliczony z INFO; puste = wpis nie jest "
                              "zakończeniem przebiegu. Zadania, które się nie udały: BLAD i TIMEOUT."_w,
               .allowed_values = "OK=powodzenie,OSTRZEZENIE=ostrzeżenie,BLAD=błąd,TIMEOUT=przekroczony limit "
                                 "czasu,ZATRZYMANE=zatrzymane"_w});
    AddCol(v, {.key = "INFO",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Komunikat",
               .description = "Krótki komunikat, np. \"Zakończono z błędem [00:00:03.120]\" (w nawiasie czas "
                              "trwania). Treść błędu jest w INFOFUL."_w});
    AddCol(v, {.key = "INFOFUL",
               .type = ft::kMemo,
               .flags = "Swogd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZL.INFOFUL", 500, false),
               .caption = "Szczegóły"_w,
               .description = "Pełna treść wpisu: sekcje błędów, ostrzeżeń i informacji zebrane przez zadanie. "
                              "Dla zdarzeń usługi: lista zadań albo dane usługi."_w});
    AddCol(v, {.key = "IDURUCHOMIENIA",
               .type = ft::kInteger,
               .flags = "sWogd",
               .char_case = "Aa",
               .caption = "Znacznik uruchomienia",
               .description = "Techniczny znacznik: -1 dla większości wpisów zadań, 0 dla zdarzeń usługi. NIE "
                              "jest unikalnym ID przebiegu."_w});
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
