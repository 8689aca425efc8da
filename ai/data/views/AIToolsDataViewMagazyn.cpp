#include "ai/data/views/AIToolsDataViewMagazyn.h"

#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/SQLPrivileges.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

// The number as the register shows it: the full text number, else the numeric part.
AnsiString NumerSQL(std::string_view alias) {
    AnsiString a(alias);
    return "(CASE WHEN COALESCE(" + a + ".NUMER_STR, '') <> '' THEN " + a + ".NUMER_STR ELSE CAST(" + a +
           ".NUMER AS VARCHAR(30)) END)";
}
constexpr std::string_view kTyp =
    "CASE MH.IDTYPU WHEN 0 THEN 'WZ' WHEN 1 THEN 'WZK' WHEN 2 THEN 'MW' WHEN 3 THEN 'PZ' WHEN 4 THEN 'PZK' WHEN 5 THEN "
    "'MP' END";
constexpr std::string_view kTypValues =
    "WZ=dokument WZ (wydanie),WZK=korekta WZ,MW=dokument MW (przesunięcie - wydanie),PZ=dokument PZ (przyjęcie),"
    "PZK=korekta PZ,MP=dokument MP (przesunięcie - przyjęcie)"_w;
// Receipts (PZ, its correction, MP) against issues.
constexpr std::string_view kKierunek = "CASE WHEN MH.IDTYPU IN (3, 4, 5) THEN 'PRZYCHOD' ELSE 'ROZCHOD' END";
constexpr std::string_view kKierunekValues =
    "PRZYCHOD=przychód (PZ / korekta PZ / MP),ROZCHOD=rozchód (WZ / korekta WZ / MW)"_w;

void RegisterMagHead(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("maghead", "Dokumenty magazynowe",
                         "dokument magazynowy;dokumenty magazynowe;magazyn;PZ;WZ;MW;MP;MM;przyjęcie "
                         "zewnętrzne;wydanie zewnętrzne;przesunięcie międzymagazynowe;korekta PZ;korekta "
                         "WZ;przychód magazynowy;rozchód magazynowy;przyjęcia;wydania;dostawy;wydania z magazynu"_w,
                         "Nagłówki dokumentów magazynowych: WZ (wydanie), PZ (przyjęcie), MW i MP (przesunięcie "
                         "między magazynami - wydanie i przyjęcie) oraz korekty WZ i PZ - numer, data, typ, "
                         "kontrahent, magazyn (i docelowy przy przesunięciach), faktura, projekt, netto, VAT, "
                         "brutto, waga. Wiersz = jeden dokument; kwoty w zł. Przesunięcia nie mają kontrahenta. "
                         "Dokumenty są importowane z programu magazynowego. Pozycje (towary, ilości): widok "
                         "\"magdetail\"; stany: \"stanymag\"; faktury: \"fakhead\"."_w,
                         "MAGHEAD", "MH", "MH.USUNIETY = 0", "MH.DATA DESC", "mg5");
    AddKontrahentTables(v, "MH", "");
    AddEtapTables(v, "MH");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "IE");
    v.AddTable("SLOWNIK", "MG", "MG.ID = MH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "MGD", "MGD.ID = MH.IDMAGAZYNU_DOCELOWEGO", false, false, "");
    v.AddTable("FAKHEAD", "FH", "FH.ID = MH.IDFAKHEAD", false, false, "");
    v.AddTable("OPERATOR", "O1", "O1.ID = MH.IDOPERATORA", false, false, "");
    v.AddTable("OPERATOR", "O2", "O2.ID = MH.IDPRACOWNIKA", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Wewnętrzny identyfikator dokumentu magazynowego (to samo co magdetail.IDHEAD)."_w});
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = NumerSQL("MH"),
               .caption = "Numer",
               .description = "Numer dokumentu tak, jak pokazuje go rejestr (pełny, a gdy brak - liczbowy)."_w});
    AddCol(v, {.key = "NUMER_STR",
               .type = ft::kString,
               .max_length = 30,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Numer (pełny)"_w,
               .description = "Pełny tekstowy numer dokumentu; bywa pusty."_w});
    AddCol(v, {.key = "NUMERLP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "MH.NUMER",
               .caption = "Numer (liczbowy)",
               .description = "Liczbowa część numeru w obrębie sufiksu."_w});
    AddCol(v, {.key = "SUFIX",
               .type = ft::kString,
               .max_length = 10,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Sufiks",
               .description = "Sufiks numeru (seria)."});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Typ dokumentu (kod liczbowy)",
               .description = "Surowy typ dokumentu; do filtrowania wygodniej użyć TYP."_w,
               .allowed_values = "0=WZ,1=korekta WZ,2=MW,3=PZ,4=korekta PZ,5=MP"});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 3,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kTyp,
               .caption = "Typ dokumentu",
               .description = "Typ dokumentu magazynowego.",
               .allowed_values = "WZ=dokument WZ (wydanie),WZK=korekta WZ,MW=dokument MW (przesunięcie - "
                                 "wydanie),PZ=dokument PZ (przyjęcie),PZK=korekta PZ,MP=dokument MP (przesunięcie "
                                 "- przyjęcie)"_w});
    AddCol(v, {.key = "KIERUNEK",
               .type = ft::kString,
               .max_length = 8,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = kKierunek,
               .caption = "Kierunek",
               .description = "Przychód albo rozchód magazynu - tak dzieli dokumenty kartoteka kontrahenta "
                              "(zakładki PZ i WZ). Do pytań \"co przyszło\" i \"co wyszło\"."_w,
               .allowed_values = kKierunekValues});
    AddCol(v, {.key = "IDKOREKTY",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID dokumentu korygowanego",
               .description = "Dla korekt: identyfikator dokumentu korygowanego (wartość z systemu magazynowego)."_w});
    AddCol(v, {.key = "DATA",
               .type = ft::kDateTime,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Data dokumentu",
               .description = "Data dokumentu magazynowego - domyślna oś czasu tego widoku."_w});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy dokument zapisano w Orvixie (data importu)."});
    AddKontrahentCols(v, "MH", "");
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID magazynu",
               .description = "Magazyn dokumentu - filtruj po TYM polu, nie po nazwie."});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "MG",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "MG.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu dokumentu."});
    AddCol(v, {.key = "IDMAGAZYNU_DOCELOWEGO",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID magazynu docelowego",
               .description = "Przy przesunięciach (MW/MP): magazyn docelowy; inaczej puste lub <= 0."_w});
    AddCol(v, {.key = "MAGAZYNDOCELOWY",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "MGD",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "MGD.NAZWA",
               .caption = "Magazyn docelowy",
               .description = "Nazwa magazynu docelowego przy przesunięciach."_w});
    AddCol(v, {.key = "IDFAKHEAD",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID faktury",
               .description = "Faktura powiązana z dokumentem (fakhead.ID); puste lub <= 0 = brak."_w});
    AddCol(v, {.key = "FAKHEAD",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = NumerSQL("FH"),
               .caption = "Numer faktury",
               .description = "Numer powiązanej faktury, tak jak pokazuje go rejestr faktur."_w});
    AddCol(v, {.key = "NETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Netto",
               .description = "Wartość netto dokumentu, zł."_w});
    AddCol(v, {.key = "VAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "VAT",
               .description = "Kwota VAT dokumentu, zł."_w});
    AddCol(v, {.key = "BRUTTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "(MH.NETTO + MH.VAT)",
               .caption = "Brutto",
               .description = "Netto + VAT dokumentu, zł (tak liczy rejestr)."_w});
    AddCol(v, {.key = "WAGA",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(SELECT SUM(T.MASA * MD.ILOSC) FROM MAGDETAIL MD JOIN TOWARY T ON T.ID = MD.IDTOWARU WHERE "
                      "MD.IDHEAD = MH.ID)",
               .caption = "Waga",
               .description = "Łączna waga dokumentu: masa z kartoteki towarów razy ilość, po pozycjach (jak w "
                              "rejestrze)."_w});
    AddCol(v, {.key = "DOKUMENTMOPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis dokumentu",
               .description = "Opis dokumentu magazynowego z systemu magazynowego."});
    AddCol(v, {.key = "DOKUMENTHANDL",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dokument handlowy",
               .description = "Numer dokumentu handlowego z systemu magazynowego."});
    AddCol(v, {.key = "UWAGI",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("MH.UWAGI", 500, false),
               .caption = "Uwagi",
               .description = "Uwagi do dokumentu magazynowego."});
    AddCol(v, {.key = "IDOPERATORA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID operatora",
               .description = "Operator, który wprowadził (zaimportował) dokument - surowe ID."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O1",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O1.IMIE || ' ' || O1.NAZWISKO",
               .caption = "Operator",
               .description = "Operator, który wprowadził dokument."_w});
    AddCol(v, {.key = "IDPRACOWNIKA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID pracownika",
               .description = "Pracownik wskazany na dokumencie - surowe ID."});
    AddCol(v, {.key = "PRACOWNIK",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O2.IMIE || ' ' || O2.NAZWISKO",
               .caption = "Pracownik",
               .description = "Pracownik wskazany na dokumencie."});
    AddEtapCols(v, "MH");
    AddProjektCols(v);
    AddCol(v, {.key = "IDKONFIMPORT",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID konfiguracji importu",
               .description = "Z której konfiguracji importu pochodzi dokument (pole techniczne)."_w});
    AddCol(v, {.key = "ARC",
               .type = ft::kBoolean,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Archiwalny",
               .description = "1 = dokument w archiwum. Widok pokazuje też archiwalne (jak rejestr)."_w});
    v.AddLinkColumn("79", "ID");
    AddSearchCol(v,
                 {"NUMER", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY", "DOKUMENTMOPIS", "DOKUMENTHANDL", "FAKHEAD"},
                 "Aa");
    v.SetLabelColumn("NUMER");
    v.SetExportRight("mg3");
    v.SetPermissionWhere(MagazynPermissionWhere, 79, "MH", 0);
    v.SetPrepareProc(PrepareMagheadView);
}

void RegisterMagDetail(TAIDataViewRegistry& registry) {
    TAIDataView& v = registry.AddView(
        "magdetail", "Pozycje dokumentów magazynowych"_w,
        "pozycje dokumentów magazynowych;pozycja PZ;pozycja WZ;pozycje PZ;pozycje WZ;co przyjęto "
        "na magazyn;co wydano z magazynu;ruch towaru;przychód towaru;rozchód towaru;historia "
        "ruchów magazynowych;ile wydaliśmy;ile przyjęliśmy;dostawy towaru"_w,
        "Pozycje dokumentów magazynowych (WZ, PZ, MW, MP i korekt): jeden towar na jednym "
        "dokumencie - ilość, jednostka, cena i wartości (po rabacie), waga, razem z danymi "
        "dokumentu (numer, data, typ, kierunek, magazyn, kontrahent) i towaru. Właściwy widok do "
        "pytań \"ile sztuk X wydaliśmy\", \"co przyszło na PZ\", \"co wydano kontrahentowi Y\". "
        "Kwoty w zł. Liczbę DOKUMENTÓW daje count distinct po IDHEAD. Nagłówki: widok \"maghead\"."_w,
        "MAGDETAIL", "MD", "MD.USUNIETY = 0 AND MH.USUNIETY = 0", "MH.DATA DESC, MD.IDHEAD, MD.LP", "mg4");
    v.AddTable("MAGHEAD", "MH", "MH.ID = MD.IDHEAD", true, true, "");
    v.AddTable("TOWARY", "T", "T.ID = MD.IDTOWARU", true, true, "");
    AddKontrahentTables(v, "MH", "");
    AddEtapTables(v, "MH");
    v.AddTable("SLOWNIK", "IES1", "IES1.ID = IE.IDTYP", false, false, "IE");
    v.AddTable("SLOWNIK", "MG", "MG.ID = MH.IDMAGAZYNU", false, false, "");
    v.AddTable("SLOWNIK", "TG", "TG.ID = T.IDGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("SLOWNIK", "TP", "TP.ID = T.IDPODGRUPYTOWAROWEJ", false, false, "T");
    v.AddTable("KONTRAHENT", "TPR", "TPR.ID = T.IDPRODUCENTA", false, false, "T");
    v.AddTable("FAKHEAD", "FH", "FH.ID = MH.IDFAKHEAD", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "Identyfikator pozycji dokumentu magazynowego."});
    AddCol(v, {.key = "IDHEAD",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID dokumentu",
               .description = "Dokument, na którym stoi pozycja (maghead.ID). Liczbę DOKUMENTÓW (nie pozycji) "
                              "daje count z \"distinct\": true na tej kolumnie."_w});
    AddCol(v, {.key = "LP",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Lp.",
               .description = "Numer porządkowy pozycji na dokumencie."_w});
    AddCol(v, {.key = "NUMER",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "MH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = NumerSQL("MH"),
               .caption = "Numer dokumentu",
               .description = "Numer dokumentu magazynowego, na którym stoi pozycja."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 3,
               .aliases = "MH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = kTyp,
               .caption = "Typ dokumentu",
               .description = "Typ dokumentu magazynowego.",
               .allowed_values = "WZ=dokument WZ (wydanie),WZK=korekta WZ,MW=dokument MW (przesunięcie - "
                                 "wydanie),PZ=dokument PZ (przyjęcie),PZK=korekta PZ,MP=dokument MP (przesunięcie "
                                 "- przyjęcie)"_w});
    AddCol(v, {.key = "KIERUNEK",
               .type = ft::kString,
               .max_length = 8,
               .aliases = "MH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = kKierunek,
               .caption = "Kierunek",
               .description = "Przychód albo rozchód magazynu - do pytań \"ile przyjęliśmy / wydaliśmy\"."_w,
               .allowed_values = kKierunekValues});
    AddCol(v, {.key = "DATA",
               .type = ft::kDateTime,
               .aliases = "MH",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "MH.DATA",
               .caption = "Data dokumentu",
               .description = "Data dokumentu (z nagłówka) - domyślna oś czasu."_w});
    AddCol(v, {.key = "IDMAGAZYNU",
               .type = ft::kInteger,
               .aliases = "MH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "MH.IDMAGAZYNU",
               .caption = "ID magazynu",
               .description = "Magazyn dokumentu - filtruj po TYM polu."});
    AddCol(v, {.key = "MAGAZYN",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "MG",
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "MG.NAZWA",
               .caption = "Magazyn",
               .description = "Nazwa magazynu dokumentu."});
    AddCol(v, {.key = "DOKUMENTMOPIS",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "MH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "MH.DOKUMENTMOPIS",
               .caption = "Opis dokumentu",
               .description = "Opis dokumentu magazynowego (z nagłówka)."_w});
    AddCol(v, {.key = "FAKHEAD",
               .type = ft::kString,
               .max_length = 30,
               .aliases = "FH",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = NumerSQL("FH"),
               .caption = "Numer faktury",
               .description = "Numer faktury powiązanej z dokumentem, tak jak pokazuje go rejestr faktur."_w});
    AddKontrahentCols(v, "MH", "");
    AddCol(v, {.key = "IDTOWARU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "ID towaru",
               .description = "Towar z kartoteki (towary.ID) - filtruj i grupuj po TYM polu, nie po nazwie."});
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
               .description = "Główny kod kreskowy towaru z kartoteki."_w});
    AddCol(v, {.key = "TOWARKODTOWARU",
               .type = ft::kString,
               .max_length = 50,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "T.KODTOWARU",
               .caption = "Towar - kod/indeks",
               .description = "Dodatkowy kod (indeks) towaru z kartoteki."});
    AddCol(v, {.key = "TOWARGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "TG",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TG.NAZWA",
               .caption = "Grupa towarowa",
               .description = "Grupa towarowa towaru."});
    AddCol(v, {.key = "TOWARPODGRUPA",
               .type = ft::kString,
               .max_length = 80,
               .aliases = "TP",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TP.NAZWA",
               .caption = "Podgrupa towarowa",
               .description = "Podgrupa towarowa towaru."});
    AddCol(v, {.key = "PRODUCENTPELNANAZWA",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "TPR",
               .flags = "SWOGd",
               .char_case = "AA",
               .sql = "TPR.PELNANAZWA",
               .caption = "Producent - pełna nazwa"_w,
               .description = "Pełna nazwa kontrahenta będącego producentem towaru."_w});
    AddKontrahentNameCol(v, "PRODUCENT", "TPR", "SWOGd", "Producent",
                         "Nazwa kontrahenta będącego producentem towaru."_w);
    AddCol(v, {.key = "ILOSC",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Ilość"_w,
               .description = "Ilość na pozycji, w jednostce z JM. Sumując pamiętaj o różnych jednostkach - "
                              "grupuj po JM albo ogranicz się do jednego towaru."_w});
    AddCol(v, {.key = "ILOSCWYDANO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ilość wydana"_w,
               .description = "Ilość wydana z pozycji - wartość z systemu magazynowego."_w});
    AddCol(v, {.key = "ILOSCZAREZERWOWANO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Ilość zarezerwowana"_w,
               .description = "Ilość zarezerwowana z pozycji - wartość z systemu magazynowego."_w});
    AddCol(v, {.key = "JM",
               .type = ft::kString,
               .max_length = 80,
               .flags = "SWOGd",
               .char_case = "AA",
               .caption = "Jednostka miary",
               .description = "Jednostka miary pozycji (np. szt, kg)."});
    AddCol(v, {.key = "CENANETTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Cena netto (po rabacie)",
               .description = "Cena jednostkowa netto w zł, już po rabacie."_w});
    AddCol(v, {.key = "WARTOSCNETTO",
               .type = ft::kFloat,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Wartość netto"_w,
               .description = "Wartość netto CAŁEJ pozycji w zł, po rabacie - to sumuj, nie cenę jednostkową."_w});
    AddCol(v, {.key = "WARTOSCRABAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Wartość rabatu"_w,
               .description = "Kwota rabatu na pozycji w zł (informacyjnie; netto jest już po rabacie)."_w});
    AddCol(v, {.key = "WARTOSCVAT",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Wartość VAT"_w,
               .description = "Kwota VAT pozycji w zł."_w});
    AddCol(v, {.key = "WARTOSCBRUTTO",
               .type = ft::kFloat,
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(MD.WARTOSCNETTO + MD.WARTOSCVAT)",
               .caption = "Wartość brutto"_w,
               .description = "Netto + VAT pozycji w zł (tak liczy rejestr)."_w});
    AddCol(v, {.key = "WAGA",
               .type = ft::kFloat,
               .aliases = "T",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "(T.MASA * MD.ILOSC)",
               .caption = "Waga",
               .description = "Masa towaru z kartoteki razy ilość."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = AIDataTextCutSQL("MD.OPIS", 500, false),
               .caption = "Opis pozycji",
               .description = "Opis pozycji dokumentu magazynowego."});
    AddCol(v, {.key = "IDFAKDETAIL",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID pozycji faktury",
               .description = "Powiązana pozycja faktury (fakdetail.ID); puste lub <= 0 = brak."_w});
    AddCol(v, {.key = "IDKORYGOWANEJ",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID pozycji korygowanej",
               .description = "Dla korekt: pozycja korygowana (wartość z systemu magazynowego)."_w});
    AddEtapCols(v, "MH");
    AddProjektCols(v);
    v.AddLinkColumn("79", "IDHEAD");
    AddSearchCol(v,
                 {"NUMER", "TOWARNAZWA", "TOWARSKROTNAZWY", "TOWARKOD", "KONTRAHENTPELNANAZWA", "KONTRAHENTSKROTNAZWY",
                  "DOKUMENTMOPIS"},
                 "Aa");
    v.SetLabelColumn("NUMER");
    v.SetExportRight("mg3");
    v.SetPermissionWhere(MagazynPermissionWhere, 80, "MD", 0);
    v.SetPrepareProc(PrepareMagdetailView);
}

}  // namespace

AnsiString MagazynPermissionWhere(int table_id, const IKontekstOperatora& context, std::string_view, int) {
    int id = context.OperatorId();
    if (id <= 0) return "(1 = 0)";
    // Item rows need the document register too, not only the item register of the view right.
    if (table_id == 80 && !context.HasAccess("mg5")) return "(1 = 0)";
    AnsiString n = IntToStr(id);
    AnsiString condition = context.HasAccess("mg1")
                               ? AnsiString("(1 = 1)")
                               : "(MH.IDPRACOWNIKA = " + n + " OR MH.IDOPERATORA = " + n + " OR K.IDMANAGERA = " + n +
                                     " OR I.IDMANAGERA = " + n + " OR IE.IDMANAGERA = " + n + ")";
    AnsiString warehouses =
        SQLPrivileges::WarehouseCondition(context, "C_KNF_DOKUMENTYM_DOSTEP_DO_MAGAZYNOW", "MH.IDMAGAZYNU");
    return warehouses.empty() ? condition : "(" + condition + " AND " + warehouses + ")";
}

void PrepareMagheadView(TAIDataView& view, const IKontekstOperatora& context) {
    AIDataPrepareEtapColumn(view, context);
    AIDataCutTextColumn(view, context, "UWAGI", false, "Uwagi do dokumentu magazynowego.", "MH.UWAGI");
}

void PrepareMagdetailView(TAIDataView& view, const IKontekstOperatora& context) {
    AIDataPrepareEtapColumn(view, context);
    AIDataCutTextColumn(view, context, "OPIS", false, "Opis pozycji dokumentu magazynowego.", "MD.OPIS");
}

void RegisterMagazynViews(TAIDataViewRegistry& registry) {
    RegisterMagHead(registry);
    RegisterMagDetail(registry);
}

}  // namespace orvix
