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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator towaru."});
    AddCol(v, {.key = "KOD",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Kod kreskowy",
               .description = "Kod kreskowy (EAN) towaru."});
    AddCol(v, {.key = "KODTOWARU",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGD",
               .char_case = "AA",
               .caption = "Kod towaru",
               .description = "Dodatkowy kod/indeks towaru (nie kod kreskowy)."});
    AddCol(v, {.key = "SKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Skrót nazwy"_w,
               .description = "Skrócona nazwa towaru."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "AA",
               .caption = "Nazwa",
               .description = "Pełna nazwa towaru."_w});
    AddCol(v, {.key = "NAZWAORYGINALNA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Nazwa oryginalna",
               .description = "Nazwa oryginalna towaru, na przykład nadana przez producenta."_w});
    AddSearchCol(v, {"KOD", "KODTOWARU", "SKROTNAZWY", "NAZWA", "NAZWAORYGINALNA"}, "AA");
    AddCol(v, {.key = "WWW",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Strona WWW",
               .description = "Adres strony WWW z informacjami o towarze."});
    AddCol(v, {.key = "SWW",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "SWW",
               .description = "Symbol klasyfikacji wyrobów i usług (SWW) towaru."_w});
    AddCol(v, {.key = "GRUPA",
               .type = ft::kString,
               .aliases = "S3",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S3.NAZWA",
               .caption = "Grupa towarowa",
               .description = "Grupa towarowa ze słownika."_w});
    AddCol(v, {.key = "PODGRUPA",
               .type = ft::kString,
               .aliases = "S4",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S4.NAZWA",
               .caption = "Podgrupa towarowa",
               .description = "Podgrupa towarowa ze słownika."_w});
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Jednostka miary",
               .description = "Jednostka miary towaru (np. szt, kg)."});
    AddCol(v, {.key = "VATSTAWKA",
               .type = ft::kString,
               .aliases = "S2",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S2.NAZWA",
               .caption = "Stawka VAT",
               .description = "Stawka VAT towaru ze słownika."_w});
    AddCol(v, {.key = "CENA0",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Cena detal",
               .description = "Cena sprzedaży - detal."_w});
    AddCol(v, {.key = "CENA1",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena A",
               .description = "Cena sprzedaży - poziom A."_w});
    AddCol(v, {.key = "CENA2",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena B",
               .description = "Cena sprzedaży - poziom B."_w});
    AddCol(v, {.key = "CENA3",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena C",
               .description = "Cena sprzedaży - poziom C."_w});
    AddCol(v, {.key = "CENA4",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena D",
               .description = "Cena sprzedaży - poziom D. Cena może być walutowa - waluta określona jest w "
                              "kolumnach WALUTA4SYMBOL oraz WALUTA4KOD. Prezentuj razem z walutą, aby uniknąć "
                              "nieporozumień, szczególnie jeśli waluta jest różna od zł / PLN"_w});
    AddCol(v, {.key = "WALUTA4SYMBOL",
               .type = ft::kString,
               .aliases = "W4",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "W4.SYMBOL",
               .caption = "Waluta ceny D - symbol",
               .description = "Symbol waluty, w której podana jest cena D."_w});
    AddCol(v, {.key = "WALUTA4KOD",
               .type = ft::kString,
               .aliases = "W4",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "W4.KOD",
               .caption = "Waluta ceny D - kod",
               .description = "Kod waluty ceny D (np. PLN, EUR)."});
    AddCol(v, {.key = "CENAZAKUPU",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = m18,
               .char_case = "Aa",
               .caption = "Cena zakupu",
               .description = "Cena zakupu towaru w złotych."_w});
    AddCol(v, {.key = "WARTOSCZAKUPU",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .requires_right = m18,
               .char_case = "Aa",
               .sql = "T.ILOSC * T.CENAZAKUPU",
               .caption = "Wartość zakupu"_w,
               .description = "Wartość zakupu całego (firmowego) stanu towaru (ilość * cena zakupu)."_w});
    AddCol(v, {.key = "MAXRABATPROC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Maksymalny rabat",
               .description = "Maksymalny dopuszczalny rabat dla towaru w procentach. Wartość 1 oznacza brak "
                              "rabatu."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość (stan)"_w,
               .description = "Zbiorczy (dla całej firmy, nie per magazyn) stan ilościowy towaru."_w});
    AddCol(v, {.key = "STANMIN",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Stan minimalny",
               .description = "Zbiorczy (dla całej firmy) stan minimalny towaru."_w});
    AddCol(v, {.key = "JESTSTANMIN",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "CASE WHEN T.ILOSC <= COALESCE(T.STANMIN, 0) AND FN_BITGET(T.OPCJE, 0) = 1 THEN 1 ELSE 0 END",
               .caption = "Przekroczony stan minimalny",
               .description = "0 = nie, 1 = tak. Czy zbiorczy stan towaru spadł do/poniżej stanu minimalnego (przy "
                              "włączonym ostrzeganiu dla tego towaru)."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "ILOSCZAMAWIANA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Domyślna ilość do zamówienia"_w,
               .description = "Ilość towaru podpowiadana przy zamawianiu."_w});
    AddCol(v, {.key = "ILOSCDNI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ilość dni wypożyczenia"_w,
               .description = "Domyślna liczba dni wypożyczenia towaru."_w});
    AddCol(v, {.key = "HANDLOWY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Handlowy",
               .description = "0 = nie, 1 = tak. Czy towar jest oznaczony jako handlowy."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "PROMOCYJNY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Promocyjny",
               .description = "0 = nie, 1 = tak. Czy towar jest oznaczony jako promocyjny."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "SERWISOWY",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Serwisowy",
               .description = "0 = nie, 1 = tak. Czy towar jest oznaczony jako serwisowy."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "0 = nie, 1 = tak. Czy towar jest zarchiwizowany - domyślnie widoczne są WSZYSTKIE "
                              "towary (aktywne i zarchiwizowane), filtruj po tej kolumnie żeby zawęzić."_w,
               .allowed_values = kYesNo});
    AddCol(v, {.key = "IDRODZAJ",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "COALESCE(T.IDRODZAJ, -1)",
               .caption = "Rodzaj towaru",
               .description = "-1 = nieokreślony, 0 = towar, 1 = usługa, 2 = produkt, 3 = koszt, 4 = opakowanie."_w,
               .allowed_values = "-1,0,1,2,3,4"});
    AddCol(v, {.key = "TYPSERWISU",
               .type = ft::kString,
               .aliases = "S5",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S5.NAZWA",
               .caption = "Typ serwisowy",
               .description = "Typ serwisowy towaru ze słownika."_w});
    AddCol(v, {.key = "OKRESPRZEGLADU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Okres przeglądu"_w,
               .description = "Okres przeglądu serwisowego w miesiącach."_w});
    AddCol(v, {.key = "PRODUCENTSKROTNAZWY",
               .type = ft::kString,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Producent - skrót nazwy"_w,
               .description = "Skrócona nazwa producenta towaru (kontrahent z kartoteki)."_w});
    AddCol(v, {.key = "PRODUCENTPELNANAZWA",
               .type = ft::kString,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.PELNANAZWA",
               .caption = "Producent - pełna nazwa"_w,
               .description = "Pełna nazwa producenta towaru (kontrahent z kartoteki)."_w});
    AddCol(v, {.key = "MASA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Masa",
               .description = "Masa jednostki towaru."});
    AddCol(v, {.key = "DLUGOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Długość"_w,
               .description = "Długość jednostki towaru."_w});
    AddCol(v, {.key = "SZEROKOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Szerokość"_w,
               .description = "Szerokość jednostki towaru."_w});
    AddCol(v, {.key = "WYSOKOSC",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Wysokość"_w,
               .description = "Wysokość jednostki towaru."_w});
    AddCol(v, {.key = "MODYFIKATOR",
               .type = ft::kMemo,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("T.MODYFIKATOR", 500, false),
               .caption = "Modyfikator",
               .description = kModifier});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Data i godzina wpisania towaru do systemu."});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora",
               .description = "Identyfikator operatora, który wpisał towar."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Operator",
               .description = "Operator, który wpisał towar."_w});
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

    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator stanu towaru w magazynie."});
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID magazynu",
               .description = "Identyfikator magazynu (pozycji słownika magazynów)."_w});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .aliases = "S",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu."});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ilość towaru w tym magazynie."_w});
    AddCol(v, {.key = "STANMIN",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Stan minimalny",
               .description = "Stan minimalny towaru w tym magazynie."});
    AddCol(v, {.key = "LOKALIZACJA",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Lokalizacja",
               .description = "Miejsce składowania towaru w tym magazynie."_w});
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Identyfikator towaru - ta sama wartość co kolumna ID w widoku towary."_w});
    AddCol(v, {.key = "TOWARNAZWA",
               .type = ft::kString,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.NAZWA",
               .caption = "Towar - nazwa",
               .description = "Pełna nazwa towaru z kartoteki."_w});
    AddTowarNameCol(v, "TOWAR", "T", "SWOGD", "Towar", "Nazwa towaru.");
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.SKROTNAZWY",
               .caption = "Towar - skrót nazwy"_w,
               .description = "Skrócona nazwa towaru."_w});
    AddCol(v, {.key = "TOWARKOD",
               .type = ft::kString,
               .aliases = "T",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "T.KOD",
               .caption = "Towar - kod kreskowy",
               .description = "Kod kreskowy towaru."});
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
