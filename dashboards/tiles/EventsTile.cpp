// Dated-event tiles: the events base (icons, colour column, follow key), the calendar and the
// timeline.
#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

namespace {

// The view bits in their value order, and the order "views" lists a sum in.
constexpr int kViewBits[kCalendarViewCount] = {1, 2, 4, 8, 16, 32};
// Each word stands at the same index as its bit in kViewBits, which is how ViewWord pairs them:
// bit 16 is at index 4, so it gives "workweek". A new view has to go into both arrays at the same
// place, and into kViewsOrder too, or a sum holding it would leave it out.
constexpr const char* kViewWords[kCalendarViewCount] = {"month", "week", "day", "agenda", "workweek", "resmonth"};
constexpr int kViewsOrder[kCalendarViewCount] = {1, 2, 16, 32, 4, 8};

// Matches exactly one bit, so it doubles as the check for a single view in SetView and AddView.
// Zero and sums return nullptr: 3 (month plus week) is refused there although SetViews accepts it.
// Callers test the pointer before they build text from it.
const char* ViewWord(int view) {
    for (int i = 0; i < kCalendarViewCount; ++i)
        if (kViewBits[i] == view) return kViewWords[i];
    return nullptr;
}

std::string ViewHint() { return " (użyj cvMonth, cvWeek, cvWorkWeek, cvDay, cvAgenda, cvResMonth)."_wa; }

}  // namespace

// ---- Events base ------------------------------------------------------------------------------
void TDashboardEvents::AddIcon(std::string_view column, std::string_view icon_name, const Variant& value,
                               std::string_view icon_tip, int color) {
    // Blank counts as missing: both names are trimmed first, and the exception comes before
    // anything is stored, so a refused call leaves the icon lists as they were.
    const std::string c = Trim(column), i = Trim(icon_name);
    if (c.empty() || i.empty()) throw Exception(Label() + ": AddIcon – podaj kolumnę i nazwę ikony."_wa);
    std::string f;
    JsonAddRaw(f, "column", JsonStr(c));
    JsonAddRaw(f, "value", JsonStr(VariantText(value)));
    JsonAddRaw(f, "icon", JsonStr(i));
    JsonAddStr(f, "tip", icon_tip);
    // Colour 0 stands for no colour of its own, and the key is then left out.
    if (color != 0) JsonAddRaw(f, "color", JsonStr(ColorWord(color)));
    // The finished rule and the bare icon name are pushed together, so icons and icon_names keep
    // the same length and order.
    icons.push_back(JsonObject(f));
    icon_names.push_back(i);
}

// A blank name trims to empty, which Validate and AppendEventsJson treat as no colour column.
void TDashboardEvents::SetColorColumn(std::string_view column) { color_column = Trim(column); }
void TDashboardEvents::SetFollow(std::string_view key) { follow = Trim(key); }

// Rules are stored as JSON text, so a comparison is recognised by its "op" key. Such a rule needs
// a column to compare, while rules without an operator pass with no column set. The check waits
// until validation because SetColorColumn may be called after the rules are added.
void TDashboardEvents::Validate() {
    TDashboardTile::Validate();
    if (!color_column.empty()) return;
    for (const auto& rule : color_rules)
        if (rule.find("\"op\":") != std::string::npos)
            throw Exception(Label() + ": reguły kolorów potrzebują kolumny do porównania (SetColorColumn)."_wa);
}

// Writes the keys shared by the calendar and the timeline. The colour column is joined to the
// rules only here, so one column serves all of them and the order of the setters does not matter.
// Call it while the tile's object is still open, before CloseJsonAt.
void TDashboardEvents::AppendEventsJson(std::string& f) const {
    if (!color_rules.empty())
        JsonAddRaw(f, "colorRules",
                   color_column.empty() ? RulesToJsonArray(color_rules)
                                        : RulesToJsonArrayWithColumn(color_rules, color_column));
    JsonAddStr(f, "colorLabel", color_label);
    JsonAddStr(f, "follow", follow);
    if (!icons.empty()) JsonAddRaw(f, "icons", RulesToJsonArray(icons));
}

// ---- Calendar ---------------------------------------------------------------------------------
std::string TDashboardCalendar::CalendarLabel() const { return "Kalendarz „"_wa + title + "”"_wa; }

void TDashboardCalendar::SetView(int value) {
    if (!ViewWord(value)) throw Exception(CalendarLabel() + ": nieznany widok "_wa + IntToStr(value) + ViewHint());
    view = value;
}

// Takes a sum of view bits, from 1 for one view up to 63, which is 1+2+4+8+16+32 with all six.
// Zero is refused, so views above 0 in AppendJson means a choice was made.
void TDashboardCalendar::SetViews(int value) {
    if (value < 1 || value > 63)
        throw Exception(CalendarLabel() + ": nieznane widoki "_wa + IntToStr(value) +
                        " (suma cvMonth, cvWeek, cvWorkWeek, cvDay, cvAgenda, cvResMonth)."_wa);
    views = value;
}

// Builds the view list one call at a time, keeping the order of the calls and an optional caption
// for each. Once it has been used, AppendJson writes this list and ignores the sum from SetViews.
void TDashboardCalendar::AddView(int value, std::string_view caption) {
    const char* word = ViewWord(value);
    if (!word) throw Exception(CalendarLabel() + ": AddView – nieznany widok "_wa + IntToStr(value) + ViewHint());
    const std::string item = JsonStr(word);
    // The commas on both sides make the search match whole items. With ,"workweek" already stored,
    // adding "week" looks for ,"week", and finds nothing, so it is accepted; a second "workweek"
    // is found and refused.
    if (("," + added_views + ",").find("," + item + ",") != std::string::npos)
        throw Exception(CalendarLabel() + ": AddView – widok „"_wa + word + "” dodany dwa razy."_wa);
    added_views += "," + item;
    // A blank caption adds no entry to view_names, so that object can be shorter than the list of
    // views or missing altogether.
    if (const std::string c = Trim(caption); !c.empty()) view_names += "," + item + ":" + JsonStr(c);
}

// Both ends are checked together and then stored together, so the pair is consistent. 0 and 24 are
// allowed as the outer limits, while equal hours such as 8 and 8 are refused because the range
// would be empty.
void TDashboardCalendar::SetHours(int from, int to) {
    if (from < 0 || to > 24 || from >= to)
        throw Exception(CalendarLabel() + ": godziny od 0 do 24, początek mniejszy niż koniec."_wa);
    first_hour = from;
    last_hour = to;
}

void TDashboardCalendar::SetDayWidth(int pixels) {
    if (pixels < 0 || pixels > 400)
        throw Exception(CalendarLabel() + ": szerokość dnia od 0 (cały miesiąc bez przewijania) do 400 px."_wa);
    day_width = pixels;
}

// The action is made on the first call and the same pointer is returned later, so repeated calls
// go on filling one action instead of replacing it. It starts with no caption or icon, and
// AppendJson leaves it out for as long as IsEmptyAction holds.
TDashboardAction* TDashboardCalendar::SetOnSlotClick() {
    if (!slot_action) slot_action = dashboard->Make<TDashboardAction>(std::string(), std::string());
    return slot_action;
}

TDashboardAction* TDashboardCalendar::SetOnLongClick() {
    if (!long_action) long_action = dashboard->Make<TDashboardAction>(std::string(), std::string());
    return long_action;
}

// The shared event checks run first, then the calendar's own. Only the source, start and text are
// required here; the end, group and other columns may stay empty.
void TDashboardCalendar::Validate() {
    TDashboardEvents::Validate();
    if (source_key.empty() || start_column.empty() || text_column.empty())
        throw Exception(CalendarLabel() + ": potrzebne źródło oraz kolumny początku i tekstu (SetStart, SetText)."_wa);
}

void TDashboardCalendar::AppendJson(std::string& f) {
    // The buffer may already hold text from before this tile, so the starting position is kept and
    // CloseJsonAt puts the braces around this tile's part only.
    const size_t start = f.size();
    AppendTileJson(f, "calendar");
    JsonAddStr(f, "start", start_column);
    JsonAddStr(f, "end", end_column);
    JsonAddStr(f, "text", text_column);
    JsonAddStr(f, "sub", sub_column);
    JsonAddStr(f, "group", group_column);
    JsonAddStr(f, "groupLabel", group_label);
    JsonAddStr(f, "groupId", group_id_column);
    if (slot_action && !IsEmptyAction(*slot_action)) JsonAddRaw(f, "slotAction", ClickActionJson(*slot_action));
    if (long_action && !IsEmptyAction(*long_action)) JsonAddRaw(f, "longAction", ClickActionJson(*long_action));
    JsonAddStr(f, "note", note_column);
    JsonAddStr(f, "allDay", all_day_column);
    JsonAddStr(f, "done", done_column);
    JsonAddStr(f, "progress", progress_column);
    JsonAddStr(f, "color", color_from);
    const char* word = ViewWord(view);
    // A view field that matches no single bit, such as 0, falls back to "month", which also keeps
    // a null pointer out of JsonAddStr.
    JsonAddStr(f, "view", word ? word : "month");
    JsonAddTrue(f, "search", search);
    JsonAddTrue(f, "dayStack", day_stack);
    if (group_filter_off) JsonAddRaw(f, "groupFilter", "false");
    if (!added_views.empty()) {
        JsonAddRaw(f, "views", JsonArray(added_views));
        if (!view_names.empty()) JsonAddRaw(f, "viewNames", JsonObject(view_names));
    } else if (views > 0) {
        std::string words;
        // Walks kViewsOrder rather than the bit values, so the sum comes out in display order. For
        // example 21 (1+4+16) gives month, workweek, day, although day has a lower bit than
        // workweek.
        for (int bit : kViewsOrder)
            if (views & bit) words += "," + JsonStr(ViewWord(bit));
        JsonAddRaw(f, "views", JsonArray(words));
    }
    // A start of 0 is a real hour, so only a negative first_hour means the range was not set.
    // SetHours(8, 16) gives [8,16].
    if (first_hour >= 0) JsonAddRaw(f, "hours", "[" + IntToStr(first_hour) + "," + IntToStr(last_hour) + "]");
    JsonAddStr(f, "rangeKey", range_key);
    if (day_width > 0) JsonAddInt(f, "dayWidth", day_width);
    AppendEventsJson(f);
    CloseJsonAt(f, start, '{', '}');
}

// ---- Timeline ---------------------------------------------------------------------------------
std::string TDashboardTimeline::TimelineLabel() const { return "Oś czasu „"_wa + title + "”"_wa; }

// The accepted values 0 to 4 are also the indexes of kScales in AppendJson, so a new scale needs
// this limit, that array and the condition there changed together.
void TDashboardTimeline::SetScale(int value) {
    if (value < 0 || value > 4)
        throw Exception(TimelineLabel() + ": nieznana skala "_wa + IntToStr(value) +
                        " (użyj tsAuto, tsDay, tsWeek, tsMonth, tsQuarter)."_wa);
    scale = value;
}

void TDashboardTimeline::Validate() {
    TDashboardEvents::Validate();
    if (source_key.empty() || start_column.empty() || text_column.empty())
        throw Exception(TimelineLabel() + ": potrzebne źródło oraz kolumny początku i tekstu (SetStart, SetText)."_wa);
}

void TDashboardTimeline::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "timeline");
    JsonAddStr(f, "start", start_column);
    JsonAddStr(f, "end", end_column);
    JsonAddStr(f, "text", text_column);
    JsonAddStr(f, "sub", sub_column);
    JsonAddStr(f, "group", group_column);
    JsonAddStr(f, "progress", progress_column);
    JsonAddStr(f, "milestone", milestone_column);
    JsonAddStr(f, "row", row_column);
    JsonAddStr(f, "color", color_from);
    // The empty first entry keeps the scale value equal to its index: 3 gives "month". Scale 0 is
    // skipped by the condition below, so the automatic choice is expressed by leaving the key out.
    static const char* const kScales[] = {"", "day", "week", "month", "quarter"};
    if (scale >= 1 && scale <= 4) JsonAddStr(f, "scale", kScales[scale]);
    JsonAddStr(f, "rangeKey", range_key);
    AppendEventsJson(f);
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
