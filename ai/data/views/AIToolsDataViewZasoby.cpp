#include "ai/data/views/AIToolsDataViewZasoby.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIDataViewUnitTexts.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// Until the first use cuts them to the configured length.
constexpr int kZasobyTextCut = 500;
constexpr std::string_view kUwagiZasobu = "Uwagi - opis zasobu wpisany w formatce zasobu.";
constexpr std::string_view kUwagiRezerwacji = "Uwagi do rezerwacji wpisane przez operatora.";
constexpr std::string_view kUwagiNaglowka = "Uwagi do rezerwacji (nagłówka) wpisane przez operatora."_w;
// Time progress by the database clock; a reservation that has ended is 100 before its length is
// divided, so one of zero length never divides by zero.
constexpr std::string_view kPostepSQL =
    "(CAST(CASE WHEN ZR.DATAKONIEC <= CURRENT_TIMESTAMP THEN 100 WHEN ZR.DATASTART > CURRENT_TIMESTAMP THEN 0 "
    "ELSE 100 * (CURRENT_TIMESTAMP - ZR.DATASTART) / (ZR.DATAKONIEC - ZR.DATASTART) END AS INTEGER))";

void RegisterZasoby(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "zasoby", "Zasoby",
        "zasób;zasoby;sala;sale;samochód;samochody;sprzęt;urządzenie do rezerwacji;pracownik do rezerwacji;zasoby "
        "osobowe;lista zasobów;co można zarezerwować"_w,
        "Kartoteka zasobów, które można rezerwować (sale, samochody, sprzęt, osoby). Wiersz = jeden zasób: nazwa, "
        "typ, pojemność (ile sztuk można zarezerwować naraz), czy to zasób osobowy, operator powiązany. Rezerwacje są "
        "w widoku \"zasobyrezerwacje\" (nagłówki) i \"zasobyrezerwacjedetail\" (zasób w terminie) - łącz po "
        "zasobyrezerwacjedetail.IDZASOBU = ID. Czy zasób jest wolny w danym terminie, sprawdza narzędzie "
        "resource_check_availability."_w,
        "ZASOBY", "Z", "Z.USUNIETY = 0", "Z.NAZWA", "zas0");
    v.SetExportRight("zas20");
    v.SetPermissionWhere(SQLPrivileges::Where, 57, "Z", 0);
    v.AddTable("OPERATOR", "OD", "OD.ID = Z.IDOPERATORA", true, true, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = Z.IDMODYFIKUJACEGO", true, true, "");
    v.AddTable("OPERATOR", "OP", "OP.ID = Z.IDPOWIAZANY", false, false, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = Z.IDTYPU", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator zasobu."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 100,
               .flags = "SWOGD",
               .char_case = "AA",
               .caption = "Nazwa",
               .description = "Nazwa zasobu, unikalna w programie."});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID typu",
               .description = "Surowy identyfikator typu zasobu ze słownika."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Typ zasobu",
               .description = "Typ zasobu ze słownika użytkownika (np. sala, samochód)."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Pojemność"_w,
               .description = "Ile sztuk zasobu można zarezerwować w tym samym czasie. Prawie zawsze 1 - wtedy "
                              "każda nakładająca się rezerwacja oznacza zajęty zasób. Zasób osobowy ma zawsze 1."_w});
    AddCol(v, {.key = "OSOBA",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Zasób osobowy"_w,
               .description = "Czy zasobem jest osoba (0 = nie, 1 = tak).",
               .allowed_values = "0,1"});
    AddCol(v, {.key = "IDPOWIAZANY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora powiązanego"_w,
               .description = "Surowe ID operatora, do którego przypisany jest zasób (np. jego samochód) - od "
                              "tego zależy, kto widzi zasób. Żeby pokazać \"moje zasoby\", pobierz własne ID "
                              "narzędziem user_get_info i filtruj IDPOWIAZANY = (to ID). Wartość <= 0 = zasób "
                              "nieprzypisany, widoczny dla wszystkich."_w});
    AddCol(v, {.key = "POWIAZANY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OP",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "OP.IMIE || ' ' || OP.NAZWISKO",
               .caption = "Operator powiązany"_w,
               .description = "Operator, do którego przypisany jest zasób. Filtr \"eq\" wymaga DOKŁADNIE formy "
                              "\"Imię Nazwisko\"; w razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "Czy zasób jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też "
                              "archiwalne (inaczej niż program) - przy pytaniu o bieżące dołóż ARC = 0. "
                              "Archiwalnych zasobów nie da się już rezerwować."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("Z.UWAGI", kZasobyTextCut, false),
               .caption = "Uwagi",
               .description = "Uwagi - opis zasobu wpisany w formatce zasobu."});
    AddCol(v, {.key = "LAT",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Szerokość geograficzna"_w,
               .description = "Szerokość geograficzna zasobu - tylko gdy wpisana."_w});
    AddCol(v, {.key = "LNG",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .caption = "Długość geograficzna"_w,
               .description = "Długość geograficzna zasobu - tylko gdy wpisana."_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wprowadzającego"_w,
               .description = "Surowe ID operatora, który WPISAŁ zasób - to nie jest operator powiązany."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał zasób."_w});
    AddCol(v, {.key = "MODYFIKUJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Modyfikujący"_w,
               .description = "Operator, który ostatnio zmienił zasób."_w});
    AddCol(v, {.key = "DATAUTWORZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data utworzenia",
               .description = "Kiedy zasób wpisano do programu."_w});
    AddCol(v, {.key = "DATAMODYFIKACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy zasób ostatnio zmieniono."_w});
    v.AddLinkColumn("57", "ID");
    AddSearchCol(v, {"NAZWA", "TYP"}, "AA");
    v.SetLabelColumn("NAZWA");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kUwagiZasobu, "Z.UWAGI");
    });
}

void RegisterZasobyRezerwacje(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "zasobyrezerwacje", "Rezerwacje zasobów"_w,
        "rezerwacja;rezerwacje;rezerwacje zasobów;rezerwacja sali;rezerwacja samochodu;kto zarezerwował;moje "
        "rezerwacje;zatwierdzone rezerwacje;niezatwierdzone rezerwacje;anulowane rezerwacje;terminarz zasobów"_w,
        "Rezerwacje zasobów - nagłówki. Wiersz = jedna rezerwacja: termin od-do, status, rezerwujący, kontrahent i "
        "osoba, projekt/etap, lista zarezerwowanych zasobów. Jedna rezerwacja może obejmować kilka zasobów - "
        "pojedynczy zasób w terminie (do zajętości, godzin i kolizji) jest w widoku \"zasobyrezerwacjedetail\" (łącz "
        "po IDREZERWACJI = ID). Rezerwacje zachodzące na okres OD-DO: DATASTART < DO i DATAKONIEC > OD."_w,
        "ZASOBYREZERWACJE", "ZR", "ZR.USUNIETY = 0", "ZR.DATASTART DESC", "zas0");
    v.SetExportRight("zas12");
    v.SetPermissionWhere(SQLPrivileges::Where, 58, "ZR", 0);
    v.AddTable("OPERATOR", "RE", "RE.ID = ZR.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "OD", "OD.ID = ZR.IDDODAJACEGO", false, false, "");
    v.AddTable("OPERATOR", "OM", "OM.ID = ZR.IDMODYFIKUJACEGO", false, false, "");
    v.AddTable("KONTRAHENT", "K", "K.ID = ZR.IDKONTRAHENTA", false, false, "");
    v.AddTable("KONTAKTY", "KO", "KO.ID = ZR.IDADRESATA", false, false, "");
    AddEtapTables(v, "ZR");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "IE");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator rezerwacji."_w});
    AddCol(v, {.key = "NAZWAREZERWACJI",
               .type = ft::kString,
               .max_length = 160,
               .aliases = "RE",
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(FN_DT_FORMATDATETIME('dd.mm.yyyy hh:nn', ZR.DATASTART) || ' - ' || "
                      "FN_DT_FORMATDATETIME('dd.mm.yyyy hh:nn', ZR.DATAKONIEC) || ' (' || COALESCE(RE.IMIE || ' ' || "
                      "RE.NAZWISKO, '') || ')')",
               .caption = "Rezerwacja",
               .description = "Opis rezerwacji jak w programie: \"od - do (rezerwujący)\"."_w});
    AddCol(v, {.key = "DATASTART",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Początek"_w,
               .description = "Początek rezerwacji (data i godzina)."_w});
    AddCol(v, {.key = "DATAKONIEC",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Koniec",
               .description = "Koniec rezerwacji (data i godzina). Rezerwacja zachodzi na okres OD-DO, gdy "
                              "DATASTART < DO i DATAKONIEC > OD (stykające się końcami nie kolidują)."_w});
    AddCol(v, {.key = "GODZIN",
               .type = ft::kFloat,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "(ROUND((ZR.DATAKONIEC - ZR.DATASTART) * 24, 2))",
               .caption = "Czas trwania (godz.)",
               .description = "Długość CAŁEJ rezerwacji w godzinach - nie przycięta do okresu z pytania."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Status",
               .description = "Status rezerwacji: 0 = nie zatwierdzona (wstępna, tak powstaje każda nowa), 1 = "
                              "zatwierdzona (zasób faktycznie zajęty), 2 = anulowana. Zajętość zasobu liczą statusy "
                              "0 i 1 - anulowana nie blokuje."_w,
               .allowed_values = "0=nie zatwierdzona,1=zatwierdzona,2=anulowana"});
    AddCol(v, {.key = "POSTEP",
               .type = ft::kInteger,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = kPostepSQL,
               .caption = "Postęp (%)"_w,
               .description = "Postęp czasowy na teraz: 0 = jeszcze się nie zaczęła, 100 = już minęła, pomiędzy = "
                              "trwa. Liczony z zegara, niezależnie od statusu."_w});
    AddCol(v, {.key = "LICZBAPOZYCJI",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZR.ILOSC",
               .caption = "Liczba pozycji",
               .description = "Ile różnych zasobów obejmuje rezerwacja (liczba pozycji). To NIE jest ilość zasobu "
                              "- ta jest w widoku \"zasobyrezerwacjedetail\" (ILOSC)."_w});
    AddCol(v, {.key = "ZASOBY",
               .type = ft::kString,
               .max_length = 1000,
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(SELECT CAST(SUBSTRING(LIST(ZL.NAZWA, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM "
                      "ZASOBYREZERWACJEDETAIL ZRL JOIN ZASOBY ZL ON ZL.ID = ZRL.IDZASOBU WHERE ZRL.USUNIETY = 0 AND "
                      "ZRL.IDREZERWACJI = ZR.ID)",
               .caption = "Zasoby",
               .description = "Nazwy zarezerwowanych zasobów, po przecinku (przycięte do 1000 znaków). Do filtra "
                              "po konkretnym zasobie używaj IDZASOBU."_w});
    AddCol(v, {.key = "IDZASOBU",
               .type = ft::kInteger,
               .flags = "sWogd",
               .char_case = "Aa",
               .sql = "(EXISTS (SELECT 0 FROM ZASOBYREZERWACJEDETAIL ZRX WHERE ZRX.IDREZERWACJI = ZR.ID AND "
                      "ZRX.USUNIETY = 0 AND ZRX.IDZASOBU = #PARAM#))",
               .caption = "Zawiera zasób (filtr)"_w,
               .description = "Filtr \"rezerwacje danego zasobu\": podaj ID zasobu (widok \"zasoby\"), a widok "
                              "zwróci rezerwacje, które go obejmują. Dozwolony wyłącznie operator \"eq\"; pole nie "
                              "wraca w wyniku."_w,
               .allowed_ops = AIDataOpBit(aoEq)});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID rezerwującego"_w,
               .description = "Surowe ID operatora, NA KTÓREGO jest rezerwacja (rezerwujący) - od tego zależy, "
                              "kto ją widzi. Żeby pokazać \"moje rezerwacje\", pobierz własne ID narzędziem "
                              "user_get_info i filtruj IDOPERATORA = (to ID). Kto rezerwację wpisał, mówi "
                              "IDDODAJACEGO."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "RE",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "RE.IMIE || ' ' || RE.NAZWISKO",
               .caption = "Rezerwujący"_w,
               .description = "Operator, na którego jest rezerwacja. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię "
                              "Nazwisko\"; w razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "IDDODAJACEGO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID wprowadzającego"_w,
               .description = "Surowe ID operatora, który WPISAŁ rezerwację - może być inny niż rezerwujący."_w});
    AddCol(v, {.key = "DODAJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OD.IMIE || ' ' || OD.NAZWISKO",
               .caption = "Wprowadzający"_w,
               .description = "Operator, który wpisał rezerwację."_w});
    AddCol(v, {.key = "MODYFIKUJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "OM",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "OM.IMIE || ' ' || OM.NAZWISKO",
               .caption = "Modyfikujący"_w,
               .description = "Operator, który ostatnio zmienił rezerwację (także jej status)."_w});
    AddCol(v, {.key = "DATAUTWORZENIA",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data utworzenia",
               .description = "Kiedy rezerwację wpisano do programu."_w});
    AddCol(v, {.key = "DATAMODYFIKACJI",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy rezerwację ostatnio zmieniono (także status)."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta, dla którego jest rezerwacja - filtruj po NIM, "
                              "nie po nazwie. Wartość <= 0 = rezerwacja bez kontrahenta."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta rezerwacji."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa kontrahenta rezerwacji.");
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta rezerwacji."_w});
    AddCol(v, {.key = "IDADRESATA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID osoby kontaktowej",
               .description = "Surowy identyfikator osoby kontaktowej rezerwacji."});
    AddCol(v, {.key = "KONTAKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KO.KONTAKT",
               .caption = "Osoba kontaktowa",
               .description = "Osoba po stronie klienta, której dotyczy rezerwacja."_w});
    AddEtapCols(v, "ZR");
    AddProjektCols(v);
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZR.UWAGI", kZasobyTextCut, false),
               .caption = "Uwagi",
               .description = "Uwagi do rezerwacji wpisane przez operatora."});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalna",
               .description = "Czy rezerwacja jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też "
                              "archiwalne (inaczej niż program) - przy pytaniu o bieżące dołóż ARC = 0. UWAGA: "
                              "archiwalna rezerwacja o statusie 0 lub 1 NADAL blokuje zasób (program przy "
                              "sprawdzaniu dostępności archiwum nie pomija)."_w,
               .allowed_values = "0,1"});
    v.AddLinkColumn("58", "ID");
    AddSearchCol(v, {"ZASOBY", "KONTRAHENTSKROTNAZWY", "KONTRAHENTPELNANAZWA", "KONTAKT", "UWAGI"}, "Aa");
    v.SetLabelColumn("NAZWAREZERWACJI");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kUwagiRezerwacji, "ZR.UWAGI");
        AIDataPrepareEtapColumn(view, context);
    });
}

void RegisterZasobyRezerwacjeDetail(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "zasobyrezerwacjedetail", "Pozycje rezerwacji zasobów"_w,
        "pozycja rezerwacji;zajętość zasobu;obłożenie;wykorzystanie zasobu;kto zajmował;ile godzin;kolizje "
        "rezerwacji;konflikt rezerwacji;grafik zasobu;plan zasobów"_w,
        "Pozycje rezerwacji - wiersz = jeden zasób zarezerwowany w jednym terminie (rezerwacja kilku zasobów = kilka "
        "wierszy o wspólnym IDREZERWACJI). Do pytań o zajętość, wykorzystanie i godziny per zasób oraz o kolizje "
        "(KOLIZJA). Liczbę rezerwacji daje count z \"distinct\":true po IDREZERWACJI. Pozycje zachodzące na okres "
        "OD-DO: DATASTART < DO i DATAKONIEC > OD. Czy zasób jest wolny w terminie, który dopiero planujesz, sprawdza "
        "narzędzie resource_check_availability."_w,
        "ZASOBYREZERWACJEDETAIL", "ZRD", "ZRD.USUNIETY = 0 AND ZR.USUNIETY = 0", "ZR.DATASTART DESC", "zas0");
    v.SetExportRight("zas12");
    // The rule of the lines reads the reservation (ZR) and the resource (Z), both always joined.
    v.SetPermissionWhere(SQLPrivileges::Where, 78, "ZRD", 0);
    v.AddTable("ZASOBYREZERWACJE", "ZR", "ZR.ID = ZRD.IDREZERWACJI", true, true, "");
    v.AddTable("ZASOBY", "Z", "Z.ID = ZRD.IDZASOBU", true, true, "");
    v.AddTable("SLOWNIK", "S1", "S1.ID = Z.IDTYPU", false, false, "Z");
    v.AddTable("OPERATOR", "RE", "RE.ID = ZR.IDOPERATORA", false, false, "ZR");
    v.AddTable("KONTRAHENT", "K", "K.ID = ZR.IDKONTRAHENTA", false, false, "ZR");
    v.AddTable("KONTAKTY", "KO", "KO.ID = ZR.IDADRESATA", false, false, "ZR");
    v.AddTable("INWESTYCJAETAP", "IE", "IE.ID = ZR.IDETAPU", false, false, "ZR");
    v.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny, unikalny identyfikator pozycji rezerwacji."_w});
    AddCol(v, {.key = "IDREZERWACJI",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID rezerwacji",
               .description = "Identyfikator rezerwacji (nagłówka) - to samo co ID w widoku \"zasobyrezerwacje\"."_w});
    AddCol(v, {.key = "IDZASOBU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID zasobu",
               .description = "Identyfikator zasobu - to samo co ID w widoku \"zasoby\". Filtruj po NIM, nie po "
                              "nazwie."});
    AddCol(v, {.key = "ZASOB",
               .type = ft::kString,
               .max_length = 100,
               .aliases = "Z",
               .flags = "SWOGD",
               .char_case = "AA",
               .sql = "Z.NAZWA",
               .caption = "Zasób"_w,
               .description = "Nazwa zarezerwowanego zasobu."});
    AddCol(v, {.key = "TYPZASOBU",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "S1",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "S1.NAZWA",
               .caption = "Typ zasobu",
               .description = "Typ zasobu ze słownika użytkownika."_w});
    AddCol(v, {.key = "OSOBA",
               .type = ft::kBoolean,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.OSOBA",
               .caption = "Zasób osobowy"_w,
               .description = "Czy zasobem jest osoba (0 = nie, 1 = tak).",
               .allowed_values = "0,1"});
    AddCol(v, {.key = "POJEMNOSC",
               .type = ft::kInteger,
               .aliases = "Z",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "Z.ILOSC",
               .caption = "Pojemność zasobu"_w,
               .description = "Ile sztuk zasobu można zarezerwować naraz (dana z kartoteki zasobu)."_w});
    AddCol(v, {.key = "ILOSC",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ile sztuk zasobu obejmuje ta pozycja (zwykle 1)."});
    AddCol(v, {.key = "PROCENT",
               .type = ft::kFloat,
               .aliases = "Z",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "(CASE WHEN Z.ILOSC <> 0 THEN 100.0 * ZRD.ILOSC / Z.ILOSC END)",
               .caption = "Procent zasobu",
               .description = "Jaką część pojemności zasobu zajmuje pozycja (jak kolumna \"%\" w rejestrze)."_w});
    AddCol(v, {.key = "DATASTART",
               .type = ft::kDateTime,
               .aliases = "ZR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZR.DATASTART",
               .caption = "Początek"_w,
               .description = "Początek rezerwacji (data i godzina)."_w});
    AddCol(v, {.key = "DATAKONIEC",
               .type = ft::kDateTime,
               .aliases = "ZR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZR.DATAKONIEC",
               .caption = "Koniec",
               .description = "Koniec rezerwacji (data i godzina). Pozycja zachodzi na okres OD-DO, gdy DATASTART "
                              "< DO i DATAKONIEC > OD (stykające się końcami nie kolidują)."_w});
    AddCol(v, {.key = "GODZIN",
               .type = ft::kFloat,
               .aliases = "ZR",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = "(ROUND((ZR.DATAKONIEC - ZR.DATASTART) * 24, 2))",
               .caption = "Czas trwania (godz.)",
               .description = "Długość CAŁEJ rezerwacji w godzinach - nie przycięta do okresu z pytania: "
                              "rezerwacja przechodząca przez granicę okresu wlicza się w całości. Suma GODZIN po "
                              "ZASOB to czas zajęcia zasobu (bez mnożenia przez ILOSC)."_w});
    AddCol(v, {.key = "STATUS",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "ZR.STATUS",
               .caption = "Status",
               .description = "Status rezerwacji: 0 = nie zatwierdzona (wstępna, tak powstaje każda nowa), 1 = "
                              "zatwierdzona (zasób faktycznie zajęty), 2 = anulowana. Zajętość zasobu liczą statusy "
                              "0 i 1 - anulowana nie blokuje."_w,
               .allowed_values = "0=nie zatwierdzona,1=zatwierdzona,2=anulowana"});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .aliases = "ZR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZR.ARC",
               .caption = "Archiwalna",
               .description = "Czy rezerwacja jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też "
                              "archiwalne (inaczej niż program) - przy pytaniu o bieżące dołóż ARC = 0. UWAGA: "
                              "archiwalna rezerwacja o statusie 0 lub 1 NADAL blokuje zasób (program przy "
                              "sprawdzaniu dostępności archiwum nie pomija)."_w,
               .allowed_values = "0,1"});
    AddCol(v, {.key = "DOSTEPNEZATWIERDZONE",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "((SELECT P.ODOSTEPNEZATWIERDZONE FROM SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, "
                      "ZR.DATAKONIEC) P))",
               .caption = "Dostępne (zatwierdzone)"_w,
               .description = "Ile sztuk zasobu zostaje wolnych w terminie tej rezerwacji, licząc tylko INNE "
                              "rezerwacje zatwierdzone (najgorszy moment w przedziale). Mniej niż ILOSC = tej "
                              "rezerwacji nie da się zatwierdzić. Liczone procedurą dla każdego wiersza (ok. 1 ms "
                              "na wiersz) - filtrując po tej kolumnie ZAWSZE zawęź też okres "
                              "(DATASTART/DATAKONIEC) i zasób."_w});
    AddCol(v, {.key = "DOSTEPNERAZEM",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "((SELECT P.ODOSTEPNECALKOWITE FROM SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, "
                      "ZR.DATAKONIEC) P))",
               .caption = "Dostępne (razem)"_w,
               .description = "Jak DOSTEPNEZATWIERDZONE, ale licząc też inne rezerwacje nie zatwierdzone. Liczone "
                              "procedurą dla każdego wiersza (ok. 1 ms na wiersz) - filtrując po tej kolumnie "
                              "ZAWSZE zawęź też okres (DATASTART/DATAKONIEC) i zasób."_w});
    AddCol(v, {.key = "KOLIZJA",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWogd",
               .char_case = "Aa",
               .sql = "(CASE WHEN ZR.STATUS IN (0, 1) THEN (SELECT CASE WHEN ZRD.ILOSC > P.OILOSCZASOBU THEN 3 WHEN "
                      "ZRD.ILOSC > P.ODOSTEPNEZATWIERDZONE THEN 2 WHEN ZRD.ILOSC > P.ODOSTEPNECALKOWITE THEN 1 ELSE 0 "
                      "END FROM SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, ZR.DATAKONIEC) P) END)",
               .caption = "Kolizja",
               .description = "Wynik sprawdzenia tej pozycji z innymi rezerwacjami tego zasobu w JEJ terminie (to "
                              "samo co okno \"Sprawdź rezerwacje\"): 0 = brak kolizji, 1 = koliduje tylko z "
                              "niezatwierdzonymi (ostrzeżenie), 2 = koliduje z zatwierdzonymi (nie da się "
                              "zatwierdzić), 3 = ilość większa niż pojemność zasobu. Puste dla anulowanych. Liczone "
                              "procedurą dla każdego wiersza (ok. 1 ms na wiersz) - filtrując po tej kolumnie "
                              "ZAWSZE zawęź też okres (DATASTART/DATAKONIEC) i zasób."_w,
               .allowed_values = "0=brak,1=z niezatwierdzonymi,2=z zatwierdzonymi,3=ponad pojemność"_w});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZR.IDOPERATORA",
               .caption = "ID rezerwującego"_w,
               .description = "Surowe ID operatora, na którego jest rezerwacja. Żeby pokazać \"moje rezerwacje\", "
                              "pobierz własne ID narzędziem user_get_info i filtruj IDOPERATORA = (to ID)."_w});
    AddCol(v, {.key = "REZERWUJACY",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "RE",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "RE.IMIE || ' ' || RE.NAZWISKO",
               .caption = "Rezerwujący"_w,
               .description = "Operator, na którego jest rezerwacja. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię "
                              "Nazwisko\"; w razie wątpliwości użyj \"contains\" po nazwisku."_w});
    AddCol(v, {.key = "IDKONTRAHENTA",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZR.IDKONTRAHENTA",
               .caption = "ID kontrahenta",
               .description = "Surowy identyfikator kontrahenta rezerwacji. Wartość <= 0 = bez kontrahenta."_w});
    AddCol(v, {.key = "KONTRAHENTSKROTNAZWY",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.SKROTNAZWY",
               .caption = "Kontrahent - skrót nazwy"_w,
               .description = "Skrót nazwy kontrahenta rezerwacji."_w});
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGd", "Kontrahent", "Nazwa kontrahenta rezerwacji.");
    AddCol(v, {.key = "KONTRAHENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "K",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "K.PELNANAZWA",
               .caption = "Kontrahent (pełna nazwa)"_w,
               .description = "Pełna nazwa kontrahenta rezerwacji."_w});
    AddCol(v, {.key = "KONTAKT",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "KO",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "KO.KONTAKT",
               .caption = "Osoba kontaktowa",
               .description = "Osoba po stronie klienta, której dotyczy rezerwacja."_w});
    AddCol(v, {.key = "IDETAPU",
               .type = ft::kInteger,
               .aliases = "ZR",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "ZR.IDETAPU",
               .caption = "ID etapu projektu",
               .description = "Identyfikator etapu projektu powiązanego z rezerwacją."_w});
    AddCol(v, {.key = "PROJEKT",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "I",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "I.NAZWA",
               .caption = "Projekt",
               .description = "Nazwa projektu powiązanego z rezerwacją (przez etap)."_w});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .aliases = "ZR",
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("ZR.UWAGI", kZasobyTextCut, false),
               .caption = "Uwagi",
               .description = "Uwagi do rezerwacji (nagłówka) wpisane przez operatora."_w});
    // A line opens its reservation.
    v.AddLinkColumn("58", "IDREZERWACJI");
    AddSearchCol(v, {"ZASOB", "KONTRAHENTSKROTNAZWY", "KONTRAHENTPELNANAZWA", "KONTAKT"}, "Aa");
    v.SetLabelColumn("ZASOB");
    v.SetPrepareProc([](TAIDataView& view, const IKontekstOperatora& context) {
        AIDataCutTextColumn(view, context, "UWAGI", false, kUwagiNaglowka, "ZR.UWAGI");
    });
}

}  // namespace

void RegisterZasobyViews(TAIDataViewRegistry& registry) {
    RegisterZasoby(registry);
    RegisterZasobyRezerwacje(registry);
    RegisterZasobyRezerwacjeDetail(registry);
}

}  // namespace orvix
