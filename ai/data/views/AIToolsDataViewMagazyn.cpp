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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "Identyfikator",
           "Wewnętrzny identyfikator dokumentu magazynowego (to samo co magdetail.IDHEAD)."_w);
    AddCol(v, "NUMER", ft::kString, 30, "", "SWOGD", "", "Aa", "", NumerSQL("MH"), "Numer",
           "Numer dokumentu tak, jak pokazuje go rejestr (pełny, a gdy brak - liczbowy)."_w);
    AddCol(v, "NUMER_STR", ft::kString, 30, "", "SWOGd", "", "Aa", "", "", "Numer (pełny)"_w,
           "Pełny tekstowy numer dokumentu; bywa pusty."_w);
    AddCol(v, "NUMERLP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "MH.NUMER", "Numer (liczbowy)",
           "Liczbowa część numeru w obrębie sufiksu."_w);
    AddCol(v, "SUFIX", ft::kString, 10, "", "SWOGd", "", "Aa", "", "", "Sufiks", "Sufiks numeru (seria).");
    AddCol(v, "IDTYPU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Typ dokumentu (kod liczbowy)",
           "Surowy typ dokumentu; do filtrowania wygodniej użyć TYP."_w,
           "0=WZ,1=korekta WZ,2=MW,3=PZ,4=korekta PZ,5=MP");
    AddCol(v, "TYP", ft::kString, 3, "", "SWOGD", "", "Aa", "", kTyp, "Typ dokumentu", "Typ dokumentu magazynowego.",
           "WZ=dokument WZ (wydanie),WZK=korekta WZ,MW=dokument MW (przesunięcie - "
           "wydanie),PZ=dokument PZ (przyjęcie),PZK=korekta PZ,MP=dokument MP (przesunięcie - "
           "przyjęcie)"_w);
    AddCol(v, "KIERUNEK", ft::kString, 8, "", "SWOGd", "", "Aa", "", kKierunek, "Kierunek",
           "Przychód albo rozchód magazynu - tak dzieli dokumenty kartoteka kontrahenta (zakładki PZ "
           "i WZ). Do pytań \"co przyszło\" i \"co wyszło\"."_w,
           kKierunekValues);
    AddCol(v, "IDKOREKTY", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID dokumentu korygowanego",
           "Dla korekt: identyfikator dokumentu korygowanego (wartość z systemu magazynowego)."_w);
    AddCol(v, "DATA", ft::kDateTime, 0, "", "SWOGD", "", "Aa", "", "", "Data dokumentu",
           "Data dokumentu magazynowego - domyślna oś czasu tego widoku."_w);
    AddCol(v, "DATAWPISU", ft::kDateTime, 0, "", "SWOGd", "", "Aa", "", "", "Data wpisu",
           "Kiedy dokument zapisano w Orvixie (data importu).");
    AddKontrahentCols(v, "MH", "");
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID magazynu",
           "Magazyn dokumentu - filtruj po TYM polu, nie po nazwie.");
    AddCol(v, "MAGAZYN", ft::kString, 80, "MG", "SWOGD", "", "Aa", "", "MG.NAZWA", "Magazyn",
           "Nazwa magazynu dokumentu.");
    AddCol(v, "IDMAGAZYNU_DOCELOWEGO", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID magazynu docelowego",
           "Przy przesunięciach (MW/MP): magazyn docelowy; inaczej puste lub <= 0."_w);
    AddCol(v, "MAGAZYNDOCELOWY", ft::kString, 80, "MGD", "SWOGd", "", "Aa", "", "MGD.NAZWA", "Magazyn docelowy",
           "Nazwa magazynu docelowego przy przesunięciach."_w);
    AddCol(v, "IDFAKHEAD", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID faktury",
           "Faktura powiązana z dokumentem (fakhead.ID); puste lub <= 0 = brak."_w);
    AddCol(v, "FAKHEAD", ft::kString, 30, "FH", "SWOGd", "", "Aa", "", NumerSQL("FH"), "Numer faktury",
           "Numer powiązanej faktury, tak jak pokazuje go rejestr faktur."_w);
    AddCol(v, "NETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Netto", "Wartość netto dokumentu, zł."_w);
    AddCol(v, "VAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "VAT", "Kwota VAT dokumentu, zł."_w);
    AddCol(v, "BRUTTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "(MH.NETTO + MH.VAT)", "Brutto",
           "Netto + VAT dokumentu, zł (tak liczy rejestr)."_w);
    AddCol(
        v, "WAGA", ft::kFloat, 0, "", "SWOGd", "", "Aa", "",
        "(SELECT SUM(T.MASA * MD.ILOSC) FROM MAGDETAIL MD JOIN TOWARY T ON T.ID = MD.IDTOWARU WHERE MD.IDHEAD = MH.ID)",
        "Waga", "Łączna waga dokumentu: masa z kartoteki towarów razy ilość, po pozycjach (jak w rejestrze)."_w);
    AddCol(v, "DOKUMENTMOPIS", ft::kString, 250, "", "SWOGd", "", "Aa", "", "", "Opis dokumentu",
           "Opis dokumentu magazynowego z systemu magazynowego.");
    AddCol(v, "DOKUMENTHANDL", ft::kString, 80, "", "SWOGd", "", "Aa", "", "", "Dokument handlowy",
           "Numer dokumentu handlowego z systemu magazynowego.");
    AddCol(v, "UWAGI", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("MH.UWAGI", 500, false), "Uwagi",
           "Uwagi do dokumentu magazynowego.");
    AddCol(v, "IDOPERATORA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID operatora",
           "Operator, który wprowadził (zaimportował) dokument - surowe ID."_w);
    AddCol(v, "OPERATOR", ft::kString, 121, "O1", "SWOGd", "", "Aa", "", "O1.IMIE || ' ' || O1.NAZWISKO", "Operator",
           "Operator, który wprowadził dokument."_w);
    AddCol(v, "IDPRACOWNIKA", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID pracownika",
           "Pracownik wskazany na dokumencie - surowe ID.");
    AddCol(v, "PRACOWNIK", ft::kString, 121, "O2", "SWOGd", "", "Aa", "", "O2.IMIE || ' ' || O2.NAZWISKO", "Pracownik",
           "Pracownik wskazany na dokumencie.");
    AddEtapCols(v, "MH");
    AddProjektCols(v);
    AddCol(v, "IDKONFIMPORT", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID konfiguracji importu",
           "Z której konfiguracji importu pochodzi dokument (pole techniczne)."_w);
    AddCol(v, "ARC", ft::kBoolean, 0, "", "SWOGd", "", "Aa", "", "", "Archiwalny",
           "1 = dokument w archiwum. Widok pokazuje też archiwalne (jak rejestr)."_w);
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
    AddCol(v, "ID", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Identyfikator",
           "Identyfikator pozycji dokumentu magazynowego.");
    AddCol(v, "IDHEAD", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID dokumentu",
           "Dokument, na którym stoi pozycja (maghead.ID). Liczbę DOKUMENTÓW (nie pozycji) daje count "
           "z \"distinct\": true na tej kolumnie."_w);
    AddCol(v, "LP", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "Lp.", "Numer porządkowy pozycji na dokumencie."_w);
    AddCol(v, "NUMER", ft::kString, 30, "MH", "SWOGD", "", "Aa", "", NumerSQL("MH"), "Numer dokumentu",
           "Numer dokumentu magazynowego, na którym stoi pozycja."_w);
    AddCol(v, "TYP", ft::kString, 3, "MH", "SWOGD", "", "Aa", "", kTyp, "Typ dokumentu", "Typ dokumentu magazynowego.",
           "WZ=dokument WZ (wydanie),WZK=korekta WZ,MW=dokument MW (przesunięcie - "
           "wydanie),PZ=dokument PZ (przyjęcie),PZK=korekta PZ,MP=dokument MP (przesunięcie - "
           "przyjęcie)"_w);
    AddCol(v, "KIERUNEK", ft::kString, 8, "MH", "SWOGd", "", "Aa", "", kKierunek, "Kierunek",
           "Przychód albo rozchód magazynu - do pytań \"ile przyjęliśmy / wydaliśmy\"."_w, kKierunekValues);
    AddCol(v, "DATA", ft::kDateTime, 0, "MH", "SWOGD", "", "Aa", "", "MH.DATA", "Data dokumentu",
           "Data dokumentu (z nagłówka) - domyślna oś czasu."_w);
    AddCol(v, "IDMAGAZYNU", ft::kInteger, 0, "MH", "SWOGd", "", "Aa", "", "MH.IDMAGAZYNU", "ID magazynu",
           "Magazyn dokumentu - filtruj po TYM polu.");
    AddCol(v, "MAGAZYN", ft::kString, 80, "MG", "SWOGD", "", "Aa", "", "MG.NAZWA", "Magazyn",
           "Nazwa magazynu dokumentu.");
    AddCol(v, "DOKUMENTMOPIS", ft::kString, 250, "MH", "SWOGd", "", "Aa", "", "MH.DOKUMENTMOPIS", "Opis dokumentu",
           "Opis dokumentu magazynowego (z nagłówka)."_w);
    AddCol(v, "FAKHEAD", ft::kString, 30, "FH", "SWOGd", "", "Aa", "", NumerSQL("FH"), "Numer faktury",
           "Numer faktury powiązanej z dokumentem, tak jak pokazuje go rejestr faktur."_w);
    AddKontrahentCols(v, "MH", "");
    AddCol(v, "IDTOWARU", ft::kInteger, 0, "", "SWOGD", "", "Aa", "", "", "ID towaru",
           "Towar z kartoteki (towary.ID) - filtruj i grupuj po TYM polu, nie po nazwie.");
    AddCol(v, "TOWARNAZWA", ft::kString, 250, "T", "SWOGd", "", "AA", "", "T.NAZWA", "Towar - nazwa",
           "Pełna nazwa towaru z kartoteki."_w);
    AddTowarNameCol(v, "TOWAR", "T", "SWOGD", "Towar", "Nazwa towaru z kartoteki.");
    AddCol(v, "TOWARSKROTNAZWY", ft::kString, 30, "T", "SWOGd", "", "AA", "", "T.SKROTNAZWY", "Towar - skrót nazwy"_w,
           "Skrócona nazwa towaru z kartoteki."_w);
    AddCol(v, "TOWARKOD", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KOD", "Towar - kod kreskowy",
           "Główny kod kreskowy towaru z kartoteki."_w);
    AddCol(v, "TOWARKODTOWARU", ft::kString, 50, "T", "SWOGd", "", "AA", "", "T.KODTOWARU", "Towar - kod/indeks",
           "Dodatkowy kod (indeks) towaru z kartoteki.");
    AddCol(v, "TOWARGRUPA", ft::kString, 80, "TG", "SWOGd", "", "AA", "", "TG.NAZWA", "Grupa towarowa",
           "Grupa towarowa towaru.");
    AddCol(v, "TOWARPODGRUPA", ft::kString, 80, "TP", "SWOGd", "", "AA", "", "TP.NAZWA", "Podgrupa towarowa",
           "Podgrupa towarowa towaru.");
    AddCol(v, "PRODUCENTPELNANAZWA", ft::kString, 250, "TPR", "SWOGd", "", "AA", "", "TPR.PELNANAZWA",
           "Producent - pełna nazwa"_w, "Pełna nazwa kontrahenta będącego producentem towaru."_w);
    AddKontrahentNameCol(v, "PRODUCENT", "TPR", "SWOGd", "Producent",
                         "Nazwa kontrahenta będącego producentem towaru."_w);
    AddCol(v, "ILOSC", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Ilość"_w,
           "Ilość na pozycji, w jednostce z JM. Sumując pamiętaj o różnych jednostkach - grupuj po JM "
           "albo ogranicz się do jednego towaru."_w);
    AddCol(v, "ILOSCWYDANO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Ilość wydana"_w,
           "Ilość wydana z pozycji - wartość z systemu magazynowego."_w);
    AddCol(v, "ILOSCZAREZERWOWANO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Ilość zarezerwowana"_w,
           "Ilość zarezerwowana z pozycji - wartość z systemu magazynowego."_w);
    AddCol(v, "JM", ft::kString, 80, "", "SWOGd", "", "AA", "", "", "Jednostka miary",
           "Jednostka miary pozycji (np. szt, kg).");
    AddCol(v, "CENANETTO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Cena netto (po rabacie)",
           "Cena jednostkowa netto w zł, już po rabacie."_w);
    AddCol(v, "WARTOSCNETTO", ft::kFloat, 0, "", "SWOGD", "", "Aa", "", "", "Wartość netto"_w,
           "Wartość netto CAŁEJ pozycji w zł, po rabacie - to sumuj, nie cenę jednostkową."_w);
    AddCol(v, "WARTOSCRABAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Wartość rabatu"_w,
           "Kwota rabatu na pozycji w zł (informacyjnie; netto jest już po rabacie)."_w);
    AddCol(v, "WARTOSCVAT", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "", "Wartość VAT"_w, "Kwota VAT pozycji w zł."_w);
    AddCol(v, "WARTOSCBRUTTO", ft::kFloat, 0, "", "SWOGd", "", "Aa", "", "(MD.WARTOSCNETTO + MD.WARTOSCVAT)",
           "Wartość brutto"_w, "Netto + VAT pozycji w zł (tak liczy rejestr)."_w);
    AddCol(v, "WAGA", ft::kFloat, 0, "T", "SWOGd", "", "Aa", "", "(T.MASA * MD.ILOSC)", "Waga",
           "Masa towaru z kartoteki razy ilość."_w);
    AddCol(v, "OPIS", ft::kMemo, 0, "", "SWOgd", "", "Aa", "", AIDataTextCutSQL("MD.OPIS", 500, false), "Opis pozycji",
           "Opis pozycji dokumentu magazynowego.");
    AddCol(v, "IDFAKDETAIL", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID pozycji faktury",
           "Powiązana pozycja faktury (fakdetail.ID); puste lub <= 0 = brak."_w);
    AddCol(v, "IDKORYGOWANEJ", ft::kInteger, 0, "", "SWOGd", "", "Aa", "", "", "ID pozycji korygowanej",
           "Dla korekt: pozycja korygowana (wartość z systemu magazynowego)."_w);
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
