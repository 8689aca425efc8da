#include "ai/data/views/AIToolsDataViewZamowienia.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "ai/data/views/AIToolsDataViewFaktury.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kPlaceholderZam = "Placeholder - podmieniany przy pierwszym użyciu widoku."_w;
constexpr std::string_view kZamNumber =
    "(CASE WHEN COALESCE(ZH.NUMERSTR, '') <> '' THEN ZH.NUMERSTR ELSE CAST(ZH.NUMER AS VARCHAR(30)) END)";
constexpr std::string_view kZamCourse = "(CASE WHEN ZH.KURSM <> 0 THEN ZH.KURSL / ZH.KURSM END)";
constexpr std::string_view kLineCost = "(ROUND(ZD.ZAKUPNETTO * ZD.ILOSC, 2))";
constexpr std::string_view kCostRight = "z24";
constexpr std::string_view kNeedsCostRight =
    " Wymaga uprawnienia „Dostęp do informacji o cenie zakupu, marży i zysku\"."_w;
constexpr std::string_view kDenominatorText =
    "Podstawa marży (koszt albo netto - wg ustawienia instalacji), zł. Do marży zbiorczej: sum(ZYSK) / "
    "sum(MIANOWNIKMARZY) × 100. Wymaga uprawnienia „Dostęp do informacji o cenie zakupu, marży i zysku\"."_w;
constexpr std::string_view kOpisZam = "Opis oferty/zamówienia (na wydruku pod specyfikacją)."_w;
constexpr std::string_view kArcZam =
    "0 = nie, 1 = tak. Widok pokazuje też archiwalne (program domyślnie je ukrywa) - przy pytaniu o bieżące dodaj "
    "ARC = 0."_w;

AnsiString Cat(std::initializer_list<std::string_view> parts) {
    AnsiString text;
    for (std::string_view part : parts) text += part;
    return text;
}

// The margin columns of both views; their SQL and description come at first use.
void AddMarginCols(TAIDataView& v) {
    AddCol(v, "MARZA", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", "0", "Marża %"_w, kPlaceholderZam);
    AddCol(v, "MIANOWNIKMARZY", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", "0", "Mianownik marży"_w,
           kDenominatorText);
}

void RegisterZamHead(TAIDataViewRegistry& registry) {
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
    v.SetPermissionWhere(SQLPrivileges::Where, 52, "ZH", 0);
    DodajTabeleZamowienia(v);
    v.AddTable("OPERATOR", "OP", "OP.ID = ZH.IDOPERATORA", true, true, "");
    v.AddTable("OPERATOR", "OAK", "OAK.ID = ZH.IDOPERATORAAKC", false, false, "");
    v.AddTable("OPERATOR", "OZT", "OZT.ID = ZH.IDOPERATORAZATW", false, false, "");
    v.AddTable("SLOWNIK", "SZT", "SZT.ID = ZH.IDZATWIERDZENIA", false, false, "");
    v.AddTable("SLOWNIK", "SGU", "SGU.ID = ZH.IDGRUPAMANAGEROW", false, false, "");
    v.AddTable("SLOWNIK", "S8", "S8.ID = ZH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "S9", "S9.ID = ZH.IDKATEGORII", false, false, "");
    v.AddTable("SLOWNIK", "SDM", "SDM.ID = ZH.IDSPEDYCJAMIASTO", false, false, "");
    v.AddTable("SLOWNIK", "SDW", "SDW.ID = ZH.IDSPEDYCJAWOJEWODZTWO", false, false, "");
    v.AddTable("SLOWNIK", "SDP", "SDP.ID = ZH.IDSPEDYCJAPANSTWO", false, false, "");
    v.AddTable("WALUTY", "WD", "WD.ID = ZH.IDWALUTY", false, false, "");

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Unikalny identyfikator oferty/zamówienia."_w);
    AddCol(v, "NUMER", ft::kString, 30, "", "SWOGD", "", "Aa", "", kZamNumber, "Numer",
           "Numer do pokazania użytkownikowi: pełny, a gdy brak - liczbowy."_w);
    AddCol(v, "NUMERSTR", ft::kString, 30, "", "SWOGd", "", "Aa", "", "", "Numer (pełny)"_w,
           "Pełny numer tekstowy - bywa pusty (patrz NUMER)."_w);
    AddCol(v, "NUMERLP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "ZH.NUMER", "Numer (liczbowy)",
           "Liczbowa część numeru."_w);
    AddCol(v, "NUMEROBCY", ft::kString, 30, "", "SWOGd", "", "Aa", "", "", "Numer obcy",
           "Numer dokumentu nadany przez klienta.");
    AddCol(v, "NUMEREXX", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Numer zewnętrzny"_w,
           "Numer w systemie zewnętrznym."_w);
    AddCol(v, "STATUS", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Status",
           "0 = oferta, 1 = zaakceptowana (zamówienie), 2 = anulowana, 3 = wstrzymana. Konwersja ofert: udział "
           "STATUS = 1 wśród ofert przyjętych w okresie."_w,
           "0,1,2,3");
    AddCol(v, "STAN", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Stan realizacji",
           "0 = przyjęte, 1 = realizowane, 2 = do odbioru, 3 = do wyjaśnienia (nieużywany), 4 = zamknięte."_w,
           "0,1,2,3,4");
    AddCol(v, "PRIORYTET", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Priorytet", "0 = normalny, 1 = wysoki.",
           "0,1");
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalne", kArcZam, kYesNo);
    AddCol(v, "DATAPRZYJECIA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data przyjęcia"_w,
           "Data przyjęcia oferty/zamówienia - domyślna oś czasu (np. „oferty z marca\")."_w);
    AddCol(v, "DATAAKCEPTACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("ZH.DATAAKCEPTACJI"),
           "Data akceptacji",
           "Dzień, w którym ofertę zaakceptowano; puste, gdy nie była akceptowana. Bywa wypełniona także przy "
           "STATUS 2 (zaakceptowana, potem anulowana) i, rzadko, 0 - o tym, czy oferta jest zamówieniem, decyduje "
           "STATUS, nie ta data."_w);
    AddCol(v, "DATAANULACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("ZH.DATAANULACJI"),
           "Data anulowania", "Dzień anulowania (STATUS = 2); puste, gdy nie anulowano."_w);
    AddCol(v, "DNIDECYZJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN ZH.STATUS = 1 AND ZH.DATAAKCEPTACJI >= '1901-01-01' THEN CAST(ZH.DATAAKCEPTACJI - "
           "ZH.DATAPRZYJECIA AS INTEGER) WHEN ZH.STATUS = 2 AND ZH.DATAANULACJI >= '1901-01-01' THEN "
           "CAST(ZH.DATAANULACJI - ZH.DATAPRZYJECIA AS INTEGER) END)",
           "Czas decyzji (dni)",
           "Dni od przyjęcia do akceptacji (STATUS = 1) albo anulowania (STATUS = 2); puste dla pozostałych i przy "
           "braku daty. 0 = tego samego dnia (np. zamówienie wpisane od razu); wartość ujemna = błędnie wpisane "
           "daty."_w);
    AddCol(v, "DATAWAZNOSCI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data ważności"_w,
           "Do kiedy oferta jest ważna."_w);
    AddCol(v, "TERMINREALIZACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Termin realizacji",
           "Planowany termin realizacji.");
    AddCol(v, "DATAREALIZACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("ZH.DATAREALIZACJI"),
           "Data realizacji", "Data realizacji zamówienia; puste, gdy nie zrealizowano."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data zapisania rekordu w systemie.");
    AddCol(v, "NETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "(ZH.NETTO + ZH.RABAT)", "Netto",
           "Wartość netto po rabacie, zł - główna miara „na ile\". Suma pozycji BEZ wariantowych (IDWARIANTU > 0 w "
           "„zamdetail\") i bez pozycji bez stawki VAT."_w);
    AddCol(v, "VAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "VAT",
           "Kwota VAT, zł - zaokrąglana dla każdej stawki osobno."_w);
    AddCol(v, "BRUTTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "(ZH.NETTO + ZH.RABAT + ZH.VAT)", "Brutto",
           "Wartość brutto po rabacie, zł."_w);
    AddCol(v, "NETTOPRZEDRABATEM", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "ZH.NETTO", "Netto przed rabatem",
           "Wartość netto przed rabatem, zł."_w);
    AddCol(v, "RABAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(-1 * ZH.RABAT)", "Rabat",
           "Łączna kwota rabatu netto, zł (wartość dodatnia)."_w);
    AddCol(v, "ZALICZKA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Zaliczka", "Kwota zaliczki.");
    AddCol(v, "KWOTAOFERTY", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Kwota zatwierdzana",
           "Kwota netto po rabacie, zł, od której zależy zatwierdzanie przez przełożonego. W odróżnieniu od NETTO "
           "obejmuje warianty: oznaczone jako wliczane do sumy oraz najdroższy z pozostałych."_w);
    AddCol(v, "ZAKUPNETTO", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", "", "Wartość zakupu"_w,
           Cat({"Wartość w cenach zakupu, zł."_w, kNeedsCostRight}));
    AddCol(v, "ZYSK", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", "(ZH.NETTO + ZH.RABAT - ZH.ZAKUPNETTO)", "Zysk",
           Cat({"NETTO minus wartość zakupu, zł."_w, kNeedsCostRight}));
    AddMarginCols(v);
    AddCol(v, "WALUTA", ft::kString, 3, "WD", "SWOGd", "", "Aa", "", "WD.KOD", "Waluta",
           "Kod waluty dokumentu (np. PLN, EUR) - waluta kolumn _WAL.");
    AddCol(v, "KURS", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", kZamCourse, "Kurs",
           "Ile złotych za 1 jednostkę waluty dokumentu."_w);
    AddCol(v, "KURSDATA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("ZH.KURSDATA"), "Data kursu",
           "Data kursu waluty dokumentu; puste, gdy brak."_w);
    AddCol(v, "NETTOWAL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(ZH.NETTOWAL + ZH.RABATWAL)", "Netto - waluta",
           "Netto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA.");
    AddCol(v, "VATWAL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "ZH.VATWAL", "VAT - waluta",
           "VAT w walucie WALUTA. Sumuj tylko w grupach po WALUTA.");
    AddCol(v, "BRUTTOWAL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(ZH.NETTOWAL + ZH.RABATWAL + ZH.VATWAL)",
           "Brutto - waluta", "Brutto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA.");
    AddCol(v, "RABATWAL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(-1 * ZH.RABATWAL)", "Rabat - waluta",
           "Kwota rabatu w walucie WALUTA (dodatnia). Sumuj tylko w grupach po WALUTA."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(COALESCE((SELECT SUM(ZDR.ILOSC) FROM ZAMDETAIL ZDR WHERE ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY = 0 AND "
           "ZDR.ANULOWANY = 0), 0))",
           "Ilość towarów"_w, "Suma ilości ze wszystkich pozycji (różne jednostki miary)."_w);
    AddCol(v, "ILOSCZREALIZOWANA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(COALESCE((SELECT SUM(COALESCE(ZDR.ILOSCDOSTEPNA, 0)) FROM ZAMDETAIL ZDR WHERE ZDR.IDHEAD = ZH.ID AND "
           "ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0), 0))",
           "Ilość zrealizowana"_w, "Suma ilości zrealizowanych na pozycjach."_w);
    AddCol(v, "NETTOZREALIZOWANE", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(COALESCE((SELECT SUM(ROUND(ROUND(ZDR.CENANETTO * (1 + ZDR.RABATPROC), 2) * COALESCE(ZDR.ILOSCDOSTEPNA, "
           "0), 2)) FROM ZAMDETAIL ZDR WHERE ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0), 0))",
           "Netto zrealizowane", "Wartość netto zrealizowanej części, zł."_w);
    AddCol(v, "REALIZACJA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(COALESCE(100 * (SELECT AVG(COALESCE(ZDR.ILOSCDOSTEPNA, 0) / ZDR.ILOSC) FROM ZAMDETAIL ZDR WHERE "
           "ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0 AND ZDR.ILOSC <> 0), 0))",
           "Realizacja %", "Średni procent realizacji pozycji (ilościowo)."_w);
    AddCol(v, "WAGA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(COALESCE((SELECT SUM(ROUND(ZDR.ILOSC * TWR.MASA, 2)) FROM ZAMDETAIL ZDR JOIN TOWARY TWR ON TWR.ID = "
           "ZDR.IDTOWARU WHERE ZDR.IDHEAD = ZH.ID AND ZDR.USUNIETY = 0 AND ZDR.ANULOWANY = 0), 0))",
           "Waga", "Łączna masa towarów (ilość × masa z kartoteki)."_w);
    AddKontrahentCols(v, "ZH", "IDODBIORCYFPP");
    AddEtapCols(v, "ZH");
    AddCol(v, "IDKONTAKTU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "ZH.IDODBIORCY", "ID osoby kontaktowej",
           "ID osoby kontaktowej (widok „kontakty\")."_w);
    AddCol(v, "KONTAKT", ft::kString, 80, "KN", "SWOGd", "", "AA", "", "KN.KONTAKT", "Osoba kontaktowa",
           "Osoba kontaktowa u klienta.");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID autora",
           "ID operatora, który wprowadził ofertę - jej właściciel. „Moje oferty\": własne ID z user_get_info, filtr "
           "IDOPERATORA = (to ID)."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGD", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO", "Autor",
           "Operator, który wprowadził ofertę."_w);
    AddCol(v, "IDOPERATORAAKC", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID akceptującego"_w,
           "ID operatora, który zaakceptował ofertę."_w);
    AddCol(v, "AKCEPTUJACY", ft::kString, 121, "OAK", "SWOGd", "", "Aa", "", "OAK.IMIE || ' ' || OAK.NAZWISKO",
           "Zaakceptował"_w, "Operator, który zaakceptował ofertę."_w);
    AddCol(v, "IDGRUPAMANAGEROW", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID grupy uprawnionych",
           "ID grupy operatorów uprawnionych do dokumentu."_w);
    AddCol(v, "UPRAWNIENI", ft::kString, 80, "SGU", "SWOGd", "", "AA", "", "SGU.NAZWA", "Grupa uprawnionych",
           "Nazwa grupy operatorów uprawnionych do dokumentu."_w);
    AddCol(v, "ZATWIERDZENIE", ft::kInteger, 0, "SZT", "SWOGd", "", "Aa", "", "(COALESCE(SZT.INFOINTEGER, -1))",
           "Zatwierdzenie",
           "Wynik zatwierdzania przez przełożonego: -1 = brak / oczekuje, 0 = odrzucona, 1 = zatwierdzona (także "
           "automatycznie, gdy kwota mieści się w limicie autora)."_w,
           "-1,0,1");
    AddCol(v, "ZATWIERDZENIENAZWA", ft::kString, 80, "SZT", "SWOGd", "", "AA", "", "SZT.NAZWA", "Zatwierdzenie - wynik",
           "Nazwa wyniku zatwierdzania ze słownika."_w);
    AddCol(v, "IDOPERATORAZATW", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID zatwierdzającego"_w,
           "ID operatora, który zatwierdził/odrzucił ofertę."_w);
    AddCol(v, "ZATWIERDZAJACY", ft::kString, 121, "OZT", "SWOGd", "", "Aa", "", "OZT.IMIE || ' ' || OZT.NAZWISKO",
           "Zatwierdzający"_w, "Operator, który zatwierdził/odrzucił ofertę."_w);
    AddCol(v, "DATAZATWIERDZENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "",
           AIDataValidDateSQL("ZH.DATAZATWIERDZENIA"), "Data zatwierdzenia",
           "Data i czas zatwierdzenia/odrzucenia; puste, gdy brak."_w);
    AddCol(v, "OPISZATW", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Uzasadnienie zatwierdzenia",
           "Opis wpisany przez zatwierdzającego."_w);
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID magazynu",
           "ID magazynu. Dostęp do magazynów bywa ograniczony - filtr go nie omija."_w);
    AddCol(v, "MAGAZYN", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Magazyn", "Nazwa magazynu.");
    AddCol(v, "IDKATEGORII", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID kategorii",
           "ID kategorii oferty/zamówienia."_w);
    AddCol(v, "KATEGORIA", ft::kString, 80, "S9", "SWOGd", "", "AA", "", "S9.NAZWA", "Kategoria",
           "Kategoria oferty/zamówienia ze słownika."_w);
    AddCol(v, "IDFORMYPLATNOSCI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Forma płatności"_w,
           "0 = nieokreślona, 1 = gotówka, 2 = czek, 3 = przelew, 4 = kredyt, 5 = inne, 6 = karta, 7 = kompensata, "
           "8 = przedpłata, 9 = pobranie."_w,
           "0,1,2,3,4,5,6,7,8,9");
    AddCol(v, "TERMINPLATNOSCI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Termin płatności (dni)"_w,
           "Termin płatności w dniach."_w);
    AddCol(v, "IDTRANSPORTU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Forma transportu",
           "0 = odbiór własny, 1 = nasz transport, 2 = kurier - koszt dostawcy, 3 = inny, 4 = kurier - koszt "
           "odbiorcy."_w,
           "0,1,2,3,4");
    AddCol(v, "SPEDYCJAADRES", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Dostawa - adres", "Adres dostawy.");
    AddCol(v, "SPEDYCJAKODPOCZTOWY", ft::kString, 10, "", "SWOGd", "", "Aa", "", "", "Dostawa - kod pocztowy",
           "Kod pocztowy dostawy.");
    AddCol(v, "SPEDYCJAMIASTO", ft::kString, 80, "SDM", "SWOGd", "", "AA", "", "SDM.NAZWA", "Dostawa - miasto",
           "Miasto dostawy.");
    AddCol(v, "SPEDYCJAWOJEWODZTWO", ft::kString, 80, "SDW", "SWOGd", "", "AA", "", "SDW.NAZWA",
           "Dostawa - województwo"_w, "Województwo dostawy."_w);
    AddCol(v, "SPEDYCJAPANSTWO", ft::kString, 80, "SDP", "SWOGd", "", "AA", "", "SDP.NAZWA", "Dostawa - państwo"_w,
           "Państwo dostawy."_w);
    AddCol(v, "SPEDYCJAUWAGI", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Dostawa - uwagi", "Uwagi do dostawy.");
    AddCol(v, "UWAGI", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Uwagi", "Uwagi wpisane przez operatora.");
    AddCol(v, "OPIS", ft::kMemo, 0, "", "SWOGd", "", "Aa", "", AIDataTextCutSQL("ZH.OPIS", 500, false), "Opis",
           kPlaceholderZam);
    DodajKolumnyFaktury(v, true);
    AddSearchCol(v, {"NUMER", "NUMEROBCY", "NUMEREXX", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "KONTRAHENTNIP"},
                 "Aa");
    DodajSzukajKontrahentaZamowienia(v);
    v.AddLinkColumn("52", "ID");
    v.SetLabelColumn("NUMER");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        UstawMarze(view, context, "ZH.ZAKUPNETTO", "(ZH.NETTO + ZH.RABAT)");
        AIDataCutTextColumn(view, context, "OPIS", false, kOpisZam, "ZH.OPIS");
    });
}

void RegisterZamDetail(TAIDataViewRegistry& registry) {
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
    v.AddTable("SLOWNIK", "TG", "TG.ID = T.IDGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("SLOWNIK", "TP", "TP.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("KONTRAHENT", "TPR", "TPR.ID = T.IDPRODUCENTA", false, false, "T");

    const AnsiString net = ZamWartoscPoRabacieSQL("CENANETTO");
    const AnsiString gross = ZamWartoscBruttoSQL("CENANETTO", "CENABRUTTO");
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Unikalny identyfikator pozycji.");
    AddCol(v, "IDHEAD", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID oferty/zamówienia"_w,
           "ID nagłówka (kolumna ID w widoku „zamhead\"). Liczba dokumentów = count z \"distinct\":true po tej "
           "kolumnie."_w);
    AddCol(v, "LP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Lp.", "Numer porządkowy pozycji na dokumencie."_w);
    AddCol(v, "NUMER", ft::kString, 30, "ZH", "SWOGD", "", "Aa", "", kZamNumber, "Numer",
           "Numer oferty/zamówienia, na którym jest pozycja."_w);
    AddCol(v, "STATUS", ft::kInteger, 0, "ZH", "SWOGD", "", "Aa", "", "ZH.STATUS", "Status",
           "0 = oferta, 1 = zaakceptowana (zamówienie), 2 = anulowana, 3 = wstrzymana. Sprzedaż zamówiona = STATUS 1, "
           "oferowana = wszystkie."_w,
           "0,1,2,3");
    AddCol(v, "STAN", ft::kInteger, 0, "ZH", "SWOGd", "", "Aa", "", "ZH.STAN", "Stan realizacji",
           "0 = przyjęte, 1 = realizowane, 2 = do odbioru, 3 = do wyjaśnienia (nieużywany), 4 = zamknięte. Stan "
           "całego dokumentu."_w,
           "0,1,2,3,4");
    AddCol(v, "ARC", ft::kBoolean, 0, "ZH", "SWOGd", "", "Aa", "",
           "(CASE WHEN ZH.ARC = 1 OR ZD.ARC = 1 THEN 1 ELSE 0 END)", "Archiwalne", kArcZam, kYesNo);
    AddCol(v, "DATAPRZYJECIA", ft::kDateTime, 0, "ZH", "SWOGD", "", "Aa", "", "ZH.DATAPRZYJECIA", "Data przyjęcia"_w,
           "Data przyjęcia dokumentu - domyślna oś czasu."_w);
    AddCol(v, "DATAAKCEPTACJI", ft::kDateTime, 0, "ZH", "SWOGd", "", "Aa", "", AIDataValidDateSQL("ZH.DATAAKCEPTACJI"),
           "Data akceptacji", "Dzień, w którym ofertę zaakceptowano; puste, gdy nie była akceptowana."_w);
    AddCol(v, "TERMINREALIZACJI", ft::kDateTime, 0, "ZH", "SWOGd", "", "Aa", "", "ZH.TERMINREALIZACJI",
           "Termin realizacji", "Planowany termin realizacji dokumentu.");
    AddCol(v, "DATAREALIZACJI", ft::kDateTime, 0, "ZH", "SWOGd", "", "Aa", "", AIDataValidDateSQL("ZH.DATAREALIZACJI"),
           "Data realizacji", "Data realizacji dokumentu; puste, gdy nie zrealizowano."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID towaru",
           "ID towaru z kartoteki - filtruj i grupuj po nim. Gdy SZUKAJTOWAR nie wystarcza: znajdź towary w widoku "
           "„towary\" i podaj tu ich ID operatorem \"in\"."_w);
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "Aa", "", "", "Nazwa na dokumencie",
           "Nazwa towaru na ofercie/zamówieniu - bywa zmieniona względem kartoteki (TOWAR). Szukając towaru po "
           "nazwie użyj SZUKAJTOWAR."_w);
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGd", "", "AA", "", "T.NAZWA", "Towar - nazwa",
           "Pełna nazwa towaru z kartoteki."_w);
    AddTowarNameCol(v, "TOWAR", "T", "SWOGd", "Towar", "Nazwa towaru z kartoteki.");
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót"_w,
           "Skrócona nazwa towaru z kartoteki."_w);
    AddCol(v, "TOWARKOD", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KOD", "Towar - kod kreskowy",
           "Kod kreskowy towaru.");
    AddCol(v, "TOWARKODTOWARU", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KODTOWARU", "Towar - kod/indeks",
           "Kod (indeks) towaru z kartoteki.");
    AddCol(v, "MODYFIKATOR", ft::kString, 250, "", "SWOGd", "", "Aa", "",
           "(CAST(SUBSTRING(ZD.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250)))", "Modyfikator na dokumencie",
           "Modyfikator (opis wariantu) wpisany na pozycji - pierwsze 250 znaków."_w);
    AddCol(v, "TOWARMODYFIKATOR", ft::kString, 250, "T", "SWOGd", "", "AA", "",
           "(CAST(SUBSTRING(T.MODYFIKATOR FROM 1 FOR 250) AS VARCHAR(250)))", "Towar - modyfikator",
           "Modyfikator z kartoteki towaru - pierwsze 250 znaków."_w);
    AddCol(v, "TOWARGRUPA", ft::kString, 80, "TG", "SWOGD", "", "AA", "", "TG.NAZWA", "Grupa towarowa",
           "Grupa towarowa - wymiar do pytań o kategorie."_w);
    AddCol(v, "TOWARPODGRUPA", ft::kString, 80, "TP", "SWOGd", "", "AA", "", "TP.NAZWA", "Podgrupa towarowa",
           "Podgrupa towarowa.");
    AddCol(v, "PRODUCENTPELNANAZWA", ft::kString, 250, "TPR", "SWOGd", "", "AA", "", "TPR.PELNANAZWA",
           "Producent - pełna nazwa"_w, "Producent towaru (kontrahent z kartoteki).");
    AddKontrahentNameCol(v, "PRODUCENT", "TPR", "SWOGd", "Producent", "Producent towaru (kontrahent z kartoteki).");
    AddCol(v, "JM", ft::kString, 80, "SJM", "SWOGd", "", "AA", "", "SJM.NAZWA", "Jednostka miary",
           "Jednostka miary pozycji. Sumując ILOSC grupuj po JM albo po jednym towarze."_w);
    AddCol(v, "IDWARIANTU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wariantu",
           "Wariant oferty (> 0 = pozycja wariantowa, alternatywa). Sumy nagłówka (zamhead.NETTO) pomijają pozycje "
           "wariantowe - ich wartość jest tu, ale nie w nagłówku."_w);
    AddCol(v, "WARIANT", ft::kString, 80, "SWR", "SWOGd", "", "AA", "", "SWR.NAZWA", "Wariant",
           "Nazwa wariantu oferty ze słownika."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Ilość"_w, "Ilość towaru w jednostce JM."_w);
    AddCol(v, "ILOSCZREALIZOWANA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(COALESCE(ZD.ILOSCDOSTEPNA, 0))",
           "Ilość zrealizowana"_w, "Zrealizowana część ilości."_w);
    AddCol(v, "REALIZACJA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN ZD.ILOSC <> 0 THEN 100 * COALESCE(ZD.ILOSCDOSTEPNA, 0) / ZD.ILOSC ELSE 0 END)", "Realizacja %",
           "Procent zrealizowanej ilości."_w);
    AddCol(v, "VATSTAWKA", ft::kInteger, 0, "SVAT", "SWOGd", "", "Aa", "", "SVAT.INFOINTEGER", "Stawka VAT",
           "Stawka VAT w procentach (np. 23).");
    AddCol(v, "RABATPROC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(-100 * ZD.RABATPROC)", "Rabat %",
           "Rabat pozycji w procentach (5 = 5% rabatu).");
    AddCol(v, "CENANETTO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena netto przed rabatem",
           "Cena jednostkowa netto przed rabatem, zł."_w);
    AddCol(v, "CENA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", ZamCenaPoRabacieSQL("CENANETTO"),
           "Cena netto po rabacie", "Cena jednostkowa netto po rabacie, zł."_w);
    AddCol(v, "WARTOSCNETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", net, "Wartość netto"_w,
           "Wartość netto pozycji po rabacie, zł - domyślna miara „ile zamówiono\". Sumuj tę kolumnę."_w);
    AddCol(v, "WARTOSCVAT", ft::kFloat, 0, "SVAT", "SWOGd", "", "Aa", "", "(" + gross + " - " + net + ")",
           "Wartość VAT"_w,
           "Kwota VAT pozycji, zł, zaokrąglana per pozycja - suma po dokumencie może się różnić o grosze od "
           "zamhead.VAT (tam zaokrąglenie per stawka)."_w);
    AddCol(v, "WARTOSCBRUTTO", ft::kFloat, 0, "SVAT", "SWOGd", "", "Aa", "", gross, "Wartość brutto"_w,
           "Wartość brutto pozycji po rabacie, zł (VAT zaokrąglany per pozycja)."_w);
    AddCol(v, "WARTOSCNETTOPRZEDRABATEM", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           ZamWartoscPrzedRabatemSQL("CENANETTO"), "Wartość netto przed rabatem"_w,
           "Cena netto przed rabatem × ilość, zł."_w);
    AddCol(v, "WARTOSCRABATU", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", ZamRabatSQL("CENANETTO"), "Wartość rabatu"_w,
           "Kwota rabatu na pozycji, zł (dodatnia): netto przed rabatem minus netto po rabacie - sumuje się do "
           "zamhead.RABAT."_w);
    AddCol(v, "ZAKUPNETTO", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", "", "Cena zakupu",
           Cat({"Jednostkowa cena zakupu, zł."_w, kNeedsCostRight}));
    AddCol(v, "KOSZT", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", kLineCost, "Wartość zakupu"_w,
           Cat({"Cena zakupu × ilość, zł."_w, kNeedsCostRight}));
    AddCol(v, "ZYSK", ft::kFloat, 0, "", "SWOGd", kCostRight, "Aa", "", "(" + net + " - " + AnsiString(kLineCost) + ")",
           "Zysk",
           Cat({"Wartość netto minus wartość zakupu, zł - sumowalna miara „ile zarobimy\"."_w, kNeedsCostRight}));
    AddMarginCols(v);
    AddCol(v, "WALUTA", ft::kString, 3, "WD", "SWOGd", "", "Aa", "", "WD.KOD", "Waluta dokumentu",
           "Kod waluty dokumentu - waluta kolumn _WAL.");
    AddCol(v, "KURS", ft::kFloat, 0, "ZH", "SWOGd", "", "Aa", "", kZamCourse, "Kurs dokumentu",
           "Ile złotych za 1 jednostkę waluty dokumentu."_w);
    AddCol(v, "CENAWAL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", ZamCenaPoRabacieSQL("CENAWALDOK"),
           "Cena po rabacie - waluta", "Cena jednostkowa netto po rabacie w walucie WALUTA.");
    AddCol(v, "WARTOSCNETTOWAL", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", ZamWartoscPoRabacieSQL("CENAWALDOK"),
           "Wartość netto - waluta"_w, "Wartość netto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA."_w);
    AddCol(v, "WARTOSCBRUTTOWAL", ft::kFloat, 0, "SVAT", "SWOGd", "", "Aa", "",
           ZamWartoscBruttoSQL("CENAWALDOK", "CENABRUTTOWALDOK"), "Wartość brutto - waluta"_w,
           "Wartość brutto po rabacie w walucie WALUTA. Sumuj tylko w grupach po WALUTA."_w);
    AddCol(v, "WALUTATOWARU", ft::kString, 3, "WP", "SWOGd", "", "Aa", "", "WP.KOD", "Waluta towaru",
           "Kod waluty ceny towaru - waluta kolumn _WALTOW.");
    AddCol(v, "KURSTOWARU", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN ZD.KURSM <> 0 THEN ZD.KURSL / ZD.KURSM END)", "Kurs towaru",
           "Ile złotych za 1 jednostkę waluty towaru."_w);
    AddCol(v, "CENAWALTOW", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", ZamCenaPoRabacieSQL("CENAWAL"),
           "Cena po rabacie - waluta towaru", "Cena jednostkowa netto po rabacie w walucie WALUTATOWARU.");
    AddCol(v, "WARTOSCNETTOWALTOW", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", ZamWartoscPoRabacieSQL("CENAWAL"),
           "Wartość netto - waluta towaru"_w,
           "Wartość netto po rabacie w walucie WALUTATOWARU. Sumuj tylko w grupach po WALUTATOWARU."_w);
    AddCol(v, "WARTOSCBRUTTOWALTOW", ft::kFloat, 0, "SVAT", "SWOGd", "", "Aa", "",
           ZamWartoscBruttoSQL("CENAWAL", "CENABRUTTOWAL"), "Wartość brutto - waluta towaru"_w,
           "Wartość brutto po rabacie w walucie WALUTATOWARU. Sumuj tylko w grupach po WALUTATOWARU."_w);
    AddKontrahentCols(v, "ZH", "IDODBIORCYFPP");
    AddEtapCols(v, "ZH");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "ZH", "SWOGd", "", "Aa", "", "ZH.IDOPERATORA", "ID autora",
           "ID operatora, który wprowadził dokument (własne ID z user_get_info)."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO", "Autor",
           "Operator, który wprowadził dokument."_w);
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "ZH", "SWOGd", "", "Aa", "", "ZH.IDMAGAZYNU", "ID magazynu",
           "ID magazynu dokumentu. Dostęp do magazynów bywa ograniczony - filtr go nie omija."_w);
    AddCol(v, "MAGAZYN", ft::kString, 80, "S8", "SWOGd", "", "AA", "", "S8.NAZWA", "Magazyn",
           "Nazwa magazynu dokumentu.");
    AddCol(v, "KATEGORIA", ft::kString, 80, "S9", "SWOGd", "", "AA", "", "S9.NAZWA", "Kategoria",
           "Kategoria dokumentu ze słownika."_w);
    DodajKolumnyFaktury(v, false);
    AddSearchCol(v, {"NUMER", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "KONTRAHENTNIP"}, "Aa");
    AddCol(v, "SZUKAJTOWAR", ft::kString, 0, "T", "sWoGd", "", "Aa", "",
           "COALESCE(T.NAZWA,'') || ' ' || COALESCE(T.SKROTNAZWY,'') || ' ' || COALESCE(ZD.NAZWA,'') || ' ' || "
           "COALESCE(T.KOD,'') || ' ' || COALESCE(T.KODTOWARU,'') || ' ' || COALESCE((CAST(SUBSTRING(T.MODYFIKATOR "
           "FROM 1 FOR 250) AS VARCHAR(250))),'') || ' ' || COALESCE((CAST(SUBSTRING(ZD.MODYFIKATOR FROM 1 FOR 250) "
           "AS VARCHAR(250))),'')",
           "Szukaj towaru",
           "Wyszukiwanie po TOWARZE - sklejone: nazwa i skrót z kartoteki, nazwa na dokumencie, kod kreskowy, "
           "kod/indeks, modyfikator z kartoteki i z pozycji. Podawaj RDZEŃ słowa („wiertark\", nie „wiertarki\"). "
           "Gdy wynik pusty lub za szeroki: znajdź towary w widoku „towary\", potem filtruj tu IDTOWARU operatorem "
           "\"in\". Tylko operator \"contains\"."_w,
           "", AIDataOpBit(aoContains));
    DodajSzukajKontrahentaZamowienia(v);
    // The link of a line opens its document.
    v.AddLinkColumn("52", "IDHEAD");
    v.SetLabelColumn("NUMER");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        UstawMarze(view, context, kLineCost, ZamWartoscPoRabacieSQL("CENANETTO"));
    });
}

}  // namespace

void RegisterZamowieniaViews(TAIDataViewRegistry& registry) {
    RegisterZamHead(registry);
    RegisterZamDetail(registry);
}

AnsiString ZamCenaPoRabacieSQL(std::string_view price_field) {
    return "(ROUND(ZD." + AnsiString(price_field) + " * (1 + ZD.RABATPROC), 2))";
}

AnsiString ZamWartoscPoRabacieSQL(std::string_view price_field) {
    return "(ROUND(" + ZamCenaPoRabacieSQL(price_field) + " * ZD.ILOSC, 2))";
}

AnsiString ZamWartoscPrzedRabatemSQL(std::string_view price_field) {
    return "(ROUND(ZD." + AnsiString(price_field) + " * ZD.ILOSC, 2))";
}

AnsiString ZamRabatSQL(std::string_view price_field) {
    return "(" + ZamWartoscPrzedRabatemSQL(price_field) + " - " + ZamWartoscPoRabacieSQL(price_field) + ")";
}

AnsiString ZamWartoscBruttoSQL(std::string_view net_price_field, std::string_view gross_price_field) {
    AnsiString net = ZamWartoscPoRabacieSQL(net_price_field);
    return "(CASE WHEN ZH.CENARODZAJ = 0 THEN " + net + " + ROUND(" + net +
           " * COALESCE(SVAT.INFOINTEGER, 0) / 100, 2) ELSE ROUND(" + ZamCenaPoRabacieSQL(gross_price_field) +
           " * ZD.ILOSC, 2) END)";
}

AnsiString MianownikMarzySQL(std::string_view cost_sql, std::string_view net_sql, int mode) {
    return AnsiString(mode == 1 ? net_sql : cost_sql);
}

AnsiString MarzaSQL(std::string_view cost_sql, std::string_view net_sql, int mode) {
    AnsiString profit = "(" + AnsiString(net_sql) + " - " + AnsiString(cost_sql) + ")";
    AnsiString denominator = MianownikMarzySQL(cost_sql, net_sql, mode);
    return "(CASE WHEN " + profit + " = 0 THEN 0 WHEN " + denominator + " = 0 THEN (CASE WHEN " + profit +
           " > 0 THEN 100 ELSE -100 END) ELSE 100 * " + profit + " / ABS(" + denominator + ") END)";
}

void UstawMarze(TAIDataView& view, const IKontekstOperatora& context, std::string_view cost_sql,
                std::string_view net_sql) {
    int mode = SposobLiczeniaMarzy(context);
    view.SetColumnSQL("MARZA", MarzaSQL(cost_sql, net_sql, mode));
    view.SetColumnSQL("MIANOWNIKMARZY", MianownikMarzySQL(cost_sql, net_sql, mode));
    AnsiString description =
        mode == 1 ? AnsiString(
                        "Marża % liczona w TEJ instalacji jako zysk do wartości SPRZEDAŻY (zysk / netto × 100): "
                        "kupione za 100, sprzedane za 200 = 50%."_w)
                  : AnsiString(
                        "Marża % liczona w TEJ instalacji jako zysk do KOSZTU (zysk / koszt × 100): kupione "
                        "za 100, sprzedane za 200 = 100% (w Subiekcie i Symfonii to się nazywa narzut)."_w);
    description += Cat({" Zerowy mianownik daje umownie +100 ",
                        "albo -100. Nie uśredniaj tej kolumny - marżę zbiorczą policz jako "_w,
                        "sum(ZYSK) / sum(MIANOWNIKMARZY) × 100. Wymaga uprawnienia „Dostęp do "_w,
                        "informacji o cenie zakupu, marży i zysku\"."_w});
    view.SetColumnDescription("MARZA", description);
}

void DodajTabeleZamowienia(TAIDataView& view) {
    AddKontrahentTables(view, "ZH", "IDODBIORCYFPP");
    AddEtapTables(view, "ZH");
    // The contact person of a document is stored in IDODBIORCY.
    view.AddTable("KONTAKTY", "KN", "KN.ID = ZH.IDODBIORCY", false, false, "");
    view.AddTable("FAKHEAD", "FH", "FH.ID = ZH.IDFAKTURY", false, false, "");
}

void DodajSzukajKontrahentaZamowienia(TAIDataView& view) {
    AddCol(view, "SZUKAJKONTRAHENTA", ft::kString, 0, "K,KO,KC,KN", "sWoGd", "", "Aa", "",
           "COALESCE(K.PELNANAZWA,'') || ' ' || COALESCE(K.SKROTNAZWY,'') || ' ' || COALESCE(K.PROSTYNIP,'') || ' ' "
           "|| COALESCE(KO.PELNANAZWA,'') || ' ' || COALESCE(KO.SKROTNAZWY,'') || ' ' || COALESCE(KO.PROSTYNIP,'') || "
           "' ' || COALESCE(KC.PELNANAZWA,'') || ' ' || COALESCE(KN.KONTAKT,'')",
           "Szukaj kontrahenta",
           "Wyszukiwanie po KLIENCIE - sklejone: nazwa, skrót i NIP płatnika, nazwa, skrót i NIP odbiorcy, nazwa "
           "centrali płatnika i osoba kontaktowa. Używaj, gdy klient jest podany z nazwy, a nie znasz jego ID; znając "
           "ID filtruj po IDKONTRAHENTA, grupuj zawsze po IDKONTRAHENTA. Tylko operator \"contains\"."_w,
           "", AIDataOpBit(aoContains));
}

void DodajKolumnyFaktury(TAIDataView& view, bool full) {
    AddCol(view, "ZAFAKTUROWANE", ft::kBoolean, 0, "FH", "SWOGd", "", "Aa", "",
           "(CASE WHEN FH.ID IS NULL THEN 0 ELSE 1 END)", "Zafakturowane",
           "0 = nie, 1 = tak. Czy do oferty/zamówienia jest podpięta faktura."_w, kYesNo);
    AddCol(view, "FAKHEAD", ft::kString, 30, "FH", "SWOGd", "", "Aa", "",
           "(CASE WHEN COALESCE(FH.NUMER_STR, '') <> '' THEN FH.NUMER_STR ELSE CAST(FH.NUMER AS VARCHAR(30)) END)",
           "Faktura - numer",
           "Numer powiązanej faktury. Pełne dane faktury: widok „fakhead\", filtr ID = IDFAKTURY."_w);
    if (!full) return;
    AddCol(view, "IDFAKTURY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "ZH.IDFAKTURY", "ID faktury",
           "ID powiązanej faktury (kolumna ID w widoku „fakhead\")."_w);
    AddCol(view, "FAKHEADDATADOKUMENTU", ft::kDateTime, 0, "FH", "SWOGd", "", "Aa", "", "FH.DATADOKUMENTU",
           "Faktura - data", "Data wystawienia powiązanej faktury."_w);
    AddCol(view, "FAKHEADNETTO", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "", "(FH.NETTO + FH.RABATNETTO + FH.ZAOKRAGL)",
           "Faktura - netto", "Wartość netto powiązanej faktury, zł."_w);
    AddCol(view, "FAKHEADBRUTTO", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "",
           "(FH.NETTO + FH.VAT + FH.RABATNETTO + FH.RABATVAT + FH.ZAOKRAGL + FH.WARTOPAKWYD - FH.WARTOPAKZWR)",
           "Faktura - brutto", "Wartość brutto powiązanej faktury, zł."_w);
    AddCol(view, "FAKHEADTERMINZAPLATY", ft::kDateTime, 0, "FH", "SWOGd", "", "Aa", "", "FH.TERMINZAPLATY",
           "Faktura - termin płatności"_w, "Termin płatności powiązanej faktury."_w);
    AddCol(view, "FAKHEADWPLATA", ft::kFloat, 0, "FH", "SWOGd", "", "Aa", "", "FH.WPLATA", "Faktura - wpłacono"_w,
           "Suma wpłat do powiązanej faktury, zł."_w);
}

}  // namespace orvix
