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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator projektu / szansy."_w);
    AddCol(v, "NUMERSTR", ft::kString, 30, "", "SWOGD", "", "Aa", "", "", "Numer",
           "Pełny numer projektu / szansy, np. taki jak na wydrukach."_w);
    AddCol(v, "NUMER", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Numer (liczbowy)",
           "Liczbowa część numeru, nadawana kolejno. Do identyfikacji używaj NUMERSTR."_w);
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "AA", "", "", "Nazwa",
           "Nazwa projektu / szansy sprzedaży."_w);
    AddCol(v, "IDTYPINWESTYCJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID typu",
           "Surowy identyfikator typu ze słownika typów projektów."_w);
    AddCol(v, "TYP", ft::kString, 80, "S1", "SWOGD", "", "AA", "", "S1.NAZWA", "Typ",
           "Typ projektu / szansy ze słownika użytkownika. Typ decyduje, czy rekord jest projektem, szansą, czy "
           "jednym i drugim - patrz JESTPROJEKTEM / JESTSZANSA."_w);
    AddCol(v, "JESTPROJEKTEM", ft::kBoolean, 0, "S1", "SWOGd", "", "Aa", "",
           "(CASE WHEN (COALESCE(S1.INFOINTEGER, -1) = -1 OR FN_BITGET(S1.INFOINTEGER, 0) = 1) THEN 1 ELSE 0 END)",
           "Jest projektem",
           "0 = nie, 1 = tak. Czy rekord pojawia się w rejestrze \"Projekty\" (wg typu). Rekord może mieć "
           "jednocześnie JESTPROJEKTEM = 1 i JESTSZANSA = 1."_w,
           "0,1");
    AddCol(v, "JESTSZANSA", ft::kBoolean, 0, "S1", "SWOGD", "", "Aa", "",
           "(CASE WHEN (COALESCE(S1.INFOINTEGER, -1) = -1 OR FN_BITGET(S1.INFOINTEGER, 1) = 1) THEN 1 ELSE 0 END)",
           "Jest szansą sprzedaży"_w,
           "0 = nie, 1 = tak. Czy rekord pojawia się w rejestrze \"Szanse sprzedaży\" (wg typu). Pytanie o szanse "
           "sprzedaży / lejek / okazje = filtr JESTSZANSA = 1. Rekord może mieć jednocześnie JESTPROJEKTEM = 1 i "
           "JESTSZANSA = 1."_w,
           "0,1");
    AddCol(v, "STATUS", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Status",
           "Status projektu. To NIE jest informacja o zakończeniu - o tym mówią kolumny ZAKONCZONY / WTRAKCIE "
           "(postęp), a o wyniku szansy STATUSSZANSY."_w,
           "0=aktywny,1=zawieszony,2=reaktywowany,3=zaprzestany");
    AddCol(v, "PRIORYTET", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Priorytet", "Priorytet projektu.",
           "0=normalny,1=wysoki,2=niski");
    AddCol(v, "IDMANAGERA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID prowadzącego"_w,
           "Surowe ID operatora prowadzącego projekt - filtruj po TYM polu, nie po nazwisku. Żeby pokazać \"moje "
           "projekty\"/\"moje szanse\", pobierz własne ID narzędziem user_get_info i filtruj IDMANAGERA = (to ID). "
           "Nie myl z IDOPERATORA (kto rekord wpisał)."_w);
    AddCol(v, "PROWADZACY", ft::kString, 121, "O2", "SWOGD", "", "Aa", "", "O2.IMIE || ' ' || O2.NAZWISKO",
           "Prowadzący"_w,
           "Operator prowadzący cały projekt / szansę. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; gdy nie "
           "masz pewności co do zapisu, filtruj operatorem \"contains\" po samym nazwisku."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wprowadzającego"_w,
           "Surowe ID operatora, który WPISAŁ rekord do programu. To nie jest prowadzący - \"mój projekt\" to "
           "IDMANAGERA."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "O1", "SWOGd", "", "Aa", "", "O1.IMIE || ' ' || O1.NAZWISKO",
           "Wprowadzający"_w,
           "Operator, który wpisał rekord. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; w razie wątpliwości "
           "użyj \"contains\" po nazwisku."_w);
    AddCol(v, "DATASTART", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Rozpoczęcie"_w,
           "Planowany termin rozpoczęcia."_w);
    AddCol(v, "DATAKONIEC", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Zakończenie"_w,
           "Planowany termin zakończenia (dla szansy - spodziewana data decyzji). Faktyczne zakończenie jest w "
           "TERMINUKONCZENIA."_w);
    AddCol(v, "TERMINUKONCZENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Faktyczne zakończenie"_w,
           "Faktyczna data zakończenia. Puste = jeszcze nie zakończono (albo nikt tej daty nie wpisał)."_w);
    AddCol(v, "DNIOPOZNIENIA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN I.TERMINUKONCZENIA IS NULL OR I.DATAKONIEC IS NULL THEN NULL ELSE CAST(I.TERMINUKONCZENIA - "
           "I.DATAKONIEC AS INTEGER) END)",
           "Opóźnienie zakończenia (dni)"_w,
           "O ile dni FAKTYCZNE zakończenie (TERMINUKONCZENIA) przekroczyło planowane (DATAKONIEC). Wartość ujemna = "
           "zakończono przed terminem. Puste, gdy projekt nie ma faktycznej daty zakończenia - dla projektów w toku "
           "ta kolumna NIE mówi, czy termin już minął (to sprawdź porównując DATAKONIEC z dzisiejszą datą przy "
           "WTRAKCIE = 1)."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data założenia rekordu w programie."_w);
    AddCol(v, "POSTEP", ft::kInteger, 0, "", "SWOGD", "", "Aa", "",
           "(CASE WHEN I.POSTEP >= 0 THEN I.POSTEP ELSE 0 END)", "Postęp (%)"_w,
           "Postęp projektu w procentach 0-100, liczony automatycznie jako średnia postępów jego etapów. Do pytań "
           "\"zakończone / w toku\" używaj kolumn ZAKONCZONY / WTRAKCIE - uwzględniają też postęp serwisowy."_w);
    AddCol(v, "POSTEPSERWISOWY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN I.POSTEPSERWISOWY >= 0 THEN I.POSTEPSERWISOWY ELSE 0 END)", "Postęp serwisowy (%)"_w,
           "Postęp części serwisowej w procentach 0-100 - średnia postępów etapów serwisowych."_w);
    AddCol(v, "ZAKONCZONY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN   (   (I.POSTEP = 100)  OR   (I.POSTEPSERWISOWY = 100)  ) THEN 1 ELSE 0 END)", "Zakończony"_w,
           "0 = nie, 1 = tak. Tak program rozumie \"zakończone\" (przełącznik w rejestrze): postęp albo postęp "
           "serwisowy = 100. UWAGA: to nie jest dokładna odwrotność WTRAKCIE - projekt zakończony handlowo, ale nie "
           "serwisowo, ma obie wartości = 1."_w,
           "0,1");
    AddCol(
        v, "WTRAKCIE", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "",
        "(CASE WHEN   (   (I.POSTEP BETWEEN 0 AND 99)  OR   (I.POSTEPSERWISOWY BETWEEN 0 AND 99)  ) THEN 1 ELSE 0 END)",
        "W trakcie",
        "0 = nie, 1 = tak. Tak program rozumie \"niezakończone\" (przełącznik w rejestrze): postęp albo postęp "
        "serwisowy w przedziale 0-99. Pytanie o projekty otwarte / w toku = filtr WTRAKCIE = 1."_w,
        "0,1");
    AddCol(v, "IDFAZA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID fazy",
           "Surowy identyfikator fazy ze słownika faz."_w);
    AddCol(v, "FAZA", ft::kString, 80, "S4", "SWOGD", "", "AA", "", "S4.NAZWA", "Faza",
           "Faza projektu / etap lejka sprzedaży ze słownika użytkownika. Faza może mieć przypisane domyślne "
           "prawdopodobieństwo sukcesu."_w);
    AddCol(v, "IDPRODUKT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID produktu",
           "Surowy identyfikator produktu ze słownika produktów."_w);
    AddCol(v, "PRODUKT", ft::kString, 80, "S3", "SWOGd", "", "AA", "", "S3.NAZWA", "Produkt",
           "Produkt, którego dotyczy projekt / szansa (słownik)."_w);
    AddCol(v, "PRODUKTOPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "I.PRODUKT", "Opis produktu",
           "Dowolny opis produktu wpisany ręcznie."_w);
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGD", "p13", "Aa", "", "", "Wartość"_w,
           "Szacunkowa wartość projektu / szansy w walucie z kolumny WALUTAKOD (nie zawsze PLN - przy sumowaniu "
           "grupuj po walucie)."_w);
    AddCol(v, "WARTOSCWAZNA", ft::kFloat, 0, "", "SWOGd", "p13", "Aa", "", "(I.WARTOSC * I.PRAWDOPODOBIENSTWO)",
           "Wartość ważona"_w,
           "Wartość pomnożona przez prawdopodobieństwo sukcesu - \"ważony lejek\". Ta sama waluta co WARTOSC."_w);
    AddCol(v, "PRAWDOPODOBIENSTWO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "(I.PRAWDOPODOBIENSTWO * 100)",
           "Prawdopodobieństwo (%)"_w, "Prawdopodobieństwo sukcesu szansy w procentach 0-100."_w);
    AddCol(v, "IDWALUTY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID waluty",
           "Surowy identyfikator waluty wartości."_w);
    AddCol(v, "WALUTAKOD", ft::kString, 3, "W", "SWOGd", "", "Aa", "", "W.KOD", "Waluta",
           "Kod waluty wartości, np. PLN, EUR."_w);
    AddCol(v, "WALUTASYMBOL", ft::kString, 3, "W", "SWOGd", "", "Aa", "", "W.SYMBOL", "Waluta (symbol)",
           "Symbol waluty, np. zł, €."_w);
    AddCol(v, "IDWYNIK", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wyniku",
           "Surowy identyfikator wyniku ze słownika wyników. Wartość <= 0 = szansa jeszcze bez wyniku."_w);
    AddCol(v, "WYNIK", ft::kString, 80, "S6", "SWOGd", "", "AA", "", "S6.NAZWA", "Wynik",
           "Wynik szansy ze słownika (np. konkretny powód wygranej / przegranej). Do pytania \"wygrane / przegrane / "
           "otwarte\" używaj STATUSSZANSY."_w);
    AddCol(v, "WYNIKOPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Opis wyniku",
           "Dowolny opis wyniku wpisany ręcznie."_w);
    AddCol(
        v, "STATUSSZANSY", ft::kInteger, 0, "S6", "SWOGD", "", "Aa", "",
        "(CASE WHEN COALESCE(I.IDWYNIK, -1) <= 0 THEN 0 WHEN S6.INFOINTEGER = 1 THEN 1 WHEN S6.INFOINTEGER = 0 THEN 2 "
        "END)",
        "Status szansy",
        "Czy szansa jest otwarta, wygrana czy przegrana - dokładnie tak liczy to program (kolumna \"Status "
        "szansy\" i filtr w rejestrze szans): brak wyniku = otwarta, a wynik ze słownika jest oznaczony jako "
        "sukces albo porażka. Puste = wynik wpisany, ale nieoznaczony w słowniku."_w,
        "0=otwarta,1=sukces,2=porażka"_w);
    AddCol(v, "IDZRODLO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID źródła"_w,
           "Surowy identyfikator źródła szansy ze słownika źródeł."_w);
    AddCol(v, "ZRODLO", ft::kString, 80, "S13", "SWOGd", "", "AA", "", "S13.NAZWA", "Źródło"_w,
           "Skąd pochodzi szansa sprzedaży (słownik źródeł)."_w);
    AddCol(v, "ZRODLOOPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Opis źródła"_w,
           "Dowolny opis źródła wpisany ręcznie."_w);
    AddCol(v, "RODZAJZRODLA", ft::kInteger, 0, "S13", "SWOGd", "", "Aa", "",
           "(CASE WHEN COALESCE(I.IDZRODLO, -1) <= 0 THEN NULL WHEN S13.INFOINTEGER = 1 THEN 1 WHEN S13.INFOINTEGER = "
           "0 THEN 0 END)",
           "Rodzaj źródła"_w,
           "Rodzaj źródła szansy wg oznaczenia w słowniku źródeł. Puste = brak źródła albo źródło nieoznaczone."_w,
           "0=pasywne,1=aktywne");
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID kontrahenta",
           "Surowy identyfikator kontrahenta głównego - filtruj po NIM, nie po nazwie. Identyfikator konkretnej firmy "
           "znajdziesz w widoku \"kontrahenci\". Projekt może mieć też kontrahentów powiązanych - szukaj ich przez "
           "SZUKAJKONTRAHENTA."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta głównego."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa kontrahenta głównego."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "K", "SWOGd", "", "AA", "", "K.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta głównego."_w);
    AddCol(v, "IDMANAGERAKONTRAHENTA", ft::kInteger, 0, "K", "SWOGd", "", "Aa", "", "K.IDMANAGERA",
           "ID opiekuna kontrahenta",
           "Surowe ID opiekuna KONTRAHENTA głównego - to inna osoba niż prowadzący projekt (IDMANAGERA)."_w);
    AddCol(v, "KONTRAHENTTYP", ft::kString, 80, "S11", "SWOGd", "", "AA", "", "S11.NAZWA", "Kontrahent - typ",
           "Typ kontrahenta głównego (słownik)."_w);
    AddCol(v, "KONTRAHENTSTATUS", ft::kString, 80, "S10", "SWOGd", "", "AA", "", "S10.NAZWA", "Kontrahent - status",
           "Status kontrahenta głównego (słownik)."_w);
    AddCol(v, "KONTRAHENTZRODLOKONTAKTU", ft::kString, 80, "S9", "SWOGd", "", "AA", "", "S9.NAZWA",
           "Kontrahent - źródło"_w, "Źródło pozyskania KONTRAHENTA (słownik). Nie myl ze źródłem szansy (ZRODLO)."_w);
    AddCol(v, "KONTRAHENTPODGRUPA", ft::kString, 80, "S12", "SWOGd", "", "AA", "", "S12.NAZWA", "Kontrahent - podgrupa",
           "Podgrupa kontrahenta głównego (słownik)."_w);
    AddCol(v, "IDADRESATA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID osoby kontaktowej",
           "Surowy identyfikator osoby kontaktowej projektu.");
    AddCol(v, "KONTAKT", ft::kString, 80, "KO", "SWOGd", "", "AA", "", "KO.KONTAKT", "Osoba kontaktowa",
           "Główna osoba kontaktowa projektu po stronie klienta. Projekt może mieć też osoby powiązane - szukaj ich "
           "przez SZUKAJOSOBY."_w);
    AddCol(v, "KONTAKTTELEFONKOMORKOWY", ft::kString, 20, "KO", "SWOGd", "", "Aa", "", "KO.TELEFONKOMORKOWY",
           "Osoba - telefon komórkowy"_w, "Telefon komórkowy osoby kontaktowej."_w);
    AddCol(v, "KONTAKTEMAIL", ft::kString, 80, "KO", "SWOGd", "", "Aa", "", "KO.EMAIL", "Osoba - e-mail",
           "Adres e-mail osoby kontaktowej.");
    AddCol(v, "ADRES", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Adres",
           "Adres realizacji projektu (ulica, numer).");
    AddCol(v, "KODPOCZTOWY", ft::kString, 10, "", "SWOGd", "", "Aa", "", "", "Kod pocztowy",
           "Kod pocztowy adresu projektu, w formacie 00-000.");
    AddCol(v, "IDMIASTO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID miasta",
           "Surowy identyfikator miasta ze słownika."_w);
    AddCol(v, "MIASTO", ft::kString, 80, "S5", "SWOGd", "", "AA", "", "S5.NAZWA", "Miasto",
           "Miasto realizacji projektu.");
    AddCol(v, "IDWOJEWODZTWO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID województwa"_w,
           "Surowy identyfikator województwa ze słownika."_w);
    AddCol(v, "WOJEWODZTWO", ft::kString, 80, "S7", "SWOGd", "", "AA", "", "S7.NAZWA", "Województwo"_w,
           "Województwo realizacji projektu."_w);
    AddCol(v, "IDKRAJ", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID państwa"_w,
           "Surowy identyfikator państwa ze słownika."_w);
    AddCol(v, "PANSTWO", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Państwo"_w,
           "Państwo realizacji projektu."_w);
    AddCol(v, "LAT", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", "", "Szerokość geograficzna"_w,
           "Szerokość geograficzna projektu - tylko gdy wpisana w projekcie."_w);
    AddCol(v, "LNG", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", "", "Długość geograficzna"_w,
           "Długość geograficzna projektu - tylko gdy wpisana w projekcie."_w);
    AddCol(v, "WWW", ft::kString, 250, "", "SWOgd", "", "Aa", "", "", "Strona www", "Adres strony www projektu.");
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("I.UWAGI", kProjektyTextCut, false),
           "Treść"_w, "Treść projektu - opis i notatki wpisane w zakładce \"Treść\" formatki projektu."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "0 = nie, 1 = tak. Znacznik archiwalności. Widok pokazuje domyślnie też archiwalne - przy pytaniu o "
           "bieżące projekty lub szanse dołóż filtr ARC = 0."_w,
           "0,1");
    AddCol(
        v, "SZUKAJKONTRAHENTA", ft::kString, 0, "K", "sWoGd", "", "Aa", "",
        "COALESCE(K.SKROTNAZWY, '') || ' ' || COALESCE(K.PELNANAZWA, '') || ' ' || COALESCE((SELECT LIST(K2.SKROTNAZWY "
        "|| ' ' || K2.PELNANAZWA, ' ')   FROM GRUPYINWESTYCJI GI JOIN KONTRAHENT K2 ON K2.ID = GI.IDKONTRAHENTA   "
        "WHERE GI.IDINWESTYCJI = I.ID AND GI.USUNIETY = 0), '')",
        "Szukaj kontrahenta",
        "Wyszukiwanie po kontrahencie - sklejone: skrót i pełna nazwa kontrahenta głównego ORAZ wszystkich "
        "kontrahentów powiązanych z projektem (tak samo działa filtr \"Kontrahent\" w rejestrze). Używaj, gdy "
        "użytkownik wskazał firmę z nazwy. Gdy znasz ID kontrahenta głównego, filtruj po IDKONTRAHENTA. Dozwolony "
        "WYŁĄCZNIE operator \"contains\"."_w,
        "", AIDataOpBit(aoContains));
    AddCol(v, "SZUKAJOSOBY", ft::kString, 0, "KO", "sWoGd", "", "Aa", "",
           "COALESCE(KO.KONTAKT, '') || ' ' || COALESCE((SELECT LIST(KO2.KONTAKT, ' ')   FROM GRUPYADRESATOW GA JOIN "
           "KONTAKTY KO2 ON KO2.ID = GA.IDKONTAKTU   WHERE GA.IDINWESTYCJI = I.ID AND GA.USUNIETY = 0), '')",
           "Szukaj osoby",
           "Wyszukiwanie po osobie kontaktowej - sklejone: główna osoba kontaktowa projektu ORAZ wszystkie osoby "
           "powiązane z projektem (tak samo działa filtr \"Osoba\" w rejestrze). Dozwolony WYŁĄCZNIE operator "
           "\"contains\"."_w,
           "", AIDataOpBit(aoContains));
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator etapu."_w);
    AddCol(v, "IDINWESTYCJA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID projektu",
           "Surowy identyfikator projektu, do którego należy etap - filtruj po NIM, nie po nazwie. To samo co kolumna "
           "ID w widoku \"projekty\"."_w);
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGD", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu, do którego należy etap."_w);
    AddCol(v, "PROJEKTNUMERSTR", ft::kString, 30, "I", "SWOGd", "", "Aa", "", "I.NUMERSTR", "Numer projektu",
           "Pełny numer projektu."_w);
    AddCol(v, "LP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Lp.", "Kolejny numer etapu w ramach projektu.");
    AddCol(v, "NUMERETAPU", ft::kString, 42, "I", "SWOGD", "", "Aa", "",
           "(COALESCE(I.NUMERSTR, '') || '/' || COALESCE(CAST(IE.LP AS VARCHAR(11)), ''))", "Nr etapu",
           "Numer etapu w postaci \"numer projektu/Lp.\", tak jak w rejestrze etapów."_w);
    AddCol(v, "IDTYP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID nazwy etapu",
           "Surowy identyfikator nazwy etapu ze słownika etapów."_w);
    AddCol(v, "ETAP", ft::kString, 80, "IES1", "SWOGD", "", "AA", "", "IES1.NAZWA", "Etap",
           "Nazwa etapu ze słownika użytkownika - np. \"Projekt\", \"Montaż\". Ta sama nazwa występuje w wielu "
           "projektach, więc do identyfikacji konkretnego etapu używaj ID albo NUMERETAPU."_w);
    AddCol(v, "POSTEP", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Postęp (%)"_w,
           "Stopień zaawansowania etapu, 0-100. Etap zakończony = POSTEP = 100, otwarty = POSTEP < 100 (tak działa "
           "przełącznik \"Zakończone\" w rejestrze)."_w);
    AddCol(v, "IDPRIORYTET", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Priorytet", "Priorytet etapu.",
           "0=normalny,1=wysoki,2=niski");
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGd", "p13", "Aa", "", "", "Wartość"_w, "Szacunkowa wartość etapu."_w);
    AddCol(v, "DATASTART", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Rozpoczęcie"_w,
           "Planowany termin rozpoczęcia prac nad etapem."_w);
    AddCol(v, "DATAKONIEC", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Zakończenie"_w,
           "Planowany termin ukończenia etapu - to po nim rozpoznaje się etapy spóźnione (termin minął, a POSTEP < "
           "100)."_w);
    AddCol(v, "TERMINUKONCZENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Faktyczne zakończenie"_w,
           "Faktyczna data zakończenia etapu."_w);
    AddCol(v, "DNIOPOZNIENIA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN IE.TERMINUKONCZENIA IS NULL OR IE.DATAKONIEC IS NULL THEN NULL ELSE CAST(IE.TERMINUKONCZENIA - "
           "IE.DATAKONIEC AS INTEGER) END)",
           "Opóźnienie zakończenia (dni)"_w,
           "O ile dni FAKTYCZNE zakończenie etapu przekroczyło planowane. Wartość ujemna = przed terminem. Puste, gdy "
           "etap nie ma faktycznej daty zakończenia - czy otwarty etap jest już po terminie, sprawdź porównując "
           "DATAKONIEC z dzisiejszą datą przy POSTEP < 100."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data założenia etapu w programie."_w);
    AddCol(v, "IDMANAGERA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID odpowiedzialnego",
           "Surowe ID operatora odpowiedzialnego za ETAP. Uwaga: przy etapie bywają też osoby i grupy uprawnione - do "
           "pytania \"moje etapy\" używaj kolumny IDUCZESTNIKA, która łapie wszystkie sposoby naraz."_w);
    AddCol(v, "PROWADZACY", ft::kString, 121, "OE", "SWOGD", "", "Aa", "", "OE.IMIE || ' ' || OE.NAZWISKO",
           "Odpowiedzialny",
           "Operator odpowiedzialny za zarządzanie etapem. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; w "
           "razie wątpliwości użyj \"contains\" po nazwisku."_w);
    AddCol(v, "IDMANAGERAPROJEKTU", ft::kInteger, 0, "I", "SWOGd", "", "Aa", "", "I.IDMANAGERA",
           "ID prowadzącego projekt"_w, "Surowe ID operatora prowadzącego cały PROJEKT (nie etap)."_w);
    AddCol(v, "PROJEKTPROWADZACY", ft::kString, 121, "OI", "SWOGd", "", "Aa", "", "OI.IMIE || ' ' || OI.NAZWISKO",
           "Projekt - prowadzący"_w, "Operator prowadzący cały projekt, do którego należy etap."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wprowadzającego"_w,
           "Surowe ID operatora, który WPISAŁ etap - to nie jest odpowiedzialny."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OW", "SWOGd", "", "Aa", "", "OW.IMIE || ' ' || OW.NAZWISKO",
           "Wprowadzający"_w, "Operator, który wpisał etap."_w);
    AddCol(v, "UPRAWNIENI", ft::kString, 1000, "", "SWogd", "", "Aa", "",
           "(SELECT CAST(SUBSTRING(LIST(ONAZWA, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
           "SP_SELUPRAWNIENIETAPU(IE.ID, " +
               IntToStr(kGrupyEtapu) + "))",
           "Uprawnieni",
           "Operatorzy i grupy uprawnieni do etapu (zakładka \"Uprawnieni\" formatki etapu), po przecinku, przycięte "
           "do 1000 znaków. Do pytania \"czyje to etapy\" używaj kolumny IDUCZESTNIKA, nie tej."_w);
    AddCol(
        v, "IDUCZESTNIKA", ft::kInteger, 0, "", "sWogd", "", "Aa", "",
        "(IE.IDMANAGERA = #PARAM# OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP UO             WHERE UO.IDETAPU = IE.ID "
        "AND UO.IDOPERATORA = #PARAM#) OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP UG             JOIN GRUPYUZYTKOWNIKOW "
        "GU ON GU.IDNAZWY = UG.IDGRUPY AND GU.USUNIETY = 0             WHERE UG.IDETAPU = IE.ID AND GU.IDUZYTKOWNIKA = "
        "#PARAM#))",
        "Uczestnik (filtr)",
        "Filtr \"czyj to etap\". Podaj ID operatora, a widok zwróci etapy, przy których jest on odpowiedzialnym "
        "albo uprawnionym - wprost lub przez grupę. Żeby pokazać MOJE etapy, pobierz własne ID narzędziem "
        "user_get_info i filtruj IDUCZESTNIKA = (to ID). Etapy projektów, które prowadzę, to osobne pytanie: "
        "IDMANAGERAPROJEKTU = (to ID). Dozwolony wyłącznie operator \"eq\"; pole nie wraca w wyniku."_w,
        "", AIDataOpBit(aoEq));
    AddCol(v, "IDSEGMENTU", ft::kInteger, 0, "IES1", "SWOgd", "", "Aa", "",
           "(CASE WHEN IE.IDSEGMENTU > 0 THEN IE.IDSEGMENTU WHEN IE.IDSEGMENTU <= 0 THEN IES1.INFOINTEGER END)",
           "ID segmentu lejka",
           "Efektywny identyfikator segmentu lejka: wpisany w etapie, a gdy nie wpisano - domyślny segment przypisany "
           "do nazwy etapu (tak filtruje rejestr)."_w);
    AddCol(v, "SEGMENT", ft::kString, 80, "S4,S5", "SWOGd", "", "AA", "", "COALESCE(S4.NAZWA, S5.NAZWA)",
           "Segment lejka",
           "Umiejscowienie etapu w procesie pracy z projektem / lejku sprzedaży: segment wpisany w etapie, a w braku "
           "- domyślny segment nazwy etapu."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "I", "SWOGd", "", "Aa", "", "I.IDKONTRAHENTA", "ID kontrahenta",
           "Surowy identyfikator kontrahenta głównego PROJEKTU - filtruj po NIM, nie po nazwie."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta głównego projektu."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa kontrahenta głównego projektu."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "K", "SWOGd", "", "AA", "", "K.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta głównego projektu."_w);
    AddCol(v, "IDTYPINWESTYCJI", ft::kInteger, 0, "I", "SWOGd", "", "Aa", "", "I.IDTYPINWESTYCJI", "ID typu projektu",
           "Surowy identyfikator typu projektu.");
    AddCol(v, "TYPPROJEKTU", ft::kString, 80, "S1", "SWOGd", "", "AA", "", "S1.NAZWA", "Typ projektu",
           "Typ projektu, do którego należy etap (słownik). Czy to projekt, czy szansa sprzedaży, sprawdzisz w widoku "
           "\"projekty\"."_w);
    AddCol(v, "PROJEKTDATASTART", ft::kDateTime, 0, "I", "SWOGd", "", "Aa", "", "I.DATASTART",
           "Projekt - rozpoczęcie"_w, "Planowany termin rozpoczęcia projektu."_w);
    AddCol(v, "PROJEKTDATAKONIEC", ft::kDateTime, 0, "I", "SWOGd", "", "Aa", "", "I.DATAKONIEC",
           "Projekt - zakończenie"_w, "Planowany termin zakończenia projektu."_w);
    AddCol(v, "PROJEKTDATAWPISU", ft::kDateTime, 0, "I", "SWOGd", "", "Aa", "", "I.DATAWPISU", "Projekt - data wpisu",
           "Data założenia projektu w programie."_w);
    AddCol(v, "ADRES", ft::kString, 250, "I", "SWOGd", "", "AA", "", "I.ADRES", "Projekt - adres",
           "Adres realizacji projektu.");
    AddCol(v, "KODPOCZTOWY", ft::kString, 10, "I", "SWOGd", "", "Aa", "", "I.KODPOCZTOWY", "Projekt - kod pocztowy",
           "Kod pocztowy adresu projektu.");
    AddCol(v, "MIASTO", ft::kString, 80, "S3", "SWOGd", "", "AA", "", "S3.NAZWA", "Projekt - miasto",
           "Miasto realizacji projektu.");
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("IE.UWAGI", kProjektyTextCut, false),
           "Treść"_w, "Treść etapu - opis i notatki wpisane w zakładce \"Treść\" formatki etapu."_w);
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny identyfikator powiązania projekt-towar (nie ID towaru ani projektu)."_w);
    AddCol(v, "IDINWESTYCJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID projektu",
           "Surowy identyfikator projektu - filtruj po NIM. To samo co ID w widoku \"projekty\".");
    AddCol(v, "PROJEKTNUMERSTR", ft::kString, 30, "I", "SWOGD", "", "AA", "", "I.NUMERSTR", "Projekt - numer",
           "Pełny numer projektu / szansy sprzedaży."_w);
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGD", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu / szansy, do którego przypisano towar."_w);
    AddCol(v, "PROJEKTARC", ft::kBoolean, 0, "I", "SWOGd", "", "Aa", "", "I.ARC", "Projekt archiwalny",
           "Czy projekt jest zarchiwizowany (0 = nie, 1 = tak). Widok pokazuje także powiązania z projektami "
           "archiwalnymi, jak kartoteka projektu."_w);
    AddCol(v, "IDMANAGERAPROJEKTU", ft::kInteger, 0, "I", "SWOGd", "", "Aa", "", "I.IDMANAGERA",
           "ID prowadzącego projekt"_w, "Surowe ID operatora prowadzącego projekt."_w);
    AddCol(v, "PROJEKTPROWADZACY", ft::kString, 121, "OI", "SWOGd", "", "Aa", "", "OI.IMIE || ' ' || OI.NAZWISKO",
           "Projekt - prowadzący"_w, "Operator prowadzący projekt."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "I", "SWOGd", "", "Aa", "", "I.IDKONTRAHENTA",
           "ID kontrahenta projektu",
           "Surowe ID kontrahenta głównego projektu (kontrahenci powiązani są w widoku \"grupyinwestycji\")."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Kontrahent projektu - skrót nazwy"_w, "Skrót nazwy kontrahenta głównego projektu."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGd", "Kontrahent projektu",
                         "Nazwa kontrahenta głównego projektu."_w);
    AddCol(v, "IDETAPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID etapu",
           "Surowe ID etapu projektu, do którego przypisano towar (pusty lub <= 0 = bez etapu). To samo co ID w "
           "widoku \"etapy\"."_w);
    AddCol(v, "ETAP", ft::kString, 250, "IE,I,IES1", "SWOGd", "", "Aa", "", "(IES1.NAZWA)", "Etap",
           "Etap projektu przypisany do towaru, w postaci ustawionej w konfiguracji (szablon kolumny Etap).");
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID towaru",
           "Surowe ID towaru - to samo co ID w widoku \"towary\".");
    AddCol(v, "TOWARKODTOWARU", ft::kString, 50, "T", "SWOGD", "", "Aa", "", "T.KODTOWARU", "Towar - kod",
           "Kod (indeks) towaru - nie kod kreskowy.");
    AddCol(v, "TOWARKOD", ft::kString, 50, "T", "SWOGd", "", "Aa", "", "T.KOD", "Towar - kod kreskowy",
           "Główny kod kreskowy towaru."_w);
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót nazwy"_w,
           "Skrócona nazwa towaru."_w);
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGD", "", "AA", "", "T.NAZWA", "Towar - nazwa",
           "Pełna nazwa towaru lub usługi."_w);
    AddCol(v, "TOWARIDRODZAJ", ft::kInteger, 0, "T", "SWOGd", "", "Aa", "", "COALESCE(T.IDRODZAJ, -1)",
           "Towar - rodzaj", "Rodzaj pozycji kartoteki towarowej.",
           "-1=nieokreślony,0=towar,1=usługa,2=produkt,3=koszt,4=opakowanie"_w);
    AddCol(v, "TOWARJM", ft::kString, 80, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Towar - jednostka miary",
           "Jednostka miary towaru.");
    AddCol(v, "TOWARVATSTAWKA", ft::kString, 80, "S2", "SWOGd", "", "Aa", "", "S2.NAZWA", "Towar - stawka VAT",
           "Stawka VAT z kartoteki towaru.");
    AddCol(v, "TOWARGRUPA", ft::kString, 80, "S3", "SWOGd", "", "Aa", "", "S3.NAZWA", "Towar - grupa towarowa",
           "Grupa towarowa towaru.");
    AddCol(v, "TOWARPODGRUPA", ft::kString, 80, "S4", "SWOGd", "", "Aa", "", "S4.NAZWA", "Towar - podgrupa towarowa",
           "Podgrupa towarowa towaru.");
    AddCol(v, "TOWARCENA0", ft::kFloat, 0, "T", "SWOGd", "", "Aa", "", "T.CENA0", "Towar - cena detal",
           "Cena KATALOGOWA sprzedaży detal z kartoteki towaru - to NIE jest cena w projekcie (powiązanie nie ma "
           "ceny). Pozostałe poziomy cen są w widoku \"towary\"."_w);
    AddCol(v, "TOWARCENA4", ft::kFloat, 0, "T", "SWOGd", "", "Aa", "", "T.CENA4", "Towar - cena D",
           "Cena katalogowa poziomu D, w walucie TOWARWALUTA4SYMBOL.");
    AddCol(v, "TOWARWALUTA4SYMBOL", ft::kString, 3, "W4", "SWOGd", "", "AA", "", "W4.SYMBOL", "Towar - waluta ceny D",
           "Symbol waluty ceny D.");
    AddCol(v, "TOWARCENAZAKUPU", ft::kFloat, 0, "T", "SWOGd", "m18", "Aa", "", "T.CENAZAKUPU", "Towar - cena zakupu",
           "Cena zakupu z kartoteki towaru.");
    AddCol(v, "TOWARILOSC", ft::kFloat, 0, "T", "SWOGd", "", "Aa", "", "T.ILOSC", "Towar - stan",
           "Zbiorczy (dla całej firmy) stan ilościowy towaru - NIE jest to ilość w projekcie."_w);
    AddCol(v, "TOWARARC", ft::kBoolean, 0, "T", "SWOGd", "", "Aa", "", "T.ARC", "Towar archiwalny",
           "Czy towar jest archiwalny (0 = nie, 1 = tak).");
    AddCol(v, "TOWARUSUNIETY", ft::kBoolean, 0, "T", "SWOGd", "", "Aa", "", "T.USUNIETY", "Towar usunięty"_w,
           "Czy towar usunięto z kartoteki (0 = nie, 1 = tak) - kartoteka projektu takich powiązań nie ukrywa."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data powiązania"_w,
           "Kiedy towar został powiązany z projektem."_w);
    AddCol(v, "IDOPERATORADOD", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wiążącego"_w,
           "Surowe ID operatora, który powiązał towar z projektem."_w);
    AddCol(v, "OPERATORDOD", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Powiązał"_w, "Operator, który powiązał towar z projektem."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Ostatnia zmiana powiązania (np. zmiana towaru lub etapu)."_w);
    AddCol(v, "IDOPERATORAMOD", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID modyfikującego"_w,
           "Surowe ID operatora ostatniej zmiany powiązania."_w);
    AddCol(v, "OPERATORMOD", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Zmodyfikował"_w, "Operator ostatniej zmiany powiązania."_w);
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny identyfikator powiązania kontrahent-projekt (nie ID kontrahenta ani projektu)."_w);
    AddCol(v, "IDINWESTYCJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID projektu",
           "Surowe ID projektu - filtruj po NIM. To samo co ID w widoku \"projekty\".");
    AddCol(v, "PROJEKTNUMERSTR", ft::kString, 30, "I", "SWOGD", "", "AA", "", "I.NUMERSTR", "Projekt - numer",
           "Pełny numer projektu / szansy sprzedaży."_w);
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGD", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu / szansy, z którym powiązano kontrahenta."_w);
    AddCol(v, "PROJEKTARC", ft::kBoolean, 0, "I", "SWOGd", "", "Aa", "", "I.ARC", "Projekt archiwalny",
           "Czy projekt jest zarchiwizowany (0 = nie, 1 = tak).");
    AddCol(v, "IDMANAGERAPROJEKTU", ft::kInteger, 0, "I", "SWOGd", "", "Aa", "", "I.IDMANAGERA",
           "ID prowadzącego projekt"_w, "Surowe ID operatora prowadzącego projekt."_w);
    AddCol(v, "PROJEKTPROWADZACY", ft::kString, 121, "OI", "SWOGd", "", "Aa", "", "OI.IMIE || ' ' || OI.NAZWISKO",
           "Projekt - prowadzący"_w, "Operator prowadzący projekt."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID kontrahenta",
           "Surowe ID powiązanego kontrahenta - filtruj po NIM. To samo co ID w widoku \"kontrahenci\"."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy powiązanego kontrahenta."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa powiązanego kontrahenta."_w);
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "K", "SWOGd", "", "AA", "", "K.PELNANAZWA",
           "Kontrahent - pełna nazwa"_w, "Pełna nazwa powiązanego kontrahenta."_w);
    AddCol(v, "KONTRAHENTNIP", ft::kString, 20, "K", "SWOGd", "", "Aa", "FN_UPROSCNIP", "K.PROSTYNIP",
           "Kontrahent - NIP", "NIP powiązanego kontrahenta. Porównanie odporne na myślniki i spacje."_w);
    AddCol(v, "KONTRAHENTMIASTO", ft::kString, 80, "S1", "SWOGd", "", "AA", "", "S1.NAZWA", "Kontrahent - miasto",
           "Miasto kontrahenta.");
    AddCol(v, "KONTRAHENTWOJEWODZTWO", ft::kString, 80, "S7", "SWOGd", "", "AA", "", "S7.NAZWA",
           "Kontrahent - województwo"_w, "Województwo kontrahenta."_w);
    AddCol(v, "KONTRAHENTTYP", ft::kString, 80, "S2", "SWOGd", "", "AA", "", "S2.NAZWA", "Kontrahent - typ",
           "Typ kontrahenta ze słownika."_w);
    AddCol(v, "KONTRAHENTSTATUS", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Kontrahent - status",
           "Status kontrahenta ze słownika (np. klient, potencjalny)."_w);
    AddCol(v, "IDMANAGERAKONTRAHENTA", ft::kInteger, 0, "K", "SWOGd", "", "Aa", "", "K.IDMANAGERA",
           "ID opiekuna kontrahenta", "Surowe ID operatora opiekuna kontrahenta.");
    AddCol(v, "KONTRAHENTPROWADZACY", ft::kString, 121, "O3", "SWOGd", "", "Aa", "", "O3.IMIE || ' ' || O3.NAZWISKO",
           "Kontrahent - opiekun", "Operator prowadzący kontrahenta."_w);
    AddCol(v, "IDROLI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID roli",
           "Surowe ID roli kontrahenta w projekcie (słownik ról)."_w);
    AddCol(v, "ROLA", ft::kString, 80, "S4", "SWOGD", "", "AA", "", "S4.NAZWA", "Rola w projekcie",
           "Rola kontrahenta w projekcie ze słownika (np. inwestor, wykonawca, podwykonawca). Puste = bez roli."_w);
    AddCol(v, "IDETAPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID etapu",
           "Surowe ID etapu projektu, w którym jest kontrahent (pusty lub <= 0 = brak). To samo co ID w widoku "
           "\"etapy\"."_w);
    AddCol(v, "ETAP", ft::kString, 250, "IE,I,IES1", "SWOGd", "", "Aa", "", "(IES1.NAZWA)", "Etap projektu",
           "Etap projektu przypisany kontrahentowi, w postaci ustawionej w konfiguracji (szablon kolumny Etap).");
    AddCol(v, "SEGMENTLEJKA", ft::kString, 80, "S6", "SWOGd", "", "AA", "", "S6.NAZWA", "Segment lejka",
           "Segment lejka sprzedaży wynikający z etapu."_w);
    AddCol(v, "DATAETAP", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("GI.DATAETAP"),
           "Data przejścia do etapu"_w, "Kiedy kontrahent trafił do bieżącego etapu (puste = brak)."_w);
    AddCol(v, "USTAWILETAP", ft::kString, 121, "O2", "SWOGd", "", "Aa", "", "O2.IMIE || ' ' || O2.NAZWISKO",
           "Ustawił etap"_w, "Operator, który ustawił etap."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data przystąpienia"_w,
           "Kiedy kontrahent został powiązany z projektem."_w);
    AddCol(v, "IDWPROWADZAJACEGO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wiążącego"_w,
           "Surowe ID operatora, który powiązał kontrahenta z projektem."_w);
    AddCol(v, "WPROWADZAJACY", ft::kString, 121, "O1", "SWOGd", "", "Aa", "", "O1.IMIE || ' ' || O1.NAZWISKO",
           "Związał z projektem"_w, "Operator, który powiązał kontrahenta z projektem."_w);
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
