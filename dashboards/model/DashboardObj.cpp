// What every dashboard element shares: the JSON fragment helpers, the value-format words, the
// host hooks and the operator the layer acts for.
#include <algorithm>
#include <chrono>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix::dashboards {

// Appends text as a quoted JSON string straight into out, so larger builders need no temporary
// copy.
void JsonAppendStr(std::string& out, std::string_view text) {
    out += '"';
    AppendJsonEscaped(out, text, kJsonEscapeRules);
    out += '"';
}

std::string JsonStr(std::string_view text) {
    std::string quoted;
    // The two extra characters are the quotes; escapes can still make the string grow past this.
    quoted.reserve(text.size() + 2);
    JsonAppendStr(quoted, text);
    return quoted;
}

// Each member is written with a leading comma, even the first; CloseJsonAt later overwrites that
// first comma with the bracket. The value must already be valid JSON, and the key goes in
// unescaped.
void JsonAddRaw(std::string& fragment, std::string_view key, std::string_view value) {
    fragment += ",\"";
    fragment += key;
    fragment += "\":";
    fragment += value;
}

void JsonAddStr(std::string& fragment, std::string_view key, std::string_view value) {
    // An empty value leaves the member out altogether, so a reader meets a missing key and not "".
    if (value.empty()) return;
    fragment += ",\"";
    fragment += key;
    fragment += "\":";
    JsonAppendStr(fragment, value);
}

void JsonAddInt(std::string& fragment, std::string_view key, int64_t n) { JsonAddRaw(fragment, key, IntToStr(n)); }

void JsonAddTrue(std::string& fragment, std::string_view key, bool flag) {
    if (flag) JsonAddRaw(fragment, key, "true");
}

// Closes whatever was appended since start. The character at start must be the leading comma of
// the first item, because it is overwritten: with start 0, the fragment ,"a":1 becomes {"a":1}.
// When nothing was appended there is no comma to replace, and the result is {}.
void CloseJsonAt(std::string& out, size_t start, char open, char close) {
    if (out.size() == start) {
        out += open;
    } else {
        out[start] = open;
    }
    out += close;
}

std::string JsonObject(std::string fragment) {
    CloseJsonAt(fragment, 0, '{', '}');
    return fragment;
}

std::string JsonArray(std::string fragment) {
    CloseJsonAt(fragment, 0, '[', ']');
    return fragment;
}

bool IsNumericVariant(const Variant& value) {
    // 64-bit integers are not among them: they travel as text.
    const auto t = value.VarType();
    return t == varInteger || t == varDouble || t == varCurrency;
}

std::string VariantText(const Variant& value) {
    if (value.IsEmptyOrNull()) return {};
    return value.AsString();
}

std::string JsonVariant(const Variant& value) {
    // Numbers go out bare with a dot as the decimal mark; everything else is quoted, and an empty
    // or Null value becomes "".
    if (IsNumericVariant(value)) return FloatToStrDot(value.AsDouble());
    return JsonStr(VariantText(value));
}

namespace {
std::string CommaList(std::string_view text, bool upper) {
    std::string fragment;
    size_t start = 0;
    // The bound is inclusive, and start passes it once the last piece, which has no separator
    // after it, has been taken. Commas and both line-end characters separate, so CR LF yields an
    // empty piece that is skipped: "a, b" plus CR LF gives ["a","b"].
    while (start <= text.size()) {
        size_t end = text.find_first_of(",\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string item = Trim(text.substr(start, end - start));
        if (!item.empty()) fragment += "," + JsonStr(upper ? AnsiUpperCase(item) : item);
        start = end + 1;
    }
    return JsonArray(fragment);
}
}  // namespace

std::string CommaListToJson(std::string_view text) { return CommaList(text, false); }
std::string CommaListToJsonUpper(std::string_view text) { return CommaList(text, true); }

// Both limits may be -1, and minimum may not exceed count; with count -1 the only minimum that
// passes is therefore -1.
void CheckDecimals(std::string_view label, int count, int minimum) {
    if (count < -1 || count > 10)
        throw Exception(std::string(label) + ": SetDecimals – liczba miejsc od 0 do 10 (-1 = format domyślny)."_wa);
    if (minimum < -1 || minimum > count)
        throw Exception(std::string(label) + ": SetDecimals – najmniej miejsc od 0 do "_wa + IntToStr(count) +
                        " (-1 = zawsze " + IntToStr(count) + ").");
}

void JsonAddDecimals(std::string& fragment, int count, int minimum) {
    if (count < 0) return;
    JsonAddInt(fragment, "decimals", count);
    // decMin is written only when it differs from decimals: count 2 with minimum 0 writes both,
    // while 2 with 2 or with -1 writes decimals alone.
    if (minimum >= 0 && minimum < count) JsonAddInt(fragment, "decMin", minimum);
}

const char* FormatWord(int format) {
    // The position of a word is its format number, so the order here must match the format
    // constants, and a new format needs its word at the same index.
    static const char* const kWords[kFormatCount] = {"number",     "money", "pct",     "hours",    "date",
                                                     "text",       "month", "day",     "datetime", "duration",
                                                     "durationms", "time",  "relative"};
    return format >= 0 && format < kFormatCount ? kWords[format] : "";
}

void CheckFormat(std::string_view label, int format) {
    if (format < 0 || format >= kFormatCount)
        throw Exception(std::string(label) + ": nieznany format "_wa + IntToStr(format) + " (użyj stałej df...)."_wa);
}

// Empty text passes, so a caller that needs a key must test for emptiness itself.
bool IsKeyText(std::string_view text) {
    for (char c : text)
        if (!(IsAsciiAlphanumeric(c) || c == '_' || c == '-')) return false;
    return true;
}

DashboardHooks& Hooks() {
    // One instance for the process, created on first use; callers install a hook by assigning to
    // the returned reference.
    static DashboardHooks hooks;
    return hooks;
}

TDateTime HookNow() { return Hooks().now ? Hooks().now() : Now(); }

int64_t HookTickMs() {
    // Without a hook this is a monotonic clock with an arbitrary origin, so only differences
    // between two readings have a meaning.
    if (Hooks().tick_ms) return Hooks().tick_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int CurrentOperatorId() { return Hooks().operator_id ? Hooks().operator_id() : -1; }

// A positive number is taken as it is, any negative one collapses to -1, and 0 stands for the
// current operator, which is itself -1 when no hook is installed.
int ResolveOperatorId(int n) {
    if (n > 0) return n;
    if (n < 0) return -1;
    return CurrentOperatorId();
}

}  // namespace orvix::dashboards
