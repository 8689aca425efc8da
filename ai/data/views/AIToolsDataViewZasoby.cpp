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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator zasobu."_w);
    AddCol(v, "NAZWA", ft::kString, 100, "", "SWOGD", "", "AA", "", "", "Nazwa", "Nazwa zasobu, unikalna w programie.");
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID typu",
           "Surowy identyfikator typu zasobu ze słownika."_w);
    AddCol(v, "TYP", ft::kString, 80, "S1", "SWOGD", "", "AA", "", "S1.NAZWA", "Typ zasobu",
           "Typ zasobu ze słownika użytkownika (np. sala, samochód)."_w);
    AddCol(v, "ILOSC", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Pojemność"_w,
           "Ile sztuk zasobu można zarezerwować w tym samym czasie. Prawie zawsze 1 - wtedy każda nakładająca się "
           "rezerwacja oznacza zajęty zasób. Zasób osobowy ma zawsze 1."_w);
    AddCol(v, "OSOBA", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Zasób osobowy"_w,
           "Czy zasobem jest osoba (0 = nie, 1 = tak).", "0,1");
    AddCol(v, "IDPOWIAZANY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora powiązanego"_w,
           "Surowe ID operatora, do którego przypisany jest zasób (np. jego samochód) - od tego zależy, kto widzi "
           "zasób. Żeby pokazać \"moje zasoby\", pobierz własne ID narzędziem user_get_info i filtruj IDPOWIAZANY = "
           "(to ID). Wartość <= 0 = zasób nieprzypisany, widoczny dla wszystkich."_w);
    AddCol(v, "POWIAZANY", ft::kString, 121, "OP", "SWOGD", "", "Aa", "", "OP.IMIE || ' ' || OP.NAZWISKO",
           "Operator powiązany"_w,
           "Operator, do którego przypisany jest zasób. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; w "
           "razie wątpliwości użyj \"contains\" po nazwisku."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGD", "", "Aa", "", "", "Archiwalny",
           "Czy zasób jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też archiwalne (inaczej niż "
           "program) - przy pytaniu o bieżące dołóż ARC = 0. Archiwalnych zasobów nie da się już rezerwować."_w,
           "0,1");
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("Z.UWAGI", kZasobyTextCut, false),
           "Uwagi", "Uwagi - opis zasobu wpisany w formatce zasobu.");
    AddCol(v, "LAT", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", "", "Szerokość geograficzna"_w,
           "Szerokość geograficzna zasobu - tylko gdy wpisana."_w);
    AddCol(v, "LNG", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", "", "Długość geograficzna"_w,
           "Długość geograficzna zasobu - tylko gdy wpisana."_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wprowadzającego"_w,
           "Surowe ID operatora, który WPISAŁ zasób - to nie jest operator powiązany."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Wprowadzający"_w, "Operator, który wpisał zasób."_w);
    AddCol(v, "MODYFIKUJACY", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Modyfikujący"_w, "Operator, który ostatnio zmienił zasób."_w);
    AddCol(v, "DATAUTWORZENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data utworzenia",
           "Kiedy zasób wpisano do programu."_w);
    AddCol(v, "DATAMODYFIKACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy zasób ostatnio zmieniono."_w);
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator rezerwacji."_w);
    AddCol(v, "NAZWAREZERWACJI", ft::kString, 160, "RE", "SWogd", "", "Aa", "",
           "(FN_DT_FORMATDATETIME('dd.mm.yyyy hh:nn', ZR.DATASTART) || ' - ' || FN_DT_FORMATDATETIME('dd.mm.yyyy "
           "hh:nn', ZR.DATAKONIEC) || ' (' || COALESCE(RE.IMIE || ' ' || RE.NAZWISKO, '') || ')')",
           "Rezerwacja", "Opis rezerwacji jak w programie: \"od - do (rezerwujący)\"."_w);
    AddCol(v, "DATASTART", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Początek"_w,
           "Początek rezerwacji (data i godzina)."_w);
    AddCol(v, "DATAKONIEC", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Koniec",
           "Koniec rezerwacji (data i godzina). Rezerwacja zachodzi na okres OD-DO, gdy DATASTART < DO i DATAKONIEC > "
           "OD (stykające się końcami nie kolidują)."_w);
    AddCol(v, "GODZIN", ft::kFloat, 0, "", "SWOgd", "", "Aa", "", "(ROUND((ZR.DATAKONIEC - ZR.DATASTART) * 24, 2))",
           "Czas trwania (godz.)", "Długość CAŁEJ rezerwacji w godzinach - nie przycięta do okresu z pytania."_w);
    AddCol(v, "STATUS", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Status",
           "Status rezerwacji: 0 = nie zatwierdzona (wstępna, tak powstaje każda nowa), 1 = zatwierdzona (zasób "
           "faktycznie zajęty), 2 = anulowana. Zajętość zasobu liczą statusy 0 i 1 - anulowana nie blokuje."_w,
           "0=nie zatwierdzona,1=zatwierdzona,2=anulowana");
    AddCol(v, "POSTEP", ft::kInteger, 0, "", "SWOgd", "", "Aa", "", kPostepSQL, "Postęp (%)"_w,
           "Postęp czasowy na teraz: 0 = jeszcze się nie zaczęła, 100 = już minęła, pomiędzy = trwa. Liczony z "
           "zegara, niezależnie od statusu."_w);
    AddCol(v, "LICZBAPOZYCJI", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "ZR.ILOSC", "Liczba pozycji",
           "Ile różnych zasobów obejmuje rezerwacja (liczba pozycji). To NIE jest ilość zasobu - ta jest w widoku "
           "\"zasobyrezerwacjedetail\" (ILOSC)."_w);
    AddCol(v, "ZASOBY", ft::kString, 1000, "", "SWogd", "", "Aa", "",
           "(SELECT CAST(SUBSTRING(LIST(ZL.NAZWA, ', ') FROM 1 FOR 1000) AS VARCHAR(1000)) FROM ZASOBYREZERWACJEDETAIL "
           "ZRL JOIN ZASOBY ZL ON ZL.ID = ZRL.IDZASOBU WHERE ZRL.USUNIETY = 0 AND ZRL.IDREZERWACJI = ZR.ID)",
           "Zasoby",
           "Nazwy zarezerwowanych zasobów, po przecinku (przycięte do 1000 znaków). Do filtra po konkretnym zasobie "
           "używaj IDZASOBU."_w);
    AddCol(v, "IDZASOBU", ft::kInteger, 0, "", "sWogd", "", "Aa", "",
           "(EXISTS (SELECT 0 FROM ZASOBYREZERWACJEDETAIL ZRX WHERE ZRX.IDREZERWACJI = ZR.ID AND ZRX.USUNIETY = 0 AND "
           "ZRX.IDZASOBU = #PARAM#))",
           "Zawiera zasób (filtr)"_w,
           "Filtr \"rezerwacje danego zasobu\": podaj ID zasobu (widok \"zasoby\"), a widok zwróci rezerwacje, które "
           "go obejmują. Dozwolony wyłącznie operator \"eq\"; pole nie wraca w wyniku."_w,
           "", AIDataOpBit(aoEq));
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID rezerwującego"_w,
           "Surowe ID operatora, NA KTÓREGO jest rezerwacja (rezerwujący) - od tego zależy, kto ją widzi. Żeby "
           "pokazać \"moje rezerwacje\", pobierz własne ID narzędziem user_get_info i filtruj IDOPERATORA = (to ID). "
           "Kto rezerwację wpisał, mówi IDDODAJACEGO."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "RE", "SWOGD", "", "Aa", "", "RE.IMIE || ' ' || RE.NAZWISKO",
           "Rezerwujący"_w,
           "Operator, na którego jest rezerwacja. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; w razie "
           "wątpliwości użyj \"contains\" po nazwisku."_w);
    AddCol(v, "IDDODAJACEGO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID wprowadzającego"_w,
           "Surowe ID operatora, który WPISAŁ rezerwację - może być inny niż rezerwujący."_w);
    AddCol(v, "DODAJACY", ft::kString, 121, "OD", "SWOGd", "", "Aa", "", "OD.IMIE || ' ' || OD.NAZWISKO",
           "Wprowadzający"_w, "Operator, który wpisał rezerwację."_w);
    AddCol(v, "MODYFIKUJACY", ft::kString, 121, "OM", "SWOGd", "", "Aa", "", "OM.IMIE || ' ' || OM.NAZWISKO",
           "Modyfikujący"_w, "Operator, który ostatnio zmienił rezerwację (także jej status)."_w);
    AddCol(v, "DATAUTWORZENIA", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data utworzenia",
           "Kiedy rezerwację wpisano do programu."_w);
    AddCol(v, "DATAMODYFIKACJI", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data modyfikacji",
           "Kiedy rezerwację ostatnio zmieniono (także status)."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID kontrahenta",
           "Surowy identyfikator kontrahenta, dla którego jest rezerwacja - filtruj po NIM, nie po nazwie. Wartość <= "
           "0 = rezerwacja bez kontrahenta."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta rezerwacji."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa kontrahenta rezerwacji.");
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "K", "SWOGd", "", "AA", "", "K.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta rezerwacji."_w);
    AddCol(v, "IDADRESATA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID osoby kontaktowej",
           "Surowy identyfikator osoby kontaktowej rezerwacji.");
    AddCol(v, "KONTAKT", ft::kString, 80, "KO", "SWOGd", "", "AA", "", "KO.KONTAKT", "Osoba kontaktowa",
           "Osoba po stronie klienta, której dotyczy rezerwacja."_w);
    AddEtapCols(v, "ZR");
    AddProjektCols(v);
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("ZR.UWAGI", kZasobyTextCut, false),
           "Uwagi", "Uwagi do rezerwacji wpisane przez operatora.");
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalna",
           "Czy rezerwacja jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też archiwalne (inaczej niż "
           "program) - przy pytaniu o bieżące dołóż ARC = 0. UWAGA: archiwalna rezerwacja o statusie 0 lub 1 NADAL "
           "blokuje zasób (program przy sprawdzaniu dostępności archiwum nie pomija)."_w,
           "0,1");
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny, unikalny identyfikator pozycji rezerwacji."_w);
    AddCol(v, "IDREZERWACJI", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID rezerwacji",
           "Identyfikator rezerwacji (nagłówka) - to samo co ID w widoku \"zasobyrezerwacje\"."_w);
    AddCol(v, "IDZASOBU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID zasobu",
           "Identyfikator zasobu - to samo co ID w widoku \"zasoby\". Filtruj po NIM, nie po nazwie.");
    AddCol(v, "ZASOB", ft::kString, 100, "Z", "SWOGD", "", "AA", "", "Z.NAZWA", "Zasób"_w,
           "Nazwa zarezerwowanego zasobu.");
    AddCol(v, "TYPZASOBU", ft::kString, 80, "S1", "SWOGd", "", "AA", "", "S1.NAZWA", "Typ zasobu",
           "Typ zasobu ze słownika użytkownika."_w);
    AddCol(v, "OSOBA", ft::kBoolean, 0, "Z", "SWOGd", "", "Aa", "", "Z.OSOBA", "Zasób osobowy"_w,
           "Czy zasobem jest osoba (0 = nie, 1 = tak).", "0,1");
    AddCol(v, "POJEMNOSC", ft::kInteger, 0, "Z", "SWOGd", "", "Aa", "", "Z.ILOSC", "Pojemność zasobu"_w,
           "Ile sztuk zasobu można zarezerwować naraz (dana z kartoteki zasobu)."_w);
    AddCol(v, "ILOSC", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Ilość"_w,
           "Ile sztuk zasobu obejmuje ta pozycja (zwykle 1).");
    AddCol(v, "PROCENT", ft::kFloat, 0, "Z", "SWOgd", "", "Aa", "",
           "(CASE WHEN Z.ILOSC <> 0 THEN 100.0 * ZRD.ILOSC / Z.ILOSC END)", "Procent zasobu",
           "Jaką część pojemności zasobu zajmuje pozycja (jak kolumna \"%\" w rejestrze)."_w);
    AddCol(v, "DATASTART", ft::kDateTime, 0, "ZR", "SWOGD", "", "Aa", "", "ZR.DATASTART", "Początek"_w,
           "Początek rezerwacji (data i godzina)."_w);
    AddCol(v, "DATAKONIEC", ft::kDateTime, 0, "ZR", "SWOGD", "", "Aa", "", "ZR.DATAKONIEC", "Koniec",
           "Koniec rezerwacji (data i godzina). Pozycja zachodzi na okres OD-DO, gdy DATASTART < DO i DATAKONIEC > OD "
           "(stykające się końcami nie kolidują)."_w);
    AddCol(v, "GODZIN", ft::kFloat, 0, "ZR", "SWOgd", "", "Aa", "", "(ROUND((ZR.DATAKONIEC - ZR.DATASTART) * 24, 2))",
           "Czas trwania (godz.)",
           "Długość CAŁEJ rezerwacji w godzinach - nie przycięta do okresu z pytania: rezerwacja przechodząca przez "
           "granicę okresu wlicza się w całości. Suma GODZIN po ZASOB to czas zajęcia zasobu (bez mnożenia przez "
           "ILOSC)."_w);
    AddCol(v, "STATUS", ft::kInteger, 0, "ZR", "SWOGD", "", "Aa", "", "ZR.STATUS", "Status",
           "Status rezerwacji: 0 = nie zatwierdzona (wstępna, tak powstaje każda nowa), 1 = zatwierdzona (zasób "
           "faktycznie zajęty), 2 = anulowana. Zajętość zasobu liczą statusy 0 i 1 - anulowana nie blokuje."_w,
           "0=nie zatwierdzona,1=zatwierdzona,2=anulowana");
    AddCol(v, "ARC", ft::kBoolean, 0, "ZR", "SWOGd", "", "Aa", "", "ZR.ARC", "Archiwalna",
           "Czy rezerwacja jest w archiwum (0 = nie, 1 = tak). Widok domyślnie pokazuje też archiwalne (inaczej niż "
           "program) - przy pytaniu o bieżące dołóż ARC = 0. UWAGA: archiwalna rezerwacja o statusie 0 lub 1 NADAL "
           "blokuje zasób (program przy sprawdzaniu dostępności archiwum nie pomija)."_w,
           "0,1");
    AddCol(
        v, "DOSTEPNEZATWIERDZONE", ft::kInteger, 0, "ZR", "SWogd", "", "Aa", "",
        "((SELECT P.ODOSTEPNEZATWIERDZONE FROM SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, ZR.DATAKONIEC) P))",
        "Dostępne (zatwierdzone)"_w,
        "Ile sztuk zasobu zostaje wolnych w terminie tej rezerwacji, licząc tylko INNE rezerwacje zatwierdzone "
        "(najgorszy moment w przedziale). Mniej niż ILOSC = tej rezerwacji nie da się zatwierdzić. Liczone "
        "procedurą dla każdego wiersza (ok. 1 ms na wiersz) - filtrując po tej kolumnie ZAWSZE zawęź też okres "
        "(DATASTART/DATAKONIEC) i zasób."_w);
    AddCol(v, "DOSTEPNERAZEM", ft::kInteger, 0, "ZR", "SWogd", "", "Aa", "",
           "((SELECT P.ODOSTEPNECALKOWITE FROM SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, ZR.DATAKONIEC) P))",
           "Dostępne (razem)"_w,
           "Jak DOSTEPNEZATWIERDZONE, ale licząc też inne rezerwacje nie zatwierdzone. Liczone procedurą dla każdego "
           "wiersza (ok. 1 ms na wiersz) - filtrując po tej kolumnie ZAWSZE zawęź też okres (DATASTART/DATAKONIEC) i "
           "zasób."_w);
    AddCol(v, "KOLIZJA", ft::kInteger, 0, "ZR", "SWogd", "", "Aa", "",
           "(CASE WHEN ZR.STATUS IN (0, 1) THEN (SELECT CASE WHEN ZRD.ILOSC > P.OILOSCZASOBU THEN 3 WHEN ZRD.ILOSC > "
           "P.ODOSTEPNEZATWIERDZONE THEN 2 WHEN ZRD.ILOSC > P.ODOSTEPNECALKOWITE THEN 1 ELSE 0 END FROM "
           "SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, ZR.DATAKONIEC) P) END)",
           "Kolizja",
           "Wynik sprawdzenia tej pozycji z innymi rezerwacjami tego zasobu w JEJ terminie (to samo co okno \"Sprawdź "
           "rezerwacje\"): 0 = brak kolizji, 1 = koliduje tylko z niezatwierdzonymi (ostrzeżenie), 2 = koliduje z "
           "zatwierdzonymi (nie da się zatwierdzić), 3 = ilość większa niż pojemność zasobu. Puste dla anulowanych. "
           "Liczone procedurą dla każdego wiersza (ok. 1 ms na wiersz) - filtrując po tej kolumnie ZAWSZE zawęź też "
           "okres (DATASTART/DATAKONIEC) i zasób."_w,
           "0=brak,1=z niezatwierdzonymi,2=z zatwierdzonymi,3=ponad pojemność"_w);
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "ZR", "SWOGd", "", "Aa", "", "ZR.IDOPERATORA", "ID rezerwującego"_w,
           "Surowe ID operatora, na którego jest rezerwacja. Żeby pokazać \"moje rezerwacje\", pobierz własne ID "
           "narzędziem user_get_info i filtruj IDOPERATORA = (to ID)."_w);
    AddCol(v, "REZERWUJACY", ft::kString, 121, "RE", "SWOGD", "", "Aa", "", "RE.IMIE || ' ' || RE.NAZWISKO",
           "Rezerwujący"_w,
           "Operator, na którego jest rezerwacja. Filtr \"eq\" wymaga DOKŁADNIE formy \"Imię Nazwisko\"; w razie "
           "wątpliwości użyj \"contains\" po nazwisku."_w);
    AddCol(v, "IDKONTRAHENTA", ft::kInteger, 0, "ZR", "SWOGd", "", "Aa", "", "ZR.IDKONTRAHENTA", "ID kontrahenta",
           "Surowy identyfikator kontrahenta rezerwacji. Wartość <= 0 = bez kontrahenta."_w);
    AddCol(v, "KONTRAHENTSKROTNAZWY", ft::kString, 30, "K", "SWOGd", "", "AA", "", "K.SKROTNAZWY",
           "Kontrahent - skrót nazwy"_w, "Skrót nazwy kontrahenta rezerwacji."_w);
    AddKontrahentNameCol(v, "KONTRAHENT", "K", "SWOGd", "Kontrahent", "Nazwa kontrahenta rezerwacji.");
    AddCol(v, "KONTRAHENTPELNANAZWA", ft::kString, 250, "K", "SWOGd", "", "AA", "", "K.PELNANAZWA",
           "Kontrahent (pełna nazwa)"_w, "Pełna nazwa kontrahenta rezerwacji."_w);
    AddCol(v, "KONTAKT", ft::kString, 80, "KO", "SWOGd", "", "AA", "", "KO.KONTAKT", "Osoba kontaktowa",
           "Osoba po stronie klienta, której dotyczy rezerwacja."_w);
    AddCol(v, "IDETAPU", ft::kInteger, 0, "ZR", "SWOGd", "", "Aa", "", "ZR.IDETAPU", "ID etapu projektu",
           "Identyfikator etapu projektu powiązanego z rezerwacją."_w);
    AddCol(v, "PROJEKT", ft::kString, 250, "I", "SWOGd", "", "AA", "", "I.NAZWA", "Projekt",
           "Nazwa projektu powiązanego z rezerwacją (przez etap)."_w);
    AddCol(v, "UWAGI", ft::kMemo, 0, "ZR", "SWOgd", "", "Aa", "", AIDataTextCutSQL("ZR.UWAGI", kZasobyTextCut, false),
           "Uwagi", "Uwagi do rezerwacji (nagłówka) wpisane przez operatora."_w);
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
