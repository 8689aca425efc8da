#include "ai/data/views/AIToolsDataViewKorespondencja.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// Until the first use cuts them to the configured length.
constexpr int kKorespondencjaTextCut = 500;
constexpr std::string_view kTrescZdarzenia = "Treść wiadomości albo notatka ze zdarzenia."_w;
constexpr std::string_view kTrescWiadomosci = "Treść wiadomości."_w;
constexpr std::string_view kPriorytety = "0=normalny,1=wysoki,2=niski";

void RegisterKorespondencja(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "korespondencja", "Korespondencja",
        "korespondencja;korespondencjadziennik;dziennik korespondencji;kontakt z klientem;kontakty z klientem;historia "
        "kontaktu;relacja;relacje;zdarzenie;zdarzenia;rozmowa;rozmowy;telefon;telefony;mail;maile;e-mail;e-maile;"
        "wiadomość;wiadomości;list;listy;faks;spotkanie;spotkania;SMS;notatka;notatki;o czym rozmawialiśmy;kiedy "
        "dzwoniliśmy;kiedy pisaliśmy;ostatni kontakt"_w,
        "Korespondencja i wszystkie zdarzenia kontaktu z kontrahentami - rozmowy telefoniczne, wiadomości e-mail, "
        "listy, faksy, spotkania, SMS-y i wiadomości z komunikatora. Każdy wpis opisuje jedno zdarzenie wobec jednego "
        "kontrahenta: datę, kierunek (przychodzące albo wychodzące), temat i treść, osobę kontaktową po stronie "
        "klienta "
        "oraz pracownika, który je obsłużył, a także powiązany projekt, zadanie i informację o załącznikach. Wiadomość "
        "skierowana do kilku firm pojawia się tu osobno przy każdej z nich."_w,
        "KORESPONDENCJADZIENNIK", "KD", "KD.USUNIETY = 0 AND KOR.USUNIETY = 0", "KOR.DATAAKCJI DESC", "");
    v.SetPublic(kPublicRegister);
    v.SetExportRight("l3");
    v.SetPermissionWhere(SQLPrivileges::Where, 27, "KD", 0);
    v.AddTable("KORESPONDENCJA", "KOR", "KOR.ID = KD.IDKORESPONDENCJI", true, true, "");
    v.AddTable("KONTRAHENT", "KH", "KH.ID = KD.IDKONTRAHENTA", false, false, "");
    v.AddTable("KONTRAHENT", "KP", "KP.ID = KOR.IDKONTRAHENTAPOWIAZANEGO", false, false, "KOR");
    v.AddTable("KONTAKTY", "KO", "KO.ID = KD.IDADRESATA", false, false, "");
    v.AddTable("ADRESYEMAIL", "AE", "AE.ID = KD.IDADRESUEMAIL", false, false, "");
    v.AddTable("OPERATOR", "O", "O.ID = KOR.IDOPERATORA", false, false, "KOR");
    v.AddTable("SLOWNIK", "S1", "S1.ID = KOR.IDRODZAJAKCJI", false, false, "KOR");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = KD.IDETAPU", false, false, "");
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wpisu dziennika - jednego zdarzenia wobec jednego kontrahenta. Cała "
                              "wiadomość to IDKORESPONDENCJI; liczba wierszy to nie liczba wiadomości."_w});
    AddCol(v, {.key = "IDKORESPONDENCJI",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID wiadomości"_w,
               .description = "Identyfikator całej wiadomości (zdarzenia), która może mieć kilka wpisów - po "
                              "jednym na kontrahenta. Liczbę wiadomości policz agregatem \"count\" z "
                              "\"distinct\":true po tej kolumnie; zwykły count liczy wiersze."_w});
    AddCol(v, {.key = "NR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Numer",
               .description = "Numer wpisu w dzienniku korespondencji."});
    AddCol(v, {.key = "DATAAKCJI",
               .type = ft::kDateTime,
               .aliases = "KOR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data zdarzenia",
               .description = "Data i godzina zdarzenia: rozmowy, wysłania lub otrzymania wiadomości, spotkania. "
                              "Po tej dacie szukaj korespondencji z danego okresu."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data wprowadzenia wpisu do programu (bywa późniejsza niż data zdarzenia)."_w});
    AddCol(v, {.key = "TYPAKCJI",
               .type = ft::kInteger,
               .aliases = "KOR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "KOR.IDTYPAKCJI",
               .caption = "Rodzaj zdarzenia",
               .description = "Czym był kontakt. Filtruj po liczbie, nie po nazwie."_w,
               .allowed_values = "0=telefon,1=list,2=e-mail,3=faks,4=spotkanie,5=SMS,6=komunikator"});
    AddCol(v, {.key = "KIERUNEK",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "KD.IDTYPU",
               .caption = "Kierunek",
               .description = "Czy zdarzenie było wychodzące (my do klienta), czy przychodzące (klient do nas)."_w,
               .allowed_values = "0=wychodząca,1=przychodząca"_w});
    AddCol(v, {.key = "TEMAT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KOR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "FN_UTF8TOCP1250(KOR.TEMAT)",
               .caption = "Temat",
               .description = "Temat wiadomości albo zdarzenia."_w});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("KD.UWAGI", kKorespondencjaTextCut, true),
               .caption = "Treść"_w,
               .description = kTrescZdarzenia});
    AddCol(v, {.key = "RODZAJ",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Temat słownikowy"_w,
               .description = "Temat zdarzenia wybrany ze słownika."_w});
    AddCol(v, {.key = "PRIORYTET",
               .type = ft::kInteger,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Priorytet",
               .description = "Priorytet wiadomości."_w,
               .allowed_values = kPriorytety});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta, którego dotyczy ta pozycja."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent",
                         "Nazwa kontrahenta, którego dotyczy ta pozycja."_w);
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KH.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta, którego dotyczy ta pozycja."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta - filtruj po NIM, nie po nazwie (ID firmy "
                              "znajdziesz w widoku \"kontrahenci\"). Do wiadomości bywa podpięta druga firma "
                              "(IDKONTRAHENTAPOWIAZANEGO) - całą korespondencję z firmą pokaże grupa \"or\" po "
                              "obu kolumnach, tak jak robi to rejestr."_w});
    AddCol(v, {.key = "POWIAZANYSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "KP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KP.SKROTNAZWY",
               .caption = "Kontrahent powiązany - skrót nazwy"_w,
               .description = "Skrót nazwy drugiej firmy podpiętej do wiadomości."_w});
    AddKontrahentNameCol(v, "POWIAZANY", "KP", "SWOGd", "Kontrahent powiązany"_w,
                         "Druga firma podpięta do wiadomości (np. pośrednik, podwykonawca). Pole opcjonalne."_w);
    AddCol(v, {.key = "IDKONTRAHENTAPOWIAZANEGO",
               .type = ft::kInteger,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID kontrahenta powiązanego"_w,
               .description = "Surowy identyfikator drugiej firmy podpiętej do wiadomości."_w});
    AddCol(v, {.key = "KONTAKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KO",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "KO.KONTAKT",
               .caption = "Osoba",
               .description = "Osoba kontaktowa po stronie klienta."_w});
    AddCol(v, {.key = "IDADRESATA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID osoby kontaktowej",
               .description = "Surowy identyfikator osoby kontaktowej (widok \"kontakty\")."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Operator",
               .description = "Pracownik naszej firmy, który rozmawiał, wysłał albo odebrał wiadomość. Filtr "
                              "\"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; w razie wątpliwości użyj "
                              "\"contains\" po samym nazwisku."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora",
               .description = "To samo co OPERATOR, ale jako surowe ID - filtruj po TYM polu. Żeby pokazać moją "
                              "korespondencję, pobierz własne ID narzędziem user_get_info i filtruj IDOPERATORA = "
                              "(to ID)."_w});
    AddCol(v, {.key = "IDADRESATFIRMA",
               .type = ft::kInteger,
               .flags = "sWoGd",
               .char_case = "Aa",
               .caption = "ID adresata w firmie",
               .description = "Operator naszej firmy, DO KTÓREGO przypisano wiadomość (adresat wewnętrzny). Inne "
                              "znaczenie niż IDOPERATORA: tam pracownik, który wiadomość obsłużył, tu ten, na "
                              "kogo ją skierowano. Pole wyłącznie do filtrowania."_w});
    AddCol(v, {.key = "ADRESORVIX",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Adres e-mail (nasz)",
               .description = "Nasz adres e-mail użyty w tej wiadomości."_w});
    AddCol(v, {.key = "ADRESOBCY",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Adres e-mail (obcy)",
               .description = "Adres e-mail drugiej strony."});
    AddCol(v, {.key = "EMAIL",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "AE",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "AE.EMAIL",
               .caption = "E-mail adresata",
               .description = "Adres e-mail z kartoteki osoby kontaktowej."});
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID etapu projektu",
               .description = "Surowy identyfikator etapu projektu powiązanego z wpisem."_w});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu powiązanego z wpisem (przez etap)."_w});
    AddCol(v, {.key = "ZALACZNIKI",
               .type = ft::kBoolean,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Załączniki"_w,
               .description = "0 = nie, 1 = tak. Czy wiadomość ma załączniki."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "FAKTTIMER",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Czas pracy (min)",
               .description = "Czas pracy zarejestrowany przy tym zdarzeniu, w minutach."_w});
    AddCol(v, {.key = "DATAWYSLANIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wysłania"_w,
               .description = "Data faktycznej wysyłki (dotyczy wiadomości wychodzących)."_w});
    AddCol(v, {.key = "PRZETWORZONY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Przetworzenie",
               .description = "Stan przetworzenia wpisu przy wysyłce."_w,
               .allowed_values = "0=nie dotyczy,1=wysyłanie,2=OK,3=błąd"_w});
    AddCol(v, {.key = "STATUSWYSYLKI",
               .type = ft::kInteger,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "KOR.STATUS",
               .caption = "Status wysyłki"_w,
               .description = "Stan wysyłki nadany przez moduł Mailer."_w,
               .allowed_values = "0=nie dotyczy,1=do "
                                 "wysłania,2=wysyłanie,3=wysłano,4=błąd,5=anulowano,6=przeterminowane"_w});
    AddCol(v, {.key = "PRZECZYTANE",
               .type = ft::kInteger,
               .aliases = "KOR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Przeczytane",
               .description = "Znacznik przeczytania wiadomości w programie."_w});
    AddCol(v, {.key = "IDZADANIEROOT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID zadania",
               .description = "Zadanie, w ramach którego powstało zdarzenie - jego szczegóły w widoku \"zadania\" "
                              "(filtr ID). Puste albo ujemne = brak powiązania."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalna",
               .description = "0 = nie, 1 = tak. Znacznik archiwalności pozycji. Widok pokazuje domyślnie też "
                              "archiwalne - przy pytaniu o bieżącą korespondencję dołóż filtr ARC = 0."_w,
               .allowed_values = kYesNo});
    v.AddLinkColumn("27", "ID");
    AddSearchCol(v, {"NR", "TEMAT"}, "Aa");
    v.SetLabelColumn("NR");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "TRESC", true, kTrescZdarzenia, "KD.UWAGI");
    });
}

void RegisterWiadomosci(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "wiadomoschead", "Wiadomości wewnętrzne"_w,
        "wiadomość;wiadomości;wiadomości wewnętrzne;wiadomość wewnętrzna;poczta wewnętrzna;odebrane;wysłane;"
        "nieprzeczytane;przeczytane;przypomnienie;przypomnienia;powiadomienia;od kogo dostałem;co dostałem;co "
        "wysłałem;do kogo napisałem;moje wiadomości"_w,
        "Wiadomości wewnętrzne między operatorami Orvixa - wiadomości, informacje systemowe i przypomnienia o "
        "zadaniach. Widoczne są WYŁĄCZNIE wiadomości, które zalogowany operator wysłał albo otrzymał. Wiersz = jedna "
        "wiadomość do jednego adresata (wiadomość do kilku osób lub grupy to kilka wierszy). Co dostałem: filtr "
        "IDADRESATA = własne ID (z user_get_info). Co wysłałem: filtr IDNADAWCY = własne ID. Poczty e-mail i "
        "korespondencji z klientami tu nie ma - jest w widoku \"korespondencja\"."_w,
        "WIADOMOSCHEAD", "WH", "WH.USUNIETY = 0", "WH.DATAAKTYWACJI DESC", "");
    v.SetPublic(
        "Moduł podstawowy - wiadomości wewnętrzne bez osobnego uprawnienia; reguła wierszowa pokazuje wyłącznie "
        "wiadomości wysłane i otrzymane przez operatora."_w);
    v.SetNoExportRight(
        "W Orvixie nie ma uprawnienia eksportu wiadomości wewnętrznych; widok zawiera wyłącznie własne wiadomości "
        "operatora."_w);
    v.SetPermissionWhere(WiadomosciOperatoraWhere, 45, "WH", 0);
    v.AddTable("WIADOMOSCBODY", "WB", "WB.ID = WH.IDWIADOMOSCBODY", true, true, "");
    v.AddTable("OPERATOR", "NAD", "NAD.ID = WH.IDNADAWCY", false, false, "");
    v.AddTable("OPERATOR", "ADR", "ADR.ID = WH.IDADRESATA", false, false, "");

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wiadomości dla jednego adresata."_w});
    AddCol(v, {.key = "RODZAJ",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "WH.IDTYPU",
               .caption = "Rodzaj",
               .description = "Rodzaj wiadomości: 0 = wiadomość napisana przez człowieka, 1 = informacja systemowa "
                              "(np. o usuniętym zadaniu albo gotowym raporcie), 2 = przypomnienie o terminie "
                              "zadania."_w,
               .allowed_values = "0=wiadomość,1=informacja,2=przypomnienie"_w});
    AddCol(v, {.key = "NADAWCA",
               .type = ft::kString,
               .max_length = 161,
               .aliases = "NAD",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "COALESCE(NAD.IMIE || ' ' || NAD.NAZWISKO, 'Orvix CRM')",
               .caption = "Nadawca",
               .description = "Imię i nazwisko nadawcy; \"Orvix CRM\" oznacza wiadomość wygenerowaną przez system."_w});
    AddCol(v, {.key = "IDNADAWCY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID nadawcy",
               .description = "Surowy identyfikator operatora-nadawcy; -1 = system."});
    AddCol(v, {.key = "ADRESAT",
               .type = ft::kString,
               .max_length = 161,
               .aliases = "ADR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ADR.IMIE || ' ' || ADR.NAZWISKO",
               .caption = "Adresat",
               .description = "Imię i nazwisko operatora, do którego skierowano wiadomość."_w});
    AddCol(v, {.key = "IDADRESATA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID adresata",
               .description = "Surowy identyfikator operatora-adresata."});
    AddCol(v, {.key = "TEMAT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "WB",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "WB.TEMAT",
               .caption = "Temat",
               .description = "Temat wiadomości."_w});
    AddCol(v, {.key = "TRESC",
               .type = ft::kMemo,
               .aliases = "WB",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("WB.TRESC", kKorespondencjaTextCut, false),
               .caption = "Treść"_w,
               .description = kTrescWiadomosci});
    AddCol(v, {.key = "PRIORYTET",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "COALESCE(WH.PRIORYTET, 0)",
               .caption = "Priorytet",
               .description = "Priorytet wiadomości."_w,
               .allowed_values = kPriorytety});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy wiadomość zapisano w programie."_w});
    AddCol(v, {.key = "DATAAKTYWACJI",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data ukazania",
               .description = "Kiedy wiadomość ma się pokazać adresatowi. Przy przypomnieniach to termin "
                              "przypomnienia - może być w przyszłości."_w});
    AddCol(v, {.key = "DATAODCZYTU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("WH.DATAODCZYTU"),
               .caption = "Data odczytu",
               .description = "Kiedy adresat przeczytał wiadomość; puste = jeszcze nieprzeczytana (do pytań o "
                              "nieprzeczytane użyj kolumny PRZECZYTANA)."_w});
    AddCol(v, {.key = "PRZECZYTANA",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN WH.DATAODCZYTU >= '1901-01-01' THEN 1 ELSE 0 END)",
               .caption = "Przeczytana",
               .description = "Czy ADRESAT przeczytał wiadomość (0 = nie, 1 = tak). Wiadomość, którą sam "
                              "wysłałem, bywa nieprzeczytana, bo adresat jej jeszcze nie otworzył."_w});
    AddCol(v, {.key = "IDTABELI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dotyczy (typ obiektu)",
               .description = "Rodzaj rekordu, którego dotyczy wiadomość (np. 46 = zadanie, 21 = projekt, 22 = "
                              "etap projektu, 25 = kontrahent, 52 = oferta lub zamówienie, 70 = wydruk); -1 lub "
                              "puste = brak. Konkretny rekord wskazuje IDOBIEKTU."_w});
    AddCol(v, {.key = "IDOBIEKTU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID obiektu",
               .description = "Identyfikator rekordu, którego dotyczy wiadomość (wg IDTABELI), np. ID zadania "
                              "przy przypomnieniu. 0 lub -1 = brak."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalna",
               .description = "Czy wiadomość jest archiwalna (0 = nie, 1 = tak). Przy pytaniu o bieżące dołóż ARC "
                              "= 0."_w});
    v.AddLinkColumn("45", "ID");
    AddSearchCol(v, {"TEMAT", "NADAWCA", "ADRESAT"}, "Aa");
    v.SetLabelColumn("TEMAT");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "TRESC", false, kTrescWiadomosci, "WB.TRESC");
    });
}

}  // namespace

AnsiString WiadomosciOperatoraWhere(int, const IKontekstOperatora& context, std::string_view alias, int) {
    int id = context.OperatorId();
    if (id <= 0) return "(1 = 0)";
    AnsiString a(alias), op = IntToStr(id);
    return "(" + a + ".IDNADAWCY = " + op + " OR " + a + ".IDADRESATA = " + op + ")";
}

void RegisterKorespondencjaViews(TAIDataViewRegistry& registry) {
    RegisterKorespondencja(registry);
    RegisterWiadomosci(registry);
}

}  // namespace orvix
