#include "ai/data/views/AIToolsDataViewSlowniki.h"

#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/config/DictionaryTypeList.h"

namespace orvix {

namespace {

// Text templates, connection parameters and HTTP scripts keep their content in the description
// field: it is never shown.
AnsiString NoTemplateDescription(std::string_view sql) {
    return "(CASE WHEN S.IDTYPU IN (-33, -35, -40) THEN NULL ELSE " + AnsiString(sql) + " END)";
}

void RegisterKolory(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("kolory", "Kolory i flagi",
                         "kolor;kolory;flaga;flagi;oznaczenie kolorem;co znaczy kolor;legenda kolorów;kolory "
                         "rekordów;oznacz na czerwono;ustaw flagę;IDKOLORU"_w,
                         "Definicje kolorów (flag), którymi użytkownicy oznaczają rekordy: wiadomości poczty, "
                         "pozycje słowników, operatorów, kontrahentów, zadania i inne (pole IDKOLORU). Wiersz = "
                         "jeden kolor: ID (to wartość IDKOLORU / flagi), nazwa, opis, kolor #RRGGBB. Gdy użytkownik "
                         "mówi \"oznacz na czerwono\", wybierz kolor najbliższy czerwonemu po kolumnie KOLOR."_w,
                         "KOLORY", "KOL", "KOL.USUNIETY = 0", "KOL.POZYCJA, KOL.ID", "");
    v.AddTable("OPERATOR", "O2", "O2.ID = KOL.IDOPERATORADOD", false, false, "");
    v.AddTable("OPERATOR", "O3", "O3.ID = KOL.IDOPERATORAMOD", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "ID koloru - to samo co IDKOLORU w innych widokach i wartość flagi wiadomości."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "KOL.KOLORNAZWA",
               .caption = "Nazwa koloru",
               .description = "Nazwa nadana przez użytkownika (np. \"VIP\", \"pilne\")."_w});
    AddCol(v, {.key = "KOLOR",
               .type = ft::kString,
               .max_length = 7,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = KolorHexSQL("KOL.KOLOR"),
               .caption = "Kolor (#RRGGBB)",
               .description = "Kolor w zapisie HTML, np. #FF0000 = czerwony. Puste = kolor systemowy Windows (bez "
                              "stałej wartości RGB)."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Opis",
               .description = "Co oznacza kolor (opis wpisany przez użytkownika)."_w});
    AddCol(v, {.key = "POZYCJA",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Pozycja",
               .description = "Kolejność na liście wyboru koloru."_w});
    AddCol(v, {.key = "KOLORWINDOWS",
               .type = ft::kInteger,
               .flags = "SwOgd",
               .char_case = "Aa",
               .sql = "KOL.KOLOR",
               .caption = "Kolor (liczba Windows)",
               .description = "Surowy numer koloru Windows zapisany w bazie (bajty: niebieski, zielony, czerwony; "
                              "liczba ujemna = kolor systemowy). Kolor do odczytu jest w kolumnie KOLOR."});
    AddCol(v, {.key = "DATADOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data dodania",
               .description = "Kiedy kolor dodano."});
    AddCol(v, {.key = "OPERATORDOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O2",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O2.IMIE || ' ' || O2.NAZWISKO",
               .caption = "Dodał"_w,
               .description = "Operator, który dodał kolor."_w});
    AddCol(v, {.key = "DATAMOD",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data modyfikacji",
               .description = "Kiedy kolor ostatnio zmieniono."});
    AddCol(v, {.key = "OPERATORMOD",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O3",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O3.IMIE || ' ' || O3.NAZWISKO",
               .caption = "Zmodyfikował"_w,
               .description = "Operator, który ostatnio zmienił kolor."_w});
    v.SetNoLink("Kolor nie ma adresu orvix:// (T_KOLORY bez obsługi linku w Orvixie)."_w);
    AddSearchCol(v, {"NAZWA", "OPIS"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPublic(
        "Kolory to legenda oznaczeń widocznych na każdej liście programu; bez tego widoku model "
        "nie odczyta IDKOLORU w innych widokach."_w);
    v.SetNoRowRule("Rejestr kolorów nie ma reguły wierszowej - to słownik konfiguracyjny."_w);
    v.SetNoExportRight("Rejestr kolorów nie ma eksportu."_w);
}

void RegisterSlownik(TAIDataViewRegistry& registry) {
    TAIDataView& v =
        registry.AddView("slownik", "Zmienne słownikowe"_w,
                         "słownik;słowniki;zmienne słownikowe;lista wartości;możliwe wartości;jakie są "
                         "statusy;jakie są typy;statusy;kategorie;rodzaje;typy;grupy;miasta;jednostki miary;magazyny"_w,
                         "Zmienne słownikowe Orvixa - wszystkie listy wyboru programu w jednej tabeli: typy, "
                         "statusy, kategorie, grupy, miasta, województwa, stanowiska, jednostki miary, stawki VAT, "
                         "magazyny, segregatory, nazwy planów, słowniki użytkownika i inne. Typ listy rozróżnia "
                         "IDTYPU (nazwy typów - w wartościach tej kolumny i w kolumnie TYP). Wiersz = jedna pozycja "
                         "listy. Używaj do pytań \"jakie są możliwe wartości X\"; w innych widokach nazwy pozycji "
                         "słownika są już podane wprost (ID... = ID tego widoku)."_w,
                         "SLOWNIK", "S", "S.USUNIETY = 0", "S.IDTYPU, S.NAZWA", "");
    v.AddTable("OPERATOR", "O", "O.ID = S.IDOPERATORA", false, false, "");
    v.AddTable("KOLORY", "KOL", "KOL.ID = S.IDKOLORU", false, false, "");
    AddCol(v, {.key = "ID",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Identyfikator",
               .description = "ID pozycji słownika - to samo co pola ID... wskazujące słownik w innych tabelach."_w});
    AddCol(v, {.key = "IDTYPU",
               .type = ft::kInteger,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Typ słownika (kod)"_w,
               .description = "Typ listy słownikowej - filtruj po TYM polu. Nazwy typów (także przemianowane "
                              "przez użytkownika typy użytkownika) są w wartościach tej kolumny."_w});
    AddCol(v, {.key = "TYP",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .sql = "('typ ' || S.IDTYPU)",
               .caption = "Typ słownika"_w,
               .description = "Nazwa typu listy słownikowej (np. \"Statusy kontrahentów\") - z ustawień programu."_w});
    AddCol(v, {.key = "NAZWA",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGD",
               .char_case = "Aa",
               .caption = "Nazwa",
               .description = "Wartość słownikowa - to, co widać na liście wyboru."_w});
    AddCol(v, {.key = "INFOSTRING",
               .type = ft::kString,
               .max_length = 250,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dodatkowy tekst",
               .description = "Dodatkowa wartość tekstowa pozycji - znaczenie zależy od typu (np. kod, skrót, "
                              "ścieżka)."_w});
    AddCol(v, {.key = "INFOINTEGER",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Dodatkowa liczba",
               .description = "Dodatkowa wartość liczbowa pozycji - znaczenie zależy od typu (np. stawka VAT, ID "
                              "operatora serwisanta, rodzaj szablonu)."_w});
    AddCol(v, {.key = "OPIS",
               .type = ft::kMemo,
               .flags = "SWOgd",
               .char_case = "Aa",
               .sql = NoTemplateDescription(AIDataTextCutSQL("S.INFOMEMO", 500, false)),
               .caption = "Opis",
               .description = "Opis pozycji słownika (pole opisu). Dla szablonów tekstowych, parametrów połączeń "
                              "i skryptów HTTP zawsze puste."_w});
    AddCol(v, {.key = "IDKOLORU",
               .type = ft::kInteger,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "ID koloru",
               .description = "Kolor pozycji (kolory.ID); puste lub <= 0 = bez koloru."});
    AddCol(v, {.key = "KOLOR",
               .type = ft::kString,
               .max_length = 250,
               .aliases = "KOL",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "KOL.KOLORNAZWA",
               .caption = "Kolor",
               .description = "Nazwa koloru pozycji (widok \"kolory\")."});
    AddCol(v, {.key = "DATAWPISU",
               .type = ft::kDateTime,
               .flags = "SWOGd",
               .char_case = "Aa",
               .caption = "Data wpisu",
               .description = "Kiedy pozycję dodano."_w});
    AddCol(v, {.key = "OPERATOR",
               .type = ft::kString,
               .max_length = 121,
               .aliases = "O",
               .flags = "SWOGd",
               .char_case = "Aa",
               .sql = "O.IMIE || ' ' || O.NAZWISKO",
               .caption = "Dodał"_w,
               .description = "Operator, który dodał pozycję."_w});
    v.AddLinkColumn("41", "ID");
    AddSearchCol(v, {"NAZWA", "INFOSTRING"}, "Aa");
    v.SetLabelColumn("NAZWA");
    v.SetPublic(
        "Okno \"Zmienne słownikowe\" nie ma uprawnienia, a pozycje słowników są widoczne na każdej "
        "liście wyboru w programie."_w);
    v.SetNoRowRule(
        "Słowniki nie mają reguły wierszowej; uprawnienia ss/su dotyczą dodawania i poprawy pozycji, nie podglądu."_w);
    v.SetNoExportRight("Okno słowników eksportuje bez uprawnienia (GridToExcel z UPR_DUMMY)."_w);
    v.SetPrepareProc(PrepareSlownikView);
}

}  // namespace

AnsiString ByteHexSQL(std::string_view value) {
    AnsiString v(value);
    return "SUBSTRING('0123456789ABCDEF' FROM BIN_SHR(" + v + ", 4) + 1 FOR 1) || " +
           "SUBSTRING('0123456789ABCDEF' FROM BIN_AND(" + v + ", 15) + 1 FOR 1)";
}

AnsiString KolorHexSQL(std::string_view colour) {
    // Red is the lowest byte; a negative number is a system colour without fixed RGB.
    AnsiString x(colour);
    return "(CASE WHEN " + x + " IS NULL OR " + x + " < 0 THEN NULL ELSE '#' || " +
           ByteHexSQL("BIN_AND(" + x + ", 255)") + " || " + ByteHexSQL("BIN_AND(BIN_SHR(" + x + ", 8), 255)") + " || " +
           ByteHexSQL("BIN_AND(BIN_SHR(" + x + ", 16), 255)") + " END)";
}

void PrepareSlownikView(TAIDataView& view, const IKontekstOperatora& context) {
    TStringList types;
    BuildDictionaryTypeList(VarToStr(context.GetParam("C_KNF_TYP_SLOWNIKOWY")),
                            VarToStr(context.GetParam("C_KNF_TYP_SLOWNIKOWY_UZYTKOWNIKA")), types);
    AnsiString allowed, cases;
    for (int i = 0; i < types.Count(); ++i) {
        AnsiString name = Trim(types[i]);
        auto number = static_cast<int64_t>(types.Objects(i));
        if (name.empty()) continue;
        // A user type still under its default name says nothing.
        if (number > 27 && AnsiSameText(name, AnsiString("Typ słownikowy "_w) + IntToStr(number - 27))) continue;
        if (!allowed.empty()) allowed += ",";
        allowed += IntToStr(number) + "=" + StringReplace(name, ",", ";", rfReplaceAll);
        cases += " WHEN " + IntToStr(number) + " THEN '" + StringReplace(name, "'", "''", rfReplaceAll) + "'";
    }
    view.SetAllowedValues("IDTYPU", allowed);
    if (!cases.empty()) view.SetColumnSQL("TYP", "(CASE S.IDTYPU" + cases + " ELSE 'typ ' || S.IDTYPU END)");
    AIDataCutTextColumn(view, context, "OPIS", false,
                        "Opis pozycji słownika (pole opisu). Dla szablonów tekstowych, parametrów połączeń i "
                        "skryptów HTTP zawsze puste."_w,
                        "S.INFOMEMO");
    view.SetColumnSQL("OPIS", NoTemplateDescription(view.FindColumn("OPIS")->sql));
}

void RegisterSlownikiViews(TAIDataViewRegistry& registry) {
    RegisterKolory(registry);
    RegisterSlownik(registry);
}

}  // namespace orvix
