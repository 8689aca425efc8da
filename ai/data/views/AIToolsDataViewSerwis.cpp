#include "ai/data/views/AIToolsDataViewSerwis.h"

#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// Until the first use cuts them to the configured length.
constexpr int kSerwisTextCut = 500;
// The service registers of the desktop program have no row rules of their own.
constexpr std::string_view kBezRegulyWierszowej =
    "Rejestry modułu serwisowego w programie nie mają reguły wierszowej - widok odwzorowuje rejestr i, tak jak on, "
    "jest dostępny z samym uprawnieniem do rejestru."_w;

void RegisterInstalacje(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "instalacje", "Instalacje",
        "instalacja;instalacje;obiekt serwisowy;miejsce instalacji;serwis instalacji;przegląd instalacji;termin "
        "przeglądu instalacji;instalacje klienta"_w,
        "Instalacje serwisowe (moduł serwisowy). Wiersz = jedna instalacja: nazwa, typ, płatnik i odbiorca, miejsce "
        "instalacji (adres, miasto), serwisant, data uruchomienia i TERMIN NASTĘPNEGO PRZEGLĄDU INSTALACJI. "
        "Instalacja ma własny termin, niezależny od terminów jej urządzeń (widok \"urzadzenia\", łącz po "
        "urzadzenia.IDINSTALACJI = ID) - są firmy, które prowadzą tylko instalacje. Wykonane serwisy są w widoku "
        "\"przeglady\"."_w,
        "INSTALACJE", "INS", "INS.USUNIETY = 0", "INS.NAZWA", "se1");
    v.SetExportRight("se25");
    v.SetNoRowRule(kBezRegulyWierszowej);
    v.AddTable("SLOWNIK", "STY", "STY.ID = INS.IDTYPU", false, false, "");
    v.AddTable("SLOWNIK", "SSE", "SSE.ID = INS.IDSERWISANTA", false, false, "");
    v.AddTable("OPERATOR", "OW", "OW.ID = INS.IDWPROWADZAJACEGO", false, false, "");
    DodajTabeleSerwisu(v, false);
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator instalacji."_w);
    AddCol(v, "NAZWA", ft::kString, 255, "", "SWOGD", "", "AA", "", "", "Nazwa", "Nazwa instalacji.");
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID typu",
           "Surowe ID typu instalacji ze słownika."_w);
    AddCol(v, "TYP", ft::kString, 80, "STY", "SWOGD", "", "AA", "", "STY.NAZWA", "Typ instalacji",
           "Typ instalacji ze słownika użytkownika."_w);
    AddCol(v, "DATAURUCHOMIENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "",
           AIDataValidDateSQL("INS.DATAURUCHOMIENIA"), "Data uruchomienia",
           "Data uruchomienia instalacji. Puste = nie wpisano.");
    AddCol(v, "TERMINPRZEGLADU", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", AIDataValidDateSQL("INS.TERMINPRZEGLADU"),
           "Termin przeglądu"_w,
           "Termin NASTĘPNEGO przeglądu CAŁEJ instalacji - zapisana data, ustawiana przy rejestracji przeglądu "
           "okresowego instalacji albo wpisana ręcznie; program jej sam nie przelicza. Puste = termin nieustalony. Po "
           "terminie: TERMINPRZEGLADU < dziś (albo DNIDOTERMINU < 0). To NIE są terminy urządzeń tej instalacji "
           "(widok \"urzadzenia\"). Przy pytaniu o zaległe dołóż ARC = 0."_w);
    AddCol(v, "DNIDOTERMINU", ft::kInteger, 0, "", "SWOgd", "", "Aa", "", AIDataDaysToDateSQL("INS.TERMINPRZEGLADU"),
           "Dni do terminu przeglądu"_w,
           "Ile dni zostało do TERMINPRZEGLADU instalacji: ujemne = po terminie, 0 = dziś. Puste, gdy termin "
           "nieustalony."_w);
    AddCol(v, "OSTATNIPRZEGLAD", ft::kDateTime, 0, "", "SWOgd", "se10", "Aa", "",
           "(SELECT MAX(PX.DATAPRZEGLADU) FROM PRZEGLADY PX WHERE PX.IDINSTALACJI = INS.ID AND PX.USUNIETY = 0)",
           "Ostatni serwis",
           "Data ostatniego wykonanego serwisu w tej instalacji (samej instalacji albo któregokolwiek jej "
           "urządzenia). Szczegóły - widok \"przeglady\"."_w);
    AddCol(v, "LICZBAURZADZEN", ft::kInteger, 0, "", "SWOgd", "se5", "Aa", "",
           "(SELECT COUNT(*) FROM URZADZENIA UX WHERE UX.IDINSTALACJI = INS.ID AND UX.USUNIETY = 0 AND UX.ARC = 0)",
           "Liczba urządzeń"_w, "Ile niearchiwalnych urządzeń jest w instalacji."_w);
    AddCol(v, "IDSERWISANTA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID serwisanta",
           "Surowe ID serwisanta instalacji (słownik serwisantów)."_w);
    AddCol(v, "SERWISANT", ft::kString, 80, "SSE", "SWOGD", "", "AA", "", "SSE.NAZWA", "Serwisant",
           "Serwisant przypisany do instalacji.");
    AddCol(v, "IDOPERATORASERWISANTA", ft::kInteger, 0, "SSE", "SWOGd", "", "Aa", "", "SSE.INFOINTEGER",
           "Serwisant - ID operatora",
           "ID operatora przypisanego do serwisanta (słownik serwisantów). Żeby pokazać \"moje\", pobierz własne ID "
           "narzędziem user_get_info i filtruj tą kolumną = (to ID). Puste = serwisant bez operatora."_w);
    AddCol(v, "OPIS", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("INS.OPIS", kSerwisTextCut, false),
           "Opis", "Opis instalacji.");
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("INS.UWAGI", kSerwisTextCut, false),
           "Uwagi", "Uwagi do instalacji.");
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalna",
           "Czy rekord jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też archiwalne (inaczej niż "
           "program) - przy pytaniu o bieżące dołóż ARC = 0."_w,
           "0,1");
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Kiedy instalację wpisano do programu."_w);
    AddCol(v, "IDWPROWADZAJACEGO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wprowadzającego"_w,
           "Surowe ID operatora, który wpisał instalację."_w);
    AddCol(v, "WPROWADZAJACY", ft::kString, 121, "OW", "SWOGd", "", "Aa", "", "OW.IMIE || ' ' || OW.NAZWISKO",
           "Wprowadzający"_w, "Operator, który wpisał instalację."_w);
    DodajKolumnyInstalacji(v, "");
    v.AddLinkColumn("61", "ID");
    AddSearchCol(
        v, {"NAZWA", "KONTRAHENTSKROTNAZWY", "KONTRAHENTPELNANAZWA", "ODBIORCASKROTNAZWY", "MIEJSCE", "MIEJSCEADRES"},
        "AA");
    v.SetLabelColumn("NAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "OPIS", false, "Opis instalacji.", "INS.OPIS");
        AIDataCutTextColumn(view, context, "UWAGI", false, "Uwagi do instalacji.", "INS.UWAGI");
        AIDataPrepareEtapColumn(view, context);
        UstawOpisSerwisu(view, context, "TYP", "C_KNF_SERWIS_I_TYP_LBL");
        UstawOpisSerwisu(view, context, "DATAURUCHOMIENIA", "C_KNF_SERWIS_I_DATAURUCHOMIENIA_LBL");
        UstawOpisSerwisu(view, context, "TERMINPRZEGLADU", "C_KNF_SERWIS_I_TERMINPRZEGLADU_LBL");
        UstawOpisSerwisu(view, context, "SERWISANT", "C_KNF_SERWIS_I_SERWISANT_LBL");
    });
}

void RegisterUrzadzenia(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "urzadzenia", "Urządzenia"_w,
        "urzadzeniadane;urządzenie;urządzenia;sprzęt serwisowany;park maszynowy;numer seryjny;przegląd urządzenia;"
        "termin przeglądu;do przeglądu;przeglądy zaległe;urządzenia klienta;urządzenia producenta"_w,
        "Urządzenia serwisowe z AKTUALNYMI danymi (moduł serwisowy). Wiersz = jedno urządzenie: nazwa, typ, status, "
        "tryb serwisu, TERMIN NASTĘPNEGO PRZEGLĄDU, numery seryjne, licznik, daty, serwisant, towar i producent, a "
        "także instalacja, w której stoi, z jej płatnikiem, odbiorcą i miejscem. Termin przeglądu samej instalacji "
        "jest w widoku \"instalacje\"; wykonane serwisy w widoku \"przeglady\"."_w,
        "URZADZENIADANE", "UD", "UD.USUNIETY = 0 AND U.USUNIETY = 0 AND INS.USUNIETY = 0", "U.TERMINPRZEGLADU DESC",
        "se5");
    v.SetExportRight("se26");
    v.SetNoRowRule(kBezRegulyWierszowej);
    v.AddTable("URZADZENIA", "U", "U.IDURZADZENIADANE = UD.ID", true, true, "");
    v.AddTable("INSTALACJE", "INS", "INS.ID = U.IDINSTALACJI", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = UD.IDTOWARU", true, true, "");
    v.AddTable("SLOWNIK", "STY", "STY.ID = U.IDTYPU", false, false, "");
    v.AddTable("SLOWNIK", "SST", "SST.ID = UD.STATUS", false, false, "");
    v.AddTable("SLOWNIK", "SSE", "SSE.ID = UD.IDSERWISANTA", false, false, "");
    v.AddTable("SLOWNIK", "SIT", "SIT.ID = INS.IDTYPU", false, false, "");
    v.AddTable("OPERATOR", "OW", "OW.ID = UD.IDWPROWADZAJACEGO", false, false, "");
    v.AddTable("URZADZENIA", "UP", "UP.ID = U.IDPARENT", false, false, "");
    v.AddTable("SLOWNIK", "SGR", "SGR.ID = T.IDGRUPYTOWAROWEJ", false, false, "");
    v.AddTable("SLOWNIK", "SPG", "SPG.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "");
    v.AddTable("SLOWNIK", "STS", "STS.ID = T.IDTYPUSERWIS", false, false, "");
    v.AddTable("KONTRAHENT", "PR", "PR.ID = T.IDPRODUCENTA", false, false, "");
    DodajTabeleSerwisu(v, true);
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID danych urządzenia"_w,
           "Identyfikator AKTUALNYCH danych urządzenia (zmienia się przy wymianie). Do identyfikacji samego "
           "urządzenia używaj IDURZADZENIA."_w);
    AddCol(v, "IDURZADZENIA", ft::kInteger, 0, "U", "SWOGD", "", "Aa", "", "U.ID", "ID urządzenia"_w,
           "Identyfikator urządzenia - stały, to samo co przeglady.IDURZADZENIA."_w);
    AddCol(v, "NAZWA", ft::kString, 255, "U", "SWOGD", "", "AA", "", "U.NAZWA", "Nazwa", "Nazwa urządzenia."_w);
    AddCol(v, "IDTYPU", ft::kInteger, 0, "U", "SWOGd", "", "Aa", "", "U.IDTYPU", "ID typu",
           "Surowe ID typu urządzenia ze słownika."_w);
    AddCol(v, "TYP", ft::kString, 80, "STY", "SWOGD", "", "AA", "", "STY.NAZWA", "Typ",
           "Typ urządzenia ze słownika użytkownika."_w);
    AddCol(v, "IDSTATUSU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "UD.STATUS", "ID statusu",
           "Surowe ID statusu urządzenia ze słownika."_w);
    AddCol(v, "STATUS", ft::kString, 80, "SST", "SWOGD", "", "AA", "", "SST.NAZWA", "Status",
           "Status urządzenia ze słownika użytkownika."_w);
    AddCol(v, "TRYBSERWISU", ft::kInteger, 0, "U", "SWOGD", "", "Aa", "", "U.TRYBSERWISU", "Tryb serwisu",
           "Jak wykonuje się przeglądy tego urządzenia: 0 = na wezwanie, 1 = bez wezwania, 2 = po telefonie, 3 = nie "
           "wykonywać. Puste albo -1 = nie określono."_w,
           "0=na wezwanie,1=bez wezwania,2=po telefonie,3=nie wykonywać"_w);
    AddCol(v, "TERMINPRZEGLADU", ft::kDateTime, 0, "U", "SWOGD", "", "Aa", "", AIDataValidDateSQL("U.TERMINPRZEGLADU"),
           "Termin przeglądu"_w,
           "Termin NASTĘPNEGO przeglądu tego urządzenia - zapisana data, ustawiana przy rejestracji przeglądu "
           "okresowego (domyślnie data przeglądu + okres przeglądu z towaru) albo wpisana ręcznie; program jej sam "
           "nie przelicza. Puste = termin nieustalony. Po terminie: TERMINPRZEGLADU < dziś (albo DNIDOTERMINU < 0). "
           "Widok obejmuje też archiwalne i w trybie \"nie wykonywać\" - przy pytaniu o zaległe przeglądy dołóż ARC = "
           "0 i TRYBSERWISU <> 3. To NIE jest termin przeglądu instalacji (INSTALACJATERMINPRZEGLADU)."_w);
    AddCol(v, "DNIDOTERMINU", ft::kInteger, 0, "U", "SWOgd", "", "Aa", "", AIDataDaysToDateSQL("U.TERMINPRZEGLADU"),
           "Dni do terminu przeglądu"_w,
           "Ile dni zostało do TERMINPRZEGLADU urządzenia: ujemne = po terminie, 0 = dziś. Puste, gdy termin "
           "nieustalony."_w);
    AddCol(v, "OSTATNIPRZEGLAD", ft::kDateTime, 0, "U", "SWOgd", "se10", "Aa", "",
           "(SELECT MAX(PX.DATAPRZEGLADU) FROM PRZEGLADY PX WHERE PX.IDURZADZENIA = U.ID AND PX.USUNIETY = 0)",
           "Ostatni serwis",
           "Data ostatniego wykonanego serwisu tego urządzenia (dowolnego typu, także sprzed wymiany danych). "
           "Szczegóły - widok \"przeglady\"."_w);
    AddCol(v, "NRSERYJNY1", ft::kString, 50, "", "SWOGD", "", "Aa", "", "", "Nr seryjny 1",
           "Pierwszy numer identyfikacyjny urządzenia."_w);
    AddCol(v, "NRSERYJNY2", ft::kString, 50, "", "SWOGd", "", "Aa", "", "", "Nr seryjny 2",
           "Drugi numer identyfikacyjny urządzenia."_w);
    AddCol(v, "LICZNIK", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Licznik",
           "Stan licznika urządzenia (aktualizowany przy serwisie)."_w);
    AddCol(v, "DATAINSTALACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("UD.DATAINSTALACJI"),
           "Data instalacji", "Data zainstalowania urządzenia. Puste = nie wpisano."_w);
    AddCol(v, "DATAURUCHOMIENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "",
           AIDataValidDateSQL("UD.DATAURUCHOMIENIA"), "Data uruchomienia",
           "Data uruchomienia urządzenia. Puste = nie wpisano."_w);
    AddCol(v, "DATAWAZNOSCI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("UD.DATAWAZNOSCI"),
           "Data ważności"_w, "Data ważności (np. gwarancji) urządzenia. Puste = nie wpisano."_w);
    AddCol(v, "TUV", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", AIDataValidDateSQL("UD.TUV"), "TUV",
           "Data badania TUV urządzenia. Puste = nie wpisano."_w);
    AddCol(v, "IDSERWISANTA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID serwisanta",
           "Surowe ID serwisanta urządzenia (słownik serwisantów)."_w);
    AddCol(v, "SERWISANT", ft::kString, 80, "SSE", "SWOGD", "", "AA", "", "SSE.NAZWA", "Serwisant",
           "Serwisant przypisany do urządzenia."_w);
    AddCol(v, "IDOPERATORASERWISANTA", ft::kInteger, 0, "SSE", "SWOGd", "", "Aa", "", "SSE.INFOINTEGER",
           "Serwisant - ID operatora",
           "ID operatora przypisanego do serwisanta (słownik serwisantów). Żeby pokazać \"moje\", pobierz własne ID "
           "narzędziem user_get_info i filtruj tą kolumną = (to ID). Puste = serwisant bez operatora."_w);
    AddCol(v, "KOSZTPRZEGLADU", ft::kFloat, 0, "U", "SWOGd", "", "Aa", "", "U.WARTOSC", "Koszt przeglądu"_w,
           "Koszt przeglądu urządzenia wpisany w programie (cena jednego przeglądu, nie wartość urządzenia). "
           "Faktyczne wartości wykonanych serwisów są w widoku \"przeglady\" (WARTOSC)."_w);
    AddCol(v, "IDPARENT", ft::kInteger, 0, "U", "SWOGd", "", "Aa", "", "U.IDPARENT", "ID urządzenia nadrzędnego"_w,
           "IDURZADZENIA urządzenia nadrzędnego (gdy to urządzenie jest częścią innego)."_w);
    AddCol(v, "NADRZEDNE", ft::kString, 255, "UP", "SWOGd", "", "AA", "", "UP.NAZWA", "Urządzenie nadrzędne"_w,
           "Nazwa urządzenia nadrzędnego."_w);
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("UD.UWAGI", kSerwisTextCut, false),
           "Uwagi", "Uwagi do urządzenia."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "U", "SWOGd", "", "Aa", "", "U.ARC", "Archiwalne",
           "Czy rekord jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też archiwalne (inaczej niż "
           "program) - przy pytaniu o bieżące dołóż ARC = 0."_w,
           "0,1");
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Kiedy wpisano aktualne dane urządzenia."_w);
    AddCol(v, "WPROWADZAJACY", ft::kString, 121, "OW", "SWOGd", "", "Aa", "", "OW.IMIE || ' ' || OW.NAZWISKO",
           "Wprowadzający"_w, "Operator, który wpisał dane urządzenia."_w);
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID towaru",
           "Surowe ID towaru (kartoteka towarów), z którego jest urządzenie."_w);
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGD", "", "AA", "", "T.NAZWA", "Towar",
           "Nazwa towaru, z którego jest urządzenie."_w);
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót"_w,
           "Skrócona nazwa towaru."_w);
    AddCol(v, "TOWARKOD", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KOD", "Towar - kod kreskowy",
           "Główny kod kreskowy towaru."_w);
    AddCol(v, "TOWARKODTOWARU", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KODTOWARU", "Towar - kod",
           "Kod/indeks towaru.");
    AddCol(v, "TOWARGRUPA", ft::kString, 80, "SGR", "SWOGd", "", "AA", "", "SGR.NAZWA", "Towar - grupa",
           "Grupa towarowa.");
    AddCol(v, "TOWARPODGRUPA", ft::kString, 80, "SPG", "SWOGd", "", "AA", "", "SPG.NAZWA", "Towar - podgrupa",
           "Podgrupa towarowa.");
    AddCol(v, "TOWARIDRODZAJ", ft::kInteger, 0, "T", "SWOGd", "", "Aa", "", "COALESCE(T.IDRODZAJ, -1)",
           "Towar - rodzaj", "-1 = nieokreślony, 0 = towar, 1 = usługa, 2 = produkt, 3 = koszt, 4 = opakowanie."_w,
           "-1,0,1,2,3,4");
    AddCol(v, "TOWARTYPSERWISU", ft::kString, 80, "STS", "SWOGd", "", "AA", "", "STS.NAZWA", "Towar - typ serwisowy",
           "Typ serwisowy przypisany do towaru.");
    AddCol(v, "TOWAROKRESPRZEGLADU", ft::kInteger, 0, "T", "SWOGd", "", "Aa", "", "T.OKRESPRZEGLADU",
           "Towar - okres przeglądu"_w,
           "Okres przeglądu z kartoteki towaru, w miesiącach - z niego program podpowiada następny termin (data "
           "przeglądu + okres). 0 = brak (wtedy program bierze okres z typu serwisowego towaru)."_w);
    AddCol(v, "OKRESPRZEGLADU", ft::kInteger, 0, "T,STS", "SWOGd", "", "Aa", "",
           "(CASE WHEN T.OKRESPRZEGLADU > 0 THEN T.OKRESPRZEGLADU WHEN STS.INFOINTEGER > 0 THEN STS.INFOINTEGER END)",
           "Przegląd co (mies.)"_w,
           "Co ile miesięcy wykonuje się przegląd okresowy urządzenia - liczone jak w programie: okres z kartoteki "
           "towaru, a gdy go nie ma - z typu serwisowego towaru. Z niego program podpowiada termin następnego "
           "przeglądu (data przeglądu albo uruchomienia + tyle miesięcy). Puste = okres nieokreślony (źródło w "
           "OKRESPRZEGLADUZRODLO)."_w);
    AddCol(v, "OKRESPRZEGLADUZRODLO", ft::kString, 20, "T,STS", "SWOGd", "", "Aa", "",
           "(CAST(CASE WHEN T.OKRESPRZEGLADU > 0 THEN 'towar' WHEN STS.INFOINTEGER > 0 THEN 'typ serwisowy' END AS "
           "VARCHAR(20)))",
           "Przegląd co - źródło"_w,
           "Skąd wzięto OKRESPRZEGLADU: \"towar\" (kartoteka towaru) albo \"typ serwisowy\" (słownik typów "
           "serwisowych towaru). Puste = okresu nie ustawiono nigdzie."_w,
           "towar,typ serwisowy");
    AddCol(v, "IDPRODUCENTA", ft::kInteger, 0, "T", "SWOGd", "", "Aa", "", "T.IDPRODUCENTA", "ID producenta",
           "Surowe ID kontrahenta - producenta towaru.");
    AddCol(v, "PRODUCENTSKROTNAZWY", ft::kString, 30, "PR", "SWOGd", "", "AA", "", "PR.SKROTNAZWY",
           "Producent - skrót nazwy"_w, "Skrót nazwy producenta towaru."_w);
    AddKontrahentNameCol(v, "PRODUCENT", "PR", "SWOGd", "Producent", "Nazwa producenta towaru.");
    AddCol(v, "PRODUCENTPELNANAZWA", ft::kString, 250, "PR", "SWOGd", "", "AA", "", "PR.PELNANAZWA",
           "Producent (pełna nazwa)"_w, "Pełna nazwa producenta towaru."_w);
    AddCol(v, "IDINSTALACJI", ft::kInteger, 0, "U", "SWOGd", "", "Aa", "", "U.IDINSTALACJI", "ID instalacji",
           "Instalacja, w której stoi urządzenie - to samo co instalacje.ID."_w);
    AddCol(v, "INSTALACJA", ft::kString, 255, "INS", "SWOGD", "", "AA", "", "INS.NAZWA", "Instalacja",
           "Nazwa instalacji, w której stoi urządzenie."_w);
    AddCol(v, "INSTALACJATYP", ft::kString, 80, "SIT", "SWOGd", "", "AA", "", "SIT.NAZWA", "Instalacja - typ",
           "Typ instalacji ze słownika."_w);
    AddCol(v, "INSTALACJATERMINPRZEGLADU", ft::kDateTime, 0, "INS", "SWOGd", "", "Aa", "",
           AIDataValidDateSQL("INS.TERMINPRZEGLADU"), "Instalacja - termin przeglądu"_w,
           "Termin przeglądu CAŁEJ instalacji - to nie jest termin tego urządzenia (TERMINPRZEGLADU)."_w);
    DodajKolumnyInstalacji(v, "INS");
    v.AddLinkColumn("62", "ID");
    AddSearchCol(v, {"NAZWA", "NRSERYJNY1", "NRSERYJNY2", "TOWARNAZWA", "INSTALACJA", "KONTRAHENTSKROTNAZWY"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, "Uwagi do urządzenia."_w, "UD.UWAGI");
        AIDataPrepareEtapColumn(view, context);
        UstawOpisSerwisu(view, context, "TYP", "C_KNF_SERWIS_TYP_LBL");
        UstawOpisSerwisu(view, context, "STATUS", "C_KNF_SERWIS_STATUS_LBL");
        UstawOpisSerwisu(view, context, "NRSERYJNY1", "C_KNF_SERWIS_NRSERYJNY1_LBL");
        UstawOpisSerwisu(view, context, "NRSERYJNY2", "C_KNF_SERWIS_NRSERYJNY2_LBL");
        UstawOpisSerwisu(view, context, "LICZNIK", "C_KNF_SERWIS_LICZNIK_LBL");
        UstawOpisSerwisu(view, context, "DATAINSTALACJI", "C_KNF_SERWIS_DATAINSTALACJI_LBL");
        UstawOpisSerwisu(view, context, "DATAURUCHOMIENIA", "C_KNF_SERWIS_DATAURUCHOMIENIA_LBL");
        UstawOpisSerwisu(view, context, "DATAWAZNOSCI", "C_KNF_SERWIS_DATAWAZNOSCI_LBL");
        UstawOpisSerwisu(view, context, "TUV", "C_KNF_SERWIS_TUV_LBL");
        UstawOpisSerwisu(view, context, "TERMINPRZEGLADU", "C_KNF_SERWIS_I_TERMINPRZEGLADU_LBL");
        UstawOpisSerwisu(view, context, "SERWISANT", "C_KNF_SERWIS_I_SERWISANT_LBL");
        UstawOpisSerwisu(view, context, "INSTALACJATYP", "C_KNF_SERWIS_I_TYP_LBL");
    });
}

void RegisterPrzeglady(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "przeglady", "Serwisy (przeglądy)"_w,
        "przegląd;przeglądy;serwis;serwisy;wizyta serwisowa;naprawa;przegląd okresowy;historia serwisu;kto "
        "serwisował;ile serwisów;czas serwisu;wartość serwisu"_w,
        "Wykonane serwisy i przeglądy (moduł serwisowy, w programie rejestr \"Serwisy\"). Wiersz = jeden serwis: "
        "data, typ serwisu (czy przegląd okresowy), serwisant, wartość, czas pracy, stan licznika, urządzenie albo "
        "sama instalacja, kontrahent i miejsce. To historia - TERMINY następnych przeglądów są w widokach "
        "\"urzadzenia\" i \"instalacje\"."_w,
        "PRZEGLADY", "P", "P.USUNIETY = 0", "P.DATAPRZEGLADU DESC", "se10");
    v.SetExportRight("se27");
    v.SetNoRowRule(kBezRegulyWierszowej);
    v.AddTable("INSTALACJE", "INS", "INS.ID = P.IDINSTALACJI", true, true, "");
    v.AddTable("URZADZENIADANE", "UD", "UD.ID = P.IDURZADZENIADANE", false, false, "");
    v.AddTable("URZADZENIA", "U", "U.ID = P.IDURZADZENIA", false, false, "");
    v.AddTable("TOWARY", "T", "T.ID = UD.IDTOWARU", false, false, "UD");
    v.AddTable("SLOWNIK", "SGR", "SGR.ID = T.IDGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("SLOWNIK", "SPT", "SPT.ID = P.IDTYPU", false, false, "");
    v.AddTable("SLOWNIK", "SSE", "SSE.ID = P.IDSERWISANTA", false, false, "");
    v.AddTable("SLOWNIK", "SIT", "SIT.ID = INS.IDTYPU", false, false, "");
    v.AddTable("OPERATOR", "OW", "OW.ID = P.IDWPROWADZAJACEGO", false, false, "");
    DodajTabeleSerwisu(v, false);
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator serwisu."_w);
    AddCol(v, "DATAPRZEGLADU", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data serwisu",
           "Kiedy serwis wykonano (data i godzina).");
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID typu serwisu",
           "Surowe ID typu serwisu ze słownika."_w);
    AddCol(v, "TYPSERWISU", ft::kString, 80, "SPT", "SWOGD", "", "AA", "", "SPT.NAZWA", "Typ serwisu",
           "Typ serwisu ze słownika użytkownika (np. przegląd, naprawa)."_w);
    AddCol(v, "OKRESOWY", ft::kBoolean, 0, "SPT", "SWOGd", "", "Aa", "",
           "(CASE WHEN SPT.INFOINTEGER = 0 THEN 1 ELSE 0 END)", "Przegląd okresowy"_w,
           "Czy to przegląd okresowy (0 = nie, 1 = tak) - tylko on ustawia termin następnego przeglądu urządzenia "
           "albo instalacji."_w,
           "0,1");
    AddCol(v, "DOTYCZYURZADZENIA", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "",
           "(CASE WHEN P.IDURZADZENIA > 0 THEN 1 ELSE 0 END)", "Serwis urządzenia"_w,
           "1 = serwis konkretnego urządzenia, 0 = serwis samej instalacji."_w, "0,1");
    AddCol(v, "AKTUALNE", ft::kBoolean, 0, "UD,U", "SWOGd", "", "Aa", "",
           "(CASE WHEN P.IDURZADZENIA <= 0 OR UD.ID = U.IDURZADZENIADANE THEN 1 ELSE 0 END)",
           "Dotyczy aktualnych danych",
           "1 = serwis aktualnych danych urządzenia albo samej instalacji, 0 = serwis wersji danych sprzed wymiany. "
           "Program domyślnie pokazuje 1."_w,
           "0,1");
    AddCol(v, "IDSERWISANTA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID serwisanta",
           "Surowe ID serwisanta, który wykonał serwis."_w);
    AddCol(v, "SERWISANT", ft::kString, 80, "SSE", "SWOGD", "", "AA", "", "SSE.NAZWA", "Serwisant",
           "Serwisant, który wykonał serwis."_w);
    AddCol(v, "IDOPERATORASERWISANTA", ft::kInteger, 0, "SSE", "SWOGd", "", "Aa", "", "SSE.INFOINTEGER",
           "Serwisant - ID operatora",
           "ID operatora przypisanego do serwisanta (słownik serwisantów). Żeby pokazać \"moje\", pobierz własne ID "
           "narzędziem user_get_info i filtruj tą kolumną = (to ID). Puste = serwisant bez operatora."_w);
    AddCol(v, "WARTOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Wartość"_w,
           "Wartość serwisu wpisana przez serwisanta."_w);
    AddCol(v, "CZASMINUT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "P.FAKTTIMER", "Czas pracy (min)",
           "Faktyczny czas pracy serwisu w minutach.");
    AddCol(v, "CZASGODZIN", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", "(ROUND(P.FAKTTIMER / 60.0, 2))",
           "Czas pracy (godz.)", "Faktyczny czas pracy serwisu w godzinach.");
    AddCol(v, "LICZNIK", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Licznik",
           "Stan licznika urządzenia zapisany przy serwisie."_w);
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("P.UWAGI", kSerwisTextCut, false),
           "Uwagi", "Opis wykonanego serwisu.");
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "Czy rekord jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też archiwalne (inaczej niż "
           "program) - przy pytaniu o bieżące dołóż ARC = 0."_w,
           "0,1");
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Kiedy serwis wpisano do programu.");
    AddCol(v, "WPROWADZAJACY", ft::kString, 121, "OW", "SWOGd", "", "Aa", "", "OW.IMIE || ' ' || OW.NAZWISKO",
           "Wprowadzający"_w, "Operator, który wpisał serwis."_w);
    AddCol(v, "IDURZADZENIA", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID urządzenia"_w,
           "Serwisowane urządzenie - to samo co urzadzenia.IDURZADZENIA. <= 0 = serwis instalacji."_w);
    AddCol(v, "URZADZENIE", ft::kString, 255, "U", "SWOGD", "", "AA", "", "U.NAZWA", "Urządzenie"_w,
           "Nazwa serwisowanego urządzenia (puste przy serwisie instalacji)."_w);
    AddCol(v, "NRSERYJNY1", ft::kString, 50, "UD", "SWOGd", "", "Aa", "", "UD.NRSERYJNY1", "Nr seryjny 1",
           "Pierwszy numer urządzenia z danych z chwili serwisu."_w);
    AddCol(v, "NRSERYJNY2", ft::kString, 50, "UD", "SWOGd", "", "Aa", "", "UD.NRSERYJNY2", "Nr seryjny 2",
           "Drugi numer urządzenia z danych z chwili serwisu."_w);
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGd", "", "AA", "", "T.NAZWA", "Towar",
           "Towar, z którego jest serwisowane urządzenie."_w);
    AddCol(v, "TOWARGRUPA", ft::kString, 80, "SGR", "SWOGd", "", "AA", "", "SGR.NAZWA", "Towar - grupa",
           "Grupa towarowa serwisowanego urządzenia."_w);
    AddCol(v, "IDINSTALACJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID instalacji",
           "Instalacja serwisu - to samo co instalacje.ID.");
    AddCol(v, "INSTALACJA", ft::kString, 255, "INS", "SWOGd", "", "AA", "", "INS.NAZWA", "Instalacja",
           "Nazwa instalacji.");
    AddCol(v, "INSTALACJATYP", ft::kString, 80, "SIT", "SWOGd", "", "AA", "", "SIT.NAZWA", "Instalacja - typ",
           "Typ instalacji ze słownika."_w);
    DodajKolumnyInstalacji(v, "INS");
    v.AddLinkColumn("63", "ID");
    AddSearchCol(
        v, {"URZADZENIE", "NRSERYJNY1", "NRSERYJNY2", "INSTALACJA", "KONTRAHENTSKROTNAZWY", "KONTRAHENTPELNANAZWA"},
        "Aa");
    v.SetLabelColumn("TYPSERWISU");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, "Opis wykonanego serwisu.", "P.UWAGI");
        AIDataPrepareEtapColumn(view, context);
        UstawOpisSerwisu(view, context, "SERWISANT", "C_KNF_SERWIS_I_SERWISANT_LBL");
        UstawOpisSerwisu(view, context, "LICZNIK", "C_KNF_SERWIS_LICZNIK_LBL");
        UstawOpisSerwisu(view, context, "NRSERYJNY1", "C_KNF_SERWIS_NRSERYJNY1_LBL");
        UstawOpisSerwisu(view, context, "NRSERYJNY2", "C_KNF_SERWIS_NRSERYJNY2_LBL");
        UstawOpisSerwisu(view, context, "INSTALACJATYP", "C_KNF_SERWIS_I_TYP_LBL");
    });
}

}  // namespace

void RegisterSerwisViews(TAIDataViewRegistry& registry) {
    RegisterInstalacje(registry);
    RegisterUrzadzenia(registry);
    RegisterPrzeglady(registry);
}

void UstawOpisSerwisu(TAIDataView& view, const IKontekstOperatora& context, std::string_view key,
                      std::string_view parameter) {
    TAIDataColumn* column = view.FindColumn(key);
    if (column == nullptr)
        throw EAIDataView("UstawOpisSerwisu: widok \"" + view.Code() + "\" nie ma kolumny \"" + AnsiString(key) +
                          "\".");
    AnsiString label = Trim(VarToStr(context.GetParam(parameter)));
    AnsiString description = column->description;
    if (!label.empty())
        description = "W programie: \"" + label + "\" - tak nazywaj to pole w odpowiedzi. " + description;
    else
        description += AnsiString(" W tej instalacji to pole jest wyłączone (ukryte w programie) - zwykle puste."_w);
    view.SetColumnDescription(column->key, description);
}

AnsiString AIDataDaysToDateSQL(std::string_view date_sql) {
    AnsiString x(date_sql);
    return "(CASE WHEN " + x + " >= '1901-01-01' THEN CAST(" + x + " - CAST('TODAY' AS TIMESTAMP) AS INTEGER) END)";
}

void DodajTabeleSerwisu(TAIDataView& v, bool payer_inner) {
    v.AddTable("KONTRAHENT", "K1", "K1.ID = INS.IDKONTRAHENTA", payer_inner, payer_inner, "");
    v.AddTable("KONTRAHENT", "K2", "K2.ID = INS.IDODBIORCY", false, false, "");
    v.AddTable("KONTAKTY", "KO", "KO.ID = INS.IDKONTAKT", false, false, "");
    v.AddTable("MIEJSCAINSTALACJI", "MI", "MI.ID = INS.IDMIEJSCAINSTALACJI", false, false, "");
    v.AddTable("SLOWNIK", "SMI", "SMI.ID = MI.IDMIASTO", false, false, "MI");
    v.AddTable("SLOWNIK", "SWO", "SWO.ID = MI.IDWOJEWODZTWO", false, false, "MI");
    AddEtapTables(v, "INS");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "IE");
}

void DodajKolumnyInstalacji(TAIDataView& view, std::string_view ins) {
    AddCol(view, "IDKONTRAHENTA", ft::kInteger, 0, ins, "SWOGd", "", "Aa", "", "INS.IDKONTRAHENTA", "ID płatnika"_w,
           "Surowe ID kontrahenta głównego (płatnika) instalacji - filtruj po NIM, nie po nazwie. Klient może też być "
           "odbiorcą albo kontrahentem powiązanym - pytanie \"urządzenia/instalacje klienta X\" filtruj kolumną "
           "IDKONTRAHENTADOWOLNEGO."_w);
    AddCol(view, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K1", "SWOGd", "", "AA", "", "K1.SKROTNAZWY",
           "Płatnik - skrót nazwy"_w, "Skrót nazwy kontrahenta głównego (płatnika) instalacji."_w);
    AddKontrahentNameCol(view, "KONTRAHENT", "K1", "SWOGD", "Płatnik"_w,
                         "Nazwa kontrahenta głównego (płatnika) instalacji."_w);
    AddCol(view, "KONTRAHENTPELNANAZWA", ft::kString, 250, "K1", "SWOGd", "", "AA", "", "K1.PELNANAZWA",
           "Płatnik (pełna nazwa)"_w, "Pełna nazwa kontrahenta głównego (płatnika)."_w);
    AddCol(view, "KONTRAHENTNIP", ft::kString, 20, "K1", "SWOGd", "", "Aa", "FN_UPROSCNIP", "K1.PROSTYNIP",
           "Płatnik - NIP"_w, "NIP kontrahenta głównego (płatnika). Porównanie odporne na myślniki i spacje."_w);
    AddCol(view, "IDODBIORCY", ft::kInteger, 0, ins, "SWOGd", "", "Aa", "", "INS.IDODBIORCY", "ID odbiorcy",
           "Surowe ID kontrahenta - odbiorcy instalacji.");
    AddCol(view, "ODBIORCASKROTNAZWY", ft::kString, 30, "K2", "SWOGd", "", "AA", "", "K2.SKROTNAZWY",
           "Odbiorca - skrót nazwy"_w, "Skrót nazwy odbiorcy instalacji."_w);
    AddKontrahentNameCol(view, "ODBIORCA", "K2", "SWOGd", "Odbiorca", "Nazwa odbiorcy instalacji.");
    AddCol(view, "ODBIORCAPELNANAZWA", ft::kString, 250, "K2", "SWOGd", "", "AA", "", "K2.PELNANAZWA",
           "Odbiorca (pełna nazwa)"_w, "Pełna nazwa odbiorcy instalacji."_w);
    AddCol(view, "KONTRAHENCIPOWIAZANI", ft::kString, 1000, ins, "SWogd", "", "Aa", "",
           "(SELECT CAST(SUBSTRING(LIST(KX.SKROTNAZWY, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
           "KONTRAHENCIINSTALACJE KIX JOIN KONTRAHENT KX ON KX.ID = KIX.IDKONTRAHENTA WHERE KIX.IDINSTALACJI = INS.ID "
           "AND KIX.USUNIETY = 0 AND KIX.ARC = 0)",
           "Kontrahenci powiązani"_w,
           "Skróty nazw kontrahentów powiązanych z instalacją (zakładka \"Kontrahenci\"), po przecinku."_w);
    AddCol(
        view, "IDKONTRAHENTADOWOLNEGO", ft::kInteger, 0, ins, "sWogd", "", "Aa", "",
        "((INS.IDKONTRAHENTA = #PARAM#) OR (INS.IDODBIORCY = #PARAM#) OR EXISTS (SELECT 0 FROM KONTRAHENCIINSTALACJE "
        "KIY WHERE KIY.IDINSTALACJI = INS.ID AND KIY.IDKONTRAHENTA = #PARAM# AND KIY.USUNIETY = 0 AND KIY.ARC = 0))",
        "Kontrahent w dowolnej roli (filtr)",
        "Filtr \"wszystko klienta X\": podaj ID kontrahenta, a widok zwróci rekordy instalacji, w których jest on "
        "płatnikiem, odbiorcą albo kontrahentem powiązanym (tak szuka filtr \"Kontrahent\" w rejestrach). "
        "Dozwolony wyłącznie operator \"eq\"; pole nie wraca w wyniku."_w,
        "", AIDataOpBit(aoEq));
    AddCol(view, "IDKONTAKT", ft::kInteger, 0, ins, "SWOGd", "", "Aa", "", "INS.IDKONTAKT", "ID osoby kontaktowej",
           "Surowe ID osoby kontaktowej instalacji.");
    AddCol(view, "KONTAKT", ft::kString, 80, "KO", "SWOGd", "", "AA", "", "KO.KONTAKT", "Osoba kontaktowa",
           "Osoba kontaktowa instalacji po stronie klienta.");
    AddCol(view, "IDMIEJSCAINSTALACJI", ft::kInteger, 0, ins, "SWOGd", "", "Aa", "", "INS.IDMIEJSCAINSTALACJI",
           "ID miejsca instalacji", "Surowe ID miejsca instalacji.");
    AddCol(view, "MIEJSCE", ft::kString, 250, "MI", "SWOGd", "", "AA", "", "MI.NAZWA", "Miejsce instalacji",
           "Nazwa miejsca, w którym stoi instalacja."_w);
    AddCol(view, "MIEJSCEADRES", ft::kString, 250, "MI", "SWOGd", "", "AA", "", "MI.ADRES", "Miejsce - adres",
           "Adres miejsca instalacji (ulica, numer).");
    AddCol(view, "MIEJSCEKODPOCZTOWY", ft::kString, 10, "MI", "SWOGd", "", "Aa", "", "MI.KODPOCZTOWY",
           "Miejsce - kod pocztowy", "Kod pocztowy miejsca instalacji.");
    AddCol(view, "MIEJSCEMIASTO", ft::kString, 80, "SMI", "SWOGd", "", "AA", "", "SMI.NAZWA", "Miejsce - miasto",
           "Miasto miejsca instalacji.");
    AddCol(view, "MIEJSCEWOJEWODZTWO", ft::kString, 80, "SWO", "SWOGd", "", "AA", "", "SWO.NAZWA",
           "Miejsce - województwo"_w, "Województwo miejsca instalacji."_w);
    AddCol(view, "MIEJSCETELEFON", ft::kString, 20, "MI", "SWOGd", "", "Aa", "", "MI.TELEFON1", "Miejsce - telefon",
           "Telefon miejsca instalacji.");
    AddCol(view, "MIEJSCETELEFON2", ft::kString, 20, "MI", "SWOGd", "", "Aa", "", "MI.TELEFON2", "Miejsce - telefon 2",
           "Drugi telefon miejsca instalacji.");
    AddCol(view, "MIEJSCETELEFONKOMORKOWY", ft::kString, 20, "MI", "SWOGd", "", "Aa", "", "MI.TELEFONKOMORKOWY",
           "Miejsce - telefon komórkowy"_w, "Telefon komórkowy miejsca instalacji."_w);
    AddCol(view, "MIEJSCELAT", ft::kFloat, 0, "MI", "SWOgd", "", "Aa", "", "MI.LAT",
           "Miejsce - szerokość geograficzna"_w, "Szerokość geograficzna miejsca instalacji - tylko gdy wpisana."_w);
    AddCol(view, "MIEJSCELNG", ft::kFloat, 0, "MI", "SWOgd", "", "Aa", "", "MI.LNG", "Miejsce - długość geograficzna"_w,
           "Długość geograficzna miejsca instalacji - tylko gdy wpisana."_w);
    AddEtapCols(view, "INS");
    AddProjektCols(view);
}

}  // namespace orvix
