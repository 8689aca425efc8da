/*
 * Builds byte texts in a growing buffer, cleans and scans prompt texts, parses numbers, dates and
 * booleans, keeps the shared trace and names holidays. The builder's appends reserve room through
 * Ensure before they write, and advance used_, which separates written bytes from spare capacity.
 * The parsers work on a trimmed view, return false for input they refuse and set their output once
 * the whole check has passed. The trace functions share one static record and take its lock, while
 * HolidayName relies on EasterSunday for the movable feasts.
 */
#include "service/helpers/AICommon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"

namespace orvix {

namespace {

// Doubling cannot leave a capacity of 0, so the constructor and Grow both start from at least this
// size.
constexpr std::size_t kMinCapacity = 16;

}  // namespace

TAITextBuilder::TAITextBuilder(int initial_capacity)
    : buffer_(
          std::max<std::size_t>(initial_capacity > 0 ? static_cast<std::size_t>(initial_capacity) : 0, kMinCapacity),
          '\0') {}

// Takes the total size needed, not the extra bytes: from 16 with 50 needed the capacity goes to 32
// and then 64. The resize keeps the bytes already written.
void TAITextBuilder::Grow(std::size_t needed) {
    std::size_t capacity = std::max(buffer_.size(), kMinCapacity);
    while (capacity < needed) capacity *= 2;
    buffer_.resize(capacity);
}

// Works on a clipped range: position 3 and count 10 of "abcd" give from = 2 and n = 2, so "cd" is
// appended. A position outside the text appends nothing.
void TAITextBuilder::AppendBuffer(std::string_view text, int first_position, int count) {
    if (count < 1 || first_position < 1) return;
    std::size_t from = static_cast<std::size_t>(first_position - 1);
    if (from >= text.size()) return;
    // Never reads past the text, whatever count the caller passed.
    std::size_t n = std::min(static_cast<std::size_t>(count), text.size() - from);
    // Must come before buffer_.data() is read, because growing may move the buffer.
    Ensure(n);
    std::memcpy(buffer_.data() + used_, text.data() + from, n);
    used_ += n;
}

void TAITextBuilder::Append(std::string_view text) {
    if (text.empty()) return;
    Ensure(text.size());
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void TAITextBuilder::AppendChar(char byte) {
    Ensure(1);
    buffer_[used_++] = byte;
}

// The digits are produced backwards into a local array and then copied in reverse. The sign is not
// counted in min_width: -42 with a width of 5 gives "-00042".
void TAITextBuilder::AppendInt(int64_t value, int min_width) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    // Work on the unsigned magnitude so the most negative value needs no special case.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The test stands at the end so that the value 0 still yields one digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int width = std::min(min_width, 20);
    // The most negative value is written without padding; it has 19 digits, so this matters just
    // for a width of 20.
    if (value == INT64_MIN) width = 0;
    // Reserves one byte for the sign plus the longer of padding and digits, so the unchecked
    // writes below stay inside the buffer.
    Ensure(static_cast<std::size_t>(1 + std::max(width, n)));
    if (negative) buffer_[used_++] = '-';
    for (int pad = n; pad < width; ++pad) buffer_[used_++] = '0';
    while (n > 0) buffer_[used_++] = digits[--n];
}

void TAITextBuilder::AppendJsonEscaped(std::string_view text) {
    // Room for the text as it is; each escape asks for its few extra bytes.
    Ensure(text.size());
    ForEachJsonPiece(text, kJsonEscapeRules, [this](std::string_view piece) { Append(piece); });
}

void TAITextBuilder::AppendJsonString(std::string_view text) {
    AppendChar('"');
    AppendJsonEscaped(text);
    AppendChar('"');
}

// The cut also lowers the capacity: with 50 bytes used of 64 the buffer becomes 50 long, and the
// next append doubles it to 100. The text may therefore be taken in the middle of building.
std::string TAITextBuilder::GetText() {
    buffer_.resize(used_);
    return buffer_;
}

// Replaces byte for byte and trims last, so blanks made at the edges go too: "[a]", a tab and
// "$X$" become "(a)  X". With "$" gone, the result holds no dollar token.
std::string SanitizeForPrompt(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        switch (c) {
            case '\t':
            case '\n':
            case '\r':
            case '$':
            case '*':
            case '\\':
            case '~':
                c = ' ';
                break;
            case '[':
                c = '(';
                break;
            case ']':
                c = ')';
                break;
            case '`':
                c = '\'';
                break;
            default:
                break;
        }
    }
    return std::string(TrimView(out));
}

// In "a $B$" the result is 3, the name "B" and the length 3, both dollar signs included. A start
// below 1 counts as 1.
int FindDollarToken(std::string_view text, int start, std::string& name, int& token_length) {
    name.clear();
    token_length = 0;
    auto is_name_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    std::size_t n = text.size();
    for (std::size_t i = static_cast<std::size_t>(std::max(start, 1) - 1); i + 1 < n; ++i) {
        if (text[i] != '$') continue;
        std::size_t j = i + 1;
        while (j < n && is_name_char(text[j])) ++j;
        // Requires at least one name character, so "$$" is no token. After a failed try the scan
        // moves on by one character, so the "$" that ended it can open the next token: "$a$B$"
        // yields "B" at 3.
        if (j > i + 1 && j < n && text[j] == '$') {
            name.assign(text.substr(i + 1, j - i - 1));
            token_length = static_cast<int>(j - i + 1);
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

bool HasDollarToken(std::string_view text) {
    std::string name;
    int length = 0;
    return FindDollarToken(text, 1, name, length) > 0;
}

// Checks the syntax itself while copying an accepted form with "." into c_text, then lets strtod
// compute the value. With a comma as the system's separator, "1,5e3" is copied as "1.5e3" and
// gives 1500. The output stays untouched on failure.
bool TryStrToFloatDot(std::string_view text, double& number) {
    std::string_view trimmed = TrimView(text);
    if (trimmed.empty()) return false;
    // The system's conversion: sign, digits with one decimal separator, optional exponent.
    std::string c_text;
    c_text.reserve(trimmed.size());
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t from = i;
        while (i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9') c_text.push_back(trimmed[i++]);
        return i - from;
    };
    if (trimmed[i] == '+' || trimmed[i] == '-') c_text.push_back(trimmed[i++]);
    std::size_t mantissa = digits();
    if (i < trimmed.size() && (trimmed[i] == '.' || trimmed[i] == FormatSettings().DecimalSeparator)) {
        c_text.push_back('.');
        ++i;
        mantissa += digits();
    }
    // Digits on both sides of the separator count together, so "5." and ".5" pass while "." alone
    // fails.
    if (mantissa == 0) return false;
    if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
        c_text.push_back('e');
        ++i;
        if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) c_text.push_back(trimmed[i++]);
        if (digits() == 0) return false;
    }
    // Leftover characters, as in "12abc" or "1 000", refuse the whole text.
    if (i != trimmed.size()) return false;
    char* end = nullptr;
    double value = std::strtod(c_text.c_str(), &end);  // the program never changes LC_NUMERIC
    // An overflowing number such as "1e999" becomes infinite in strtod and is refused here.
    if (end != c_text.c_str() + c_text.size() || !std::isfinite(value)) return false;
    number = value;
    return true;
}

double StrToFloatDotDef(std::string_view text, double default_value) {
    double number = 0;
    return TryStrToFloatDot(text, number) ? number : default_value;
}

std::string FloatToStrDot(double number) {
    std::string out;
    AppendFloatGeneral(out, number, '.');
    return out;
}

namespace {

// Accepts plain digits, so a sign or blank inside a field fails. There is no overflow check; the
// callers pass fields of two or four characters.
bool ParseDigits(std::string_view text, int& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// Reads fields at fixed offsets: "2024-03-05T14:07" gives hour 14, minute 7 and second 0.
// Characters after the seconds are not read.
bool TryParseIsoDateTime(std::string_view text, TDateTime& date_time, bool short_time_is_midnight) {
    std::string_view s = TrimView(text);
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    int year = 0, month = 0, day = 0;
    if (!ParseDigits(s.substr(0, 4), year) || !ParseDigits(s.substr(5, 2), month) || !ParseDigits(s.substr(8, 2), day))
        return false;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    int hour = 0, minute = 0, second = 0;
    std::string_view time = s.size() > 11 ? s.substr(11) : std::string_view();
    if (s.size() > 10 && !(short_time_is_midnight && time.size() < 5)) {
        if (time.size() < 5) return false;
        if (!ParseDigits(time.substr(0, 2), hour) || !ParseDigits(time.substr(3, 2), minute)) return false;
        if (hour > 23 || minute > 59) return false;
        if (time.size() >= 8 && (!ParseDigits(time.substr(6, 2), second) || second > 59)) return false;
    }
    TDateTime date = 0, clock = 0;
    // The day check above stops at 31 for all months; the real month lengths are left to
    // TryEncodeDate.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, clock)) return false;
    // In a TDateTime the fraction is the time of day even for days below zero, so there it is
    // subtracted: day -2 at 06:00 is -2.25.
    date_time = date >= 0 ? date + clock : date - clock;
    return true;
}

// The length test keeps out a time part, which TryParseIsoDateTime would accept.
bool TryParseIsoDate(std::string_view text, TDateTime& date_time) {
    return TrimView(text).size() == 10 && TryParseIsoDateTime(text, date_time);
}

bool TryParseBool(std::string_view text, bool& value) {
    std::string upper(TrimView(text));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "1" || upper == "TRUE" || upper == "TAK") {
        value = true;
        return true;
    }
    if (upper == "0" || upper == "FALSE" || upper == "NIE") {
        value = false;
        return true;
    }
    return false;
}

namespace {

// The trace is shared by the printout engine and the dashboard renderer; a lock keeps it
// sound should two threads ever touch it at once.
struct Trace {
    std::mutex lock;
    std::array<std::string, kTraceCapacity> text;
    std::array<TDateTime, kTraceCapacity> time{};
    // Entries below this index are valid. A reset just sets it to 0, and old texts stay in the
    // array until overwritten.
    int count = 0;
};

Trace& GlobalTrace() {
    static Trace trace;
    return trace;
}

}  // namespace

void TraceReset(std::string_view message) {
    {
        // The inner block releases the lock before TraceAdd takes it again; the mutex is not
        // recursive, so holding it would block the thread on itself. Another thread may add an
        // entry in between.
        Trace& t = GlobalTrace();
        std::lock_guard guard(t.lock);
        t.count = 0;
    }
    TraceAdd(message);
}

void TraceAdd(std::string_view message) {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    if (t.count >= kTraceCapacity) return;
    t.text[t.count] = std::string(message);
    t.time[t.count] = Now();
    ++t.count;
}

int TraceCount() {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    return t.count;
}

// Returns a copy made under the lock, so a later reset cannot change the caller's text. An index
// outside the entries gives an empty text.
std::string TraceText(int index) {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    return index >= 0 && index < t.count ? t.text[index] : std::string();
}

TDateTime TraceTime(int index) {
    Trace& t = GlobalTrace();
    std::lock_guard guard(t.lock);
    return index >= 0 && index < t.count ? t.time[index] : 0;
}

// For 2024 the steps give h = 4, l = 5 and m = 0, so the sum is 123: month 123 / 31 = 3 and day
// 123 % 31 + 1 = 31, which is 31 March.
TDateTime EasterSunday(int year) {
    int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    TDateTime date = 0;
    TryEncodeDate(year, month, day, date);
    return date;
}

std::string HolidayName(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    struct Fixed {
        int month, day;
        std::string_view name;
    };
    static constexpr Fixed kFixed[] = {
        {1, 1, "Nowy Rok"_w},
        {1, 6, "Trzech Króli"_w},
        {5, 1, "Święto Pracy"_w},
        {5, 3, "Święto Konstytucji 3 Maja"_w},
        {8, 15, "Wniebowzięcie NMP"_w},
        {11, 1, "Wszystkich Świętych"_w},
        {11, 11, "Narodowe Święto Niepodległości"_w},
        {12, 25, "Boże Narodzenie"_w},
        {12, 26, "Drugi dzień świąt"_w},
    };
    for (const auto& f : kFixed)
        if (f.month == month && f.day == day) return std::string(f.name);
    // Christmas Eve is a public holiday from 2025 on.
    if (month == 12 && day == 24 && year > 2024) return std::string("Wigilia"_w);
    // Drops the time of day, so an afternoon of a feast still matches.
    auto whole_day = [](TDateTime d) { return static_cast<int64_t>(std::trunc(d)); };
    int64_t offset = whole_day(date) - whole_day(EasterSunday(year));
    // Days after Easter Sunday: in 2024, with Easter on 31 March, 49 is 19 May and 60 is 30 May.
    switch (offset) {
        case 0:
            return std::string("Wielkanoc"_w);
        case 1:
            return std::string("Poniedziałek Wielkanocny"_w);
        case 49:
            return std::string("Zielone Świątki"_w);
        case 60:
            return std::string("Boże Ciało"_w);
        default:
            return {};
    }
}

}  // namespace orvix
