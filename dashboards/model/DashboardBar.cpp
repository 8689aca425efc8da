// Bars and containers: the members every bar shares, tabs, sections, groups, the tile factories,
// inherited values, visibility and the JSON of tabs, sections and groups.
#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/KontekstOperatoraU.h"

namespace orvix::dashboards {

// The default for bars that hold no tiles. All tile factories and AddGroup ask this method where
// to put the new element, so overriding it is enough to make them work on a class.
TDashboardContainer* TDashboardBar::TileContainer() { throw Exception("Tu nie można dodawać kafelków."_wa); }

TDashboardGroup* TDashboardBar::AddGroup(int width) {
    // Asked first, because it throws where tiles are not allowed, before a group is made.
    TDashboardContainer* container = TileContainer();
    TDashboardGroup* group = dashboard->Make<TDashboardGroup>(container, width);
    container->items.push_back(group);
    return group;
}

// Groups do hold tiles, so nesting has to be refused separately here.
TDashboardGroup* TDashboardGroup::AddGroup(int) { throw Exception("Grupa nie może zawierać grupy."_wa); }

TDashboardAction* TDashboardBar::AddAction(std::string_view caption, std::string_view icon) {
    TDashboardAction* a = dashboard->Make<TDashboardAction>(std::string(caption), std::string(icon));
    actions.push_back(a);
    return a;
}

// Accepts a key or raw SQL, and SQL is registered at once under an automatic key. TileSource reads
// the value while a tile is being added, so set it before adding the tiles that should use it.
void TDashboardBar::SetSource(std::string_view source) { default_source = dashboard->ResolveSourceName(source); }

// There is one click action per bar, and repeated calls return the same object for further
// changes. It is not put in actions, so it does not appear as a button.
TDashboardAction* TDashboardBar::SetOnClick() {
    if (!click_action) click_action = dashboard->Make<TDashboardAction>(std::string(), std::string());
    return click_action;
}

// Zero is a real setting, no refresh by interval, and is written to the JSON. Negative numbers are
// refused because BarRefreshJson reads them as not set.
void TDashboardBar::SetRefreshIntervalSec(int seconds) {
    if (seconds < 0)
        throw Exception("SetRefreshIntervalSec: podaj liczbę sekund (0 = bez odświeżania co interwał)."_wa);
    refresh_interval = seconds;
}

// A blank code removes the requirement, as IsBarVisible checks a right only when the text is not
// empty.
void TDashboardBar::SetRight(std::string_view code) { right = Trim(code); }

void TDashboardBar::SetVisibleWhen(std::string_view key, std::string_view value) {
    const std::string trimmed = Trim(key);
    if (trimmed.empty()) throw Exception("SetVisibleWhen: podaj klucz filtra (np. 'pomoc').");
    visible_key = trimmed;
    visible_value = value;
}

// Keeps dashboard->anchors in step with the bars' anchor fields; ValidateDashboard looks up '#'
// targets in that list.
void TDashboardBar::SetAnchor(std::string_view name) {
    const std::string trimmed = Trim(name);
    if (trimmed.empty()) throw Exception("SetAnchor: podaj nazwę (np. 'zadania_po_terminie')."_wa);
    if (!IsKeyText(trimmed))
        throw Exception("SetAnchor('" + trimmed + "'): dozwolone są litery bez polskich znaków, cyfry, _ i -."_wa);
    auto& list = dashboard->anchors;
    for (const auto& a : list)
        if (AnsiSameText(a, trimmed))
            throw Exception("SetAnchor('" + trimmed + "'): taka nazwa już jest – musi być unikalna w pulpicie."_wa);
    // The old name is released only after the new one has passed all checks, so a refused call
    // leaves the previous anchor working.
    if (!anchor.empty())
        for (auto it = list.begin(); it != list.end(); ++it)
            if (AnsiSameText(*it, anchor)) {
                list.erase(it);
                break;
            }
    list.push_back(trimmed);
    anchor = trimmed;
}

// Stores 1 for shown and 2 for hidden; 0 means the bar takes the setting of its parent. Only tiles
// are refused for having no mail version, as a section or tab set this way just passes the setting
// down.
void TDashboardBar::SetMail(bool visible) {
    if (visible && MailKind() == 0)
        if (auto* tile = dynamic_cast<const TDashboardTile*>(this))
            throw Exception(tile->Label() + ": ten rodzaj kafelka nie ma wersji mailowej "_wa +
                            "(kalendarz, oś czasu, mapa ciepła, tabela przestawna i formularz są tylko w pełnej "
                            "wersji pulpitu) – usuń SetMail(True)."_wa);
    mail = visible ? 1 : 2;
}

// Looks from the bar itself up to the dashboard, and the nearest source wins: a section's source
// hides the one set on its tab. Gives an empty string when no level has one.
std::string TDashboardBar::EffectiveSource() const {
    for (const TDashboardBar* b = this; b; b = b->parent)
        if (!b->default_source.empty()) return b->default_source;
    return {};
}

// Same walk as EffectiveSource; null means that no level defines a click.
TDashboardAction* TDashboardBar::EffectiveClickAction() const {
    for (const TDashboardBar* b = this; b; b = b->parent)
        if (b->click_action) return b->click_action;
    return nullptr;
}

std::string TDashboardBar::EffectiveCompareCaption() const {
    for (const TDashboardBar* b = this; b; b = b->parent)
        if (!b->compare_caption.empty()) return b->compare_caption;
    return {};
}

// The nearest setting other than 0 wins, so a tile marked 1 inside a section marked 2 yields 1.
// For offline builds the section is still dropped as a whole, because TabJson skips it before its
// items are looked at.
int TDashboardBar::EffectiveVisibility(bool for_mail) const {
    for (const TDashboardBar* b = this; b; b = b->parent)
        if (int v = for_mail ? b->mail : b->offline) return v;
    return 0;
}

// Together with SetCollapsed this keeps one rule: a collapsed section is also collapsible.
// Otherwise the user could not open it.
void TDashboardSection::SetCollapsible(bool value) {
    collapsible = value;
    if (!value) collapsed = false;
}

// Collapsing turns collapsible on, while expanding leaves it as it was.
void TDashboardSection::SetCollapsed(bool value) {
    collapsed = value;
    if (value) collapsible = true;
}

TDashboardSection* TDashboardTab::AddSection(std::string_view section_title) {
    TDashboardSection* s = dashboard->Make<TDashboardSection>(this, section_title);
    sections.push_back(s);
    return s;
}

// Tiles added straight to a tab share one untitled section, made at the first such tile. It keeps
// its place in sections, so a tile added directly after a later AddSection still joins the earlier
// default section.
TDashboardContainer* TDashboardTab::TileContainer() {
    if (!default_section) default_section = AddSection({});
    return default_section;
}

// ---- Tile factories ---------------------------------------------------------------------------
namespace {
// A blank argument takes the container's source and marks the tile.
struct ResolvedSource {
    std::string text;
    bool inherited;
};
// Text that is not blank is passed on as given. The inherited mark is set only when some level
// really supplied a source, so a tile with no source anywhere is not marked.
ResolvedSource TileSource(const TDashboardContainer& container, std::string_view source) {
    if (!Trim(source).empty()) return {std::string(source), false};
    std::string inherited = container.EffectiveSource();
    return {inherited, !inherited.empty()};
}

// Joins a finished tile to its container. The parent link is what the Effective methods climb, and
// the position in items is the order in the JSON.
template <class T>
T* Place(TDashboardContainer* container, T* tile) {
    tile->parent = container;
    container->items.push_back(tile);
    return tile;
}
}  // namespace

TDashboardKpi* TDashboardBar::AddKpi(std::string_view title, std::string_view source, int width, std::string_view icon,
                                     std::string_view sub) {
    // The container comes first: on a tab or dashboard it may have to be created, and TileSource
    // needs it to look for an inherited source.
    TDashboardContainer* container = TileContainer();
    ResolvedSource s = TileSource(*container, source);
    auto* kpi = dashboard->Make<TDashboardKpi>(title, s.text, width);
    kpi->source_inherited = s.inherited;
    kpi->icon = icon;
    kpi->sub = sub;
    return Place(container, kpi);
}

// Covers the tile kinds that need only title, source and width; the other kinds have factories of
// their own. An unknown kind throws before anything is placed in the container.
TDashboardTile* TDashboardBar::AddTile(int kind, std::string_view title, std::string_view source, int width) {
    TDashboardContainer* container = TileContainer();
    ResolvedSource s = TileSource(*container, source);
    TDashboardTile* tile = nullptr;
    switch (kind) {
        case kTileKpi:
            tile = dashboard->Make<TDashboardKpi>(title, s.text, width);
            break;
        case kTileChart:
            tile = dashboard->Make<TDashboardChart>(title, s.text, width);
            break;
        case kTileList:
            tile = dashboard->Make<TDashboardList>(title, s.text, width);
            break;
        case kTileTable:
            tile = dashboard->Make<TDashboardTable>(title, s.text, width);
            break;
        case kTileStacked:
            tile = dashboard->Make<TDashboardStacked>(title, s.text, width);
            break;
        case kTileHeatmap:
            tile = dashboard->Make<TDashboardHeatmap>(title, s.text, width);
            break;
        case kTilePivot:
            tile = dashboard->Make<TDashboardPivot>(title, s.text, width);
            break;
        case kTileCalendar:
            tile = dashboard->Make<TDashboardCalendar>(title, s.text, width);
            break;
        case kTileTimeline:
            tile = dashboard->Make<TDashboardTimeline>(title, s.text, width);
            break;
        case kTileGauge:
            tile = dashboard->Make<TDashboardGauge>(title, s.text, width);
            break;
        default:
            throw Exception("Tu nie można dodawać kafelków."_wa);
    }
    tile->source_inherited = s.inherited;
    return Place(container, tile);
}

// The source is taken as given: a blank one is not replaced by the container's, unlike in AddKpi
// and AddTile. AddHtml does the same.
TDashboardText* TDashboardBar::AddText(std::string_view text_template, int width, std::string_view source) {
    TDashboardContainer* container = TileContainer();
    auto* tile = dashboard->Make<TDashboardText>(std::string_view(), source, width);
    tile->text_template = text_template;
    return Place(container, tile);
}

TDashboardTile* TDashboardBar::AddHtml(std::string_view html_template, int width, std::string_view source) {
    TDashboardContainer* container = TileContainer();
    auto* tile = dashboard->Make<TDashboardHtml>(std::string_view(), source, width);
    tile->html_template = html_template;
    return Place(container, tile);
}

TDashboardTile* TDashboardBar::AddLinks(std::string_view title, int width) {
    TDashboardContainer* container = TileContainer();
    return Place(container, dashboard->Make<TDashboardLinks>(title, std::string_view(), width));
}

TDashboardTile* TDashboardBar::AddForm(std::string_view title, int width) {
    TDashboardContainer* container = TileContainer();
    return Place(container, dashboard->Make<TDashboardForm>(title, std::string_view(), width));
}

TDashboardTile* TDashboardBar::AddImage(std::string_view src, int width, std::string_view title,
                                        std::string_view caption) {
    TDashboardContainer* container = TileContainer();
    auto* tile = dashboard->Make<TDashboardImage>(title, std::string_view(), width);
    tile->src = src;
    tile->caption = caption;
    return Place(container, tile);
}

TDashboardTile* TDashboardBar::AddFile(std::string_view src, int width, std::string_view title) {
    TDashboardContainer* container = TileContainer();
    auto* tile = dashboard->Make<TDashboardFile>(title, std::string_view(), width);
    tile->src = src;
    return Place(container, tile);
}

// The map tile itself gets no source, because data belongs to its layers. A given source becomes
// the first layer, titled like the tile; with a blank one the map starts without layers.
TDashboardTile* TDashboardBar::AddMap(std::string_view title, std::string_view source, int width) {
    TDashboardContainer* container = TileContainer();
    auto* map = Place(container, dashboard->Make<TDashboardMap>(title, std::string_view(), width));
    if (!Trim(source).empty()) map->AddLayer(title, source);
    return map;
}

// ---- Visibility and JSON -----------------------------------------------------------------------
bool IsBarVisible(const TDashboardBar& bar) {
    const TDashboard& d = *bar.dashboard;
    // A setting of 2 hides the bar in offline builds only, and a mockup shows it all the same.
    if (d.offline_build && !d.mockup && bar.EffectiveVisibility(false) == 2) return false;
    // Looks at the bar's own right and not at those above it. That is enough while writing JSON,
    // because a container that fails the test is skipped together with its contents.
    if (!bar.right.empty()) return UtworzKontekstOperatora(d.operator_id)->HasAccess(bar.right);
    return true;
}

// MailKind 1 is in the mail unless switched off, 2 only when switched on with SetMail(True), and
// any other kind stays out whatever the setting.
bool IsInMail(const TDashboardBar& bar) {
    const int m = bar.EffectiveVisibility(true);
    const int kind = bar.MailKind();
    if (m == 1) return kind == 1 || kind == 2;
    if (m == 2) return false;
    return kind == 1;
}

std::string BarShowJson(const TDashboardBar& bar) {
    std::string f;
    JsonAddStr(f, "anchor", bar.anchor);
    if (!bar.visible_key.empty()) {
        std::string show;
        // The value is written even when empty, since the condition may be an empty filter value.
        JsonAddRaw(show, "key", JsonStr(bar.visible_key));
        JsonAddRaw(show, "value", JsonStr(bar.visible_value));
        JsonAddRaw(f, "showIf", JsonObject(show));
    }
    return f;
}

std::string BarRefreshJson(const TDashboardBar& bar) {
    std::string f;
    // Zero is written, so the page can tell "no interval" from "not set".
    if (bar.refresh_interval >= 0) JsonAddInt(f, "refresh", bar.refresh_interval);
    // Codes are turned to upper case to match those stored by AddEvent.
    if (!Trim(bar.refresh_events).empty()) JsonAddRaw(f, "events", CommaListToJsonUpper(bar.refresh_events));
    return f;
}

std::string BarFiltersJson(const TDashboardBar& bar) {
    std::string items;
    for (auto* filter : bar.filters) items += "," + FilterJson(*filter);
    std::string f;
    if (!items.empty()) JsonAddRaw(f, "filters", JsonArray(items));
    return f;
}

std::string BarActionsJson(const TDashboardBar& bar) {
    std::string items;
    for (auto* action : bar.actions) items += "," + ActionJson(*action);
    std::string f;
    if (!items.empty()) JsonAddRaw(f, "actions", JsonArray(items));
    return f;
}

std::string FiltersAndActionsJson(const TDashboardBar& bar) { return BarFiltersJson(bar) + BarActionsJson(bar); }

// Used for tabs and sections. Groups write only the show and refresh parts.
std::string BarJson(const TDashboardBar& bar) {
    return BarShowJson(bar) + BarRefreshJson(bar) + FiltersAndActionsJson(bar);
}

// Appends the visible items of a container as an array. The comma is added inside each branch, so
// an item that is neither a group nor a tile leaves no gap in the list.
void ItemsJson(std::string& out, const TDashboardContainer& container) {
    const size_t start = out.size();
    for (TDashboardBar* item : container.items) {
        if (!IsBarVisible(*item)) continue;
        if (auto* group = dynamic_cast<TDashboardGroup*>(item)) {
            out += ',';
            GroupJson(out, *group);
        } else if (auto* tile = dynamic_cast<TDashboardTile*>(item)) {
            // Has to be set before AppendJson, which writes the tile. It is worked out anew on
            // each build, so a click action set on the container after the tile was added still
            // counts.
            if (tile->TakesInheritedClick()) tile->inherited_click = container.EffectiveClickAction();
            out += ',';
            tile->AppendJson(out);
        }
    }
    CloseJsonAt(out, start, '[', ']');
}

void GroupJson(std::string& out, const TDashboardGroup& g) {
    const size_t start = out.size();
    JsonAddRaw(out, "type", "\"group\"");
    // Merged wins when both flags are set; a plain group has no "mode" field.
    if (g.merged)
        JsonAddStr(out, "mode", "merged");
    else if (g.vertical)
        JsonAddStr(out, "mode", "vertical");
    // Zero or a negative width means automatic.
    if (g.width <= 0)
        JsonAddStr(out, "width", "auto");
    else
        JsonAddInt(out, "width", g.width);
    JsonAddTrue(out, "newRow", g.new_row);
    out += BarShowJson(g) + BarRefreshJson(g);
    out += ",\"items\":";
    ItemsJson(out, g);
    // start was taken before the first field, so the braces enclose just this group even though
    // out already holds what came before.
    CloseJsonAt(out, start, '{', '}');
}

void SectionJson(std::string& out, const TDashboardSection& s) {
    const size_t start = out.size();
    JsonAddStr(out, "title", s.title);
    JsonAddStr(out, "desc", s.description);
    JsonAddTrue(out, "collapsible", s.collapsible);
    // The flag is written only for a collapsible section, which covers fields set without the
    // setters.
    JsonAddTrue(out, "collapsed", s.collapsible && s.collapsed);
    out += BarJson(s);
    out += ",\"items\":";
    ItemsJson(out, s);
    CloseJsonAt(out, start, '{', '}');
}

void TabJson(std::string& out, const TDashboardTab& t) {
    const size_t start = out.size();
    JsonAddStr(out, "title", t.title);
    JsonAddStr(out, "icon", t.icon);
    out += BarJson(t);
    out += ",\"sections\":";
    // Two positions are open at once: the inner list must be closed before the object around it.
    const size_t sections = out.size();
    for (auto* s : t.sections) {
        if (!IsBarVisible(*s)) continue;
        out += ',';
        SectionJson(out, *s);
    }
    CloseJsonAt(out, sections, '[', ']');
    CloseJsonAt(out, start, '{', '}');
}

namespace {
// Turns the appending writers into functions that return a string. The type of the append
// parameter selects the two-argument overload, so the one-argument versions below do not call
// themselves.
template <class T>
std::string Written(const T& element, void (*append)(std::string&, const T&)) {
    std::string out;
    append(out, element);
    return out;
}
}  // namespace

std::string ItemsJson(const TDashboardContainer& c) { return Written<TDashboardContainer>(c, ItemsJson); }
std::string GroupJson(const TDashboardGroup& g) { return Written<TDashboardGroup>(g, GroupJson); }
std::string SectionJson(const TDashboardSection& s) { return Written<TDashboardSection>(s, SectionJson); }
std::string TabJson(const TDashboardTab& t) { return Written<TDashboardTab>(t, TabJson); }

}  // namespace orvix::dashboards
