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

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Identyfikator faktury.");
    AddCol(v, "NUMER", ft::kString, 30, "", "SWOGD", "", "Aa", "", kNumber, "Numer",
           "Numer faktury do pokazania użytkownikowi: pełny, a gdy brak - liczbowy."_w);
    AddCol(v, "NUMER_STR", ft::kString, 30, "", "SWOGd", "", "Aa", "", "", "Numer (pełny)"_w,
           "Pełny numer tekstowy faktury - bywa pusty (patrz NUMER)."_w);
    AddCol(v, "NUMERLP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "FH.NUMER", "Numer (liczbowy)",
           "Liczbowa część numeru faktury."_w);
    AddCol(v, "SUFIX", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Sufiks", "Sufiks numeru faktury.");
    AddCol(v, "DOKUMENT", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Dokument obcy",
           "Numer dokumentu obcego (np. faktury dostawcy)."_w);
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Typ dokumentu", kInvoiceKinds, "1,2,3");
    AddCol(v, "IDRODZAJ", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Rodzaj dokumentu",
           "0 = zwykły, 1 = zaliczkowa sprzedaż, 2 = zaliczkowa zakup, 3 = proforma sprzedaż, 4 = proforma zakup, 5 = "
           "PZ (przychód zewnętrzny). Rejestr domyślnie UKRYWA proformy (3 i 4) - jeśli liczysz obrót, zwykle też "
           "chcesz je wykluczyć."_w,
           "0,1,2,3,4,5");
    AddCol(v, "ANULOWANY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Anulowany",
           "0 = nie, 1 = tak. Czy dokument anulowano.", kYesNo);
    AddCol(v, "NUMERKSEF", ft::kString, 50, "", "SWOGd", "", "Aa", "", "", "Numer KSeF",
           "Numer nadany fakturze przez KSeF (kolumna NUMERKSEF w widoku ksef).");
    AddCol(v, "FAKTURAOPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Opis faktury",
           "Opis wpisany na fakturze.");
    AddCol(v, "RABATOPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Opis rabatu",
           "Opis rabatu udzielonego na fakturze."_w);
    AddCol(v, "IDKORYGOWANEJ", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID faktury korygowanej",
           "Identyfikator faktury, którą koryguje ten dokument (kolumna ID tego widoku)."_w);
    AddCol(v, "NUMERKORYGOWANEJ", ft::kString, 30, "FHK", "SWOGd", "", "Aa", "",
           "(CASE WHEN COALESCE(FHK.NUMER_STR, '') <> '' THEN FHK.NUMER_STR ELSE CAST(FHK.NUMER AS VARCHAR(30)) END)",
           "Numer faktury korygowanej", "Numer faktury, którą koryguje ten dokument."_w);
    AddCol(v, "DATADOKUMENTU", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data dokumentu",
           "Data wystawienia faktury.");
    AddCol(v, "DATASPRZEDAZY", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data sprzedaży"_w,
           "Data sprzedaży z faktury."_w);
    AddCol(v, "TERMINZAPLATY", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Termin płatności"_w,
           "Termin płatności faktury."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data i godzina wpisania faktury do systemu.");
    AddCol(v, "OSTATNIAWPLATA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", kLastPayment, "Data ostatniej wpłaty"_w,
           "Data najpóźniejszej wpłaty zaksięgowanej do faktury."_w);
    AddCol(v, "DNIPRZETERMINOWANIA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "",
           Text({"(CASE WHEN FH.TERMINZAPLATY IS NULL THEN NULL WHEN ", kOutstanding,
                 " = 0 THEN NULL ELSE CAST(CAST('TODAY' AS TIMESTAMP) - FH.TERMINZAPLATY AS INTEGER) END)"}),
           "Dni przeterminowania",
           "Liczba dni po terminie płatności, liczona do dziś i WYŁĄCZNIE dla dokumentów, które nadal mają "
           "zaległość: wartość dodatnia = spóźnienie o tyle dni, ujemna = termin jeszcze nie minął. Puste dla "
           "dokumentów zapłaconych i dla dokumentów bez terminu płatności. To jest kolumna do pytań, kto zalega i od "
           "ilu dni - kwotę zaległości podaje ZALEGLOSC."_w);
    AddCol(v, "DNIZWLOKI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "",
           Text({"(CASE WHEN FH.TERMINZAPLATY IS NULL THEN NULL WHEN ", kOutstanding, " <> 0 THEN NULL ELSE CAST(",
                 kLastPayment, " - FH.TERMINZAPLATY AS INTEGER) END)"}),
           "Dni zwłoki przy zapłacie"_w,
           "O ile dni spóźniła się zapłata - liczone od terminu płatności do ostatniej wpłaty i WYŁĄCZNIE dla "
           "dokumentów JUŻ ROZLICZONYCH. Wartość dodatnia = zapłacono po terminie, ujemna = przed terminem, 0 = w "
           "terminie. Puste dla dokumentów, które nadal mają zaległość (od tego jest DNIPRZETERMINOWANIA), dla "
           "dokumentów bez terminu płatności oraz dla takich, które oznaczono jako rozliczone, ale nie mają ani "
           "jednej wpłaty. To jest kolumna do oceny, jak klient płacił W PRZESZŁOŚCI (np. średnia po IDKONTRAHENTA) - "
           "NIE do szukania bieżących zaległości."_w);
    AddCol(v, "NETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", kNetto, "Wartość netto"_w,
           "Wartość netto faktury po rabacie i zaokrągleniu, w złotych."_w);
    AddCol(v, "VAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(FH.VAT + FH.RABATVAT)", "Kwota VAT",
           "Kwota VAT faktury po rabacie, w złotych."_w);
    AddCol(v, "BRUTTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", kGross, "Wartość brutto"_w,
           "Wartość brutto faktury (z opakowaniami), w złotych."_w);
    AddCol(v, "WPLATA", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Wpłacono"_w,
           "Suma wpłat zaksięgowanych do faktury, w złotych."_w);
    AddCol(v, "ZALEGLOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", kOutstanding, "Zaległość"_w,
           "Kwota pozostała do zapłaty (brutto minus wpłaty) - zawsze 0 dla dokumentu oznaczonego jako rozliczony. "
           "To jest kolumna do pytań, kto zalega: filtruj ZALEGLOSC > 0 albo ROZLICZONA = 0, nie po liczbie dni."_w);
    AddCol(v, "ROZLICZONO", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Znacznik rozliczenia",
           "0 = nie, 1 = tak. Surowy znacznik rozliczenia ustawiany ręcznie - silniejszy niż rachunek wpłat. Na "
           "pytanie, czy faktura jest rozliczona, odpowiada kolumna ROZLICZONA."_w,
           kYesNo);
    AddCol(v, "ROZLICZONA", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "",
           "(CASE WHEN FH.ROZLICZONO = 1 THEN 1 ELSE 0 END)", "Rozliczona", kPlaceholder, kYesNo);
    AddCol(v, "RABAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(-1 * FH.RABATNETTO)", "Rabat netto",
           "Rabat netto faktury w złotych - pokazywany jako wartość ujemna, tak jak w rejestrze."_w);
    AddCol(v, "RABATVAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Rabat VAT",
           "Kwota VAT przypadająca na rabat faktury, w złotych."_w);
    AddCol(v, "ZAOKRAGL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Zaokrąglenie"_w,
           "Zaokrąglenie kwoty faktury, w złotych."_w);
    AddCol(v, "WARTOPAKWYD", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Opakowania wydane",
           "Wartość opakowań wydanych z fakturą, w złotych."_w);
    AddCol(v, "WARTOPAKZWR", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(-1 * FH.WARTOPAKZWR)", "Opakowania zwrócone"_w,
           "Wartość opakowań zwróconych, w złotych - pokazywana jako wartość ujemna, tak jak w rejestrze."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Ilość"_w,
           "Pole ilościowe nagłówka - wypełniane tylko w rozwiązaniach dedykowanych, w większości instalacji "
           "zerowe. NIE jest to suma ilości z pozycji."_w);
    AddCol(v, "KOSZT", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "",
           "(SELECT SUM(FDK.ZAKUPNETTO * FDK.ILOSC) FROM FAKDETAIL FDK WHERE FDK.IDHEAD = FH.ID AND FDK.USUNIETY = 0 "
           "AND FDK.ARC = 0)",
           "Koszt", "Koszt własny faktury: suma ceny zakupu razy ilość jej pozycji, w złotych."_w);
    AddCol(v, "ZYSK", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "",
           "((FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL) - COALESCE((SELECT SUM(FDK.ZAKUPNETTO * FDK.ILOSC) FROM "
           "FAKDETAIL FDK WHERE FDK.IDHEAD = FH.ID AND FDK.USUNIETY = 0 AND FDK.ARC = 0), 0))",
           "Zysk", "Zysk na fakturze: wartość netto minus koszt własny, w złotych."_w);
    AddCol(v, "IDPLATNOSCI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Forma płatności (kod)"_w, kPaymentForms,
           kPaymentFormValues);
    AddCol(v, "PLATNOSC", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Forma płatności (z dokumentu)"_w,
           "Forma płatności zapisana na fakturze słownie."_w);
    AddKontrahentCols(v, "FH", "IDODBIORCY");
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Nazwa na dokumencie",
           "Nazwa nabywcy wydrukowana na fakturze.");
    AddCol(v, "NIP", ft::kString, 20, "", "SWOGd", "", "Aa", "FN_UPROSCNIP", "", "NIP na dokumencie",
           "NIP nabywcy wydrukowany na fakturze.");
    AddCol(v, "ADRES", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Adres na dokumencie",
           "Adres nabywcy wydrukowany na fakturze.");
    AddCol(v, "KOD", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Kod pocztowy na dokumencie",
           "Kod pocztowy nabywcy wydrukowany na fakturze.");
    AddCol(v, "MIASTO", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Miasto na dokumencie",
           "Miasto nabywcy wydrukowane na fakturze.");
    AddCol(v, "PANSTWO", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Państwo na dokumencie"_w,
           "Państwo nabywcy wydrukowane na fakturze."_w);
    AddCol(v, "ODBIORCA", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Odbierający"_w,
           "Osoba, która odebrała fakturę."_w);
    AddCol(v, "ODBIORCANAZWA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Odbiorca - nazwa na dokumencie",
           "Nazwa odbiorcy wydrukowana na fakturze.");
    AddCol(v, "ODBIORCAADRES", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Odbiorca - adres na dokumencie",
           "Adres odbiorcy wydrukowany na fakturze.");
    AddCol(v, "ODBIORCAKOD", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Odbiorca - kod pocztowy na dokumencie",
           "Kod pocztowy odbiorcy wydrukowany na fakturze.");
    AddCol(v, "ODBIORCAMIASTO", ft::kString, 80, "S9", "SWOGd", "", "AA", "", "S9.NAZWA",
           "Odbiorca - miasto na dokumencie", "Miasto odbiorcy wydrukowane na fakturze.");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wystawiającego"_w,
           "Surowe ID operatora, który wystawił lub zaimportował dokument - filtruj po nim, nie po nazwisku (własne "
           "ID daje narzędzie user_get_info). To nie jest opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Wystawiający"_w, "Operator, który wystawił lub zaimportował fakturę."_w);
    AddCol(v, "IDMANAGERA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID przypisanego pracownika",
           "Surowe ID pracownika (handlowca) przypisanego do dokumentu - filtruj po nim, nie po nazwisku (własne ID "
           "daje narzędzie user_get_info). To nie jest opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w);
    AddCol(v, "PRACOWNIK", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Przypisany pracownik", "Pracownik (handlowiec) przypisany do faktury.");
    AddCol(v, "OPERATORDOK", ft::kString, 160, "", "SWOGd", "", "AA", "", "FH.OPERATOR", "Wystawiający (z dokumentu)"_w,
           "Imię i nazwisko wystawiającego wydrukowane na fakturze."_w);
    AddEtapCols(v, "FH");
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID magazynu",
           Text({"Identyfikator magazynu faktury. "_w, kWarehouseNote}));
    AddCol(v, "MAGAZYN", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Magazyn",
           "Nazwa magazynu faktury.");
    AddCol(v, "WYROZNIK", ft::kString, 80, "KI", "SWOGd", "", "AA", "", "KI.WYROZNIK", "Wyróżnik importu"_w,
           "Wyróżnik konfiguracji importu, przez którą faktura trafiła do systemu."_w);
    AddCol(v, "GRUPAIMPORTU", ft::kString, 80, "SG", "SWOGd", "", "AA", "", "SG.NAZWA", "Grupa importu",
           "Grupa konfiguracji importu ze słownika."_w);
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

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Identyfikator pozycji faktury.");
    AddCol(v, "IDHEAD", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID faktury",
           "Identyfikator faktury - ta sama wartość co kolumna ID w widoku fakhead. Żeby policzyć faktury, a nie "
           "pozycje, użyj agregatu count z \"distinct\":true po tej kolumnie."_w);
    AddCol(v, "LP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Lp.", "Numer porządkowy pozycji na fakturze."_w);
    AddCol(v, "NUMER", ft::kString, 30, "FH", "SWOGD", "", "Aa", "", kNumber, "Numer faktury",
           "Numer faktury, na której jest pozycja."_w);
    AddCol(v, "SUFIX", ft::kString, 10, "FH", "SWOGd", "", "AA", "", "FH.SUFIX", "Sufiks faktury",
           "Sufiks numeru faktury.");
    AddCol(v, "DOKUMENT", ft::kString, 80, "FH", "SWOGd", "", "AA", "", "FH.DOKUMENT", "Dokument obcy",
           "Numer dokumentu obcego z nagłówka faktury (np. faktury dostawcy)."_w);
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Typ dokumentu",
           Text({kInvoiceKinds, " Pozycja ma własną kopię tego pola, równą typowi nagłówka."_w}), "1,2,3");
    AddCol(v, "IDRODZAJ", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDRODZAJ", "Rodzaj dokumentu",
           "0 = zwykły, 1 = zaliczkowa sprzedaż, 2 = zaliczkowa zakup, 3 = proforma sprzedaż, 4 = proforma zakup, 5 = "
           "PZ. Rejestr domyślnie ukrywa proformy (3, 4) ORAZ faktury zaliczkowe (1, 2) - licząc obrót ze sprzedaży "
           "zwykle też chcesz je wykluczyć."_w,
           "0,1,2,3,4,5");
    AddCol(v, "DATADOKUMENTU", ft::kDateTime, 0, "FH", "SWOGD", "", "Aa", "", "FH.DATADOKUMENTU", "Data dokumentu",
           "Data wystawienia faktury.");
    AddCol(v, "DATASPRZEDAZY", ft::kDateTime, 0, "FH", "SWOGd", "", "Aa", "", "FH.DATASPRZEDAZY", "Data sprzedaży"_w,
           "Data sprzedaży z faktury."_w);
    AddCol(v, "TERMINZAPLATY", ft::kDateTime, 0, "FH", "SWOGd", "", "Aa", "", "FH.TERMINZAPLATY", "Termin płatności"_w,
           "Termin płatności faktury."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID towaru",
           "Identyfikator towaru - ta sama wartość co kolumna ID w widoku towary; filtruj i grupuj po nim."_w);
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "AA", "", "", "Nazwa na dokumencie",
           "Nazwa towaru wydrukowana na fakturze - bywa inna niż w kartotece (TOWAR)."_w);
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGd", "", "AA", "", "T.NAZWA", "Towar - nazwa",
           "Pełna nazwa towaru z kartoteki."_w);
    AddTowarNameCol(v, "TOWAR", "T", "SWOGD", "Towar", "Nazwa towaru z kartoteki.");
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót nazwy"_w,
           "Skrócona nazwa towaru z kartoteki."_w);
    AddCol(v, "TOWARKOD", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KOD", "Towar - kod kreskowy",
           "Kod kreskowy towaru.");
    AddCol(v, "TOWARKODTOWARU", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KODTOWARU", "Towar - kod/indeks",
           "Kod (indeks) towaru z kartoteki.");
    AddCol(v, "TOWARMODYFIKATOR", ft::kString, 250, "T", "SWOGd", "", "AA", "",
           "(CAST(SUBSTRING(T.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250)))", "Towar - modyfikator",
           "Modyfikator z kartoteki towaru - pierwsze 250 znaków."_w);
    AddCol(v, "TOWARGRUPA", ft::kString, 80, "TG", "SWOGD", "", "AA", "", "TG.NAZWA", "Grupa towarowa",
           "Grupa towarowa towaru ze słownika."_w);
    AddCol(v, "TOWARPODGRUPA", ft::kString, 80, "TP", "SWOGd", "", "AA", "", "TP.NAZWA", "Podgrupa towarowa",
           "Podgrupa towarowa towaru ze słownika."_w);
    AddCol(v, "PRODUCENTPELNANAZWA", ft::kString, 250, "TPR", "SWOGd", "", "AA", "", "TPR.PELNANAZWA",
           "Producent - pełna nazwa"_w, "Pełna nazwa producenta towaru (kontrahent z kartoteki)."_w);
    AddKontrahentNameCol(v, "PRODUCENT", "TPR", "SWOGd", "Producent", "Producent towaru (kontrahent z kartoteki)."_w);
    AddCol(v, "JM", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Jednostka miary",
           "Jednostka miary z dokumentu (np. szt, kg). Sumując ILOSC pamiętaj, że pozycje mogą być w różnych "
           "jednostkach - grupuj po tej kolumnie albo ogranicz się do jednego towaru."_w);
    AddCol(v, "SWW", ft::kString, 50, "", "SWOGd", "", "AA", "", "", "SWW",
           "Symbol klasyfikacji wyrobów i usług (SWW) z pozycji."_w);
    AddCol(v, "OPIS", ft::kString, 250, "", "SWOGd", "", "AA", "",
           "(CAST(SUBSTRING(FD.OPIS FROM 1 FOR 250) AS VARCHAR(250)))", "Opis pozycji",
           "Opis wpisany na pozycji - pierwsze 250 znaków."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Ilość"_w,
           "Ilość towaru na pozycji, w jednostce z kolumny JM. Wartość 0 oznacza KOREKTĘ WARTOŚCIOWĄ (zmieniono kwotę "
           "bez zmiany ilości) - w wyliczeniach wartości traktowana jest wtedy jak 1, ale koszt takiej pozycji "
           "wychodzi 0."_w);
    AddCol(v, "VATSTAWKA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "FD.VAT", "Stawka VAT",
           "Stawka VAT pozycji w procentach (np. 23).");
    AddCol(v, "CENANETTO", ft::kFloat, 0, "", "SWOGd", f58, "Aa", "", "", "Cena netto (przed rabatem)",
           "Jednostkowa cena netto przed rabatem, w złotych."_w);
    AddCol(v, "RABATNETTO", ft::kFloat, 0, "", "SWOGd", f58, "Aa", "", "", "Rabat na jednostkę"_w,
           "Kwota rabatu netto na jednostkę towaru, w złotych."_w);
    AddCol(v, "CENA", ft::kFloat, 0, "", "SWOGD", f58, "Aa", "", "(FD.CENANETTO - FD.RABATNETTO)",
           "Cena netto (po rabacie)", "Jednostkowa cena netto po rabacie, w złotych."_w);
    AddCol(v, "WARTOSCRABATU", ft::kFloat, 0, "", "SWOGd", f58, "Aa", "",
           Text({"(ROUND(FD.RABATNETTO * ", kQty, ", 2))"}), "Wartość rabatu"_w,
           "Kwota rabatu na całej pozycji, w złotych."_w);
    AddCol(v, "WARTOSCNETTO", ft::kFloat, 0, "", "SWOGD", f58, "Aa", "", kItemNet, "Wartość netto"_w,
           "Wartość netto całej pozycji po rabacie, w złotych - domyślna miara, ile sprzedano (sumuj tę kolumnę, nie "
           "cenę jednostkową)."_w);
    AddCol(v, "WARTOSCVAT", ft::kFloat, 0, "", "SWOGd", f58, "Aa", "", ORVIX_ITEM_VAT, "Wartość VAT"_w,
           "Kwota VAT pozycji, w złotych."_w);
    AddCol(v, "WARTOSCBRUTTO", ft::kFloat, 0, "", "SWOGd", f58, "Aa", "", "(" ORVIX_ITEM_NET " + " ORVIX_ITEM_VAT ")",
           "Wartość brutto"_w,
           "Wartość brutto pozycji, w złotych. Lista pozycji w rejestrze nazywa ją mylnie wartością zakupu - to NIE "
           "jest koszt (koszt to KOSZT)."_w);
    AddCol(v, "ZAKUPNETTO", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "", "", "Cena zakupu (jednostkowa)",
           "Jednostkowa cena zakupu towaru, w złotych."_w);
    AddCol(v, "KOSZT", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "", kItemCost, "Koszt własny"_w,
           "Koszt własny pozycji: cena zakupu razy ilość, w złotych (0 dla korekty wartościowej)."_w);
    AddCol(v, "ZYSK", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "", Text({"(", kItemNet, " - ", kItemCost, ")"}), "Zysk",
           "Zysk na pozycji (wartość netto minus koszt własny), w złotych - sumowalna miara zysku, w odróżnieniu od "
           "procentowej MARZA."_w);
    AddCol(v, "ZYSKJEDNOSTKOWY", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "",
           "((FD.CENANETTO - FD.RABATNETTO) - FD.ZAKUPNETTO)", "Zysk jednostkowy",
           "Zysk na jednej jednostce towaru: cena po rabacie minus cena zakupu, w złotych."_w);
    AddCol(v, "MARZA", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "", "0", "Marża %"_w, kPlaceholder);
    AddCol(v, "MIANOWNIKMARZY", ft::kFloat, 0, "", "SWOGd", f25, "Aa", "", "0", "Mianownik marży"_w, kPlaceholder);
    AddCol(v, "ROZLICZONA", ft::kBoolean, 0, "FH", "SWOGd", "", "Aa", "",
           "(CASE WHEN FH.ROZLICZONO = 1 THEN 1 ELSE 0 END)", "Faktura rozliczona", kPlaceholder, kYesNo);
    AddCol(v, "ZALEGLOSC", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "", kOutstanding, "Zaległość faktury"_w,
           "Zaległość faktury, do której należy pozycja - wartość z nagłówka powtórzona przy każdej pozycji, NIE "
           "sumuj jej po pozycjach (zaległości są w widoku fakhead)."_w);
    AddKontrahentCols(v, "FH", "IDODBIORCY");
    AddEtapCols(v, "FH");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDOPERATORA", "ID wystawiającego"_w,
           "Surowe ID operatora, który wystawił lub zaimportował fakturę - filtruj po nim, nie po nazwisku. To nie "
           "jest opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Wystawiający"_w, "Operator, który wystawił lub zaimportował fakturę."_w);
    AddCol(v, "IDMANAGERA", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDMANAGERA", "ID przypisanego pracownika",
           "Surowe ID pracownika (handlowca) przypisanego do faktury - filtruj po nim, nie po nazwisku. To nie jest "
           "opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w);
    AddCol(v, "PRACOWNIK", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Przypisany pracownik", "Pracownik (handlowiec) przypisany do faktury.");
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDMAGAZYNU", "ID magazynu",
           Text({"Identyfikator magazynu faktury. "_w, kWarehouseNote}));
    AddCol(v, "MAGAZYN", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Magazyn",
           "Nazwa magazynu faktury.");
    AddCol(v, "FAKTURAOPIS", ft::kString, 250, "FH", "SWOGd", "", "Aa", "", "FH.FAKTURAOPIS", "Opis faktury",
           "Opis wpisany na fakturze.");
    AddSearchCol(v, {"NUMER", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "DOKUMENT", "KONTRAHENTNIP"}, "Aa");
    AddCol(v, "SZUKAJTOWAR", ft::kString, 0, "T", "sWoGd", "", "Aa", "",
           "COALESCE(T.NAZWA,'') || ' ' || COALESCE(FD.NAZWA,'') || ' ' || COALESCE(T.KOD,'') || ' ' || "
           "COALESCE(T.KODTOWARU,'') || ' ' || COALESCE((CAST(SUBSTRING(T.MODYFIKATOR FROM 1 FOR 250) AS "
           "VARCHAR(250))),'') || ' ' || COALESCE((CAST(SUBSTRING(FD.OPIS FROM 1 FOR 250) AS VARCHAR(250))),'')",
           "Szukaj towaru",
           "Wyszukiwanie po TOWARZE - sklejone: nazwa z kartoteki, nazwa na dokumencie, kod kreskowy, kod/indeks, "
           "modyfikator towaru i opis pozycji. Filtruj nią operatorem \"contains\", gdy użytkownik opisał towar "
           "słowami; podawaj RDZEŃ słowa (rdzeń pasuje też do dłuższej, odmienionej nazwy, a pełna odmieniona forma "
           "może nie pasować). Gdy wynik jest pusty albo za szeroki, najpierw znajdź towary w widoku towary (kolumna "
           "SZUKAJ), potem filtruj tu IDTOWARU operatorem \"in\". Tylko operator \"contains\"."_w,
           "", AIDataOpBit(aoContains));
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Identyfikator wpłaty."_w);
    AddCol(v, "IDHEAD", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID faktury",
           "Identyfikator faktury - ta sama wartość co kolumna ID w widoku fakhead. Żeby policzyć faktury, a nie "
           "wpłaty, użyj agregatu count z \"distinct\":true po tej kolumnie."_w);
    AddCol(v, "NUMER", ft::kString, 30, "", "SWOGD", "", "Aa", "",
           "(CASE WHEN COALESCE(FW.NUMER_STR, '') <> '' THEN FW.NUMER_STR ELSE CAST(FW.NUMER AS VARCHAR(30)) END)",
           "Numer wpłaty"_w, "Numer dokumentu wpłaty: pełny, a gdy brak - liczbowy."_w);
    AddCol(v, "SUFIX", ft::kString, 10, "", "SWOGd", "", "AA", "", "", "Sufiks wpłaty"_w,
           "Sufiks numeru dokumentu wpłaty."_w);
    AddCol(v, "FAKHEAD", ft::kString, 30, "FH", "SWOGD", "", "Aa", "", kNumber, "Numer faktury",
           "Numer faktury, do której zaksięgowano wpłatę."_w);
    AddCol(v, "FAKHEADSUFIX", ft::kString, 10, "FH", "SWOGd", "", "AA", "", "FH.SUFIX", "Sufiks faktury",
           "Sufiks numeru faktury.");
    AddCol(v, "DOKUMENT", ft::kString, 80, "FH", "SWOGd", "", "AA", "", "FH.DOKUMENT", "Dokument obcy",
           "Numer dokumentu obcego z nagłówka faktury (np. faktury dostawcy)."_w);
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Typ dokumentu",
           Text({kInvoiceKinds,
                 " To typ faktury, której dotyczy wpłata - wpłata przechowuje własną kopię tego pola i po niej "
                 "filtruje rejestr."_w}),
           "1,2,3");
    AddCol(v, "OPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Opis wpłaty"_w, "Opis wpisany przy wpłacie."_w);
    AddCol(v, "DATAWPLATY", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data wpłaty"_w,
           "Data, w której wpłynęły pieniądze."_w);
    AddCol(v, "DATADOKUMENTU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data dokumentu wpłaty"_w,
           "Data dokumentu wpłaty (np. dowodu wpłaty)."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data i godzina wpisania wpłaty do systemu."_w);
    AddCol(v, "FAKHEADDATADOKUMENTU", ft::kDateTime, 0, "FH", "SWOGD", "", "Aa", "", "FH.DATADOKUMENTU", "Data faktury",
           "Data wystawienia faktury, do której zaksięgowano wpłatę."_w);
    AddCol(v, "FAKHEADDATASPRZEDAZY", ft::kDateTime, 0, "FH", "SWOGd", "", "Aa", "", "FH.DATASPRZEDAZY",
           "Data sprzedaży"_w, "Data sprzedaży z faktury."_w);
    AddCol(v, "TERMINZAPLATY", ft::kDateTime, 0, "FH", "SWOGD", "", "Aa", "", "FH.TERMINZAPLATY", "Termin płatności"_w,
           "Termin płatności faktury."_w);
    AddCol(v, "DNIPOTERMINIE", ft::kInteger, 0, "FH", "SWOGD", "", "Aa", "",
           "CAST(FW.DATAWPLATY - FH.TERMINZAPLATY AS INTEGER)", "Dni po terminie",
           "O ile dni ta wpłata wyprzedziła termin płatności (wartość ujemna) albo się spóźniła (dodatnia). 0 = "
           "zapłacono w terminie. To jest właściwa kolumna do pytań o terminowość płatności klienta - np. średnia "
           "(avg) po IDKONTRAHENTA."_w);
    AddCol(v, "KWOTA", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Kwota wpłaty"_w,
           "Kwota brutto TEJ wpłaty w zł. To jedyna kwotowa kolumna tego widoku, którą wolno bezpiecznie sumować po "
           "wielu wierszach - pozostałe pochodzą z nagłówka faktury i powtarzają się przy każdej jej wpłacie."_w);
    AddCol(v, "FORMA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Forma wpłaty (kod)"_w, kPaymentForms,
           kPaymentFormValues);
    AddCol(v, "FAKHEADIDPLATNOSCI", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDPLATNOSCI",
           "Forma płatności faktury (kod)"_w, kPaymentForms, kPaymentFormValues);
    AddCol(v, "WPLATAPROCENT", ft::kFloat, 0, "FH", "SWOGD", "", "Aa", "", ORVIX_PAY_SHARE,
           "Udział wpłaty w fakturze [%]"_w,
           "Jaki procent kwoty brutto faktury pokrywa TA wpłata. 100 = zapłacono całość jednym przelewem, mniej = "
           "wpłata częściowa."_w);
    AddCol(v, "FAKHEADBRUTTO", ft::kFloat, 0, "FH", "SWOGD", "", "Aa", "", kGross, "Faktura - brutto",
           AnsiString("Kwota brutto faktury, w złotych"_w) + repeated);
    AddCol(v, "FAKHEADNETTO", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "", ORVIX_PAY_NET, "Faktura - netto (z pozycji)",
           AnsiString("Wartość netto faktury policzona z jej pozycji, w złotych"_w) + repeated);
    AddCol(v, "ZALEGLOSC", ft::kFloat, 0, "FH", "SWOGD", "", "Aa", "", kOutstanding, "Faktura - zaległość"_w,
           AnsiString("Kwota pozostała do zapłaty za fakturę, w złotych"_w) + repeated);
    AddCol(v, "FAKHEADWPLATA", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "", "FH.WPLATA", "Faktura - wpłacono razem"_w,
           AnsiString("Suma wszystkich wpłat do faktury, w złotych"_w) + repeated);
    AddCol(v, "ROZLICZONA", ft::kBoolean, 0, "FH", "SWOGd", "", "Aa", "",
           "(CASE WHEN FH.ROZLICZONO = 1 THEN 1 ELSE 0 END)", "Faktura rozliczona", kPlaceholder, kYesNo);
    AddCol(v, "FAKTURAKOSZT", ft::kFloat, 0, "FH", "SWOGd", f25, "Aa", "", ORVIX_PAY_COST, "Faktura - koszt własny"_w,
           AnsiString("Koszt własny faktury policzony z jej pozycji, w złotych"_w) + repeated);
    AddCol(v, "FAKTURAZYSK", ft::kFloat, 0, "FH", "SWOGd", f25, "Aa", "",
           "(COALESCE(" ORVIX_PAY_NET ", 0) - COALESCE(" ORVIX_PAY_COST ", 0))", "Faktura - zysk",
           AnsiString("Zysk na fakturze policzony z jej pozycji, w złotych"_w) + repeated);
    AddCol(v, "ZYSKPROPORCJONALNY", ft::kFloat, 0, "FH", "SWOGd", f25, "Aa", "",
           "((COALESCE(" ORVIX_PAY_NET ", 0) - COALESCE(" ORVIX_PAY_COST ", 0)) * " ORVIX_PAY_SHARE " / 100)",
           "Zysk przypadający na wpłatę"_w,
           "Część zysku faktury przypadająca na tę wpłatę (wg jej udziału w kwocie brutto), w złotych - można "
           "sumować."_w);
    AddCol(v, "KOSZTPROPORCJONALNY", ft::kFloat, 0, "FH", "SWOGd", f25, "Aa", "",
           "(COALESCE(" ORVIX_PAY_COST ", 0) * " ORVIX_PAY_SHARE " / 100)", "Koszt przypadający na wpłatę"_w,
           "Część kosztu własnego faktury przypadająca na tę wpłatę, w złotych - można sumować."_w);
    AddCol(v, "NETTOPROPORCJONALNE", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "",
           "(COALESCE(" ORVIX_PAY_NET ", 0) * " ORVIX_PAY_SHARE " / 100)", "Netto przypadające na wpłatę"_w,
           "Część wartości netto faktury przypadająca na tę wpłatę, w złotych - można sumować."_w);
    AddKontrahentCols(v, "FH", "IDODBIORCY");
    AddEtapCols(v, "FH");
    AddCol(v, "ODSETKIUMOWNE", ft::kFloat, 0, "K", "SWOGd", "", "Aa", "", "K.ODSETKIPROCENT", "Odsetki umowne [%]",
           "Roczne odsetki umowne kontrahenta w procentach; -1 oznacza, że obowiązują odsetki ustawowe."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID przyjmującego wpłatę"_w,
           "Surowe ID operatora, który przyjął wpłatę - filtruj po nim, nie po nazwisku."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OW", "SWOGd", "", "Aa", "", "OW.IMIE || ' ' || OW.NAZWISKO",
           "Przyjął wpłatę"_w, "Operator, który przyjął wpłatę."_w);
    AddCol(v, "OPERATORDOK", ft::kString, 250, "", "SWOGd", "", "AA", "", "FW.OPERATOR", "Przyjmujący (z dokumentu)"_w,
           "Imię i nazwisko przyjmującego zapisane na dokumencie wpłaty."_w);
    AddCol(v, "IDOPERATORAFAKHEAD", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDOPERATORA",
           "ID wystawiającego fakturę"_w,
           "Surowe ID operatora, który wystawił fakturę - filtruj po nim, nie po nazwisku."_w);
    AddCol(v, "FAKHEADOPERATOR", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Fakturę wystawił"_w, "Operator, który wystawił fakturę."_w);
    AddCol(v, "IDMANAGERAFAKHEAD", ft::kInteger, 0, "FH", "SWOGd", "", "Aa", "", "FH.IDMANAGERA",
           "ID przypisanego pracownika",
           "Surowe ID pracownika (handlowca) przypisanego do faktury - filtruj po nim, nie po nazwisku. To nie jest "
           "opiekun kontrahenta (IDMANAGERAKONTRAHENTA)."_w);
    AddCol(v, "PRACOWNIK", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Przypisany pracownik", "Pracownik (handlowiec) przypisany do faktury.");
    AddCol(v, "WYROZNIK", ft::kString, 80, "KI", "SWOGd", "", "AA", "", "KI.WYROZNIK", "Wyróżnik importu"_w,
           "Wyróżnik konfiguracji importu, przez którą faktura trafiła do systemu."_w);
    AddCol(v, "GRUPAIMPORTU", ft::kString, 80, "SG", "SWOGd", "", "AA", "", "SG.NAZWA", "Grupa importu",
           "Grupa konfiguracji importu ze słownika."_w);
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
    AddCol(view, "SZUKAJKONTRAHENTA", ft::kString, 0, "K,KO", "sWoGd", "", "Aa", "",
           "COALESCE(K.PELNANAZWA,'') || ' ' || COALESCE(K.SKROTNAZWY,'') || ' ' || COALESCE(K.PROSTYNIP,'') || ' ' "
           "|| COALESCE(FH.NAZWA,'') || ' ' || COALESCE(FH.NIP,'') || ' ' || COALESCE(KO.PELNANAZWA,'') || ' ' || "
           "COALESCE(KO.SKROTNAZWY,'')",
           "Szukaj kontrahenta",
           "Wyszukiwanie po KLIENCIE - sklejone: pełna nazwa, skrót i NIP płatnika z kartoteki, nazwa i NIP z "
           "dokumentu oraz nazwy odbiorcy. Filtruj nią operatorem \"contains\", gdy użytkownik podał klienta z "
           "nazwy, a nie znasz jeszcze jego ID; znając ID filtruj po IDKONTRAHENTA (dokładniej i szybciej). Per "
           "klient grupuj zawsze po IDKONTRAHENTA, nigdy po tej kolumnie. Tylko operator \"contains\"."_w,
           "", AIDataOpBit(aoContains));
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
