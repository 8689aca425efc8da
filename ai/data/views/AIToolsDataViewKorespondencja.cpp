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

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator wpisu dziennika - jednego zdarzenia wobec jednego kontrahenta. Cała wiadomość to "
           "IDKORESPONDENCJI; liczba wierszy to nie liczba wiadomości."_w);
    AddCol(
        v, "IDKORESPONDENCJI", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID wiadomości"_w,
        "Identyfikator całej wiadomości (zdarzenia), która może mieć kilka wpisów - po jednym na kontrahenta. Liczbę "
        "wiadomości policz agregatem \"count\" z \"distinct\":true po tej kolumnie; zwykły count liczy wiersze."_w);
    AddCol(v, "NR", ft::kString, 30, "", "SWOGD", "", "Aa", "", "", "Numer", "Numer wpisu w dzienniku korespondencji.");
    AddCol(v, "DATAAKCJI", ft::kDateTime, 0, "KOR", "SWOGD", "", "Aa", "", "", "Data zdarzenia",
           "Data i godzina zdarzenia: rozmowy, wysłania lub otrzymania wiadomości, spotkania. Po tej dacie szukaj "
           "korespondencji z danego okresu."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "KOR", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data wprowadzenia wpisu do programu (bywa późniejsza niż data zdarzenia)."_w);
    AddCol(v, "TYPAKCJI", ft::kInteger, 0, "KOR", "SWOGD", "", "Aa", "", "KOR.IDTYPAKCJI", "Rodzaj zdarzenia",
           "Czym był kontakt. Filtruj po liczbie, nie po nazwie."_w,
           "0=telefon,1=list,2=e-mail,3=faks,4=spotkanie,5=SMS,6=komunikator");
    AddCol(v, "KIERUNEK", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "KD.IDTYPU", "Kierunek",
           "Czy zdarzenie było wychodzące (my do klienta), czy przychodzące (klient do nas)."_w,
           "0=wychodząca,1=przychodząca"_w);
    AddCol(v, "TEMAT", ft::kString, 250, "KOR", "SWOGD", "", "Aa", "", "FN_UTF8TOCP1250(KOR.TEMAT)", "Temat",
           "Temat wiadomości albo zdarzenia."_w);
    AddCol(v, "TRESC", ft::kMemo, 0, "", "SWOGd", "", "Aa", "",
           AIDataTextCutSQL("KD.UWAGI", kKorespondencjaTextCut, true), "Treść"_w, kTrescZdarzenia);
    AddCol(v, "RODZAJ", ft::kString, 80, "S1", "SWOGd", "", "AA", "", "S1.NAZWA", "Temat słownikowy"_w,
           "Temat zdarzenia wybrany ze słownika."_w);
    AddCol(v, "PRIORYTET", ft::kInteger, 0, "KOR", "SWOGd", "", "Aa", "", "", "Priorytet", "Priorytet wiadomości."_w,
           kPriorytety);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "KH", "SWOGd", "", "AA", "", "KH.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta, którego dotyczy ta pozycja."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "KH", "SWOGD", "Kontrahent",
                         "Nazwa kontrahenta, którego dotyczy ta pozycja."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "KH", "SWOGd", "", "AA", "", "KH.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta, którego dotyczy ta pozycja."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID kontrahenta",
           "Surowy identyfikator kontrahenta - filtruj po NIM, nie po nazwie (ID firmy znajdziesz w widoku "
           "\"kontrahenci\"). Do wiadomości bywa podpięta druga firma (IDKONTRAHENTAPOWIAZANEGO) - całą korespondencję "
           "z firmą pokaże grupa \"or\" po obu kolumnach, tak jak robi to rejestr."_w);
    AddCol(v, "POWIAZANYSKROTNAZWY", ft::kString, 30, "KP", "SWOGd", "", "AA", "", "KP.SKROTNAZWY",
           "Kontrahent powiązany - skrót nazwy"_w, "Skrót nazwy drugiej firmy podpiętej do wiadomości."_w);
    AddKontrahentNameCol(v, "POWIAZANY", "KP", "SWOGd", "Kontrahent powiązany"_w,
                         "Druga firma podpięta do wiadomości (np. pośrednik, podwykonawca). Pole opcjonalne."_w);
    AddCol(v, "IDKONTRAHENTAPOWIAZANEGO", ft::kInteger, 0, "KOR", "SWOGd", "", "Aa", "", "",
           "ID kontrahenta powiązanego"_w, "Surowy identyfikator drugiej firmy podpiętej do wiadomości."_w);
    AddCol(v, "KONTAKT", ft::kString, 80, "KO", "SWOGD", "", "AA", "", "KO.KONTAKT", "Osoba",
           "Osoba kontaktowa po stronie klienta."_w);
    AddCol(v, "IDADRESATA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID osoby kontaktowej",
           "Surowy identyfikator osoby kontaktowej (widok \"kontakty\")."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "O", "SWOGD", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO", "Operator",
           "Pracownik naszej firmy, który rozmawiał, wysłał albo odebrał wiadomość. Filtr \"eq\" wymaga DOKŁADNIE "
           "formy \"Imię Nazwisko\"; w razie wątpliwości użyj \"contains\" po samym nazwisku."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "KOR", "SWOGd", "", "Aa", "", "", "ID operatora",
           "To samo co OPERATOR, ale jako surowe ID - filtruj po TYM polu. Żeby pokazać moją korespondencję, pobierz "
           "własne ID narzędziem user_get_info i filtruj IDOPERATORA = (to ID)."_w);
    AddCol(v, "IDADRESATFIRMA", ft::kInteger, 0, "", "sWoGd", "", "Aa", "", "", "ID adresata w firmie",
           "Operator naszej firmy, DO KTÓREGO przypisano wiadomość (adresat wewnętrzny). Inne znaczenie niż "
           "IDOPERATORA: tam pracownik, który wiadomość obsłużył, tu ten, na kogo ją skierowano. Pole wyłącznie do "
           "filtrowania."_w);
    AddCol(v, "ADRESORVIX", ft::kString, 100, "", "SWOGd", "", "Aa", "", "", "Adres e-mail (nasz)",
           "Nasz adres e-mail użyty w tej wiadomości."_w);
    AddCol(v, "ADRESOBCY", ft::kString, 100, "", "SWOGd", "", "Aa", "", "", "Adres e-mail (obcy)",
           "Adres e-mail drugiej strony.");
    AddCol(v, "EMAIL", ft::kString, 80, "AE", "SWOGd", "", "Aa", "", "AE.EMAIL", "E-mail adresata",
           "Adres e-mail z kartoteki osoby kontaktowej.");
    AddCol(v, "IDETAPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID etapu projektu",
           "Surowy identyfikator etapu projektu powiązanego z wpisem."_w);
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGd", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu powiązanego z wpisem (przez etap)."_w);
    AddCol(v, "ZALACZNIKI", ft::kBoolean, 0, "KOR", "SWOGd", "", "Aa", "", "", "Załączniki"_w,
           "0 = nie, 1 = tak. Czy wiadomość ma załączniki."_w, kYesNo);
    AddCol(v, "FAKTTIMER", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Czas pracy (min)",
           "Czas pracy zarejestrowany przy tym zdarzeniu, w minutach."_w);
    AddCol(v, "DATAWYSLANIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wysłania"_w,
           "Data faktycznej wysyłki (dotyczy wiadomości wychodzących)."_w);
    AddCol(v, "PRZETWORZONY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Przetworzenie",
           "Stan przetworzenia wpisu przy wysyłce."_w, "0=nie dotyczy,1=wysyłanie,2=OK,3=błąd"_w);
    AddCol(v, "STATUSWYSYLKI", ft::kInteger, 0, "KOR", "SWOGd", "", "Aa", "", "KOR.STATUS", "Status wysyłki"_w,
           "Stan wysyłki nadany przez moduł Mailer."_w,
           "0=nie dotyczy,1=do wysłania,2=wysyłanie,3=wysłano,4=błąd,5=anulowano,6=przeterminowane"_w);
    AddCol(v, "PRZECZYTANE", ft::kInteger, 0, "KOR", "SWOGd", "", "Aa", "", "", "Przeczytane",
           "Znacznik przeczytania wiadomości w programie."_w);
    AddCol(v, "IDZADANIEROOT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID zadania",
           "Zadanie, w ramach którego powstało zdarzenie - jego szczegóły w widoku \"zadania\" (filtr ID). Puste albo "
           "ujemne = brak powiązania."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalna",
           "0 = nie, 1 = tak. Znacznik archiwalności pozycji. Widok pokazuje domyślnie też archiwalne - przy pytaniu o "
           "bieżącą korespondencję dołóż filtr ARC = 0."_w,
           kYesNo);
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

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator wiadomości dla jednego adresata."_w);
    AddCol(v, "RODZAJ", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "WH.IDTYPU", "Rodzaj",
           "Rodzaj wiadomości: 0 = wiadomość napisana przez człowieka, 1 = informacja systemowa (np. o usuniętym "
           "zadaniu albo gotowym raporcie), 2 = przypomnienie o terminie zadania."_w,
           "0=wiadomość,1=informacja,2=przypomnienie"_w);
    AddCol(v, "NADAWCA", ft::kString, 161, "NAD", "SWOGD", "", "Aa", "",
           "COALESCE(NAD.IMIE || ' ' || NAD.NAZWISKO, 'Orvix CRM')", "Nadawca",
           "Imię i nazwisko nadawcy; \"Orvix CRM\" oznacza wiadomość wygenerowaną przez system."_w);
    AddCol(v, "IDNADAWCY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID nadawcy",
           "Surowy identyfikator operatora-nadawcy; -1 = system.");
    AddCol(v, "ADRESAT", ft::kString, 161, "ADR", "SWOGD", "", "Aa", "", "ADR.IMIE || ' ' || ADR.NAZWISKO", "Adresat",
           "Imię i nazwisko operatora, do którego skierowano wiadomość."_w);
    AddCol(v, "IDADRESATA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID adresata",
           "Surowy identyfikator operatora-adresata.");
    AddCol(v, "TEMAT", ft::kString, 250, "WB", "SWOGD", "", "Aa", "", "WB.TEMAT", "Temat", "Temat wiadomości."_w);
    AddCol(v, "TRESC", ft::kMemo, 0, "WB", "SWOgd", "", "Aa", "",
           AIDataTextCutSQL("WB.TRESC", kKorespondencjaTextCut, false), "Treść"_w, kTrescWiadomosci);
    AddCol(v, "PRIORYTET", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "COALESCE(WH.PRIORYTET, 0)", "Priorytet",
           "Priorytet wiadomości."_w, kPriorytety);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Kiedy wiadomość zapisano w programie."_w);
    AddCol(v, "DATAAKTYWACJI", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data ukazania",
           "Kiedy wiadomość ma się pokazać adresatowi. Przy przypomnieniach to termin przypomnienia - może być w "
           "przyszłości."_w);
    AddCol(v, "DATAODCZYTU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("WH.DATAODCZYTU"),
           "Data odczytu",
           "Kiedy adresat przeczytał wiadomość; puste = jeszcze nieprzeczytana (do pytań o nieprzeczytane użyj "
           "kolumny PRZECZYTANA)."_w);
    AddCol(v, "PRZECZYTANA", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "",
           "(CASE WHEN WH.DATAODCZYTU >= '1901-01-01' THEN 1 ELSE 0 END)", "Przeczytana",
           "Czy ADRESAT przeczytał wiadomość (0 = nie, 1 = tak). Wiadomość, którą sam wysłałem, bywa nieprzeczytana, "
           "bo adresat jej jeszcze nie otworzył."_w);
    AddCol(v, "IDTABELI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Dotyczy (typ obiektu)",
           "Rodzaj rekordu, którego dotyczy wiadomość (np. 46 = zadanie, 21 = projekt, 22 = etap projektu, 25 = "
           "kontrahent, 52 = oferta lub zamówienie, 70 = wydruk); -1 lub puste = brak. Konkretny rekord wskazuje "
           "IDOBIEKTU."_w);
    AddCol(v, "IDOBIEKTU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID obiektu",
           "Identyfikator rekordu, którego dotyczy wiadomość (wg IDTABELI), np. ID zadania przy przypomnieniu. 0 lub "
           "-1 = brak."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalna",
           "Czy wiadomość jest archiwalna (0 = nie, 1 = tak). Przy pytaniu o bieżące dołóż ARC = 0."_w);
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
