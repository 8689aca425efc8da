/*
 * Converts and tests small values for other code: variants, number texts, bit sets, minute counts
 * and daily time windows. The functions keep no state of their own, but several read the
 * process-wide FormatSettings, so the result for the same text can depend on the decimal separator
 * set there. Where a text may be bad, one form raises the conversion error and a sibling returns a
 * default or False. The float parsers that take either separator first rewrite the text to the
 * system's one, while the dot parser builds a text for strtod instead.
 */
#include "service/helpers/ConversionUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

Variant IfThenVar(bool condition, const Variant& then_value, const Variant& else_value) {
    return condition ? then_value : else_value;
}

int32_t IfThenInt(bool condition, int32_t then_value, int32_t else_value) {
    return condition ? then_value : else_value;
}

AnsiString IfThenStr(bool condition, std::string_view then_text, std::string_view else_text) {
    return AnsiString(condition ? then_text : else_text);
}

AnsiString IfThenStrAI(bool condition, std::string_view if_true, std::string_view if_false) {
    return IfThenStr(condition, if_true, if_false);
}

// Empty and Null are answered before the conversion, and a conversion that raises gives the
// default as well, so a caller can't tell a missing value from an unreadable one.
int32_t VarToIntDef(const Variant& v, int32_t def) {
    if (v.IsEmptyOrNull()) return def;
    try {
        return v.AsInteger();
    } catch (const Exception&) {
        return def;
    }
}

int VarArrayCount(const Variant& v) { return v.IsArray() ? v.ArrayCount() : 0; }

namespace {

AnsiString NormaliseSeparators(std::string_view text) {
    AnsiString s(text);
    char sep = FormatSettings().DecimalSeparator;
    // Only the first separator of the other kind is replaced. With "," as the system's separator,
    // "1 234.50" becomes "1 234,50" here and "1234,50" once the blanks are dropped.
    std::size_t at = s.find(sep == '.' ? ',' : '.');
    if (at != std::string::npos) s[at] = sep;
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\xA0'; }), s.end());
    return Trim(s);
}

}  // namespace

double StrToFloatAnySep(std::string_view text) { return StrToFloat(NormaliseSeparators(text)); }

double StrToFloatAnySepDef(std::string_view text, double def) { return StrToFloatDef(NormaliseSeparators(text), def); }

void SplitHostPort(AnsiString& host, int& port, int default_port) {
    std::size_t colon = host.find(':');
    if (colon == std::string::npos) {
        port = default_port;
        return;
    }
    // The port has to be read before the host is cut, because both come from the same string.
    port = StrToIntDef(host.substr(colon + 1), default_port);
    host.resize(colon);
}

AnsiString PadLeft(std::string_view text, char pad, int length) {
    AnsiString out(text);
    // This test also keeps the subtraction below from wrapping: a negative or too small length
    // returns here. PadLeft("7", '0', 3) goes on and gives "007".
    if (pad == '\0' || static_cast<int>(out.size()) >= length) return out;
    out.insert(0, static_cast<std::size_t>(length) - out.size(), pad);
    return out;
}

void IntArrayAppend(IntArray& array, int32_t value) { array.push_back(value); }

bool IntArrayContains(const IntArray& array, int32_t value) {
    return std::find(array.begin(), array.end(), value) != array.end();
}

void AddUniqueToIntArray(IntArray& array, int32_t value) {
    if (!IntArrayContains(array, value)) IntArrayAppend(array, value);
}

void CommaTextToIntArray(std::string_view comma_text, IntArray& out) {
    TStringList items;
    items.SetCommaText(comma_text);
    // The array is emptied before the items are converted, so a bad item raises with the earlier
    // ones already stored: "1,2,x" leaves 1 and 2.
    out.clear();
    for (int i = 0; i < items.Count(); ++i) out.push_back(StrToInt(items[i]));
}

int32_t BitValue(int bit) {
    // The remainder of a negative number is negative in C++, so 32 is added and the remainder
    // taken again: -1 gives 31, and 32 gives 0. The shift below is unsigned because bit 31 doesn't
    // fit a positive int32_t.
    int n = ((bit % 32) + 32) % 32;
    return static_cast<int32_t>(uint32_t{1} << n);
}

int32_t SetBitInInt(int bit, int32_t value, bool set) {
    return set ? (value | BitValue(bit)) : (value & ~BitValue(bit));
}

// Compared with zero for inequality, not for "greater than", since the mask of bit 31 is negative.
bool IsBitSetInInt(int bit, int32_t value) { return (value & BitValue(bit)) != 0; }

AnsiString BoolToTrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

double RoundToDecimals(int decimals, double x) {
    double scale = std::pow(10.0, decimals);
    // Ties go to even under the default rounding mode: 0.25 to one decimal is scaled to 2.5,
    // rounded to 2 and returned as 0.2.
    return std::nearbyint(x * scale) / scale;
}

AnsiString FormatByteSize(double bytes) {
    if (bytes <= 0) return "0 B";
    if (bytes < 1024) return FormatFloat("0 B", bytes);
    if (bytes < 1048576) return FormatFloat("0.00 kB", bytes / 1024);
    // Gigabytes are tested ahead of the megabyte case, which takes what is left between the two
    // limits.
    if (bytes >= 1073741824) return FormatFloat("0.00 GB", bytes / 1073741824);
    return FormatFloat("0.00 MB", bytes / 1048576);
}

bool PeselChecksumMatches(std::string_view eleven_digits) {
    if (eleven_digits.size() != 11) return false;
    static constexpr int kWeights[10] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        if (eleven_digits[i] < '0' || eleven_digits[i] > '9') return false;
    for (std::size_t i = 0; i < 10; ++i) sum += (eleven_digits[i] - '0') * kWeights[i];
    // The outer remainder matters when the sum ends in 0: a sum of 100 gives 10 and must match the
    // digit 0. A sum of 101 needs the digit 9.
    return (10 - sum % 10) % 10 == eleven_digits[10] - '0';
}

bool IsValidPESEL(std::string_view text) {
    // A text of the wrong length is simply False, whatever it holds; the conversion error can come
    // only from a text of eleven characters.
    if (text.size() != 11) return false;
    // Each character is read as a number, so a non-digit raises the conversion error.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') StrToInt(text.substr(i, 1));
    return PeselChecksumMatches(text);
}

TDateTime MinutesToDateTime(int32_t minutes) {
    if (minutes < 0) minutes = 0;
    int32_t rest = minutes % 1440;
    // Whole days are the integer part of a TDateTime and the time of day its fraction: 1500
    // minutes give 1 day plus 01:00.
    return minutes / 1440 + EncodeTime(rest / 60, rest % 60, 0, 0);
}

// Division truncates toward zero, so a negative count gives parts that are negative or zero: -61
// gives 0 days, -1 hour and -1 minute.
void SplitMinutes(int32_t minutes, int32_t& days, int32_t& hours, int32_t& mins) {
    days = minutes / 1440;
    hours = minutes % 1440 / 60;
    mins = minutes - days * 1440 - hours * 60;
}

bool IsTimeInDailyWindow(bool ignore_empty, TDateTime moment, TDateTime start, TDateTime end, TDateTime today) {
    TDateTime s = TimeOf(start);
    TDateTime e = TimeOf(end);
    // With both times at midnight, ignore_empty means "no window set". Without it, such a window
    // matches just the minute 00:00.
    if (ignore_empty && s == 0 && e == 0) return false;
    // An end before the start belongs to the next day. For 22:00 to 06:00, a moment at 01:00 today
    // is found only through the window that began yesterday, which is why the loop below tries
    // both days.
    if (s > e) e += 1;
    // Compared as "yyyymmddhhnn" texts, so to the minute and with both ends included.
    const TFormatSettings& fs = FormatSettings();
    auto key = [&](TDateTime t) { return FormatDateTime("yyyymmddhhnn", t, fs); };
    const AnsiString at = key(moment);
    for (TDateTime day : {DateOf(today), DateOf(today) - 1}) {
        if (at >= key(day + s) && at <= key(day + e)) return true;
    }
    return false;
}

bool IsTimeInDailyWindow(bool ignore_empty, TDateTime moment, TDateTime start, TDateTime end) {
    return IsTimeInDailyWindow(ignore_empty, moment, start, end, Date());
}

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
    // At least one digit is needed on either side of the separator: ".5" and "5." pass, "." and
    // "-" don't.
    if (mantissa == 0) return false;
    if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
        c_text.push_back('e');
        ++i;
        if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) c_text.push_back(trimmed[i++]);
        if (digits() == 0) return false;
    }
    if (i != trimmed.size()) return false;
    char* end = nullptr;
    double value = std::strtod(c_text.c_str(), &end);  // the program never changes LC_NUMERIC
    // An overflowing text such as "1e999" becomes infinity and is refused; the caller's number
    // stays as it was.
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

bool TryParseBool(std::string_view text, bool& value) {
    const std::string upper = AsciiUpperCase(TrimView(text));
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

}  // namespace orvix
