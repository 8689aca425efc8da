/*
 * Converts integers, floats, currency amounts, booleans, dates and times to text and back, and
 * compares, trims, quotes and searches byte strings, after Delphi's conventions. Most float
 * formatting first reduces the number to a Decimal, a string of digits with an exponent;
 * RoundDigits shortens it, and Fixed, FixedGeneral, Scientific or RenderSection lays it out. On
 * the parsing side the Try functions do the work and report failure as false, while the StrTo
 * functions wrap them and throw EConvertError or return the caller's default. Overloads without a
 * settings argument use FormatSettings(), which is the calling thread's source if one is installed
 * and the process-wide object otherwise.
 */
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Currency.h"

namespace orvix {

// ---- Settings -------------------------------------------------------------------------------

TFormatSettings TFormatSettings::Polish() {
    // Just the month and day names are filled in here; the other fields keep the defaults that
    // TFormatSettings gives them.
    TFormatSettings fs;
    const std::string_view short_months[12] = {"sty"_w, "lut"_w, "mar"_w, "kwi"_w, "maj"_w, "cze"_w,
                                               "lip"_w, "sie"_w, "wrz"_w, "paź"_w, "lis"_w, "gru"_w};
    const std::string_view long_months[12] = {"styczeń"_w,  "luty"_w,        "marzec"_w,   "kwiecień"_w,
                                              "maj"_w,      "czerwiec"_w,    "lipiec"_w,   "sierpień"_w,
                                              "wrzesień"_w, "październik"_w, "listopad"_w, "grudzień"_w};
    // The week starts with Sunday because AppendDateTime picks a name with DayOfWeek(value) - 1,
    // and DayOfWeek counts Sunday as 1. Both day tables must keep this order.
    const std::string_view short_days[7] = {"niedz."_w, "pon."_w, "wt."_w, "śr."_w, "czw."_w, "pt."_w, "sob."_w};
    const std::string_view long_days[7] = {"niedziela"_w, "poniedziałek"_w, "wtorek"_w, "środa"_w,
                                           "czwartek"_w,  "piątek"_w,       "sobota"_w};
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = short_months[i];
        fs.LongMonthNames[i] = long_months[i];
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = short_days[i];
        fs.LongDayNames[i] = long_days[i];
    }
    return fs;
}

namespace {

// The shared settings are built on first use, so they are ready even when a static initialiser in
// another source file asks for them.
TFormatSettings& MutableSettings() {
    static TFormatSettings settings = TFormatSettings::Polish();
    return settings;
}

// Not owned. Null means that this thread reads the process settings.
thread_local FormatSettingsSource* t_settings_source = nullptr;

}  // namespace

// The source is asked again on each call, so callers that need one consistent set of settings
// should fetch the reference once and pass it down, as the overloads without a settings argument
// do.
const TFormatSettings& FormatSettings() { return t_settings_source ? t_settings_source->Current() : MutableSettings(); }
const TFormatSettings& ProcessFormatSettings() { return MutableSettings(); }
// Assigns into the existing object, so references obtained earlier from ProcessFormatSettings()
// show the new values.
void SetFormatSettings(const TFormatSettings& settings) { MutableSettings() = settings; }

// Installs a source for the current thread and remembers the previous one, so scopes can nest: the
// inner one hides the outer until it is destroyed. The source must outlive this object, and the
// scopes must end in reverse order on the thread that opened them. A null source brings back the
// process settings for the scope.
ThreadFormatSettings::ThreadFormatSettings(FormatSettingsSource* source) : saved_(t_settings_source) {
    t_settings_source = source;
}
ThreadFormatSettings::~ThreadFormatSettings() { t_settings_source = saved_; }

// ---- Letter case and comparison -------------------------------------------------------------

AnsiString UpperCase(std::string_view text) { return AsciiUpperCase(text); }

AnsiString LowerCase(std::string_view text) { return AsciiLowerCase(text); }

// Returns the difference of the first unequal bytes, not just -1 or 1: "a" against "c" gives -2.
// The bytes are compared as unsigned, so codes from 0x80 up sort after ASCII. When one text is a
// prefix of the other, the length difference decides.
int CompareStr(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        if (d != 0) return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Works like CompareStr on folded bytes. Folding goes to upper case, which matters for the symbols
// between 'Z' and 'a': '_' (0x5F) sorts after "a" here, since that becomes 0x41, but before it in
// CompareStr (0x61).
int CompareText(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return static_cast<unsigned char>(AsciiUpper(c)); };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = fold(a[i]) - fold(b[i]);
        if (d != 0) return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Folding maps one byte to one byte, so texts of different length cannot be equal and the
// comparison is skipped for them.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

namespace {

// Primary sort weight of each byte: control characters, then punctuation and symbols in code
// order, digits, then the alphabet with each diacritic letter after its base letter.
struct Collation {
    // Indexed by the unsigned byte. Both cases of a letter share one weight, which leaves the
    // difference in case to the second pass of CollateCompare.
    std::array<int, 256> weight{};
    Collation() {
        // Base letter of each accented lower-case letter of the code page.
        const std::pair<unsigned char, char> kBase[] = {
            {0x9A, 's'}, {0x9C, 's'}, {0x9D, 't'}, {0x9E, 'z'}, {0x9F, 'z'}, {0xB3, 'l'}, {0xB9, 'a'},
            {0xBA, 's'}, {0xBE, 'l'}, {0xBF, 'z'}, {0xE0, 'r'}, {0xE1, 'a'}, {0xE2, 'a'}, {0xE3, 'a'},
            {0xE4, 'a'}, {0xE5, 'l'}, {0xE6, 'c'}, {0xE7, 'c'}, {0xE8, 'c'}, {0xE9, 'e'}, {0xEA, 'e'},
            {0xEB, 'e'}, {0xEC, 'e'}, {0xED, 'i'}, {0xEE, 'i'}, {0xEF, 'd'}, {0xF0, 'd'}, {0xF1, 'n'},
            {0xF2, 'n'}, {0xF3, 'o'}, {0xF4, 'o'}, {0xF5, 'o'}, {0xF6, 'o'}, {0xF8, 'r'}, {0xF9, 'u'},
            {0xFA, 'u'}, {0xFB, 'u'}, {0xFC, 'u'}, {0xFD, 'y'}, {0xFE, 't'}, {0xDF, 's'},
        };
        // Letters get 1000 + 40 * letter + rank; everything else keeps its code below 1000,
        // digits after the symbols.
        for (int b = 0; b < 256; ++b) weight[b] = b;
        // Digits land on 948 to 957: above the raw codes, which end at 255, and below the letters,
        // which start at 1000.
        for (int d = '0'; d <= '9'; ++d) weight[d] = 900 + d;
        // The step of 40 leaves room for 39 accented variants between two base letters: 'a' is
        // 1000, 'b' is 1040, 'l' is 1440.
        for (int l = 0; l < 26; ++l) {
            weight['a' + l] = weight['A' + l] = 1000 + 40 * l;
        }
        // Counts the variants given out so far for each base letter. The order of the entries in
        // kBase is therefore their sort order: for 's' (1720), byte 0x9A gets 1721, 0x9C gets
        // 1722, 0xBA gets 1723 and 0xDF gets 1724.
        int rank[26] = {};
        for (const auto& [byte, base] : kBase) {
            int l = base - 'a';
            int w = 1000 + 40 * l + 1 + rank[l]++;
            weight[byte] = w;
            // The upper-case partner gets the same weight as the lower-case byte. A byte that
            // folds to itself is simply written twice.
            weight[static_cast<unsigned char>(Win1250Upper(static_cast<char>(byte)))] = w;
        }
    }
};

// The table is computed on the first call and only read after that.
const Collation& Collate() {
    static const Collation table;
    return table;
}

// Compares in up to three steps: the weights of the common part, then the length, then, if asked,
// the case. Case thus matters only between texts that are otherwise equal, so "abc" sorts before
// "ABCD" because it is shorter, not because of its case. The result is exactly -1, 0 or 1.
int CollateCompare(std::string_view a, std::string_view b, bool case_sensitive) {
    const auto& w = Collate().weight;
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = w[static_cast<unsigned char>(a[i])] - w[static_cast<unsigned char>(b[i])];
        if (d != 0) return d < 0 ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    if (!case_sensitive) return 0;
    // Same letters: the first difference in case decides, lower case first.
    for (std::size_t i = 0; i < n; ++i) {
        // The weights are equal here, so two different bytes are the two cases of one letter. If
        // a's byte is its own lower-case form, a holds the lower-case one and sorts first.
        if (a[i] == b[i]) continue;
        bool a_lower = Win1250Lower(a[i]) == a[i];
        return a_lower ? -1 : 1;
    }
    return 0;
}

}  // namespace

int AnsiCompareStr(std::string_view a, std::string_view b) { return CollateCompare(a, b, true); }
int AnsiCompareText(std::string_view a, std::string_view b) { return CollateCompare(a, b, false); }
// Each byte has one weight, so texts of different length cannot match and need no comparison.
bool AnsiSameText(std::string_view a, std::string_view b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }

// Walks both texts with one point to return to. For "*.txt" on "a.b.txt" the '.' first matches at
// index 1, then 't' fails against 'b'; the run grows until the second '.' at index 3, and the rest
// matches. Remembering only the latest run is enough, because an earlier run that stopped sooner
// leaves the most text for the rest of the pattern. The worst case takes time in proportion to the
// product of the two lengths.
bool WildcardMatch(std::string_view pattern, std::string_view text, char any_run, char any_one, bool ignore_case) {
    auto same = [ignore_case](char a, char b) { return ignore_case ? Win1250Upper(a) == Win1250Upper(b) : a == b; };
    // On a mismatch after a run wildcard, the run takes one character more and the rest is tried again.
    size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < text.size()) {
        if (m < pattern.size() && (pattern[m] == any_one || same(pattern[m], text[n]))) {
            ++m;
            ++n;
        } else if (m < pattern.size() && pattern[m] == any_run) {
            // The run starts out empty: the pattern moves past the wildcard while the text
            // position stays where it is.
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // Go back to the pattern character after the wildcard and let the run swallow one more
            // byte. resume only grows, so the loop ends.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < pattern.size() && pattern[m] == any_run) ++m;
    // The text is used up, so what is left of the pattern may hold nothing but run wildcards,
    // which have just been skipped.
    return m == pattern.size();
}

bool MatchesMask(std::string_view mask, std::string_view name) { return WildcardMatch(mask, name, '*', '?', true); }

// ---- Small text helpers ---------------------------------------------------------------------

namespace {
// Blanks, tabs, line ends and other control codes count as trimmable. Without the cast, bytes from
// 0x80 up would be negative where char is signed, and accented letters at the ends of a text would
// be cut off.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

AnsiString Trim(std::string_view text) { return AnsiString(TrimView(text)); }

// The result points into the caller's text and must not outlive it; Trim returns a copy instead.
std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

// Trims just the bytes listed in blanks, unlike the overload above, which trims everything up to
// the space character.
std::string_view TrimView(std::string_view text, std::string_view blanks) {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    // Some byte outside blanks was found above, so find_last_not_of finds one too. For "  ab " the
    // positions are 2 and 3, which gives a length of 2.
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

AnsiString TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i])) ++i;
    return AnsiString(text.substr(i));
}

AnsiString TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && IsTrimmed(text[n - 1])) --n;
    return AnsiString(text.substr(0, n));
}

AnsiString QuotedStr(std::string_view text) { return AnsiQuotedStr(text, '\''); }

// Doubles each quote inside the text so that it cannot end the literal: it's becomes 'it''s'. An
// empty text gives just the two quotes.
AnsiString AnsiQuotedStr(std::string_view text, char quote) {
    AnsiString out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    for (char c : text) {
        out.push_back(c);
        if (c == quote) out.push_back(c);
    }
    out.push_back(quote);
    return out;
}

AnsiString StringReplace(std::string_view text, std::string_view old_pattern, std::string_view new_pattern,
                         unsigned flags) {
    // An empty pattern would be found at every position without moving start forward, so the loop
    // below would not end under rfReplaceAll.
    if (old_pattern.empty()) return AnsiString(text);
    // The search runs on upper-cased copies while the output is cut from the original text, so the
    // parts between matches keep their case. This relies on the case change keeping the length,
    // because positions in hay are used as positions in text.
    AnsiString hay = flags & rfIgnoreCase ? AnsiUpperCase(text) : AnsiString(text);
    AnsiString needle = flags & rfIgnoreCase ? AnsiUpperCase(old_pattern) : AnsiString(old_pattern);
    AnsiString out;
    std::size_t start = 0;
    while (start <= hay.size()) {
        std::size_t at = hay.find(needle, start);
        if (at == std::string::npos) break;
        out.append(text.substr(start, at - start));
        out.append(new_pattern);
        // The search goes on behind the match, so inserted text is not searched again and matches
        // do not overlap: replacing all "aa" in "aaa" by "b" gives "ba".
        start = at + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    if (start < text.size()) out.append(text.substr(start));
    return out;
}

// Positions count from 1, and 0 means not found, also for an empty sub or an offset outside the
// text. The result counts from the start of the text, not from the offset: looking for "b" in
// "abcb" from 3 gives 4.
int Pos(std::string_view sub, std::string_view text, int offset) {
    if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > text.size()) return 0;
    std::size_t at = text.find(sub, static_cast<std::size_t>(offset - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// ---- Integers -------------------------------------------------------------------------------

AnsiString IntToStr(int64_t value) { return std::to_string(value); }

namespace {
// digits is a minimum width: 255 with 4 gives 00FF, and a longer number is not cut. The clamp to
// 32 keeps the result within buf; a 64-bit value needs at most 16 digits of its own.
AnsiString HexDigits(uint64_t bits, int digits) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 32), static_cast<unsigned long long>(bits));
    return buf;
}
}  // namespace

// The value goes through uint32_t first, so -1 gives eight F digits. Widened directly to 64 bits,
// it would give sixteen.
AnsiString IntToHex(int32_t value, int digits) { return HexDigits(static_cast<uint32_t>(value), digits); }
AnsiString IntToHex(int64_t value, int digits) { return HexDigits(static_cast<uint64_t>(value), digits); }

namespace {

// Val-style parsing: leading blanks, sign, decimal or "$"/"x"/"0x" hexadecimal, nothing after.
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // Blanks are accepted before the sign but not after it: "- 5" fails at the blank.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the sign and prefix, so an empty text, "-", "$" and "0x" are all
    // rejected.
    if (i >= text.size()) return false;
    unsigned long long magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        const int d = base == 16 ? HexDigitValue(c) : IsAsciiDigit(c) ? c - '0' : -1;
        if (d < 0) return false;
        // Tests before multiplying whether magnitude * base + d still fits in 64 bits; once the
        // product had wrapped around, the overflow could not be seen.
        if (magnitude > (ULLONG_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    // "$FFFFFFFF" read as 32 bits gives -1 and not a range error. A 32-bit text with more than
    // eight significant digits matches neither case below and fails the ordinary range check. With
    // a minus sign the digits are a plain magnitude.
    if (base == 16 && !negative) {
        // Hexadecimal texts may spell the bit pattern of a negative number, as in Delphi.
        if (max == INT32_MAX && magnitude <= 0xFFFFFFFFULL) {
            out = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
            return true;
        }
        if (max == INT64_MAX) {
            out = static_cast<int64_t>(magnitude);
            return true;
        }
    }
    if (negative) {
        // min itself cannot be negated in its own type, so the limit is formed as -(min + 1) + 1:
        // for 32 bits that is 2147483647 + 1 = 2147483648.
        if (magnitude > static_cast<unsigned long long>(-(min + 1)) + 1) return false;
        // Subtracting one first keeps the cast in range for the lowest value: a magnitude of 2^63
        // becomes -(2^63 - 1) - 1. Zero is handled apart, because magnitude - 1 would wrap around.
        out = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    } else {
        if (magnitude > static_cast<unsigned long long>(max)) return false;
        out = static_cast<int64_t>(magnitude);
    }
    return true;
}

[[noreturn]] void ThrowNotInteger(std::string_view text) {
    throw EConvertError("'" + AnsiString(text) + "' is not a valid integer value");
}

}  // namespace

// out is written only on success. The narrowing cast loses nothing, because ParseInteger has
// already applied the 32-bit limits.
bool TryStrToInt(std::string_view text, int32_t& out) {
    int64_t v = 0;
    if (!ParseInteger(text, INT32_MIN, INT32_MAX, v)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& out) { return ParseInteger(text, INT64_MIN, INT64_MAX, out); }

int32_t StrToInt(std::string_view text) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) ThrowNotInteger(text);
    return v;
}

int64_t StrToInt64(std::string_view text) {
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) ThrowNotInteger(text);
    return v;
}

// The default stands in for any text that does not parse, which includes numbers out of the 32-bit
// range.
int32_t StrToIntDef(std::string_view text, int32_t def) {
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view text, int64_t def) {
    int64_t v = 0;
    return TryStrToInt64(text, v) ? v : def;
}

// The numeric form of true is -1, as in Delphi. TryStrToBool reads both forms back, since it takes
// any number other than zero as true.
AnsiString BoolToStr(bool value, bool use_bool_strs) {
    if (use_bool_strs) return value ? "True" : "False";
    return value ? "-1" : "0";
}

bool TryStrToBool(std::string_view text, bool& out) {
    AnsiString t = Trim(text);
    if (SameText(t, "True")) {
        out = true;
        return true;
    }
    if (SameText(t, "False")) {
        out = false;
        return true;
    }
    double number = 0;
    // Numbers are read with the current FormatSettings(), so the decimal separator accepted here
    // depends on the calling thread.
    if (TryStrToFloat(t, number)) {
        out = number != 0;
        return true;
    }
    return false;
}

bool StrToBool(std::string_view text) {
    bool out = false;
    if (!TryStrToBool(text, out)) throw EConvertError("'" + AnsiString(text) + "' is not a valid boolean value");
    return out;
}

// ---- Floats ---------------------------------------------------------------------------------

namespace {

// A finite number as decimal digits: value = 0.d1d2d3... x 10^exponent, no trailing zeros;
// empty digits mean zero.
struct Decimal {
    bool negative = false;
    // The point stands before the first digit: 1234.5 is digits "12345" with exponent 4, and 0.05
    // is "5" with exponent -1. Printed scientific notation has its point one place further right,
    // hence the corrections by one where the two meet.
    int exponent = 0;
    std::string digits;
};

// The digits `all` (value = 0.ALL x 10^exponent) cut to at most max_significant of them and
// max_decimals after the point, rounded half away from zero as Delphi rounds them.
Decimal RoundDigits(bool negative, std::string all, int exponent, int max_significant, int max_decimals) {
    Decimal d;
    d.negative = negative;
    d.exponent = exponent;
    // keep is the number of leading digits that survive. Up to max_decimals places that is the
    // digits before the point, which is the exponent, plus the decimals. INT_MAX means no limit
    // and is tested first, because adding an exponent to it could overflow.
    int keep = std::min(max_significant, max_decimals == INT_MAX ? INT_MAX : d.exponent + max_decimals);
    keep = std::min<int>(keep, static_cast<int>(all.size()));
    // The rounding place lies more than one position before the first digit, so the value rounds
    // to zero: 0.004 to one decimal has exponent -2 and keep -1. The sign stays set, and the
    // caller decides whether to print it.
    if (keep < 0) {
        d.digits.clear();
        return d;
    }
    // Looking at the first dropped digit is enough to round half away from zero, since the digits
    // after it cannot change the outcome.
    bool round_up = keep < static_cast<int>(all.size()) && all[keep] >= '5';
    all.resize(keep);
    if (round_up) {
        // The carry runs left through the nines. If it leaves the front, the number gains a digit:
        // "999" with exponent 1, cut to two digits, becomes "10" with exponent 2, so 9.99 rounds
        // to 10.
        int i = keep - 1;
        while (i >= 0 && all[i] == '9') all[i--] = '0';
        if (i >= 0) {
            ++all[i];
        } else {
            all.insert(all.begin(), '1');
            all.pop_back();
            ++d.exponent;
            // With no digits kept, the pop above has removed the new 1 again, so it is put back.
            // 0.06 to one decimal has keep 0 and becomes "1" with exponent 0, that is 0.1.
            if (keep == 0) all = "1";
        }
    }
    while (!all.empty() && all.back() == '0') all.pop_back();
    d.digits = all;
    return d;
}

// Delphi works from 18 significant digits and rounds half away from zero from there.
Decimal ToDecimal(double value, int max_significant, int max_decimals) {
    // The value must be finite: the loop below looks for the 'e' of the printed number, which
    // "inf" and "nan" do not have. FloatToStrFOf and FormatFloatOf check this before they call.
    // Negative zero also returns here and loses its sign.
    if (value == 0) return Decimal{};
    char buf[40];
    // One digit before the point and 17 after it make the 18 significant digits. The sign is taken
    // separately, so buf begins with a digit and the point is at index 1.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
    std::string all;
    all.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p != 'e') all.push_back(*p++);
    return RoundDigits(std::signbit(value), std::move(all), std::atoi(p + 1) + 1, max_significant, max_decimals);
}

// A Currency from its exact decimal digits (every one of them, ten-thousandths included), so that
// a half cent is a half cent and not the nearest double below it.
Decimal ToDecimal(const CurrencyAmount& value, int max_significant, int max_decimals) {
    if (value.scaled == 0) return Decimal{};
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude does not fit in
    // int64_t.
    const uint64_t magnitude = value.scaled < 0 ? 0 - static_cast<uint64_t>(value.scaled) : value.scaled;
    std::string all = std::to_string(magnitude);
    // scaled counts ten-thousandths, so the point stands four digits from the right: 12.5 is
    // 125000, six digits, exponent 2. 0.0005 is "5" with exponent -3.
    const int exponent = static_cast<int>(all.size()) - 4;
    return RoundDigits(value.scaled < 0, std::move(all), exponent, max_significant, max_decimals);
}

// An extended-precision value, formatted as Free Pascal formats an Extended: its first 19
// significant digits, rounded to 17 (half up) before anything else rounds them.
struct ExtendedValue {
    long double value = 0;
};
// Rounds twice on purpose, first to 17 digits and then to the caller's limits, so a result can
// differ from rounding the 19 digits once. As with a double, the value must be finite.
Decimal ToDecimal(const ExtendedValue& x, int max_significant, int max_decimals) {
    if (x.value == 0) return Decimal{};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.18Le", std::fabs(x.value));
    std::string all;
    all.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p != 'e') all.push_back(*p++);
    Decimal seventeen = RoundDigits(std::signbit(x.value), std::move(all), std::atoi(p + 1) + 1, 17, INT_MAX);
    return RoundDigits(seventeen.negative, std::move(seventeen.digits), seventeen.exponent, max_significant,
                       max_decimals);
}

// These overloads give double, CurrencyAmount and ExtendedValue one common set of operations, on
// which the templates FloatToStrFOf and FormatFloatOf are built. A new number type needs the whole
// set as well as a ToDecimal and a kAllDigits entry.
bool IsNegative(double value) { return value < 0; }
bool IsNegative(const CurrencyAmount& value) { return value.scaled < 0; }
bool IsZero(double value) { return value == 0; }
bool IsZero(const CurrencyAmount& value) { return value.scaled == 0; }
double Magnitude(double value) { return std::fabs(value); }
CurrencyAmount Magnitude(const CurrencyAmount& value) {
    // The lowest Currency has no positive twin; its digits come out of ToDecimal unsigned anyway.
    return CurrencyAmount{value.scaled < 0 && value.scaled != INT64_MIN ? -value.scaled : value.scaled};
}
bool IsFinite(double value) { return std::isfinite(value); }
bool IsFinite(const CurrencyAmount&) { return true; }
// Declared ahead of its definition because the ExtendedValue overload below calls it.
std::string_view NonFinite(double value);
std::string_view NonFinite(const CurrencyAmount&) { return {}; }
bool IsNegative(const ExtendedValue& x) { return x.value < 0; }
bool IsZero(const ExtendedValue& x) { return x.value == 0; }
ExtendedValue Magnitude(const ExtendedValue& x) { return ExtendedValue{std::fabs(x.value)}; }
bool IsFinite(const ExtendedValue& x) { return std::isfinite(x.value); }
std::string_view NonFinite(const ExtendedValue& x) { return NonFinite(static_cast<double>(x.value)); }

AnsiString ExponentText(int exponent, bool always_sign, int min_digits) {
    AnsiString out = "E";
    if (exponent < 0)
        out.push_back('-');
    else if (always_sign)
        out.push_back('+');
    AnsiString num = std::to_string(std::abs(exponent));
    // min_digits pads but does not cut: exponent 5 with two digits gives "05", while 123 stays
    // whole. Zero asks for no padding.
    if (static_cast<int>(num.size()) < min_digits) num.insert(0, min_digits - num.size(), '0');
    return out + num;
}

// Zeros fill the mantissa up to min_mantissa_digits; 0 leaves it as short as it is. 1234.5 with
// six digits becomes 1.23450, followed by the exponent 3.
AnsiString Scientific(const Decimal& d, int min_mantissa_digits, bool always_sign, int exp_digits, char sep) {
    AnsiString out = d.negative ? "-" : "";
    std::string digits = d.digits.empty() ? "0" : d.digits;
    if (static_cast<int>(digits.size()) < min_mantissa_digits) digits.append(min_mantissa_digits - digits.size(), '0');
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back(sep);
        out.append(digits, 1);
    }
    // Moves from a point before the first digit to one after it. Zero has no first digit, so its
    // exponent is printed as 0 and not as -1.
    return out + ExponentText(d.digits.empty() ? 0 : d.exponent - 1, always_sign, exp_digits);
}

// Fixed notation of the digits with exactly `decimals` places, optionally grouping thousands.
AnsiString Fixed(const Decimal& d, int decimals, char sep, char thousands) {
    // The digits must already be rounded to `decimals` places, because whatever lies beyond them
    // is dropped without rounding.
    std::string int_part;
    for (int i = 0; i < d.exponent; ++i) int_part.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
    if (int_part.empty()) int_part = "0";
    std::string frac;
    for (int i = 0; i < decimals; ++i) {
        // A negative index is a zero between the point and the first digit: 0.05 has exponent -1,
        // so its first decimal is '0' and its second is digits[0].
        int at = d.exponent + i;
        frac.push_back(at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[at] : '0');
    }
    // A value rounded down to no digits loses its sign here: -0.001 to two places prints as zero
    // without a minus.
    AnsiString out = d.negative && !d.digits.empty() ? "-" : "";
    for (std::size_t i = 0; i < int_part.size(); ++i) {
        // The separator goes in front of a digit that has a multiple of three digits from itself
        // to the end, but not in front of the first one.
        if (thousands != 0 && i > 0 && (int_part.size() - i) % 3 == 0) out.push_back(thousands);
        out.push_back(int_part[i]);
    }
    if (!frac.empty()) {
        out.push_back(sep);
        out += frac;
    }
    return out;
}

// Digits of a value whose exponent is below zero: Fixed() above needs the leading zeros of the
// fraction, which a plain loop from the exponent gives.
AnsiString FixedGeneral(const Decimal& d, char sep) {
    // Expects at least one digit; the caller returns "0" for zero beforehand. 0.05 has exponent
    // -1, so one zero follows the separator before the digits.
    AnsiString out = d.negative ? "-" : "";
    if (d.exponent <= 0) {
        out += "0";
        out.push_back(sep);
        out.append(-d.exponent, '0');
        out += d.digits;
        return out;
    }
    for (int i = 0; i < d.exponent; ++i) out.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
    if (static_cast<int>(d.digits.size()) > d.exponent) {
        out.push_back(sep);
        out.append(d.digits, d.exponent);
    }
    return out;
}

std::string_view NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value > 0 ? "INF" : "-INF";
}

}  // namespace

namespace {

// The general format for up to 15 significant digits, without the decimal text arithmetic of
// FloatToStrF: it is on the path of every number the JSON writer prints.
void AppendGeneral(std::string& out, double value, int precision, char decimal_separator) {
    // precision must lie between 1 and 15, as it indexes kPow10 and bounds the digits that are
    // copied below.
    if (!std::isfinite(value)) {
        out += NonFinite(value);
        return;
    }
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    char buf[48];
    // Whole numbers below 10^precision are printed as integers, and the cast is exact because they
    // stay below 10^15. Negative zero comes out as "0".
    if (value == std::trunc(value) && std::fabs(value) < kPow10[precision]) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
        out.append(buf, r.ptr);
        return;
    }
    // The shortest digits that read back are also the value rounded to the precision whenever
    // there are no more of them than the precision: a normal double's spacing is finer than
    // that. Subnormal ones are spaced wider, so they are always rounded from the exact value.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* e = std::find(buf, r.ptr, 'e');
    if (std::fabs(value) < std::numeric_limits<double>::min() ||
        std::count_if(static_cast<const char*>(buf), e, [](char c) { return c >= '0' && c <= '9'; }) > precision) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
        e = std::find(buf, r.ptr, 'e');
    }
    // buf: [-]d[.ddd]e(+|-)xx
    const char* p = buf;
    if (*p == '-') out.push_back(*p++);
    // At most precision digits reach this buffer, because longer texts were printed again with
    // fewer digits above.
    char digits[20];
    int n = 0;
    for (; p < e; ++p)
        if (*p != '.') digits[n++] = *p;
    while (n > 1 && digits[n - 1] == '0') --n;
    int exponent = 0;
    // from_chars does not accept a plus sign, so it is skipped, while a minus is left for it to
    // read.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    // exponent belongs to the form d.ddd here, so it is one less than Decimal::exponent for the
    // same number. 0.0001 (exponent -4) is written out in full, while 0.00001 becomes 1E-5.
    if (exponent < -4 || exponent >= precision) {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back(decimal_separator);
            out.append(digits + 1, static_cast<size_t>(n - 1));
        }
        out.push_back('E');
        auto x = std::to_chars(buf, buf + sizeof buf, exponent);
        out.append(buf, x.ptr);
    } else if (exponent < 0) {
        out.push_back('0');
        out.push_back(decimal_separator);
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<size_t>(n));
    } else {
        // The number of digits before the point. Filling up with zeros is needed when rounding
        // shortens the digits: 99999999999999.99 to 15 digits becomes a single 1 with exponent 14,
        // which needs 14 zeros.
        int whole = exponent + 1;
        out.append(digits, static_cast<size_t>(std::min(n, whole)));
        if (n < whole) out.append(static_cast<size_t>(whole - n), '0');
        if (n > whole) {
            out.push_back(decimal_separator);
            out.append(digits + whole, static_cast<size_t>(n - whole));
        }
    }
}

}  // namespace

// Appends to out without clearing it, so a writer can build a longer text in one string.
void AppendFloatGeneral(std::string& out, double value, char decimal_separator) {
    AppendGeneral(out, value, 15, decimal_separator);
}

namespace {

// The digits a value is formatted from: 18 of a double, as Delphi takes them, 17 of an extended
// value, as Free Pascal takes them, and every one of a Currency's 19.
template <class Number>
constexpr int kAllDigits = std::is_same_v<Number, double>          ? 18
                           : std::is_same_v<Number, ExtendedValue> ? 17
                                                                   : 19;

// FloatToStrF of a double or of a Currency's exact digits.
template <class Number>
AnsiString FloatToStrFOf(const Number& value, TFloatFormat format, int precision, int digits,
                         const TFormatSettings& fs) {
    // Infinities and NaN get the same text in every format, and ToDecimal could not read them.
    if (!IsFinite(value)) return AnsiString(NonFinite(value));
    precision = std::clamp(precision, 1, kAllDigits<Number>);
    switch (format) {
        case TFloatFormat::ffExponent: {
            // Free Pascal writes a Currency's mantissa with at most 17 digits.
            if (!std::is_same_v<Number, double>) precision = std::min(precision, 17);
            Decimal d = ToDecimal(value, precision, INT_MAX);
            // precision is passed as the minimum too, so the mantissa is filled with zeros to
            // exactly that many digits.
            return Scientific(d, precision, true, std::clamp(digits, 0, 4), fs.DecimalSeparator);
        }
        case TFloatFormat::ffFixed:
        case TFloatFormat::ffNumber:
        case TFloatFormat::ffCurrency: {
            digits = std::clamp(digits, 0, 18);
            // The value to `precision` significant digits first, then to `digits` decimals, as Delphi
            // rounds it (2.675 to 15 digits is 2.67500000000000, to two decimals then 2.68).
            Decimal whole = ToDecimal(value, precision, INT_MAX);
            // There are more digits before the point than precision covers, and fixed notation
            // would fill the gap with zeros that look exact. At precision 15, 1e15 has exponent 16
            // and prints as 1E15.
            if (whole.exponent > precision) return Scientific(whole, 0, false, 0, fs.DecimalSeparator);
            Decimal d = RoundDigits(whole.negative, whole.digits, whole.exponent, INT_MAX, digits);
            AnsiString text =
                Fixed(d, digits, fs.DecimalSeparator, format == TFloatFormat::ffFixed ? '\0' : fs.ThousandSeparator);
            // The Polish currency format: the amount, a blank, the currency ("-1 234,50 zł").
            if (format == TFloatFormat::ffCurrency) text += " " + fs.CurrencyString;
            return text;
        }
        case TFloatFormat::ffGeneral:
        default: {
            Decimal d = ToDecimal(value, precision, INT_MAX);
            // Returns before FixedGeneral, which needs a digit to print.
            if (d.digits.empty()) return "0";
            if (d.exponent > precision || d.exponent < -4)
                return Scientific(d, 0, false, std::clamp(digits, 0, 4), fs.DecimalSeparator);
            return FixedGeneral(d, fs.DecimalSeparator);
        }
    }
}

}  // namespace

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    return FloatToStrFOf(value, format, precision, digits, fs);
}

AnsiString FloatToStrF(CurrencyAmount value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs) {
    return FloatToStrFOf(value, format, precision, digits, fs);
}

// A precision of 19 covers every digit of a 64-bit amount, so the only rounding is the one to the
// requested decimals.
AnsiString CurrToStrF(CurrencyAmount value, TFloatFormat format, int digits, const TFormatSettings& fs) {
    return FloatToStrFOf(value, format, 19, digits, fs);
}

// Keeps 15 significant digits, so a longer amount is rounded; CurrToStrF keeps them all.
AnsiString FloatToStr(CurrencyAmount value, const TFormatSettings& fs) {
    return FloatToStrFOf(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

AnsiString FloatToStr(double value, const TFormatSettings& fs) {
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}
AnsiString FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

namespace {

// One section of a FormatFloat pattern, split at its quoted literals.
std::vector<std::string_view> SplitSections(std::string_view format) {
    // There is at least one section, an empty one for an empty format, so callers may read
    // sections[0]. The views point into the format text.
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            // Holds the quote character that opened the literal. Only the same character closes
            // it, so the other kind and any semicolon inside are plain text; an unclosed literal
            // runs to the end of the format.
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// What Analyse learns about a section before any digit is written. RenderSection walks the same
// text again and must recognise quotes, the point and the exponent in the same way, or the counts
// will not fit its placeholders. "#,##0.0#" gives four integer placeholders, one minimum integer
// digit, one minimum and two maximum decimals, and grouping.
struct SectionShape {
    int int_placeholders = 0;  // 0 and # before the point (or the exponent)
    int min_int_digits = 0;    // placeholders from the first 0 on
    int min_decimals = 0;      // 0 after the point, up to the last one
    int max_decimals = 0;      // 0 and # after the point
    bool thousands = false;
    bool scientific = false;
    bool exp_always_sign = false;
    int exp_digits = 0;
};

SectionShape Analyse(std::string_view s) {
    SectionShape shape;
    bool after_point = false;
    bool seen_zero = false;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') &&
                   !shape.scientific) {
            shape.scientific = true;
            shape.exp_always_sign = s[i + 1] == '+';
            i += 2;
            while (i < s.size() && s[i] == '0') {
                ++shape.exp_digits;
                ++i;
            }
            // The inner loop has stopped on the first character after the exponent, and the outer
            // loop will step forward again.
            --i;
        } else if (shape.scientific) {
            // Placeholders after the exponent are not counted.
            continue;
        } else if (c == '.') {
            after_point = true;
        } else if (c == ',') {
            // One comma anywhere before the point turns on grouping for the whole number; its
            // position does not matter.
            if (!after_point) shape.thousands = true;
        } else if (c == '0' || c == '#') {
            if (after_point) {
                ++shape.max_decimals;
                // A 0 makes the decimals in front of it mandatory too, so "#.#0" has a minimum of
                // two.
                if (c == '0') shape.min_decimals = shape.max_decimals;
            } else {
                ++shape.int_placeholders;
                if (c == '0') seen_zero = true;
                // From the first 0 on, a # counts as a mandatory digit as well: "0##" prints 7 as
                // 007.
                if (seen_zero) ++shape.min_int_digits;
            }
        }
    }
    return shape;
}

AnsiString RenderSection(std::string_view s, const SectionShape& shape, const Decimal& d, int exponent, bool minus,
                         const TFormatSettings& fs) {
    // Integer digits, padded with zeros to the minimum.
    std::string int_digits;
    for (int i = 0; i < d.exponent; ++i)
        int_digits.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
    // Without a 0 before the point, a value below one has no integer digits at all, so "#.##"
    // prints 0.5 as the separator and a 5.
    if (static_cast<int>(int_digits.size()) < shape.min_int_digits)
        int_digits.insert(0, shape.min_int_digits - int_digits.size(), '0');
    std::string frac;
    for (int i = 0; i < shape.max_decimals; ++i) {
        int at = d.exponent + i;
        frac.push_back(at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[at] : '0');
    }
    // Trailing zeros are dropped down to the mandatory decimals: 2.5 under "0.0#" has "50" and
    // keeps one digit.
    int kept = static_cast<int>(frac.size());
    while (kept > shape.min_decimals && frac[kept - 1] == '0') --kept;

    AnsiString out;
    // The sign comes before everything in the section, including literal text at its start.
    if (minus) out.push_back('-');
    int len = static_cast<int>(int_digits.size());
    int placeholder = 0;
    int frac_index = 0;
    bool after_point = false;
    auto emit_int_digit = [&](int index) {
        out.push_back(int_digits[index]);
        int remaining = len - 1 - index;
        if (shape.thousands && remaining > 0 && remaining % 3 == 0) out.push_back(fs.ThousandSeparator);
    };
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out.push_back(c);
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (shape.scientific && (c == 'E' || c == 'e') && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            out.push_back(c);
            if (exponent < 0)
                out.push_back('-');
            else if (shape.exp_always_sign)
                out.push_back('+');
            AnsiString num = std::to_string(std::abs(exponent));
            if (static_cast<int>(num.size()) < shape.exp_digits) num.insert(0, shape.exp_digits - num.size(), '0');
            out += num;
            i += 2;
            while (i < s.size() && s[i] == '0') ++i;
            --i;
        } else if (c == '.') {
            // The separator disappears along with the decimals when none are kept.
            if (!after_point && kept > 0) {
                out.push_back(fs.DecimalSeparator);
            }
            after_point = true;
        } else if (c == ',') {
            // grouping is done while emitting digits
        } else if (c == '0' || c == '#') {
            if (after_point) {
                if (frac_index < kept) out.push_back(frac[frac_index]);
                ++frac_index;
            } else {
                // Aligns the digits with the placeholders from the right, and the first
                // placeholder also writes the surplus in front of it. 12345 under "#,##0" has five
                // digits for four placeholders, so the first one gets index 1 and writes both 1
                // and 2, then the separator, as three digits remain. A short number gives negative
                // indexes, which print nothing.
                int index = len - shape.int_placeholders + placeholder;
                if (placeholder == 0)
                    for (int k = 0; k < index; ++k) emit_int_digit(k);
                if (index >= 0) emit_int_digit(index);
                ++placeholder;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

namespace {

// Picks the section by sign, reduces the magnitude to a Decimal that fits the section's shape, and
// has RenderSection merge digits and literals. The sections apply to positive, negative and zero
// values in that order.
template <class Number>
AnsiString FormatFloatOf(std::string_view format, const Number& value, const TFormatSettings& fs) {
    if (!IsFinite(value)) return AnsiString(NonFinite(value));
    auto sections = SplitSections(format);
    if (format.empty()) {
        if constexpr (std::is_same_v<Number, double>)
            return FloatToStr(value, fs);
        else
            return FloatToStrFOf(value, TFloatFormat::ffGeneral, 15, 0, fs);
    }
    std::string_view section = sections[0];
    bool minus = false;
    // A negative section writes its own sign or brackets, so no minus is added. If it is missing
    // or empty, the first section is used with a minus in front.
    if (IsNegative(value)) {
        if (sections.size() > 1 && !sections[1].empty())
            section = sections[1];
        else
            minus = true;
    } else if (IsZero(value) && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
    }
    SectionShape shape = Analyse(section);
    const Number magnitude = Magnitude(value);
    Decimal d;
    int exponent = 0;
    if (shape.scientific) {
        Decimal whole = ToDecimal(magnitude, kAllDigits<Number>, INT_MAX);
        // The number of mantissa digits before the point; a section without integer placeholders
        // still counts as one.
        int int_digits = std::max(shape.int_placeholders, 1);
        // For 1234.5 under "0.00E+00" the Decimal exponent is 4 and one digit stands before the
        // point, so the printed exponent is 3.
        exponent = whole.digits.empty() ? 0 : whole.exponent - int_digits;
        d = ToDecimal(magnitude, int_digits + shape.max_decimals, INT_MAX);
        // Rounding to the mantissa length can carry into a new digit: 9.999 to three digits
        // becomes 10.0, so the exponent rises from 0 to 1 and the mantissa is 1.00.
        if (!d.digits.empty() && d.exponent - int_digits != exponent) exponent = d.exponent - int_digits;
        d.exponent -= exponent;
    } else {
        // A value that rounds to zero keeps its section and its sign ("-0,00"), as Delphi does.
        d = ToDecimal(magnitude, kAllDigits<Number>, shape.max_decimals);
    }
    return RenderSection(section, shape, d, exponent, minus, fs);
}

}  // namespace

// Rounds once, from 18 digits, so 2.675 under "0.00" ends in 67, because the double lies just
// below the half. FloatToStrF at precision 15 rounds it to 2.675 first and ends in 68.
AnsiString FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
    return FormatFloatOf(format, value, fs);
}

// Works on the exact decimal digits, so an amount of 2.675 under "0.00" rounds up to 2.68.
AnsiString FormatCurr(std::string_view format, CurrencyAmount value, const TFormatSettings& fs) {
    return FormatFloatOf(format, value, fs);
}

AnsiString FormatExtended(std::string_view format, long double value, const TFormatSettings& fs) {
    return FormatFloatOf(format, ExtendedValue{value}, fs);
}

AnsiString FormatFloat(std::string_view format, double value) { return FormatFloat(format, value, FormatSettings()); }

// Checks the text against the grammar itself and builds a copy with '.' as the point for strtod to
// convert. Thousand separators, "INF" and hexadecimal forms are thus rejected. out is written only
// on success.
bool TryStrToFloat(std::string_view text, double& out, const TFormatSettings& fs) {
    AnsiString t = Trim(text);
    if (t.empty()) return false;
    std::string c;
    c.reserve(t.size());
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') c.push_back(t[i++]);
    bool digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        c.push_back(t[i++]);
        digits = true;
    }
    // Digits may be missing on one side of the separator but not on both, which the digits flag
    // checks after this block.
    if (i < t.size() && t[i] == fs.DecimalSeparator) {
        c.push_back('.');
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            c.push_back(t[i++]);
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        c.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) c.push_back(t[i++]);
        bool exp_digits = false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            c.push_back(t[i++]);
            exp_digits = true;
        }
        // An exponent mark must have digits after it; strtod alone would accept "1e" by stopping
        // before the mark.
        if (!exp_digits) return false;
    }
    if (i != t.size()) return false;
    // strtod sets errno on a range error but does not clear it, so an old value would be mistaken
    // for a new one.
    errno = 0;
    double v = std::strtod(c.c_str(), nullptr);
    // Only overflow is refused. A number too small for a double also reports ERANGE, but its
    // result, zero or close to it, is accepted.
    if (errno == ERANGE && std::isinf(v)) return false;
    out = v;
    return true;
}

bool TryStrToFloat(std::string_view text, double& out) { return TryStrToFloat(text, out, FormatSettings()); }

namespace {
[[noreturn]] void InvalidFloat(std::string_view text) {
    throw EConvertError("'" + AnsiString(text) + "' is not a valid floating point value");
}
}  // namespace

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double v = 0;
    if (!TryStrToFloat(text, v, fs)) InvalidFloat(text);
    return v;
}

// Goes from text straight to the scaled integer without a double in between, so no decimal place
// is disturbed by binary rounding.
bool TryStrToCurr(std::string_view text, CurrencyAmount& out, const TFormatSettings& fs) {
    return TryTextToCurrency(TrimView(text), fs.DecimalSeparator, out.scaled);
}

CurrencyAmount StrToCurr(std::string_view text, const TFormatSettings& fs) {
    CurrencyAmount v;
    if (!TryStrToCurr(text, v, fs)) InvalidFloat(text);
    return v;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

double StrToFloatDef(std::string_view text, double def, const TFormatSettings& fs) {
    double v = 0;
    return TryStrToFloat(text, v, fs) ? v : def;
}

double StrToFloatDef(std::string_view text, double def) { return StrToFloatDef(text, def, FormatSettings()); }

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, unlike the text formatting above,
// which rounds halves away from zero.
int64_t Round(double value) {
    double r = std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
    // The upper bound is excluded because 2^63 itself does not fit in int64_t. The condition is
    // written as a negation so that NaN, which fails both comparisons, throws as well.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        throw EConvertError("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

// Cuts towards zero: -2.7 gives -2. The range check is the same as in Round.
int64_t Trunc(double value) {
    double r = std::trunc(value);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        throw EConvertError("Invalid floating point operation");
    return static_cast<int64_t>(r);
}

// ---- Dates ----------------------------------------------------------------------------------

namespace {

AnsiString Pad(int value, int width) {
    AnsiString s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

// at must not exceed text.size(), since the unsigned subtraction would wrap around.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    return text.size() - at >= word.size() && SameText(text.substr(at, word.size()), word);
}

// The 12-hour clock is used when an am/pm marker follows the hour anywhere later.
bool HasAmPmAfter(std::string_view f, std::size_t from) {
    for (std::size_t i = from; i < f.size(); ++i)
        if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm"))
            return true;
    return false;
}

// Walks the pattern one run of equal letters at a time, and the length of the run chooses the form
// of the field. Some codes stand for a whole pattern from the settings and call this function
// again with depth + 1.
void AppendDateTime(AnsiString& out, std::string_view f, TDateTime value, const TFormatSettings& fs, int depth) {
    if (depth > 2) return;  // a pattern naming itself through the settings
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    // The last field letter seen. It is what tells minutes from months when an M follows.
    char last = 0;
    std::size_t i = 0;
    // Clearing bit 0x20 makes a letter upper case. The character at i already matches when this is
    // called, so the result is at least 1 and the caller moves forward.
    auto run = [&](char upper) {
        std::size_t n = 0;
        while (i + n < f.size() && (f[i + n] & ~0x20) == upper) ++n;
        return static_cast<int>(n);
    };
    while (i < f.size()) {
        char c = f[i];
        char u = AsciiUpper(c);
        if (c == '"' || c == '\'') {
            std::size_t end = f.find(c, i + 1);
            // An unclosed literal runs to the end of the pattern, and i then passes the end and
            // stops the loop.
            if (end == std::string_view::npos) end = f.size();
            out.append(f.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        switch (u) {
            case 'C':
                AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1);
                // The time is left out at exactly midnight, so a value without a time prints as a
                // date alone.
                if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
                    out.push_back(' ');
                    AppendDateTime(out, fs.LongTimeFormat, value, fs, depth + 1);
                }
                ++i;
                break;
            case 'D': {
                int n = run('D');
                if (n == 1)
                    out += std::to_string(day);
                else if (n == 2)
                    out += Pad(day, 2);
                else if (n == 3)
                    out += fs.ShortDayNames[DayOfWeek(value) - 1];
                else if (n == 4)
                    out += fs.LongDayNames[DayOfWeek(value) - 1];
                else if (n == 5)
                    AppendDateTime(out, fs.ShortDateFormat, value, fs, depth + 1);
                else
                    AppendDateTime(out, fs.LongDateFormat, value, fs, depth + 1);
                i += n;
                break;
            }
            case 'M': {
                int n = run('M');
                // After an hour, one or two M's mean minutes, so "hh:mm" works as well as "hh:nn".
                // Three or more still give a month name.
                if (last == 'H' && n <= 2)
                    out += n == 1 ? std::to_string(minute) : Pad(minute, 2);
                else if (n == 1)
                    out += std::to_string(month);
                else if (n == 2)
                    out += Pad(month, 2);
                else if (n == 3)
                    out += fs.ShortMonthNames[month - 1];
                else
                    out += fs.LongMonthNames[month - 1];
                i += n;
                break;
            }
            case 'Y': {
                int n = run('Y');
                // One or two letters give the last two digits of the year, three or more at least
                // four digits.
                out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
                i += n;
                break;
            }
            case 'H': {
                int n = run('H');
                int h = hour;
                if (HasAmPmAfter(f, i + n)) {
                    // On the 12-hour clock 0 becomes 12 and 13 becomes 1.
                    h = hour % 12;
                    if (h == 0) h = 12;
                }
                out += n == 1 ? std::to_string(h) : Pad(h, 2);
                i += n;
                break;
            }
            case 'N': {
                int n = run('N');
                out += n == 1 ? std::to_string(minute) : Pad(minute, 2);
                i += n;
                break;
            }
            case 'S': {
                int n = run('S');
                out += n == 1 ? std::to_string(second) : Pad(second, 2);
                i += n;
                break;
            }
            case 'Z': {
                int n = run('Z');
                // Anything longer than one letter gives three digits, so 5 ms prints as 005.
                out += n == 1 ? std::to_string(msec) : Pad(msec, 3);
                i += n;
                break;
            }
            case 'T': {
                int n = run('T');
                AppendDateTime(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs, depth + 1);
                i += n;
                break;
            }
            case 'A':
                if (StartsWithNoCase(f, i, "am/pm")) {
                    // The marker is copied from the pattern and keeps its case: "am/pm" prints
                    // "am" or "pm", "AM/PM" prints capitals. The form "ampm" takes its texts from
                    // the settings instead.
                    std::string_view marker = hour < 12 ? f.substr(i, 2) : f.substr(i + 3, 2);
                    out.append(marker);
                    i += 5;
                } else if (StartsWithNoCase(f, i, "a/p")) {
                    out.push_back(hour < 12 ? f[i] : f[i + 2]);
                    i += 3;
                } else if (StartsWithNoCase(f, i, "ampm")) {
                    out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
                    i += 4;
                } else {
                    out.push_back(c);
                    ++i;
                }
                break;
            case '/':
                out.push_back(fs.DateSeparator);
                ++i;
                break;
            case ':':
                out.push_back(fs.TimeSeparator);
                ++i;
                break;
            default:
                out.push_back(c);
                ++i;
                break;
        }
        // Separators, literals and am/pm markers leave last unchanged, so the M in "hh:mm" still
        // sees the H before the colon.
        if (u == 'D' || u == 'M' || u == 'Y' || u == 'H' || u == 'N' || u == 'S' || u == 'Z' || u == 'T' || u == 'C')
            last = u;
    }
}

}  // namespace

// An empty format means "c": the short date, followed by the long time unless it is midnight.
AnsiString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
    AnsiString out;
    if (format.empty())
        AppendDateTime(out, "c", value, fs, 0);
    else
        AppendDateTime(out, format, value, fs, 0);
    return out;
}

AnsiString FormatDateTime(std::string_view format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

// Five d's stand for ShortDateFormat, and "tt" below for LongTimeFormat, so these functions follow
// the settings passed in.
AnsiString DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }
AnsiString DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }
AnsiString TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings()); }
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }
AnsiString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

namespace {

// Stops after nine digits, so the value fits in an int; further digits stay unread for the caller
// to trip over. The digit count is reported because ScanDate treats a two-digit year differently
// from the same number written with more digits.
bool ReadNumber(std::string_view t, std::size_t& i, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 9) {
        value = value * 10 + (t[i++] - '0');
        ++digits;
    }
    return digits > 0;
}

void SkipBlanks(std::string_view t, std::size_t& i) {
    while (i < t.size() && t[i] == ' ') ++i;
}

// Reads two or three numbers joined by DateSeparator and assigns them to day, month and year in
// the order in which ShortDateFormat names them. i is left behind the last number, so a time may
// follow.
bool ScanDate(std::string_view t, std::size_t& i, TDateTime& out, const TFormatSettings& fs) {
    int nums[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    SkipBlanks(t, i);
    while (count < 3) {
        if (!ReadNumber(t, i, nums[count], digits[count])) return false;
        ++count;
        if (count < 3 && i < t.size() && t[i] == fs.DateSeparator) {
            // A separator promises another number, so a text that ends in one after the second
            // field fails on the next pass.
            ++i;
            continue;
        }
        break;
    }
    if (count < 2) return false;
    // Order of the fields as ShortDateFormat gives them.
    std::string order;
    for (char c : fs.ShortDateFormat) {
        char u = static_cast<char>(c & ~0x20);
        // Only the first appearance of each letter counts, so "yyyy-mm-dd" gives YMD.
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order.push_back(u);
    }
    if (order.size() != 3) order = "DMY";
    int year = 0, month = 0, day = 0, year_digits = 0;
    bool has_year = count == 3;
    // With two numbers the order of day and month is kept and the year is taken from today's date.
    if (!has_year) order.erase(order.find('Y'), 1);
    for (int k = 0; k < count; ++k) {
        if (order[k] == 'D') day = nums[k];
        if (order[k] == 'M') month = nums[k];
        if (order[k] == 'Y') {
            year = nums[k];
            year_digits = digits[k];
        }
    }
    if (!has_year) {
        int m, d;
        DecodeDate(Date(), year, m, d);
    } else if (year_digits <= 2) {
        int now_year, m, d;
        DecodeDate(Date(), now_year, m, d);
        // Places a short year in the hundred years that start at the pivot. With a current year of
        // 2020 and a window of 50 the pivot is 1970: 85 becomes 1985, while 30 first becomes 1930,
        // lies before the pivot and moves to 2030. With a window of 0 the current century is used
        // without a shift.
        int pivot = now_year - fs.TwoDigitYearCenturyWindow;
        year += pivot / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && year < pivot) year += 100;
    }
    return TryEncodeDate(year, month, day, out);
}

bool ScanTime(std::string_view t, std::size_t& i, TDateTime& out, const TFormatSettings& fs) {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    SkipBlanks(t, i);
    if (!ReadNumber(t, i, hour, digits)) return false;
    // An hour alone is not a time; at least hour and minute are needed. Seconds are optional, and
    // a fraction is read only after them.
    if (i >= t.size() || t[i] != fs.TimeSeparator) return false;
    ++i;
    if (!ReadNumber(t, i, minute, digits)) return false;
    if (i < t.size() && t[i] == fs.TimeSeparator) {
        ++i;
        if (!ReadNumber(t, i, second, digits)) return false;
        if (i < t.size() && (t[i] == '.' || t[i] == fs.DecimalSeparator)) {
            ++i;
            if (!ReadNumber(t, i, msec, digits)) return false;
        }
    }
    SkipBlanks(t, i);
    // Moves i past the marker when it matches. An empty marker is refused, because it would match
    // at any position.
    auto marker = [&](std::string_view m) {
        return !m.empty() && StartsWithNoCase(t, i, m) ? (i += m.size(), true) : false;
    };
    if (marker(fs.TimeAMString.empty() ? std::string_view("AM") : fs.TimeAMString)) {
        // With a marker the hour must be 1 to 12. 12 AM becomes 0, 12 PM stays 12, and 3 PM
        // becomes 15.
        if (hour < 1 || hour > 12) return false;
        if (hour == 12) hour = 0;
    } else if (marker(fs.TimePMString.empty() ? std::string_view("PM") : fs.TimePMString)) {
        if (hour < 1 || hour > 12) return false;
        if (hour != 12) hour += 12;
    }
    return TryEncodeTime(hour, minute, second, msec, out);
}

}  // namespace

// The whole text must be used up, apart from trailing blanks, and out is left alone on failure.
bool TryStrToDate(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
    std::size_t i = 0;
    TDateTime d = 0;
    if (!ScanDate(text, i, d, fs)) return false;
    SkipBlanks(text, i);
    if (i != text.size()) return false;
    out = d;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
    std::size_t i = 0;
    TDateTime t = 0;
    if (!ScanTime(text, i, t, fs)) return false;
    SkipBlanks(text, i);
    if (i != text.size()) return false;
    out = t;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
    std::size_t i = 0;
    TDateTime d = 0;
    // A plain time such as "12:30" fails here after its first number, unless ':' is also the date
    // separator, and is then read as a time below.
    if (ScanDate(text, i, d, fs)) {
        SkipBlanks(text, i);
        if (i == text.size()) {
            out = d;
            return true;
        }
        TDateTime t = 0;
        // Once a date has been read, the rest must be a time; there is no second attempt at the
        // text as a whole.
        if (!ScanTime(text, i, t, fs)) return false;
        SkipBlanks(text, i);
        if (i != text.size()) return false;
        // In a TDateTime before day zero the fraction still counts forward from midnight although
        // the number is negative: day -1 at 06:00 is -1.25, so the time is subtracted.
        out = d >= 0 ? d + t : d - t;
        return true;
    }
    // Starts again from the beginning of the text, whatever ScanDate has read.
    return TryStrToTime(text, out, fs);
}

bool TryStrToDate(std::string_view text, TDateTime& out) { return TryStrToDate(text, out, FormatSettings()); }
bool TryStrToTime(std::string_view text, TDateTime& out) { return TryStrToTime(text, out, FormatSettings()); }
bool TryStrToDateTime(std::string_view text, TDateTime& out) { return TryStrToDateTime(text, out, FormatSettings()); }

// The message quotes the text as it was passed in. The settings are those of FormatSettings() for
// the calling thread.
TDateTime StrToDate(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToDate(text, v)) throw EConvertError("'" + AnsiString(text) + "' is not a valid date");
    return v;
}

TDateTime StrToTime(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToTime(text, v)) throw EConvertError("'" + AnsiString(text) + "' is not a valid time");
    return v;
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v)) throw EConvertError("'" + AnsiString(text) + "' is not a valid date and time");
    return v;
}

// Returns def for any text that does not parse, an empty one included.
TDateTime StrToDateDef(std::string_view text, TDateTime def) {
    TDateTime v = 0;
    return TryStrToDate(text, v) ? v : def;
}

TDateTime StrToDateTimeDef(std::string_view text, TDateTime def) {
    TDateTime v = 0;
    return TryStrToDateTime(text, v) ? v : def;
}

}  // namespace orvix
