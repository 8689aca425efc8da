/*
 * Builds two reporting views for a registry: "zamhead", with a row per offer or order, and
 * "zamdetail", with a row per line of such a document. Registration declares tables, joins,
 * columns with SQL expressions, rights and search columns; a prepare procedure stored on each view
 * later fills in the margin formula, which depends on the operator's context. The Zam...SQL
 * builders compose the money expressions of a line, so price, value, VAT, discount and profit
 * share one rounding order. They return SQL text tied to fixed aliases, ZH for the document, ZD
 * for the line and SVAT for its VAT rate, which the using view must have joined.
 */
#include "ai/data/views/AIToolsDataViewZamowienia.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "ai/data/views/AIToolsDataViewFaktury.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// Stands in as the description of columns whose real text is set by the prepare procedure: MARZA
// in both views and OPIS in "zamhead". If this text reaches a user, the view was shown before it
// was prepared.
constexpr std::string_view kPlaceholderZam = "Placeholder - podmieniany przy pierwszym użyciu widoku."_w;
// Picks the text number when there is one and falls back to the numeric one. With NUMERSTR NULL or
// '' and NUMER 125 the result is '125'. The COALESCE is needed because NULL <> '' is not true or
// false but unknown, and the intent is to treat NULL and '' alike. It reads ZH, so a view with
// another base table must have ZH joined.
constexpr std::string_view kZamNumber =
    "(CASE WHEN COALESCE(ZH.NUMERSTR, '') <> '' THEN ZH.NUMERSTR ELSE CAST(ZH.NUMER AS VARCHAR(30)) END)";
// Złoty per one unit of currency, stored as a quotient: KURSL 430 with KURSM 100 gives 4.30. With
// KURSM zero or NULL no branch matches, and as there is no ELSE the result is NULL rather than a
// division error.
constexpr std::string_view kZamCourse = "(CASE WHEN ZH.KURSM <> 0 THEN ZH.KURSL / ZH.KURSM END)";
// Purchase value of one line: 3.20 × 5 gives 16.00. The unit cost is not rounded before the
// multiplication, unlike the selling price in ZamCenaPoRabacieSQL. KOSZT, ZYSK and the margin of
// "zamdetail" all take this one expression, so a change here moves them together.
constexpr std::string_view kLineCost = "(ROUND(ZD.ZAKUPNETTO * ZD.ILOSC, 2))";
// The right demanded by the purchase cost, profit and margin columns of both views. A new column
// from which the purchase price could be worked out needs it too, since net value is open and cost
// is simply net minus profit.
constexpr std::string_view kCostRight = "z24";
// Begins with a space because it is appended by Cat to a finished sentence.
constexpr std::string_view kNeedsCostRight =
    " Wymaga uprawnienia „Dostęp do informacji o cenie zakupu, marży i zysku\"."_w;
// Explains why the denominator is a column of its own: a group's margin has to be weighted.
// Profits of 100 on a cost of 100 and 10 on a cost of 1000 are margins of 100% and 1%; their
// average is 50.5%, while 110 / 1100 gives the true 10%.
constexpr std::string_view kDenominatorText =
    "Podstawa marży (koszt albo netto - wg ustawienia instalacji), zł. Do marży zbiorczej: sum(ZYSK) / "
    "sum(MIANOWNIKMARZY) × 100. Wymaga uprawnienia „Dostęp do informacji o cenie zakupu, marży i zysku\"."_w;
// Not used at registration, where OPIS gets the placeholder; the prepare procedure of "zamhead"
// passes it on.
constexpr std::string_view kOpisZam = "Opis oferty/zamówienia (na wydruku pod specyfikacją)."_w;
// Neither view filters on ARC in its fixed condition, so archived documents are counted unless the
// query adds ARC = 0. The text has to say so, as nothing else tells the reader.
constexpr std::string_view kArcZam =
    "0 = nie, 1 = tak. Widok pokazuje też archiwalne (program domyślnie je ukrywa) - przy pytaniu o bieżące dodaj "
    "ARC = 0."_w;

// Joins string views at run time. Adjacent literals merge by themselves, but a named constant such
// as kNeedsCostRight cannot be merged that way. Nothing is put between the parts, so they must
// bring their own spaces.
AnsiString Cat(std::initializer_list<std::string_view> parts) {
    AnsiString text;
    for (std::string_view part : parts) text += part;
    return text;
}

// The margin columns of both views; their SQL and description come at first use.
void AddMarginCols(TAIDataView& v) {
    // The "0" keeps the column's SQL valid until UstawMarze replaces it, together with the
    // description, by the key MARZA. Renaming the key here without changing it there would break
    // that link.
    AddCol(v, {.key = "MARZA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .sql = "0",
               .caption = "Marża %"_w,
               .description = kPlaceholderZam});
    // Only the SQL of this column is replaced later; its description is final, because it is
    // worded to fit both ways of counting the margin. It carries the cost right even where the
    // denominator turns out to be the net value.
    AddCol(v, {.key = "MIANOWNIKMARZY",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .sql = "0",
               .caption = "Mianownik marży"_w,
               .description = kDenominatorText});
}

// Registers the document view. ZH is the base table, so columns reading it directly name no alias,
// while those reading a joined table list its alias in .aliases. Tables are declared first, then
// columns, then the search columns, and last the prepare procedure that refers to columns by key.
void RegisterZamHead(TAIDataViewRegistry& registry) {
    // The fixed condition drops deleted documents only. Cancelled ones (STATUS 2) stay in, which
    // the conversion statistics need, so a query about live orders has to filter on STATUS itself.
    TAIDataView& v = registry.AddView(
        "zamhead", "Oferty i zamówienia"_w,
        "oferta;oferty;zamówienie;zamówienia;zamówienie klienta;zamówienia klientów;konwersja ofert;skuteczność "
        "ofert;wygrane oferty;przegrane oferty;lejek ofertowy;czas decyzji;zatwierdzenie oferty;akceptacja "
        "oferty;portfel zamówień;realizacja zamówień"_w,
        "Nagłówki ofert i zamówień - jeden wiersz = jeden dokument. Oferta i zamówienie to ten sam rekord: STATUS 0 "
        "= oferta, 1 = zaakceptowana (zamówienie), 2 = anulowana, 3 = wstrzymana. Do statystyk: ile, kto, dla kogo, "
        "na ile, konwersja, czas decyzji, zatwierdzanie. Kwoty bez sufiksu są w zł; z sufiksem _WAL w walucie "
        "dokumentu (WALUTA) - nie sumuj ich bez grupowania po WALUTA. Pozycje (towary): widok „zamdetail\"."_w,
        "ZAMHEAD", "ZH", "ZH.USUNIETY = 0", "ZH.DATAPRZYJECIA DESC", "z33");
    v.SetExportRight("z6");
    // The alias passed here has to be the one the rule is to be applied to, which in this view is
    // the base table's own.
    v.SetPermissionWhere(SQLPrivileges::Where, 52, "ZH", 0);
    // Adds the joins shared with "zamdetail": customer, stage, contact person and invoice. The
    // shared column helpers called further down read these aliases, so the call must stay even
    // though nothing nearby mentions them.
    DodajTabeleZamowienia(v);
    v.AddTable("OPERATOR", "OP", "OP.ID = ZH.IDOPERATORA", true, true, "");
    // One document can involve up to three different operators, the author, the one who accepted
    // and the one who approved, so OPERATOR is joined under a separate alias for each.
    v.AddTable("OPERATOR", "OAK", "OAK.ID = ZH.IDOPERATORAAKC", false, false, "");
    v.AddTable("OPERATOR", "OZT", "OZT.ID = ZH.IDOPERATORAZATW", false, false, "");
    // SLOWNIK is a common dictionary table holding approval results, groups, warehouses,
    // categories and places alike. A document points to several of its entries at once, so each
    // reference needs its own join and alias; reusing one would tie two unrelated fields to the
    // same entry.
    v.AddTable("SLOWNIK", "SZT", "SZT.ID = ZH.IDZATWIERDZENIA", false, false, "");
    v.AddTable("SLOWNIK", "SGU", "SGU.ID = ZH.IDGRUPAMANAGEROW", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = ZH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "S9", "S9.ID = ZH.IDKATEGORII", false, false, "");
    v.AddTable("SLOWNIK", "SDM", "SDM.ID = ZH.IDSPEDYCJAMIASTO", false, false, "");
    v.AddTable("SLOWNIK", "SDW", "SDW.ID = ZH.IDSPEDYCJAWOJEWODZTWO", false, false, "");
    v.AddTable("SLOWNIK", "SDP", "SDP.ID = ZH.IDSPEDYCJAPANSTWO", false, false, "");
    v.AddTable("WALUTY", "WD", "WD.ID = ZH.IDWALUTY", false, false, "");

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Unikalny identyfikator oferty/zamówienia."_w});
    // The key NUMER hides a computed text, not the field ZH.NUMER. The raw fields remain reachable
    // as NUMERSTR and NUMERLP.
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kZamNumber,
               .caption = "Numer",
               .description = "Numer do pokazania użytkownikowi: pełny, a gdy brak - liczbowy."_w});
    AddCol(v, {.key = "NUMERSTR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer (pełny)"_w,
               .description = "Pełny numer tekstowy - bywa pusty (patrz NUMER)."_w});
    // Exposes the plain numeric field under another key, because NUMER is already taken by the
    // display number. Being an integer it sorts 9 before 10, which the text form does not.
    AddCol(v, {.key = "NUMERLP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.NUMER",
               .caption = "Numer (liczbowy)",
               .description = "Liczbowa część numeru."_w});
    AddCol(v, {.key = "NUMEROBCY",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer obcy",
               .description = "Numer dokumentu nadany przez klienta."});
    AddCol(v, {.key = "NUMEREXX",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer zewnętrzny"_w,
               .description = "Numer w systemie zewnętrznym."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Status",
               .description = "0 = oferta, 1 = zaakceptowana (zamówienie), 2 = anulowana, 3 = wstrzymana. Konwersja "
                              "ofert: udział STATUS = 1 wśród ofert przyjętych w okresie."_w,
               .allowed_values = "0,1,2,3"});
    AddCol(v, {.key = "STAN",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Stan realizacji",
               .description = "0 = przyjęte, 1 = realizowane, 2 = do odbioru, 3 = do wyjaśnienia (nieużywany), 4 = "
                              "zamknięte."_w,
               .allowed_values = "0,1,2,3,4"});
    AddCol(v, {.key = "PRIORYTET",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Priorytet",
               .description = "0 = normalny, 1 = wysoki.",
               .allowed_values = "0,1"});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalne",
               .description = kArcZam,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "DATAPRZYJECIA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data przyjęcia"_w,
               .description = "Data przyjęcia oferty/zamówienia - domyślna oś czasu (np. „oferty z marca\")."_w});
    // The date alone does not make an order: a document accepted and later cancelled keeps it with
    // STATUS 2. Counting orders by a filled date would therefore give too many.
    AddCol(v, {.key = "DATAAKCEPTACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.DATAAKCEPTACJI"),
               .caption = "Data akceptacji",
               .description = "Dzień, w którym ofertę zaakceptowano; puste, gdy nie była akceptowana. Bywa "
                              "wypełniona także przy STATUS 2 (zaakceptowana, potem anulowana) i, rzadko, 0 - o "
                              "tym, czy oferta jest zamówieniem, decyduje STATUS, nie ta data."_w});
    AddCol(v, {.key = "DATAANULACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.DATAANULACJI"),
               .caption = "Data anulowania",
               .description = "Dzień anulowania (STATUS = 2); puste, gdy nie anulowano."_w});
    // STATUS decides which date counts, so a document accepted first and cancelled later is
    // measured to its cancellation. Received on 3 March and accepted on 10 March gives 7. A date
    // that is NULL or before 1901-01-01 fails its branch, and with no ELSE the result is NULL, as
    // it is for STATUS 0 and 3. Averages then skip such documents instead of counting them as zero
    // days.
    AddCol(v, {.key = "DNIDECYZJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN ZH.STATUS = 1 AND ZH.DATAAKCEPTACJI >= '1901-01-01' THEN CAST(ZH.DATAAKCEPTACJI - "
                      "ZH.DATAPRZYJECIA AS INTEGER) WHEN ZH.STATUS = 2 AND ZH.DATAANULACJI >= '1901-01-01' THEN "
                      "CAST(ZH.DATAANULACJI - ZH.DATAPRZYJECIA AS INTEGER) END)",
               .caption = "Czas decyzji (dni)",
               .description = "Dni od przyjęcia do akceptacji (STATUS = 1) albo anulowania (STATUS = 2); puste "
                              "dla pozostałych i przy braku daty. 0 = tego samego dnia (np. zamówienie wpisane od "
                              "razu); wartość ujemna = błędnie wpisane daty."_w});
    AddCol(v, {.key = "DATAWAZNOSCI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data ważności"_w,
               .description = "Do kiedy oferta jest ważna."_w});
    AddCol(v, {.key = "TERMINREALIZACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Termin realizacji",
               .description = "Planowany termin realizacji."});
    AddCol(v, {.key = "DATAREALIZACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.DATAREALIZACJI"),
               .caption = "Data realizacji",
               .description = "Data realizacji zamówienia; puste, gdy nie zrealizowano."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data zapisania rekordu w systemie."});
    // The key NETTO is not the field ZH.NETTO. The field holds the value before discount and
    // ZH.RABAT is stored as a negative amount, so adding it takes the discount off: 1000 + (-50) =
    // 950. Subtracting it would raise the value to 1050.
    AddCol(v, {.key = "NETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(ZH.NETTO + ZH.RABAT)",
               .caption = "Netto",
               .description = "Wartość netto po rabacie, zł - główna miara „na ile\". Suma pozycji BEZ "
                              "wariantowych (IDWARIANTU > 0 w „zamdetail\") i bez pozycji bez stawki VAT."_w});
    AddCol(v, {.key = "VAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "VAT",
               .description = "Kwota VAT, zł - zaokrąglana dla każdej stawki osobno."_w});
    // Follows the NETTO column plus tax: 1000 + (-50) + 218.50 = 1168.50. ZH.VAT is added as it
    // stands, with no discount correction of its own.
    AddCol(v, {.key = "BRUTTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(ZH.NETTO + ZH.RABAT + ZH.VAT)",
               .caption = "Brutto",
               .description = "Wartość brutto po rabacie, zł."_w});
    // The raw field ZH.NETTO, published under a longer key because NETTO already means the value
    // after discount.
    AddCol(v, {.key = "NETTOPRZEDRABATEM",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.NETTO",
               .caption = "Netto przed rabatem",
               .description = "Wartość netto przed rabatem, zł."_w});
    // Turns the stored sign round, so a stored -50 is shown as 50. NETTOPRZEDRABATEM minus this
    // column equals NETTO.
    AddCol(v, {.key = "RABAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(-1 * ZH.RABAT)",
               .caption = "Rabat",
               .description = "Łączna kwota rabatu netto, zł (wartość dodatnia)."_w});
    AddCol(v, {.key = "ZALICZKA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Zaliczka",
               .description = "Kwota zaliczki."});
    AddCol(v, {.key = "KWOTAOFERTY",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Kwota zatwierdzana",
               .description = "Kwota netto po rabacie, zł, od której zależy zatwierdzanie przez przełożonego. W "
                              "odróżnieniu od NETTO obejmuje warianty: oznaczone jako wliczane do sumy oraz "
                              "najdroższy z pozostałych."_w});
    AddCol(v, {.key = "ZAKUPNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .caption = "Wartość zakupu"_w,
               .description = Cat({"Wartość w cenach zakupu, zł."_w, kNeedsCostRight})});
    // Net after discount less purchase value: 1000 + (-50) - 700 = 250. The prepare procedure
    // hands the same two operands to UstawMarze; if one place changes without the other, sum(ZYSK)
    // / sum(MIANOWNIKMARZY) no longer agrees with MARZA.
    AddCol(v, {.key = "ZYSK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .sql = "(ZH.NETTO + ZH.RABAT - ZH.ZAKUPNETTO)",
               .caption = "Zysk",
               .description = Cat({"NETTO minus wartość zakupu, zł."_w, kNeedsCostRight})});
    // Must run at registration, since UstawMarze later sets SQL on these two columns by key and
    // does not create them.
    AddMarginCols(v);
    AddCol(v, {.key = "WALUTA",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "WD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "WD.KOD",
               .caption = "Waluta",
               .description = "Kod waluty dokumentu (np. PLN, EUR) - waluta kolumn _WAL."});
    // Stays empty when the stored divisor is zero, so a conversion that uses it yields NULL and
    // not a wrong amount.
    AddCol(v, {.key = "KURS",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = kZamCourse,
               .caption = "Kurs",
               .description = "Ile złotych za 1 jednostkę waluty dokumentu."_w});
    AddCol(v, {.key = "KURSDATA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.KURSDATA"),
               .caption = "Data kursu",
               .description = "Data kursu waluty dokumentu; puste, gdy brak."_w});
    // The currency fields keep the sign convention of the złoty ones: RABATWAL is negative and is
    // added. Amounts in different currencies share this column, so a total is meaningful only
    // within one WALUTA.
    AddCol(v, {.key = "NETTOWAL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(ZH.NETTOWAL + ZH.RABATWAL)",
               .caption = "Netto - waluta",
               .description = "Netto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA."});
    AddCol(v, {.key = "VATWAL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.VATWAL",
               .caption = "VAT - waluta",
               .description = "VAT w walucie WALUTA. Sumuj tylko w grupach po WALUTA."});
    AddCol(v, {.key = "BRUTTOWAL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(ZH.NETTOWAL + ZH.RABATWAL + ZH.VATWAL)",
               .caption = "Brutto - waluta",
               .description = "Brutto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA."});
    AddCol(v, {.key = "RABATWAL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(-1 * ZH.RABATWAL)",
               .caption = "Rabat - waluta",
               .description = "Kwota rabatu w walucie WALUTA (dodatnia). Sumuj tylko w grupach po WALUTA."_w});
    // A correlated subquery and not a join to the lines, as a join would repeat the document once
    // per line and multiply its totals. It skips deleted and cancelled lines, the same condition
    // "zamdetail" uses, so both views count the same lines. SUM over no lines is NULL, hence the
    // outer COALESCE to 0. Variant lines are included here, although by its description NETTO
    // leaves them out.
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE((SELECT SUM(ZDR.ILOSC) FROM ZAMDETAIL ZDR WHERE ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY "
                      "= 0 AND ZDR.ANULOWANY = 0), 0))",
               .caption = "Ilość towarów"_w,
               .description = "Suma ilości ze wszystkich pozycji (różne jednostki miary)."_w});
    // The fulfilled quantity is kept in ILOSCDOSTEPNA, and both views read it from there. The
    // inner COALESCE treats a line with no quantity recorded as 0; the outer one covers a document
    // without lines.
    AddCol(v, {.key = "ILOSCZREALIZOWANA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE((SELECT SUM(COALESCE(ZDR.ILOSCDOSTEPNA, 0)) FROM ZAMDETAIL ZDR WHERE ZDR.IDHEAD = "
                      "ZH.ID AND ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0), 0))",
               .caption = "Ilość zrealizowana"_w,
               .description = "Suma ilości zrealizowanych na pozycjach."_w});
    // Repeats the arithmetic of ZamWartoscPoRabacieSQL with the fulfilled quantity: a price of
    // 10.00 with a discount of -0.05 and 3 pieces done gives 9.50 × 3 = 28.50. The builder cannot
    // be called here because it writes the alias ZD, while this subquery uses ZDR. A change to the
    // rounding there has to be copied here by hand.
    AddCol(v, {.key = "NETTOZREALIZOWANE",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE((SELECT SUM(ROUND(ROUND(ZDR.CENANETTO * (1 + ZDR.RABATPROC), 2) * "
                      "COALESCE(ZDR.ILOSCDOSTEPNA, 0), 2)) FROM ZAMDETAIL ZDR WHERE ZDR.IDHEAD = ZH.ID AND "
                      "ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0), 0))",
               .caption = "Netto zrealizowane",
               .description = "Wartość netto zrealizowanej części, zł."_w});
    // Averages the ratio of each line without weighing it by quantity: one line done 1 of 1 and
    // another 0 of 99 give 50%, not 1%. Lines with quantity 0 are left out to avoid dividing by
    // zero, and a document with no other lines gets 0. Nothing caps the result, so over-delivery
    // can push it above 100.
    AddCol(v, {.key = "REALIZACJA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE(100 * (SELECT AVG(COALESCE(ZDR.ILOSCDOSTEPNA, 0) / ZDR.ILOSC) FROM ZAMDETAIL ZDR "
                      "WHERE ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0 AND ZDR.ILOSC <> 0), 0))",
               .caption = "Realizacja %",
               .description = "Średni procent realizacji pozycji (ilościowo)."_w});
    // Each line is rounded before summing: 3 × 0.333 is 0.999 and counts as 1.00. The inner join
    // drops lines whose IDTOWARU matches no goods record, and SUM passes over lines whose goods
    // have no mass, so the total may cover only part of a document.
    AddCol(v, {.key = "WAGA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE((SELECT SUM(ROUND(ZDR.ILOSC * TWR.MASA, 2)) FROM ZAMDETAIL ZDR JOIN TOWARY TWR ON "
                      "TWR.ID = ZDR.IDTOWARU WHERE ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0), 0))",
               .caption = "Waga",
               .description = "Łączna masa towarów (ilość × masa z kartoteki)."_w});
    // The arguments repeat those given to AddKontrahentTables in DodajTabeleZamowienia. The two
    // calls belong together: the columns rely on the joins made there, so alias and field must be
    // changed in both.
    AddKontrahentCols(v, "ZH", "IDODBIORCYFPP");
    AddEtapCols(v, "ZH");
    // Despite its name, ZH.IDODBIORCY points to a contact person, and the KN join uses the same
    // field. The customer columns are built on IDODBIORCYFPP instead, so the two must not be
    // swapped.
    AddCol(v, {.key = "IDKONTAKTU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.IDODBIORCY",
               .caption = "ID osoby kontaktowej",
               .description = "ID osoby kontaktowej (widok „kontakty\")."_w});
    AddCol(v, {.key = "KONTAKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KN",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KN.KONTAKT",
               .caption = "Osoba kontaktowa",
               .description = "Osoba kontaktowa u klienta."});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID autora",
               .description = "ID operatora, który wprowadził ofertę - jej właściciel. „Moje oferty\": własne ID "
                              "z user_get_info, filtr IDOPERATORA = (to ID)."_w});
    // There is no COALESCE here, so the whole text is NULL as soon as either name part is NULL.
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Autor",
               .description = "Operator, który wprowadził ofertę."_w});
    AddCol(v, {.key = "IDOPERATORAAKC",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID akceptującego"_w,
               .description = "ID operatora, który zaakceptował ofertę."_w});
    // An offer nobody has accepted finds no OAK row, and NULL || ' ' || NULL is NULL, so the
    // column is empty rather than holding a lone space.
    AddCol(v, {.key = "AKCEPTUJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OAK",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OAK.IMIE || ' ' || OAK.NAZWISKO",
               .caption = "Zaakceptował"_w,
               .description = "Operator, który zaakceptował ofertę."_w});
    AddCol(v, {.key = "IDGRUPAMANAGEROW",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID grupy uprawnionych",
               .description = "ID grupy operatorów uprawnionych do dokumentu."_w});
    AddCol(v, {.key = "UPRAWNIENI",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SGU",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SGU.NAZWA",
               .caption = "Grupa uprawnionych",
               .description = "Nazwa grupy operatorów uprawnionych do dokumentu."_w});
    // Shows the INFOINTEGER of the dictionary entry, not the entry's ID. A document with no
    // approval entry has no SZT row, and COALESCE turns that into -1, which lets a query find
    // waiting offers with an ordinary comparison instead of an IS NULL test.
    AddCol(v, {.key = "ZATWIERDZENIE",
               .type = ft::kInteger,
               .aliases = "SZT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE(SZT.INFOINTEGER, -1))",
               .caption = "Zatwierdzenie",
               .description = "Wynik zatwierdzania przez przełożonego: -1 = brak / oczekuje, 0 = odrzucona, 1 = "
                              "zatwierdzona (także automatycznie, gdy kwota mieści się w limicie autora)."_w,
               .allowed_values = "-1,0,1"});
    // Comes from the same SZT row as the numeric result but has no substitute value, so it is
    // empty where no approval entry exists and ZATWIERDZENIE says -1.
    AddCol(v, {.key = "ZATWIERDZENIENAZWA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SZT",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SZT.NAZWA",
               .caption = "Zatwierdzenie - wynik",
               .description = "Nazwa wyniku zatwierdzania ze słownika."_w});
    AddCol(v, {.key = "IDOPERATORAZATW",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID zatwierdzającego"_w,
               .description = "ID operatora, który zatwierdził/odrzucił ofertę."_w});
    // Filled for a rejection as well as an approval; who acted is known from here, but what was
    // decided only from ZATWIERDZENIE.
    AddCol(v, {.key = "ZATWIERDZAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OZT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OZT.IMIE || ' ' || OZT.NAZWISKO",
               .caption = "Zatwierdzający"_w,
               .description = "Operator, który zatwierdził/odrzucił ofertę."_w});
    AddCol(v, {.key = "DATAZATWIERDZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.DATAZATWIERDZENIA"),
               .caption = "Data zatwierdzenia",
               .description = "Data i czas zatwierdzenia/odrzucenia; puste, gdy brak."_w});
    AddCol(v, {.key = "OPISZATW",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Uzasadnienie zatwierdzenia",
               .description = "Opis wpisany przez zatwierdzającego."_w});
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID magazynu",
               .description = "ID magazynu. Dostęp do magazynów bywa ograniczony - filtr go nie omija."_w});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S8.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu."});
    AddCol(v, {.key = "IDKATEGORII",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID kategorii",
               .description = "ID kategorii oferty/zamówienia."_w});
    AddCol(v, {.key = "KATEGORIA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S9",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S9.NAZWA",
               .caption = "Kategoria",
               .description = "Kategoria oferty/zamówienia ze słownika."_w});
    AddCol(v, {.key = "IDFORMYPLATNOSCI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Forma płatności"_w,
               .description = "0 = nieokreślona, 1 = gotówka, 2 = czek, 3 = przelew, 4 = kredyt, 5 = inne, 6 = "
                              "karta, 7 = kompensata, 8 = przedpłata, 9 = pobranie."_w,
               .allowed_values = "0,1,2,3,4,5,6,7,8,9"});
    AddCol(v, {.key = "TERMINPLATNOSCI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Termin płatności (dni)"_w,
               .description = "Termin płatności w dniach."_w});
    AddCol(v, {.key = "IDTRANSPORTU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Forma transportu",
               .description = "0 = odbiór własny, 1 = nasz transport, 2 = kurier - koszt dostawcy, 3 = inny, 4 = "
                              "kurier - koszt odbiorcy."_w,
               .allowed_values = "0,1,2,3,4"});
    AddCol(v, {.key = "SPEDYCJAADRES",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dostawa - adres",
               .description = "Adres dostawy."});
    AddCol(v, {.key = "SPEDYCJAKODPOCZTOWY",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dostawa - kod pocztowy",
               .description = "Kod pocztowy dostawy."});
    AddCol(v, {.key = "SPEDYCJAMIASTO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SDM",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SDM.NAZWA",
               .caption = "Dostawa - miasto",
               .description = "Miasto dostawy."});
    AddCol(v, {.key = "SPEDYCJAWOJEWODZTWO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SDW",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SDW.NAZWA",
               .caption = "Dostawa - województwo"_w,
               .description = "Województwo dostawy."_w});
    AddCol(v, {.key = "SPEDYCJAPANSTWO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SDP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SDP.NAZWA",
               .caption = "Dostawa - państwo"_w,
               .description = "Państwo dostawy."_w});
    AddCol(v, {.key = "SPEDYCJAUWAGI",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dostawa - uwagi",
               .description = "Uwagi do dostawy."});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Uwagi",
               .description = "Uwagi wpisane przez operatora."});
    // Registered with a cut of 500 characters and a placeholder description. The prepare procedure
    // handles this column again, using the same source field ZH.OPIS, so both places must name the
    // same field.
    AddCol(v, {.key = "OPIS",
               .type = ft::kMemo,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZH.OPIS", 500, false),
               .caption = "Opis",
               .description = kPlaceholderZam});
    // Passing true adds the invoice's ID, date, amounts, payment term and payments as well; the
    // line view takes just the first two columns.
    DodajKolumnyFaktury(v, true);
    // The list holds column keys, not field names, so NUMER stands for the display number with its
    // fallback. The three KONTRAHENT keys are not registered directly in this function, so
    // removing the shared customer columns above would leave the list pointing at nothing.
    AddSearchCol(v, {"NUMER", "NUMEROBCY", "NUMEREXX", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "KONTRAHENTNIP"},
                 "Aa");
    DodajSzukajKontrahentaZamowienia(v);
    v.AddLinkColumn("52", "ID");
    v.SetLabelColumn("NUMER");
    // The lambda captures nothing and works on the view it is given, so it does not depend on the
    // registry reference that has gone out of scope by the time it runs. It waits for an operator
    // context because the way of counting the margin is a setting read from there.
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        // The net expression is passed in brackets because MarzaSQL pastes it into larger ones.
        // Both operands match those of the ZYSK column.
        UstawMarze(view, context, "ZH.ZAKUPNETTO", "(ZH.NETTO + ZH.RABAT)");
        // Replaces the placeholder of OPIS: kOpisZam is the text about the column that was held
        // back at registration.
        AIDataCutTextColumn(view, context, "OPIS", false, kOpisZam, "ZH.OPIS");
    });
}

// Registers the line view. ZD is the base table, so document columns read through ZH state both
// the alias and an explicit expression. Money columns come from the builders at the end of the
// file, which lets value, VAT, discount and profit of a line add up to the grosz.
void RegisterZamDetail(TAIDataViewRegistry& registry) {
    // A line appears only if neither it nor its document is deleted and the line itself is not
    // cancelled. This tests ZD.ANULOWANY, not the document's STATUS, so lines of a cancelled offer
    // remain unless they are marked themselves. The condition and the default order both read ZH,
    // which makes that join indispensable.
    TAIDataView& v = registry.AddView(
        "zamdetail", "Pozycje ofert i zamówień"_w,
        "pozycja oferty;pozycje ofert;pozycja zamówienia;pozycje zamówień;co zamawia klient;co oferowaliśmy;"
        "oferowane towary;zamawiane towary;rotacja towaru;marża na ofertach;zysk na zamówieniach;kto zamawia "
        "towar;historia zamówień klienta"_w,
        "Pozycje ofert i zamówień - jeden wiersz = jeden towar na jednym dokumencie, z pełnymi danymi KLIENTA i "
        "TOWARU. Właściwy widok do analiz krzyżowych: co kupuje klient, kto zamawia towar, rotacja, marża i zysk. "
        "count liczy POZYCJE - liczba dokumentów to count distinct po IDHEAD. Kwoty: bez sufiksu w zł, _WAL w "
        "walucie dokumentu (WALUTA), _WALTOW w walucie towaru (WALUTATOWARU) - walutowych nie sumuj bez grupowania "
        "po walucie."_w,
        "ZAMDETAIL", "ZD", "ZD.USUNIETY = 0 AND ZD.ANULOWANY = 0 AND ZH.USUNIETY = 0", "ZH.DATAPRZYJECIA DESC", "z34");
    v.SetExportRight("z7");
    // The rule of a line reads its document through ZH, which every query joins.
    v.SetPermissionWhere(SQLPrivileges::Where, 51, "ZD", 0);
    // Each line belongs to one document, so this join adds no rows. Several columns below, the
    // gross value among them, read ZH without listing it in .aliases and depend on its being
    // joined at all times.
    v.AddTable("ZAMHEAD", "ZH", "ZH.ID = ZD.IDHEAD", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = ZD.IDTOWARU", true, true, "");
    DodajTabeleZamowienia(v);
    v.AddTable("OPERATOR", "OP", "OP.ID = ZH.IDOPERATORA", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = ZH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "S9", "S9.ID = ZH.IDKATEGORII", false, false, "");
    v.AddTable("WALUTY", "WD", "WD.ID = ZH.IDWALUTY", false, false, "");
    v.AddTable("WALUTY", "WP", "WP.ID = ZD.IDWALUTY", false, false, "");
    v.AddTable("SLOWNIK", "SJM", "SJM.ID = ZD.IDJEDNOSTKI", false, false, "");
    v.AddTable("SLOWNIK", "SVAT", "SVAT.ID = ZD.IDVAT", false, false, "");
    v.AddTable("SLOWNIK", "SWR", "SWR.ID = ZD.IDWARIANTU", false, false, "");
    // The group, subgroup and producer are reached through the goods record, so these three joins
    // name T as the table they build on. The joins above attach to ZD or ZH and leave that
    // argument empty.
    v.AddTable("SLOWNIK", "TG", "TG.ID = T.IDGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("SLOWNIK", "TP", "TP.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("KONTRAHENT", "TPR", "TPR.ID = T.IDPRODUCENTA", false, false, "T");

    // Built once and reused below in the net value, VAT, gross value and profit, so that these
    // columns cannot drift apart in rounding.
    const AnsiString net = ZamWartoscPoRabacieSQL("CENANETTO");
    const AnsiString gross = ZamWartoscBruttoSQL("CENANETTO", "CENABRUTTO");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Unikalny identyfikator pozycji."});
    // A document with five lines gives five rows, so a plain count counts lines. Distinct values
    // of this column give the number of documents.
    AddCol(v, {.key = "IDHEAD",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID oferty/zamówienia"_w,
               .description = "ID nagłówka (kolumna ID w widoku „zamhead\"). Liczba dokumentów = count z "
                              "\"distinct\":true po tej kolumnie."_w});
    AddCol(v, {.key = "LP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Lp.",
               .description = "Numer porządkowy pozycji na dokumencie."_w});
    // Uses the same expression as the document view; here ZH is a joined table, hence the alias.
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "ZH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kZamNumber,
               .caption = "Numer",
               .description = "Numer oferty/zamówienia, na którym jest pozycja."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .aliases = "ZH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZH.STATUS",
               .caption = "Status",
               .description = "0 = oferta, 1 = zaakceptowana (zamówienie), 2 = anulowana, 3 = wstrzymana. Sprzedaż "
                              "zamówiona = STATUS 1, oferowana = wszystkie."_w,
               .allowed_values = "0,1,2,3"});
    AddCol(v, {.key = "STAN",
               .type = ft::kInteger,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.STAN",
               .caption = "Stan realizacji",
               .description = "0 = przyjęte, 1 = realizowane, 2 = do odbioru, 3 = do wyjaśnienia (nieużywany), 4 = "
                              "zamknięte. Stan całego dokumentu."_w,
               .allowed_values = "0,1,2,3,4"});
    // A line counts as archived when either it or its document is: ZH.ARC 0 with ZD.ARC 1 gives 1.
    // A NULL flag makes its comparison unknown, so it counts as not archived.
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN ZH.ARC = 1 OR ZD.ARC = 1 THEN 1 ELSE 0 END)",
               .caption = "Archiwalne",
               .description = kArcZam,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "DATAPRZYJECIA",
               .type = ft::kDateTime,
               .aliases = "ZH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZH.DATAPRZYJECIA",
               .caption = "Data przyjęcia"_w,
               .description = "Data przyjęcia dokumentu - domyślna oś czasu."_w});
    AddCol(v, {.key = "DATAAKCEPTACJI",
               .type = ft::kDateTime,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.DATAAKCEPTACJI"),
               .caption = "Data akceptacji",
               .description = "Dzień, w którym ofertę zaakceptowano; puste, gdy nie była akceptowana."_w});
    AddCol(v, {.key = "TERMINREALIZACJI",
               .type = ft::kDateTime,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.TERMINREALIZACJI",
               .caption = "Termin realizacji",
               .description = "Planowany termin realizacji dokumentu."});
    AddCol(v, {.key = "DATAREALIZACJI",
               .type = ft::kDateTime,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("ZH.DATAREALIZACJI"),
               .caption = "Data realizacji",
               .description = "Data realizacji dokumentu; puste, gdy nie zrealizowano."_w});
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "ID towaru z kartoteki - filtruj i grupuj po nim. Gdy SZUKAJTOWAR nie wystarcza: "
                              "znajdź towary w widoku „towary\" i podaj tu ich ID operatorem \"in\"."_w});
    // Three names of the goods live side by side: this one as written on the document, and
    // TOWARNAZWA and TOWAR from the goods record. Since the document's name may have been edited,
    // grouping by it can split one product into several; IDTOWARU does not.
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nazwa na dokumencie",
               .description = "Nazwa towaru na ofercie/zamówieniu - bywa zmieniona względem kartoteki (TOWAR). "
                              "Szukając towaru po nazwie użyj SZUKAJTOWAR."_w});
    AddCol(v, {.key = "TOWARNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.NAZWA",
               .caption = "Towar - nazwa",
               .description = "Pełna nazwa towaru z kartoteki."_w});
    AddTowarNameCol(v, "TOWAR", "T", "SWOGd", "Towar", "Nazwa towaru z kartoteki.");
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.SKROTNAZWY",
               .caption = "Towar - skrót"_w,
               .description = "Skrócona nazwa towaru z kartoteki."_w});
    AddCol(v, {.key = "TOWARKOD",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.KOD",
               .caption = "Towar - kod kreskowy",
               .description = "Kod kreskowy towaru."});
    AddCol(v, {.key = "TOWARKODTOWARU",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.KODTOWARU",
               .caption = "Towar - kod/indeks",
               .description = "Kod (indeks) towaru z kartoteki."});
    // Cuts and casts the text to a VARCHAR of 250 characters, in line with the declared
    // max_length. SZUKAJTOWAR repeats the same expression, so a change of length belongs in both
    // places.
    AddCol(v, {.key = "MODYFIKATOR",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CAST(SUBSTRING(ZD.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250)))",
               .caption = "Modyfikator na dokumencie",
               .description = "Modyfikator (opis wariantu) wpisany na pozycji - pierwsze 250 znaków."_w});
    AddCol(v, {.key = "TOWARMODYFIKATOR",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "(CAST(SUBSTRING(T.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250)))",
               .caption = "Towar - modyfikator",
               .description = "Modyfikator z kartoteki towaru - pierwsze 250 znaków."_w});
    AddCol(v, {.key = "TOWARGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "TG",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "TG.NAZWA",
               .caption = "Grupa towarowa",
               .description = "Grupa towarowa - wymiar do pytań o kategorie."_w});
    AddCol(v, {.key = "TOWARPODGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "TP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TP.NAZWA",
               .caption = "Podgrupa towarowa",
               .description = "Podgrupa towarowa."});
    // Producers are kept in KONTRAHENT like customers, so TPR is a further join of that table,
    // reached through the goods record. Filtering on it selects who made the goods, not who
    // ordered them.
    AddCol(v, {.key = "PRODUCENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "TPR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TPR.PELNANAZWA",
               .caption = "Producent - pełna nazwa"_w,
               .description = "Producent towaru (kontrahent z kartoteki)."});
    AddKontrahentNameCol(v, "PRODUCENT", "TPR", "SWOGd", "Producent", "Producent towaru (kontrahent z kartoteki).");
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SJM",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SJM.NAZWA",
               .caption = "Jednostka miary",
               .description = "Jednostka miary pozycji. Sumując ILOSC grupuj po JM albo po jednym towarze."_w});
    // By these descriptions the totals of the two views differ for offers with variants. An
    // ordinary line of 500 and two variants of 200 and 300 sum to 1000 here, while zamhead.NETTO
    // shows 500. To match the document, variant lines have to be filtered out.
    AddCol(v, {.key = "IDWARIANTU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wariantu",
               .description = "Wariant oferty (> 0 = pozycja wariantowa, alternatywa). Sumy nagłówka "
                              "(zamhead.NETTO) pomijają pozycje wariantowe - ich wartość jest tu, ale nie w "
                              "nagłówku."_w});
    AddCol(v, {.key = "WARIANT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SWR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SWR.NAZWA",
               .caption = "Wariant",
               .description = "Nazwa wariantu oferty ze słownika."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ilość towaru w jednostce JM."_w});
    AddCol(v, {.key = "ILOSCZREALIZOWANA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE(ZD.ILOSCDOSTEPNA, 0))",
               .caption = "Ilość zrealizowana"_w,
               .description = "Zrealizowana część ilości."_w});
    // Multiplies by 100 before dividing: 3 of 4 gives 300 / 4 = 75. A line with quantity 0 is
    // shown as 0, while the average in "zamhead" leaves such lines out, so averaging this column
    // may give a lower figure.
    AddCol(v, {.key = "REALIZACJA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN ZD.ILOSC <> 0 THEN 100 * COALESCE(ZD.ILOSCDOSTEPNA, 0) / ZD.ILOSC ELSE 0 END)",
               .caption = "Realizacja %",
               .description = "Procent zrealizowanej ilości."_w});
    // The percentage sits in the INFOINTEGER of the VAT dictionary entry. ZamWartoscBruttoSQL
    // reads the same value but counts a missing one as 0; here it stays empty, which keeps a line
    // without a rate apart from one taxed at 0%.
    AddCol(v, {.key = "VATSTAWKA",
               .type = ft::kInteger,
               .aliases = "SVAT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "SVAT.INFOINTEGER",
               .caption = "Stawka VAT",
               .description = "Stawka VAT w procentach (np. 23)."});
    // The discount is stored as a negative fraction, so -0.05 is shown as 5. A positive fraction,
    // which raises the price, comes out negative: 0.10 gives -10.
    AddCol(v, {.key = "RABATPROC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(-100 * ZD.RABATPROC)",
               .caption = "Rabat %",
               .description = "Rabat pozycji w procentach (5 = 5% rabatu)."});
    AddCol(v, {.key = "CENANETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena netto przed rabatem",
               .description = "Cena jednostkowa netto przed rabatem, zł."_w});
    AddCol(v, {.key = "CENA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamCenaPoRabacieSQL("CENANETTO"),
               .caption = "Cena netto po rabacie",
               .description = "Cena jednostkowa netto po rabacie, zł."_w});
    AddCol(v, {.key = "WARTOSCNETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = net,
               .caption = "Wartość netto"_w,
               .description = "Wartość netto pozycji po rabacie, zł - domyślna miara „ile zamówiono\". Sumuj tę "
                              "kolumnę."_w});
    // Taken as the difference of the two values, so net plus VAT always equals gross. The sum may
    // differ from the document's VAT: two lines of 0.10 at 23% give 0.02 each, 0.04 together,
    // while rounding once for the rate gives 0.046, so 0.05. SVAT is listed because the gross
    // expression reads it.
    AddCol(v, {.key = "WARTOSCVAT",
               .type = ft::kFloat,
               .aliases = "SVAT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(" + gross + " - " + net + ")",
               .caption = "Wartość VAT"_w,
               .description = "Kwota VAT pozycji, zł, zaokrąglana per pozycja - suma po dokumencie może się "
                              "różnić o grosze od zamhead.VAT (tam zaokrąglenie per stawka)."_w});
    AddCol(v, {.key = "WARTOSCBRUTTO",
               .type = ft::kFloat,
               .aliases = "SVAT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = gross,
               .caption = "Wartość brutto"_w,
               .description = "Wartość brutto pozycji po rabacie, zł (VAT zaokrąglany per pozycja)."_w});
    AddCol(v, {.key = "WARTOSCNETTOPRZEDRABATEM",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamWartoscPrzedRabatemSQL("CENANETTO"),
               .caption = "Wartość netto przed rabatem"_w,
               .description = "Cena netto przed rabatem × ilość, zł."_w});
    // Contains the effect of rounding the unit price. For a price of 1.11, a discount of 5% and
    // 100 pieces it is 111.00 - 105.00 = 6.00, not the 5.55 that 5% of 111.00 would suggest.
    AddCol(v, {.key = "WARTOSCRABATU",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamRabatSQL("CENANETTO"),
               .caption = "Wartość rabatu"_w,
               .description = "Kwota rabatu na pozycji, zł (dodatnia): netto przed rabatem minus netto po rabacie "
                              "- sumuje się do zamhead.RABAT."_w});
    // Here the key means the cost of one unit, while in "zamhead" the same key is the cost of the
    // whole document. The amount that can be summed over lines is KOSZT.
    AddCol(v, {.key = "ZAKUPNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .caption = "Cena zakupu",
               .description = Cat({"Jednostkowa cena zakupu, zł."_w, kNeedsCostRight})});
    AddCol(v, {.key = "KOSZT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .sql = kLineCost,
               .caption = "Wartość zakupu"_w,
               .description = Cat({"Cena zakupu × ilość, zł."_w, kNeedsCostRight})});
    // Both operands are already rounded to two places, so the sum of this column equals the sum of
    // WARTOSCNETTO less the sum of KOSZT.
    AddCol(v, {.key = "ZYSK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = kCostRight,
               .char_case = "Aa",
               .sql = "(" + net + " - " + AnsiString(kLineCost) + ")",
               .caption = "Zysk",
               .description = Cat(
                   {"Wartość netto minus wartość zakupu, zł - sumowalna miara „ile zarobimy\"."_w, kNeedsCostRight})});
    AddMarginCols(v);
    AddCol(v, {.key = "WALUTA",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "WD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "WD.KOD",
               .caption = "Waluta dokumentu",
               .description = "Kod waluty dokumentu - waluta kolumn _WAL."});
    // The rate of the document, not of the line; KURSTOWARU holds the line's own and may differ.
    AddCol(v, {.key = "KURS",
               .type = ft::kFloat,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = kZamCourse,
               .caption = "Kurs dokumentu",
               .description = "Ile złotych za 1 jednostkę waluty dokumentu."_w});
    // Keys and fields cross over here. The key CENAWAL reads the field CENAWALDOK, in the
    // document's currency, while the field CENAWAL, in the currency of the goods, feeds the key
    // CENAWALTOW. Matching key to field by name would show amounts in the wrong currency.
    AddCol(v, {.key = "CENAWAL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamCenaPoRabacieSQL("CENAWALDOK"),
               .caption = "Cena po rabacie - waluta",
               .description = "Cena jednostkowa netto po rabacie w walucie WALUTA."});
    AddCol(v, {.key = "WARTOSCNETTOWAL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamWartoscPoRabacieSQL("CENAWALDOK"),
               .caption = "Wartość netto - waluta"_w,
               .description = "Wartość netto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA."_w});
    // Takes the net and the gross price in the document's currency as a pair. Both must be in one
    // currency, because the document's CENARODZAJ decides which of the two is used, and mixing
    // them would change currency from one document to the next.
    AddCol(v, {.key = "WARTOSCBRUTTOWAL",
               .type = ft::kFloat,
               .aliases = "SVAT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamWartoscBruttoSQL("CENAWALDOK", "CENABRUTTOWALDOK"),
               .caption = "Wartość brutto - waluta"_w,
               .description = "Wartość brutto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA."_w});
    AddCol(v, {.key = "WALUTATOWARU",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "WP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "WP.KOD",
               .caption = "Waluta towaru",
               .description = "Kod waluty ceny towaru - waluta kolumn _WALTOW."});
    // Read from the line's own KURSL and KURSM, with the same guard as the document's rate: a zero
    // or missing divisor gives an empty value.
    AddCol(v, {.key = "KURSTOWARU",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN ZD.KURSM <> 0 THEN ZD.KURSL / ZD.KURSM END)",
               .caption = "Kurs towaru",
               .description = "Ile złotych za 1 jednostkę waluty towaru."_w});
    AddCol(v, {.key = "CENAWALTOW",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamCenaPoRabacieSQL("CENAWAL"),
               .caption = "Cena po rabacie - waluta towaru",
               .description = "Cena jednostkowa netto po rabacie w walucie WALUTATOWARU."});
    AddCol(v, {.key = "WARTOSCNETTOWALTOW",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamWartoscPoRabacieSQL("CENAWAL"),
               .caption = "Wartość netto - waluta towaru"_w,
               .description = "Wartość netto po rabacie w walucie WALUTATOWARU. Sumuj tylko w grupach po "
                              "WALUTATOWARU."_w});
    // Uses the fields in the currency of the goods, CENAWAL and CENABRUTTOWAL. One document can
    // hold lines in several such currencies, so grouping by document is not enough to make a sum
    // meaningful.
    AddCol(v, {.key = "WARTOSCBRUTTOWALTOW",
               .type = ft::kFloat,
               .aliases = "SVAT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ZamWartoscBruttoSQL("CENAWAL", "CENABRUTTOWAL"),
               .caption = "Wartość brutto - waluta towaru"_w,
               .description = "Wartość brutto po rabacie w walucie WALUTATOWARU. Sumuj tylko w grupach po "
                              "WALUTATOWARU."_w});
    // Customer data come from the document, hence ZH and not the base alias ZD; a line has no
    // customer of its own in this view.
    AddKontrahentCols(v, "ZH", "IDODBIORCYFPP");
    AddEtapCols(v, "ZH");
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.IDOPERATORA",
               .caption = "ID autora",
               .description = "ID operatora, który wprowadził dokument (własne ID z user_get_info)."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Autor",
               .description = "Operator, który wprowadził dokument."_w});
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .aliases = "ZH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZH.IDMAGAZYNU",
               .caption = "ID magazynu",
               .description = "ID magazynu dokumentu. Dostęp do magazynów bywa ograniczony - filtr go nie omija."_w});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S8.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu dokumentu."});
    AddCol(v, {.key = "KATEGORIA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S9",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S9.NAZWA",
               .caption = "Kategoria",
               .description = "Kategoria dokumentu ze słownika."_w});
    // With false the function stops after the invoiced flag and the invoice number. Invoice
    // amounts would repeat on each line of a document, and summing them here would count one
    // invoice several times.
    DodajKolumnyFaktury(v, false);
    // Shorter than the list in "zamhead": NUMEROBCY and NUMEREXX are not registered as columns in
    // this view, so they cannot be named.
    AddSearchCol(v, {"NUMER", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "KONTRAHENTNIP"}, "Aa");
    // Glues the names, codes and modifiers of the goods into one text for a contains search. Each
    // part needs its COALESCE, since one NULL would make the whole text NULL and hide the line
    // from the search. The spaces keep neighbouring parts from merging into a false match.
    // ZD.NAZWA is included so that goods renamed on the document are found under either name.
    AddCol(v, {.key = "SZUKAJTOWAR",
               .type = ft::kString,
               .aliases = "T",
               .flags = "sWoGd",
               .char_case = "Aa",
               .sql = "COALESCE(T.NAZWA,'') || ' ' || COALESCE(T.SKROTNAZWY,'') || ' ' || COALESCE(ZD.NAZWA,'') || ' "
                      "' || COALESCE(T.KOD,'') || ' ' || COALESCE(T.KODTOWARU,'') || ' ' || "
                      "COALESCE((CAST(SUBSTRING(T.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250))),'') || ' ' || "
                      "COALESCE((CAST(SUBSTRING(ZD.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250))),'')",
               .caption = "Szukaj towaru",
               .description = "Wyszukiwanie po TOWARZE - sklejone: nazwa i skrót z kartoteki, nazwa na dokumencie, "
                              "kod kreskowy, kod/indeks, modyfikator z kartoteki i z pozycji. Podawaj RDZEŃ słowa "
                              "(„wiertark\", nie „wiertarki\"). Gdy wynik pusty lub za szeroki: znajdź towary w "
                              "widoku „towary\", potem filtruj tu IDTOWARU operatorem \"in\". Tylko operator "
                              "\"contains\"."_w,
               .allowed_ops = AIDataOpBit(aoContains)});
    DodajSzukajKontrahentaZamowienia(v);
    // The link of a line opens its document.
    v.AddLinkColumn("52", "IDHEAD");
    // The label is the number of the document, so lines of one document share it, just as they
    // share the link built on IDHEAD.
    v.SetLabelColumn("NUMER");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        // The operands are those of the KOSZT and WARTOSCNETTO columns, so the margin of a line
        // agrees with the amounts shown beside it.
        UstawMarze(view, context, kLineCost, ZamWartoscPoRabacieSQL("CENANETTO"));
    });
}

}  // namespace

// The entry point that adds both views to the registry. It only declares them; the margin formulas
// are set later by the prepare procedures.
void RegisterZamowieniaViews(TAIDataViewRegistry& registry) {
    RegisterZamHead(registry);
    RegisterZamDetail(registry);
}

// Unit price after discount, rounded to two places. RABATPROC is a negative fraction, so 1.11 with
// -0.05 gives 1.11 × 0.95 = 1.0545, rounded to 1.05. price_field must be a bare column name of
// ZAMDETAIL, as the prefix ZD. is put in front of it. The outer brackets let callers paste the
// result into a larger expression.
AnsiString ZamCenaPoRabacieSQL(std::string_view price_field) {
    return "(ROUND(ZD." + AnsiString(price_field) + " * (1 + ZD.RABATPROC), 2))";
}

// Multiplies the price already rounded, then rounds again: 1.05 × 100 = 105.00. Rounding only once
// at the end would give 105.45, which no longer matches the unit price shown. The subquery of
// NETTOZREALIZOWANE repeats this order.
AnsiString ZamWartoscPoRabacieSQL(std::string_view price_field) {
    return "(ROUND(" + ZamCenaPoRabacieSQL(price_field) + " * ZD.ILOSC, 2))";
}

// Rounds once, since the undiscounted price goes in as stored: 1.11 × 100 = 111.00. This is the
// starting amount for the discount in ZamRabatSQL.
AnsiString ZamWartoscPrzedRabatemSQL(std::string_view price_field) {
    return "(ROUND(ZD." + AnsiString(price_field) + " * ZD.ILOSC, 2))";
}

// Defined as a difference and not as price × percentage, so value before discount minus discount
// gives exactly the net value. A line with a raised price yields a negative discount.
AnsiString ZamRabatSQL(std::string_view price_field) {
    return "(" + ZamWartoscPrzedRabatemSQL(price_field) + " - " + ZamWartoscPoRabacieSQL(price_field) + ")";
}

AnsiString ZamWartoscBruttoSQL(std::string_view net_price_field, std::string_view gross_price_field) {
    AnsiString net = ZamWartoscPoRabacieSQL(net_price_field);
    return "(CASE WHEN ZH.CENARODZAJ = 0 THEN " + net + " + ROUND(" + net +
           " * COALESCE(SVAT.INFOINTEGER, 0) / 100, 2) ELSE ROUND(" + ZamCenaPoRabacieSQL(gross_price_field) +
           " * ZD.ILOSC, 2) END)";
}

// Mode 1 divides profit by the net value, and each other value of mode divides it by cost, so an
// unexpected setting falls back to cost. MarzaSQL takes its denominator from here too, which keeps
// the MIANOWNIKMARZY column equal to what the percentage was divided by.
AnsiString MianownikMarzySQL(std::string_view cost_sql, std::string_view net_sql, int mode) {
    return AnsiString(mode == 1 ? net_sql : cost_sql);
}

// For cost 100 and net 200 the profit is 100, giving 50 in mode 1 and 100 otherwise. Profit 0 is
// tested first, so 0 / 0 yields 0; a zero denominator then yields 100 or -100 by the sign of the
// profit. ABS keeps that sign when amounts are negative: net -200 and cost -100 in mode 1 give
// -50. The arguments are pasted after a minus sign, so a compound expression must come in
// brackets.
AnsiString MarzaSQL(std::string_view cost_sql, std::string_view net_sql, int mode) {
    AnsiString profit = "(" + AnsiString(net_sql) + " - " + AnsiString(cost_sql) + ")";
    AnsiString denominator = MianownikMarzySQL(cost_sql, net_sql, mode);
    return "(CASE WHEN " + profit + " = 0 THEN 0 WHEN " + denominator + " = 0 THEN (CASE WHEN " + profit +
           " > 0 THEN 100 ELSE -100 END) ELSE 100 * " + profit + " / ABS(" + denominator + ") END)";
}

// Completes the two margin columns of a view once the operator's context is known. AddMarginCols
// must have registered them before, and both expressions must use aliases of that view. Each call
// overwrites the previous SQL and description.
void UstawMarze(TAIDataView& view, const IKontekstOperatora& context, std::string_view cost_sql,
                std::string_view net_sql) {
    // Read once, so the formula, the denominator and the wording of the description all follow the
    // same mode.
    int mode = SposobLiczeniaMarzy(context);
    view.SetColumnSQL("MARZA", MarzaSQL(cost_sql, net_sql, mode));
    view.SetColumnSQL("MIANOWNIKMARZY", MianownikMarzySQL(cost_sql, net_sql, mode));
    // The wording must tell which margin is meant, because the same sale gives 50% or 100%
    // depending on the setting. The test mode == 1 mirrors the one in MianownikMarzySQL; a further
    // mode would have to be added in both.
    AnsiString description =
        mode == 1 ? AnsiString(
                        "Marża % liczona w TEJ instalacji jako zysk do wartości SPRZEDAŻY (zysk / netto × 100): "
                        "kupione za 100, sprzedane za 200 = 50%."_w)
                  : AnsiString(
                        "Marża % liczona w TEJ instalacji jako zysk do KOSZTU (zysk / koszt × 100): kupione "
                        "za 100, sprzedane za 200 = 100% (w Subiekcie i Symfonii to się nazywa narzut)."_w);
    // This part holds for either mode, so it is appended after the choice. The warning against
    // averaging matters because the fixed ±100 of rows with a zero denominator would distort a
    // mean, while the quotient of sums is weighted by size.
    description += Cat({" Zerowy mianownik daje umownie +100 ",
                        "albo -100. Nie uśredniaj tej kolumny - marżę zbiorczą policz jako "_w,
                        "sum(ZYSK) / sum(MIANOWNIKMARZY) × 100. Wymaga uprawnienia „Dostęp do "_w,
                        "informacji o cenie zakupu, marży i zysku\"."_w});
    view.SetColumnDescription("MARZA", description);
}

// Joins used by both views. They all start from ZH, which is the base table in "zamhead" but has
// to be joined beforehand in "zamdetail"; that is why the line view adds ZAMHEAD before calling
// this.
void DodajTabeleZamowienia(TAIDataView& view) {
    AddKontrahentTables(view, "ZH", "IDODBIORCYFPP");
    AddEtapTables(view, "ZH");
    // The contact person of a document is stored in IDODBIORCY.
    view.AddTable("KONTAKTY", "KN", "KN.ID = ZH.IDODBIORCY", false, false, "");
    // A document need not have an invoice. ZAFAKTUROWANE tests FH.ID for NULL, so this join must
    // keep documents that have none, or they would vanish from the results instead of showing 0.
    view.AddTable("FAKHEAD", "FH", "FH.ID = ZH.IDFAKTURY", false, false, "");
}

// Adds the customer search to either view, over payer, recipient, the payer's head office and the
// contact person. The aliases K, KO, KC and KN must exist already, so DodajTabeleZamowienia has to
// have run for the same view. COALESCE around each part matters because most documents need not
// have all four, and a single NULL would blank the whole text.
void DodajSzukajKontrahentaZamowienia(TAIDataView& view) {
    AddCol(view, {.key = "SZUKAJKONTRAHENTA",
                  .type = ft::kString,
                  .aliases = "K,KO,KC,KN",
                  .flags = "sWoGd",
                  .char_case = "Aa",
                  .sql = "COALESCE(K.PELNANAZWA,'') || ' ' || COALESCE(K.SKROTNAZWY,'') || ' ' || "
                         "COALESCE(K.PROSTYNIP,'') || ' ' || COALESCE(KO.PELNANAZWA,'') || ' ' || "
                         "COALESCE(KO.SKROTNAZWY,'') || ' ' || COALESCE(KO.PROSTYNIP,'') || ' ' || "
                         "COALESCE(KC.PELNANAZWA,'') || ' ' || COALESCE(KN.KONTAKT,'')",
                  .caption = "Szukaj kontrahenta",
                  .description = "Wyszukiwanie po KLIENCIE - sklejone: nazwa, skrót i NIP płatnika, nazwa, skrót i NIP "
                                 "odbiorcy, nazwa centrali płatnika i osoba kontaktowa. Używaj, gdy klient jest podany "
                                 "z nazwy, a nie znasz jego ID; znając ID filtruj po IDKONTRAHENTA, grupuj zawsze po "
                                 "IDKONTRAHENTA. Tylko operator \"contains\"."_w,
                  .allowed_ops = AIDataOpBit(aoContains)});
}

// Adds the invoice columns, which read FH and therefore need DodajTabeleZamowienia first. The
// first two go to both views; the rest follow only when full is true, as it is for "zamhead".
void DodajKolumnyFaktury(TAIDataView& view, bool full) {
    // FH.ID is NULL exactly when no invoice row was found. Testing the joined row and not
    // ZH.IDFAKTURY means a reference to an invoice that no longer exists counts as not invoiced.
    AddCol(view, {.key = "ZAFAKTUROWANE",
                  .type = ft::kBoolean,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "(CASE WHEN FH.ID IS NULL THEN 0 ELSE 1 END)",
                  .caption = "Zafakturowane",
                  .description = "0 = nie, 1 = tak. Czy do oferty/zamówienia jest podpięta faktura."_w,
                  .allowed_values = kYesNo});
    // The same fallback as for the document's number, though the invoice field is spelled
    // NUMER_STR. Without an invoice both fields are NULL, and the cast of NULL leaves the column
    // empty.
    AddCol(view, {.key = "FAKHEAD",
                  .type = ft::kString,
                  .max_length = 30,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "(CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS "
                         "VARCHAR(30)) END)",
                  .caption = "Faktura - numer",
                  .description = "Numer powiązanej faktury. Pełne dane faktury: widok „fakhead\", filtr ID = "
                                 "IDFAKTURY."_w});
    // What follows describes the invoice as a whole, which fits one row per document but would
    // repeat on each line.
    if (!full) return;
    // Names no alias although it reads ZH. That works because only the view based on ZH asks for
    // the full set; a call with true from "zamdetail" would have to rely on ZH being joined there.
    AddCol(view, {.key = "IDFAKTURY",
                  .type = ft::kInteger,
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "ZH.IDFAKTURY",
                  .caption = "ID faktury",
                  .description = "ID powiązanej faktury (kolumna ID w widoku „fakhead\")."_w});
    AddCol(view, {.key = "FAKHEADDATADOKUMENTU",
                  .type = ft::kDateTime,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "FH.DATADOKUMENTU",
                  .caption = "Faktura - data",
                  .description = "Data wystawienia powiązanej faktury."_w});
    // The discount field is added, not subtracted, following the same pattern as the document's
    // own NETTO, and the ZAOKRAGL amount is part of the net value.
    AddCol(view, {.key = "FAKHEADNETTO",
                  .type = ft::kFloat,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "(FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL)",
                  .caption = "Faktura - netto",
                  .description = "Wartość netto powiązanej faktury, zł."_w});
    // Beyond the net formula this adds the tax with its own discount, RABATVAT, and the difference
    // of WARTOPAKWYD and WARTOPAKZWR. Gross minus net is therefore not always the VAT amount.
    AddCol(view, {.key = "FAKHEADBRUTTO",
                  .type = ft::kFloat,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "(FH.NETTO + FH.VAT + FH.RABATNETTO + FH.RABATVAT + FH.ZAOKRAGL + FH.WARTOPAKWYD - "
                         "FH.WARTOPAKZWR)",
                  .caption = "Faktura - brutto",
                  .description = "Wartość brutto powiązanej faktury, zł."_w});
    AddCol(view, {.key = "FAKHEADTERMINZAPLATY",
                  .type = ft::kDateTime,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "FH.TERMINZAPLATY",
                  .caption = "Faktura - termin płatności"_w,
                  .description = "Termin płatności powiązanej faktury."_w});
    AddCol(view, {.key = "FAKHEADWPLATA",
                  .type = ft::kFloat,
                  .aliases = "FH",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "FH.WPLATA",
                  .caption = "Faktura - wpłacono"_w,
                  .description = "Suma wpłat do powiązanej faktury, zł."_w});
}

}  // namespace orvix
