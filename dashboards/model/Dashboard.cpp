// The dashboard root: settings, the source registry, tabs or direct content, the preparation of
// every build and the definition JSON.
#include <algorithm>

#include "dashboards/model/DashboardDefU.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/Holidays.h"

namespace orvix::dashboards {

namespace {
// The first entry is the default theme, which SetTheme stores as an empty string. Entries must be
// lower case, because SetTheme compares them with lower-cased input, and the order here is also
// the order of the list in its error message.
const char* const kThemes[] = {"domyslny", "szmaragd", "grafit",   "zachod", "ametyst", "laguna",
                               "nord",     "piasek",   "kontrast", "roza",   "pastel"};
}  // namespace

// The root has neither owner nor parent. Pointing dashboard at itself lets the methods inherited
// from TDashboardBar, which work through dashboard, run on the root just as they do on a tab or
// tile. The operator current at construction applies until SetOperator replaces it.
TDashboard::TDashboard(std::string_view dashboard_key, std::string_view dashboard_title)
    : TDashboardBar(nullptr, nullptr), key(dashboard_key), title(dashboard_title), operator_id(CurrentOperatorId()) {
    dashboard = this;
}

TDashboard::~TDashboard() {
    // Raised before any object goes, so a destructor that reads the flag during teardown already
    // finds it set.
    destroying = true;
    if (owner_list) {
        auto it = std::find(owner_list->begin(), owner_list->end(), this);
        // The list holds plain pointers, so this one has to leave before the memory is released. A
        // dashboard that is not in the list is tolerated; erasing end() would be undefined.
        if (it != owner_list->end()) owner_list->erase(it);
    }
    while (!objects.empty()) objects.pop_back();  // last first
}

std::string TDashboard::Label() const { return "Pulpit „"_wa + title + "”"_wa; }

// Tabs and direct content exclude each other. This side refuses once a default tab exists, and
// DefaultTab refuses once AddTab has been used, so the rule holds whichever call comes first.
TDashboardTab* TDashboard::AddTab(std::string_view tab_title, std::string_view tab_icon) {
    if (default_tab)
        throw Exception(
            "Pulpit ma już sekcje lub kafelki dodane wprost (D.AddSection / D.AddKpi) – albo zakładki (AddTab), "
            "albo wszystko wprost na pulpicie. Przenieś je do zakładki."_wa);
    TDashboardTab* tab = Make<TDashboardTab>(this, tab_title, tab_icon);
    tabs.push_back(tab);
    return tab;
}

// Creates the nameless tab for direct content on first use and returns the same one afterwards. It
// also joins tabs, so validation and the JSON writer need no separate path for a dashboard without
// tabs.
TDashboardTab* TDashboard::DefaultTab() {
    if (!default_tab) {
        // The default tab has not been made yet here, so anything in tabs came from AddTab.
        if (!tabs.empty())
            throw Exception(
                "Pulpit ma zakładki (AddTab) – sekcje i kafelki dodawaj do zakładki, np. T.AddSection('Inne'), "
                "a nie wprost do pulpitu (D.AddSection / D.AddKpi)."_wa);
        default_tab = Make<TDashboardTab>(this, std::string_view(), std::string_view());
        tabs.push_back(default_tab);
    }
    return default_tab;
}

TDashboardSection* TDashboard::AddSection(std::string_view section_title) {
    return DefaultTab()->AddSection(section_title);
}

// Lets the tile factories of TDashboardBar work on the dashboard itself: D.AddKpi ends up in the
// default section of the default tab, or throws if the dashboard has tabs of its own.
TDashboardContainer* TDashboard::TileContainer() { return DefaultTab()->TileContainer(); }

// ---- Sources ----------------------------------------------------------------------------------
namespace {
// Shared by the three AddSource methods. The text is checked as passed, without trimming, so
// spaces around a key reach IsKeyText.
void CheckSourceKey(std::string_view key) {
    if (Trim(key).empty()) throw Exception("Źródło musi mieć klucz (nazwę)."_wa);
    if (!IsKeyText(key))
        throw Exception("Źródło „"_wa + std::string(key) +
                        "”: klucz może mieć tylko litery bez polskich znaków, cyfry, _ i -."_wa);
}
}  // namespace

// Key, duplicate and blank SQL are checked before Make, so a refused call registers nothing. The
// duplicate test goes through FindSource and so ignores case: "Sprzedaz" and "sprzedaz" count as
// one key.
TDashboardSource* TDashboard::AddSourceSQL(std::string_view source_key, std::string_view sql) {
    CheckSourceKey(source_key);
    if (FindSource(source_key))
        throw Exception("Źródło „"_wa + std::string(source_key) + "” jest już zdefiniowane."_wa);
    if (Trim(sql).empty()) throw Exception("Źródło „"_wa + std::string(source_key) + "”: pusty SQL."_wa);
    TDashboardSource* s = Make<TDashboardSource>(source_key, std::string(sql), false, std::string());
    sources.push_back(s);
    return s;
}

// A fixed source has no SQL; its entries live in fixed_ids, fixed_names and fixed_rows.
// SourceFilterKeys reports no filters for it, and the option loaders copy its lists instead of
// running a query.
TDashboardSource* TDashboard::AddSourceFixed(std::string_view source_key) {
    CheckSourceKey(source_key);
    if (FindSource(source_key))
        throw Exception("Źródło „"_wa + std::string(source_key) + "” jest już zdefiniowane."_wa);
    TDashboardSource* s = Make<TDashboardSource>(source_key, std::string(), true, std::string());
    sources.push_back(s);
    return s;
}

// A script source cannot feed option lists, because ReadSourceOptionList rejects it, and
// SourceFilterKeys treats it as depending on every filter.
TDashboardSource* TDashboard::AddSourceFS(std::string_view source_key, std::string_view script) {
    CheckSourceKey(source_key);
    if (FindSource(source_key))
        throw Exception("Źródło „"_wa + std::string(source_key) + "” jest już zdefiniowane."_wa);
    if (Trim(script).empty()) throw Exception("Źródło „"_wa + std::string(source_key) + "”: pusty skrypt."_wa);
    TDashboardSource* s = Make<TDashboardSource>(source_key, std::string(), false, std::string(script));
    sources.push_back(s);
    return s;
}

// Only the argument is trimmed, not the stored keys; case is ignored. Returns null when nothing
// matches, which callers use both as the duplicate test and as the test for a missing source.
TDashboardSource* TDashboard::FindSource(std::string_view name) const {
    const std::string trimmed = Trim(name);
    for (TDashboardSource* s : sources)
        if (AnsiSameText(s->key, trimmed)) return s;
    return nullptr;
}

// Turns an argument that is either a source key or SQL text into a key. Text shaped like a key is
// returned without checking that the source exists, so a bar may name a source that is added
// later. Any other text is registered as SQL on the spot.
std::string TDashboard::ResolveSourceName(std::string_view argument) {
    const std::string text = Trim(argument);
    if (IsKeyText(text)) return text;
    // The same SQL given twice shares one automatic source. Only keys starting with "_sql" are
    // considered, so a source named by the script is not reused even if its SQL is identical. The
    // comparison is exact, including case and inner spaces.
    for (TDashboardSource* s : sources)
        if (s->key.rfind("_sql", 0) == 0 && s->sql == text) return s->key;
    // Takes the first free number: with _sql1 and _sql2 registered, the new source becomes _sql3.
    // A script's own source with such a name is skipped as well, since FindSource sees it.
    for (int n = 1;; ++n) {
        const std::string candidate = "_sql" + IntToStr(n);
        if (!FindSource(candidate)) return AddSourceSQL(candidate, text)->key;
    }
}

// Tells which filters a source depends on. For SQL these are the filters whose parameter names
// occur among the query's parameters; for a script they are all filters, as its text is not
// analysed. Unknown and fixed sources give an empty list.
std::vector<std::string> TDashboard::SourceFilterKeys(std::string_view source_key) const {
    std::vector<std::string> keys;
    const TDashboardSource* source = FindSource(source_key);
    if (!source || source->fixed) return keys;
    std::vector<std::string> names;
    if (!source->IsScript()) names = CollectSqlParams(source->sql);
    for (const auto& obj : objects) {
        auto* f = dynamic_cast<const TDashboardFilter*>(obj.get());
        if (!f) continue;
        bool uses = source->IsScript();
        if (!uses) {
            // The name is searched with a comma on both sides so that only whole names match: "od"
            // is found in ",od,do," but not in ",data_od,". The search is case-sensitive, so
            // ParamNames and CollectSqlParams have to agree on letter case.
            const std::string framed = f->ParamNames();
            for (const auto& n : names) uses = uses || framed.find("," + n + ",") != std::string::npos;
        }
        // Filters may share a key, for instance on different tabs; the key is listed once.
        if (uses && std::find(keys.begin(), keys.end(), f->key) == keys.end()) keys.push_back(f->key);
    }
    return keys;
}

std::string TDashboard::SourceFilterKeysJson(std::string_view source_key) const {
    std::string items;
    // Each item brings its own leading comma, the form in which fragments are handed to JsonArray
    // and JsonObject throughout these files.
    for (const auto& k : SourceFilterKeys(source_key)) items += "," + JsonStr(k);
    return JsonArray(items);
}

// Lists the keys of filters of kind 4 in upper case, separated by commas with none in front, such
// as "DZIAL,STATUS". Code that looks a key up here must upper-case it first.
std::string TDashboard::MultiSelectFilterKeys() const {
    std::string keys;
    for (const auto& obj : objects)
        if (auto* f = dynamic_cast<const TDashboardFilter*>(obj.get()); f && f->kind == 4)
            keys += (keys.empty() ? "" : ",") + AnsiUpperCase(f->key);
    return keys;
}

// Joins the event codes of the sources in use, of the dashboard and of its bars. The result starts
// with a comma when it is not empty, and a code may occur more than once, so the reader has to
// cope with both.
std::string TDashboard::RefreshEventCodes(const std::vector<std::string>& used_sources) const {
    std::string codes;
    // Walking the registry instead of used_sources adds a source's codes once even if it is named
    // twice, and names that match no source drop out.
    for (const TDashboardSource* s : sources) {
        if (Trim(s->refresh_events).empty()) continue;
        for (const auto& used : used_sources)
            if (AnsiSameText(used, s->key)) {
                codes += "," + s->refresh_events;
                break;
            }
    }
    if (!Trim(refresh_events).empty()) codes += "," + refresh_events;
    // Bars are taken regardless of their visibility or rights.
    for (const auto& obj : objects)
        if (auto* b = dynamic_cast<const TDashboardBar*>(obj.get()); b && !Trim(b->refresh_events).empty())
            codes += "," + b->refresh_events;
    return codes;
}

// ---- Settings ---------------------------------------------------------------------------------
TDateTime TDashboard::DashboardNow() const { return now != 0 ? now : HookNow(); }

// Accepts any letter case and surrounding spaces, so " Grafit " is stored as "grafit". A blank key
// and the default name both clear the field. An unknown name throws and leaves the previous theme
// in place.
void TDashboard::SetTheme(std::string_view theme_key) {
    const std::string lower = AnsiLowerCase(Trim(theme_key));
    if (lower.empty() || lower == kThemes[0]) {
        theme.clear();
        return;
    }
    for (const char* t : kThemes)
        if (lower == t) {
            theme = lower;
            return;
        }
    std::string list;
    for (const char* t : kThemes) list += (list.empty() ? "" : ", ") + std::string(t);
    throw Exception("SetTheme: nieznany motyw „"_wa + std::string(theme_key) + "” (dostępne: "_wa + list + ").");
}

void TDashboard::AddDayOff(TDateTime date, std::string_view name) {
    // A TDateTime counts days, so a value below 1 carries no date, at most a time of day.
    if (date < 1) throw Exception("AddDayOff: brak daty dnia wolnego „"_wa + std::string(name) + "”."_wa);
    std::string text = Trim(name);
    if (text.empty()) text = "Dzień wolny"_w;
    const std::string day = IsoDateText(date);
    // Days are keyed by their ISO date text, so a second call for the same day renames it and
    // leaves one entry.
    for (auto& [d, n] : days_off)
        if (d == day) {
            n = text;
            return;
        }
    days_off.emplace_back(day, text);
}

// Codes are stored in upper case, the same form BarRefreshJson gives to event lists, so that the
// two can be matched. Repeating a code replaces its caption.
void TDashboard::AddEvent(std::string_view code, std::string_view caption) {
    const std::string upper = AnsiUpperCase(Trim(code));
    for (auto& [c, n] : event_names)
        if (c == upper) {
            n = caption;
            return;
        }
    event_names.emplace_back(upper, caption);
}

// A version above zero also switches on the "ver" block in WriteDefinitionJson.
void TDashboard::SetVersion(int script) {
    if (script < 1)
        throw Exception(
            "SetVersion: wersja skryptu musi być liczbą większą od zera (np. stała WERSJA podbijana przy każdej "
            "zmianie)."_wa);
    script_version = script;
    // Cleared first so that without the hook the version is empty instead of left over from an
    // earlier call; AppBuildPart then shows "?".
    app_version.clear();
    if (Hooks().app_version) app_version = Trim(Hooks().app_version());
}

// Only stores the number. WriteDefinitionJson compares it with kEngineVersion and writes
// "engineCheck" when the target is higher.
void TDashboard::SetTargetEngineVersion(int n) {
    if (n <= 0)
        throw Exception(
            "SetTargetEngineVersion: numer silnika musi być liczbą większą od zera (środkowy człon linii wersji w "
            "stopce pulpitu)."_wa);
    target_engine = n;
}

// Mode 0 leaves the "log" field out of the JSON, 1 writes "online" and 2 writes "off".
void TDashboard::SetLog(int mode) {
    if (mode < 0 || mode > 2)
        throw Exception("SetLog: nieznany tryb " + IntToStr(mode) +
                        " – użyj lmAlways, lmOnlineOnly albo lmDisabled."_wa);
    log_mode = mode;
}

// Blank text sets the part to null and so removes it. The tile is made without joining any
// container's items, so the page JSON, which walks those lists, does not include it.
void TDashboard::SetMailPart(bool header, std::string_view text, std::string_view source) {
    TDashboardText* tile = nullptr;
    if (!Trim(text).empty()) {
        tile = Make<TDashboardText>(std::string_view(), source, 12);
        tile->text_template = text;
    }
    (header ? mail_header : mail_footer) = tile;
}

// Set this before asking for permission SQL or starting a build. PermissionWhere and
// PermissionJoins read operator_id when called, so text already pasted into a query keeps the old
// operator, and IsBarVisible checks rights for whoever is set at that moment.
void TDashboard::SetOperator(int id) {
    if (id <= 0) throw Exception("SetOperator: podaj identyfikator operatora (IDOPERATORA większy od zera)."_wa);
    operator_id = id;
}

std::string TDashboard::PermissionWhere(int table, std::string_view alias, int mode) const {
    return PermissionWhereFor(operator_id, table, alias, mode);
}

std::string TDashboard::PermissionJoins(int table, std::string_view alias, std::string_view existing, int mode) const {
    return PermissionJoinsFor(operator_id, table, alias, existing, mode);
}

namespace {
// Falls back from the given caption to the dashboard title and then to a fixed word, so a window
// is not left without a caption.
std::string WindowCaption(const TDashboard& d, std::string_view caption) {
    if (!caption.empty()) return std::string(caption);
    return d.title.empty() ? std::string("Pulpit") : d.title;
}
}  // namespace

// Windows and addresses come from the host program through Hooks(). Here, as in Show and GetUrl, a
// missing hook becomes an error that names the dashboard.
void TDashboard::Register() {
    if (!Hooks().register_window)
        throw Exception(Label() +
                        ": ta wersja programu nie wyświetla pulpitu w oknie – użyj OfflineHtml albo MailHtml."_wa);
    Hooks().register_window(*this);
}

void TDashboard::Show(std::string_view caption, int rect_index, bool in_browser, int image_index) {
    const std::string window = WindowCaption(*this, caption);
    if (!Hooks().show)
        throw Exception(Label() +
                        ": ta wersja programu nie wyświetla pulpitu w oknie – użyj OfflineHtml albo MailHtml."_wa);
    // The hook takes image_index before in_browser, the reverse of Show's own parameters. Since
    // int and bool convert to each other, a swapped pair would still compile.
    Hooks().show(*this, window, rect_index, image_index, in_browser);
}

std::string TDashboard::GetUrl() {
    if (!Hooks().url) throw Exception(Label() + ": ta wersja programu nie wystawia pulpitu pod adresem HTTP."_wa);
    return Hooks().url(*this);
}

// ---- Preparation ------------------------------------------------------------------------------
void PrepareDashboardBuild(TDashboard& d) {
    // The dashboard is a bar too, so its own right is tested by the same function as that of a tab
    // or tile, before any option query runs.
    if (!IsBarVisible(d))
        throw Exception(d.Label() + ": brak uprawnienia „"_wa + d.right + "” ustawionego przez SetRight."_wa);
    ValidateDashboard(d);
    // The loaders append to the option lists, so a second run would double every entry. The flag
    // keeps later builds of the same object on the lists already loaded.
    if (!d.options_loaded) {
        LoadFilterOptions(d);
        d.options_loaded = true;
    }
}

// Checks everything that can only be judged once the whole dashboard is defined, and throws at the
// first problem. It walks objects, not the tab tree, so tiles that the current operator will not
// see are checked as well.
void ValidateDashboard(TDashboard& d) {
    // Direct content counts too, because DefaultTab adds its tab to the same list.
    if (d.tabs.empty()) throw Exception(d.Label() + " jest pusty – dodaj choć jeden kafelek (np. AddKpi)."_wa);
    for (const auto& obj : d.objects) {
        if (auto* tile = dynamic_cast<TDashboardTile*>(obj.get())) tile->Validate();
        if (auto* f = dynamic_cast<const TDashboardFilter*>(obj.get());
            f && !f->options_source.empty() && !d.FindSource(f->options_source))
            throw Exception(f->Label() + ": nie ma źródła „"_wa + f->options_source + "” (SetOptionsFrom)."_wa);
    }
    // Anchors are resolved here and not in SetGoTo, because a link may be defined before the
    // element it points to.
    for (const auto& obj : d.objects) {
        auto* a = dynamic_cast<const TDashboardAction*>(obj.get());
        if (!a) continue;
        for (const auto& anchor : a->anchors) {
            bool known = false;
            // Ignores case, as the uniqueness test in SetAnchor does, so '#Zadania' finds an
            // element anchored as 'zadania'.
            for (const auto& defined : d.anchors) known = known || AnsiSameText(defined, anchor);
            if (!known) throw Exception("SetGoTo('#" + anchor + "'): nie ma elementu z SetAnchor('" + anchor + "').");
        }
    }
}

// Runs a source's SQL and returns values and captions as parallel lists. Each row adds exactly one
// entry to both, and the callers rely on that when they index captions by position in values.
// Fixed sources have no SQL and must be handled before the call.
OptionList ReadSourceOptionList(const TDashboardSource& source, std::string_view value_column,
                                std::string_view caption_column, std::string_view context) {
    const std::string where = std::string(context) + ", źródło „"_wa + source.key + "”"_wa;
    if (source.IsScript())
        throw Exception(where + ": źródło AddSourceFS nie może podawać pozycji listy "_wa +
                        "(liczy się dopiero na stronie) – użyj AddSourceSQL albo AddSourceFixed."_wa);
    SourceQuery q;
    try {
        q = OpenSourceQuery(source.sql, {}, nullptr);
    } catch (const Exception& e) {
        // Adds the filter or field and the source key in front, since the database message alone
        // would not show which list failed.
        throw Exception(where + ": " + e.Message());
    }
    OptionList list;
    try {
        db::Statement& st = *q.query;
        auto text = [](const db::Field& f) { return f.IsNull() ? std::string() : f.AsString(); };
        for (; !st.Eof(); st.Next()) {
            // Without a value column the first column is read as an integer, and null becomes 0. A
            // named column is read as text, and null becomes an empty string.
            if (!value_column.empty())
                list.values.push_back(text(st.FieldByName(value_column)));
            else
                list.values.push_back(IntToStr(st.Fields(0).IsNull() ? 0 : st.Fields(0).AsInt64()));
            // Without a caption column the second column is used, or the first when it is the only
            // one. A row (7, 'Magazyn') gives value "7" and caption "Magazyn"; a row with just 7
            // gives "7" for both.
            if (!caption_column.empty())
                list.captions.push_back(text(st.FieldByName(caption_column)));
            else
                list.captions.push_back(text(st.Fields(st.FieldCount() == 1 ? 0 : 1)));
        }
    } catch (...) {
        // A wrong column name or a failed fetch throws in the middle of the loop; the query is
        // closed on this way out too, and the original error goes on to the caller.
        CloseSourceQuery(q);
        throw;
    }
    CloseSourceQuery(q);
    return list;
}

namespace {
// Form fields take their option lists like filters do.
void LoadFormFieldOptions(TDashboard& d) {
    for (const auto& obj : d.objects) {
        auto* field = dynamic_cast<TDashboardFormField*>(obj.get());
        if (!field || field->option_source.empty()) continue;
        const TDashboardSource* s = d.FindSource(field->option_source);
        if (!s) continue;
        // Each option is kept twice at the same index: as a ready JSON pair such as
        // ["7","Magazyn"] and as the bare value.
        auto add = [field](const std::string& value, const std::string& caption) {
            field->options.push_back("[" + JsonStr(value) + "," + JsonStr(caption) + "]");
            field->option_values.push_back(value);
        };
        if (s->fixed) {
            for (size_t i = 0; i < s->fixed_ids.size(); ++i) add(s->fixed_ids[i], s->fixed_names[i]);
            continue;
        }
        OptionList list = ReadSourceOptionList(*s, field->value_column, field->caption_column, field->FieldLabel());
        for (size_t i = 0; i < list.values.size(); ++i) add(list.values[i], list.captions[i]);
    }
}
}  // namespace

// Appends options to filters and then to form fields. It is meant to run once per dashboard, which
// options_loaded in PrepareDashboardBuild ensures.
void LoadFilterOptions(TDashboard& d) {
    for (const auto& obj : d.objects) {
        auto* f = dynamic_cast<TDashboardFilter*>(obj.get());
        if (!f || f->options_source.empty()) continue;
        const TDashboardSource* s = d.FindSource(f->options_source);
        if (!s) continue;
        if (s->fixed) {
            // The three lists of the filter grow together, so one index describes one option in
            // all of them.
            for (size_t i = 0; i < s->fixed_rows.size(); ++i) {
                f->options.push_back(s->fixed_rows[i]);
                f->option_values.push_back(s->fixed_ids[i]);
                f->option_captions.push_back(s->fixed_names[i]);
            }
            continue;
        }
        OptionList list = ReadSourceOptionList(*s, f->value_column, f->caption_column, f->Label());
        // AddOption takes the caption first and the value second. The value is passed as text even
        // when it was read from an integer column.
        for (size_t i = 0; i < list.values.size(); ++i) f->AddOption(list.captions[i], Variant(list.values[i]));
    }
    LoadFormFieldOptions(d);
}

// ---- Definition JSON --------------------------------------------------------------------------
std::string IsoDateTimeText(TDateTime value) { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", value); }

std::string AppBuildPart(std::string_view app_version) {
    const std::string trimmed = Trim(app_version);
    const size_t dot = trimmed.rfind('.');
    std::string part = dot == std::string::npos ? trimmed : Trim(trimmed.substr(dot + 1));
    return part.empty() ? std::string("?") : part;
}

// Returns the fields without braces; an empty result tells the caller to leave "holidays" out.
// holidays_off drops only the calculated holidays, while days from AddDayOff are still written.
std::string HolidaysJson(const TDashboard& d) {
    std::string f;
    if (!d.holidays_off) {
        int year = 0, month = 0, day = 0;
        DecodeDate(d.DashboardNow(), year, month, day);
        // Covers the previous year to the end of the second year ahead: in 2025 that is 2024-01-01
        // to 2027-12-31. The year comes from DashboardNow, so a fixed now moves the range.
        const TDateTime last = EncodeDate(year + 2, 12, 31);
        for (TDateTime date = EncodeDate(year - 1, 1, 1); date <= last; date += 1) {
            std::string name = HolidayName(date);
            if (name.empty()) continue;
            const std::string iso = IsoDateText(date);
            bool off = false;
            // A day the script has named itself wins over the holiday; otherwise the same date
            // would appear twice as a key in one object.
            for (const auto& [k, v] : d.days_off) off = off || k == iso;
            if (!off) JsonAddRaw(f, iso, JsonStr(name));
        }
    }
    for (const auto& [k, v] : d.days_off) JsonAddRaw(f, k, JsonStr(v));
    return f;
}

std::string VersionLine(const TDashboard& d, TDateTime time) {
    return AppBuildPart(d.app_version) + "." + IntToStr(kEngineVersion) + "." + IntToStr(d.script_version) + " \xB7 " +
           FormatDateTime("yymmdd", time) + " \xB7 " + FormatDateTime("hhnnss", time);
}

std::string VersionDetails(const TDashboard& d, TDateTime time) {
    // Trim removes the space left at the end when app_version is empty.
    return "Aplikacja: " + Trim("Orvix SRV " + d.app_version) + "\nSilnik: " + IntToStr(kEngineVersion) + " (" +
           kEngineBuiltAt + ")\nSkrypt: " + IntToStr(d.script_version) +
           "\nDane z: " + FormatDateTime("dd.mm.yyyy hh:nn:ss", time);
}

// Builds the whole page definition by appending comma-led fields to one string, which JsonObject
// wraps at the end. It loads no options itself, so PrepareDashboardBuild has to come first. The
// dashboard is not const because writing tiles updates their inherited click action.
std::string WriteDefinitionJson(TDashboard& d) {
    std::string f;
    JsonAddStr(f, "title", d.title);
    JsonAddStr(f, "subtitle", d.subtitle);
    JsonAddStr(f, "icon", d.icon);
    JsonAddStr(f, "theme", d.theme);
    JsonAddTrue(f, "dark", d.dark);
    JsonAddTrue(f, "mobile", d.mobile);
    if (std::string holidays = HolidaysJson(d); !holidays.empty()) JsonAddRaw(f, "holidays", JsonObject(holidays));
    // A clock fixed by the script comes first; failing that, an offline build passes the time of
    // its data. In other cases the field is absent.
    if (d.now != 0)
        JsonAddStr(f, "now", IsoDateTimeText(d.now));
    else if (d.offline_build && d.data_time != 0)
        JsonAddStr(f, "now", IsoDateTimeText(d.data_time));
    if (d.log_mode == 1) JsonAddStr(f, "log", "online");
    if (d.log_mode == 2) JsonAddStr(f, "log", "off");
    if (!d.footer.empty()) JsonAddRaw(f, "footer", JsonObject(",\"text\":" + JsonStr(d.footer)));
    if (d.script_version > 0) {
        std::string ver;
        JsonAddRaw(ver, "app", JsonStr("S"));
        JsonAddRaw(ver, "appName", JsonStr("Orvix SRV"));
        JsonAddRaw(ver, "appFull", JsonStr(d.app_version));
        JsonAddRaw(ver, "build", JsonStr(AppBuildPart(d.app_version)));
        JsonAddInt(ver, "engine", kEngineVersion);
        JsonAddRaw(ver, "engineAt", JsonStr(kEngineBuiltAt));
        JsonAddInt(ver, "script", d.script_version);
        // Uses the real clock, not DashboardNow, so a fixed now does not alter the recorded build
        // time.
        JsonAddRaw(ver, "built", JsonStr(IsoDateTimeText(HookNow())));
        JsonAddRaw(f, "ver", JsonObject(ver));
    }
    // A target equal to or below the running engine writes nothing.
    if (d.target_engine > kEngineVersion) {
        std::string check;
        JsonAddInt(check, "target", d.target_engine);
        JsonAddInt(check, "engine", kEngineVersion);
        JsonAddRaw(f, "engineCheck", JsonObject(check));
    }
    f += NoticesJson(d);
    std::string policy;
    JsonAddInt(policy, "interval", d.page_refresh);
    // The page setting is the opposite of refresh_in_background and is written in both cases, so
    // false is explicit.
    JsonAddRaw(policy, "pauseInactive", d.refresh_in_background ? "false" : "true");
    JsonAddRaw(f, "refreshPolicy", JsonObject(policy));
    if (!d.event_names.empty()) {
        std::string names;
        // The code comes from the script and serves as a field name, so it is escaped here; the
        // ISO dates used as names in HolidaysJson need no escaping.
        for (const auto& [code, caption] : d.event_names) JsonAddRaw(names, JsonEscape(code), JsonStr(caption));
        JsonAddRaw(f, "eventNames", JsonObject(names));
    }
    f += BarRefreshJson(d);
    f += FiltersAndActionsJson(d);
    f += ",\"tabs\":";
    // Remembers where the list begins, so tabs can be written straight into f with a comma before
    // each and CloseJsonAt can add the brackets, also when no tab was written.
    const size_t tabs = f.size();
    for (TDashboardTab* tab : d.tabs) {
        if (!IsBarVisible(*tab)) continue;
        // An unset selection means all visible tabs; a selection that is set but empty leaves
        // none.
        if (d.selected_tabs &&
            std::find(d.selected_tabs->begin(), d.selected_tabs->end(), tab) == d.selected_tabs->end())
            continue;
        f += ',';
        TabJson(f, *tab);
    }
    CloseJsonAt(f, tabs, '[', ']');
    return JsonObject(std::move(f));
}

}  // namespace orvix::dashboards
