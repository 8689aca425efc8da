// Page filters: kinds, periods, fixed and keyed options, defaults, offline values and their JSON.
#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/IsoDateTime.h"

namespace orvix::dashboards {

namespace {
// Position of "period" in kKindWords. Kinds are plain indexes into that table, so the bare 1 and 5
// tested further down are "date" and "check".
constexpr int kPeriodKind = 7;
const char* const kKindWords[kFilterKindCount] = {"text",  "date",  "number", "select",
                                                  "multi", "check", "toggle", "period"};

// name=value pairs separated by ";" or line breaks.
std::vector<std::pair<std::string, std::string>> KeyPairs(std::string_view keys) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // The test is <= so that an empty tail still ends the loop: after the last item start becomes
    // size + 1. The gap inside a "\r\n" pair gives an empty item, which the name check drops.
    while (start <= keys.size()) {
        size_t end = keys.find_first_of(";\r\n", start);
        if (end == std::string_view::npos) end = keys.size();
        std::string_view item = keys.substr(start, end - start);
        size_t eq = item.find('=');
        // Only the name is trimmed; the value keeps its spaces and any further "=". "a=1; b = x=y"
        // gives a → "1" and b → " x=y". An item with no "=" becomes a name with an empty value.
        std::string name = Trim(item.substr(0, eq));
        if (!name.empty())
            pairs.emplace_back(name, eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1)));
        start = end + 1;
    }
    return pairs;
}
}  // namespace

const char* PeriodKey(int period) {
    // The position is the period number, and PeriodCaption uses the same order, so a new period
    // goes into both tables at the same index.
    static const char* const kKeys[kPeriodCount] = {"today", "week", "wtd", "month",  "mtd",    "prevmonth",  "quarter",
                                                    "qtd",   "year", "ytd", "last12", "custom", "prevquarter"};
    return period >= 0 && period < kPeriodCount ? kKeys[period] : "";
}

std::string PeriodCaption(int period) {
    static const std::string_view kCaptions[kPeriodCount] = {"Dziś"_w,
                                                             "Tydzień"_w,
                                                             "Tydzień do dziś"_w,
                                                             "Miesiąc"_w,
                                                             "Miesiąc do dziś"_w,
                                                             "Poprzedni miesiąc"_w,
                                                             "Kwartał"_w,
                                                             "Kwartał do dziś"_w,
                                                             "Rok",
                                                             "Rok do dziś"_w,
                                                             "12 mies.",
                                                             "Zakres",
                                                             "Poprzedni kwartał"_w};
    return period >= 0 && period < kPeriodCount ? std::string(kCaptions[period]) : std::string();
}

std::string IsoDateText(TDateTime date) { return FormatDateTime("yyyy-mm-dd", date); }

TDashboardFilter::TDashboardFilter(TDashboard* owner, int filter_kind, std::string_view filter_key,
                                   std::string_view filter_caption)
    : TDashboardObj(owner), kind(filter_kind), key(Trim(filter_key)), caption(filter_caption) {
    // FilterJson indexes kKindWords by kind without a check of its own, so it relies on this range
    // test.
    if (kind < 0 || kind >= kFilterKindCount)
        throw Exception("Filtr „"_wa + std::string(filter_key) + "”: nieznany rodzaj "_wa + IntToStr(kind) +
                        " (użyj stałej fk...)."_wa);
    if (key.empty()) throw Exception("Filtr musi mieć klucz (nazwę parametru w SQL)."_wa);
}

std::string TDashboardFilter::Label() const { return "Filtr „"_wa + key + "”"_wa; }

// Turns a script value into the text that is stored and compared. For a period filter a number
// becomes its key, so 4 gives "mtd", while a string such as "month-3" passes unchanged. Numbers in
// other kinds are just converted to text.
std::string TDashboardFilter::ValueText(const Variant& value) const {
    if (kind == kPeriodKind && IsNumericVariant(value)) {
        const double number = value.AsDouble();
        // The range is tested before the cast because converting an out-of-range double to int is
        // undefined. The negated form also rejects NaN, and the second half rejects fractions such
        // as 4.5.
        if (!(number >= 0 && number < kPeriodCount) || number != static_cast<int>(number))
            throw Exception(Label() + ": nieznany zakres okresu " + VariantText(value) + " (użyj stałej dp...)."_wa);
        return PeriodKey(static_cast<int>(number));
    }
    return VariantText(value);
}

// A period filter is never without a default: with none set it takes the first option added, or
// "month" when there are no options. Other kinds may return an empty string.
std::string TDashboardFilter::DefaultValue() const {
    if (kind == kPeriodKind && default_value.empty())
        return options.empty() ? std::string("month") : first_option_value;
    return default_value;
}

// Upper-case names with a comma on both sides of each, so a whole name can be searched for as
// ",NAME,". A period filter with key "okres" gives
// ",OKRES,OKRES_OD,OKRES_DO,OKRES_OD1,OKRES_DO1,OKRES_KON,", followed by the names gathered by
// AddOptionKeys, which already end in commas.
std::string TDashboardFilter::ParamNames() const {
    const std::string upper = AnsiUpperCase(key);
    std::string names = "," + upper + ",";
    if (kind == kPeriodKind)
        for (const char* tail : {"_OD", "_DO", "_OD1", "_DO1", "_KON"}) names += upper + tail + ",";
    return names + option_key_names;
}

// An empty value stands for "all". Matching ignores case, and a value that has no option, or whose
// option has an empty caption, is shown as itself.
std::string TDashboardFilter::OptionCaption(std::string_view value) const {
    if (value.empty()) return all_caption;
    for (size_t i = 0; i < option_values.size(); ++i)
        if (AnsiSameText(option_values[i], value))
            return option_captions[i].empty() ? std::string(value) : option_captions[i];
    return std::string(value);
}

// Sets the parameters of the first option whose value matches exactly, including case. A value
// without keyed options leaves params untouched.
void TDashboardFilter::ApplyOptionKeys(std::string_view value, SqlParams& params) const {
    for (const auto& [v, keys] : option_keys)
        if (v == value) {
            for (const auto& [name, text] : KeyPairs(keys)) SetParamValue(params, name, text);
            return;
        }
}

void TDashboardFilter::AddOption(std::string_view option_caption, const Variant& value) {
    const std::string v = ValueText(value);
    std::string text(option_caption);
    // ValueText has already thrown for a number outside the period range, so the caption lookup
    // gets a valid index here.
    if (text.empty() && kind == kPeriodKind && IsNumericVariant(value)) text = PeriodCaption(value.AsInteger());
    // Must run before the push_back below, since an empty options list is what marks the first
    // option. The plain value is kept apart because options holds finished JSON text.
    if (options.empty()) first_option_value = v;
    options.push_back("[" + JsonStr(v) + "," + JsonStr(text) + "]");
    // option_values and option_captions are parallel lists read by index in OptionCaption; every
    // option adds one entry to both.
    option_values.push_back(v);
    option_captions.push_back(text);
}

// Adds an option that also sets other parameters. The pairs go into the option's JSON as "set",
// while the raw text is kept for ApplyOptionKeys, which splits it with the same KeyPairs, so both
// see the same names and values.
void TDashboardFilter::AddOptionKeys(std::string_view option_caption, const Variant& value, std::string_view keys) {
    const std::string v = ValueText(value);
    std::string set;
    std::string names;
    for (const auto& [name, text] : KeyPairs(keys)) {
        // The names come from the script: escaped, so a quote cannot break the page.
        JsonAddRaw(set, JsonEscape(name), JsonStr(text));
        names += AnsiUpperCase(name) + ",";
    }
    option_key_names += names;
    if (options.empty()) first_option_value = v;
    std::string item;
    JsonAddRaw(item, "value", JsonStr(v));
    JsonAddRaw(item, "label", JsonStr(option_caption));
    JsonAddRaw(item, "set", JsonObject(set));
    options.push_back(JsonObject(item));
    option_keys.emplace_back(v, std::string(keys));
    option_values.push_back(v);
    option_captions.emplace_back(option_caption);
}

// Appends count options, highest number first: count 3 gives month-2, month-1, month-0.
// default_index is the number in the key, not the position in the list, so 0 selects the last one
// added. Any earlier default is replaced.
void TDashboardFilter::AddMonths(int count, int default_index) {
    if (kind != kPeriodKind) throw Exception(Label() + ": AddMonths działa tylko dla okresu (fkPeriod)."_wa);
    if (count < 1 || count > 24 || default_index < 0 || default_index > count - 1)
        throw Exception(Label() +
                        ": AddMonths – liczba miesięcy od 1 do 24, domyślny od 0 do liczby miesięcy minus 1."_wa);
    // The value is passed as a string, so ValueText leaves it alone and the caption stays empty.
    for (int i = count - 1; i >= 0; --i) AddOption({}, Variant("month-" + IntToStr(i)));
    default_value = "month-" + IntToStr(default_index);
}

void TDashboardFilter::SetOptionsFrom(std::string_view source, std::string_view value_col,
                                      std::string_view caption_col) {
    options_source = source;
    value_column = value_col;
    caption_column = caption_col;
}

void TDashboardFilter::SetAllCaption(std::string_view text) {
    all_caption = text;
    // A separate flag, so that "all" is written to the JSON even when its caption is empty.
    has_all = true;
}

// Accepted for any kind, but FilterJson writes it only for periods: 1 as "period", 2 as "none",
// and 0 adds nothing.
void TDashboardFilter::SetCompare(int mode) {
    if (mode < 0 || mode > 2)
        throw Exception(Label() + ": nieznane porównanie "_wa + IntToStr(mode) + " (użyj stałej pc...)."_wa);
    compare = mode;
}

void TDashboardFilter::AddOfflineValue(const Variant& value) {
    const std::string v = ValueText(value);
    // The default is not stored in the list. It is compared as it stands at this moment, so set
    // the default and the first option before adding offline values.
    if (v == DefaultValue()) return;
    for (const auto& known : offline_values)
        if (AnsiSameText(known, v)) return;
    offline_values.push_back(v);
}

void TDashboardFilter::AddOfflineValues(std::string_view values) {
    if (Trim(values) == "*") {
        // Only noted here; ExpandOfflineAll does the work later, so options added after this call
        // are included too.
        offline_all = true;
        return;
    }
    size_t start = 0;
    while (start <= values.size()) {
        size_t end = values.find_first_of(",\r\n", start);
        if (end == std::string_view::npos) end = values.size();
        const std::string item = Trim(values.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        const size_t dots = item.find("..");
        // Ranges are read only for date filters (kind 1); elsewhere ".." is ordinary text.
        if (kind != 1 || dots == std::string::npos) {
            AddOfflineValue(Variant(item));
            continue;
        }
        // A day range around the default date; "+6" reads as 6.
        auto parse = [](std::string text, int& out) {
            text = Trim(text);
            if (!text.empty() && text[0] == '+') text.erase(0, 1);
            // One leading plus has been removed, so a second plus or a space after it, as in "++6"
            // or "+ 6", is refused.
            return !text.empty() && text[0] != '+' && text[0] != ' ' && TryStrToInt(text, out);
        };
        int from = 0, to = 0;
        // Both ends count, so a difference of 92 is the 93 days named in the message.
        if (!parse(item.substr(0, dots), from) || !parse(item.substr(dots + 2), to) || to < from || to - from > 92)
            throw Exception(Label() + ": zakres dni „"_wa + item + "” – podaj liczby od..do względem "_wa +
                            "wartości domyślnej, np. '-1..+6' (najwyżej 93 dni)."_wa);
        TDateTime base = 0;
        // Offsets count from the default when it is an ISO date, otherwise from the current day.
        // The cast drops the fraction of the TDateTime, which is the time of day.
        if (!TryParseIsoDate(DefaultValue(), base)) {
            const TDateTime now = dashboard ? dashboard->DashboardNow() : HookNow();
            base = static_cast<double>(static_cast<int64_t>(now));
        }
        // "-1..+6" yields eight days. Day 0 is dropped by AddOfflineValue when its text equals the
        // default.
        for (int k = from; k <= to; ++k) AddOfflineValue(Variant(IsoDateText(base + k)));
    }
}

// Call once the options are complete: the flag is cleared at the end, so a later call does nothing
// until "*" is given again.
void TDashboardFilter::ExpandOfflineAll() {
    if (!offline_all) return;
    // A period filter without options gets these four instead. With no default set, "month" is
    // itself the default, so three are stored.
    if (option_values.empty() && kind == kPeriodKind)
        for (const char* v : {"month", "quarter", "ytd", "last12"}) AddOfflineValue(Variant(v));
    for (const auto& v : std::vector<std::string>(option_values)) AddOfflineValue(Variant(v));
    offline_all = false;
}

std::string FilterJson(const TDashboardFilter& f) {
    std::string out;
    JsonAddRaw(out, "key", JsonStr(f.key));
    JsonAddRaw(out, "type", JsonStr(kKindWords[f.kind]));
    JsonAddTrue(out, "grayed", f.kind == 5 && f.allow_grayed);
    JsonAddStr(out, "label", f.caption);
    if (!f.options.empty()) {
        std::string items;
        // Each option is already JSON text from AddOption or AddOptionKeys, so it is joined as is;
        // escaping it again would corrupt it.
        for (const auto& o : f.options) items += "," + o;
        JsonAddRaw(out, "options", JsonArray(items));
    }
    if (f.has_all) JsonAddRaw(out, "all", JsonStr(f.all_caption));
    // Writes the effective default, so the page receives the same period fallback that the offline
    // values are compared with.
    JsonAddStr(out, "default", f.DefaultValue());
    if (f.kind == kPeriodKind && f.compare == 1) JsonAddStr(out, "compare", "period");
    if (f.kind == kPeriodKind && f.compare == 2) JsonAddStr(out, "compare", "none");
    JsonAddStr(out, "placeholder", f.placeholder);
    JsonAddStr(out, "tip", f.tip);
    if (f.kind == 5) JsonAddStr(out, "icon", f.icon);
    return JsonObject(out);
}

TDashboardFilter* TDashboardBar::AddFilter(int kind, std::string_view key, std::string_view caption) {
    // The constructor throws on a bad kind or empty key, so filters gains an entry only for a
    // valid filter. The list keeps the order of the calls.
    TDashboardFilter* f = dashboard->Make<TDashboardFilter>(kind, key, caption);
    filters.push_back(f);
    return f;
}

}  // namespace orvix::dashboards
