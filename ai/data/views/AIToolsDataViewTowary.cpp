#include "ai/data/views/AIToolsDataViewTowary.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kModifier = "Modyfikator tekstowy towaru wykorzystywany przy zamówieniach."_w;

void RegisterTowary(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "towary", "Towary",
        "towar;towary;produkt;produkty;usługa;usługi;artykuł;artykuły;kartoteka towarowa;asortyment;cennik"_w,
        "Dane towarów (produktów, usług, opakowań) - ceny, jednostka miary, klasyfikacja oraz zbiorczy (dla całej "
        "firmy, nie per magazyn) stan i stan minimalny."_w,
        "TOWARY", "T", "T.USUNIETY = 0", "T.SKROTNAZWY", "m8");
    v.SetExportRight("m26");
    // Always "1=1": the view right is the whole restriction.
    v.SetPermissionWhere(SQLPrivileges::Where, 42, "T", 0);
    v.AddTable("SLOWNIK", "S1", "S1.ID = T.IDJEDNOSTKI", false, false, "");
    v.AddTable("SLOWNIK", "S2", "S2.ID = T.IDVAT", false, false, "");
    v.AddTable("SLOWNIK", "S3", "S3.ID = T.IDGRUPYTOWAROWEJ", false, false, "");
    v.AddTable("SLOWNIK", "S4", "S4.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "");
    v.AddTable("SLOWNIK", "S5", "S5.ID = T.IDTYPUSERWIS", false, false, "");
    v.AddTable("OPERATOR", "OP", "OP.ID = T.IDOPERATORA", false, false, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = T.IDPRODUCENTA", false, false, "");
    v.AddTable("WALUTY", "W4", "W4.ID = T.IDWALUTY4", false, false, "");

    constexpr std::string_view m18 = "m18";  // "Dostęp do informacji o cenie zakupu"
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator", "Identyfikator towaru.");
    AddCol(v, "KOD", ft::kString, 50, "", "SWOGd", "", "AA", "", "", "Kod kreskowy", "Kod kreskowy (EAN) towaru.");
    AddCol(v, "KODTOWARU", ft::kString, 50, "", "SWOGD", "", "AA", "", "", "Kod towaru",
           "Dodatkowy kod/indeks towaru (nie kod kreskowy).");
    AddCol(v, "SKROTNAZWY", ft::kString, 30, "", "SWOGd", "", "AA", "", "", "Skrót nazwy"_w,
           "Skrócona nazwa towaru."_w);
    AddCol(v, "NAZWA", ft::kString, 250, "", "SWOGD", "", "AA", "", "", "Nazwa", "Pełna nazwa towaru."_w);
    AddCol(v, "NAZWAORYGINALNA", ft::kString, 250, "", "SWOGd", "", "AA", "", "", "Nazwa oryginalna",
           "Nazwa oryginalna towaru, na przykład nadana przez producenta."_w);
    AddSearchCol(v, {"KOD", "KODTOWARU", "SKROTNAZWY", "NAZWA", "NAZWAORYGINALNA"}, "AA");
    AddCol(v, "WWW", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Strona WWW",
           "Adres strony WWW z informacjami o towarze.");
    AddCol(v, "SWW", ft::kString, 50, "", "SWOGd", "", "AA", "", "", "SWW",
           "Symbol klasyfikacji wyrobów i usług (SWW) towaru."_w);
    AddCol(v, "GRUPA", ft::kString, 0, "S3", "SWOGD", "", "AA", "", "S3.NAZWA", "Grupa towarowa",
           "Grupa towarowa ze słownika."_w);
    AddCol(v, "PODGRUPA", ft::kString, 0, "S4", "SWOGd", "", "AA", "", "S4.NAZWA", "Podgrupa towarowa",
           "Podgrupa towarowa ze słownika."_w);
    AddCol(v, "JM", ft::kString, 0, "S1", "SWOGD", "", "AA", "", "S1.NAZWA", "Jednostka miary",
           "Jednostka miary towaru (np. szt, kg).");
    AddCol(v, "VATSTAWKA", ft::kString, 0, "S2", "SWOGd", "", "AA", "", "S2.NAZWA", "Stawka VAT",
           "Stawka VAT towaru ze słownika."_w);
    AddCol(v, "CENA0", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Cena detal", "Cena sprzedaży - detal."_w);
    AddCol(v, "CENA1", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena A", "Cena sprzedaży - poziom A."_w);
    AddCol(v, "CENA2", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena B", "Cena sprzedaży - poziom B."_w);
    AddCol(v, "CENA3", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena C", "Cena sprzedaży - poziom C."_w);
    AddCol(v, "CENA4", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena D",
           "Cena sprzedaży - poziom D. Cena może być walutowa - waluta określona jest w kolumnach WALUTA4SYMBOL "
           "oraz WALUTA4KOD. Prezentuj razem z walutą, aby uniknąć nieporozumień, szczególnie jeśli waluta jest "
           "różna od zł / PLN"_w);
    AddCol(v, "WALUTA4SYMBOL", ft::kString, 0, "W4", "SWOGd", "", "AA", "", "W4.SYMBOL", "Waluta ceny D - symbol",
           "Symbol waluty, w której podana jest cena D."_w);
    AddCol(v, "WALUTA4KOD", ft::kString, 0, "W4", "SWOGd", "", "AA", "", "W4.KOD", "Waluta ceny D - kod",
           "Kod waluty ceny D (np. PLN, EUR).");
    AddCol(v, "CENAZAKUPU", ft::kFloat, 0, "", "SWOGd", m18, "Aa", "", "", "Cena zakupu",
           "Cena zakupu towaru w złotych."_w);
    AddCol(v, "WARTOSCZAKUPU", ft::kFloat, 0, "", "SWOGd", m18, "Aa", "", "T.ILOSC * T.CENAZAKUPU", "Wartość zakupu"_w,
           "Wartość zakupu całego (firmowego) stanu towaru (ilość * cena zakupu)."_w);
    AddCol(v, "MAXRABATPROC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Maksymalny rabat",
           "Maksymalny dopuszczalny rabat dla towaru w procentach. Wartość 1 oznacza brak rabatu."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Ilość (stan)"_w,
           "Zbiorczy (dla całej firmy, nie per magazyn) stan ilościowy towaru."_w);
    AddCol(v, "STANMIN", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Stan minimalny",
           "Zbiorczy (dla całej firmy) stan minimalny towaru."_w);
    AddCol(v, "JESTSTANMIN", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "",
           "CASE WHEN T.ILOSC <= COALESCE(T.STANMIN, 0) AND FN_BITGET(T.OPCJE, 0) = 1 THEN 1 ELSE 0 END",
           "Przekroczony stan minimalny",
           "0 = nie, 1 = tak. Czy zbiorczy stan towaru spadł do/poniżej stanu minimalnego (przy włączonym "
           "ostrzeganiu dla tego towaru)."_w,
           kYesNo);
    AddCol(v, "ILOSCZAMAWIANA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Domyślna ilość do zamówienia"_w,
           "Ilość towaru podpowiadana przy zamawianiu."_w);
    AddCol(v, "ILOSCDNI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Ilość dni wypożyczenia"_w,
           "Domyślna liczba dni wypożyczenia towaru."_w);
    AddCol(v, "HANDLOWY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Handlowy",
           "0 = nie, 1 = tak. Czy towar jest oznaczony jako handlowy."_w, kYesNo);
    AddCol(v, "PROMOCYJNY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Promocyjny",
           "0 = nie, 1 = tak. Czy towar jest oznaczony jako promocyjny."_w, kYesNo);
    AddCol(v, "SERWISOWY", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Serwisowy",
           "0 = nie, 1 = tak. Czy towar jest oznaczony jako serwisowy."_w, kYesNo);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "0 = nie, 1 = tak. Czy towar jest zarchiwizowany - domyślnie widoczne są WSZYSTKIE towary (aktywne i "
           "zarchiwizowane), filtruj po tej kolumnie żeby zawęzić."_w,
           kYesNo);
    AddCol(v, "IDRODZAJ", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "COALESCE(T.IDRODZAJ, -1)", "Rodzaj towaru",
           "-1 = nieokreślony, 0 = towar, 1 = usługa, 2 = produkt, 3 = koszt, 4 = opakowanie."_w, "-1,0,1,2,3,4");
    AddCol(v, "TYPSERWISU", ft::kString, 0, "S5", "SWOGd", "", "AA", "", "S5.NAZWA", "Typ serwisowy",
           "Typ serwisowy towaru ze słownika."_w);
    AddCol(v, "OKRESPRZEGLADU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Okres przeglądu"_w,
           "Okres przeglądu serwisowego w miesiącach."_w);
    AddCol(v, "PRODUCENTSKROTNAZWY", ft::kString, 0, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Producent - skrót nazwy"_w, "Skrócona nazwa producenta towaru (kontrahent z kartoteki)."_w);
    AddCol(v, "PRODUCENTPELNANAZWA", ft::kString, 0, "K", "SWOGd", "", "AA", "", "K.PELNANAZWA",
           "Producent - pełna nazwa"_w, "Pełna nazwa producenta towaru (kontrahent z kartoteki)."_w);
    AddCol(v, "MASA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Masa", "Masa jednostki towaru.");
    AddCol(v, "DLUGOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Długość"_w, "Długość jednostki towaru."_w);
    AddCol(v, "SZEROKOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Szerokość"_w,
           "Szerokość jednostki towaru."_w);
    AddCol(v, "WYSOKOSC", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Wysokość"_w, "Wysokość jednostki towaru."_w);
    AddCol(v, "MODYFIKATOR", ft::kMemo, 0, "", "SWOGd", "", "Aa", "", AIDataTextCutSQL("T.MODYFIKATOR", 500, false),
           "Modyfikator", kModifier);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Data i godzina wpisania towaru do systemu.");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Identyfikator operatora, który wpisał towar."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OP", "SWOGd", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO", "Operator",
           "Operator, który wpisał towar."_w);
    v.AddLinkColumn("42", "ID");
    v.SetLabelColumn("NAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "MODYFIKATOR", false, kModifier, "T.MODYFIKATOR");
    });
}

void RegisterStanyMag(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "stanymag", "Stany magazynowe",
        "stan magazynowy;stany magazynowe;magazyn;magazyny;stan towaru;ilość na magazynie;lokalizacja towaru"_w,
        "Stany magazynowe towarów w rozbiciu na poszczególne magazyny - ilość, stan minimalny i lokalizacja towaru "
        "w danym magazynie."_w,
        "STANYMAG", "SM", "S.USUNIETY = 0 AND T.USUNIETY = 0", "T.SKROTNAZWY", "m8");
    v.SetExportRight("m26");
    // The warehouses of the operator's setting (a list that is not all integers admits none).
    v.SetPermissionWhere(SQLPrivileges::Where, 136, "SM", 0);
    v.AddTable("SLOWNIK", "S", "S.ID = SM.IDMAGAZYNU", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = SM.IDTOWARU", true, true, "");

    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Identyfikator stanu towaru w magazynie.");
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID magazynu",
           "Identyfikator magazynu (pozycji słownika magazynów)."_w);
    AddCol(v, "MAGAZYN", ft::kString, 0, "S", "SWOGD", "", "AA", "", "S.NAZWA", "Magazyn", "Nazwa magazynu.");
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Ilość"_w, "Ilość towaru w tym magazynie."_w);
    AddCol(v, "STANMIN", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Stan minimalny",
           "Stan minimalny towaru w tym magazynie.");
    AddCol(v, "LOKALIZACJA", ft::kString, 100, "", "SWOGd", "", "AA", "", "", "Lokalizacja",
           "Miejsce składowania towaru w tym magazynie."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID towaru",
           "Identyfikator towaru - ta sama wartość co kolumna ID w widoku towary."_w);
    AddCol(v, "TOWARNAZWA", ft::kString, 0, "T", "SWOGd", "", "AA", "", "T.NAZWA", "Towar - nazwa",
           "Pełna nazwa towaru z kartoteki."_w);
    AddTowarNameCol(v, "TOWAR", "T", "SWOGD", "Towar", "Nazwa towaru.");
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 0, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót nazwy"_w,
           "Skrócona nazwa towaru."_w);
    AddCol(v, "TOWARKOD", ft::kString, 0, "T", "SWOGD", "", "AA", "", "T.KOD", "Towar - kod kreskowy",
           "Kod kreskowy towaru.");
    AddSearchCol(v, {"TOWARNAZWA", "TOWARSKROTNAZWY", "TOWARKOD", "MAGAZYN", "LOKALIZACJA"}, "Aa");
    // The link opens the goods, not the stock row.
    v.AddLinkColumn("42", "IDTOWARU");
    v.SetLabelColumn("TOWARNAZWA");
}

}  // namespace

void RegisterTowaryViews(TAIDataViewRegistry& registry) {
    RegisterTowary(registry);
    RegisterStanyMag(registry);
}

}  // namespace orvix
