#include "ai/data/views/AIToolsDataViewPlany.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// The value a plan's basic multiplier is chosen by: its realisation when it has a denominator,
// else its bonus base; and the plan's next threshold above it.
#define ORVIX_PLAN_BASE "(CASE WHEN PL.IDWSKAZNIKAM > 0 OR PL.MIANOWNIK > 0 THEN PL.REALIZACJA ELSE PL.PREMIA END)"
#define ORVIX_NEXT_THRESHOLD                                                                                 \
    "(SELECT MIN(PMX.WARTOSC) FROM PLANY_MNOZNIKI PMX WHERE PMX.IDMNOZNIKA = PL.IDMNOZNIKA AND PMX.WARTOSC " \
    "> " ORVIX_PLAN_BASE ")"
constexpr std::string_view kNextThreshold = ORVIX_NEXT_THRESHOLD;
// A condition's goal and weight: its own when not 0, else the component plan's goal and
// realisation; credited when the component's realisation meets the goal by its relation (none: 0).
#define ORVIX_GOAL "(CASE WHEN PW.CEL = 0 THEN PS.CEL ELSE PW.CEL END)"
#define ORVIX_WEIGHT "(CASE WHEN PW.WAGA = 0 THEN PS.REALIZACJA ELSE PW.WAGA END)"
#define ORVIX_CREDITED                                                                                                 \
    "(PS.IDRELACJI = 0 OR (PS.IDRELACJI = 1 AND PS.REALIZACJA >= " ORVIX_GOAL                                          \
    ") OR (PS.IDRELACJI = 2 AND PS.REALIZACJA <= " ORVIX_GOAL ") OR (PS.IDRELACJI = 3 AND PS.REALIZACJA > " ORVIX_GOAL \
    ") OR (PS.IDRELACJI = 4 AND PS.REALIZACJA < " ORVIX_GOAL ") OR (PS.IDRELACJI = 5 AND PS.REALIZACJA = " ORVIX_GOAL  \
    "))"
constexpr std::string_view kGoal = ORVIX_GOAL;
constexpr std::string_view kWeight = ORVIX_WEIGHT;

AnsiString RelacjaSQL(std::string_view field) {
    return "CASE " + AnsiString(field) +
           " WHEN 1 THEN '>=' WHEN 2 THEN '<=' WHEN 3 THEN '>' WHEN 4 THEN '<' WHEN 5 THEN '=' ELSE 'ND' END";
}

// The aggregate a plan applies to its items, by its function code; another code has none.
AnsiString FunkcjaSQL(std::string_view field) {
    return "CASE " + AnsiString(field) +
           " WHEN 0 THEN 'SUM' WHEN 1 THEN 'AVG' WHEN 2 THEN 'MIN' WHEN 3 THEN 'MAX' WHEN 4 THEN 'CNT' END";
}

void RegisterPlany(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("plany", "Plany i prowizje",
                         "plan;plany;plan sprzedaży;plany sprzedaży;prowizja;prowizje;premia;premie;realizacja "
                         "planu;realizacja;cel;wykonanie planu;kto wykonał plan;konkurs;plany i prowizje;okres "
                         "rozliczeniowy;licznik;mianownik;moje plany"_w,
                         "Plany i prowizje: jeden plan jednej osoby (albo grupy) w jednym okresie, razem z "
                         "ZAPISANYM wynikiem - licznik (wykonanie), mianownik (zakładany plan), realizacja %, cel, "
                         "czy zrealizowany, podstawa premii i premia naliczona. Liczby przelicza program (nie na "
                         "żywo; plan zamrożony nie jest już przeliczany). Plany trwające: BIEZACY = 1; moje plany: "
                         "IDUCZESTNIKA = własne ID. Składniki wyniku (faktury, wpłaty, zadania): widok "
                         "\"planypozycje\"."_w,
                         "PLANY", "PL", "PL.USUNIETY = 0", "PO.DATAOD DESC, PL.ID", "pl0");
    v.AddTable("PLANY_OKRESY", "PO", "PO.ID = PL.IDOKRESU", false, true, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = PL.IDNAZWY", false, false, "");
    v.AddTable("OPERATOR", "O", "O.ID = PL.IDOPERATORA", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = PL.IDTYPU", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = PL.IDGRUPY", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = PL.IDWSKAZNIKAL", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = PL.IDWSKAZNIKAM", false, false, "");
    v.AddTable("SLOWNIK", "S6", "S6.ID = PL.IDWSKAZNIKAP", false, false, "");
    v.AddTable("SLOWNIK", "S7", "S7.ID = PL.IDJM", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = PL.IDMNOZNIKA", false, false, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = PL.IDOPERATORADOD", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = PL.IDOPERATORAMOD", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID planu",
           "Identyfikator planu (to samo co planypozycje.IDPLANU).");
    AddCol(v, "NAZWAPLANU", ft::kString, 80, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Nazwa planu",
           "Nazwa planu ze słownika (np. \"Sprzedaż\"). Ten sam plan występuje osobno dla każdej "
           "osoby i okresu - do porównań osób grupuj po NAZWAPLANU i OKRES."_w);
    AddCol(v, "IDNAZWY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID nazwy planu",
           "Surowy identyfikator nazwy planu ze słownika."_w);
    AddCol(v, "TYP", ft::kString, 80, "S2", "SWOGd", "", "Aa", "", "S2.NAZWA", "Typ planu",
           "Typ planu ze słownika. Plany o tej samej nazwie, typie i okresie tworzą konkurs (miejsce LP)."_w);
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID typu", "Surowy identyfikator typu planu.");
    AddCol(v, "OPIS", ft::kString, 250, "", "SWOgd", "", "Aa", "", "", "Opis",
           "Dodatkowy opis planu wpisany w formatce.");
    AddCol(v, "IDOKRESU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID okresu",
           "Surowy identyfikator okresu planu.");
    AddCol(v, "OKRES", ft::kString, 80, "PO", "SWOGD", "", "Aa", "", "PO.NAZWA", "Okres",
           "Nazwa okresu planu (np. \"2026 Q3\", \"Wrzesień 2026\"). Kilka okresów może trwać naraz."_w);
    AddCol(v, "OKRESOD", ft::kDate, 0, "PO", "SWOGd", "", "Aa", "", "PO.DATAOD", "Okres od",
           "Pierwszy dzień okresu."_w);
    AddCol(v, "OKRESDO", ft::kDate, 0, "PO", "SWOGd", "", "Aa", "", "PO.DATADO", "Okres do",
           "Ostatni dzień okresu (włącznie)."_w);
    AddCol(v, "BIEZACY", ft::kBoolean, 0, "PO", "SWOGd", "", "Aa", "",
           "CASE WHEN PO.DATAOD <= CURRENT_TIMESTAMP AND PO.DATADO >= CAST('TODAY' AS TIMESTAMP) THEN 1 ELSE 0 END",
           "Okres trwa",
           "1 = okres planu trwa dziś. Przy pytaniach \"w tym miesiącu / kwartale / obecnie\" użyj BIEZACY = 1."_w);
    AddCol(
        v, "UPLYNELOPROC", ft::kFloat, 0, "PO", "SWOGd", "", "Aa", "",
        "CASE WHEN CAST('TODAY' AS TIMESTAMP) < PO.DATAOD THEN 0 WHEN CAST('TODAY' AS TIMESTAMP) > PO.DATADO THEN 100 "
        "ELSE ROUND(100.00 * (CAST('TODAY' AS TIMESTAMP) - PO.DATAOD + 1) / (PO.DATADO - PO.DATAOD + 1), 1) END",
        "Upłynęło % okresu"_w,
        "Jaka część okresu minęła (0-100, dni kalendarzowe). Porównaj z REALIZACJA, żeby ocenić "
        "tempo. Wyliczone przez widok, nie przez program."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Surowe ID operatora planu indywidualnego (w planie grupowym <= 0). \"Moje plany\" łącznie "
           "z grupowymi: filtr IDUCZESTNIKA."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "O", "SWOGD", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO", "Operator",
           "Operator realizujący plan indywidualny; pusty w planie grupowym (patrz OPERATORZY). Filtr "
           "\"eq\" wymaga formy \"Imię Nazwisko\"; w razie wątpliwości \"contains\" po nazwisku."_w);
    AddCol(v, "GRUPOWY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "",
           "CASE WHEN EXISTS (SELECT 0 FROM PLANY_OPERATORZY PGX WHERE PGX.IDPLANU = PL.ID) THEN 1 ELSE 0 END",
           "Plan grupowy",
           "1 = plan grupowy (wynik z pozycji wszystkich osób z listy OPERATORZY); 0 = indywidualny."_w);
    AddCol(v, "OPERATORZY", ft::kString, 1000, "", "SwOgd", "", "Aa", "",
           "(SELECT CAST(SUBSTRING(LIST(OGX.IMIE || ' ' || OGX.NAZWISKO, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
           "PLANY_OPERATORZY PGO JOIN OPERATOR OGX ON OGX.ID = PGO.IDOPERATORA WHERE PGO.IDPLANU = PL.ID)",
           "Operatorzy planu grupowego",
           "Osoby planu grupowego (po przecinku); puste dla planu indywidualnego. Do filtrowania po "
           "osobie użyj IDUCZESTNIKA."_w);
    AddCol(v, "IDUCZESTNIKA", ft::kInteger, 0, "", "sWogd", "", "Aa", "",
           "(PL.IDOPERATORA = #PARAM# OR EXISTS (SELECT 1 FROM PLANY_OPERATORZY PUX WHERE PUX.IDPLANU = PL.ID AND "
           "PUX.IDOPERATORA = #PARAM#))",
           "Uczestnik (filtr)",
           "Filtr \"czyj to plan\": podaj ID operatora, a widok zwróci plany, które realizuje "
           "indywidualnie albo jest na liście planu grupowego. Moje plany: pobierz własne ID "
           "narzędziem user_get_info i filtruj IDUCZESTNIKA = (to ID). Tylko do filtrowania."_w,
           "", AIDataOpBit(aoEq));
    AddCol(v, "IDGRUPY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID grupy uprawnionych",
           "Surowe ID grupy użytkowników uprawnionych do danych planu."_w);
    AddCol(v, "GRUPA", ft::kString, 80, "S3", "SWOGd", "", "Aa", "", "S3.NAZWA", "Uprawnieni (grupa)",
           "Grupa osób uprawnionych do podglądu planu (poza operatorem)."_w);
    AddCol(v, "ZAMROZONY", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Zamrożony"_w,
           "1 = plan zamrożony: NIE jest już przeliczany, jego liczby są zatrzymane (zwykle okres rozliczony)."_w);
    AddCol(v, "WSKAZNIKLICZNIKA", ft::kString, 80, "S4", "SWOGd", "", "Aa", "", "S4.NAZWA", "Licznik - wskaźnik"_w,
           "Wskaźnik, z którego liczony jest LICZNIK (np. sprzedaż netto wg pracownika). Pusty = "
           "licznik wpisany ręcznie."_w);
    AddCol(v, "FUNKCJALICZNIKA", ft::kString, 3, "", "SWOGd", "", "Aa", "", FunkcjaSQL("PL.IDFUNKCJIL"),
           "Licznik - funkcja", "Funkcja liczenia licznika po pozycjach.",
           "SUM=suma,AVG=średnia,MIN=minimum,MAX=maksimum,CNT=liczba pozycji"_w);
    AddCol(v, "WSKAZNIKMIANOWNIKA", ft::kString, 80, "S5", "SWOGd", "", "Aa", "", "S5.NAZWA", "Mianownik - wskaźnik"_w,
           "Wskaźnik, z którego liczony jest MIANOWNIK. Pusty = mianownik wpisany ręcznie (zwykle "
           "zakładany plan) albo brak mianownika."_w);
    AddCol(v, "FUNKCJAMIANOWNIKA", ft::kString, 3, "", "SWOGd", "", "Aa", "", FunkcjaSQL("PL.IDFUNKCJIM"),
           "Mianownik - funkcja", "Funkcja liczenia mianownika po pozycjach.",
           "SUM=suma,AVG=średnia,MIN=minimum,MAX=maksimum,CNT=liczba pozycji"_w);
    AddCol(v, "WSKAZNIKPREMII", ft::kString, 80, "S6", "SWOGd", "", "Aa", "", "S6.NAZWA", "Premia - wskaźnik"_w,
           "Wskaźnik, z którego liczona jest PREMIA (podstawa premii). Pusty = wpisana ręcznie."_w);
    AddCol(v, "FUNKCJAPREMII", ft::kString, 3, "", "SWOGd", "", "Aa", "", FunkcjaSQL("PL.IDFUNKCJIP"),
           "Premia - funkcja", "Funkcja liczenia podstawy premii po pozycjach.",
           "SUM=suma,AVG=średnia,MIN=minimum,MAX=maksimum,CNT=liczba pozycji"_w);
    AddCol(v, "JM", ft::kString, 80, "S7", "SWOGd", "", "Aa", "", "S7.NAZWA", "Jednostka",
           "Jednostka miary licznika i mianownika (np. zł, szt.)."_w);
    AddCol(v, "LICZNIK", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Licznik (wykonanie)",
           "Zapisany wynik licznika: ile wykonano (np. suma sprzedaży z faktur w okresie), w JM."_w);
    AddCol(v, "MIANOWNIK", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Mianownik (plan)",
           "Zapisany mianownik: zwykle zakładany plan (cel kwotowy lub ilościowy), w JM. 0 = plan bez "
           "mianownika (rozliczany po premii)."_w);
    AddCol(v, "REALIZACJA", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Realizacja %",
           "Zapisana realizacja w procentach = 100 x LICZNIK / MIANOWNIK; dla planu bez mianownika 0. "
           "O tym, czy plan jest zrealizowany, decyduje ZREALIZOWANY, nie samo porównanie z CEL."_w);
    AddCol(v, "REALIZACJADOCELU", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "ROUND(CASE WHEN PL.CEL = 0 THEN PL.REALIZACJA ELSE 100.00 * PL.REALIZACJA / PL.CEL END, 0)",
           "Realizacja względem celu %"_w,
           "Realizacja przeliczona tak, że 100 = cel osiągnięty (REALIZACJA / CEL x 100, do całości; "
           "przy CEL = 0 równa REALIZACJA) - jak kolumna \"Realizacja 100%\"."_w);
    AddCol(v, "CEL", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Cel %",
           "Minimalna realizacja (w %), której wymaga plan; domyślnie 100. Interpretacja wg RELACJA."_w);
    AddCol(v, "RELACJA", ft::kString, 2, "", "SWOGd", "", "Aa", "", RelacjaSQL("PL.IDRELACJI"), "Relacja do celu",
           "Jak REALIZACJA ma się mieć do CEL, by plan był zrealizowany; ND = brak warunku. Domyślnie >=."_w);
    AddCol(v, "BRAKUJELICZNIKA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "CASE WHEN PL.MIANOWNIK > 0 AND PL.IDRELACJI = 1 THEN ROUND(PL.MIANOWNIK * PL.CEL / 100.00 - PL.LICZNIK, 2) "
           "END",
           "Brakuje do celu (licznik)",
           "Ile jeszcze brakuje w LICZNIKU (w JM), by przy relacji >= osiągnąć CEL; ujemne = cel "
           "przekroczony. Puste bez mianownika albo przy innej relacji. Wyliczone przez widok."_w);
    AddCol(v, "ZREALIZOWANY", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Zrealizowany",
           "1 = plan zrealizowany wg programu: warunki dodatkowe >= 100, miejsce w konkursie i "
           "relacja REALIZACJA do CEL naraz. Dla planu trwającego - stan na dziś."_w);
    AddCol(v, "PREMIA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Podstawa premii",
           "Podstawa premii (kwota, od której liczona jest premia). To NIE jest wypłata - wypłata to WARTOSC."_w);
    AddCol(v, "MNOZNIKNAZWA", ft::kString, 80, "S8", "SWOGd", "", "Aa", "", "S8.NAZWA",
           "Mnożnik podstawowy - definicja"_w,
           "Nazwa definicji mnożnika podstawowego (progi). Pusta = mnożnik 100%."_w);
    AddCol(v, "IDMNOZNIKA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID definicji mnożnika"_w,
           "Surowe ID definicji mnożnika podstawowego."_w);
    AddCol(v, "MNOZNIK", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Mnożnik podstawowy %"_w,
           "Mnożnik % z progów dla REALIZACJA (albo dla PREMIA w planie bez mianownika). 100 = bez zmiany."_w);
    AddCol(v, "MNOZNIKPODSTAWA", ft::kString, 10, "", "SWOGd", "", "Aa", "",
           "CASE WHEN PL.IDWSKAZNIKAM > 0 OR PL.MIANOWNIK > 0 THEN 'REALIZACJA' ELSE 'PREMIA' END",
           "Mnożnik liczony od"_w,
           "Od czego program wybiera próg mnożnika podstawowego: od realizacji % (plan z "
           "mianownikiem) albo od podstawy premii (plan bez mianownika). Obowiązuje najwyższy próg "
           "nie większy od tej wartości."_w,
           "REALIZACJA=realizacja %,PREMIA=podstawa premii");
    AddCol(v, "NASTEPNYPROG", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", kNextThreshold, "Następny próg mnożnika"_w,
           "Najbliższy wyższy próg mnożnika podstawowego (w jednostce z MNOZNIKPODSTAWA: % realizacji "
           "albo kwota podstawy premii). Puste = plan jest już na najwyższym progu albo nie ma "
           "mnożnika. Wszystkie progi: widok \"planymnozniki\" (IDMNOZNIKA)."_w);
    AddCol(v, "NASTEPNYMNOZNIK", ft::kFloat, 0, "", "SWOgd", "", "Aa", "",
           "(SELECT FIRST 1 PMY.MNOZNIK FROM PLANY_MNOZNIKI PMY WHERE PMY.IDMNOZNIKA = PL.IDMNOZNIKA AND PMY.WARTOSC "
           "> " ORVIX_PLAN_BASE " ORDER BY PMY.WARTOSC)",
           "Mnożnik na następnym progu"_w, "Mnożnik % po osiągnięciu NASTEPNYPROG."_w);
    AddCol(v, "DONASTEPNEGOPROGU", ft::kFloat, 0, "", "SWOgd", "", "Aa", "",
           "ROUND(" ORVIX_NEXT_THRESHOLD " - " ORVIX_PLAN_BASE ", 2)", "Brakuje do następnego progu"_w,
           "Ile brakuje do następnego progu mnożnika - w punktach procentowych realizacji albo w "
           "kwocie podstawy premii (patrz MNOZNIKPODSTAWA). Wyliczone przez widok z zapisanych liczb."_w);
    AddCol(v, "LICZNIKDOPROGU", ft::kFloat, 0, "", "SWOgd", "", "Aa", "",
           "CASE WHEN PL.MIANOWNIK > 0 THEN ROUND(PL.MIANOWNIK * " ORVIX_NEXT_THRESHOLD
           " / 100.00 - PL.LICZNIK, 2) END",
           "Brakuje w liczniku do następnego progu"_w,
           "Ile jeszcze trzeba \"zrobić\" w LICZNIKU (w JM planu, np. zł sprzedaży), żeby realizacja "
           "weszła na następny próg mnożnika. Tylko dla planów z mianownikiem. Wyliczone przez widok."_w);
    AddCol(v, "WARUNKI", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Warunki dodatkowe (suma wag)",
           "Suma zaliczonych wag warunków dodatkowych; plan może być zrealizowany tylko gdy >= 100. "
           "Brak warunków = 100. Lista warunków i który ile dał: widok \"planywagi\" (TYP = WARUNEK)."_w);
    AddCol(v, "MNOZNIKI", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Mnożniki dodatkowe %"_w,
           "Mnożnik % z zaliczonych mnożników dodatkowych. Brak mnożników dodatkowych = 100. "
           "Szczegóły: widok \"planywagi\" (TYP = MNOZNIK)."_w);
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Premia naliczona",
           "Naliczona premia = (MNOZNIKI/100) x (MNOZNIK/100) x PREMIA, gdy ZREALIZOWANY = 1; inaczej "
           "0. Sumując premie osób, grupuj po okresie i JM."_w);
    AddCol(v, "LP", ft::kInteger, 0, "", "SWOgd", "", "Aa", "", "", "Miejsce (Lp)",
           "Miejsce planu w konkursie (ten sam okres, nazwa i typ; malejąco po realizacji i premii). "
           "Ma znaczenie, gdy MINLP > 0."_w);
    AddCol(v, "MINLP", ft::kInteger, 0, "", "SWOgd", "", "Aa", "", "", "Wymagane miejsce (Min Lp)",
           "Najniższe miejsce w konkursie wymagane do zrealizowania planu (0 = bez konkursu)."_w);
    AddCol(v, "WARUNEKPOZYCJI", ft::kString, 20, "", "SWOgd", "", "Aa", "",
           "CASE WHEN PL.MINLP > 0 THEN PL.LP || '/' || PL.MINLP ELSE '' END", "Warunek pozycji",
           "Tekst \"LP/MINLP\", np. \"2/3\", gdy plan ma warunek miejsca; inaczej pusty.");
    AddCol(v, "WARUNKIILOSC", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM PLANY_WAGI PWX WHERE PWX.IDPLANUHEAD = PL.ID AND PWX.TYP = 0)",
           "Warunki dodatkowe - ilość"_w, "Ile warunków dodatkowych ma plan."_w);
    AddCol(v, "MNOZNIKIILOSC", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM PLANY_WAGI PWX WHERE PWX.IDPLANUHEAD = PL.ID AND PWX.TYP = 1)",
           "Mnożniki dodatkowe - ilość"_w, "Ile mnożników dodatkowych ma plan."_w);
    AddCol(v, "KONTRAHENCIILOSC", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM PLANY_KONTRAHENCI PKX WHERE PKX.IDPLANU = PL.ID)", "Kontrahenci planu - ilość"_w,
           "Do ilu wskazanych kontrahentów ograniczono plan; 0 = bez ograniczenia (liczą się wszyscy)."_w);
    AddCol(v, "TOWARYILOSC", ft::kInteger, 0, "", "SwOgd", "", "Aa", "",
           "(SELECT COUNT(*) FROM PLANY_TOWARY PTX WHERE PTX.IDPLANU = PL.ID)", "Towary planu - ilość"_w,
           "Do ilu wskazanych towarów ograniczono plan (wskaźniki po pozycjach faktur); 0 = wszystkie."_w);
    AddCol(v, "KONTRAHENCI", ft::kString, 1000, "", "SWogd", "", "Aa", "",
           "(SELECT CAST(SUBSTRING(LIST(KPX.SKROTNAZWY, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
           "PLANY_KONTRAHENCI PKL JOIN KONTRAHENT KPX ON KPX.ID = PKL.IDKONTRAHENTA WHERE PKL.IDPLANU = PL.ID)",
           "Kontrahenci planu",
           "Skróty nazw kontrahentów, do których ograniczono plan (po przecinku); puste = wszyscy."_w);
    AddCol(v, "TOWARY", ft::kString, 1000, "", "SWogd", "", "Aa", "",
           "(SELECT CAST(SUBSTRING(LIST(TPX.SKROTNAZWY, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM PLANY_TOWARY PTL "
           "JOIN TOWARY TPX ON TPX.ID = PTL.IDTOWARU WHERE PTL.IDPLANU = PL.ID)",
           "Towary planu", "Skróty nazw towarów, do których ograniczono plan (po przecinku); puste = wszystkie."_w);
    AddCol(v, "DATAAKT", ft::kDateTime, 0, "", "SWOgd", "", "Aa", "", "", "Ostatnia zmiana wyniku",
           "Kiedy ostatnio zmieniła się któraś z liczb wyniku. Nie oznacza \"ostatnio przeliczono\" - "
           "bez zmian nie jest aktualizowana."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data dodania", "Kiedy założono plan."_w);
    AddCol(v, "OPERATORDOD", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO", "Dodał"_w,
           "Operator, który założył plan."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy ostatnio zmieniono definicję planu."_w);
    AddCol(v, "OPERATORMOD", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Zmodyfikował"_w, "Operator, który ostatnio zmienił definicję planu."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "1 = plan w archiwum. Widok pokazuje też archiwalne - przy pytaniu o bieżące dołóż ARC = 0."_w);
    v.AddLinkColumn("110", "ID");
    AddSearchCol(v, {"NAZWAPLANU", "TYP", "OPERATOR", "OKRES", "OPIS"}, "Aa");
    v.SetLabelColumn("NAZWAPLANU");
    v.SetExportRight("pl5");
    v.SetPermissionWhere(SQLPrivileges::Where, 110, "PL", 0);
}

void RegisterPlanyPozycje(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("planypozycje", "Pozycje wyniku planów"_w,
                         "plany_pozycje;pozycje planu;składniki planu;z czego plan;realizacja planu "
                         "szczegóły;faktury w planie;kto wniósł do planu;wkład w plan grupowy;wykonanie planu "
                         "szczegółowo;licznik planu;pozycje prowizji"_w,
                         "Składniki wyniku planów: jedna faktura (albo jej pozycja, wpłata, zadanie, projekt...) z "
                         "datą, kodem i wartością, zaliczona do licznika, mianownika albo premii planu (TYP) i do "
                         "konkretnej osoby (OPERATOR - tak widać, kto ile wniósł do planu grupowego). Duża tabela: "
                         "ZAWSZE zawężaj po IDPLANU (albo NAZWAPLANU + OKRES) i dacie, do podsumowań używaj "
                         "agregatów. Wynik planu: widok \"plany\"."_w,
                         "PLANY_POZYCJE", "PP", "PL.USUNIETY = 0", "PP.DATA DESC", "pl0");
    v.AddTable("PLANY", "PL", "PL.ID = PP.IDPLANU", true, true, "");
    v.AddTable("PLANY_OKRESY", "PO", "PO.ID = PL.IDOKRESU", true, true, "PL");
    v.AddTable("SLOWNIK", "S1", "S1.ID = PL.IDNAZWY", true, true, "PL");
    v.AddTable("OPERATOR", "O", "O.ID = PL.IDOPERATORA", false, false, "PL");
    v.AddTable("OPERATOR", "OP", "OP.ID = PP.IDOPERATORA", false, false, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID pozycji",
           "Identyfikator pozycji wyniku planu.");
    AddCol(v, "IDPLANU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID planu",
           "Plan, do którego należy pozycja (plany.ID). Filtruj po tym polu, gdy znasz plan."_w);
    AddCol(v, "NAZWAPLANU", ft::kString, 80, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Nazwa planu",
           "Nazwa planu ze słownika (np. \"Sprzedaż\")."_w);
    AddCol(v, "OKRES", ft::kString, 80, "PO", "SWOGD", "", "Aa", "", "PO.NAZWA", "Okres", "Nazwa okresu planu.");
    AddCol(v, "OPERATORPLANU", ft::kString, 121, "O", "SWOGd", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO",
           "Operator planu", "Operator realizujący plan indywidualny; pusty w planie grupowym."_w);
    AddCol(v, "TYP", ft::kString, 10, "", "SWOGD", "", "Aa", "",
           "CASE PP.TYP WHEN 0 THEN 'LICZNIK' WHEN 1 THEN 'MIANOWNIK' WHEN 2 THEN 'PREMIA' END", "Składnik"_w,
           "Do którego składnika planu należy pozycja. Najczęściej interesuje Cię LICZNIK (wykonanie)."_w,
           "LICZNIK=licznik (wykonanie),MIANOWNIK=mianownik (zakładany plan),PREMIA=podstawa premii"_w);
    AddCol(v, "KOD", ft::kString, 80, "", "SWOGD", "", "Aa", "", "", "Kod pozycji",
           "Opis pozycji ze źródła, np. numer faktury + lp + skrót towaru, numer faktury + opis "
           "wpłaty, numer zadania. Wartość wpisana ręcznie w planie ma KOD \"Wartość stała\"."_w);
    AddCol(v, "DATA", ft::kDate, 0, "", "SWOGD", "", "Aa", "", "", "Data",
           "Data zdarzenia (np. data faktury, data wpłaty) - zawsze w okresie planu."_w);
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Wartość"_w,
           "Wartość pozycji w JM planu (kwota netto, ilość, zysk - zależnie od wskaźnika). Sumuj "
           "tylko w obrębie jednego planu i jednego składnika (TYP)."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora pozycji",
           "Surowe ID operatora, któremu zaliczono pozycję; -1 dla wartości stałej."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGD", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Operator pozycji",
           "Komu zaliczono pozycję. W planie grupowym: suma WARTOSC po OPERATOR dla TYP = LICZNIK i "
           "jednego IDPLANU pokazuje, kto ile wniósł."_w);
    AddCol(v, "IDTABELI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID tabeli źródła"_w,
           "Numer tabeli Orvixa, z której pochodzi dokument (3 pozycja faktury, 4 faktura, 5 wpłata, "
           "21 projekt lub szansa, 22 etap, 46 zadanie); -1 = wartość wpisana ręcznie."_w);
    AddCol(v, "ZRODLO", ft::kString, 30, "", "SWOGd", "", "Aa", "",
           "CASE PP.IDTABELI WHEN -1 THEN 'RECZNIE' WHEN 3 THEN 'POZYCJA_FAKTURY' WHEN 4 THEN 'FAKTURA' WHEN 5 THEN "
           "'WPLATA' WHEN 21 THEN 'PROJEKT' WHEN 22 THEN 'ETAP' WHEN 46 THEN 'ZADANIE' ELSE 'INNE' END",
           "Źródło"_w, "Rodzaj dokumentu źródłowego (INNE - patrz IDTABELI)."_w,
           "RECZNIE=wartość wpisana ręcznie,POZYCJA_FAKTURY=pozycja "
           "faktury,FAKTURA=faktura,WPLATA=wpłata do faktury,PROJEKT=projekt lub szansa,ETAP=etap "
           "projektu,ZADANIE=zadanie,INNE=inna tabela"_w);
    AddCol(v, "IDREKORDU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID dokumentu źródła"_w,
           "ID rekordu w tabeli IDTABELI (np. ID pozycji faktury); -1 = wartość stała."_w);
    v.AddLinkColumn("110", "IDPLANU");
    AddSearchCol(v, {"KOD", "NAZWAPLANU", "OPERATOR"}, "Aa");
    v.SetLabelColumn("KOD");
    v.SetExportRight("pl5");
    v.SetPermissionWhere(SQLPrivileges::Where, 110, "PL", 0);
}

void RegisterPlanyWagi(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("planywagi", "Warunki i mnożniki dodatkowe planów"_w,
                         "plany_wagi;warunki dodatkowe;mnożniki dodatkowe;warunki planu;wagi planu;plan "
                         "składowy;dlaczego plan niezrealizowany;dlaczego plan nie jest zrealizowany;warunek "
                         "premii;mnożnik premii;warunki realizacji planu"_w,
                         "Warunki dodatkowe i mnożniki dodatkowe planów. Wiersz = jeden warunek albo mnożnik planu "
                         "głównego; składnikiem jest INNY plan (np. \"Nowi klienci\" jako warunek do \"Sprzedaż\"), "
                         "a o zaliczeniu decyduje jego realizacja. Plan główny może być zrealizowany tylko, gdy "
                         "suma ZALICZONAWAGA warunków >= 100. Odpowiedź na \"dlaczego plan nie jest zrealizowany "
                         "mimo realizacji\": filtruj IDPLANUHEAD i TYP = WARUNEK, patrz ZALICZONY. Wynik zbiorczy: "
                         "plany.WARUNKI i plany.MNOZNIKI."_w,
                         "PLANY_WAGI", "PW", "PL.USUNIETY = 0", "PW.IDPLANUHEAD, PW.TYP, PW.ID", "pl0");
    v.AddTable("PLANY", "PL", "PL.ID = PW.IDPLANUHEAD", true, true, "");
    v.AddTable("PLANY", "PS", "PS.ID = PW.IDPLANU", true, true, "");
    v.AddTable("PLANY_OKRESY", "PO", "PO.ID = PL.IDOKRESU", false, false, "PL");
    v.AddTable("PLANY_OKRESY", "POS", "POS.ID = PS.IDOKRESU", false, false, "PS");
    v.AddTable("SLOWNIK", "S1", "S1.ID = PL.IDNAZWY", false, false, "PL");
    v.AddTable("SLOWNIK", "S2", "S2.ID = PS.IDNAZWY", false, false, "PS");
    v.AddTable("OPERATOR", "O", "O.ID = PL.IDOPERATORA", false, false, "PL");
    v.AddTable("OPERATOR", "OS", "OS.ID = PS.IDOPERATORA", false, false, "PS");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator",
           "Identyfikator wiersza warunku lub mnożnika."_w);
    AddCol(v, "IDPLANUHEAD", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID planu głównego"_w,
           "Plan, do którego należy warunek lub mnożnik (plany.ID)."_w);
    AddCol(v, "NAZWAPLANU", ft::kString, 80, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Plan główny"_w,
           "Nazwa planu głównego."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "O", "SWOGD", "", "Aa", "", "O.IMIE || ' ' || O.NAZWISKO",
           "Operator planu głównego"_w, "Operator planu głównego (pusty przy planie grupowym)."_w);
    AddCol(v, "OKRES", ft::kString, 80, "PO", "SWOGD", "", "Aa", "", "PO.NAZWA", "Okres", "Okres planu głównego."_w);
    AddCol(v, "TYP", ft::kString, 8, "", "SWOGD", "", "Aa", "", "CASE PW.TYP WHEN 0 THEN 'WARUNEK' ELSE 'MNOZNIK' END",
           "Warunek / mnożnik"_w,
           "WARUNEK - plan główny może być zrealizowany tylko, gdy suma zaliczonych wag warunków >= "
           "100. MNOZNIK - suma zaliczonych wag (w %) mnoży naliczoną premię."_w,
           "WARUNEK=warunek dodatkowy,MNOZNIK=mnożnik dodatkowy"_w);
    AddCol(v, "IDPLANU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID planu składowego"_w,
           "Plan, którego realizacja decyduje o zaliczeniu warunku lub mnożnika (plany.ID)."_w);
    AddCol(v, "SKLADNIK", ft::kString, 80, "S2", "SWOGD", "", "Aa", "", "S2.NAZWA", "Plan składowy"_w,
           "Nazwa planu składowego (np. \"Nowi klienci\")."_w);
    AddCol(v, "SKLADNIKOPERATOR", ft::kString, 121, "OS", "SWOGd", "", "Aa", "", "OS.IMIE || ' ' || OS.NAZWISKO",
           "Operator planu składowego"_w, "Operator planu składowego (pusty przy planie grupowym)."_w);
    AddCol(v, "SKLADNIKOKRES", ft::kString, 80, "POS", "SWOGd", "", "Aa", "", "POS.NAZWA", "Okres planu składowego"_w,
           "Okres planu składowego (zwykle ten sam co planu głównego, ale nie musi)."_w);
    AddCol(v, "REALIZACJA", ft::kFloat, 0, "PS", "SWOGD", "", "Aa", "", "PS.REALIZACJA", "Realizacja składnika %"_w,
           "Zapisana realizacja planu składowego w %."_w);
    AddCol(v, "CEL", ft::kFloat, 0, "PS", "SWOGD", "", "Aa", "", kGoal, "Cel %",
           "Cel, z którym porównywana jest realizacja składnika: cel wpisany w warunku, a gdy 0 - cel "
           "planu składowego."_w);
    AddCol(v, "RELACJA", ft::kString, 2, "PS", "SWOGd", "", "Aa", "", RelacjaSQL("PS.IDRELACJI"), "Relacja do celu",
           "Jak realizacja składnika ma się mieć do CEL (relacja planu składowego); ND = warunek zawsze spełniony."_w);
    AddCol(
        v, "WAGA", ft::kFloat, 0, "PS", "SWOGD", "", "Aa", "", kWeight, "Waga",
        "Ile warunek lub mnożnik jest wart po zaliczeniu: waga wpisana, a gdy 0 - realizacja planu składowego (%)."_w);
    AddCol(v, "ZALICZONY", ft::kBoolean, 0, "PS", "SWOGD", "", "Aa", "",
           "CASE WHEN " ORVIX_CREDITED " THEN 1 ELSE 0 END", "Zaliczony",
           "1 = realizacja składnika spełnia relację wobec CEL - tak jak liczy program. Niezaliczony "
           "składnik nie dodaje wagi. Stan na ostatnie przeliczenie planów."_w);
    AddCol(v, "ZALICZONAWAGA", ft::kFloat, 0, "PS", "SWOGd", "", "Aa", "",
           "CASE WHEN " ORVIX_CREDITED " THEN " ORVIX_WEIGHT " ELSE 0 END", "Zaliczona waga",
           "Ile składnik wnosi do plany.WARUNKI (WARUNEK) albo plany.MNOZNIKI (MNOZNIK): WAGA gdy "
           "zaliczony, inaczej 0. Suma po jednym IDPLANUHEAD i TYP daje wynik zbiorczy (gdy plan nie "
           "ma wierszy danego typu, program przyjmuje 100)."_w);
    AddCol(v, "ZREALIZOWANYSKLADNIK", ft::kBoolean, 0, "PS", "SWOGd", "", "Aa", "", "PS.ZREALIZOWANY",
           "Plan składowy zrealizowany"_w,
           "Czy sam plan składowy jest zrealizowany wg programu - to INNE kryterium niż ZALICZONY "
           "(jego własne warunki, miejsce i cel)."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data dodania",
           "Kiedy dodano warunek lub mnożnik."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy ostatnio zmieniono warunek lub mnożnik."_w);
    v.AddLinkColumn("110", "IDPLANUHEAD");
    AddSearchCol(v, {"NAZWAPLANU", "OPERATOR", "SKLADNIK", "SKLADNIKOPERATOR", "OKRES"}, "Aa");
    v.SetLabelColumn("SKLADNIK");
    v.SetExportRight("pl5");
    v.SetPermissionWhere(SQLPrivileges::Where, 110, "PL", 0);
}

void RegisterPlanyMnozniki(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("planymnozniki", "Progi mnożników planów"_w,
                         "plany_mnozniki;mnożnik;mnożniki;progi premii;progi prowizji;tabela mnożników;premia od "
                         "realizacji;mnożnik premii;widełki premii;następny próg"_w,
                         "Progi definicji mnożników podstawowych planów: od wartości WARTOSC (realizacja % albo "
                         "podstawa premii) obowiązuje mnożnik MNOZNIK %. Program bierze NAJWYŻSZY próg nie większy "
                         "od wartości planu; poniżej najniższego progu mnożnik = 0. Wiersz = jeden próg. Plan "
                         "wskazuje definicję przez plany.IDMNOZNIKA; gotowe \"następny próg / ile brakuje\" są w "
                         "widoku \"plany\"."_w,
                         "PLANY_MNOZNIKI", "PM", "", "PM.IDMNOZNIKA, PM.WARTOSC", "pl0");
    v.AddTable("SLOWNIK", "S1", "S1.ID = PM.IDMNOZNIKA", true, true, "");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator", "Identyfikator wiersza progu.");
    AddCol(v, "IDMNOZNIKA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID definicji mnożnika"_w,
           "Definicja mnożnika (plany.IDMNOZNIKA). Wszystkie progi jednej definicji mają to samo ID."_w);
    AddCol(v, "MNOZNIKNAZWA", ft::kString, 80, "S1", "SWOGD", "", "Aa", "", "S1.NAZWA", "Definicja mnożnika"_w,
           "Nazwa definicji mnożnika ze słownika."_w);
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Od wartości"_w,
           "Dolna granica (realizacja % albo podstawa premii), od której obowiązuje MNOZNIK. Progi "
           "czytaj rosnąco po tej kolumnie."_w);
    AddCol(v, "MNOZNIK", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Mnożnik %"_w,
           "Mnożnik premii w % dla tego progu (100 = bez zmiany, 0 = brak premii)."_w);
    AddCol(v, "DATADOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data dodania", "Kiedy dodano próg."_w);
    AddCol(v, "DATAMOD", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy ostatnio zmieniono próg."_w);
    v.AddLinkColumn("112", "ID");
    AddSearchCol(v, {"MNOZNIKNAZWA"}, "Aa");
    v.SetLabelColumn("MNOZNIKNAZWA");
    v.SetExportRight("pl5");
    v.SetNoRowRule(
        "Mnożniki to słownik konfiguracyjny planów (progi), pokazywany w formatce planu; w "
        "programie nie ma dla nich reguły wierszowej."_w);
}

}  // namespace

void RegisterPlanyViews(TAIDataViewRegistry& registry) {
    RegisterPlany(registry);
    RegisterPlanyPozycje(registry);
    RegisterPlanyWagi(registry);
    RegisterPlanyMnozniki(registry);
}

}  // namespace orvix
