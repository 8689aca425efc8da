#include "ai/tools/AIToolsCrmList.h"

#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

void AddRegisterId(TJSONSchema& s) {
    s.AddInteger("id", "Id okna rejestru (z crmlist_list_windows albo wyniku crmlist_show)."_wa, true);
}

const char* const kKeyValueItem =
    R"({"type":"object","properties":{"key":{"type":"string"},"value":{"type":"string"}},)"
    R"("required":["key","value"],"additionalProperties":false})";

}  // namespace

TAIToolCrmShowList::TAIToolCrmShowList() : TAIToolCrmShowForm("Nie udalo sie otworzyc rejestru.") {
    Init("crmlist_show", "Pokaz rejestr CRM",
         WithResultLine("Otwiera w programie okno rejestru (listy) obiektów CRM podanego typu."_wa,
                        "Wynik: {bool opened, int id, string caption}"),
         1, ArgsClassOf<TAIToolCrmShowListArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmShowList::DefineArgs(TJSONSchema& s) {
    AddObjectTypeArg(s);
    s.AddBoolean("search", "Od razu wyszukaj."_wa);
    s.SetAdditionalProperties(false);
}

TAIToolCrmDescribeListFilters::TAIToolCrmDescribeListFilters() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_describe_filters", "Opisz filtry rejestru CRM",
         WithResultLine("Opisuje filtry rejestru; rodzaj (text, checkbox, daterange, dictionary, list, numrange, "
                        "multicheckbox) wyznacza format wartości. Klucze filtrów to inna lista niż klucze "
                        "kolumn."_wa,
                        "Wynik: {[{string key, string caption, bool visible, string kind, string dictionary?, "
                        "string[] dateTypeOptions?, string[] options?}] filters}"),
         1, ArgsClassOf<TAIToolCrmDescribeListFiltersArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmDescribeListFilters::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.SetAdditionalProperties(false);
}

TAIToolCrmDescribeListColumns::TAIToolCrmDescribeListColumns() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_describe_columns", "Opisz kolumny rejestru CRM",
         WithResultLine("Opisuje kolumny rejestru."_wa,
                        "Wynik: {[{string key, string caption, bool visible, int "
                        "index}] columns}"),
         1, ArgsClassOf<TAIToolCrmDescribeListColumnsArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmDescribeListColumns::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.SetAdditionalProperties(false);
}

TAIToolCrmSetListFilters::TAIToolCrmSetListFilters() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_set_filters", "Ustaw filtry rejestru CRM",
         WithResultLine("Ustawia wartości filtrów rejestru (klucze z crmlist_describe_filters)."_wa,
                        "Wynik: {string[] applied, [{string key, string message}] errors, bool searched, bool "
                        "limitApplied?}"),
         1, ArgsClassOf<TAIToolCrmSetListFiltersArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmSetListFilters::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.AddArrayOfObject("filters", "Filtry do ustawienia."_wa, kKeyValueItem, true);
    s.AddBoolean("search", "Wyszukaj po ustawieniu."_wa, false, true);
    s.AddInteger("limit", "Limit wierszy."_wa);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmSetListFilters::CheckArgs(TAIToolArgs& args) {
    if (args.GetArrayCount("filters") == 0) return "Podaj co najmniej jeden filtr do ustawienia.";
    return {};
}

TAIToolCrmSetListColumns::TAIToolCrmSetListColumns() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_set_columns", "Ustaw kolumny rejestru CRM",
         WithResultLine("Ustawia widoczne kolumny rejestru (klucze z crmlist_describe_columns)."_wa,
                        "Wynik: {string[] applied, [{string key, string message}] errors}"),
         1, ArgsClassOf<TAIToolCrmSetListColumnsArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmSetListColumns::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.AddArray("columns", "Klucze kolumn."_wa, jspString, true);
    s.AddBoolean("hide_others", "Ukryj pozostałe kolumny."_wa, false, true);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmSetListColumns::CheckArgs(TAIToolArgs& args) {
    if (args.GetArrayCount("columns") == 0) return "Podaj co najmniej jedna kolumne.";
    return {};
}

TAIToolCrmListWindows::TAIToolCrmListWindows() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_list_windows", "Lista otwartych rejestrów CRM"_wa,
         WithResultLine("Zwraca otwarte okna rejestrów; id to uchwyt okna."_wa,
                        "Wynik: {[{int id, string caption, string className, bool active, int rows, int "
                        "selected}] windows}"),
         1, nullptr, nullptr, kRequiresUI);
}

void TAIToolCrmListWindows::DefineArgs(TJSONSchema& s) { s.SetAdditionalProperties(false); }

TAIToolCrmRefreshList::TAIToolCrmRefreshList() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_refresh", "Odśwież rejestr CRM"_wa,
         WithResultLine("Odświeża rejestr."_wa,
                        "Wynik: {bool searched, int rows, int selected, int[] missing, int focusedId}"),
         1, ArgsClassOf<TAIToolCrmRefreshListArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmRefreshList::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.AddBoolean("keep_selection", "Zachowaj zaznaczenie."_wa, false, true);
    s.SetAdditionalProperties(false);
}

TAIToolCrmGetListRows::TAIToolCrmGetListRows() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_get_rows", "Odczytaj wiersze rejestru CRM",
         WithResultLine("Odczytuje wiersze rejestru z ekranu; teksty obcina do 500 znaków, stronicuje offset i "
                        "limit."_wa,
                        "Wynik: {int total, int offset, int returned, int focusedId, string[] columns, [{int id, "
                        "string[] values}] rows, [{string key, string message}] errors?}"),
         1, ArgsClassOf<TAIToolCrmGetListRowsArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmGetListRows::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.AddString("scope", "Wszystkie albo zaznaczone wiersze."_wa, false, "all");
    s.SetEnum("scope", "all;selected");
    s.AddArray("columns", "Klucze kolumn."_wa, jspString);
    s.AddInteger("offset", "Pierwszy wiersz (od 0)."_wa);
    s.SetNumberConstraints("offset", true, 0, false, 0);
    s.AddInteger("limit", "Liczba wierszy."_wa, false, 50);
    s.SetNumberConstraints("limit", true, 1, true, 500);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmGetListRows::CheckArgs(TAIToolArgs& args) {
    AnsiString scope = args.GetValue("scope");
    AnsiString lower = LowerCase(scope);
    if (lower == "all" || lower == "selected") return {};
    return "Nieznany \"scope\": \"" + scope + "\" - dozwolone \"all\" albo \"selected\".";
}

TAIToolCrmSelectListRows::TAIToolCrmSelectListRows() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_select_rows", "Zaznacz wiersze rejestru CRM",
         WithResultLine("Zaznacza wiersze rejestru po ID."_wa,
                        "Wynik: {int selected, int[] notFound, bool multiSelect, int focusedId}"),
         1, ArgsClassOf<TAIToolCrmSelectListRowsArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmSelectListRows::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.AddString("mode", "Tryb zaznaczania."_wa, false, "replace");
    s.SetEnum("mode", "replace;add;remove;all;none");
    s.AddArray("ids", "Id rekordów."_wa, jspInteger);
    s.AddBoolean("focus", "Ustaw fokus na pierwszym."_wa, false, true);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmSelectListRows::CheckArgs(TAIToolArgs& args) {
    AnsiString mode = LowerCase(Trim(args.GetValue("mode")));
    if (mode != "replace" && mode != "add" && mode != "remove" && mode != "all" && mode != "none")
        return "Nieznany \"mode\": \"" + mode + "\" - dozwolone replace, add, remove, all, none.";
    if ((mode == "replace" || mode == "add" || mode == "remove") && args.GetArrayCount("ids") == 0)
        return "Tryb \"" + mode + "\" wymaga listy \"ids\".";
    return {};
}

TAIToolCrmSetFilterVisibility::TAIToolCrmSetFilterVisibility() : TAIToolDesktopOnly(kDesktopOnlyA) {
    Init("crmlist_set_filter_visibility", "Pokaż/ukryj filtry rejestru CRM"_wa,
         WithResultLine("Pokazuje albo ukrywa filtry rejestru."_wa,
                        "Wynik: {string[] shown, string[] hidden, [{string key, string message}] errors}"),
         1, ArgsClassOf<TAIToolCrmSetFilterVisibilityArgs>(), nullptr, kRequiresUI);
}

void TAIToolCrmSetFilterVisibility::DefineArgs(TJSONSchema& s) {
    AddRegisterId(s);
    s.AddArray("show", "Klucze filtrów do pokazania."_wa, jspString);
    s.AddArray("hide", "Klucze filtrów do ukrycia."_wa, jspString);
    s.AddBoolean("hide_others", "Ukryj pozostałe filtry."_wa);
    s.SetAdditionalProperties(false);
}

AnsiString TAIToolCrmSetFilterVisibility::CheckArgs(TAIToolArgs& args) {
    if (args.GetArrayCount("show") == 0 && args.GetArrayCount("hide") == 0 && !args.GetValueBool("hide_others"))
        return "Podaj \"show\", \"hide\" albo hide_others=true.";
    return {};
}

}  // namespace orvix
