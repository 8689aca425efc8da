/*
 * Holds the fixed catalogue of CRM tables and turns codes and value lists into SQL fragments and
 * Polish display texts. BuildTable joins two constant arrays by id into one list, which
 * DBInfoTable builds on first use and then shares read-only; the lookups by id, table name and
 * symbol, and the help text, all work from that list. The remaining functions keep no state and
 * use only their arguments and constant tables. An index outside a text table gives an empty text,
 * while an unknown symbol is reported through the error field of the result.
 */
#include "service/config/StaleSQLU.h"

#include <array>

#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

// One table of the catalogue. Row order matters: ids 0 to 100 stand at the index equal to their
// id, which lets GetDBInfoByIndex hit them directly. After that the ids have gaps, so id 110
// stands at index 101 and id 137 at index 121, the last. A row inserted among the first 101 would
// shift those behind it and turn their direct hits into scans.
struct BaseRow {
    int id;
    std::string_view name;
    const char* gen;  // nullptr: the table name followed by "_ID"
    std::string_view name2;
    bool wydruk;
    // Not a unique key: rows 26 and 27 share KORESPONDENCJA, rows 51 and 52 share ZAMOWIENIE.
    std::string_view event;
    // -1 stands for no value. 0 is a real one (row 26), so a test for "none" must look for a
    // negative number. The values 0 to 11 occur once each.
    int lok_id;
};

// clang-format off
constexpr BaseRow kBaseRows[] = {
    {0, "DOKUMENTOP", nullptr, "Dokumenty operatora"_w, false, "", -1},
    {1, "DOKUMENTY", nullptr, "Dokumenty"_w, true, "", -1},
    {2, "DOKUMENTYBLB", nullptr, "Dokumenty zawartość"_w, false, "", -1},
    {3, "FAKDETAIL", nullptr, "Faktury - pozycje"_w, true, "", -1},
    {4, "FAKHEAD", nullptr, "Faktury - nagłówki"_w, true, "", 10},
    {5, "FAKWPLATY", nullptr, "Faktury - wpłaty"_w, true, "FAKWPLATY", 11},
    {6, "FAXBODY", nullptr, "Faksy - treść"_w, false, "", -1},
    {7, "FAXDETAIL", nullptr, "Faksy - pozycje"_w, false, "", -1},
    {8, "FAXERROR", nullptr, "Faksy - błędy"_w, false, "", -1},
    {9, "FAXHEAD", nullptr, "Fakty - nagłówki"_w, false, "", -1},
    {10, "FORMPRODDETAIL", nullptr, "Produkcja - pozycje"_w, false, "", -1},
    {11, "GRUPYADRESATOW", nullptr, "Osoby kontaktowe projektu"_w, true, "", -1},
    {12, "GRUPYETAPU", nullptr, "Grupy etapów"_w, false, "", -1},
    {13, "GRUPYINWESTYCJI", nullptr, "Kontrahenci projektu"_w, true, "GRUPYINWESTYCJI", -1},
    {14, "GRUPYKONTRAHENTOW", nullptr, "Grupy kontrahentów"_w, false, "", -1},
    {15, "GRUPYPROJEKGRKONTRAH", "GRUPYPROJEKGRKONTRAH", "Powiązanie kontrahenci-projekty"_w, false, "", -1},
    {16, "GRUPYTOWAROWE", nullptr, "Grupy towarowe"_w, false, "", -1},
    {17, "GRUPYUZYTKOWNIKOW", nullptr, "Grupy operatorów"_w, false, "", -1},
    {18, "HISTORIA", nullptr, "Historia"_w, false, "", -1},
    {19, "HZ", nullptr, "Historia zmian"_w, false, "", -1},
    {20, "HZSLOWNIK", nullptr, "Historia - słownik"_w, false, "", -1},
    {21, "INWESTYCJA", nullptr, "Projekty"_w, true, "", 2},
    {22, "INWESTYCJAETAP", "ETAP_ID", "Etapy projektowe"_w, true, "", -1},
    {23, "KONFIGURACJA", nullptr, "Konfiguracja"_w, false, "", -1},
    {24, "KONTAKTY", nullptr, "Kontakty"_w, true, "KONTAKT", 5},
    {25, "KONTRAHENT", nullptr, "Kontrahenci"_w, true, "KONTRAHENT", 8},
    {26, "KORESPONDENCJA", nullptr, "Korespondencja - nagłówki"_w, false, "KORESPONDENCJA", 0},
    {27, "KORESPONDENCJADZIENNIK", nullptr, "Korespondencja - pozycje"_w, true, "KORESPONDENCJA", 9},
    {28, "MATDETAIL", nullptr, "Materiały - pozycje"_w, false, "", -1},
    {29, "MATHEAD", nullptr, "Materiały - nagłówki"_w, true, "", 6},
    {30, "MODYFIKACJE", nullptr, "Modyfikacje"_w, false, "", -1},
    {31, "NOTATKI", nullptr, "Notatki"_w, false, "", -1},
    {32, "OBDOKHEAD", nullptr, "Obieg dokumentów"_w, false, "", -1},
    {33, "OPERATOR", nullptr, "Operatorzy"_w, false, "", -1},
    {34, "POCZTAHEAD", nullptr, "Skrzynka odbiorcza"_w, false, "", -1},
    {35, "POLADODATKOWE", nullptr, "Pola dodatkowe"_w, false, "", -1},
    {36, "POWIADOMIENIA", nullptr, "Powiadomienia"_w, false, "", -1},
    {37, "REPINFO", nullptr, "Replikacja - informacje"_w, false, "", -1},
    {38, "REPZMIANY", nullptr, "Replikacja - dziennik zmian"_w, false, "", -1},
    {39, "SESJE", nullptr, "Sesje operatorów"_w, false, "", -1},
    {40, "SESJELOG", nullptr, "Sesje logowania"_w, false, "", -1},
    {41, "SLOWNIK", nullptr, "Zmienne słownikowe"_w, false, "", -1},
    {42, "TOWARY", nullptr, "Towary"_w, true, "", -1},
    {43, "TYP", "", "Typy"_w, false, "", -1},
    {44, "WIADOMOSCBODY", nullptr, "Wiadomości wewn. - zawartość"_w, false, "", -1},
    {45, "WIADOMOSCHEAD", nullptr, "Wiadomości wewn. - nagłówek"_w, true, "WIADOMOSCHEAD", -1},
    {46, "ZADANIA", nullptr, "Zadania"_w, true, "ZADANIE", 1},
    {47, "ZADANIAOP", nullptr, "Zadania operatorów"_w, false, "", -1},
    {48, "ZALACZNIKI", nullptr, "Załączniki"_w, true, "", -1},
    {49, "ZALACZNIKIBLB", nullptr, "Zawartość"_w, false, "", -1},
    {50, "ZAMCARGO", nullptr, "Zamówienia 1"_w, false, "", -1},
    {51, "ZAMDETAIL", nullptr, "Zamówienia - pozycje"_w, true, "ZAMOWIENIE", -1},
    {52, "ZAMHEAD", nullptr, "Zamówienia - nagłówki"_w, true, "ZAMOWIENIE", 3},
    {53, "ZAMMAGAZYN", nullptr, "Zamówienia 2"_w, false, "", -1},
    {54, "ZAMPRODDETAIL", nullptr, "Zamówienia 3"_w, false, "", -1},
    {55, "ZAMPRODHEAD", nullptr, "Zamówienia 4"_w, false, "", -1},
    {56, "ZAMSERIAL", nullptr, "Zamówienia 5"_w, false, "", -1},
    {57, "ZASOBY", nullptr, "Zasoby"_w, true, "ZASOBY", -1},
    {58, "ZASOBYREZERWACJE", nullptr, "Rezerwacje zasobów"_w, true, "ZASOBYREZERWACJE", 7},
    {59, "SLOWNIKDETAIL", nullptr, "Słownik - powiązania"_w, false, "", -1},
    {60, "URZADZENIA", nullptr, "Urządzenia - nagłówki"_w, true, "", -1},
    {61, "INSTALACJE", nullptr, "Instalacje"_w, true, "", 4},
    {62, "URZADZENIADANE", nullptr, "Urządzenia - dane"_w, false, "", -1},
    {63, "PRZEGLADY", nullptr, "Przeglądy"_w, true, "", -1},
    {64, "KONTRAHENCIINSTALACJE", nullptr, "Kontrahenci - instalacje"_w, false, "", -1},
    {65, "MIEJSCAINSTALACJI", nullptr, "Miejsca instalacji"_w, true, "", -1},
    {66, "OPERATORZYPOWIAZANI", nullptr, "Powiązani operatorzy"_w, false, "", -1},
    {67, "MONITOROWANEPOLA", nullptr, "Monitorowane pola"_w, false, "", -1},
    {68, "PARAMETRY", nullptr, "Parametry pracy aplikacji"_w, false, "", -1},
    {69, "POCZTAKONF", nullptr, "Konfiguracja poczty"_w, false, "", -1},
    {70, "WYDRUKI", nullptr, "Konfiguracja wydruków"_w, false, "", -1},
    {71, "WYDRUKILOG", nullptr, "Dziennik wydruków 1"_w, false, "", -1},
    {72, "WYDRUKISEL", nullptr, "Dziennik wydruków 2"_w, false, "", -1},
    {73, "GRUPYUPRAWNIEN", nullptr, "Grupy uprawnień"_w, false, "", -1},
    {74, "TOWARYOPISY", nullptr, "Opisy towarów"_w, false, "", -1},
    {75, "ZWHARMONOGRAMY", nullptr, "Harmonogram zadan usługi"_w, false, "", -1},
    {76, "ZWLOG", nullptr, "Log zadan usługi"_w, false, "", -1},
    {77, "ZWZADANIA", nullptr, "Zadania usługi"_w, false, "", -1},
    {78, "ZASOBYREZERWACJEDETAIL", nullptr, "Pozycje rezerwacji zasobu"_w, true, "", -1},
    {79, "MAGHEAD", nullptr, "Dokumenty magazynowe"_w, true, "", -1},
    {80, "MAGDETAIL", nullptr, "Pozycje dokumentów magazynowych"_w, false, "", -1},
    {81, "EKSPKONF", nullptr, "Konfiguracja eksportu"_w, false, "", -1},
    {82, "EKSPHEAD", nullptr, "Zlecenia eksportu"_w, true, "", -1},
    {83, "EKSPDETAIL", nullptr, "Pozycje zlecen eksportu"_w, false, "", -1},
    {84, "TOWARYKODY", nullptr, "Kody towarów"_w, false, "", -1},
    {85, "CTIKONF", nullptr, "Konfiguracja CTI"_w, false, "", -1},
    {86, "WALUTY", nullptr, "Waluty"_w, false, "", -1},
    {87, "KURSY", nullptr, "Kursy"_w, false, "", -1},
    {88, "KURSYWALUT", nullptr, "Kursy walut"_w, false, "", -1},
    {89, "KOLORY", nullptr, "Kolory"_w, false, "", -1},
    {90, "ZAMDETAILDOST", nullptr, "Realizacja zamówień"_w, false, "", -1},
    {91, "QUICKSEARCH", nullptr, "Schemat wyszukiwania"_w, false, "", -1},
    {92, "OPERATORZYPODWLADNI", nullptr, "Operatorzy podwładni"_w, false, "", -1},
    {93, "GRIDLAYOUT", nullptr, "Układ kolumn rejestru"_w, false, "", -1},
    {94, "ADRESYEMAIL", nullptr, "Adresy email"_w, false, "", -1},
    {95, "DEVICES", nullptr, "Urządzenia zdalne"_w, false, "", -1},
    {96, "INWESTYCJATOWARY", nullptr, "Produkty związane z projektem"_w, true, "INWESTYCJATOWARY", -1},
    {97, "ZAMWPLATY", nullptr, "Harmonogram spłat"_w, true, "", -1},
    {98, "TOWARYPOWIAZANE", nullptr, "Towary powiązane"_w, true, "", -1},
    {99, "POCZTAPRZYP", nullptr, "Przypisania e-mail"_w, false, "", -1},
    {100, "KONTRAHENTTOWARY", nullptr, "Produkty związane z kontrahentem"_w, true, "KONTRAHENTTOWARY", -1},
    {110, "PLANY", nullptr, "Plany i prowizje"_w, true, "PLANY", -1},
    {111, "PLANY_OKRESY", nullptr, "Plany - okresy"_w, false, "", -1},
    {112, "PLANY_MNOZNIKI", nullptr, "Plany - mnożniki"_w, false, "", -1},
    {113, "PLANY_WAGI", nullptr, "Plany - wagi"_w, false, "", -1},
    {114, "PLANY_POZYCJE", nullptr, "Plany - pozycje"_w, false, "", -1},
    {115, "PLANY_OPERATORZY", nullptr, "Plany - operatorzy"_w, false, "", -1},
    {116, "PLANY_KONTRAHENCI", nullptr, "Plany - kontrahenci"_w, false, "", -1},
    {117, "PLANY_TOWARY", nullptr, "Plany - towary"_w, false, "", -1},
    {118, "ZADANIAPRACE", nullptr, "Zadania - prace"_w, false, "", -1},
    {119, "ZADANIATOWARY", nullptr, "Zadania - towary"_w, false, "", -1},
    {120, "OPERATORZYOFERTY", nullptr, "Operatorzy - oferty"_w, false, "", -1},
    {121, "IMPEKSP", "IDIMPEKSP_ID", "Powiązania importu"_w, false, "", -1},
    {123, "POLACZENIA", nullptr, "Połączenia z bazą danych"_w, false, "POLACZENIA", -1},
    {124, "REGULY", nullptr, "Reguły autoryzacji połączeń"_w, false, "", -1},
    {125, "APLIKACJE", nullptr, "Aktualne aplikacje"_w, false, "", -1},
    {126, "KSEFKONF", nullptr, "KSeF - konfiguracja"_w, false, "", -1},
    {127, "KSEF", nullptr, "KSeF - metadane"_w, true, "", -1},
    {128, "AIKONF", nullptr, "AI - konfiguracja"_w, false, "", -1},
    {130, "AICHATHEAD", nullptr, "AI - konwersacja"_w, false, "", -1},
    {133, "AIKB", nullptr, "AI - baza wiedzy"_w, false, "", -1},
    {137, "SEJF", nullptr, "Sejf haseł"_w, false, "", -1},
};

// Further texts for some of the tables, tied to the BaseRow by id and not by position. A row whose
// id matches no BaseRow is never picked up. The SQL pieces write $TAB$ where the table's name or
// alias belongs; BuildTable copies that marker unchanged, so it has to be replaced before a piece
// can run as SQL.
struct ExtraRow {
    int id;
    std::string_view name3, namesql, sql_id, sql_where, sql_order, synonyms;
};

// Serves row 58 both as the display name and as the sort expression, so the two cannot drift
// apart. It yields "dd.mm.yyyy-dd.mm.yyyy zasoby: 2 rezerwujący: " followed by the operator's IMIE
// and NAZWISKO. In SQL a NULL operand makes the whole || chain NULL, so a reservation whose
// operator is not found has no name at all.
constexpr std::string_view kRezerwacjaSQL =
    "FN_DT_FORMATDATETIME('dd.mm.yyyy', $TAB$.DATASTART)  ||'-'|| FN_DT_FORMATDATETIME('dd.mm.yyyy', "
    "$TAB$.DATAKONIEC) || ' zasoby: '||$TAB$.ILOSC|| ' rezerwujący: '|| (select OPERATOR.IMIE ||' ' "
    "||OPERATOR.NAZWISKO from OPERATOR where OPERATOR.ID = $TAB$.IDOPERATORA)"_w;
// The sort expression of row 51. It fetches the order number from the header row through IDHEAD,
// so position 3 of order Z/12 named Kabel gives "Z/12 3. Kabel". The display name in that row is a
// separate copy of the expression with a leading blank; a change to one needs the same change in
// the other.
constexpr std::string_view kZamDetailSQL =
    "(SELECT ZH.NUMERSTR FROM ZAMHEAD ZH WHERE ZH.ID = $TAB$.IDHEAD) || ' ' || $TAB$.LP || '. ' || $TAB$.NAZWA";

// Synonyms are comma texts: an unquoted blank separates items too, so "Dokument Orvix" is two.
constexpr ExtraRow kExtraRows[] = {
    {1, "Plik", "$TAB$.NAZWAPLIKU", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NAZWAPLIKU", "Dokument Orvix"},
    {4, "Faktura", "COALESCE ($TAB$.NUMER_STR, $TAB$.NUMER)", "$TAB$.ID", "$TAB$.USUNIETY=0 AND $TAB$.ANULOWANY=0",
     "$TAB$.NUMER_STR", "Faktura,\"Dokument handlowy\""},
    {11, "", "", "$TAB$.ID", "$TAB$.USUNIETY=0", "", ""},
    {13, "", "", "$TAB$.ID", "", "", ""},
    {21, "Projekt", "$TAB$.NUMERSTR", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NAZWA", "Projekt"},
    {22, "Etap projektowy", "(SELECT SLOWNIK.NAZWA FROM SLOWNIK WHERE SLOWNIK.ID=$TAB$.IDTYP)", "$TAB$.ID",
     "$TAB$.USUNIETY = 0", "", "\"Etap projektowy\""},
    {24, "Kontakt", "$TAB$.KONTAKT", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.KONTAKT", "Kontakt,\"Osoba kontaktowa\""},
    {25, "Kontrahent", "$TAB$.PELNANAZWA", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.PELNANAZWA",
     "Kontrahent,Klient,Podmiot"},
    {26, "Korespondencja", "", "", "", "", ""},
    {27, "Korespondencja", "$TAB$.NR", "$TAB$.ID", "$TAB$.USUNIETY = 0", "$TAB$.NR", "Korespondencja,Maile"},
    {29, "Materiał"_w, "$TAB$.NUMER", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NUMER", "Materiał,Próbka"_w},
    {33, "", "$TAB$.Imie || ' ' ||$TAB$.Nazwisko", "$TAB$.ID", "$TAB$.USUNIETY = 0",
     "$TAB$.Imie || ' ' ||$TAB$.Nazwisko", ""},
    {34, "", "", "", "", "",
     "Poczta,\"Poczta e-mail\",\"Skrzynka odbiorcza\",\"Przychodzące wiadomości e-mail\""_w},
    {41, "", "$TAB$.NAZWA", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NAZWA", ""},
    {42, "Towar", "$TAB$.SKROTNAZWY", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.SKROTNAZWY", "Towar,Usługa,Produkt"_w},
    {46, "Zadanie", "$TAB$.NUMERSTR", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NUMERSTR", "Zadanie"},
    {48, "Załącznik"_w, "$TAB$.NAZWA", "", "", "", "Załącznik"_w},
    {51, "", std::string_view(" (SELECT ZH.NUMERSTR FROM ZAMHEAD ZH WHERE ZH.ID = $TAB$.IDHEAD) || ' ' || $TAB$.LP || "
                              "'. ' || $TAB$.NAZWA"),
     "$TAB$.ID", "$TAB$.usuniety = 0", kZamDetailSQL, ""},
    {52, "Zamówienie"_w, "$TAB$.NUMERSTR", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NUMER", "Zamówienie,Oferta"_w},
    {57, "Zasób"_w, "$TAB$.NAZWA", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NAZWA", "Zasób"_w},
    {58, "Rezerwacja", kRezerwacjaSQL, "$TAB$.id", "$TAB$.USUNIETY=0", kRezerwacjaSQL, "Rezerwacja"},
    {60, "Urządzenie"_w, "$TAB$.NAZWA", "$TAB$.ID", "$TAB$.USUNIETY = 0", "$TAB$.NAZWA", ""},
    {61, "Instalacja", "$TAB$.NAZWA", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NAZWA", "Instalacja"},
    {62, "Dane urządzenia"_w, "(SELECT U.NAZWA FROM URZADZENIA U WHERE U.IDURZADZENIADANE=$TAB$.ID)", "$TAB$.ID",
     "$TAB$.USUNIETY = 0", "", "Urządzenie"_w},
    {63, "Przegląd"_w, "$TAB$.DATAPRZEGLADU", "$TAB$.ID", "$TAB$.USUNIETY = 0", "", "Przegląd"_w},
    {65, "Miejsce instalacji", "$TAB$.NAZWA", "", "", "", "\"Miejsce instalacji\""},
    {70, "Wydruk", "$TAB$.NAZWA", "$TAB$.ID", "$TAB$.USUNIETY = 0", "$TAB$.NAZWA", "Wydruk,Narzędzie,Raport"_w},
    {79, "", "$TAB$.NUMER_STR", "$TAB$.ID", "$TAB$.USUNIETY=0", "$TAB$.NUMER_STR", ""},
    {86, "", "$TAB$.KOD", "$TAB$.ID", "$TAB$.ARC=0", "$TAB$.KOD", ""},
    {96, "", "", "$TAB$.ID", "$TAB$.USUNIETY=0", "", ""},
    {99, "Towar kontrahenta", "", "", "", "", ""},
    {100, "", "", "$TAB$.ID", "$TAB$.USUNIETY=0", "", ""},
    {110, "Plan", "(SELECT SLOWNIK.NAZWA FROM SLOWNIK WHERE SLOWNIK.ID=$TAB$.IDNAZWY)", "$TAB$.ID",
     "$TAB$.USUNIETY = 0", "", "Plan,Target"},
    {111, "Plan - okres", "$TAB$.NAZWA", "$TAB$.ID", "", "", "\"Okres planu\""},
    {112, "Plan - mnożnik"_w, "", "$TAB$.ID", "", "", ""},
    {113, "Plan - wagi", "", "$TAB$.ID", "", "", ""},
    {114, "Plan - pozycja", "", "$TAB$.ID", "", "", ""},
    {115, "Plan - operator", "", "$TAB$.ID", "", "", ""},
    {116, "Plan - kontrahent", "", "$TAB$.ID", "", "", ""},
    {117, "Plan - towar", "", "$TAB$.ID", "", "", ""},
    {118, "Praca", "(SELECT SLOWNIK.NAZWA FROM SLOWNIK WHERE SLOWNIK.ID=$TAB$.IDCZYNNOSCI)", "$TAB$.ID",
     "$TAB$.USUNIETY = 0", "", "Praca,\"Praca zadania\",RCP"},
    {119, "Towar", "$TAB$.NAZWA", "$TAB$.ID", "$TAB$.USUNIETY = 0", "", "\"Towar zadania\""},
    {120, "Operator - oferta", "", "$TAB$.ID", "$TAB$.USUNIETY = 0", "", ""},
    {121, "Powiązanie importu"_w, "$TAB$.IDIMPEKSP", "$TAB$.IDIMPEKSP", "", "", ""},
    {123, "Połączenie z bazą danych"_w, "$TAB$.IDPOLACZENIA", "$TAB$.ID", "", "",
     "\"Połączenie z bazą danych\",Connection"_w},
    {124, "Reguła autoryzacji"_w, "$TAB$.APLIKACJA || ' z ' || ADRES", "$TAB$.ID", "", "", "\"Reguła autoryzacji\""_w},
    {125, "Aktualna aplikacja", "$TAB$.APLIKACJA || ' ' || WERSJA", "$TAB$.ID", "", "", "Aplikacja"},
    {126, "Konfiguracja KSeF", "$TAB$.NAZWA", "$TAB$.ID", "", "", ""},
    {127, "Dokument KSeF", "$TAB$.NUMERKSEF", "$TAB$.ID", "", "", "KSeF,\"Dokument KSeF\""},
    {128, "Konfiguracja AI", "$TAB$.NAZWA", "$TAB$.ID", "", "", "\"Konfiguracja AI\",\"Konfiguracja LLM\""},
    {130, "Konwersacja AI", "$TAB$.NAZWA", "$TAB$.ID", "", "", ""},
    {133, "Baza wiedzy AI", "$TAB$.NAZWA", "$TAB$.ID", "", "", ""},
    {137, "Wpis w sejfie haseł"_w, "$TAB$.NAZWA", "$TAB$.ID", "", "", ""},
};
// clang-format on

std::vector<TDBInfo> BuildTable() {
    // Walks the base rows in their order, so the list keeps the index positions that
    // GetDBInfoByIndex counts on. Sorting or filtering here would break its direct access.
    std::vector<TDBInfo> table;
    table.reserve(std::size(kBaseRows));
    for (const auto& row : kBaseRows) {
        TDBInfo info;
        info.ID = row.id;
        info.NAME = row.name;
        // Only a null pointer asks for the derived name: DOKUMENTY gets "DOKUMENTY_ID". A given
        // text is taken as it is, so INWESTYCJAETAP gets "ETAP_ID" and TYP, with its empty text,
        // gets an empty GEN and not "TYP_ID".
        info.GEN = row.gen ? AnsiString(row.gen) : AnsiString(row.name) + "_ID";
        info.NAME2 = row.name2;
        info.WYDRUK = row.wydruk;
        info.EVENT = row.event;
        // The same for each row; neither array carries a value for it.
        info.MOD_ID = -1;
        info.LOK_ID = row.lok_id;
        // A plain nested scan is enough, as it runs once per process over small arrays. It does
        // not stop at a match, so if an id stood twice in kExtraRows the later row would overwrite
        // the earlier one.
        for (const auto& extra : kExtraRows) {
            if (extra.id != row.id) continue;
            info.NAME3 = extra.name3;
            info.NAMESQL = extra.namesql;
            info.SQL_ID = extra.sql_id;
            info.SQL_WHERE = extra.sql_where;
            info.SQL_ORDER = extra.sql_order;
            info.SYNONYMS = extra.synonyms;
        }
        table.push_back(std::move(info));
    }
    return table;
}

// ASCII letters only: the symbols are compared this way, so Polish capitals do not fold.
AnsiString LowerAscii(std::string_view text) { return LowerCase(text); }

// Splits by the comma-text rules, where double quotes hold an item together: Faktura,"Dokument
// handlowy" gives the two items Faktura and Dokument handlowy, with the quotes gone. A new synonym
// of several words therefore needs quotes in kExtraRows.
TStringList SynonymItems(const TDBInfo& info) {
    TStringList items;
    items.SetCommaText(info.SYNONYMS);
    return items;
}

// The size test has to come first: the sizes are unsigned, so with a text shorter than the tail
// the subtraction would wrap round and substr would throw.
bool EndsWithIgnoreCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

// Turns a template into a bracketed expression for the caller's table alias. With format 1 and
// alias KH, "K.SKROTNAZWY NAZWA" becomes "KH.SKROTNAZWY NAZWA", then loses the column name and
// comes out as "(KH.SKROTNAZWY)". The brackets keep the || chains of formats 2 and 3 in one piece
// inside a larger expression. The alias must not be empty, or the columns would start with a bare
// dot.
AnsiString NameSQL(const std::array<std::string_view, 4>& templates, int format, std::string_view prefix,
                   std::string_view alias) {
    // An unknown format falls back to the first template, which also keeps the index below within
    // the array.
    if (format < 0 || format > 3) format = 0;
    // All occurrences are replaced because templates 2 and 3 name the table twice.
    AnsiString text = StringReplace(templates[format], prefix, AnsiString(alias) + ".", rfReplaceAll);
    // Cuts the six characters of the column name with its blank, since a name is not allowed
    // inside an expression. The blank is part of the test so that a column such as T.NAZWA is not
    // itself cut: "T.NAZWA NAZWA" leaves "T.NAZWA".
    if (EndsWithIgnoreCase(text, " NAZWA")) text.resize(text.size() - 6);
    return "(" + text + ")";
}

// Indexed by the format number: full name, short name, full with short in brackets, short with
// full in brackets. The last two give NULL when either column is NULL. Each template must keep the
// "K." prefix that KontrahentNameSQL passes for replacement.
constexpr std::array<std::string_view, 4> kKontrahentNames = {"K.PELNANAZWA NAZWA", "K.SKROTNAZWY NAZWA",
                                                              "K.PELNANAZWA || ' (' || K.SKROTNAZWY || ')' NAZWA",
                                                              "K.SKROTNAZWY || ' (' || K.PELNANAZWA || ')' NAZWA"};
// The same four layouts for goods, with "T." as the prefix that TowarNameSQL replaces.
constexpr std::array<std::string_view, 4> kTowarNames = {"T.NAZWA NAZWA", "T.SKROTNAZWY NAZWA",
                                                         "T.NAZWA || ' (' || T.SKROTNAZWY || ')' NAZWA",
                                                         "T.SKROTNAZWY || ' (' || T.NAZWA || ')' NAZWA"};

// The shared bounds check of the text functions below. N is taken from the array, so a text added
// to a table widens the accepted range by itself. N is cast to int to keep the comparison signed.
template <std::size_t N>
AnsiString TextAt(const std::array<std::string_view, N>& texts, int index) {
    if (index < 0 || index >= static_cast<int>(N)) return {};
    return AnsiString(texts[index]);
}

}  // namespace

// The local static is built on the first call, and C++ guarantees that threads arriving together
// wait for that one build. The reference stays valid for the rest of the process, and callers can
// only read through it.
const std::vector<TDBInfo>& DBInfoTable() {
    static const std::vector<TDBInfo> table = BuildTable();
    return table;
}

// Tries the position first, then a scan by id, then a few ids that have a label but no table. Id
// 46 is found at index 46 at once; id 110 meets id 119 at index 110, fails the check and is found
// by the scan. The result is a copy, so the caller may change it.
TDBInfo GetDBInfoByIndex(int id) {
    const auto& table = DBInfoTable();
    TDBInfo result;
    result.MOD_ID = 0;
    result.LOK_ID = 0;
    // 121 is the last index of the 122 rows and not a limit on ids. If rows are removed, the bound
    // must go down with them, or the access would run past the end.
    if (id >= 0 && id <= 121) result = table[id];
    // The position is only a guess, so the id found there decides. This also sends ids above 121,
    // such as 137, to the scan.
    if (result.ID != id) {
        // Drops the wrong row picked by position, so none of its fields can leak into the answer
        // for ids 101 to 105 or an unknown id.
        result = TDBInfo{};
        for (const auto& info : table)
            if (info.ID == id) return info;
        // These ids have no row in the table. Only NAME2 is filled in; the ID field is not set to
        // the id asked for.
        switch (id) {
            case 101:
                result.NAME2 = "Edytor FastReport";
                break;
            case 102:
                result.NAME2 = "Blokada zasobu";
                break;
            case 103:
                result.NAME2 = "Eksport do FK";
                break;
            case 104:
                result.NAME2 = "Przeindeksowanie";
                break;
            case 105:
                result.NAME2 = "Import z FK";
                break;
            default:
                break;
        }
    }
    return result;
}

// Ignores letter case but does not trim, so a name with blanks around it is not found. A miss
// gives a record with MOD_ID -1, which table rows carry too, so that field does not tell a miss
// from a hit.
TDBInfo GetDBInfoByTableName(std::string_view table_name) {
    for (const auto& info : DBInfoTable())
        if (SameText(info.NAME, table_name)) return info;
    TDBInfo none;
    none.MOD_ID = -1;
    return none;
}

// Trims and lowers both sides, so " KLIENT " finds id 25 through the synonym Klient. Rows are
// tried in table order and the first match ends the search; a synonym given to two tables would
// thus always lead to the earlier one. Because Polish capitals do not fold, "Usługa" matches but
// "USŁUGA" does not.
TObjectTypeLookup FindObjectTypeBySymbol(std::string_view symbol) {
    TObjectTypeLookup result;
    AnsiString wanted = LowerAscii(Trim(symbol));
    for (const auto& info : DBInfoTable()) {
        // Tables without synonyms cannot be addressed by symbol; ObjectTypesHelpText skips them by
        // the same test, so the help lists just what this search can find.
        if (Trim(info.SYNONYMS).empty()) continue;
        TStringList items = SynonymItems(info);
        for (int i = 0; i < items.Count(); ++i) {
            if (LowerAscii(Trim(items[i])) == wanted) {
                result.found = true;
                result.id = info.ID;
                return result;
            }
        }
    }
    // Quotes the symbol as it was given, before trimming and lowering, so that the user recognises
    // it.
    result.error = "Nieznany typ obiektu \"" + AnsiString(symbol) + "\".";
    return result;
}

// Builds two texts in one pass: a readable list grouped by table and a flat list of all synonyms
// parted by semicolons. Row 4 adds "Faktura"/"Dokument handlowy" - Faktury - nagłówki to the first
// and Faktura;Dokument handlowy to the second.
TObjectTypesHelp ObjectTypesHelpText() {
    AnsiString list;
    AnsiString all;
    for (const auto& info : DBInfoTable()) {
        if (Trim(info.SYNONYMS).empty()) continue;
        TStringList items = SynonymItems(info);
        AnsiString names;
        for (int i = 0; i < items.Count(); ++i) {
            // Closes the quote of one synonym and opens that of the next; the outermost pair is
            // added when the entry is put into the list.
            if (i > 0) names += "\"/\"";
            names += items[i];
            // Tests the whole text and not i, because this list runs on across tables.
            if (!all.empty()) all += ";";
            all += items[i];
        }
        if (!list.empty()) list += "; ";
        list += "\"" + names + "\" - " + info.NAME2;
    }
    TObjectTypesHelp help;
    help.help_text = "Symboliczny typ obiektu CRM. Dostepne: " +
                     (list.empty() ? AnsiString("(brak zdefiniowanych typow obiektow)") : list);
    help.all_synonyms = all;
    return help;
}

// The "K." given here must be the prefix used in kKontrahentNames, otherwise the alias would not
// reach the columns.
AnsiString KontrahentNameSQL(int format, std::string_view alias) {
    return NameSQL(kKontrahentNames, format, "K.", alias);
}

AnsiString TowarNameSQL(int format, std::string_view alias) { return NameSQL(kTowarNames, format, "T.", alias); }

// Subtype 0 means "all" for any object type, so it is tested before the type. Only type 52
// (ZAMHEAD) has named subtypes; other pairs give a marker text that shows up plainly and not an
// empty one.
AnsiString SubtypeName(int object_type, int subtype) {
    if (subtype == 0) return "wszystkie";
    if (object_type == 52 && subtype == 1) return "oferta";
    if (object_type == 52 && subtype == 2) return AnsiString("zamówienie"_w);
    return AnsiString("!!! NIEOKREŚLONY !!!"_w);
}

// An empty list gives an empty text without prefix or suffix, so the condition drops out of the
// query altogether. With prefix AND, field Z.ID and an empty suffix, the value 5 gives "AND Z.ID =
// 5" and a line break, while 5 and 7 give "AND Z.ID IN (5,7) ". Values are pasted in as they stand
// and have to be numbers: CommaText puts double quotes round an item with blanks, which standard
// SQL reads as a name.
AnsiString BuildFieldCondition(std::string_view field, const TStringList& values, std::string_view prefix,
                               std::string_view suffix) {
    if (values.Count() == 0) return {};
    AnsiString text = AnsiString(prefix) + " " + AnsiString(field);
    if (values.Count() == 1) return text + " = " + values[0] + "\r\n " + AnsiString(suffix);
    return text + " IN (" + values.CommaText() + ") " + AnsiString(suffix);
}

// Each result ends in " or " so that several can be joined one after another; the caller has to
// add a closing term or cut the last " or ". Values 5 and 7 for Z.ID give " ( Z.ID in ( 5,7 )) or
// ". An empty list adds nothing to the chain. The values must be numbers here too.
AnsiString BuildOrCondition(std::string_view field, const TStringList& values) {
    if (values.Count() == 0) return {};
    if (values.Count() == 1) return " ( " + AnsiString(field) + " = " + values[0] + "\r\n ) or ";
    return " ( " + AnsiString(field) + " in ( " + values.CommaText() + " )) or ";
}

// The position in the array is the state code, so a new text belongs at the end; one put in the
// middle would rename the states after it.
AnsiString TaskStateText(int index) {
    static constexpr std::array<std::string_view, 4> kTexts = {"Nie rozpoczęte"_w, "Wykonywane", "Wykonane",
                                                               "Odłożone"_w};
    return TextAt(kTexts, index);
}

// The codes do not follow rank: 0 is normal, 1 high and 2 low, so sorting by the code does not
// sort by urgency.
AnsiString TaskPriorityText(int index) {
    static constexpr std::array<std::string_view, 3> kTexts = {"Normalny", "Wysoki", "Niski"};
    return TextAt(kTexts, index);
}

// Code 0 has an empty text of its own, which makes it look the same as a code out of range. The
// named forms start at 1, so 3 gives Przelew.
AnsiString PaymentFormText(int index) {
    static constexpr std::array<std::string_view, 10> kTexts = {
        "", "Gotówka"_w, "Czek", "Przelew", "Kredyt", "Inne", "Karta", "Kompensata", "Przedpłata"_w, "Pobranie"};
    return TextAt(kTexts, index);
}

// Codes 0 to 3; 0 is an offer not yet decided, shown simply as Oferta.
AnsiString OfferStateText(int index) {
    static constexpr std::array<std::string_view, 4> kTexts = {"Oferta", "Zaakceptowane", "Anulowane", "Wstrzymane"};
    return TextAt(kTexts, index);
}

// Codes 0 to 4, with a meaning of their own: 1 is Realizowane here, while TaskStateText gives
// Wykonywane for 1.
AnsiString ServiceOrderStateText(int index) {
    static constexpr std::array<std::string_view, 5> kTexts = {"Przyjęte"_w, "Realizowane", "Do odbioru",
                                                               "Do wyjaśnienia"_w, "Zamknięte"_w};
    return TextAt(kTexts, index);
}

// The same words and order as TaskPriorityText but in a separate array, so a change to one does
// not reach the other.
AnsiString ServicePriorityText(int index) {
    static constexpr std::array<std::string_view, 3> kTexts = {"Normalny", "Wysoki", "Niski"};
    return TextAt(kTexts, index);
}

// The two courier variants are not neighbours: 2 is at the supplier's cost, 4 at the recipient's,
// with Inny at 3 between them.
AnsiString DeliveryMethodText(int index) {
    static constexpr std::array<std::string_view, 5> kTexts = {
        "Odbiór własny"_w, "Nasz transport", "Kurier - koszt dostawcy", "Inny", "Kurier - koszt odbiorcy"};
    return TextAt(kTexts, index);
}

// Any code other than 0 and 1 gives an empty text, so an unknown value is not shown as either
// gender.
AnsiString GenderText(int code) {
    if (code == 0) return "Kobieta";
    if (code == 1) return AnsiString("Mężczyzna"_w);
    return {};
}

// Joins the filled-in numbers into one line and leaves out blank parts together with their labels.
// Area code 22, first phone 111, mobile 500 and the separator ", " give "tel 22 111, GSM 500". The
// area code goes before the phones and the fax but not before the mobile number.
AnsiString FormatPhoneLine(std::string_view area_code, std::string_view phone1, std::string_view phone2,
                           std::string_view fax, std::string_view mobile, std::string_view separator) {
    auto blank = [](std::string_view s) { return Trim(s).empty(); };
    AnsiString text;
    // The area code is written once, ahead of both phones. The blank after it is added even when
    // there is no area code.
    if (!blank(phone1) || !blank(phone2)) {
        text += "tel ";
        if (!blank(area_code)) text += area_code;
        text += " ";
        // Two phones are trimmed and parted by a comma; a single one is taken as given.
        if (!blank(phone1) && !blank(phone2))
            text += Trim(phone1) + ", " + Trim(phone2);
        else
            text += blank(phone1) ? phone2 : phone1;
        text += separator;
    }
    if (!blank(fax)) {
        text += "fax ";
        if (!blank(area_code)) text += area_code;
        text += " ";
        text += fax;
        text += separator;
    }
    if (!blank(mobile)) {
        text += "GSM ";
        text += mobile;
    }
    // A phone or fax part ends with the separator even when nothing follows, and Trim takes that
    // off only if it consists of blanks or line breaks.
    return Trim(text);
}

// Ids above 10000000 are dealt out in blocks of 500000, and the block number is the result:
// 10500001 to 11000000 give 1, and 11000001 gives 2.
int CopyNumberFromId(int64_t id) {
    // Covers block 0 and the ids below it. Without this test id 1 would give -20.
    if (id <= 10500000) return 0;
    // Subtracting 10000001 and not 10000000 keeps the last id of a block inside it: 11000000 gives
    // 999999 / 500000 = 1.
    return static_cast<int>((id - 10000001) / 500000);
}

}  // namespace orvix
