#include "ai/data/views/AIToolsDataViewProjekty.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// Until the first use cuts them to the configured length.
constexpr int kProjektyTextCut = 500;
// Object type of a stage's permitted operators and groups.
constexpr int kGrupyEtapu = 12;
constexpr std::string_view kTrescProjektu =
    "Treść projektu - opis i notatki wpisane w zakładce \"Treść\" formatki projektu."_w;
constexpr std::string_view kTrescEtapu = "Treść etapu - opis i notatki wpisane w zakładce \"Treść\" formatki etapu."_w;

void RegisterProjekty(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "projekty", "Projekty i szanse sprzedaży"_w,
        "projekt;projekty;inwestycja;inwestycje;szansa;szanse;szansa sprzedaży;szanse sprzedaży;lejek;lejek "
        "sprzedaży;okazja;okazje sprzedażowe;lead;leady;deal;pipeline;faza;wynik szansy;prawdopodobieństwo;moje "
        "projekty"_w,
        "Projekty ORAZ szanse sprzedaży - w programie to ta sama tabela, pokazywana w dwóch rejestrach: \"Projekty\" "
        "i \"Szanse sprzedaży\". O tym, czym jest rekord, decyduje jego typ: kolumny JESTPROJEKTEM i JESTSZANSA "
        "(bywa oba naraz). Pytanie o szanse sprzedaży = filtr JESTSZANSA = 1, o projekty = JESTPROJEKTEM = 1. Wiersz "
        "= jeden projekt/szansa: nazwa, numer, typ, prowadzący, kontrahent, terminy, postęp, status, a dla szans "
        "także faza, wartość, prawdopodobieństwo, produkt, wynik i źródło. Etapy projektów są w widoku \"etapy\"."_w,
        "INWESTYCJA", "I", "I.USUNIETY = 0", "I.DATAKONIEC DESC", "");
    v.SetPublic(kPublicRegister);
    v.SetExportRight("p7");
    v.SetPermissionWhere(SQLPrivileges::Where, 21, "I", 0);
    v.AddTable("SLOWNIK", "S1", "S1.ID = I.IDTYPINWESTYCJI", true, true, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = I.IDKONTRAHENTA", false, false, "");
    v.AddTable("OPERATOR", "O1", "O1.ID = I.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "O2", "O2.ID = I.IDMANAGERA", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = I.IDPRODUKT", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = I.IDFAZA", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = I.IDMIASTO", false, false, "");
    v.AddTable("SLOWNIK", "S6", "S6.ID = I.IDWYNIK", false, false, "");
    v.AddTable("SLOWNIK", "S7", "S7.ID = I.IDWOJEWODZTWO", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = I.IDKRAJ", false, false, "");
    v.AddTable("SLOWNIK", "S9", "S9.ID = K.IDZRODLOKONTAKTU", false, false, "K");
    v.AddTable("SLOWNIK", "S10", "S10.ID = K.STATUS", false, false, "K");
    v.AddTable("SLOWNIK", "S11", "S11.ID = K.IDTYPKONTRAHENTA", false, false, "K");
    v.AddTable("SLOWNIK", "S12", "S12.ID = K.IDPODGRUPY", false, false, "K");
    v.AddTable("SLOWNIK", "S13", "S13.ID = I.IDZRODLO", false, false, "");
    v.AddTable("WALUTY", "W", "W.ID = I.IDWALUTY", false, false, "");
    v.AddTable("KONTAKTY", "KO", "KO.ID = I.IDADRESATA", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator projektu / szansy."_w});
    AddCol(v, {.key = "NUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Numer",
               .description = "Pełny numer projektu / szansy, np. taki jak na wydrukach."_w});
    AddCol(v, {.key = "NUMER",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer (liczbowy)",
               .description = "Liczbowa część numeru, nadawana kolejno. Do identyfikacji używaj NUMERSTR."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "AA",
               .caption = "Nazwa",
               .description = "Nazwa projektu / szansy sprzedaży."_w});
    AddCol(v, {.key = "IDTYPINWESTYCJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID typu",
               .description = "Surowy identyfikator typu ze słownika typów projektów."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Typ",
               .description = "Typ projektu / szansy ze słownika użytkownika. Typ decyduje, czy rekord jest "
                              "projektem, szansą, czy jednym i drugim - patrz JESTPROJEKTEM / JESTSZANSA."_w});
    AddCol(v, {.key = "JESTPROJEKTEM",
               .type = ft::kBoolean,
               .aliases = "S1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN (COALESCE(S1.INFOINTEGER, -1) = -1 OR FN_BITGET(S1.INFOINTEGER, 0) = 1) THEN 1 ELSE "
                      "0 END)",
               .caption = "Jest projektem",
               .description = "0 = nie, 1 = tak. Czy rekord pojawia się w rejestrze \"Projekty\" (wg typu). Rekord "
                              "może mieć jednocześnie JESTPROJEKTEM = 1 i JESTSZANSA = 1."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "JESTSZANSA",
               .type = ft::kBoolean,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN (COALESCE(S1.INFOINTEGER, -1) = -1 OR FN_BITGET(S1.INFOINTEGER, 1) = 1) THEN 1 ELSE "
                      "0 END)",
               .caption = "Jest szansą sprzedaży"_w,
               .description = "0 = nie, 1 = tak. Czy rekord pojawia się w rejestrze \"Szanse sprzedaży\" (wg typu). "
                              "Pytanie o szanse sprzedaży / lejek / okazje = filtr JESTSZANSA = 1. Rekord może mieć "
                              "jednocześnie JESTPROJEKTEM = 1 i JESTSZANSA = 1."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Status",
               .description = "Status projektu. To NIE jest informacja o zakończeniu - o tym mówią kolumny "
                              "ZAKONCZONY / WTRAKCIE (postęp), a o wyniku szansy STATUSSZANSY."_w,
               .allowed_values = "0=aktywny,1=zawieszony,2=reaktywowany,3=zaprzestany"});
    AddCol(v, {.key = "PRIORYTET",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Priorytet",
               .description = "Priorytet projektu.",
               .allowed_values = "0=normalny,1=wysoki,2=niski"});
    AddCol(v, {.key = "IDMANAGERA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID prowadzącego"_w,
               .description = "Surowe ID operatora prowadzącego projekt - filtruj po TYM polu, nie po nazwisku. "
                              "Żeby pokazać \"moje projekty\"/\"moje szanse\", pobierz własne ID narzędziem "
                              "user_get_info i filtruj IDMANAGERA = (to ID). Nie myl z IDOPERATORA (kto rekord "
                              "wpisał)."_w});
    AddCol(v, {.key = "PROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O2",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O2.IMIE || ' ' || O2.NAZWISKO",
               .caption = "Prowadzący"_w,
               .description = "Operator prowadzący cały projekt / szansę. Filtr \"eq\" wymaga DOKŁADNIE formy "
                              "\"Imię Nazwisko\"; gdy nie masz pewności co do zapisu, filtruj operatorem "
                              "\"contains\" po samym nazwisku."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wprowadzającego"_w,
               .description = "Surowe ID operatora, który WPISAŁ rekord do programu. To nie jest prowadzący - "
                              "\"mój projekt\" to IDMANAGERA."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O1.IMIE || ' ' || O1.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał rekord. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię "
                              "Nazwisko\"; w razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "DATASTART",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Rozpoczęcie"_w,
               .description = "Planowany termin rozpoczęcia."_w});
    AddCol(v, {.key = "DATAKONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Zakończenie"_w,
               .description = "Planowany termin zakończenia (dla szansy - spodziewana data decyzji). Faktyczne "
                              "zakończenie jest w TERMINUKONCZENIA."_w});
    AddCol(v, {.key = "TERMINUKONCZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Faktyczne zakończenie"_w,
               .description = "Faktyczna data zakończenia. Puste = jeszcze nie zakończono (albo nikt tej daty nie "
                              "wpisał)."_w});
    AddCol(v, {.key = "DNIOPOZNIENIA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN I.TERMINUKONCZENIA IS NULL OR I.DATAKONIEC IS NULL THEN NULL ELSE "
                      "CAST(I.TERMINUKONCZENIA - I.DATAKONIEC AS INTEGER) END)",
               .caption = "Opóźnienie zakończenia (dni)"_w,
               .description = "O ile dni FAKTYCZNE zakończenie (TERMINUKONCZENIA) przekroczyło planowane "
                              "(DATAKONIEC). Wartość ujemna = zakończono przed terminem. Puste, gdy projekt nie "
                              "ma faktycznej daty zakończenia - dla projektów w toku ta kolumna NIE mówi, czy "
                              "termin już minął (to sprawdź porównując DATAKONIEC z dzisiejszą datą przy WTRAKCIE "
                              "= 1)."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data założenia rekordu w programie."_w});
    AddCol(v, {.key = "POSTEP",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN I.POSTEP >= 0 THEN I.POSTEP ELSE 0 END)",
               .caption = "Postęp (%)"_w,
               .description = "Postęp projektu w procentach 0-100, liczony automatycznie jako średnia postępów "
                              "jego etapów. Do pytań \"zakończone / w toku\" używaj kolumn ZAKONCZONY / WTRAKCIE "
                              "- uwzględniają też postęp serwisowy."_w});
    AddCol(v, {.key = "POSTEPSERWISOWY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN I.POSTEPSERWISOWY >= 0 THEN I.POSTEPSERWISOWY ELSE 0 END)",
               .caption = "Postęp serwisowy (%)"_w,
               .description = "Postęp części serwisowej w procentach 0-100 - średnia postępów etapów serwisowych."_w});
    AddCol(v, {.key = "ZAKONCZONY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN   (   (I.POSTEP = 100)  OR   (I.POSTEPSERWISOWY = 100)  ) THEN 1 ELSE 0 END)",
               .caption = "Zakończony"_w,
               .description = "0 = nie, 1 = tak. Tak program rozumie \"zakończone\" (przełącznik w rejestrze): "
                              "postęp albo postęp serwisowy = 100. UWAGA: to nie jest dokładna odwrotność WTRAKCIE "
                              "- projekt zakończony handlowo, ale nie serwisowo, ma obie wartości = 1."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "WTRAKCIE",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN   (   (I.POSTEP BETWEEN 0 AND 99)  OR   (I.POSTEPSERWISOWY BETWEEN 0 AND 99)  ) "
                      "THEN 1 ELSE 0 END)",
               .caption = "W trakcie",
               .description = "0 = nie, 1 = tak. Tak program rozumie \"niezakończone\" (przełącznik w rejestrze): "
                              "postęp albo postęp serwisowy w przedziale 0-99. Pytanie o projekty otwarte / w toku "
                              "= filtr WTRAKCIE = 1."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "IDFAZA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID fazy",
               .description = "Surowy identyfikator fazy ze słownika faz."_w});
    AddCol(v, {.key = "FAZA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S4.NAZWA",
               .caption = "Faza",
               .description = "Faza projektu / etap lejka sprzedaży ze słownika użytkownika. Faza może mieć "
                              "przypisane domyślne prawdopodobieństwo sukcesu."_w});
    AddCol(v, {.key = "IDPRODUKT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID produktu",
               .description = "Surowy identyfikator produktu ze słownika produktów."_w});
    AddCol(v, {.key = "PRODUKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S3.NAZWA",
               .caption = "Produkt",
               .description = "Produkt, którego dotyczy projekt / szansa (słownik)."_w});
    AddCol(v, {.key = "PRODUKTOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.PRODUKT",
               .caption = "Opis produktu",
               .description = "Dowolny opis produktu wpisany ręcznie."_w});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .requires_right = "p13",
               .char_case = "Aa",
               .caption = "Wartość"_w,
               .description = "Szacunkowa wartość projektu / szansy w walucie z kolumny WALUTAKOD (nie zawsze PLN "
                              "- przy sumowaniu grupuj po walucie)."_w});
    AddCol(v, {.key = "WARTOSCWAZNA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "p13",
               .char_case = "Aa",
               .sql = "(I.WARTOSC * I.PRAWDOPODOBIENSTWO)",
               .caption = "Wartość ważona"_w,
               .description = "Wartość pomnożona przez prawdopodobieństwo sukcesu - \"ważony lejek\". Ta sama "
                              "waluta co WARTOSC."_w});
    AddCol(v, {.key = "PRAWDOPODOBIENSTWO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(I.PRAWDOPODOBIENSTWO * 100)",
               .caption = "Prawdopodobieństwo (%)"_w,
               .description = "Prawdopodobieństwo sukcesu szansy w procentach 0-100."_w});
    AddCol(v, {.key = "IDWALUTY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID waluty",
               .description = "Surowy identyfikator waluty wartości."_w});
    AddCol(v, {.key = "WALUTAKOD",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "W",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "W.KOD",
               .caption = "Waluta",
               .description = "Kod waluty wartości, np. PLN, EUR."_w});
    AddCol(v, {.key = "WALUTASYMBOL",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "W",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "W.SYMBOL",
               .caption = "Waluta (symbol)",
               .description = "Symbol waluty, np. zł, €."_w});
    AddCol(v, {.key = "IDWYNIK",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wyniku",
               .description = "Surowy identyfikator wyniku ze słownika wyników. Wartość <= 0 = szansa jeszcze bez "
                              "wyniku."_w});
    AddCol(v, {.key = "WYNIK",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S6",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S6.NAZWA",
               .caption = "Wynik",
               .description = "Wynik szansy ze słownika (np. konkretny powód wygranej / przegranej). Do pytania "
                              "\"wygrane / przegrane / otwarte\" używaj STATUSSZANSY."_w});
    AddCol(v, {.key = "WYNIKOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis wyniku",
               .description = "Dowolny opis wyniku wpisany ręcznie."_w});
    AddCol(v, {.key = "STATUSSZANSY",
               .type = ft::kInteger,
               .aliases = "S6",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN COALESCE(I.IDWYNIK, -1) <= 0 THEN 0 WHEN S6.INFOINTEGER = 1 THEN 1 WHEN "
                      "S6.INFOINTEGER = 0 THEN 2 END)",
               .caption = "Status szansy",
               .description = "Czy szansa jest otwarta, wygrana czy przegrana - dokładnie tak liczy to program "
                              "(kolumna \"Status szansy\" i filtr w rejestrze szans): brak wyniku = otwarta, a "
                              "wynik ze słownika jest oznaczony jako sukces albo porażka. Puste = wynik wpisany, "
                              "ale nieoznaczony w słowniku."_w,
               .allowed_values = "0=otwarta,1=sukces,2=porażka"_w});
    AddCol(v, {.key = "IDZRODLO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID źródła"_w,
               .description = "Surowy identyfikator źródła szansy ze słownika źródeł."_w});
    AddCol(v, {.key = "ZRODLO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S13",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S13.NAZWA",
               .caption = "Źródło"_w,
               .description = "Skąd pochodzi szansa sprzedaży (słownik źródeł)."_w});
    AddCol(v, {.key = "ZRODLOOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis źródła"_w,
               .description = "Dowolny opis źródła wpisany ręcznie."_w});
    AddCol(v, {.key = "RODZAJZRODLA",
               .type = ft::kInteger,
               .aliases = "S13",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN COALESCE(I.IDZRODLO, -1) <= 0 THEN NULL WHEN S13.INFOINTEGER = 1 THEN 1 WHEN "
                      "S13.INFOINTEGER = 0 THEN 0 END)",
               .caption = "Rodzaj źródła"_w,
               .description = "Rodzaj źródła szansy wg oznaczenia w słowniku źródeł. Puste = brak źródła albo "
                              "źródło nieoznaczone."_w,
               .allowed_values = "0=pasywne,1=aktywne"});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta głównego - filtruj po NIM, nie po nazwie. "
                              "Identyfikator konkretnej firmy znajdziesz w widoku \"kontrahenci\". Projekt może "
                              "mieć też kontrahentów powiązanych - szukaj ich przez SZUKAJKONTRAHENTA."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta głównego."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa kontrahenta głównego."_w);
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta głównego."_w});
    AddCol(v, {.key = "IDMANAGERAKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "K.IDMANAGERA",
               .caption = "ID opiekuna kontrahenta",
               .description = "Surowe ID opiekuna KONTRAHENTA głównego - to inna osoba niż prowadzący projekt "
                              "(IDMANAGERA)."_w});
    AddCol(v, {.key = "KONTRAHENTTYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S11",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S11.NAZWA",
               .caption = "Kontrahent - typ",
               .description = "Typ kontrahenta głównego (słownik)."_w});
    AddCol(v, {.key = "KONTRAHENTSTATUS",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S10",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S10.NAZWA",
               .caption = "Kontrahent - status",
               .description = "Status kontrahenta głównego (słownik)."_w});
    AddCol(v, {.key = "KONTRAHENTZRODLOKONTAKTU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S9",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S9.NAZWA",
               .caption = "Kontrahent - źródło"_w,
               .description = "Źródło pozyskania KONTRAHENTA (słownik). Nie myl ze źródłem szansy (ZRODLO)."_w});
    AddCol(v, {.key = "KONTRAHENTPODGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S12",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S12.NAZWA",
               .caption = "Kontrahent - podgrupa",
               .description = "Podgrupa kontrahenta głównego (słownik)."_w});
    AddCol(v, {.key = "IDADRESATA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID osoby kontaktowej",
               .description = "Surowy identyfikator osoby kontaktowej projektu."});
    AddCol(v, {.key = "KONTAKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KO.KONTAKT",
               .caption = "Osoba kontaktowa",
               .description = "Główna osoba kontaktowa projektu po stronie klienta. Projekt może mieć też osoby "
                              "powiązane - szukaj ich przez SZUKAJOSOBY."_w});
    AddCol(v, {.key = "KONTAKTTELEFONKOMORKOWY",
               .type = ft::kString,
               .max_length = 20,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "KO.TELEFONKOMORKOWY",
               .caption = "Osoba - telefon komórkowy"_w,
               .description = "Telefon komórkowy osoby kontaktowej."_w});
    AddCol(v, {.key = "KONTAKTEMAIL",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "KO.EMAIL",
               .caption = "Osoba - e-mail",
               .description = "Adres e-mail osoby kontaktowej."});
    AddCol(v, {.key = "ADRES",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Adres",
               .description = "Adres realizacji projektu (ulica, numer)."});
    AddCol(v, {.key = "KODPOCZTOWY",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Kod pocztowy",
               .description = "Kod pocztowy adresu projektu, w formacie 00-000."});
    AddCol(v, {.key = "IDMIASTO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID miasta",
               .description = "Surowy identyfikator miasta ze słownika."_w});
    AddCol(v, {.key = "MIASTO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S5",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S5.NAZWA",
               .caption = "Miasto",
               .description = "Miasto realizacji projektu."});
    AddCol(v, {.key = "IDWOJEWODZTWO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID województwa"_w,
               .description = "Surowy identyfikator województwa ze słownika."_w});
    AddCol(v, {.key = "WOJEWODZTWO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S7",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S7.NAZWA",
               .caption = "Województwo"_w,
               .description = "Województwo realizacji projektu."_w});
    AddCol(v, {.key = "IDKRAJ",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID państwa"_w,
               .description = "Surowy identyfikator państwa ze słownika."_w});
    AddCol(v, {.key = "PANSTWO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S8.NAZWA",
               .caption = "Państwo"_w,
               .description = "Państwo realizacji projektu."_w});
    AddCol(v, {.key = "LAT",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Szerokość geograficzna"_w,
               .description = "Szerokość geograficzna projektu - tylko gdy wpisana w projekcie."_w});
    AddCol(v, {.key = "LNG",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Długość geograficzna"_w,
               .description = "Długość geograficzna projektu - tylko gdy wpisana w projekcie."_w});
    AddCol(v, {.key = "WWW",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Strona www",
               .description = "Adres strony www projektu."});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("I.UWAGI", kProjektyTextCut, false),
               .caption = "Treść"_w,
               .description = "Treść projektu - opis i notatki wpisane w zakładce \"Treść\" formatki projektu."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "0 = nie, 1 = tak. Znacznik archiwalności. Widok pokazuje domyślnie też archiwalne - "
                              "przy pytaniu o bieżące projekty lub szanse dołóż filtr ARC = 0."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "SZUKAJKONTRAHENTA",
               .type = ft::kString,
               .aliases = "K",
               .flags = "sWoGd",
               .char_case = "Aa",
               .sql = "COALESCE(K.SKROTNAZWY, '') || ' ' || COALESCE(K.PELNANAZWA, '') || ' ' || COALESCE((SELECT "
                      "LIST(K2.SKROTNAZWY || ' ' || K2.PELNANAZWA, ' ')   FROM GRUPYINWESTYCJI GI JOIN KONTRAHENT K2 "
                      "ON K2.ID = GI.IDKONTRAHENTA   WHERE GI.IDINWESTYCJI = I.ID AND GI.USUNIETY = 0), '')",
               .caption = "Szukaj kontrahenta",
               .description = "Wyszukiwanie po kontrahencie - sklejone: skrót i pełna nazwa kontrahenta głównego "
                              "ORAZ wszystkich kontrahentów powiązanych z projektem (tak samo działa filtr "
                              "\"Kontrahent\" w rejestrze). Używaj, gdy użytkownik wskazał firmę z nazwy. Gdy znasz "
                              "ID kontrahenta głównego, filtruj po IDKONTRAHENTA. Dozwolony WYŁĄCZNIE operator "
                              "\"contains\"."_w,
               .allowed_ops = AIDataOpBit(aoContains)});
    AddCol(v, {.key = "SZUKAJOSOBY",
               .type = ft::kString,
               .aliases = "KO",
               .flags = "sWoGd",
               .char_case = "Aa",
               .sql = "COALESCE(KO.KONTAKT, '') || ' ' || COALESCE((SELECT LIST(KO2.KONTAKT, ' ')   FROM "
                      "GRUPYADRESATOW GA JOIN KONTAKTY KO2 ON KO2.ID = GA.IDKONTAKTU   WHERE GA.IDINWESTYCJI = I.ID "
                      "AND GA.USUNIETY = 0), '')",
               .caption = "Szukaj osoby",
               .description = "Wyszukiwanie po osobie kontaktowej - sklejone: główna osoba kontaktowa projektu ORAZ "
                              "wszystkie osoby powiązane z projektem (tak samo działa filtr \"Osoba\" w rejestrze). "
                              "Dozwolony WYŁĄCZNIE operator \"contains\"."_w,
               .allowed_ops = AIDataOpBit(aoContains)});
    v.AddLinkColumn("21", "ID");
    AddSearchCol(v, {"NUMERSTR", "NAZWA"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kTrescProjektu, "I.UWAGI");
    });
}

void RegisterEtapy(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "etapy", "Etapy projektów"_w,
        "inwestycjaetap;etap;etapy;etap projektu;etapy projektów;etapy projektowe;harmonogram;kamień milowy;kamienie "
        "milowe;segment lejka;moje etapy;kto prowadzi etap"_w,
        "Etapy projektów (i szans sprzedaży). Wiersz = jeden etap: nazwa etapu, projekt, do którego należy, "
        "prowadzący etapu i projektu, uprawnieni, terminy planowane i faktyczne, postęp, priorytet, wartość, segment "
        "lejka. Jak w rejestrze etapów, widok NIE zawiera etapów projektów archiwalnych. Dane samego projektu (faza, "
        "wynik, status...) są w widoku \"projekty\" - łącz po IDINWESTYCJA = projekty.ID."_w,
        "INWESTYCJAETAP", "IE", "IE.USUNIETY = 0 AND I.USUNIETY = 0 AND I.ARC = 0", "IE.DATAKONIEC DESC", "");
    v.SetPublic(kPublicRegister);
    v.SetExportRight("p8");
    v.SetPermissionWhere(SQLPrivileges::Where, 22, "IE", 0);
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", true, false, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = I.IDKONTRAHENTA", false, false, "I");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "");
    v.AddTable("OPERATOR", "OE", "OE.ID = IE.IDMANAGERA", false, false, "");
    v.AddTable("OPERATOR", "OI", "OI.ID = I.IDMANAGERA", false, false, "I");
    v.AddTable("OPERATOR", "OW", "OW.ID = IE.IDOPERATORA", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = I.IDTYPINWESTYCJI", false, false, "I");
    v.AddTable("SLOWNIK", "S3", "S3.ID = I.IDMIASTO", false, false, "I");
    v.AddTable("SLOWNIK", "S4", "S4.ID = IE.IDSEGMENTU", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = IES1.INFOINTEGER", false, false, "IES1");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator etapu."_w});
    AddCol(v, {.key = "IDINWESTYCJA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID projektu",
               .description = "Surowy identyfikator projektu, do którego należy etap - filtruj po NIM, nie po "
                              "nazwie. To samo co kolumna ID w widoku \"projekty\"."_w});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu, do którego należy etap."_w});
    AddCol(v, {.key = "PROJEKTNUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.NUMERSTR",
               .caption = "Numer projektu",
               .description = "Pełny numer projektu."_w});
    AddCol(v, {.key = "LP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Lp.",
               .description = "Kolejny numer etapu w ramach projektu."});
    AddCol(v, {.key = "NUMERETAPU",
               .type = ft::kString,
               .max_length = 42,
               .aliases = "I",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(COALESCE(I.NUMERSTR, '') || '/' || COALESCE(CAST(IE.LP AS VARCHAR(11)), ''))",
               .caption = "Nr etapu",
               .description = "Numer etapu w postaci \"numer projektu/Lp.\", tak jak w rejestrze etapów."_w});
    AddCol(v, {.key = "IDTYP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID nazwy etapu",
               .description = "Surowy identyfikator nazwy etapu ze słownika etapów."_w});
    AddCol(v, {.key = "ETAP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "IES1",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "IES1.NAZWA",
               .caption = "Etap",
               .description = "Nazwa etapu ze słownika użytkownika - np. \"Projekt\", \"Montaż\". Ta sama nazwa "
                              "występuje w wielu projektach, więc do identyfikacji konkretnego etapu używaj ID "
                              "albo NUMERETAPU."_w});
    AddCol(v, {.key = "POSTEP",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Postęp (%)"_w,
               .description = "Stopień zaawansowania etapu, 0-100. Etap zakończony = POSTEP = 100, otwarty = "
                              "POSTEP < 100 (tak działa przełącznik \"Zakończone\" w rejestrze)."_w});
    AddCol(v, {.key = "IDPRIORYTET",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Priorytet",
               .description = "Priorytet etapu.",
               .allowed_values = "0=normalny,1=wysoki,2=niski"});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = "p13",
               .char_case = "Aa",
               .caption = "Wartość"_w,
               .description = "Szacunkowa wartość etapu."_w});
    AddCol(v, {.key = "DATASTART",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Rozpoczęcie"_w,
               .description = "Planowany termin rozpoczęcia prac nad etapem."_w});
    AddCol(v, {.key = "DATAKONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Zakończenie"_w,
               .description = "Planowany termin ukończenia etapu - to po nim rozpoznaje się etapy spóźnione "
                              "(termin minął, a POSTEP < 100)."_w});
    AddCol(v, {.key = "TERMINUKONCZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Faktyczne zakończenie"_w,
               .description = "Faktyczna data zakończenia etapu."_w});
    AddCol(v, {.key = "DNIOPOZNIENIA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN IE.TERMINUKONCZENIA IS NULL OR IE.DATAKONIEC IS NULL THEN NULL ELSE "
                      "CAST(IE.TERMINUKONCZENIA - IE.DATAKONIEC AS INTEGER) END)",
               .caption = "Opóźnienie zakończenia (dni)"_w,
               .description = "O ile dni FAKTYCZNE zakończenie etapu przekroczyło planowane. Wartość ujemna = "
                              "przed terminem. Puste, gdy etap nie ma faktycznej daty zakończenia - czy otwarty "
                              "etap jest już po terminie, sprawdź porównując DATAKONIEC z dzisiejszą datą przy "
                              "POSTEP < 100."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data założenia etapu w programie."_w});
    AddCol(v, {.key = "IDMANAGERA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID odpowiedzialnego",
               .description = "Surowe ID operatora odpowiedzialnego za ETAP. Uwaga: przy etapie bywają też osoby "
                              "i grupy uprawnione - do pytania \"moje etapy\" używaj kolumny IDUCZESTNIKA, która "
                              "łapie wszystkie sposoby naraz."_w});
    AddCol(v, {.key = "PROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OE",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OE.IMIE || ' ' || OE.NAZWISKO",
               .caption = "Odpowiedzialny",
               .description = "Operator odpowiedzialny za zarządzanie etapem. Filtr \"eq\" wymaga DOKŁADNIE formy "
                              "\"Imię Nazwisko\"; w razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "IDMANAGERAPROJEKTU",
               .type = ft::kInteger,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.IDMANAGERA",
               .caption = "ID prowadzącego projekt"_w,
               .description = "Surowe ID operatora prowadzącego cały PROJEKT (nie etap)."_w});
    AddCol(v, {.key = "PROJEKTPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OI",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OI.IMIE || ' ' || OI.NAZWISKO",
               .caption = "Projekt - prowadzący"_w,
               .description = "Operator prowadzący cały projekt, do którego należy etap."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wprowadzającego"_w,
               .description = "Surowe ID operatora, który WPISAŁ etap - to nie jest odpowiedzialny."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OW",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OW.IMIE || ' ' || OW.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał etap."_w});
    AddCol(v, {.key = "UPRAWNIENI",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(SELECT CAST(SUBSTRING(LIST(ONAZWA, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
                      "SP_SELUPRAWNIENIETAPU(IE.ID, " +
                      IntToStr(kGrupyEtapu) + "))",
               .caption = "Uprawnieni",
               .description = "Operatorzy i grupy uprawnieni do etapu (zakładka \"Uprawnieni\" formatki etapu), "
                              "po przecinku, przycięte do 1000 znaków. Do pytania \"czyje to etapy\" używaj "
                              "kolumny IDUCZESTNIKA, nie tej."_w});
    AddCol(v, {.key = "IDUCZESTNIKA",
               .type = ft::kInteger,
               .flags = "sWogd",
               .char_case = "Aa",
               .sql = "(IE.IDMANAGERA = #PARAM# OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP UO             WHERE "
                      "UO.IDETAPU = IE.ID AND UO.IDOPERATORA = #PARAM#) OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP "
                      "UG             JOIN GRUPYUZYTKOWNIKOW GU ON GU.IDNAZWY = UG.IDGRUPY AND GU.USUNIETY = "
                      "0             WHERE UG.IDETAPU = IE.ID AND GU.IDUZYTKOWNIKA = #PARAM#))",
               .caption = "Uczestnik (filtr)",
               .description = "Filtr \"czyj to etap\". Podaj ID operatora, a widok zwróci etapy, przy których jest "
                              "on odpowiedzialnym albo uprawnionym - wprost lub przez grupę. Żeby pokazać MOJE "
                              "etapy, pobierz własne ID narzędziem user_get_info i filtruj IDUCZESTNIKA = (to ID). "
                              "Etapy projektów, które prowadzę, to osobne pytanie: IDMANAGERAPROJEKTU = (to ID). "
                              "Dozwolony wyłącznie operator \"eq\"; pole nie wraca w wyniku."_w,
               .allowed_ops = AIDataOpBit(aoEq)});
    AddCol(v, {.key = "IDSEGMENTU",
               .type = ft::kInteger,
               .aliases = "IES1",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "(CASE WHEN IE.IDSEGMENTU > 0 THEN IE.IDSEGMENTU WHEN IE.IDSEGMENTU <= 0 THEN IES1.INFOINTEGER "
                      "END)",
               .caption = "ID segmentu lejka",
               .description = "Efektywny identyfikator segmentu lejka: wpisany w etapie, a gdy nie wpisano - "
                              "domyślny segment przypisany do nazwy etapu (tak filtruje rejestr)."_w});
    AddCol(v, {.key = "SEGMENT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4,S5",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "COALESCE(S4.NAZWA, S5.NAZWA)",
               .caption = "Segment lejka",
               .description = "Umiejscowienie etapu w procesie pracy z projektem / lejku sprzedaży: segment "
                              "wpisany w etapie, a w braku - domyślny segment nazwy etapu."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.IDKONTRAHENTA",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta głównego PROJEKTU - filtruj po NIM, nie po nazwie."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta głównego projektu."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa kontrahenta głównego projektu."_w);
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta głównego projektu."_w});
    AddCol(v, {.key = "IDTYPINWESTYCJI",
               .type = ft::kInteger,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.IDTYPINWESTYCJI",
               .caption = "ID typu projektu",
               .description = "Surowy identyfikator typu projektu."});
    AddCol(v, {.key = "TYPPROJEKTU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Typ projektu",
               .description = "Typ projektu, do którego należy etap (słownik). Czy to projekt, czy szansa "
                              "sprzedaży, sprawdzisz w widoku \"projekty\"."_w});
    AddCol(v, {.key = "PROJEKTDATASTART",
               .type = ft::kDateTime,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.DATASTART",
               .caption = "Projekt - rozpoczęcie"_w,
               .description = "Planowany termin rozpoczęcia projektu."_w});
    AddCol(v, {.key = "PROJEKTDATAKONIEC",
               .type = ft::kDateTime,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.DATAKONIEC",
               .caption = "Projekt - zakończenie"_w,
               .description = "Planowany termin zakończenia projektu."_w});
    AddCol(v, {.key = "PROJEKTDATAWPISU",
               .type = ft::kDateTime,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.DATAWPISU",
               .caption = "Projekt - data wpisu",
               .description = "Data założenia projektu w programie."_w});
    AddCol(v, {.key = "ADRES",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.ADRES",
               .caption = "Projekt - adres",
               .description = "Adres realizacji projektu."});
    AddCol(v, {.key = "KODPOCZTOWY",
               .type = ft::kString,
               .max_length = 10,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.KODPOCZTOWY",
               .caption = "Projekt - kod pocztowy",
               .description = "Kod pocztowy adresu projektu."});
    AddCol(v, {.key = "MIASTO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S3.NAZWA",
               .caption = "Projekt - miasto",
               .description = "Miasto realizacji projektu."});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("IE.UWAGI", kProjektyTextCut, false),
               .caption = "Treść"_w,
               .description = "Treść etapu - opis i notatki wpisane w zakładce \"Treść\" formatki etapu."_w});
    v.AddLinkColumn("22", "ID");
    AddSearchCol(v, {"ETAP", "PROJEKT", "NUMERETAPU"}, "Aa");
    v.SetLabelColumn("ETAP");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kTrescEtapu, "IE.UWAGI");
    });
}

void RegisterInwestycjaTowary(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "inwestycjatowary", "Towary i usługi w projektach"_w,
        "towary projektu;produkty projektu;produkty w projekcie;towary w projekcie;towar w projekcie;powiązane "
        "towary;powiązane produkty;produkty związane z projektem;towary w szansie sprzedaży;usługi w projekcie;towary "
        "etapu;w jakim projekcie jest towar"_w,
        "Towary i usługi powiązane z projektami i szansami sprzedaży (zakładka Towary w kartotece projektu). Wiersz = "
        "jedno powiązanie projekt + towar, opcjonalnie z etapem. UWAGA: powiązanie NIE ma ilości, ceny, rabatu ani "
        "wartości - ceny w widoku to ceny katalogowe z kartoteki towaru. Dane projektu: widok \"projekty\", etapu: "
        "\"etapy\", towaru: \"towary\" (łącz po IDINWESTYCJI / IDETAPU / IDTOWARU)."_w,
        "INWESTYCJATOWARY", "IT", "IT.USUNIETY = 0", "IT.DATADOD DESC", "p21");
    v.SetExportRight("p32");
    // The project's rule over the link's project.
    v.SetPermissionWhere(SQLPrivileges::Where, 21, "I", 0);
    v.AddTable("INWESTYCJA", "I", "I.ID = IT.IDINWESTYCJI", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = IT.IDTOWARU", true, true, "");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = IT.IDETAPU", false, false, "");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "IE");
    v.AddTable("SLOWNIK", "S1", "S1.ID = T.IDJEDNOSTKI", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = T.IDVAT", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = T.IDGRUPYTOWAROWEJ", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "");
    v.AddTable("WALUTY", "W4", "W4.ID = T.IDWALUTY4", false, false, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = IT.IDOPERATORADOD", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = IT.IDOPERATORAMOD", false, false, "");
    v.AddTable("OPERATOR", "OI", "OI.ID = I.IDMANAGERA", false, false, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = I.IDKONTRAHENTA", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator powiązania projekt-towar (nie ID towaru ani projektu)."_w});
    AddCol(v, {.key = "IDINWESTYCJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID projektu",
               .description = "Surowy identyfikator projektu - filtruj po NIM. To samo co ID w widoku \"projekty\"."});
    AddCol(v, {.key = "PROJEKTNUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "I",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "I.NUMERSTR",
               .caption = "Projekt - numer",
               .description = "Pełny numer projektu / szansy sprzedaży."_w});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu / szansy, do którego przypisano towar."_w});
    AddCol(v, {.key = "PROJEKTARC",
               .type = ft::kBoolean,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.ARC",
               .caption = "Projekt archiwalny",
               .description = "Czy projekt jest zarchiwizowany (0 = nie, 1 = tak). Widok pokazuje także "
                              "powiązania z projektami archiwalnymi, jak kartoteka projektu."_w});
    AddCol(v, {.key = "IDMANAGERAPROJEKTU",
               .type = ft::kInteger,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.IDMANAGERA",
               .caption = "ID prowadzącego projekt"_w,
               .description = "Surowe ID operatora prowadzącego projekt."_w});
    AddCol(v, {.key = "PROJEKTPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OI",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OI.IMIE || ' ' || OI.NAZWISKO",
               .caption = "Projekt - prowadzący"_w,
               .description = "Operator prowadzący projekt."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.IDKONTRAHENTA",
               .caption = "ID kontrahenta projektu",
               .description = "Surowe ID kontrahenta głównego projektu (kontrahenci powiązani są w widoku "
                              "\"grupyinwestycji\")."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Kontrahent projektu - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta głównego projektu."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGd", "Kontrahent projektu",
                         "Nazwa kontrahenta głównego projektu."_w);
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID etapu",
               .description = "Surowe ID etapu projektu, do którego przypisano towar (pusty lub <= 0 = bez "
                              "etapu). To samo co ID w widoku \"etapy\"."_w});
    AddCol(v, {.key = "ETAP",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "IE,I,IES1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(IES1.NAZWA)",
               .caption = "Etap",
               .description = "Etap projektu przypisany do towaru, w postaci ustawionej w konfiguracji (szablon "
                              "kolumny Etap)."});
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Surowe ID towaru - to samo co ID w widoku \"towary\"."});
    AddCol(v, {.key = "TOWARKODTOWARU",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "T.KODTOWARU",
               .caption = "Towar - kod",
               .description = "Kod (indeks) towaru - nie kod kreskowy."});
    AddCol(v, {.key = "TOWARKOD",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.KOD",
               .caption = "Towar - kod kreskowy",
               .description = "Główny kod kreskowy towaru."_w});
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.SKROTNAZWY",
               .caption = "Towar - skrót nazwy"_w,
               .description = "Skrócona nazwa towaru."_w});
    AddCol(v, {.key = "TOWARNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "T",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "T.NAZWA",
               .caption = "Towar - nazwa",
               .description = "Pełna nazwa towaru lub usługi."_w});
    AddCol(v, {.key = "TOWARIDRODZAJ",
               .type = ft::kInteger,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "COALESCE(T.IDRODZAJ, -1)",
               .caption = "Towar - rodzaj",
               .description = "Rodzaj pozycji kartoteki towarowej.",
               .allowed_values = "-1=nieokreślony,0=towar,1=usługa,2=produkt,3=koszt,4=opakowanie"_w});
    AddCol(v, {.key = "TOWARJM",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Towar - jednostka miary",
               .description = "Jednostka miary towaru."});
    AddCol(v, {.key = "TOWARVATSTAWKA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Towar - stawka VAT",
               .description = "Stawka VAT z kartoteki towaru."});
    AddCol(v, {.key = "TOWARGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S3.NAZWA",
               .caption = "Towar - grupa towarowa",
               .description = "Grupa towarowa towaru."});
    AddCol(v, {.key = "TOWARPODGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S4.NAZWA",
               .caption = "Towar - podgrupa towarowa",
               .description = "Podgrupa towarowa towaru."});
    AddCol(v, {.key = "TOWARCENA0",
               .type = ft::kFloat,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.CENA0",
               .caption = "Towar - cena detal",
               .description = "Cena KATALOGOWA sprzedaży detal z kartoteki towaru - to NIE jest cena w projekcie "
                              "(powiązanie nie ma ceny). Pozostałe poziomy cen są w widoku \"towary\"."_w});
    AddCol(v, {.key = "TOWARCENA4",
               .type = ft::kFloat,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.CENA4",
               .caption = "Towar - cena D",
               .description = "Cena katalogowa poziomu D, w walucie TOWARWALUTA4SYMBOL."});
    AddCol(v, {.key = "TOWARWALUTA4SYMBOL",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "W4",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "W4.SYMBOL",
               .caption = "Towar - waluta ceny D",
               .description = "Symbol waluty ceny D."});
    AddCol(v, {.key = "TOWARCENAZAKUPU",
               .type = ft::kFloat,
               .aliases = "T",
               .flags = "SWOGd",
               .requires_right = "m18",
               .char_case = "Aa",
               .sql = "T.CENAZAKUPU",
               .caption = "Towar - cena zakupu",
               .description = "Cena zakupu z kartoteki towaru."});
    AddCol(v, {.key = "TOWARILOSC",
               .type = ft::kFloat,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.ILOSC",
               .caption = "Towar - stan",
               .description = "Zbiorczy (dla całej firmy) stan ilościowy towaru - NIE jest to ilość w projekcie."_w});
    AddCol(v, {.key = "TOWARARC",
               .type = ft::kBoolean,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.ARC",
               .caption = "Towar archiwalny",
               .description = "Czy towar jest archiwalny (0 = nie, 1 = tak)."});
    AddCol(v, {.key = "TOWARUSUNIETY",
               .type = ft::kBoolean,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.USUNIETY",
               .caption = "Towar usunięty"_w,
               .description = "Czy towar usunięto z kartoteki (0 = nie, 1 = tak) - kartoteka projektu takich "
                              "powiązań nie ukrywa."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data powiązania"_w,
               .description = "Kiedy towar został powiązany z projektem."_w});
    AddCol(v, {.key = "IDOPERATORADOD",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wiążącego"_w,
               .description = "Surowe ID operatora, który powiązał towar z projektem."_w});
    AddCol(v, {.key = "OPERATORDOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Powiązał"_w,
               .description = "Operator, który powiązał towar z projektem."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Ostatnia zmiana powiązania (np. zmiana towaru lub etapu)."_w});
    AddCol(v, {.key = "IDOPERATORAMOD",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID modyfikującego"_w,
               .description = "Surowe ID operatora ostatniej zmiany powiązania."_w});
    AddCol(v, {.key = "OPERATORMOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Zmodyfikował"_w,
               .description = "Operator ostatniej zmiany powiązania."_w});
    v.AddLinkColumn("96", "ID");
    AddSearchCol(v, {"PROJEKTNUMERSTR", "PROJEKT", "TOWARKODTOWARU", "TOWARKOD", "TOWARSKROTNAZWY", "TOWARNAZWA"},
                 "Aa");
    v.SetLabelColumn("TOWARNAZWA");
    v.SetPrepareProc(AIDataPrepareEtapColumn);
}

void RegisterGrupyInwestycji(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "grupyinwestycji", "Kontrahenci projektów"_w,
        "kontrahenci projektu;kontrahenci w projekcie;kontrahent w projekcie;powiązani kontrahenci;kontrahenci "
        "powiązani z projektem;uczestnicy projektu;rola kontrahenta;role w projekcie;podwykonawca;wykonawca;inwestor;"
        "kontrahenci szansy sprzedaży;w jakich projektach jest kontrahent"_w,
        "Kontrahenci powiązani z projektami i szansami sprzedaży (zakładka Kontrahenci w kartotece projektu): który "
        "kontrahent, w jakiej roli, w którym etapie, od kiedy. Wiersz = jedno powiązanie. UWAGA: kontrahent GŁÓWNY "
        "projektu nie ma tu wiersza - jest w widoku \"projekty\" (KONTRAHENT); pytanie \"kto uczestniczy w "
        "projekcie\" wymaga obu widoków. Dane kontrahenta: widok \"kontrahenci\" (IDKONTRAHENTA), projektu: "
        "\"projekty\" (IDINWESTYCJI), etapu: \"etapy\"."_w,
        "GRUPYINWESTYCJI", "GI", "GI.USUNIETY = 0", "GI.DATAWPISU DESC", "p30");
    v.SetExportRight("p7");
    v.SetPermissionWhere(GrupyInwestycjiWhere, 13, "GI", 0);
    v.AddTable("INWESTYCJA", "I", "I.ID = GI.IDINWESTYCJI", true, true, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = GI.IDKONTRAHENTA", true, true, "");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = GI.IDETAPU", false, false, "");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "IE");
    v.AddTable("SLOWNIK", "S6", "S6.ID = IE.IDSEGMENTU", false, false, "IE");
    v.AddTable("SLOWNIK", "S4", "S4.ID = GI.IDROLI", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = K.IDMIASTO", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = K.IDTYPKONTRAHENTA", false, false, "");
    v.AddTable("SLOWNIK", "S7", "S7.ID = K.IDWOJEWODZTWO", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = K.STATUS", false, false, "");
    v.AddTable("OPERATOR", "O1", "O1.ID = GI.IDWPROWADZAJACEGO", false, false, "");
    v.AddTable("OPERATOR", "O2", "O2.ID = GI.IDOPERATORAETAP", false, false, "");
    v.AddTable("OPERATOR", "O3", "O3.ID = K.IDMANAGERA", false, false, "");
    v.AddTable("OPERATOR", "OI", "OI.ID = I.IDMANAGERA", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator powiązania kontrahent-projekt (nie ID kontrahenta ani "
                              "projektu)."_w});
    AddCol(v, {.key = "IDINWESTYCJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID projektu",
               .description = "Surowe ID projektu - filtruj po NIM. To samo co ID w widoku \"projekty\"."});
    AddCol(v, {.key = "PROJEKTNUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "I",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "I.NUMERSTR",
               .caption = "Projekt - numer",
               .description = "Pełny numer projektu / szansy sprzedaży."_w});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu / szansy, z którym powiązano kontrahenta."_w});
    AddCol(v, {.key = "PROJEKTARC",
               .type = ft::kBoolean,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.ARC",
               .caption = "Projekt archiwalny",
               .description = "Czy projekt jest zarchiwizowany (0 = nie, 1 = tak)."});
    AddCol(v, {.key = "IDMANAGERAPROJEKTU",
               .type = ft::kInteger,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "I.IDMANAGERA",
               .caption = "ID prowadzącego projekt"_w,
               .description = "Surowe ID operatora prowadzącego projekt."_w});
    AddCol(v, {.key = "PROJEKTPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OI",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OI.IMIE || ' ' || OI.NAZWISKO",
               .caption = "Projekt - prowadzący"_w,
               .description = "Operator prowadzący projekt."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID kontrahenta",
               .description = "Surowe ID powiązanego kontrahenta - filtruj po NIM. To samo co ID w widoku "
                              "\"kontrahenci\"."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy powiązanego kontrahenta."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa powiązanego kontrahenta."_w);
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.PELNANAZWA",
               .caption = "Kontrahent - pełna nazwa"_w,
               .description = "Pełna nazwa powiązanego kontrahenta."_w});
    AddCol(v, {.key = "KONTRAHENTNIP",
               .type = ft::kString,
               .max_length = 20,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "Aa",
               .normalize_func = "FN_UPROSCNIP",
               .sql = "K.PROSTYNIP",
               .caption = "Kontrahent - NIP",
               .description = "NIP powiązanego kontrahenta. Porównanie odporne na myślniki i spacje."_w});
    AddCol(v, {.key = "KONTRAHENTMIASTO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Kontrahent - miasto",
               .description = "Miasto kontrahenta."});
    AddCol(v, {.key = "KONTRAHENTWOJEWODZTWO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S7",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S7.NAZWA",
               .caption = "Kontrahent - województwo"_w,
               .description = "Województwo kontrahenta."_w});
    AddCol(v, {.key = "KONTRAHENTTYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S2.NAZWA",
               .caption = "Kontrahent - typ",
               .description = "Typ kontrahenta ze słownika."_w});
    AddCol(v, {.key = "KONTRAHENTSTATUS",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S8.NAZWA",
               .caption = "Kontrahent - status",
               .description = "Status kontrahenta ze słownika (np. klient, potencjalny)."_w});
    AddCol(v, {.key = "IDMANAGERAKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "K.IDMANAGERA",
               .caption = "ID opiekuna kontrahenta",
               .description = "Surowe ID operatora opiekuna kontrahenta."});
    AddCol(v, {.key = "KONTRAHENTPROWADZACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O3.IMIE || ' ' || O3.NAZWISKO",
               .caption = "Kontrahent - opiekun",
               .description = "Operator prowadzący kontrahenta."_w});
    AddCol(v, {.key = "IDROLI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID roli",
               .description = "Surowe ID roli kontrahenta w projekcie (słownik ról)."_w});
    AddCol(v, {.key = "ROLA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S4.NAZWA",
               .caption = "Rola w projekcie",
               .description = "Rola kontrahenta w projekcie ze słownika (np. inwestor, wykonawca, podwykonawca). "
                              "Puste = bez roli."_w});
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID etapu",
               .description = "Surowe ID etapu projektu, w którym jest kontrahent (pusty lub <= 0 = brak). To "
                              "samo co ID w widoku \"etapy\"."_w});
    AddCol(v, {.key = "ETAP",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "IE,I,IES1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(IES1.NAZWA)",
               .caption = "Etap projektu",
               .description = "Etap projektu przypisany kontrahentowi, w postaci ustawionej w konfiguracji (szablon "
                              "kolumny Etap)."});
    AddCol(v, {.key = "SEGMENTLEJKA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S6",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S6.NAZWA",
               .caption = "Segment lejka",
               .description = "Segment lejka sprzedaży wynikający z etapu."_w});
    AddCol(v, {.key = "DATAETAP",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("GI.DATAETAP"),
               .caption = "Data przejścia do etapu"_w,
               .description = "Kiedy kontrahent trafił do bieżącego etapu (puste = brak)."_w});
    AddCol(v, {.key = "USTAWILETAP",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O2.IMIE || ' ' || O2.NAZWISKO",
               .caption = "Ustawił etap"_w,
               .description = "Operator, który ustawił etap."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data przystąpienia"_w,
               .description = "Kiedy kontrahent został powiązany z projektem."_w});
    AddCol(v, {.key = "IDWPROWADZAJACEGO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wiążącego"_w,
               .description = "Surowe ID operatora, który powiązał kontrahenta z projektem."_w});
    AddCol(v, {.key = "WPROWADZAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O1.IMIE || ' ' || O1.NAZWISKO",
               .caption = "Związał z projektem"_w,
               .description = "Operator, który powiązał kontrahenta z projektem."_w});
    // A link row opens its project.
    v.AddLinkColumn("21", "IDINWESTYCJI");
    AddSearchCol(v, {"PROJEKTNUMERSTR", "PROJEKT", "KONTRAHENTSKROTNAZWY", "KONTRAHENTPELNANAZWA", "ROLA"}, "Aa");
    v.SetLabelColumn("KONTRAHENTSKROTNAZWY");
    v.SetPrepareProc(AIDataPrepareEtapColumn);
}

}  // namespace

AnsiString GrupyInwestycjiWhere(int, const IKontekstOperatora& context, std::string_view, int mode) {
    return "(" + SQLPrivileges::Where(21, context, "I", mode) + ") AND (" +
           SQLPrivileges::Where(25, context, "K", mode) + ")";
}

void RegisterProjektyViews(TAIDataViewRegistry& registry) {
    RegisterProjekty(registry);
    RegisterEtapy(registry);
    RegisterInwestycjaTowary(registry);
    RegisterGrupyInwestycji(registry);
}

}  // namespace orvix
