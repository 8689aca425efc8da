#include "ai/data/views/AIToolsDataViewFaktury.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// The invoice's gross amount and what is left to pay (0 for an invoice marked settled).
#define ORVIX_GROSS "(FH.NETTO + FH.VAT + FH.RABATNETTO + FH.RABATVAT + FH.ZAOKRAGL + FH.WARTOPAKWYD - FH.WARTOPAKZWR)"
constexpr std::string_view kGross = ORVIX_GROSS;
constexpr std::string_view kOutstanding = "(CASE WHEN FH.ROZLICZONO = 1 THEN 0 ELSE " ORVIX_GROSS " - FH.WPLATA END)";
constexpr std::string_view kNetto = "(FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL)";
constexpr std::string_view kNumber =
    "(CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS VARCHAR(30)) END)";
constexpr std::string_view kLastPayment = "(SELECT MAX(FWX.DATAWPLATY) FROM FAKWPLATY FWX WHERE FWX.IDHEAD = FH.ID)";
// An item with quantity 0 is a value correction: its values count it as one piece.
#define ORVIX_QTY "(CASE WHEN FD.ILOSC = 0 THEN 1 ELSE FD.ILOSC END)"
#define ORVIX_ITEM_NET "(ROUND(FD.CENANETTO * " ORVIX_QTY ", 2) - (ROUND(FD.RABATNETTO * " ORVIX_QTY ", 2)))"
#define ORVIX_ITEM_VAT "(ROUND(" ORVIX_ITEM_NET " * FD.VAT / 100, 2))"
constexpr std::string_view kQty = ORVIX_QTY;
constexpr std::string_view kItemNet = ORVIX_ITEM_NET;
constexpr std::string_view kItemCost = "(ROUND(FD.ZAKUPNETTO * FD.ILOSC, 2))";
// Sums over all items of the payment's invoice (quantity 0 counted as 1).
#define ORVIX_PAY_NET                                                                                         \
    "(SELECT SUM(CASE WHEN FDW.ILOSC = 0 THEN 1 ELSE FDW.ILOSC END * (FDW.CENANETTO - FDW.RABATNETTO)) FROM " \
    "FAKDETAIL FDW WHERE FDW.IDHEAD = FH.ID)"
#define ORVIX_PAY_COST                                                                                          \
    "(SELECT SUM(CASE WHEN FDW.ILOSC = 0 THEN 1 ELSE FDW.ILOSC END * FDW.ZAKUPNETTO) FROM FAKDETAIL FDW WHERE " \
    "FDW.IDHEAD = FH.ID)"
#define ORVIX_PAY_SHARE "(CASE WHEN " ORVIX_GROSS " <> 0 THEN 100 * FW.KWOTA / " ORVIX_GROSS " ELSE 0 END)"

constexpr std::string_view kPlaceholder = "Placeholder - podmieniany przy pierwszym użyciu widoku."_w;
constexpr std::string_view kPaymentForms =
    "0 = nieokreślona, 1 = gotówka, 2 = czek, 3 = przelew, 4 = kredyt, 5 = inne, 6 = karta, 7 = kompensata, 8 = "
    "przedpłata, 9 = pobranie."_w;
constexpr std::string_view kPaymentFormValues = "0,1,2,3,4,5,6,7,8,9";
constexpr std::string_view kInvoiceKinds =
    "1 = zakup, 2 = sprzedaż, 3 = sprzedaż anulowana. Bez uprawnienia „Rejestry faktur - dokumenty zakupu” "
    "widoczne są wyłącznie dokumenty sprzedaży (2) - filtrowanie po tej kolumnie NIE omija tego uprawnienia."_w;
constexpr std::string_view kPln = "WSZYSTKIE kwoty są w złotych (PLN) - te tabele nie mają w ogóle pola waluty."_w;
constexpr std::string_view f25 = "f25";  // "Informacje o koszcie/marży/zysku"
constexpr std::string_view f58 = "f58";  // "Informacje o cenie/wartości/rabacie pozycji"
constexpr std::string_view kWarehouseNote =
    "Ograniczenie operatora do wybranych magazynów obowiązuje zawsze - filtr po tej kolumnie go nie omija."_w;

AnsiString Text(std::initializer_list<std::string_view> parts) {
    AnsiString text;
    for (std::string_view part : parts) text += part;
    return text;
}

// "(aktualnie 0.05 zł)" in the settled test's descriptions.
AnsiString Tolerance(const IKontekstOperatora& context) {
    return AnsiString("(aktualnie ") + TolerancjaRozliczeniaText(context) + AnsiString(" zł)"_w);
}

void AddHeaderBlocks(TAIDataView& v) {
    AddKontrahentTables(v, "FH", "IDODBIORCY");
    AddEtapTables(v, "FH");
}

void RegisterFakHead(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "fakhead", "Faktury - nagłówki"_w,
        "faktura;faktury;faktura sprzedaży;faktury sprzedaży;faktura zakupu;faktury zakupu;dokument sprzedaży;"
        "dokumenty sprzedaży;sprzedaż;zakupy;należności;zaległości;przeterminowane;nierozliczone;rozrachunki;"
        "obrót"_w,
        Text({"Nagłówki faktur sprzedaży i zakupu - numer, daty, kontrahent, kwoty netto/VAT/brutto, wpłaty i "
              "zaległość, powiązany projekt i magazyn. Jeden wiersz = jeden dokument. "_w,
              kPln, " Pozycje dokumentów (towary) są w widoku fakdetail, a pojedyncze wpłaty w widoku fakwplaty."_w}),
        "FAKHEAD", "FH", "FH.USUNIETY = 0 AND FH.ARC = 0", "FH.DATADOKUMENTU DESC", "f11");
    v.SetExportRight("f5");
    v.SetPermissionWhere(SQLPrivileges::Where, 4, "FH", 0);
    AddHeaderBlocks(v);
    v.AddTable("OPERATOR", "OP", "OP.ID = FH.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = FH.IDMANAGERA", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = FH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "S9", "S9.ID = FH.ODBIORCAIDMIASTO", false, false, "");
    v.AddTable("FAKHEAD", "FHK", "FHK.ID = FH.IDKORYGOWANEJ", false, false, "");
    v.AddTable("KONFIMPORT", "KI", "KI.IDKONFIMPORT = FH.IDKONFIMPORT", false, false, "");
    v.AddTable("SLOWNIK", "SG", "SG.ID = KI.IDGRUPY", false, false, "KI");

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator faktury."});
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kNumber,
               .caption = "Numer",
               .description = "Numer faktury do pokazania użytkownikowi: pełny, a gdy brak - liczbowy."_w});
    AddCol(v, {.key = "NUMER_STR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer (pełny)"_w,
               .description = "Pełny numer tekstowy faktury - bywa pusty (patrz NUMER)."_w});
    AddCol(v, {.key = "NUMERLP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.NUMER",
               .caption = "Numer (liczbowy)",
               .description = "Liczbowa część numeru faktury."_w});
    AddCol(v, {.key = "SUFIX",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Sufiks",
               .description = "Sufiks numeru faktury."});
    AddCol(v, {.key = "DOKUMENT",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Dokument obcy",
               .description = "Numer dokumentu obcego (np. faktury dostawcy)."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Typ dokumentu",
               .description = kInvoiceKinds,
               .allowed_values = "1,2,3"});
    AddCol(v, {.key = "IDRODZAJ",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rodzaj dokumentu",
               .description = "0 = zwykły, 1 = zaliczkowa sprzedaż, 2 = zaliczkowa zakup, 3 = proforma sprzedaż, 4 "
                              "= proforma zakup, 5 = PZ (przychód zewnętrzny). Rejestr domyślnie UKRYWA proformy (3 "
                              "i 4) - jeśli liczysz obrót, zwykle też chcesz je wykluczyć."_w,
               .allowed_values = "0,1,2,3,4,5"});
    AddCol(v, {.key = "ANULOWANY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Anulowany",
               .description = "0 = nie, 1 = tak. Czy dokument anulowano.",
               .allowed_values = kYesNo});
    AddCol(v, {.key = "NUMERKSEF",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer KSeF",
               .description = "Numer nadany fakturze przez KSeF (kolumna NUMERKSEF w widoku ksef)."});
    AddCol(v, {.key = "FAKTURAOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis faktury",
               .description = "Opis wpisany na fakturze."});
    AddCol(v, {.key = "RABATOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis rabatu",
               .description = "Opis rabatu udzielonego na fakturze."_w});
    AddCol(v, {.key = "IDKORYGOWANEJ",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID faktury korygowanej",
               .description = "Identyfikator faktury, którą koryguje ten dokument (kolumna ID tego widoku)."_w});
    AddCol(v, {.key = "NUMERKORYGOWANEJ",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "FHK",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN COALESCE(FHK.NUMER_STR, '') <> '' THEN FHK.NUMER_STR ELSE CAST(FHK.NUMER AS "
                      "VARCHAR(30)) END)",
               .caption = "Numer faktury korygowanej",
               .description = "Numer faktury, którą koryguje ten dokument."_w});
    AddCol(v, {.key = "DATADOKUMENTU",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data dokumentu",
               .description = "Data wystawienia faktury."});
    AddCol(v, {.key = "DATASPRZEDAZY",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data sprzedaży"_w,
               .description = "Data sprzedaży z faktury."_w});
    AddCol(v, {.key = "TERMINZAPLATY",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Termin płatności"_w,
               .description = "Termin płatności faktury."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data i godzina wpisania faktury do systemu."});
    AddCol(v, {.key = "OSTATNIAWPLATA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = kLastPayment,
               .caption = "Data ostatniej wpłaty"_w,
               .description = "Data najpóźniejszej wpłaty zaksięgowanej do faktury."_w});
    AddCol(v, {.key = "DNIPRZETERMINOWANIA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = Text({"(CASE WHEN FH.TERMINZAPLATY IS NULL THEN NULL WHEN ", kOutstanding,
                            " = 0 THEN NULL ELSE CAST(CAST('TODAY' AS TIMESTAMP) - FH.TERMINZAPLATY AS INTEGER) END)"}),
               .caption = "Dni przeterminowania",
               .description = "Liczba dni po terminie płatności, liczona do dziś i WYŁĄCZNIE dla dokumentów, "
                              "które nadal mają zaległość: wartość dodatnia = spóźnienie o tyle dni, ujemna = "
                              "termin jeszcze nie minął. Puste dla dokumentów zapłaconych i dla dokumentów bez "
                              "terminu płatności. To jest kolumna do pytań, kto zalega i od ilu dni - kwotę "
                              "zaległości podaje ZALEGLOSC."_w});
    AddCol(v, {.key = "DNIZWLOKI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = Text({"(CASE WHEN FH.TERMINZAPLATY IS NULL THEN NULL WHEN ", kOutstanding,
                            " <> 0 THEN NULL ELSE CAST(", kLastPayment, " - FH.TERMINZAPLATY AS INTEGER) END)"}),
               .caption = "Dni zwłoki przy zapłacie"_w,
               .description = "O ile dni spóźniła się zapłata - liczone od terminu płatności do ostatniej wpłaty "
                              "i WYŁĄCZNIE dla dokumentów JUŻ ROZLICZONYCH. Wartość dodatnia = zapłacono po "
                              "terminie, ujemna = przed terminem, 0 = w terminie. Puste dla dokumentów, które "
                              "nadal mają zaległość (od tego jest DNIPRZETERMINOWANIA), dla dokumentów bez "
                              "terminu płatności oraz dla takich, które oznaczono jako rozliczone, ale nie mają "
                              "ani jednej wpłaty. To jest kolumna do oceny, jak klient płacił W PRZESZŁOŚCI (np. "
                              "średnia po IDKONTRAHENTA) - NIE do szukania bieżących zaległości."_w});
    AddCol(v, {.key = "NETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kNetto,
               .caption = "Wartość netto"_w,
               .description = "Wartość netto faktury po rabacie i zaokrągleniu, w złotych."_w});
    AddCol(v, {.key = "VAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(FH.VAT + FH.RABATVAT)",
               .caption = "Kwota VAT",
               .description = "Kwota VAT faktury po rabacie, w złotych."_w});
    AddCol(v, {.key = "BRUTTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kGross,
               .caption = "Wartość brutto"_w,
               .description = "Wartość brutto faktury (z opakowaniami), w złotych."_w});
    AddCol(v, {.key = "WPLATA",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wpłacono"_w,
               .description = "Suma wpłat zaksięgowanych do faktury, w złotych."_w});
    AddCol(v, {.key = "ZALEGLOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kOutstanding,
               .caption = "Zaległość"_w,
               .description = "Kwota pozostała do zapłaty (brutto minus wpłaty) - zawsze 0 dla dokumentu "
                              "oznaczonego jako rozliczony. To jest kolumna do pytań, kto zalega: filtruj "
                              "ZALEGLOSC > 0 albo ROZLICZONA = 0, nie po liczbie dni."_w});
    AddCol(v, {.key = "ROZLICZONO",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Znacznik rozliczenia",
               .description = "0 = nie, 1 = tak. Surowy znacznik rozliczenia ustawiany ręcznie - silniejszy niż "
                              "rachunek wpłat. Na pytanie, czy faktura jest rozliczona, odpowiada kolumna "
                              "ROZLICZONA."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "ROZLICZONA",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN FH.ROZLICZONO = 1 THEN 1 ELSE 0 END)",
               .caption = "Rozliczona",
               .description = kPlaceholder,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "RABAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(-1 * FH.RABATNETTO)",
               .caption = "Rabat netto",
               .description = "Rabat netto faktury w złotych - pokazywany jako wartość ujemna, tak jak w "
                              "rejestrze."_w});
    AddCol(v, {.key = "RABATVAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Rabat VAT",
               .description = "Kwota VAT przypadająca na rabat faktury, w złotych."_w});
    AddCol(v, {.key = "ZAOKRAGL",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Zaokrąglenie"_w,
               .description = "Zaokrąglenie kwoty faktury, w złotych."_w});
    AddCol(v, {.key = "WARTOPAKWYD",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opakowania wydane",
               .description = "Wartość opakowań wydanych z fakturą, w złotych."_w});
    AddCol(v, {.key = "WARTOPAKZWR",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(-1 * FH.WARTOPAKZWR)",
               .caption = "Opakowania zwrócone"_w,
               .description = "Wartość opakowań zwróconych, w złotych - pokazywana jako wartość ujemna, tak jak w "
                              "rejestrze."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Pole ilościowe nagłówka - wypełniane tylko w rozwiązaniach dedykowanych, w "
                              "większości instalacji zerowe. NIE jest to suma ilości z pozycji."_w});
    AddCol(v, {.key = "KOSZT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "(SELECT SUM(FDK.ZAKUPNETTO * FDK.ILOSC) FROM FAKDETAIL FDK WHERE FDK.IDHEAD = FH.ID AND "
                      "FDK.USUNIETY = 0 AND FDK.ARC = 0)",
               .caption = "Koszt",
               .description = "Koszt własny faktury: suma ceny zakupu razy ilość jej pozycji, w złotych."_w});
    AddCol(v, {.key = "ZYSK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "((FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL) - COALESCE((SELECT SUM(FDK.ZAKUPNETTO * FDK.ILOSC) "
                      "FROM FAKDETAIL FDK WHERE FDK.IDHEAD = FH.ID AND FDK.USUNIETY = 0 AND FDK.ARC = 0), 0))",
               .caption = "Zysk",
               .description = "Zysk na fakturze: wartość netto minus koszt własny, w złotych."_w});
    AddCol(v, {.key = "IDPLATNOSCI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Forma płatności (kod)"_w,
               .description = kPaymentForms,
               .allowed_values = kPaymentFormValues});
    AddCol(v, {.key = "PLATNOSC",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Forma płatności (z dokumentu)"_w,
               .description = "Forma płatności zapisana na fakturze słownie."_w});
    AddKontrahentCols(v, "FH", "IDODBIORCY");
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Nazwa na dokumencie",
               .description = "Nazwa nabywcy wydrukowana na fakturze."});
    AddCol(v, {.key = "NIP",
               .type = ft::kString,
               .max_length = 20,
               .flags = "SWOGd",
               .char_case = "Aa",
               .normalize_func = "FN_UPROSCNIP",
               .caption = "NIP na dokumencie",
               .description = "NIP nabywcy wydrukowany na fakturze."});
    AddCol(v, {.key = "ADRES",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Adres na dokumencie",
               .description = "Adres nabywcy wydrukowany na fakturze."});
    AddCol(v, {.key = "KOD",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Kod pocztowy na dokumencie",
               .description = "Kod pocztowy nabywcy wydrukowany na fakturze."});
    AddCol(v, {.key = "MIASTO",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Miasto na dokumencie",
               .description = "Miasto nabywcy wydrukowane na fakturze."});
    AddCol(v, {.key = "PANSTWO",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Państwo na dokumencie"_w,
               .description = "Państwo nabywcy wydrukowane na fakturze."_w});
    AddCol(v, {.key = "ODBIORCA",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Odbierający"_w,
               .description = "Osoba, która odebrała fakturę."_w});
    AddCol(v, {.key = "ODBIORCANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Odbiorca - nazwa na dokumencie",
               .description = "Nazwa odbiorcy wydrukowana na fakturze."});
    AddCol(v, {.key = "ODBIORCAADRES",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Odbiorca - adres na dokumencie",
               .description = "Adres odbiorcy wydrukowany na fakturze."});
    AddCol(v, {.key = "ODBIORCAKOD",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Odbiorca - kod pocztowy na dokumencie",
               .description = "Kod pocztowy odbiorcy wydrukowany na fakturze."});
    AddCol(v, {.key = "ODBIORCAMIASTO",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S9",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S9.NAZWA",
               .caption = "Odbiorca - miasto na dokumencie",
               .description = "Miasto odbiorcy wydrukowane na fakturze."});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wystawiającego"_w,
               .description = "Surowe ID operatora, który wystawił lub zaimportował dokument - filtruj po nim, "
                              "nie po nazwisku (własne ID daje narzędzie user_get_info). To nie jest opiekun "
                              "kontrahenta (IDMANAGERAKONTRAHENTA)."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Wystawiający"_w,
               .description = "Operator, który wystawił lub zaimportował fakturę."_w});
    AddCol(v, {.key = "IDMANAGERA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID przypisanego pracownika",
               .description = "Surowe ID pracownika (handlowca) przypisanego do dokumentu - filtruj po nim, nie "
                              "po nazwisku (własne ID daje narzędzie user_get_info). To nie jest opiekun "
                              "kontrahenta (IDMANAGERAKONTRAHENTA)."_w});
    AddCol(v, {.key = "PRACOWNIK",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Przypisany pracownik",
               .description = "Pracownik (handlowiec) przypisany do faktury."});
    AddCol(v, {.key = "OPERATORDOK",
               .type = ft::kString,
               .max_length = 160,
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "FH.OPERATOR",
               .caption = "Wystawiający (z dokumentu)"_w,
               .description = "Imię i nazwisko wystawiającego wydrukowane na fakturze."_w});
    AddEtapCols(v, "FH");
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID magazynu",
               .description = Text({"Identyfikator magazynu faktury. "_w, kWarehouseNote})});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S8.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu faktury."});
    AddCol(v, {.key = "WYROZNIK",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KI",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KI.WYROZNIK",
               .caption = "Wyróżnik importu"_w,
               .description = "Wyróżnik konfiguracji importu, przez którą faktura trafiła do systemu."_w});
    AddCol(v, {.key = "GRUPAIMPORTU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SG",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SG.NAZWA",
               .caption = "Grupa importu",
               .description = "Grupa konfiguracji importu ze słownika."_w});
    AddSearchCol(v, {"NUMER", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "DOKUMENT", "KONTRAHENTNIP", "NUMERKSEF"},
                 "Aa");
    AddSzukajKontrahentaCol(v);
    v.AddLinkColumn("4", "ID");
    v.SetLabelColumn("NUMER");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        view.SetColumnSQL("ROZLICZONA", FakturaRozliczonaSQL(context, true));
        view.SetColumnDescription(
            "ROZLICZONA",
            AnsiString("0 = nie, 1 = tak. Czy dokument jest rozliczony - czyli ma ustawiony znacznik rozliczenia "
                       "ALBO różnica między kwotą brutto a sumą wpłat mieści się w tolerancji ustawionej w "
                       "konfiguracji tej instalacji "_w) +
                Tolerance(context) +
                AnsiString(". To jest ta sama definicja, którą stosuje filtr „Rozliczone” rejestru faktur. "
                           "Nierozliczone faktury wyszukuj tą kolumną (ROZLICZONA = 0), zamiast samemu porównywać "
                           "BRUTTO z WPLATA. Uwaga: widoki fakdetail i fakwplaty liczą to pole bez znacznika "
                           "rozliczenia."_w));
    });
}

void RegisterFakDetail(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "fakdetail", "Faktury - pozycje",
        "pozycja faktury;pozycje faktur;szczegóły faktur;co kupował;co kupowali;sprzedaż towaru;sprzedaż towarów;"
        "sprzedane towary;kto kupował;historia zakupów klienta;marża;zysk;koszt własny;obrót na towarze;sprzedaż per "
        "towar;sprzedaż per klient"_w,
        Text({"Pozycje faktur sprzedaży i zakupu - jeden wiersz to jeden towar na jednym dokumencie: ilość, cena, "
              "wartość, koszt własny, zysk i marża, razem z pełnymi danymi KLIENTA i TOWARU. To właściwy widok do "
              "pytań, co kupował klient, kto kupował dany towar i ile na czym zarobiono - odpowiesz na nie jednym "
              "zapytaniem z agregatami, grupując po IDKONTRAHENTA albo IDTOWARU. "_w,
              kPln, " Sumy dokumentów i zaległości są w widoku fakhead, a wpłaty w widoku fakwplaty."_w}),
        "FAKDETAIL", "FD", "FD.USUNIETY = 0 AND FH.USUNIETY = 0 AND FH.ARC = 0", "FH.DATADOKUMENTU DESC", "f12");
    v.SetExportRight("f6");
    v.SetPermissionWhere(SQLPrivileges::Where, 3, "FD", 0);
    v.AddTable("FAKHEAD", "FH", "FH.ID = FD.IDHEAD", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = FD.IDTOWARU", true, true, "");
    AddHeaderBlocks(v);
    v.AddTable("OPERATOR", "OP", "OP.ID = FH.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = FH.IDMANAGERA", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = FH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "TG", "TG.ID = T.IDGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("SLOWNIK", "TP", "TP.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("KONTRAHENT", "TPR", "TPR.ID = T.IDPRODUCENTA", false, false, "T");

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator pozycji faktury."});
    AddCol(v, {.key = "IDHEAD",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID faktury",
               .description = "Identyfikator faktury - ta sama wartość co kolumna ID w widoku fakhead. Żeby "
                              "policzyć faktury, a nie pozycje, użyj agregatu count z \"distinct\":true po tej "
                              "kolumnie."_w});
    AddCol(v, {.key = "LP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Lp.",
               .description = "Numer porządkowy pozycji na fakturze."_w});
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kNumber,
               .caption = "Numer faktury",
               .description = "Numer faktury, na której jest pozycja."_w});
    AddCol(v, {.key = "SUFIX",
               .type = ft::kString,
               .max_length = 10,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "FH.SUFIX",
               .caption = "Sufiks faktury",
               .description = "Sufiks numeru faktury."});
    AddCol(v, {.key = "DOKUMENT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "FH.DOKUMENT",
               .caption = "Dokument obcy",
               .description = "Numer dokumentu obcego z nagłówka faktury (np. faktury dostawcy)."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Typ dokumentu",
               .description = Text({kInvoiceKinds, " Pozycja ma własną kopię tego pola, równą typowi nagłówka."_w}),
               .allowed_values = "1,2,3"});
    AddCol(v, {.key = "IDRODZAJ",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDRODZAJ",
               .caption = "Rodzaj dokumentu",
               .description = "0 = zwykły, 1 = zaliczkowa sprzedaż, 2 = zaliczkowa zakup, 3 = proforma sprzedaż, 4 "
                              "= proforma zakup, 5 = PZ. Rejestr domyślnie ukrywa proformy (3, 4) ORAZ faktury "
                              "zaliczkowe (1, 2) - licząc obrót ze sprzedaży zwykle też chcesz je wykluczyć."_w,
               .allowed_values = "0,1,2,3,4,5"});
    AddCol(v, {.key = "DATADOKUMENTU",
               .type = ft::kDateTime,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "FH.DATADOKUMENTU",
               .caption = "Data dokumentu",
               .description = "Data wystawienia faktury."});
    AddCol(v, {.key = "DATASPRZEDAZY",
               .type = ft::kDateTime,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.DATASPRZEDAZY",
               .caption = "Data sprzedaży"_w,
               .description = "Data sprzedaży z faktury."_w});
    AddCol(v, {.key = "TERMINZAPLATY",
               .type = ft::kDateTime,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.TERMINZAPLATY",
               .caption = "Termin płatności"_w,
               .description = "Termin płatności faktury."_w});
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Identyfikator towaru - ta sama wartość co kolumna ID w widoku towary; filtruj i "
                              "grupuj po nim."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "AA",
               .caption = "Nazwa na dokumencie",
               .description = "Nazwa towaru wydrukowana na fakturze - bywa inna niż w kartotece (TOWAR)."_w});
    AddCol(v, {.key = "TOWARNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.NAZWA",
               .caption = "Towar - nazwa",
               .description = "Pełna nazwa towaru z kartoteki."_w});
    AddTowarNameCol(v, "TOWAR", "T", "SWOGD", "Towar", "Nazwa towaru z kartoteki.");
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.SKROTNAZWY",
               .caption = "Towar - skrót nazwy"_w,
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
               .description = "Grupa towarowa towaru ze słownika."_w});
    AddCol(v, {.key = "TOWARPODGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "TP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TP.NAZWA",
               .caption = "Podgrupa towarowa",
               .description = "Podgrupa towarowa towaru ze słownika."_w});
    AddCol(v, {.key = "PRODUCENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "TPR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TPR.PELNANAZWA",
               .caption = "Producent - pełna nazwa"_w,
               .description = "Pełna nazwa producenta towaru (kontrahent z kartoteki)."_w});
    AddKontrahentNameCol(v, "PRODUCENT", "TPR", "SWOGd", "Producent", "Producent towaru (kontrahent z kartoteki)."_w);
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Jednostka miary",
               .description = "Jednostka miary z dokumentu (np. szt, kg). Sumując ILOSC pamiętaj, że pozycje mogą "
                              "być w różnych jednostkach - grupuj po tej kolumnie albo ogranicz się do jednego "
                              "towaru."_w});
    AddCol(v, {.key = "SWW",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "SWW",
               .description = "Symbol klasyfikacji wyrobów i usług (SWW) z pozycji."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "(CAST(SUBSTRING(FD.OPIS FROM 1 FOR 250) AS VARCHAR(250)))",
               .caption = "Opis pozycji",
               .description = "Opis wpisany na pozycji - pierwsze 250 znaków."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ilość towaru na pozycji, w jednostce z kolumny JM. Wartość 0 oznacza KOREKTĘ "
                              "WARTOŚCIOWĄ (zmieniono kwotę bez zmiany ilości) - w wyliczeniach wartości "
                              "traktowana jest wtedy jak 1, ale koszt takiej pozycji wychodzi 0."_w});
    AddCol(v, {.key = "VATSTAWKA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FD.VAT",
               .caption = "Stawka VAT",
               .description = "Stawka VAT pozycji w procentach (np. 23)."});
    AddCol(v, {.key = "CENANETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f58,
               .char_case = "Aa",
               .caption = "Cena netto (przed rabatem)",
               .description = "Jednostkowa cena netto przed rabatem, w złotych."_w});
    AddCol(v, {.key = "RABATNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f58,
               .char_case = "Aa",
               .caption = "Rabat na jednostkę"_w,
               .description = "Kwota rabatu netto na jednostkę towaru, w złotych."_w});
    AddCol(v, {.key = "CENA",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .requires_right = f58,
               .char_case = "Aa",
               .sql = "(FD.CENANETTO - FD.RABATNETTO)",
               .caption = "Cena netto (po rabacie)",
               .description = "Jednostkowa cena netto po rabacie, w złotych."_w});
    AddCol(v, {.key = "WARTOSCRABATU",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f58,
               .char_case = "Aa",
               .sql = Text({"(ROUND(FD.RABATNETTO * ", kQty, ", 2))"}),
               .caption = "Wartość rabatu"_w,
               .description = "Kwota rabatu na całej pozycji, w złotych."_w});
    AddCol(v, {.key = "WARTOSCNETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .requires_right = f58,
               .char_case = "Aa",
               .sql = kItemNet,
               .caption = "Wartość netto"_w,
               .description = "Wartość netto całej pozycji po rabacie, w złotych - domyślna miara, ile sprzedano "
                              "(sumuj tę kolumnę, nie cenę jednostkową)."_w});
    AddCol(v, {.key = "WARTOSCVAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f58,
               .char_case = "Aa",
               .sql = ORVIX_ITEM_VAT,
               .caption = "Wartość VAT"_w,
               .description = "Kwota VAT pozycji, w złotych."_w});
    AddCol(v, {.key = "WARTOSCBRUTTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f58,
               .char_case = "Aa",
               .sql = "(" ORVIX_ITEM_NET " + " ORVIX_ITEM_VAT ")",
               .caption = "Wartość brutto"_w,
               .description = "Wartość brutto pozycji, w złotych. Lista pozycji w rejestrze nazywa ją mylnie "
                              "wartością zakupu - to NIE jest koszt (koszt to KOSZT)."_w});
    AddCol(v, {.key = "ZAKUPNETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .caption = "Cena zakupu (jednostkowa)",
               .description = "Jednostkowa cena zakupu towaru, w złotych."_w});
    AddCol(v, {.key = "KOSZT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = kItemCost,
               .caption = "Koszt własny"_w,
               .description = "Koszt własny pozycji: cena zakupu razy ilość, w złotych (0 dla korekty "
                              "wartościowej)."_w});
    AddCol(v, {.key = "ZYSK",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = Text({"(", kItemNet, " - ", kItemCost, ")"}),
               .caption = "Zysk",
               .description = "Zysk na pozycji (wartość netto minus koszt własny), w złotych - sumowalna miara "
                              "zysku, w odróżnieniu od procentowej MARZA."_w});
    AddCol(v, {.key = "ZYSKJEDNOSTKOWY",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "((FD.CENANETTO - FD.RABATNETTO) - FD.ZAKUPNETTO)",
               .caption = "Zysk jednostkowy",
               .description = "Zysk na jednej jednostce towaru: cena po rabacie minus cena zakupu, w złotych."_w});
    AddCol(v, {.key = "MARZA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "0",
               .caption = "Marża %"_w,
               .description = kPlaceholder});
    AddCol(v, {.key = "MIANOWNIKMARZY",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "0",
               .caption = "Mianownik marży"_w,
               .description = kPlaceholder});
    AddCol(v, {.key = "ROZLICZONA",
               .type = ft::kBoolean,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN FH.ROZLICZONO = 1 THEN 1 ELSE 0 END)",
               .caption = "Faktura rozliczona",
               .description = kPlaceholder,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "ZALEGLOSC",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = kOutstanding,
               .caption = "Zaległość faktury"_w,
               .description = "Zaległość faktury, do której należy pozycja - wartość z nagłówka powtórzona przy "
                              "każdej pozycji, NIE sumuj jej po pozycjach (zaległości są w widoku fakhead)."_w});
    AddKontrahentCols(v, "FH", "IDODBIORCY");
    AddEtapCols(v, "FH");
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDOPERATORA",
               .caption = "ID wystawiającego"_w,
               .description = "Surowe ID operatora, który wystawił lub zaimportował fakturę - filtruj po nim, nie "
                              "po nazwisku. To nie jest opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Wystawiający"_w,
               .description = "Operator, który wystawił lub zaimportował fakturę."_w});
    AddCol(v, {.key = "IDMANAGERA",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDMANAGERA",
               .caption = "ID przypisanego pracownika",
               .description = "Surowe ID pracownika (handlowca) przypisanego do faktury - filtruj po nim, nie po "
                              "nazwisku. To nie jest opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w});
    AddCol(v, {.key = "PRACOWNIK",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Przypisany pracownik",
               .description = "Pracownik (handlowiec) przypisany do faktury."});
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDMAGAZYNU",
               .caption = "ID magazynu",
               .description = Text({"Identyfikator magazynu faktury. "_w, kWarehouseNote})});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S8",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S8.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu faktury."});
    AddCol(v, {.key = "FAKTURAOPIS",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.FAKTURAOPIS",
               .caption = "Opis faktury",
               .description = "Opis wpisany na fakturze."});
    AddSearchCol(v, {"NUMER", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "DOKUMENT", "KONTRAHENTNIP"}, "Aa");
    AddCol(v, {.key = "SZUKAJTOWAR",
               .type = ft::kString,
               .aliases = "T",
               .flags = "sWoGd",
               .char_case = "Aa",
               .sql = "COALESCE(T.NAZWA,'') || ' ' || COALESCE(FD.NAZWA,'') || ' ' || COALESCE(T.KOD,'') || ' ' || "
                      "COALESCE(T.KODTOWARU,'') || ' ' || COALESCE((CAST(SUBSTRING(T.MODYFIKATOR FROM 1 FOR 250) AS "
                      "VARCHAR(250))),'') || ' ' || COALESCE((CAST(SUBSTRING(FD.OPIS FROM 1 FOR 250) AS "
                      "VARCHAR(250))),'')",
               .caption = "Szukaj towaru",
               .description = "Wyszukiwanie po TOWARZE - sklejone: nazwa z kartoteki, nazwa na dokumencie, kod "
                              "kreskowy, kod/indeks, modyfikator towaru i opis pozycji. Filtruj nią operatorem "
                              "\"contains\", gdy użytkownik opisał towar słowami; podawaj RDZEŃ słowa (rdzeń pasuje "
                              "też do dłuższej, odmienionej nazwy, a pełna odmieniona forma może nie pasować). Gdy "
                              "wynik jest pusty albo za szeroki, najpierw znajdź towary w widoku towary (kolumna "
                              "SZUKAJ), potem filtruj tu IDTOWARU operatorem \"in\". Tylko operator \"contains\"."_w,
               .allowed_ops = AIDataOpBit(aoContains)});
    AddSzukajKontrahentaCol(v);
    // The link opens the invoice, not the item.
    v.AddLinkColumn("4", "IDHEAD");
    v.SetLabelColumn("NUMER");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        view.SetColumnSQL("ROZLICZONA", FakturaRozliczonaSQL(context, false));
        view.SetColumnDescription(
            "ROZLICZONA",
            AnsiString("0 = nie, 1 = tak. Czy faktura tej pozycji jest rozliczona - różnica między jej kwotą brutto "
                       "a sumą wpłat mieści się w tolerancji ustawionej w konfiguracji "_w) +
                Tolerance(context) +
                AnsiString(
                    "; tak liczy ją lista pozycji w rejestrze. W odróżnieniu od fakhead pomija ręczny znacznik "
                    "rozliczenia (faktura zaznaczona ręcznie, ale niezapłacona, jest tu nierozliczona). Pytania o "
                    "należności zadawaj widokowi fakhead."_w));
        AnsiString net(kItemNet), cost(kItemCost), profit = "(" + net + " - " + cost + ")";
        AnsiString marza, mianownik, opis, podstawa;
        if (SposobLiczeniaMarzy(context) == 1) {
            mianownik = net;
            marza = "(CASE WHEN " + net + " <> 0 THEN 100 * " + profit + " / " + net + " ELSE 0 END)";
            opis = AnsiString(
                "Marża procentowa pozycji. W TEJ instalacji liczona jako zysk do ceny SPRZEDAŻY (zysk / wartość netto "
                "× 100) - czyli towar kupiony za 100 i sprzedany za 200 ma marżę 50%. Sposób liczenia jest "
                "ustawieniem instalacji, nie da się go zmienić z poziomu zapytania."_w);
            podstawa = AnsiString("wartość netto pozycji po rabacie"_w);
        } else {
            AnsiString denominator = "(FD.ZAKUPNETTO * " + AnsiString(kQty) + ")";
            mianownik = denominator;
            marza = "(CASE WHEN FD.ZAKUPNETTO <> 0 THEN 100 * " + profit + " / " + denominator + " WHEN " + profit +
                    " < 0 THEN -100 ELSE 100 END)";
            opis = AnsiString(
                "Marża procentowa pozycji. W TEJ instalacji liczona jako zysk do ceny ZAKUPU (zysk / koszt × 100) - "
                "czyli towar kupiony za 100 i sprzedany za 200 ma marżę 100%. Inne programy księgowe nazywają ten "
                "wskaźnik narzutem - nie porównuj go z ich marżą. Przy zerowej cenie zakupu marża wynosi umownie +100 "
                "albo -100, zależnie od znaku zysku. Sposób liczenia jest ustawieniem instalacji, nie da się go "
                "zmienić z poziomu zapytania."_w);
            podstawa = AnsiString("koszt pozycji (cena zakupu × ilość)"_w);
        }
        view.SetColumnSQL("MARZA", marza);
        view.SetColumnSQL("MIANOWNIKMARZY", mianownik);
        view.SetColumnDescription(
            "MARZA", opis + AnsiString(" Dane wrażliwe: wymaga uprawnienia „Informacje o koszcie/marży/zysku”. Średnia "
                                       "marż pozycji NIE jest marżą całości - marżę zbiorczą policz jako sum(ZYSK) / "
                                       "sum(MIANOWNIKMARZY) × 100."_w));
        // The placeholder would otherwise stay: say what the denominator is in this installation.
        view.SetColumnDescription("MIANOWNIKMARZY",
                                  AnsiString("Podstawa marży - w TEJ instalacji "_w) + podstawa +
                                      AnsiString(", w złotych. Do marży zbiorczej: sum(ZYSK) / sum(MIANOWNIKMARZY) × "
                                                 "100."_w));
    });
}

void RegisterFakWplaty(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "fakwplaty", "Faktury - wpłaty"_w,
        "wpłata;wpłaty;płatność;płatności;zapłata;zapłaty;kto zapłacił;kiedy zapłacił;wpłaty do faktur;rejestr wpłat;"
        "spłaty;po terminie;terminowość płatności"_w,
        Text(
            {"Wpłaty zaksięgowane do faktur - jeden wiersz to jedna wpłata: kwota, data, forma płatności, kto przyjął, "
             "oraz dane faktury i kontrahenta, którego dotyczy. To właściwy widok do pytań, kiedy klient zapłacił, "
             "kto płaci po terminie i jak spływały pieniądze w danym okresie. "_w,
             kPln, " Stan rozliczenia całych faktur jest w widoku fakhead."_w}),
        "FAKWPLATY", "FW", "FW.USUNIETY = 0 AND FW.ARC = 0 AND FH.USUNIETY = 0 AND FH.ARC = 0", "FW.DATAWPLATY DESC",
        "f8");
    v.SetExportRight("f10");
    v.SetPermissionWhere(SQLPrivileges::Where, 5, "FW", 0);
    v.AddTable("FAKHEAD", "FH", "FH.ID = FW.IDHEAD", true, true, "");
    AddHeaderBlocks(v);
    v.AddTable("OPERATOR", "OW", "OW.ID = FW.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OP", "OP.ID = FH.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = FH.IDMANAGERA", false, false, "");
    v.AddTable("KONFIMPORT", "KI", "KI.IDKONFIMPORT = FH.IDKONFIMPORT", false, false, "");
    v.AddTable("SLOWNIK", "SG", "SG.ID = KI.IDGRUPY", false, false, "KI");

    const AnsiString repeated = AnsiString(
        " - wartość z nagłówka faktury powtórzona przy każdej jej wpłacie, NIE "
        "sumuj jej po wpłatach."_w);
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator wpłaty."_w});
    AddCol(v, {.key = "IDHEAD",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID faktury",
               .description = "Identyfikator faktury - ta sama wartość co kolumna ID w widoku fakhead. Żeby "
                              "policzyć faktury, a nie wpłaty, użyj agregatu count z \"distinct\":true po tej "
                              "kolumnie."_w});
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(CASE WHEN COALESCE(FW.NUMER_STR, '') <> '' THEN FW.NUMER_STR ELSE CAST(FW.NUMER AS "
                      "VARCHAR(30)) END)",
               .caption = "Numer wpłaty"_w,
               .description = "Numer dokumentu wpłaty: pełny, a gdy brak - liczbowy."_w});
    AddCol(v, {.key = "SUFIX",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Sufiks wpłaty"_w,
               .description = "Sufiks numeru dokumentu wpłaty."_w});
    AddCol(v, {.key = "FAKHEAD",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kNumber,
               .caption = "Numer faktury",
               .description = "Numer faktury, do której zaksięgowano wpłatę."_w});
    AddCol(v, {.key = "FAKHEADSUFIX",
               .type = ft::kString,
               .max_length = 10,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "FH.SUFIX",
               .caption = "Sufiks faktury",
               .description = "Sufiks numeru faktury."});
    AddCol(v, {.key = "DOKUMENT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "FH.DOKUMENT",
               .caption = "Dokument obcy",
               .description = "Numer dokumentu obcego z nagłówka faktury (np. faktury dostawcy)."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Typ dokumentu",
               .description =
                   Text({kInvoiceKinds,
                         " To typ faktury, której dotyczy wpłata - wpłata przechowuje własną kopię tego pola i po niej "
                         "filtruje rejestr."_w}),
               .allowed_values = "1,2,3"});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis wpłaty"_w,
               .description = "Opis wpisany przy wpłacie."_w});
    AddCol(v, {.key = "DATAWPLATY",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data wpłaty"_w,
               .description = "Data, w której wpłynęły pieniądze."_w});
    AddCol(v, {.key = "DATADOKUMENTU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dokumentu wpłaty"_w,
               .description = "Data dokumentu wpłaty (np. dowodu wpłaty)."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data i godzina wpisania wpłaty do systemu."_w});
    AddCol(v, {.key = "FAKHEADDATADOKUMENTU",
               .type = ft::kDateTime,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "FH.DATADOKUMENTU",
               .caption = "Data faktury",
               .description = "Data wystawienia faktury, do której zaksięgowano wpłatę."_w});
    AddCol(v, {.key = "FAKHEADDATASPRZEDAZY",
               .type = ft::kDateTime,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.DATASPRZEDAZY",
               .caption = "Data sprzedaży"_w,
               .description = "Data sprzedaży z faktury."_w});
    AddCol(v, {.key = "TERMINZAPLATY",
               .type = ft::kDateTime,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "FH.TERMINZAPLATY",
               .caption = "Termin płatności"_w,
               .description = "Termin płatności faktury."_w});
    AddCol(v, {.key = "DNIPOTERMINIE",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "CAST(FW.DATAWPLATY - FH.TERMINZAPLATY AS INTEGER)",
               .caption = "Dni po terminie",
               .description = "O ile dni ta wpłata wyprzedziła termin płatności (wartość ujemna) albo się "
                              "spóźniła (dodatnia). 0 = zapłacono w terminie. To jest właściwa kolumna do pytań o "
                              "terminowość płatności klienta - np. średnia (avg) po IDKONTRAHENTA."_w});
    AddCol(v, {.key = "KWOTA",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Kwota wpłaty"_w,
               .description = "Kwota brutto TEJ wpłaty w zł. To jedyna kwotowa kolumna tego widoku, którą wolno "
                              "bezpiecznie sumować po wielu wierszach - pozostałe pochodzą z nagłówka faktury i "
                              "powtarzają się przy każdej jej wpłacie."_w});
    AddCol(v, {.key = "FORMA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Forma wpłaty (kod)"_w,
               .description = kPaymentForms,
               .allowed_values = kPaymentFormValues});
    AddCol(v, {.key = "FAKHEADIDPLATNOSCI",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDPLATNOSCI",
               .caption = "Forma płatności faktury (kod)"_w,
               .description = kPaymentForms,
               .allowed_values = kPaymentFormValues});
    AddCol(v, {.key = "WPLATAPROCENT",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = ORVIX_PAY_SHARE,
               .caption = "Udział wpłaty w fakturze [%]"_w,
               .description = "Jaki procent kwoty brutto faktury pokrywa TA wpłata. 100 = zapłacono całość jednym "
                              "przelewem, mniej = wpłata częściowa."_w});
    AddCol(v, {.key = "FAKHEADBRUTTO",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kGross,
               .caption = "Faktura - brutto",
               .description = AnsiString("Kwota brutto faktury, w złotych"_w) + repeated});
    AddCol(v, {.key = "FAKHEADNETTO",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = ORVIX_PAY_NET,
               .caption = "Faktura - netto (z pozycji)",
               .description = AnsiString("Wartość netto faktury policzona z jej pozycji, w złotych"_w) + repeated});
    AddCol(v, {.key = "ZALEGLOSC",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kOutstanding,
               .caption = "Faktura - zaległość"_w,
               .description = AnsiString("Kwota pozostała do zapłaty za fakturę, w złotych"_w) + repeated});
    AddCol(v, {.key = "FAKHEADWPLATA",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.WPLATA",
               .caption = "Faktura - wpłacono razem"_w,
               .description = AnsiString("Suma wszystkich wpłat do faktury, w złotych"_w) + repeated});
    AddCol(v, {.key = "ROZLICZONA",
               .type = ft::kBoolean,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN FH.ROZLICZONO = 1 THEN 1 ELSE 0 END)",
               .caption = "Faktura rozliczona",
               .description = kPlaceholder,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "FAKTURAKOSZT",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = ORVIX_PAY_COST,
               .caption = "Faktura - koszt własny"_w,
               .description = AnsiString("Koszt własny faktury policzony z jej pozycji, w złotych"_w) + repeated});
    AddCol(v, {.key = "FAKTURAZYSK",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "(COALESCE(" ORVIX_PAY_NET ", 0) - COALESCE(" ORVIX_PAY_COST ", 0))",
               .caption = "Faktura - zysk",
               .description = AnsiString("Zysk na fakturze policzony z jej pozycji, w złotych"_w) + repeated});
    AddCol(v,
           {.key = "ZYSKPROPORCJONALNY",
            .type = ft::kFloat,
            .aliases = "FH",
            .flags = "SWOGd",
            .requires_right = f25,
            .char_case = "Aa",
            .sql = "((COALESCE(" ORVIX_PAY_NET ", 0) - COALESCE(" ORVIX_PAY_COST ", 0)) * " ORVIX_PAY_SHARE " / 100)",
            .caption = "Zysk przypadający na wpłatę"_w,
            .description = "Część zysku faktury przypadająca na tę wpłatę (wg jej udziału w kwocie brutto), w "
                           "złotych - można sumować."_w});
    AddCol(v, {.key = "KOSZTPROPORCJONALNY",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .requires_right = f25,
               .char_case = "Aa",
               .sql = "(COALESCE(" ORVIX_PAY_COST ", 0) * " ORVIX_PAY_SHARE " / 100)",
               .caption = "Koszt przypadający na wpłatę"_w,
               .description = "Część kosztu własnego faktury przypadająca na tę wpłatę, w złotych - można sumować."_w});
    AddCol(v, {.key = "NETTOPROPORCJONALNE",
               .type = ft::kFloat,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(COALESCE(" ORVIX_PAY_NET ", 0) * " ORVIX_PAY_SHARE " / 100)",
               .caption = "Netto przypadające na wpłatę"_w,
               .description = "Część wartości netto faktury przypadająca na tę wpłatę, w złotych - można sumować."_w});
    AddKontrahentCols(v, "FH", "IDODBIORCY");
    AddEtapCols(v, "FH");
    AddCol(v, {.key = "ODSETKIUMOWNE",
               .type = ft::kFloat,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "K.ODSETKIPROCENT",
               .caption = "Odsetki umowne [%]",
               .description = "Roczne odsetki umowne kontrahenta w procentach; -1 oznacza, że obowiązują odsetki "
                              "ustawowe."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID przyjmującego wpłatę"_w,
               .description = "Surowe ID operatora, który przyjął wpłatę - filtruj po nim, nie po nazwisku."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OW",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OW.IMIE || ' ' || OW.NAZWISKO",
               .caption = "Przyjął wpłatę"_w,
               .description = "Operator, który przyjął wpłatę."_w});
    AddCol(v, {.key = "OPERATORDOK",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "FW.OPERATOR",
               .caption = "Przyjmujący (z dokumentu)"_w,
               .description = "Imię i nazwisko przyjmującego zapisane na dokumencie wpłaty."_w});
    AddCol(v, {.key = "IDOPERATORAFAKHEAD",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDOPERATORA",
               .caption = "ID wystawiającego fakturę"_w,
               .description = "Surowe ID operatora, który wystawił fakturę - filtruj po nim, nie po nazwisku."_w});
    AddCol(v, {.key = "FAKHEADOPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Fakturę wystawił"_w,
               .description = "Operator, który wystawił fakturę."_w});
    AddCol(v, {.key = "IDMANAGERAFAKHEAD",
               .type = ft::kInteger,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "FH.IDMANAGERA",
               .caption = "ID przypisanego pracownika",
               .description = "Surowe ID pracownika (handlowca) przypisanego do faktury - filtruj po nim, nie po "
                              "nazwisku. To nie jest opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w});
    AddCol(v, {.key = "PRACOWNIK",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Przypisany pracownik",
               .description = "Pracownik (handlowiec) przypisany do faktury."});
    AddCol(v, {.key = "WYROZNIK",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KI",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KI.WYROZNIK",
               .caption = "Wyróżnik importu"_w,
               .description = "Wyróżnik konfiguracji importu, przez którą faktura trafiła do systemu."_w});
    AddCol(v, {.key = "GRUPAIMPORTU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SG",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SG.NAZWA",
               .caption = "Grupa importu",
               .description = "Grupa konfiguracji importu ze słownika."_w});
    AddSearchCol(v, {"NUMER", "FAKHEAD", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "DOKUMENT", "KONTRAHENTNIP"},
                 "Aa");
    AddSzukajKontrahentaCol(v);
    v.AddLinkColumn("5", "ID");
    v.SetLabelColumn("NUMER");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        view.SetColumnSQL("ROZLICZONA", FakturaRozliczonaSQL(context, false));
        view.SetColumnDescription(
            "ROZLICZONA",
            AnsiString("0 = nie, 1 = tak. Czy faktura tej wpłaty jest rozliczona - różnica między jej kwotą brutto a "
                       "sumą wszystkich wpłat mieści się w tolerancji ustawionej w konfiguracji "_w) +
                Tolerance(context) +
                AnsiString("; tak liczy ją rejestr wpłat. W odróżnieniu od fakhead pomija ręczny znacznik "
                           "rozliczenia."_w));
    });
}

#undef ORVIX_GROSS
#undef ORVIX_QTY
#undef ORVIX_ITEM_NET
#undef ORVIX_ITEM_VAT
#undef ORVIX_PAY_NET
#undef ORVIX_PAY_COST
#undef ORVIX_PAY_SHARE

}  // namespace

AnsiString TolerancjaRozliczeniaText(const IKontekstOperatora& context) {
    int32_t grosze = 0;
    if (!TryStrToInt(Trim(VarToStr(context.GetParam("C_KNF_FAKTURY_TOLERANCJA_ROZLICZENIA"))), grosze) || grosze < 0)
        grosze = 0;
    AnsiString fraction = IntToStr(grosze % 100);
    if (fraction.size() < 2) fraction = "0" + fraction;
    return IntToStr(grosze / 100) + "." + fraction;
}

AnsiString FakturaRozliczonaSQL(const IKontekstOperatora& context, bool with_mark) {
    return AnsiString("CASE WHEN ") + (with_mark ? "FH.ROZLICZONO = 1 OR " : "") + "ABS(CAST(" + AnsiString(kGross) +
           " AS DECIMAL(9,2)) - CAST(FH.WPLATA AS DECIMAL(9,2))) <= CAST(" + TolerancjaRozliczeniaText(context) +
           " AS DECIMAL(9,2)) THEN 1 ELSE 0 END";
}

void AddSzukajKontrahentaCol(TAIDataView& view) {
    AddCol(view,
           {.key = "SZUKAJKONTRAHENTA",
            .type = ft::kString,
            .aliases = "K,KO",
            .flags = "sWoGd",
            .char_case = "Aa",
            .sql = "COALESCE(K.PELNANAZWA,'') || ' ' || COALESCE(K.SKROTNAZWY,'') || ' ' || "
                   "COALESCE(K.PROSTYNIP,'') || ' ' || COALESCE(FH.NAZWA,'') || ' ' || COALESCE(FH.NIP,'') || ' ' "
                   "|| COALESCE(KO.PELNANAZWA,'') || ' ' || COALESCE(KO.SKROTNAZWY,'')",
            .caption = "Szukaj kontrahenta",
            .description = "Wyszukiwanie po KLIENCIE - sklejone: pełna nazwa, skrót i NIP płatnika z kartoteki, "
                           "nazwa i NIP z dokumentu oraz nazwy odbiorcy. Filtruj nią operatorem \"contains\", "
                           "gdy użytkownik podał klienta z nazwy, a nie znasz jeszcze jego ID; znając ID filtruj "
                           "po IDKONTRAHENTA (dokładniej i szybciej). Per klient grupuj zawsze po IDKONTRAHENTA, "
                           "nigdy po tej kolumnie. Tylko operator \"contains\"."_w,
            .allowed_ops = AIDataOpBit(aoContains)});
}

int SposobLiczeniaMarzy(const IKontekstOperatora& context) {
    int32_t mode = 0;
    if (!TryStrToInt(Trim(VarToStr(context.GetParam("C_KNF_FAKTURY_SPOSOB_OBL_MARZY"))), mode)) mode = 0;
    return mode;
}

void RegisterFakturyViews(TAIDataViewRegistry& registry) {
    RegisterFakHead(registry);
    RegisterFakDetail(registry);
    RegisterFakWplaty(registry);
}

}  // namespace orvix
