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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID planu",
               .description = "Identyfikator planu (to samo co planypozycje.IDPLANU)."});
    AddCol(v, {.key = "NAZWAPLANU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Nazwa planu",
               .description = "Nazwa planu ze słownika (np. \"Sprzedaż\"). Ten sam plan występuje osobno dla "
                              "każdej osoby i okresu - do porównań osób grupuj po NAZWAPLANU i OKRES."_w});
    AddCol(v, {.key = "IDNAZWY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID nazwy planu",
               .description = "Surowy identyfikator nazwy planu ze słownika."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Typ planu",
               .description = "Typ planu ze słownika. Plany o tej samej nazwie, typie i okresie tworzą konkurs "
                              "(miejsce LP)."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID typu",
               .description = "Surowy identyfikator typu planu."});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Opis",
               .description = "Dodatkowy opis planu wpisany w formatce."});
    AddCol(v, {.key = "IDOKRESU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID okresu",
               .description = "Surowy identyfikator okresu planu."});
    AddCol(v, {.key = "OKRES",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "PO",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "PO.NAZWA",
               .caption = "Okres",
               .description = "Nazwa okresu planu (np. \"2026 Q3\", \"Wrzesień 2026\"). Kilka okresów może trwać "
                              "naraz."_w});
    AddCol(v, {.key = "OKRESOD",
               .type = ft::kDate,
               .aliases = "PO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "PO.DATAOD",
               .caption = "Okres od",
               .description = "Pierwszy dzień okresu."_w});
    AddCol(v, {.key = "OKRESDO",
               .type = ft::kDate,
               .aliases = "PO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "PO.DATADO",
               .caption = "Okres do",
               .description = "Ostatni dzień okresu (włącznie)."_w});
    AddCol(v, {.key = "BIEZACY",
               .type = ft::kBoolean,
               .aliases = "PO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN PO.DATAOD <= CURRENT_TIMESTAMP AND PO.DATADO >= CAST('TODAY' AS TIMESTAMP) THEN 1 "
                      "ELSE 0 END",
               .caption = "Okres trwa",
               .description = "1 = okres planu trwa dziś. Przy pytaniach \"w tym miesiącu / kwartale / obecnie\" "
                              "użyj BIEZACY = 1."_w});
    AddCol(v, {.key = "UPLYNELOPROC",
               .type = ft::kFloat,
               .aliases = "PO",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN CAST('TODAY' AS TIMESTAMP) < PO.DATAOD THEN 0 WHEN CAST('TODAY' AS TIMESTAMP) > "
                      "PO.DATADO THEN 100 ELSE ROUND(100.00 * (CAST('TODAY' AS TIMESTAMP) - PO.DATAOD + 1) / "
                      "(PO.DATADO - PO.DATAOD + 1), 1) END",
               .caption = "Upłynęło % okresu"_w,
               .description = "Jaka część okresu minęła (0-100, dni kalendarzowe). Porównaj z REALIZACJA, żeby "
                              "ocenić tempo. Wyliczone przez widok, nie przez program."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora",
               .description = "Surowe ID operatora planu indywidualnego (w planie grupowym <= 0). \"Moje plany\" "
                              "łącznie z grupowymi: filtr IDUCZESTNIKA."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Operator",
               .description = "Operator realizujący plan indywidualny; pusty w planie grupowym (patrz "
                              "OPERATORZY). Filtr \"eq\" wymaga formy \"Imię Nazwisko\"; w razie wątpliwości "
                              "\"contains\" po nazwisku."_w});
    AddCol(v, {.key = "GRUPOWY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN EXISTS (SELECT 0 FROM PLANY_OPERATORZY PGX WHERE PGX.IDPLANU = PL.ID) THEN 1 ELSE 0 "
                      "END",
               .caption = "Plan grupowy",
               .description = "1 = plan grupowy (wynik z pozycji wszystkich osób z listy OPERATORZY); 0 = "
                              "indywidualny."_w});
    AddCol(v, {.key = "OPERATORZY",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT CAST(SUBSTRING(LIST(OGX.IMIE || ' ' || OGX.NAZWISKO, ', ') FROM 1 FOR 1000) AS "
                      "VARCHAR(1000)) FROM PLANY_OPERATORZY PGO JOIN OPERATOR OGX ON OGX.ID = PGO.IDOPERATORA WHERE "
                      "PGO.IDPLANU = PL.ID)",
               .caption = "Operatorzy planu grupowego",
               .description = "Osoby planu grupowego (po przecinku); puste dla planu indywidualnego. Do "
                              "filtrowania po osobie użyj IDUCZESTNIKA."_w});
    AddCol(v, {.key = "IDUCZESTNIKA",
               .type = ft::kInteger,
               .flags = "sWogd",
               .char_case = "Aa",
               .sql = "(PL.IDOPERATORA = #PARAM# OR EXISTS (SELECT 1 FROM PLANY_OPERATORZY PUX WHERE PUX.IDPLANU = "
                      "PL.ID AND PUX.IDOPERATORA = #PARAM#))",
               .caption = "Uczestnik (filtr)",
               .description = "Filtr \"czyj to plan\": podaj ID operatora, a widok zwróci plany, które realizuje "
                              "indywidualnie albo jest na liście planu grupowego. Moje plany: pobierz własne ID "
                              "narzędziem user_get_info i filtruj IDUCZESTNIKA = (to ID). Tylko do filtrowania."_w,
               .allowed_ops = AIDataOpBit(aoEq)});
    AddCol(v, {.key = "IDGRUPY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID grupy uprawnionych",
               .description = "Surowe ID grupy użytkowników uprawnionych do danych planu."_w});
    AddCol(v, {.key = "GRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S3.NAZWA",
               .caption = "Uprawnieni (grupa)",
               .description = "Grupa osób uprawnionych do podglądu planu (poza operatorem)."_w});
    AddCol(v, {.key = "ZAMROZONY",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Zamrożony"_w,
               .description = "1 = plan zamrożony: NIE jest już przeliczany, jego liczby są zatrzymane (zwykle "
                              "okres rozliczony)."_w});
    AddCol(v, {.key = "WSKAZNIKLICZNIKA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S4",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S4.NAZWA",
               .caption = "Licznik - wskaźnik"_w,
               .description = "Wskaźnik, z którego liczony jest LICZNIK (np. sprzedaż netto wg pracownika). Pusty "
                              "= licznik wpisany ręcznie."_w});
    AddCol(v, {.key = "FUNKCJALICZNIKA",
               .type = ft::kString,
               .max_length = 3,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = FunkcjaSQL("PL.IDFUNKCJIL"),
               .caption = "Licznik - funkcja",
               .description = "Funkcja liczenia licznika po pozycjach.",
               .allowed_values = "SUM=suma,AVG=średnia,MIN=minimum,MAX=maksimum,CNT=liczba pozycji"_w});
    AddCol(v, {.key = "WSKAZNIKMIANOWNIKA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S5",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S5.NAZWA",
               .caption = "Mianownik - wskaźnik"_w,
               .description = "Wskaźnik, z którego liczony jest MIANOWNIK. Pusty = mianownik wpisany ręcznie "
                              "(zwykle zakładany plan) albo brak mianownika."_w});
    AddCol(v, {.key = "FUNKCJAMIANOWNIKA",
               .type = ft::kString,
               .max_length = 3,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = FunkcjaSQL("PL.IDFUNKCJIM"),
               .caption = "Mianownik - funkcja",
               .description = "Funkcja liczenia mianownika po pozycjach.",
               .allowed_values = "SUM=suma,AVG=średnia,MIN=minimum,MAX=maksimum,CNT=liczba pozycji"_w});
    AddCol(v, {.key = "WSKAZNIKPREMII",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S6",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S6.NAZWA",
               .caption = "Premia - wskaźnik"_w,
               .description = "Wskaźnik, z którego liczona jest PREMIA (podstawa premii). Pusty = wpisana ręcznie."_w});
    AddCol(v, {.key = "FUNKCJAPREMII",
               .type = ft::kString,
               .max_length = 3,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = FunkcjaSQL("PL.IDFUNKCJIP"),
               .caption = "Premia - funkcja",
               .description = "Funkcja liczenia podstawy premii po pozycjach.",
               .allowed_values = "SUM=suma,AVG=średnia,MIN=minimum,MAX=maksimum,CNT=liczba pozycji"_w});
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S7",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S7.NAZWA",
               .caption = "Jednostka",
               .description = "Jednostka miary licznika i mianownika (np. zł, szt.)."_w});
    AddCol(v, {.key = "LICZNIK",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Licznik (wykonanie)",
               .description = "Zapisany wynik licznika: ile wykonano (np. suma sprzedaży z faktur w okresie), w "
                              "JM."_w});
    AddCol(v, {.key = "MIANOWNIK",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Mianownik (plan)",
               .description = "Zapisany mianownik: zwykle zakładany plan (cel kwotowy lub ilościowy), w JM. 0 = "
                              "plan bez mianownika (rozliczany po premii)."_w});
    AddCol(v, {.key = "REALIZACJA",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Realizacja %",
               .description = "Zapisana realizacja w procentach = 100 x LICZNIK / MIANOWNIK; dla planu bez "
                              "mianownika 0. O tym, czy plan jest zrealizowany, decyduje ZREALIZOWANY, nie samo "
                              "porównanie z CEL."_w});
    AddCol(v, {.key = "REALIZACJADOCELU",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ROUND(CASE WHEN PL.CEL = 0 THEN PL.REALIZACJA ELSE 100.00 * PL.REALIZACJA / PL.CEL END, 0)",
               .caption = "Realizacja względem celu %"_w,
               .description = "Realizacja przeliczona tak, że 100 = cel osiągnięty (REALIZACJA / CEL x 100, do "
                              "całości; przy CEL = 0 równa REALIZACJA) - jak kolumna \"Realizacja 100%\"."_w});
    AddCol(v, {.key = "CEL",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Cel %",
               .description = "Minimalna realizacja (w %), której wymaga plan; domyślnie 100. Interpretacja wg "
                              "RELACJA."_w});
    AddCol(v, {.key = "RELACJA",
               .type = ft::kString,
               .max_length = 2,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = RelacjaSQL("PL.IDRELACJI"),
               .caption = "Relacja do celu",
               .description = "Jak REALIZACJA ma się mieć do CEL, by plan był zrealizowany; ND = brak warunku. "
                              "Domyślnie >=."_w});
    AddCol(v, {.key = "BRAKUJELICZNIKA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN PL.MIANOWNIK > 0 AND PL.IDRELACJI = 1 THEN ROUND(PL.MIANOWNIK * PL.CEL / 100.00 - "
                      "PL.LICZNIK, 2) END",
               .caption = "Brakuje do celu (licznik)",
               .description = "Ile jeszcze brakuje w LICZNIKU (w JM), by przy relacji >= osiągnąć CEL; ujemne = "
                              "cel przekroczony. Puste bez mianownika albo przy innej relacji. Wyliczone przez "
                              "widok."_w});
    AddCol(v, {.key = "ZREALIZOWANY",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Zrealizowany",
               .description = "1 = plan zrealizowany wg programu: warunki dodatkowe >= 100, miejsce w konkursie i "
                              "relacja REALIZACJA do CEL naraz. Dla planu trwającego - stan na dziś."_w});
    AddCol(v, {.key = "PREMIA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Podstawa premii",
               .description = "Podstawa premii (kwota, od której liczona jest premia). To NIE jest wypłata - "
                              "wypłata to WARTOSC."_w});
    AddCol(v, {.key = "MNOZNIKNAZWA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "S8.NAZWA",
               .caption = "Mnożnik podstawowy - definicja"_w,
               .description = "Nazwa definicji mnożnika podstawowego (progi). Pusta = mnożnik 100%."_w});
    AddCol(v, {.key = "IDMNOZNIKA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID definicji mnożnika"_w,
               .description = "Surowe ID definicji mnożnika podstawowego."_w});
    AddCol(v, {.key = "MNOZNIK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Mnożnik podstawowy %"_w,
               .description = "Mnożnik % z progów dla REALIZACJA (albo dla PREMIA w planie bez mianownika). 100 = "
                              "bez zmiany."_w});
    AddCol(v, {.key = "MNOZNIKPODSTAWA",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN PL.IDWSKAZNIKAM > 0 OR PL.MIANOWNIK > 0 THEN 'REALIZACJA' ELSE 'PREMIA' END",
               .caption = "Mnożnik liczony od"_w,
               .description = "Od czego program wybiera próg mnożnika podstawowego: od realizacji % (plan z "
                              "mianownikiem) albo od podstawy premii (plan bez mianownika). Obowiązuje najwyższy "
                              "próg nie większy od tej wartości."_w,
               .allowed_values = "REALIZACJA=realizacja %,PREMIA=podstawa premii"});
    AddCol(v, {.key = "NASTEPNYPROG",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = kNextThreshold,
               .caption = "Następny próg mnożnika"_w,
               .description = "Najbliższy wyższy próg mnożnika podstawowego (w jednostce z MNOZNIKPODSTAWA: % "
                              "realizacji albo kwota podstawy premii). Puste = plan jest już na najwyższym progu "
                              "albo nie ma mnożnika. Wszystkie progi: widok \"planymnozniki\" (IDMNOZNIKA)."_w});
    AddCol(
        v,
        {.key = "NASTEPNYMNOZNIK",
         .type = ft::kFloat,
         .flags = "SWOgd",
         .char_case = "Aa",
         .sql =
             "(SELECT FIRST 1 PMY.MNOZNIK FROM PLANY_MNOZNIKI PMY WHERE PMY.IDMNOZNIKA = PL.IDMNOZNIKA AND PMY.WARTOSC "
             "> " ORVIX_PLAN_BASE " ORDER BY PMY.WARTOSC)",
         .caption = "Mnożnik na następnym progu"_w,
         .description = "Mnożnik % po osiągnięciu NASTEPNYPROG."_w});
    AddCol(v, {.key = "DONASTEPNEGOPROGU",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "ROUND(" ORVIX_NEXT_THRESHOLD " - " ORVIX_PLAN_BASE ", 2)",
               .caption = "Brakuje do następnego progu"_w,
               .description = "Ile brakuje do następnego progu mnożnika - w punktach procentowych realizacji albo "
                              "w kwocie podstawy premii (patrz MNOZNIKPODSTAWA). Wyliczone przez widok z "
                              "zapisanych liczb."_w});
    AddCol(v, {.key = "LICZNIKDOPROGU",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "CASE WHEN PL.MIANOWNIK > 0 THEN ROUND(PL.MIANOWNIK * " ORVIX_NEXT_THRESHOLD
                      " / 100.00 - PL.LICZNIK, 2) END",
               .caption = "Brakuje w liczniku do następnego progu"_w,
               .description = "Ile jeszcze trzeba \"zrobić\" w LICZNIKU (w JM planu, np. zł sprzedaży), żeby "
                              "realizacja weszła na następny próg mnożnika. Tylko dla planów z mianownikiem. "
                              "Wyliczone przez widok."_w});
    AddCol(v, {.key = "WARUNKI",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Warunki dodatkowe (suma wag)",
               .description = "Suma zaliczonych wag warunków dodatkowych; plan może być zrealizowany tylko gdy >= "
                              "100. Brak warunków = 100. Lista warunków i który ile dał: widok \"planywagi\" (TYP "
                              "= WARUNEK)."_w});
    AddCol(v, {.key = "MNOZNIKI",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Mnożniki dodatkowe %"_w,
               .description = "Mnożnik % z zaliczonych mnożników dodatkowych. Brak mnożników dodatkowych = 100. "
                              "Szczegóły: widok \"planywagi\" (TYP = MNOZNIK)."_w});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Premia naliczona",
               .description = "Naliczona premia = (MNOZNIKI/100) x (MNOZNIK/100) x PREMIA, gdy ZREALIZOWANY = 1; "
                              "inaczej 0. Sumując premie osób, grupuj po okresie i JM."_w});
    AddCol(v, {.key = "LP",
               .type = ft::kInteger,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Miejsce (Lp)",
               .description = "Miejsce planu w konkursie (ten sam okres, nazwa i typ; malejąco po realizacji i "
                              "premii). Ma znaczenie, gdy MINLP > 0."_w});
    AddCol(v, {.key = "MINLP",
               .type = ft::kInteger,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Wymagane miejsce (Min Lp)",
               .description = "Najniższe miejsce w konkursie wymagane do zrealizowania planu (0 = bez konkursu)."_w});
    AddCol(v, {.key = "WARUNEKPOZYCJI",
               .type = ft::kString,
               .max_length = 20,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "CASE WHEN PL.MINLP > 0 THEN PL.LP || '/' || PL.MINLP ELSE '' END",
               .caption = "Warunek pozycji",
               .description = "Tekst \"LP/MINLP\", np. \"2/3\", gdy plan ma warunek miejsca; inaczej pusty."});
    AddCol(v, {.key = "WARUNKIILOSC",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM PLANY_WAGI PWX WHERE PWX.IDPLANUHEAD = PL.ID AND PWX.TYP = 0)",
               .caption = "Warunki dodatkowe - ilość"_w,
               .description = "Ile warunków dodatkowych ma plan."_w});
    AddCol(v, {.key = "MNOZNIKIILOSC",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM PLANY_WAGI PWX WHERE PWX.IDPLANUHEAD = PL.ID AND PWX.TYP = 1)",
               .caption = "Mnożniki dodatkowe - ilość"_w,
               .description = "Ile mnożników dodatkowych ma plan."_w});
    AddCol(v, {.key = "KONTRAHENCIILOSC",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM PLANY_KONTRAHENCI PKX WHERE PKX.IDPLANU = PL.ID)",
               .caption = "Kontrahenci planu - ilość"_w,
               .description = "Do ilu wskazanych kontrahentów ograniczono plan; 0 = bez ograniczenia (liczą się "
                              "wszyscy)."_w});
    AddCol(v, {.key = "TOWARYILOSC",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM PLANY_TOWARY PTX WHERE PTX.IDPLANU = PL.ID)",
               .caption = "Towary planu - ilość"_w,
               .description = "Do ilu wskazanych towarów ograniczono plan (wskaźniki po pozycjach faktur); 0 = "
                              "wszystkie."_w});
    AddCol(v, {.key = "KONTRAHENCI",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(SELECT CAST(SUBSTRING(LIST(KPX.SKROTNAZWY, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
                      "PLANY_KONTRAHENCI PKL JOIN KONTRAHENT KPX ON KPX.ID = PKL.IDKONTRAHENTA WHERE PKL.IDPLANU = "
                      "PL.ID)",
               .caption = "Kontrahenci planu",
               .description = "Skróty nazw kontrahentów, do których ograniczono plan (po przecinku); puste = "
                              "wszyscy."_w});
    AddCol(v, {.key = "TOWARY",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(SELECT CAST(SUBSTRING(LIST(TPX.SKROTNAZWY, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
                      "PLANY_TOWARY PTL JOIN TOWARY TPX ON TPX.ID = PTL.IDTOWARU WHERE PTL.IDPLANU = PL.ID)",
               .caption = "Towary planu",
               .description = "Skróty nazw towarów, do których ograniczono plan (po przecinku); puste = wszystkie."_w});
    AddCol(v, {.key = "DATAAKT",
               .type = ft::kDateTime,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Ostatnia zmiana wyniku",
               .description = "Kiedy ostatnio zmieniła się któraś z liczb wyniku. Nie oznacza \"ostatnio "
                              "przeliczono\" - bez zmian nie jest aktualizowana."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Kiedy założono plan."_w});
    AddCol(v, {.key = "OPERATORDOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Dodał"_w,
               .description = "Operator, który założył plan."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy ostatnio zmieniono definicję planu."_w});
    AddCol(v, {.key = "OPERATORMOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Zmodyfikował"_w,
               .description = "Operator, który ostatnio zmienił definicję planu."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "1 = plan w archiwum. Widok pokazuje też archiwalne - przy pytaniu o bieżące dołóż "
                              "ARC = 0."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID pozycji",
               .description = "Identyfikator pozycji wyniku planu."});
    AddCol(v, {.key = "IDPLANU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID planu",
               .description = "Plan, do którego należy pozycja (plany.ID). Filtruj po tym polu, gdy znasz plan."_w});
    AddCol(v, {.key = "NAZWAPLANU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Nazwa planu",
               .description = "Nazwa planu ze słownika (np. \"Sprzedaż\")."_w});
    AddCol(v, {.key = "OKRES",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "PO",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "PO.NAZWA",
               .caption = "Okres",
               .description = "Nazwa okresu planu."});
    AddCol(v, {.key = "OPERATORPLANU",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Operator planu",
               .description = "Operator realizujący plan indywidualny; pusty w planie grupowym."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CASE PP.TYP WHEN 0 THEN 'LICZNIK' WHEN 1 THEN 'MIANOWNIK' WHEN 2 THEN 'PREMIA' END",
               .caption = "Składnik"_w,
               .description = "Do którego składnika planu należy pozycja. Najczęściej interesuje Cię LICZNIK "
                              "(wykonanie)."_w,
               .allowed_values = "LICZNIK=licznik (wykonanie),MIANOWNIK=mianownik (zakładany "
                                 "plan),PREMIA=podstawa premii"_w});
    AddCol(v, {.key = "KOD",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Kod pozycji",
               .description = "Opis pozycji ze źródła, np. numer faktury + lp + skrót towaru, numer faktury + "
                              "opis wpłaty, numer zadania. Wartość wpisana ręcznie w planie ma KOD \"Wartość "
                              "stała\"."_w});
    AddCol(v, {.key = "DATA",
               .type = ft::kDate,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data",
               .description = "Data zdarzenia (np. data faktury, data wpłaty) - zawsze w okresie planu."_w});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wartość"_w,
               .description = "Wartość pozycji w JM planu (kwota netto, ilość, zysk - zależnie od wskaźnika). "
                              "Sumuj tylko w obrębie jednego planu i jednego składnika (TYP)."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora pozycji",
               .description = "Surowe ID operatora, któremu zaliczono pozycję; -1 dla wartości stałej."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Operator pozycji",
               .description = "Komu zaliczono pozycję. W planie grupowym: suma WARTOSC po OPERATOR dla TYP = "
                              "LICZNIK i jednego IDPLANU pokazuje, kto ile wniósł."_w});
    AddCol(v, {.key = "IDTABELI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID tabeli źródła"_w,
               .description = "Numer tabeli Orvixa, z której pochodzi dokument (3 pozycja faktury, 4 faktura, 5 "
                              "wpłata, 21 projekt lub szansa, 22 etap, 46 zadanie); -1 = wartość wpisana ręcznie."_w});
    AddCol(v, {.key = "ZRODLO",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE PP.IDTABELI WHEN -1 THEN 'RECZNIE' WHEN 3 THEN 'POZYCJA_FAKTURY' WHEN 4 THEN 'FAKTURA' "
                      "WHEN 5 THEN 'WPLATA' WHEN 21 THEN 'PROJEKT' WHEN 22 THEN 'ETAP' WHEN 46 THEN 'ZADANIE' ELSE "
                      "'INNE' END",
               .caption = "Źródło"_w,
               .description = "Rodzaj dokumentu źródłowego (INNE - patrz IDTABELI)."_w,
               .allowed_values = "RECZNIE=wartość wpisana ręcznie,POZYCJA_FAKTURY=pozycja "
                                 "faktury,FAKTURA=faktura,WPLATA=wpłata do faktury,PROJEKT=projekt lub "
                                 "szansa,ETAP=etap projektu,ZADANIE=zadanie,INNE=inna tabela"_w});
    AddCol(v, {.key = "IDREKORDU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID dokumentu źródła"_w,
               .description = "ID rekordu w tabeli IDTABELI (np. ID pozycji faktury); -1 = wartość stała."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wiersza warunku lub mnożnika."_w});
    AddCol(v, {.key = "IDPLANUHEAD",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID planu głównego"_w,
               .description = "Plan, do którego należy warunek lub mnożnik (plany.ID)."_w});
    AddCol(v, {.key = "NAZWAPLANU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Plan główny"_w,
               .description = "Nazwa planu głównego."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Operator planu głównego"_w,
               .description = "Operator planu głównego (pusty przy planie grupowym)."_w});
    AddCol(v, {.key = "OKRES",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "PO",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "PO.NAZWA",
               .caption = "Okres",
               .description = "Okres planu głównego."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 8,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CASE PW.TYP WHEN 0 THEN 'WARUNEK' ELSE 'MNOZNIK' END",
               .caption = "Warunek / mnożnik"_w,
               .description = "WARUNEK - plan główny może być zrealizowany tylko, gdy suma zaliczonych wag warunków "
                              ">= 100. MNOZNIK - suma zaliczonych wag (w %) mnoży naliczoną premię."_w,
               .allowed_values = "WARUNEK=warunek dodatkowy,MNOZNIK=mnożnik dodatkowy"_w});
    AddCol(v, {.key = "IDPLANU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID planu składowego"_w,
               .description = "Plan, którego realizacja decyduje o zaliczeniu warunku lub mnożnika (plany.ID)."_w});
    AddCol(v, {.key = "SKLADNIK",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S2",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S2.NAZWA",
               .caption = "Plan składowy"_w,
               .description = "Nazwa planu składowego (np. \"Nowi klienci\")."_w});
    AddCol(v, {.key = "SKLADNIKOPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OS.IMIE || ' ' || OS.NAZWISKO",
               .caption = "Operator planu składowego"_w,
               .description = "Operator planu składowego (pusty przy planie grupowym)."_w});
    AddCol(v, {.key = "SKLADNIKOKRES",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "POS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "POS.NAZWA",
               .caption = "Okres planu składowego"_w,
               .description = "Okres planu składowego (zwykle ten sam co planu głównego, ale nie musi)."_w});
    AddCol(v, {.key = "REALIZACJA",
               .type = ft::kFloat,
               .aliases = "PS",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "PS.REALIZACJA",
               .caption = "Realizacja składnika %"_w,
               .description = "Zapisana realizacja planu składowego w %."_w});
    AddCol(v, {.key = "CEL",
               .type = ft::kFloat,
               .aliases = "PS",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kGoal,
               .caption = "Cel %",
               .description = "Cel, z którym porównywana jest realizacja składnika: cel wpisany w warunku, a gdy "
                              "0 - cel planu składowego."_w});
    AddCol(v, {.key = "RELACJA",
               .type = ft::kString,
               .max_length = 2,
               .aliases = "PS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = RelacjaSQL("PS.IDRELACJI"),
               .caption = "Relacja do celu",
               .description = "Jak realizacja składnika ma się mieć do CEL (relacja planu składowego); ND = "
                              "warunek zawsze spełniony."_w});
    AddCol(v, {.key = "WAGA",
               .type = ft::kFloat,
               .aliases = "PS",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kWeight,
               .caption = "Waga",
               .description = "Ile warunek lub mnożnik jest wart po zaliczeniu: waga wpisana, a gdy 0 - "
                              "realizacja planu składowego (%)."_w});
    AddCol(v, {.key = "ZALICZONY",
               .type = ft::kBoolean,
               .aliases = "PS",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CASE WHEN " ORVIX_CREDITED " THEN 1 ELSE 0 END",
               .caption = "Zaliczony",
               .description = "1 = realizacja składnika spełnia relację wobec CEL - tak jak liczy program. "
                              "Niezaliczony składnik nie dodaje wagi. Stan na ostatnie przeliczenie planów."_w});
    AddCol(v, {.key = "ZALICZONAWAGA",
               .type = ft::kFloat,
               .aliases = "PS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN " ORVIX_CREDITED " THEN " ORVIX_WEIGHT " ELSE 0 END",
               .caption = "Zaliczona waga",
               .description = "Ile składnik wnosi do plany.WARUNKI (WARUNEK) albo plany.MNOZNIKI (MNOZNIK): WAGA "
                              "gdy zaliczony, inaczej 0. Suma po jednym IDPLANUHEAD i TYP daje wynik zbiorczy "
                              "(gdy plan nie ma wierszy danego typu, program przyjmuje 100)."_w});
    AddCol(v, {.key = "ZREALIZOWANYSKLADNIK",
               .type = ft::kBoolean,
               .aliases = "PS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "PS.ZREALIZOWANY",
               .caption = "Plan składowy zrealizowany"_w,
               .description = "Czy sam plan składowy jest zrealizowany wg programu - to INNE kryterium niż "
                              "ZALICZONY (jego własne warunki, miejsce i cel)."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Kiedy dodano warunek lub mnożnik."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy ostatnio zmieniono warunek lub mnożnik."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wiersza progu."});
    AddCol(v, {.key = "IDMNOZNIKA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID definicji mnożnika"_w,
               .description = "Definicja mnożnika (plany.IDMNOZNIKA). Wszystkie progi jednej definicji mają to "
                              "samo ID."_w});
    AddCol(v, {.key = "MNOZNIKNAZWA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "S1.NAZWA",
               .caption = "Definicja mnożnika"_w,
               .description = "Nazwa definicji mnożnika ze słownika."_w});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Od wartości"_w,
               .description = "Dolna granica (realizacja % albo podstawa premii), od której obowiązuje MNOZNIK. "
                              "Progi czytaj rosnąco po tej kolumnie."_w});
    AddCol(v, {.key = "MNOZNIK",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Mnożnik %"_w,
               .description = "Mnożnik premii w % dla tego progu (100 = bez zmiany, 0 = brak premii)."_w});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Kiedy dodano próg."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy ostatnio zmieniono próg."_w});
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
