// Actions: buttons and click actions, the standard page actions and their JSON.
#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

namespace {
// word is the name written to the JSON; icon is a default that the caller may override in
// AddActionStd.
struct StdAction {
    const char* word;
    const char* icon;
    std::string_view tip;
};
// The position in the table is the kind number, so entries must not be reordered. The index is not
// checked here: kind has to lie between 0 and kStdActionCount - 1, which callers ensure.
const StdAction& StdActionOf(int kind) {
    static const StdAction kStd[kStdActionCount] = {
        {"refresh", "refresh", "Odśwież"_w},
        {"maximize", "max", "Powiększ"_w},
        {"copyTable", "doc", "Kopiuj tabelę (do Excela)"_w},
        {"copyImage", "image", "Kopiuj jako obraz (wklej w Word, Outlook, Teams)"_w},
        {"exportCsv", "download", "Zapisz do pliku CSV (Excel)"},
        {"browser", "ico268", "Pokaż w przeglądarce"_w},
        {"close", "x", "Zamknij okno"},
    };
    return kStd[kind];
}
// Returns null for color 2 and for any number without a word, and ActionJson then leaves the field
// out.
const char* ActionColorWord(int color) {
    switch (color) {
        case 1:
            return "accent";
        case 3:
            return "ok";
        case 4:
            return "warn";
        case 5:
            return "danger";
        default:
            return nullptr;
    }
}
bool StartsWithNoCase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && SameText(text.substr(0, head.size()), head);
}
}  // namespace

TDashboardAction::TDashboardAction(TDashboard* owner, std::string label_text, std::string icon_name)
    : TDashboardObj(owner), label(std::move(label_text)), icon(std::move(icon_name)) {}

// Kind 2 is a web address, recognised by its scheme in any letter case; anything else is kind 1,
// an in-program link. Both keep the target in link, and the kind decides which JSON field it goes
// to.
void TDashboardAction::SetOpen(std::string_view target, std::string_view mobile) {
    const std::string trimmed = Trim(target);
    kind = StartsWithNoCase(trimmed, "http://") || StartsWithNoCase(trimmed, "https://") ? 2 : 1;
    link = trimmed;
    mobile_link = Trim(mobile);
}

// Builds both links and hands them to SetOpen. With id_wydruku 15, record "88", id_akcji 9 and
// table 3, the target is "70/15?action=run&id=88" and the mobile link
// "122/9?action=run&tableid=3&id=88". Without id_akcji the mobile link stays empty.
void TDashboardAction::SetOpenTool(int id_wydruku, std::string_view id_rekordu, int id_akcji, int id_tabeli_akcji,
                                   std::string_view id_rekordu_akcji) {
    if (id_wydruku <= 0) throw Exception("SetOpenTool: podaj ID narzędzia (WYDRUKI.ID) większe od zera."_wa);
    std::string target = "70/" + IntToStr(id_wydruku) + "?action=run";
    const std::string record = Trim(id_rekordu);
    if (!record.empty()) target += "&id=" + record;
    std::string mobile;
    if (id_akcji > 0) {
        mobile = "122/" + IntToStr(id_akcji) + "?action=run";
        if (id_tabeli_akcji > 0) mobile += "&tableid=" + IntToStr(id_tabeli_akcji);
        std::string chosen = Trim(id_rekordu_akcji);
        // The mobile action uses the record of the main link unless it was given its own.
        if (chosen.empty()) chosen = record;
        if (!chosen.empty()) mobile += "&id=" + chosen;
    }
    SetOpen(target, mobile);
}

// An action has one kind, so of SetOpen, SetFilterFrom, SetGoToTab and SetRunScript the last call
// wins. Steps from SetFilterValue and SetGoTo are stored apart and stay alongside it.
void TDashboardAction::SetFilterFrom(std::string_view key, std::string_view value_column) {
    kind = 3;
    filter_key = key;
    filter_column = value_column;
}

void TDashboardAction::SetGoToTab(int index) {
    kind = 4;
    tab_index = index;
}

// Adds a step instead of replacing one; steps are written in the order of the calls. An empty
// value is accepted, only the key is required.
void TDashboardAction::SetFilterValue(std::string_view key, std::string_view value) {
    const std::string trimmed = Trim(key);
    if (trimmed.empty()) throw Exception("SetFilterValue: podaj klucz filtra (np. 'okres').");
    std::string step;
    JsonAddRaw(step, "set", JsonStr(trimmed));
    JsonAddRaw(step, "value", JsonStr(value));
    steps += "," + JsonObject(step);
}

void TDashboardAction::SetGoTo(std::string_view target) {
    const std::string trimmed = Trim(target);
    if (trimmed.empty())
        throw Exception("SetGoTo: podaj cel – zakładkę, ścieżkę 'Zakładka/Sekcja/Kafelek' albo '#kotwica'."_wa);
    // The name is kept without '#' for ValidateDashboard, which checks it against the defined
    // anchors. The step itself keeps the '#'.
    if (trimmed[0] == '#') anchors.push_back(trimmed.substr(1));
    std::string step;
    JsonAddRaw(step, "go", JsonStr(trimmed));
    steps += "," + JsonObject(step);
}

// Resets exactly the four fields that IsEmptyAction tests. The link and filter fields keep their
// old values, but with kind 0 they are not written.
void TDashboardAction::SetNone() {
    kind = 0;
    standard = -1;
    steps.clear();
    close = false;
}

// The text decides: when it is empty, TargetFragment writes neither the title nor the button
// caption.
void TDashboardAction::SetConfirm(std::string_view title, std::string_view text, std::string_view ok) {
    confirm_title = title;
    confirm_text = text;
    confirm_ok = ok;
}

void TDashboardAction::SetRunScript(std::string_view script_text) {
    if (Trim(script_text).empty()) throw Exception("Akcja „"_wa + label + "”: SetRunScript bez skryptu."_wa);
    // The first call numbers the endpoint one above the count of existing script actions, so with
    // two of them this becomes "act3". It must happen before kind is set to 5, or the action would
    // count itself. A repeated call keeps the endpoint and replaces only the script.
    if (kind != 5) {
        int n = 1;
        for (const auto& obj : dashboard->objects)
            if (auto* a = dynamic_cast<const TDashboardAction*>(obj.get()); a && a->kind == 5) ++n;
        endpoint = "act" + IntToStr(n);
    }
    kind = 5;
    script = script_text;
}

bool IsEmptyAction(const TDashboardAction& a) { return a.kind == 0 && a.standard == -1 && a.steps.empty() && !a.close; }

namespace {
// Writes the fields shared by buttons and click actions, without braces so that ClickActionJson
// can add to them. A kind from 1 to 5 takes precedence over the standard action.
std::string TargetFragment(const TDashboardAction& a) {
    std::string f;
    switch (a.kind) {
        case 1:
            JsonAddStr(f, "type", "open");
            JsonAddStr(f, "link", a.link);
            JsonAddStr(f, "mobileLink", a.mobile_link);
            break;
        case 2:
            JsonAddStr(f, "type", "url");
            JsonAddStr(f, "url", a.link);
            JsonAddStr(f, "mobileLink", a.mobile_link);
            break;
        case 3:
            JsonAddStr(f, "type", "filter");
            JsonAddStr(f, "filter", a.filter_key);
            JsonAddStr(f, "field", a.filter_column);
            break;
        case 4:
            JsonAddStr(f, "type", "tab");
            JsonAddInt(f, "tab", a.tab_index);
            break;
        case 5:
            JsonAddStr(f, "type", "script");
            JsonAddStr(f, "ep", a.endpoint);
            break;
        default:
            // Checks the range before the lookup, as standard is -1 for an ordinary action.
            JsonAddStr(f, "type",
                       a.standard >= 0 && a.standard < kStdActionCount ? StdActionOf(a.standard).word : "none");
            break;
    }
    // Steps go with any type, so an action of type "none" can still carry them.
    if (!a.steps.empty()) JsonAddRaw(f, "steps", JsonArray(a.steps));
    JsonAddTrue(f, "close", a.close);
    if (!a.confirm_text.empty()) {
        JsonAddStr(f, "title", a.confirm_title);
        JsonAddStr(f, "confirm", a.confirm_text);
        JsonAddStr(f, "ok", a.confirm_ok);
        // Color 5 is the one ActionColorWord calls "danger", so a red button also gets a red
        // confirmation.
        JsonAddTrue(f, "danger", a.color == 5);
    }
    return f;
}
}  // namespace

std::string ActionTargetJson(const TDashboardAction& a) { return JsonObject(TargetFragment(a)); }

// The tip goes inside the target object here, while ActionJson puts it next to the nested
// "action".
std::string ClickActionJson(const TDashboardAction& a) {
    std::string f = TargetFragment(a);
    JsonAddStr(f, "tip", a.tip);
    return JsonObject(f);
}

std::string ActionJson(const TDashboardAction& a) {
    std::string f;
    JsonAddStr(f, "label", a.label);
    JsonAddStr(f, "icon", a.icon);
    JsonAddStr(f, "tip", a.tip);
    JsonAddStr(f, "desc", a.description);
    if (const char* word = ActionColorWord(a.color)) JsonAddStr(f, "color", word);
    // A standard button without a target of its own is written as just its word. Setting a kind on
    // it switches to the full "action" object.
    if (a.standard == -1 || a.kind != 0)
        JsonAddRaw(f, "action", ActionTargetJson(a));
    else
        JsonAddStr(f, "std", StdActionOf(a.standard).word);
    return JsonObject(f);
}

TDashboardAction* TDashboardBar::AddActionStd(int kind, std::string_view icon, std::string_view caption) {
    // Checked before AddAction, so a wrong kind adds no button and StdActionOf gets a valid index.
    if (kind < 0 || kind >= kStdActionCount)
        throw Exception("Nieznana akcja standardowa " + IntToStr(kind) + " (użyj stałej as...)."_wa);
    // AddAction takes the caption first, the reverse of this method's order; both are strings, so
    // a swap would compile.
    TDashboardAction* a = AddAction(caption, icon);
    const StdAction& s = StdActionOf(kind);
    a->standard = kind;
    if (icon.empty()) a->icon = s.icon;
    a->tip = s.tip;
    // Kind 6 is the "close" entry of the table, shown in the danger color.
    if (kind == 6) a->color = 5;
    return a;
}

}  // namespace orvix::dashboards
