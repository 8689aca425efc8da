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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator instalacji."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 255,
               .flags = "SWOGD",
               .char_case = "AA",
               .caption = "Nazwa",
               .description = "Nazwa instalacji."});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID typu",
               .description = "Surowe ID typu instalacji ze słownika."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "STY",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "STY.NAZWA",
               .caption = "Typ instalacji",
               .description = "Typ instalacji ze słownika użytkownika."_w});
    AddCol(v, {.key = "DATAURUCHOMIENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("INS.DATAURUCHOMIENIA"),
               .caption = "Data uruchomienia",
               .description = "Data uruchomienia instalacji. Puste = nie wpisano."});
    AddCol(v, {.key = "TERMINPRZEGLADU",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("INS.TERMINPRZEGLADU"),
               .caption = "Termin przeglądu"_w,
               .description = "Termin NASTĘPNEGO przeglądu CAŁEJ instalacji - zapisana data, ustawiana przy "
                              "rejestracji przeglądu okresowego instalacji albo wpisana ręcznie; program jej sam "
                              "nie przelicza. Puste = termin nieustalony. Po terminie: TERMINPRZEGLADU < dziś "
                              "(albo DNIDOTERMINU < 0). To NIE są terminy urządzeń tej instalacji (widok "
                              "\"urzadzenia\"). Przy pytaniu o zaległe dołóż ARC = 0."_w});
    AddCol(v, {.key = "DNIDOTERMINU",
               .type = ft::kInteger,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataDaysToDateSQL("INS.TERMINPRZEGLADU"),
               .caption = "Dni do terminu przeglądu"_w,
               .description = "Ile dni zostało do TERMINPRZEGLADU instalacji: ujemne = po terminie, 0 = dziś. "
                              "Puste, gdy termin nieustalony."_w});
    AddCol(v, {.key = "OSTATNIPRZEGLAD",
               .type = ft::kDateTime,
               .flags = "SWOgd",
               .requires_right = "se10",
               .char_case = "Aa",
               .sql = "(SELECT MAX(PX.DATAPRZEGLADU) FROM PRZEGLADY PX WHERE PX.IDINSTALACJI = INS.ID AND PX.USUNIETY "
                      "= 0)",
               .caption = "Ostatni serwis",
               .description = "Data ostatniego wykonanego serwisu w tej instalacji (samej instalacji albo "
                              "któregokolwiek jej urządzenia). Szczegóły - widok \"przeglady\"."_w});
    AddCol(v, {.key = "LICZBAURZADZEN",
               .type = ft::kInteger,
               .flags = "SWOgd",
               .requires_right = "se5",
               .char_case = "Aa",
               .sql = "(SELECT COUNT(*) FROM URZADZENIA UX WHERE UX.IDINSTALACJI = INS.ID AND UX.USUNIETY = 0 AND "
                      "UX.ARC = 0)",
               .caption = "Liczba urządzeń"_w,
               .description = "Ile niearchiwalnych urządzeń jest w instalacji."_w});
    AddCol(v, {.key = "IDSERWISANTA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID serwisanta",
               .description = "Surowe ID serwisanta instalacji (słownik serwisantów)."_w});
    AddCol(v, {.key = "SERWISANT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SSE",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "SSE.NAZWA",
               .caption = "Serwisant",
               .description = "Serwisant przypisany do instalacji."});
    AddCol(v, {.key = "IDOPERATORASERWISANTA",
               .type = ft::kInteger,
               .aliases = "SSE",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "SSE.INFOINTEGER",
               .caption = "Serwisant - ID operatora",
               .description = "ID operatora przypisanego do serwisanta (słownik serwisantów). Żeby pokazać "
                              "\"moje\", pobierz własne ID narzędziem user_get_info i filtruj tą kolumną = (to "
                              "ID). Puste = serwisant bez operatora."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("INS.OPIS", kSerwisTextCut, false),
               .caption = "Opis",
               .description = "Opis instalacji."});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("INS.UWAGI", kSerwisTextCut, false),
               .caption = "Uwagi",
               .description = "Uwagi do instalacji."});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalna",
               .description = "Czy rekord jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też "
                              "archiwalne (inaczej niż program) - przy pytaniu o bieżące dołóż ARC = 0."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy instalację wpisano do programu."_w});
    AddCol(v, {.key = "IDWPROWADZAJACEGO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wprowadzającego"_w,
               .description = "Surowe ID operatora, który wpisał instalację."_w});
    AddCol(v, {.key = "WPROWADZAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OW",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OW.IMIE || ' ' || OW.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał instalację."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID danych urządzenia"_w,
               .description = "Identyfikator AKTUALNYCH danych urządzenia (zmienia się przy wymianie). Do "
                              "identyfikacji samego urządzenia używaj IDURZADZENIA."_w});
    AddCol(v, {.key = "IDURZADZENIA",
               .type = ft::kInteger,
               .aliases = "U",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "U.ID",
               .caption = "ID urządzenia"_w,
               .description = "Identyfikator urządzenia - stały, to samo co przeglady.IDURZADZENIA."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "U",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "U.NAZWA",
               .caption = "Nazwa",
               .description = "Nazwa urządzenia."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "U.IDTYPU",
               .caption = "ID typu",
               .description = "Surowe ID typu urządzenia ze słownika."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "STY",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "STY.NAZWA",
               .caption = "Typ",
               .description = "Typ urządzenia ze słownika użytkownika."_w});
    AddCol(v, {.key = "IDSTATUSU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "UD.STATUS",
               .caption = "ID statusu",
               .description = "Surowe ID statusu urządzenia ze słownika."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SST",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "SST.NAZWA",
               .caption = "Status",
               .description = "Status urządzenia ze słownika użytkownika."_w});
    AddCol(v, {.key = "TRYBSERWISU",
               .type = ft::kInteger,
               .aliases = "U",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "U.TRYBSERWISU",
               .caption = "Tryb serwisu",
               .description = "Jak wykonuje się przeglądy tego urządzenia: 0 = na wezwanie, 1 = bez wezwania, 2 = "
                              "po telefonie, 3 = nie wykonywać. Puste albo -1 = nie określono."_w,
               .allowed_values = "0=na wezwanie,1=bez wezwania,2=po telefonie,3=nie wykonywać"_w});
    AddCol(v, {.key = "TERMINPRZEGLADU",
               .type = ft::kDateTime,
               .aliases = "U",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("U.TERMINPRZEGLADU"),
               .caption = "Termin przeglądu"_w,
               .description = "Termin NASTĘPNEGO przeglądu tego urządzenia - zapisana data, ustawiana przy "
                              "rejestracji przeglądu okresowego (domyślnie data przeglądu + okres przeglądu z "
                              "towaru) albo wpisana ręcznie; program jej sam nie przelicza. Puste = termin "
                              "nieustalony. Po terminie: TERMINPRZEGLADU < dziś (albo DNIDOTERMINU < 0). Widok "
                              "obejmuje też archiwalne i w trybie \"nie wykonywać\" - przy pytaniu o zaległe "
                              "przeglądy dołóż ARC = 0 i TRYBSERWISU <> 3. To NIE jest termin przeglądu "
                              "instalacji (INSTALACJATERMINPRZEGLADU)."_w});
    AddCol(v, {.key = "DNIDOTERMINU",
               .type = ft::kInteger,
               .aliases = "U",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataDaysToDateSQL("U.TERMINPRZEGLADU"),
               .caption = "Dni do terminu przeglądu"_w,
               .description = "Ile dni zostało do TERMINPRZEGLADU urządzenia: ujemne = po terminie, 0 = dziś. "
                              "Puste, gdy termin nieustalony."_w});
    AddCol(v, {.key = "OSTATNIPRZEGLAD",
               .type = ft::kDateTime,
               .aliases = "U",
               .flags = "SWOgd",
               .requires_right = "se10",
               .char_case = "Aa",
               .sql = "(SELECT MAX(PX.DATAPRZEGLADU) FROM PRZEGLADY PX WHERE PX.IDURZADZENIA = U.ID AND PX.USUNIETY = "
                      "0)",
               .caption = "Ostatni serwis",
               .description = "Data ostatniego wykonanego serwisu tego urządzenia (dowolnego typu, także sprzed "
                              "wymiany danych). Szczegóły - widok \"przeglady\"."_w});
    AddCol(v, {.key = "NRSERYJNY1",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nr seryjny 1",
               .description = "Pierwszy numer identyfikacyjny urządzenia."_w});
    AddCol(v, {.key = "NRSERYJNY2",
               .type = ft::kString,
               .max_length = 50,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Nr seryjny 2",
               .description = "Drugi numer identyfikacyjny urządzenia."_w});
    AddCol(v, {.key = "LICZNIK",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Licznik",
               .description = "Stan licznika urządzenia (aktualizowany przy serwisie)."_w});
    AddCol(v, {.key = "DATAINSTALACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("UD.DATAINSTALACJI"),
               .caption = "Data instalacji",
               .description = "Data zainstalowania urządzenia. Puste = nie wpisano."_w});
    AddCol(v, {.key = "DATAURUCHOMIENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("UD.DATAURUCHOMIENIA"),
               .caption = "Data uruchomienia",
               .description = "Data uruchomienia urządzenia. Puste = nie wpisano."_w});
    AddCol(v, {.key = "DATAWAZNOSCI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("UD.DATAWAZNOSCI"),
               .caption = "Data ważności"_w,
               .description = "Data ważności (np. gwarancji) urządzenia. Puste = nie wpisano."_w});
    AddCol(v, {.key = "TUV",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("UD.TUV"),
               .caption = "TUV",
               .description = "Data badania TUV urządzenia. Puste = nie wpisano."_w});
    AddCol(v, {.key = "IDSERWISANTA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID serwisanta",
               .description = "Surowe ID serwisanta urządzenia (słownik serwisantów)."_w});
    AddCol(v, {.key = "SERWISANT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SSE",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "SSE.NAZWA",
               .caption = "Serwisant",
               .description = "Serwisant przypisany do urządzenia."_w});
    AddCol(v, {.key = "IDOPERATORASERWISANTA",
               .type = ft::kInteger,
               .aliases = "SSE",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "SSE.INFOINTEGER",
               .caption = "Serwisant - ID operatora",
               .description = "ID operatora przypisanego do serwisanta (słownik serwisantów). Żeby pokazać "
                              "\"moje\", pobierz własne ID narzędziem user_get_info i filtruj tą kolumną = (to "
                              "ID). Puste = serwisant bez operatora."_w});
    AddCol(v, {.key = "KOSZTPRZEGLADU",
               .type = ft::kFloat,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "U.WARTOSC",
               .caption = "Koszt przeglądu"_w,
               .description = "Koszt przeglądu urządzenia wpisany w programie (cena jednego przeglądu, nie "
                              "wartość urządzenia). Faktyczne wartości wykonanych serwisów są w widoku "
                              "\"przeglady\" (WARTOSC)."_w});
    AddCol(v, {.key = "IDPARENT",
               .type = ft::kInteger,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "U.IDPARENT",
               .caption = "ID urządzenia nadrzędnego"_w,
               .description = "IDURZADZENIA urządzenia nadrzędnego (gdy to urządzenie jest częścią innego)."_w});
    AddCol(v, {.key = "NADRZEDNE",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "UP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "UP.NAZWA",
               .caption = "Urządzenie nadrzędne"_w,
               .description = "Nazwa urządzenia nadrzędnego."_w});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("UD.UWAGI", kSerwisTextCut, false),
               .caption = "Uwagi",
               .description = "Uwagi do urządzenia."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "U.ARC",
               .caption = "Archiwalne",
               .description = "Czy rekord jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też "
                              "archiwalne (inaczej niż program) - przy pytaniu o bieżące dołóż ARC = 0."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy wpisano aktualne dane urządzenia."_w});
    AddCol(v, {.key = "WPROWADZAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OW",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OW.IMIE || ' ' || OW.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał dane urządzenia."_w});
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Surowe ID towaru (kartoteka towarów), z którego jest urządzenie."_w});
    AddCol(v, {.key = "TOWARNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "T",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "T.NAZWA",
               .caption = "Towar",
               .description = "Nazwa towaru, z którego jest urządzenie."_w});
    AddCol(v, {.key = "TOWARSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.SKROTNAZWY",
               .caption = "Towar - skrót"_w,
               .description = "Skrócona nazwa towaru."_w});
    AddCol(v, {.key = "TOWARKOD",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.KOD",
               .caption = "Towar - kod kreskowy",
               .description = "Główny kod kreskowy towaru."_w});
    AddCol(v, {.key = "TOWARKODTOWARU",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.KODTOWARU",
               .caption = "Towar - kod",
               .description = "Kod/indeks towaru."});
    AddCol(v, {.key = "TOWARGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SGR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SGR.NAZWA",
               .caption = "Towar - grupa",
               .description = "Grupa towarowa."});
    AddCol(v, {.key = "TOWARPODGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SPG",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SPG.NAZWA",
               .caption = "Towar - podgrupa",
               .description = "Podgrupa towarowa."});
    AddCol(v, {.key = "TOWARIDRODZAJ",
               .type = ft::kInteger,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "COALESCE(T.IDRODZAJ, -1)",
               .caption = "Towar - rodzaj",
               .description = "-1 = nieokreślony, 0 = towar, 1 = usługa, 2 = produkt, 3 = koszt, 4 = opakowanie."_w,
               .allowed_values = "-1,0,1,2,3,4"});
    AddCol(v, {.key = "TOWARTYPSERWISU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "STS",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "STS.NAZWA",
               .caption = "Towar - typ serwisowy",
               .description = "Typ serwisowy przypisany do towaru."});
    AddCol(v, {.key = "TOWAROKRESPRZEGLADU",
               .type = ft::kInteger,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.OKRESPRZEGLADU",
               .caption = "Towar - okres przeglądu"_w,
               .description = "Okres przeglądu z kartoteki towaru, w miesiącach - z niego program podpowiada "
                              "następny termin (data przeglądu + okres). 0 = brak (wtedy program bierze okres z "
                              "typu serwisowego towaru)."_w});
    AddCol(v, {.key = "OKRESPRZEGLADU",
               .type = ft::kInteger,
               .aliases = "T,STS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN T.OKRESPRZEGLADU > 0 THEN T.OKRESPRZEGLADU WHEN STS.INFOINTEGER > 0 THEN "
                      "STS.INFOINTEGER END)",
               .caption = "Przegląd co (mies.)"_w,
               .description = "Co ile miesięcy wykonuje się przegląd okresowy urządzenia - liczone jak w "
                              "programie: okres z kartoteki towaru, a gdy go nie ma - z typu serwisowego towaru. "
                              "Z niego program podpowiada termin następnego przeglądu (data przeglądu albo "
                              "uruchomienia + tyle miesięcy). Puste = okres nieokreślony (źródło w "
                              "OKRESPRZEGLADUZRODLO)."_w});
    AddCol(v, {.key = "OKRESPRZEGLADUZRODLO",
               .type = ft::kString,
               .max_length = 20,
               .aliases = "T,STS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CAST(CASE WHEN T.OKRESPRZEGLADU > 0 THEN 'towar' WHEN STS.INFOINTEGER > 0 THEN 'typ "
                      "serwisowy' END AS VARCHAR(20)))",
               .caption = "Przegląd co - źródło"_w,
               .description = "Skąd wzięto OKRESPRZEGLADU: \"towar\" (kartoteka towaru) albo \"typ serwisowy\" "
                              "(słownik typów serwisowych towaru). Puste = okresu nie ustawiono nigdzie."_w,
               .allowed_values = "towar,typ serwisowy"});
    AddCol(v, {.key = "IDPRODUCENTA",
               .type = ft::kInteger,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "T.IDPRODUCENTA",
               .caption = "ID producenta",
               .description = "Surowe ID kontrahenta - producenta towaru."});
    AddCol(v, {.key = "PRODUCENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "PR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "PR.SKROTNAZWY",
               .caption = "Producent - skrót nazwy"_w,
               .description = "Skrót nazwy producenta towaru."_w});
    AddKontrahentNameCol(v, "PRODUCENT", "PR", "SWOGd", "Producent", "Nazwa producenta towaru.");
    AddCol(v, {.key = "PRODUCENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "PR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "PR.PELNANAZWA",
               .caption = "Producent (pełna nazwa)"_w,
               .description = "Pełna nazwa producenta towaru."_w});
    AddCol(v, {.key = "IDINSTALACJI",
               .type = ft::kInteger,
               .aliases = "U",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "U.IDINSTALACJI",
               .caption = "ID instalacji",
               .description = "Instalacja, w której stoi urządzenie - to samo co instalacje.ID."_w});
    AddCol(v, {.key = "INSTALACJA",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "INS",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "INS.NAZWA",
               .caption = "Instalacja",
               .description = "Nazwa instalacji, w której stoi urządzenie."_w});
    AddCol(v, {.key = "INSTALACJATYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SIT",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SIT.NAZWA",
               .caption = "Instalacja - typ",
               .description = "Typ instalacji ze słownika."_w});
    AddCol(v, {.key = "INSTALACJATERMINPRZEGLADU",
               .type = ft::kDateTime,
               .aliases = "INS",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = AIDataValidDateSQL("INS.TERMINPRZEGLADU"),
               .caption = "Instalacja - termin przeglądu"_w,
               .description = "Termin przeglądu CAŁEJ instalacji - to nie jest termin tego urządzenia "
                              "(TERMINPRZEGLADU)."_w});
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
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator serwisu."_w});
    AddCol(v, {.key = "DATAPRZEGLADU",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data serwisu",
               .description = "Kiedy serwis wykonano (data i godzina)."});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID typu serwisu",
               .description = "Surowe ID typu serwisu ze słownika."_w});
    AddCol(v, {.key = "TYPSERWISU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SPT",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "SPT.NAZWA",
               .caption = "Typ serwisu",
               .description = "Typ serwisu ze słownika użytkownika (np. przegląd, naprawa)."_w});
    AddCol(v, {.key = "OKRESOWY",
               .type = ft::kBoolean,
               .aliases = "SPT",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN SPT.INFOINTEGER = 0 THEN 1 ELSE 0 END)",
               .caption = "Przegląd okresowy"_w,
               .description = "Czy to przegląd okresowy (0 = nie, 1 = tak) - tylko on ustawia termin następnego "
                              "przeglądu urządzenia albo instalacji."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "DOTYCZYURZADZENIA",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN P.IDURZADZENIA > 0 THEN 1 ELSE 0 END)",
               .caption = "Serwis urządzenia"_w,
               .description = "1 = serwis konkretnego urządzenia, 0 = serwis samej instalacji."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "AKTUALNE",
               .type = ft::kBoolean,
               .aliases = "UD,U",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(CASE WHEN P.IDURZADZENIA <= 0 OR UD.ID = U.IDURZADZENIADANE THEN 1 ELSE 0 END)",
               .caption = "Dotyczy aktualnych danych",
               .description = "1 = serwis aktualnych danych urządzenia albo samej instalacji, 0 = serwis wersji "
                              "danych sprzed wymiany. Program domyślnie pokazuje 1."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "IDSERWISANTA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID serwisanta",
               .description = "Surowe ID serwisanta, który wykonał serwis."_w});
    AddCol(v, {.key = "SERWISANT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SSE",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "SSE.NAZWA",
               .caption = "Serwisant",
               .description = "Serwisant, który wykonał serwis."_w});
    AddCol(v, {.key = "IDOPERATORASERWISANTA",
               .type = ft::kInteger,
               .aliases = "SSE",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "SSE.INFOINTEGER",
               .caption = "Serwisant - ID operatora",
               .description = "ID operatora przypisanego do serwisanta (słownik serwisantów). Żeby pokazać "
                              "\"moje\", pobierz własne ID narzędziem user_get_info i filtruj tą kolumną = (to "
                              "ID). Puste = serwisant bez operatora."_w});
    AddCol(v, {.key = "WARTOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wartość"_w,
               .description = "Wartość serwisu wpisana przez serwisanta."_w});
    AddCol(v, {.key = "CZASMINUT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "P.FAKTTIMER",
               .caption = "Czas pracy (min)",
               .description = "Faktyczny czas pracy serwisu w minutach."});
    AddCol(v, {.key = "CZASGODZIN",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "(ROUND(P.FAKTTIMER / 60.0, 2))",
               .caption = "Czas pracy (godz.)",
               .description = "Faktyczny czas pracy serwisu w godzinach."});
    AddCol(v, {.key = "LICZNIK",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Licznik",
               .description = "Stan licznika urządzenia zapisany przy serwisie."_w});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("P.UWAGI", kSerwisTextCut, false),
               .caption = "Uwagi",
               .description = "Opis wykonanego serwisu."});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "Czy rekord jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też "
                              "archiwalne (inaczej niż program) - przy pytaniu o bieżące dołóż ARC = 0."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy serwis wpisano do programu."});
    AddCol(v, {.key = "WPROWADZAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OW",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OW.IMIE || ' ' || OW.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał serwis."_w});
    AddCol(v, {.key = "IDURZADZENIA",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID urządzenia"_w,
               .description = "Serwisowane urządzenie - to samo co urzadzenia.IDURZADZENIA. <= 0 = serwis "
                              "instalacji."_w});
    AddCol(v, {.key = "URZADZENIE",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "U",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "U.NAZWA",
               .caption = "Urządzenie"_w,
               .description = "Nazwa serwisowanego urządzenia (puste przy serwisie instalacji)."_w});
    AddCol(v, {.key = "NRSERYJNY1",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "UD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "UD.NRSERYJNY1",
               .caption = "Nr seryjny 1",
               .description = "Pierwszy numer urządzenia z danych z chwili serwisu."_w});
    AddCol(v, {.key = "NRSERYJNY2",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "UD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "UD.NRSERYJNY2",
               .caption = "Nr seryjny 2",
               .description = "Drugi numer urządzenia z danych z chwili serwisu."_w});
    AddCol(v, {.key = "TOWARNAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.NAZWA",
               .caption = "Towar",
               .description = "Towar, z którego jest serwisowane urządzenie."_w});
    AddCol(v, {.key = "TOWARGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SGR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SGR.NAZWA",
               .caption = "Towar - grupa",
               .description = "Grupa towarowa serwisowanego urządzenia."_w});
    AddCol(v, {.key = "IDINSTALACJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID instalacji",
               .description = "Instalacja serwisu - to samo co instalacje.ID."});
    AddCol(v, {.key = "INSTALACJA",
               .type = ft::kString,
               .max_length = 255,
               .aliases = "INS",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "INS.NAZWA",
               .caption = "Instalacja",
               .description = "Nazwa instalacji."});
    AddCol(v, {.key = "INSTALACJATYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "SIT",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "SIT.NAZWA",
               .caption = "Instalacja - typ",
               .description = "Typ instalacji ze słownika."_w});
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
    AddCol(view, {.key = "IDKONTRAHENTA",
                  .type = ft::kInteger,
                  .aliases = ins,
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "INS.IDKONTRAHENTA",
                  .caption = "ID płatnika"_w,
                  .description = "Surowe ID kontrahenta głównego (płatnika) instalacji - filtruj po NIM, nie po "
                                 "nazwie. Klient może też być odbiorcą albo kontrahentem powiązanym - pytanie "
                                 "\"urządzenia/instalacje klienta X\" filtruj kolumną IDKONTRAHENTADOWOLNEGO."_w});
    AddCol(view, {.key = "KONTRAHENTSKROTNAZWY",
                  .type = ft::kString,
                  .max_length = 30,
                  .aliases = "K1",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "K1.SKROTNAZWY",
                  .caption = "Płatnik - skrót nazwy"_w,
                  .description = "Skrót nazwy kontrahenta głównego (płatnika) instalacji."_w});
    AddKontrahentNameCol(view, "KONTRAHENT", "K1", "SWOGD", "Płatnik"_w,
                         "Nazwa kontrahenta głównego (płatnika) instalacji."_w);
    AddCol(view, {.key = "KONTRAHENTPELNANAZWA",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "K1",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "K1.PELNANAZWA",
                  .caption = "Płatnik (pełna nazwa)"_w,
                  .description = "Pełna nazwa kontrahenta głównego (płatnika)."_w});
    AddCol(view, {.key = "KONTRAHENTNIP",
                  .type = ft::kString,
                  .max_length = 20,
                  .aliases = "K1",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .normalize_func = "FN_UPROSCNIP",
                  .sql = "K1.PROSTYNIP",
                  .caption = "Płatnik - NIP"_w,
                  .description = "NIP kontrahenta głównego (płatnika). Porównanie odporne na myślniki i spacje."_w});
    AddCol(view, {.key = "IDODBIORCY",
                  .type = ft::kInteger,
                  .aliases = ins,
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "INS.IDODBIORCY",
                  .caption = "ID odbiorcy",
                  .description = "Surowe ID kontrahenta - odbiorcy instalacji."});
    AddCol(view, {.key = "ODBIORCASKROTNAZWY",
                  .type = ft::kString,
                  .max_length = 30,
                  .aliases = "K2",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "K2.SKROTNAZWY",
                  .caption = "Odbiorca - skrót nazwy"_w,
                  .description = "Skrót nazwy odbiorcy instalacji."_w});
    AddKontrahentNameCol(view, "ODBIORCA", "K2", "SWOGd", "Odbiorca", "Nazwa odbiorcy instalacji.");
    AddCol(view, {.key = "ODBIORCAPELNANAZWA",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "K2",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "K2.PELNANAZWA",
                  .caption = "Odbiorca (pełna nazwa)"_w,
                  .description = "Pełna nazwa odbiorcy instalacji."_w});
    AddCol(view, {.key = "KONTRAHENCIPOWIAZANI",
                  .type = ft::kString,
                  .max_length = 1000,
                  .aliases = ins,
                  .flags = "SWogd",
                  .char_case = "Aa",
                  .sql = "(SELECT CAST(SUBSTRING(LIST(KX.SKROTNAZWY, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
                         "KONTRAHENCIINSTALACJE KIX JOIN KONTRAHENT KX ON KX.ID = KIX.IDKONTRAHENTA WHERE "
                         "KIX.IDINSTALACJI = INS.ID AND KIX.USUNIETY = 0 AND KIX.ARC = 0)",
                  .caption = "Kontrahenci powiązani"_w,
                  .description = "Skróty nazw kontrahentów powiązanych z instalacją (zakładka \"Kontrahenci\"), po "
                                 "przecinku."_w});
    AddCol(view,
           {.key = "IDKONTRAHENTADOWOLNEGO",
            .type = ft::kInteger,
            .aliases = ins,
            .flags = "sWogd",
            .char_case = "Aa",
            .sql = "((INS.IDKONTRAHENTA = #PARAM#) OR (INS.IDODBIORCY = #PARAM#) OR EXISTS (SELECT 0 FROM "
                   "KONTRAHENCIINSTALACJE KIY WHERE KIY.IDINSTALACJI = INS.ID AND KIY.IDKONTRAHENTA = #PARAM# AND "
                   "KIY.USUNIETY = 0 AND KIY.ARC = 0))",
            .caption = "Kontrahent w dowolnej roli (filtr)",
            .description = "Filtr \"wszystko klienta X\": podaj ID kontrahenta, a widok zwróci rekordy "
                           "instalacji, w których jest on płatnikiem, odbiorcą albo kontrahentem powiązanym (tak "
                           "szuka filtr \"Kontrahent\" w rejestrach). Dozwolony wyłącznie operator \"eq\"; pole "
                           "nie wraca w wyniku."_w,
            .allowed_ops = AIDataOpBit(aoEq)});
    AddCol(view, {.key = "IDKONTAKT",
                  .type = ft::kInteger,
                  .aliases = ins,
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "INS.IDKONTAKT",
                  .caption = "ID osoby kontaktowej",
                  .description = "Surowe ID osoby kontaktowej instalacji."});
    AddCol(view, {.key = "KONTAKT",
                  .type = ft::kString,
                  .max_length = 80,
                  .aliases = "KO",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "KO.KONTAKT",
                  .caption = "Osoba kontaktowa",
                  .description = "Osoba kontaktowa instalacji po stronie klienta."});
    AddCol(view, {.key = "IDMIEJSCAINSTALACJI",
                  .type = ft::kInteger,
                  .aliases = ins,
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "INS.IDMIEJSCAINSTALACJI",
                  .caption = "ID miejsca instalacji",
                  .description = "Surowe ID miejsca instalacji."});
    AddCol(view, {.key = "MIEJSCE",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "MI",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "MI.NAZWA",
                  .caption = "Miejsce instalacji",
                  .description = "Nazwa miejsca, w którym stoi instalacja."_w});
    AddCol(view, {.key = "MIEJSCEADRES",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "MI",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "MI.ADRES",
                  .caption = "Miejsce - adres",
                  .description = "Adres miejsca instalacji (ulica, numer)."});
    AddCol(view, {.key = "MIEJSCEKODPOCZTOWY",
                  .type = ft::kString,
                  .max_length = 10,
                  .aliases = "MI",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "MI.KODPOCZTOWY",
                  .caption = "Miejsce - kod pocztowy",
                  .description = "Kod pocztowy miejsca instalacji."});
    AddCol(view, {.key = "MIEJSCEMIASTO",
                  .type = ft::kString,
                  .max_length = 80,
                  .aliases = "SMI",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "SMI.NAZWA",
                  .caption = "Miejsce - miasto",
                  .description = "Miasto miejsca instalacji."});
    AddCol(view, {.key = "MIEJSCEWOJEWODZTWO",
                  .type = ft::kString,
                  .max_length = 80,
                  .aliases = "SWO",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "SWO.NAZWA",
                  .caption = "Miejsce - województwo"_w,
                  .description = "Województwo miejsca instalacji."_w});
    AddCol(view, {.key = "MIEJSCETELEFON",
                  .type = ft::kString,
                  .max_length = 20,
                  .aliases = "MI",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "MI.TELEFON1",
                  .caption = "Miejsce - telefon",
                  .description = "Telefon miejsca instalacji."});
    AddCol(view, {.key = "MIEJSCETELEFON2",
                  .type = ft::kString,
                  .max_length = 20,
                  .aliases = "MI",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "MI.TELEFON2",
                  .caption = "Miejsce - telefon 2",
                  .description = "Drugi telefon miejsca instalacji."});
    AddCol(view, {.key = "MIEJSCETELEFONKOMORKOWY",
                  .type = ft::kString,
                  .max_length = 20,
                  .aliases = "MI",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "MI.TELEFONKOMORKOWY",
                  .caption = "Miejsce - telefon komórkowy"_w,
                  .description = "Telefon komórkowy miejsca instalacji."_w});
    AddCol(view, {.key = "MIEJSCELAT",
                  .type = ft::kFloat,
                  .aliases = "MI",
                  .flags = "SWOgd",
                  .char_case = "Aa",
                  .sql = "MI.LAT",
                  .caption = "Miejsce - szerokość geograficzna"_w,
                  .description = "Szerokość geograficzna miejsca instalacji - tylko gdy wpisana."_w});
    AddCol(view, {.key = "MIEJSCELNG",
                  .type = ft::kFloat,
                  .aliases = "MI",
                  .flags = "SWOgd",
                  .char_case = "Aa",
                  .sql = "MI.LNG",
                  .caption = "Miejsce - długość geograficzna"_w,
                  .description = "Długość geograficzna miejsca instalacji - tylko gdy wpisana."_w});
    AddEtapCols(view, "INS");
    AddProjektCols(view);
}

}  // namespace orvix
