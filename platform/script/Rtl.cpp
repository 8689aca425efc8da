// Standard functions of scripts, declared in the script syntax; bodies work on Values.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Nodes.h"

namespace orvix::script {

namespace {

// Val's reading of a number: blanks before it, a sign, digits (an integer also in $ or 0x
// hexadecimal, a real with a point and an exponent), nothing after. Code is the 1-based place of the
// first character that does not fit, 0 when all did; the variable takes 0 when one did not.
int64_t ValNumber(const std::string& s, bool real, double& value) {
    // This one cursor is shared by the whole function and by the digits lambda below. When a check
    // of the text's form fails, it rests on the character that did not fit, counted from 0, so
    // returning i + 1 gives the 1-based Code. For "12a" it stops at 2 and Code is 3. When the text
    // ends too early, Code is one past its length, so an empty text gives 1.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // The place after the blanks, where a sign may stand. The integer branch looks here again for
    // the minus, and the real branch hands strtod the text from here on.
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Moves the shared cursor over a run of digits and tells whether there was at least one. The
    // cast to unsigned char is needed because isxdigit is undefined for negative values, which a
    // plain char above 127 can have.
    auto digits = [&](int base) {
        const size_t from = i;
        while (i < s.size() &&
               (base == 16 ? std::isxdigit(static_cast<unsigned char>(s[i])) != 0 : s[i] >= '0' && s[i] <= '9'))
            ++i;
        return i > from;
    };
    // Cleared before anything is read, so every return with a nonzero Code leaves 0 for the
    // variable.
    value = 0;
    if (!real) {
        int base = 10;
        // The prefix is looked for after the sign, so "-$10" reads as -16.
        if (i < s.size() && s[i] == '$') {
            base = 16;
            ++i;
        } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            // The test above needs a character after the zero, so a lone "0" stays a decimal zero.
            // Once the x is seen, hexadecimal digits must follow. For "0x" alone the cursor is at
            // 2 and Code is 3.
            base = 16;
            i += 2;
        }
        // The first digit after sign and prefix. The loop below starts here, so it meets nothing
        // but digits of the chosen base.
        const size_t from = i;
        // Two failures share this return: no digit at all, and something left over after the
        // digits. In both, the cursor already stands on the place to report.
        if (!digits(base) || i < s.size()) return int64_t(i) + 1;
        uint64_t magnitude = 0;
        for (size_t k = from; k < i; ++k) {
            // In ASCII the decimal digits sort below the letters, so one comparison tells them
            // apart. Setting bit 0x20 turns a capital into its small letter: 'F' becomes 'f', and
            // 'f' - 'a' + 10 is 15.
            const int d = s[k] <= '9' ? s[k] - '0' : (s[k] | 0x20) - 'a' + 10;
            // The limit is tested before the multiplication, because an unsigned overflow would
            // wrap silently and a wrong number would pass. The division turns the test round:
            // magnitude * base + d fits exactly when magnitude is at most (UINT64_MAX - d) / base.
            // Code is then the place of the digit that would have overflowed.
            if (magnitude > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) return int64_t(k) + 1;
            magnitude = magnitude * uint64_t(base) + uint64_t(d);
        }
        // Reading s[start] is in range here, since at least one digit was found at or after it.
        const bool negative = s[start] == '-';
        // The negative side reaches one further than the positive: 9223372036854775808 is accepted
        // only with a minus. The cursor is at the end of the text by now, so the Code returned is
        // the place of the last character.
        if (magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0)) return int64_t(i);
        value = 0;
        // The negation is done on the unsigned number, where wrapping is defined. For the lowest
        // Int64 the magnitude is 2^63, which a signed variable could not hold before the minus was
        // applied.
        const int64_t v = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
        // Converting to double would round integers beyond 2^53, so the eight bytes are copied
        // instead. The caller must copy them back the same way and must not use the double as a
        // number.
        std::memcpy(&value, &v, sizeof v);  // carried as the integer's bits
        return 0;
    }
    // Digits may be absent on one side of the point but not on both: ".5" and "5." are read, while
    // "." alone gives Code 2.
    const bool whole = digits(10);
    bool fraction = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits(10);
    }
    if (!whole && !fraction) return int64_t(i) + 1;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // An exponent mark commits the text to an exponent with digits. "1e" gives Code 3 and
        // "1e+" gives Code 4; neither is read as 1 with something left over.
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits(10)) return int64_t(i) + 1;
    }
    if (i < s.size()) return int64_t(i) + 1;
    // The form has been checked up to the last character, so strtod meets only sign, digits, point
    // and exponent. The other forms it knows, such as "inf", "nan" or hexadecimal, were turned
    // away above.
    value = std::strtod(std::string(s, start).c_str(), nullptr);
    return 0;
}

// The variables a script reads may hold the service's own secrets: the Firebird client takes its
// password from ISC_PASSWORD, so a script never reads it.
bool SecretVariable(const std::string& name) { return orvix::AsciiSameText(name, "ISC_PASSWORD"); }

// A Value that is already an integer is taken directly, and only other types go through AsInt.
// RealValue does the same for reals. The function bodies below read their numeric arguments mostly
// through these two.
int64_t IntValue(const Value& v) { return v.type() == VT::Int ? v.i() : v.AsInt(); }
double RealValue(const Value& v) { return v.type() == VT::Real ? v.d() : v.AsReal(); }
// A Currency argument: Extended parameters of these functions take one unconverted, so that the
// formatting ones work from its exact digits.
bool IsCurrencyArg(const Value& v) { return v.IsCurrency(); }
// The amount is a count of ten-thousandths, so 12.34 is 123400. A Currency hands over its count
// untouched, because a detour through a double could change its last digits. Any other type is
// first read as a real and then scaled.
orvix::CurrencyAmount CurrencyValue(const Value& v) {
    int64_t scaled = 0;
    if (v.IsCurrency())
        scaled = v.curr();
    else
        orvix::CurrencyFromDouble(v.AsReal(), scaled);
    return orvix::CurrencyAmount{scaled};
}
// The script's number is held to 0..4 before the cast, so a stray one does not become a format
// outside that range: -1 is taken as 0 and 9 as 4.
orvix::TFloatFormat FloatFormatValue(const Value& v) {
    return static_cast<orvix::TFloatFormat>(std::clamp<int64_t>(IntValue(v), 0, 4));
}

// Cuts a comparison's result down to exactly -1, 0 or 1. AnsiCompareText and AnsiCompareStr pass
// their results through it, so a script may compare with 1 or -1 and need not care how large the
// library's number was.
int64_t Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

double NowDT() { return orvix::Now(); }

// The text of a variant for VarToStr and VarToStrDef. Null counts as an empty text and must be
// caught before ToStr, whose failure raises an EVariantError in the script.
std::string VarArg(Rt& rt, const Value& v) {
    std::string s;
    if (v.IsNull()) return "";
    if (!v.ToStr(s)) rt.Raise("EVariantError", "Invalid variant type conversion");
    return s;
}

// The items of an array of const as the run-time library's Variants.
std::vector<orvix::Variant> ConstArgs(const Value& arr) {
    std::vector<orvix::Variant> out;
    // A value that is not an array gives an empty list, so Format then works as if no arguments
    // had been passed. The items keep their order, which is what the format's places are matched
    // by.
    if (arr.type() == VT::Arr)
        for (const Value& item : arr.arr()->items) out.push_back(VariantOf(item));
    return out;
}

// Answers with the numbers Delphi's VarType uses, because scripts compare the result with those. A
// change to one of them would silently break such comparisons.
int VarTypeOf(const Value& v) {
    switch (v.type()) {
        case VT::Empty:
            return 0;
        case VT::Null:
            return 1;
        case VT::Int:
            // An integer whose sub-type is known reports that sub-type itself. One marked
            // kSubByRange is judged by its size: 2147483647 gives 3, a 32-bit integer, and
            // 2147483648 gives 20, a 64-bit one.
            if (v.sub() != Value::kSubByRange) return v.sub();
            return v.i() >= INT32_MIN && v.i() <= INT32_MAX ? 3 : 20;
        case VT::Real:
            // Dates and plain reals share one kind of Value and differ only in a mark, so the mark
            // has to be asked for to tell 7 from 5.
            return v.IsDate() ? 7 : 5;
        case VT::Curr:
            return 6;
        case VT::Bool:
            return 11;
        case VT::Str:
            return 256;
        case VT::WStr:
            return 8;  // varOleStr
        case VT::Arr:
            // The array flag joined with the code of a variant element, 8204 in all. Arrays report
            // the same number whatever their items are.
            return 0x2000 | 12;
        case VT::Obj:
            return 9;
        default:
            return 12;
    }
}

// A bound of a dimension (1-based) of a variant array; false when there is no such dimension.
const Value& Deref(const Value& v) { return v.type() == VT::Ref ? *v.ref() : v; }

// Finds a bound in either of the two forms an array can have. With an empty bounds list there is
// one dimension, described by low and the number of items. Otherwise bounds holds a low and a high
// for each dimension in turn. The result is false, with out untouched, for a value that is no
// array and for a dimension it does not have.
bool ArrayBound(const Value& ref, int64_t dim, bool high, int64_t& out) {
    const Value& v = Deref(ref);
    if (v.type() != VT::Arr || dim < 1) return false;
    const ArrRep& arr = *v.arr();
    if (arr.bounds.empty()) {
        if (dim != 1) return false;
        // The high bound follows from the item count, so an empty array starting at 0 has the high
        // bound -1, and a loop from low to high does not run.
        out = high ? arr.low + int64_t(arr.items.size()) - 1 : arr.low;
        return true;
    }
    // Each dimension takes two entries, so a list of four serves dimensions 1 and 2 and refuses 3.
    if (size_t(dim) * 2 > arr.bounds.size()) return false;
    // With bounds 0, 2, 1, 5 the high bound of dimension 2 is at index (2 - 1) * 2 + 1 = 3, which
    // is 5.
    out = arr.bounds[size_t(dim - 1) * 2 + (high ? 1 : 0)];
    return true;
}

// Milliseconds on one line of time for a TDateTime (also before 1899-12-30, where the fraction
// is the time of day after the whole day), and back, as Delphi's time stamps count them.
TDateTime DateTimeOfMSecs(int64_t msecs) {
    // Division in C++ cuts towards zero, but the day must be the one the moment falls in, so
    // negative values are rounded down by hand. Six hours before day zero is -21600000, and
    // (21600000 + 86399999) / 86400000 is 1, so the day is -1.
    const int64_t day = msecs >= 0 ? msecs / 86400000 : -((-msecs + 86399999) / 86400000);
    // The time of day counted forward from that day's midnight, so it is not negative for days
    // before zero either. In the example it is 64800000 ms, or 0.75.
    const double time = double(msecs - day * 86400000) / orvix::kMSecsPerDay;
    // Before day zero the fraction is taken away from the day, not added. The example becomes
    // -1.75, which is 18:00 on 1899-12-29; adding would give -0.25 and so another day.
    return day >= 0 ? double(day) + time : double(day) - time;
}
// The step is made on the line of milliseconds and not on the double, where it would go the wrong
// way before day zero. An hour added straight to -1.75 gives about -1.708, which reads as 17:00
// and not 19:00.
TDateTime IncMSecs(TDateTime dt, int64_t msecs) { return DateTimeOfMSecs(WAdd(orvix::DateTimeToMSecs(dt), msecs)); }
// Whole days between two moments, as DateUtils' spans count them (by milliseconds).
int64_t MSecSpan(TDateTime now, TDateTime then) {
    // Both moments go onto the line of milliseconds first, and the smaller is taken from the
    // larger. The order of the arguments therefore does not matter to HoursBetween,
    // MinutesBetween, SecondsBetween and, through DaySpan, to the counts of days and months.
    const int64_t a = orvix::DateTimeToMSecs(now), b = orvix::DateTimeToMSecs(then);
    return a > b ? a - b : b - a;
}

// Keeps the part of a day: 36 hours give 1.5. DaysBetween and MonthsBetween cut the fraction off
// themselves, so only completed units count.
double DaySpan(TDateTime now, TDateTime then) { return double(MSecSpan(now, then)) / orvix::kMSecsPerDay; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// MaskUtils' FormatMaskText: the text laid into an edit mask ("mask;save;blank"). The mask's
// L l A a C c 0 9 # take the text's characters; any other character, or one after "\\", is a
// literal, ":" and "/" the settings' time and date separators; "!" lays the text from the right,
// ">" and "<" change nothing here. Without the literals saved (";0") the text's characters fill
// the places one by one, a missing one a space; with them (the default) the text holds the
// literals too, each part between two of them filling its places.
std::string FormatMaskText(std::string_view edit_mask, std::string_view text) {
    // One position of the result after the mask is parsed. For a literal, ch is the character to
    // write. For a place it only records which mask letter stood there, and nothing below looks at
    // it, so a digit place takes a letter just as well.
    struct Item {
        bool literal;
        char ch;
    };
    std::vector<Item> items;
    bool reverse = false, save = true;
    for (size_t i = 0; i < edit_mask.size(); ++i) {
        const char c = edit_mask[i];
        if (c == '\\' && i + 1 < edit_mask.size()) {
            // The next character is taken here whatever it is, so an escaped ";" does not end the
            // mask and an escaped ":" is not swapped for the settings' separator. A backslash that
            // ends the mask has nothing to escape and falls through to become a literal itself.
            items.push_back({true, edit_mask[++i]});
        } else if (c == ';') {
            // Only the character right after the first ";" is looked at, and anything but "0"
            // there, or nothing, means that the literals are saved. The loop ends here, so the
            // mask's third part is not read and empty places are filled with spaces whatever it
            // names.
            save = !(i + 1 < edit_mask.size() && edit_mask[i + 1] == '0');
            break;
        } else if (c == '!') {
            reverse = true;
        } else if (c == '>' || c == '<') {
        } else if (std::string_view("LlAaCc09#").find(c) != std::string_view::npos) {
            items.push_back({false, c});
        } else {
            const auto& settings = orvix::FormatSettings();
            // The separators are read from the settings at each call, so a script that changes
            // DateSeparator gets its own character in the next text it formats.
            items.push_back({true, c == ':' ? settings.TimeSeparator : c == '/' ? settings.DateSeparator : c});
        }
    }
    std::string out;
    if (!save) {
        if (!reverse) {
            // The next character of the text to place. With the mask "00-000;0" the text "12345"
            // becomes "12-345", and "123" becomes "12-3" followed by two spaces.
            size_t next = 0;
            for (const Item& item : items) out += item.literal ? item.ch : next < text.size() ? text[next++] : ' ';
            // Text beyond the last place is kept and added at the end: "1234567" under the same
            // mask gives "12-34567".
            out += text.substr(std::min(next, text.size()));
        } else {
            // The number of characters not placed yet, used up from the end of the text. With
            // "!00-000;0" the text "123" fills the last three places and gives "  -123".
            size_t left = text.size();
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                out.insert(out.begin(), it->literal ? it->ch : left > 0 ? text[--left] : ' ');
            // What is left over goes in front here, as the mirror of the other direction:
            // "1234567" gives "1234-567".
            out.insert(0, text.substr(0, left));
        }
        return out;
    }
    // Where the unread part of the text begins. Each round of the loop handles one run of places
    // and the literal that ends it. With the mask "00-000" the text "1-23" is split at its own
    // "-", and the result is "1 -23 ", each part filled up to its run.
    size_t from = 0;
    for (size_t i = 0; i < items.size();) {
        // This stays 0 when a literal opens the mask or follows another one. The round then writes
        // the literal alone, after stepping over the same character in the text.
        size_t places = 0;
        while (i < items.size() && !items[i].literal) ++places, ++i;
        // The text's part up to the literal that ends these places; all the rest when it is missing.
        std::string_view part = from < text.size() ? text.substr(from) : std::string_view();
        if (i < items.size()) {
            // The literal is looked for in the whole remaining text, not just within the width of
            // the run, so a part may be shorter or longer than its places.
            const size_t at = part.find(items[i].ch);
            if (at != std::string_view::npos) {
                part = part.substr(0, at);
                from += at + 1;
            } else {
                // Without the literal there is nothing to split at. This run is given all the
                // rest, and marking the text as used up leaves the later runs blank.
                from = text.size();
            }
        }
        // Characters beyond the run's places are dropped here, unlike in the form without saved
        // literals, which keeps them. The cut also has to come before the next line: places -
        // part.size() is unsigned and would wrap to a huge count if the part were longer.
        part = part.substr(0, places);
        const std::string blanks(places - part.size(), ' ');
        // "!" pushes each part to the right within its own run, so "1-23" under "!00-000" gives "
        // 1- 23".
        out += reverse ? blanks + std::string(part) : std::string(part) + blanks;
        // Writes the literal and steps past it, which is what moves the loop on. After the last
        // run there may be no literal left, hence the check.
        if (i < items.size()) out += items[i++].ch;
    }
    return out;
}

#define FN(...)                      \
    [](Rt& rt, Value* a, Value& r) { \
        (void)rt;                    \
        (void)a;                     \
        (void)r;                     \
        __VA_ARGS__;                 \
    }

}  // namespace

// Copy as scripts know it, with places counted from 1; LeftStr, RightStr and MidStr are built on
// it. An index below 1 is taken as 1 and does not shorten the count, so index -2 and count 3 on
// "abcdef" give "abc". The result is a view into text and holds only as long as that text lives.
std::string_view CopyOf(std::string_view text, int64_t index, int64_t count) {
    if (index < 1) index = 1;
    if (count <= 0 || index > int64_t(text.size())) return {};
    // The count is compared with what remains and never added to the index, so a script may pass a
    // huge count to mean the rest without an overflow. For "abcdef", index 5 and count 10, what
    // remains is 6 - 5 + 1 = 2 and the result is "ef".
    return text.substr(size_t(index - 1), size_t(std::min<int64_t>(count, int64_t(text.size()) - index + 1)));
}

// Each entry pairs a declaration with its body. The body finds the arguments in a[], in the
// declared order, and leaves its result in r. A var or out parameter is given back by assigning to
// its place in a[]. The two halves are tied only by position, so a parameter added or moved in the
// declaration needs the same change in the body's indexes. After a Raise a body does nothing more:
// it returns at once or ends there.
const BuiltinDef kBuiltins[] = {
    // strings
    {"function Pos(const SubStr, S: String): Integer", FN(r = Value(int64_t(orvix::Pos(StrOf(a[0]), StrOf(a[1])))))},
    {"function PosEx(const SubStr, S: String; Offset: Integer = 1): Integer", FN({
         int64_t off = IntValue(a[2]);
         r = Value(int64_t(
             off < 1 || off > int64_t(StrOf(a[1]).size()) ? 0 : orvix::Pos(StrOf(a[0]), StrOf(a[1]), int(off))));
     })},
    {"procedure Delete(var S: String; Index, Count: Integer)", FN({
         std::string s = StrOf(a[0]);
         int64_t i = IntValue(a[1]), n = IntValue(a[2]);
         if (i >= 1 && i <= int64_t(s.size()) && n > 0) s.erase(size_t(i - 1), size_t(n));
         a[0] = Value(std::move(s));
     })},
    {"procedure Insert(const Source: String; var S: String; Index: Integer)", FN({
         if (!rt.TextFits(StrOf(a[0]).size() + StrOf(a[1]).size())) return;
         std::string s = StrOf(a[1]);
         int64_t i = std::clamp<int64_t>(IntValue(a[2]), 1, int64_t(s.size()) + 1);
         s.insert(size_t(i - 1), StrOf(a[0]));
         a[1] = Value(std::move(s));
     })},
    {"function Trim(const S: String): String", FN(r = Value(orvix::Trim(StrOf(a[0]))))},
    {"function TrimLeft(const S: String): String", FN(r = Value(orvix::TrimLeft(StrOf(a[0]))))},
    {"function TrimRight(const S: String): String", FN(r = Value(orvix::TrimRight(StrOf(a[0]))))},
    {"function UpperCase(const S: String): String", FN(r = Value(orvix::UpperCase(StrOf(a[0]))))},
    {"function LowerCase(const S: String): String", FN(r = Value(orvix::LowerCase(StrOf(a[0]))))},
    {"function AnsiUpperCase(const S: String): String", FN(r = Value(orvix::AnsiUpperCase(StrOf(a[0]))))},
    {"function AnsiLowerCase(const S: String): String", FN(r = Value(orvix::AnsiLowerCase(StrOf(a[0]))))},
    {"function UpCase(C: Char): Char", FN(r = Value(AsciiUpper(int64_t(IntValue(a[0])))))},
    {"function CompareText(const S1, S2: String): Integer",
     FN(r = Value(int64_t(orvix::CompareText(StrOf(a[0]), StrOf(a[1])))))},
    {"function CompareStr(const S1, S2: String): Integer",
     FN(r = Value(int64_t(orvix::CompareStr(StrOf(a[0]), StrOf(a[1])))))},
    {"function SameText(const S1, S2: String): Boolean", FN(r = Value(orvix::SameText(StrOf(a[0]), StrOf(a[1]))))},
    {"function AnsiCompareText(const S1, S2: String): Integer",
     FN(r = Value(Sign(orvix::AnsiCompareText(StrOf(a[0]), StrOf(a[1])))))},
    {"function AnsiCompareStr(const S1, S2: String): Integer",
     FN(r = Value(Sign(orvix::AnsiCompareStr(StrOf(a[0]), StrOf(a[1])))))},
    {"function AnsiSameText(const S1, S2: String): Boolean",
     FN(r = Value(orvix::AnsiSameText(StrOf(a[0]), StrOf(a[1]))))},
    {"function StringOfChar(C: Char; Count: Integer): String", FN({
         int64_t count = std::max<int64_t>(IntValue(a[1]), 0);
         if (rt.TextFits(uint64_t(count))) r = Value(std::string(size_t(count), char(IntValue(a[0]))));
     })},
    {"function DupeString(const S: String; Count: Integer): String", FN({
         const std::string& s = StrOf(a[0]);
         int64_t count = std::max<int64_t>(IntValue(a[1]), 0);
         if (!s.empty() && uint64_t(count) > rt.max_string / s.size()) return rt.Raise("EOutOfMemory", "Out of memory");
         std::string o;
         o.reserve(s.size() * size_t(count));
         for (int64_t i = 0; i < count; ++i) o += s;
         r = Value(std::move(o));
     })},
    {"function QuotedStr(const S: String): String", FN(r = Value(orvix::QuotedStr(StrOf(a[0]))))},
    {"function StringReplace(const S, OldPattern, NewPattern: String; Flags: TReplaceFlags): String", FN({
         unsigned flags = orvix::rfNone;
         if (a[3].type() == VT::Set) {
             // Bit 0 of the script's set stands for replacing all and bit 1 for ignoring case. The
             // library has its own flag values, so each bit is translated separately. An argument
             // that is no set leaves rfNone, which replaces the first match only and minds the
             // case.
             if (a[3].set()->bits[0]) flags |= orvix::rfReplaceAll;
             if (a[3].set()->bits[1]) flags |= orvix::rfIgnoreCase;
         }
         r = Value(orvix::StringReplace(StrOf(a[0]), StrOf(a[1]), StrOf(a[2]), flags));
     })},
    {"function Format(const Fmt: String; const Args: array of const): String",
     FN(r = Value(orvix::Format(StrOf(a[0]), ConstArgs(a[1]))))},
    {"function IntToStr(Value: Int64): String", FN(r = Value(orvix::IntToStr(IntValue(a[0]))))},
    {"function StrToInt(const S: String): Integer", FN(r = Value(int64_t(orvix::StrToInt(StrOf(a[0])))))},
    {"function StrToIntDef(const S: String; Default: Integer): Integer",
     FN(r = Value(int64_t(orvix::StrToIntDef(StrOf(a[0]), int32_t(IntValue(a[1]))))))},
    {"function StrToInt64(const S: String): Int64", FN(r = Value(orvix::StrToInt64(StrOf(a[0]))))},
    {"function StrToInt64Def(const S: String; Default: Int64): Int64",
     FN(r = Value(orvix::StrToInt64Def(StrOf(a[0]), IntValue(a[1]))))},
    {"function FloatToStr(Value: Extended): String", FN({
         r = Value(IsCurrencyArg(a[0]) ? orvix::FloatToStr(CurrencyValue(a[0]), orvix::FormatSettings())
                                       : orvix::FloatToStr(RealValue(a[0])));
     })},
    {"function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): String", FN({
         const int precision = int(std::clamp<int64_t>(IntValue(a[2]), -1000, 1000));
         const int digits = int(std::clamp<int64_t>(IntValue(a[3]), -1000, 1000));
         r = Value(IsCurrencyArg(a[0])
                       ? orvix::FloatToStrF(CurrencyValue(a[0]), FloatFormatValue(a[1]), precision, digits,
                                            orvix::FormatSettings())
                       : orvix::FloatToStrF(RealValue(a[0]), FloatFormatValue(a[1]), precision, digits));
     })},
    {"function CurrToStr(Value: Currency): String",
     FN(r = Value(orvix::CurrencyToText(CurrencyValue(a[0]).scaled, orvix::FormatSettings().DecimalSeparator)))},
    {"function CurrToStrF(Value: Currency; Format: TFloatFormat; Digits: Integer): String", FN({
         const int digits = int(std::clamp<int64_t>(IntValue(a[2]), -1000, 1000));
         r = Value(orvix::CurrToStrF(CurrencyValue(a[0]), FloatFormatValue(a[1]), digits, orvix::FormatSettings()));
     })},
    {"function FormatCurr(const Fmt: String; Value: Currency): String",
     FN(r = Value(orvix::FormatCurr(StrOf(a[0]), CurrencyValue(a[1]), orvix::FormatSettings())))},
    {"function StrToCurr(const S: String): Currency",
     FN(r = Value::CurrencyScaled(orvix::StrToCurr(StrOf(a[0]), orvix::FormatSettings()).scaled))},
    {"function StrToCurrDef(const S: String; Default: Currency): Currency", FN({
         orvix::CurrencyAmount amount;
         r = orvix::TryStrToCurr(StrOf(a[0]), amount, orvix::FormatSettings())
                 ? Value::CurrencyScaled(amount.scaled)
                 : Value::CurrencyScaled(CurrencyValue(a[1]).scaled);
     })},
    // The variable's own type says how the text is read: an integer's, or a real's (Currency too).
    {"procedure Val(const S: String; var V: Variant; var Code: Integer)", FN({
         const bool real = a[1].type() == VT::Real || a[1].IsCurrency();
         double value = 0;
         const int64_t code = ValNumber(StrOf(a[0]), real, value);
         if (!real) {
             int64_t v = 0;
             // ValNumber left the integer's bits in the double, so they are copied back and not
             // converted. When Code is not 0 the variable simply gets 0.
             if (code == 0) std::memcpy(&v, &value, sizeof v);
             a[1] = Value(v);
         } else if (a[1].IsCurrency()) {
             // Currency counts ten-thousandths. The product of a binary fraction can fall just
             // beside the whole count, and rounding instead of cutting keeps "12.34" at 123400.
             a[1] = Value::CurrencyScaled(int64_t(std::llround(value * 10000.0)));
         } else {
             a[1] = Value(value);
         }
         a[2] = Value(code);
     })},
    {"function AnsiQuotedStr(const S: String; Quote: Char): String",
     FN(r = Value(orvix::AnsiQuotedStr(StrOf(a[0]), char(IntValue(a[1])))))},
    // Every string variable holds its own text here already.
    {"procedure UniqueString(var S: String)", FN({})},
    {"function GetEnvironmentVariable(const Name: String): String", FN({
         const std::string& name = StrOf(a[0]);
         const char* value = SecretVariable(name) ? nullptr : std::getenv(name.c_str());
         r = Value(std::string(value ? value : ""));
     })},
    {"function StrToFloat(const S: String): Extended", FN(r = Value(orvix::StrToFloat(StrOf(a[0]))))},
    {"function StrToFloatDef(const S: String; Default: Extended): Extended",
     FN(r = Value(orvix::StrToFloatDef(StrOf(a[0]), RealValue(a[1]))))},
    {"function FormatFloat(const Fmt: String; Value: Extended): String", FN({
         r = Value(IsCurrencyArg(a[1]) ? orvix::FormatCurr(StrOf(a[0]), CurrencyValue(a[1]), orvix::FormatSettings())
                                       : orvix::FormatFloat(StrOf(a[0]), RealValue(a[1])));
     })},
    {"function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String",
     FN(r = Value(orvix::BoolToStr(a[0].AsBool(), a[1].AsBool())))},
    {"function StrToBool(const S: String): Boolean", FN(r = Value(orvix::StrToBool(StrOf(a[0]))))},
    {"function IsDelimiter(const Delimiters, S: String; Index: Integer): Boolean", FN({
         int64_t i = IntValue(a[2]);
         r = Value(i >= 1 && i <= int64_t(StrOf(a[1]).size()) &&
                   StrOf(a[0]).find(StrOf(a[1])[size_t(i - 1)]) != std::string::npos);
     })},
    {"function LeftStr(const AText: String; const ACount: Integer): String",
     FN(r = Value(CopyOf(StrOf(a[0]), 1, IntValue(a[1]))))},
    {"function RightStr(const AText: String; const ACount: Integer): String", FN({
         const std::string& s = StrOf(a[0]);
         const int64_t count = std::min<int64_t>(IntValue(a[1]), int64_t(s.size()));
         r = Value(CopyOf(s, int64_t(s.size()) - count + 1, count));
     })},
    {"function MidStr(const AText: String; const AStart, ACount: Integer): String",
     FN(r = Value(CopyOf(StrOf(a[0]), IntValue(a[1]), IntValue(a[2]))))},
    {"function AnsiPos(const Substr, S: String): Integer",
     FN(r = Value(int64_t(orvix::Pos(StrOf(a[0]), StrOf(a[1])))))},
    // Every word's first letter upper case, the rest lower case (a word follows a space).
    {"function NameCase(const S: String): String", FN({
         const std::string& s = StrOf(a[0]);
         std::string out = orvix::AnsiLowerCase(s);
         for (size_t i = 0; i < out.size(); ++i)
             if (i == 0 || s[i - 1] == ' ') out[i] = orvix::AnsiUpperCase(std::string_view(&out[i], 1))[0];
         r = Value(std::move(out));
     })},
    {"function ValidInt(const S: String): Boolean", FN({
         int32_t v;
         r = Value(orvix::TryStrToInt(StrOf(a[0]), v));
     })},
    {"function ValidFloat(const S: String): Boolean", FN({
         double v;
         r = Value(orvix::TryStrToFloat(StrOf(a[0]), v));
     })},
    {"function ValidDate(const S: String): Boolean", FN({
         double v;
         r = Value(orvix::TryStrToDate(StrOf(a[0]), v));
     })},
    {"function TryStrToInt(const S: String; out Value: Integer): Boolean", FN({
         int32_t v = 0;
         const bool ok = orvix::TryStrToInt(StrOf(a[0]), v);
         a[1] = Value(int64_t(ok ? v : 0));
         r = Value(ok);
     })},
    // An empty text leaves Value as it was; any other text that is no date makes it 0.
    {"function TryStrToDate(const S: String; out Value: TDateTime): Boolean", FN({
         if (StrOf(a[0]).empty()) {
             r = Value(false);
             return;
         }
         double v = 0;
         const bool ok = orvix::TryStrToDate(StrOf(a[0]), v);
         a[1] = Value::DateTime(ok ? v : 0.0);
         r = Value(ok);
     })},
    {"function TryStrToFloat(const S: String; out Value: Double): Boolean", FN({
         double v = 0;
         const bool ok = orvix::TryStrToFloat(StrOf(a[0]), v);
         a[1] = Value(ok ? v : 0.0);
         r = Value(ok);
     })},
    // The extension after the last dot of the name (not of a folder), replaced or added.
    {"function ChangeFileExt(const FileName, Extension: String): String", FN({
         const std::string& name = StrOf(a[0]);
         const size_t at = name.find_last_of(".\\/:");
         const size_t end = at != std::string::npos && name[at] == '.' ? at : name.size();
         r = Value(name.substr(0, end) + StrOf(a[1]));
     })},
    // The folder with a delimiter at its end: "\" after a Windows path (a drive or a share), "/"
    // after any other, none added after either.
    {"function IncludeTrailingPathDelimiter(const S: String): String", FN({
         const std::string& path = StrOf(a[0]);
         if (!path.empty() && IsPathSeparator(path.back())) {
             r = a[0];
             return;
         }
         const bool windows = path.size() >= 2 && ((path[1] == ':' && IsAsciiLetter(path[0])) ||
                                                   (IsPathSeparator(path[0]) && IsPathSeparator(path[1])));
         r = Value(path + (windows ? '\\' : '/'));
     })},
    {"function ForceDirectories(Dir: String): Boolean", FN({
         std::string dir = StrOf(a[0]);
         if (dir.empty()) return rt.Raise("EInOutError", "Unable to create directory");
         while (dir.size() > 1 && IsPathSeparator(dir.back())) dir.pop_back();
         const std::string path = MapFileName(dir);
         std::error_code ec;
         if (!path.empty()) std::filesystem::create_directories(path, ec);
         r = Value(!path.empty() && std::filesystem::is_directory(path, ec));
     })},
    {"function FormatMaskText(const EditMask: String; const Value: String): String",
     FN(r = Value(FormatMaskText(StrOf(a[0]), StrOf(a[1]))))},
    {"function ReverseString(const S: String): String",
     FN(r = Value(std::string(StrOf(a[0]).rbegin(), StrOf(a[0]).rend())))},
    // math
    {"function Round(X: Extended): Int64", FN({
         if (IsCurrencyArg(a[0])) {
             // A Currency is rounded from its own ten-thousandths and not from a double. It needs
             // no range check either, because a 64-bit count divided by 10000 always fits an
             // Int64.
             r = Value(orvix::CurrencyRound(a[0].curr()));
             return;
         }
         double x = RealValue(a[0]);
         if (!(std::fabs(x) < 9.2e18)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(orvix::Round(x));
     })},
    {"function Trunc(X: Extended): Int64", FN({
         if (IsCurrencyArg(a[0])) {
             // The exact count matters most here. As a double, 900000000000000.9999 would round up
             // to 900000000000001, since doubles of that size are 0.125 apart, and cutting off the
             // fraction would then give one too many.
             r = Value(orvix::CurrencyTrunc(a[0].curr()));
             return;
         }
         double x = RealValue(a[0]);
         if (!(std::fabs(x) < 9.2e18)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(int64_t(std::trunc(x)));
     })},
    // Integers, as Math's Ceil and Floor give them: the whole number wraps to 32 bits.
    {"function Ceil(X: Extended): Integer", FN({
         const double x = std::ceil(RealValue(a[0]));
         if (!(std::fabs(x) < 9.2e18)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(int64_t(int32_t(uint32_t(int64_t(x)))));
     })},
    {"function Floor(X: Extended): Integer", FN({
         const double x = std::floor(RealValue(a[0]));
         if (!(std::fabs(x) < 9.2e18)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(int64_t(int32_t(uint32_t(int64_t(x)))));
     })},
    {"function Int(X: Extended): Extended", FN(r = Value(std::trunc(RealValue(a[0]))))},
    {"function Frac(X: Extended): Extended", FN(r = Value(RealValue(a[0]) - std::trunc(RealValue(a[0]))))},
    {"function Sqrt(X: Extended): Extended", FN({
         if (RealValue(a[0]) < 0) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(std::sqrt(RealValue(a[0])));
     })},
    {"function Exp(X: Extended): Extended", FN(r = Value(std::exp(RealValue(a[0]))))},
    {"function Ln(X: Extended): Extended", FN({
         // As the processor's logarithm raises them: Ln(0) divides by zero, a negative number is invalid.
         if (RealValue(a[0]) == 0) return rt.Raise("EZeroDivide", "Floating point division by zero");
         if (!(RealValue(a[0]) > 0)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(std::log(RealValue(a[0])));
     })},
    {"function Sin(X: Extended): Extended", FN(r = Value(std::sin(RealValue(a[0]))))},
    {"function Tan(X: Extended): Extended", FN(r = Value(std::tan(RealValue(a[0]))))},
    {"function Cos(X: Extended): Extended", FN(r = Value(std::cos(RealValue(a[0]))))},
    {"function ArcTan(X: Extended): Extended", FN(r = Value(std::atan(RealValue(a[0]))))},
    {"function Power(Base, Exponent: Extended): Extended", FN({
         // A negative base with a fractional exponent has no real power: invalid, as Delphi's Power
         // (through Ln) raises it.
         const double base = RealValue(a[0]), exponent = RealValue(a[1]), power = std::pow(base, exponent);
         if (std::isnan(power) && !std::isnan(base) && !std::isnan(exponent))
             return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(power);
     })},
    {"function Pi: Extended", FN(r = Value(3.14159265358979323846))},
    {"function IntPower(const Base: Extended; const Exponent: Integer): Extended", FN({
         // By squaring, as Delphi's IntPower multiplies; a negative exponent gives the reciprocal.
         const double base = RealValue(a[0]);
         int64_t n = IntValue(a[1]);
         uint64_t e = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
         double power = 1, factor = base;
         for (; e != 0; e >>= 1, factor *= factor)
             if (e & 1) power *= factor;
         if (n < 0) {
             // Only a negative exponent gets here. The power is 0 for a base of 0, and also when
             // repeated multiplication of a very small base has run down to 0, and the reciprocal
             // would then divide by zero.
             if (power == 0) return rt.Raise("EZeroDivide", "Floating point division by zero");
             // For 2 to the -3 the loop works with e = 3: it multiplies by 2, squares the factor
             // to 4, multiplies again to get 8, and this line turns that into 0.125.
             power = 1 / power;
         }
         r = Value(power);
     })},
    {"function SimpleRoundTo(const AValue: Extended; const ADigit: Integer = -2): Extended", FN({
         // Half away from zero at 10^ADigit, as Delphi's SimpleRoundTo rounds.
         const double value = RealValue(a[0]), factor = std::pow(10.0, double(IntValue(a[1])));
         r = Value((value < 0 ? std::trunc(value / factor - 0.5) : std::trunc(value / factor + 0.5)) * factor);
     })},
    {"function Sign(const AValue: Extended): Integer", FN(r = Value(int64_t(RealValue(a[0]) > 0   ? 1
                                                                            : RealValue(a[0]) < 0 ? -1
                                                                                                  : 0)))},
    {"function RoundTo(Value: Extended; Digits: Integer): Extended", FN({
         double m = std::pow(10.0, -double(IntValue(a[1])));
         r = Value(std::nearbyint(RealValue(a[0]) * m) / m);
     })},
    {"procedure Randomize", FN({})},
    // dates
    {"function Now: TDateTime", FN(r = Value::DateTime(NowDT()))},
    {"function Date: TDateTime", FN(r = Value::DateTime(std::floor(NowDT())))},
    {"function Time: TDateTime", FN(r = Value::DateTime(NowDT() - std::floor(NowDT())))},
    {"function EncodeDate(Year, Month, Day: Word): TDateTime", FN({
         double d;
         if (!orvix::TryEncodeDate(int(IntValue(a[0])), int(IntValue(a[1])), int(IntValue(a[2])), d))
             return rt.Raise("EConvertError", "Invalid argument to date encode");
         r = Value::DateTime(d);
     })},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", FN({
         double d;
         if (!orvix::TryEncodeTime(int(IntValue(a[0])), int(IntValue(a[1])), int(IntValue(a[2])), int(IntValue(a[3])),
                                   d))
             return rt.Raise("EConvertError", "Invalid argument to time encode");
         r = Value::DateTime(d);
     })},
    {"procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         a[1] = Value(int64_t(y));
         a[2] = Value(int64_t(m));
         a[3] = Value(int64_t(d));
     })},
    {"procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)", FN({
         int h, m, s, ms;
         orvix::DecodeTime(RealValue(a[0]), h, m, s, ms);
         a[1] = Value(int64_t(h));
         a[2] = Value(int64_t(m));
         a[3] = Value(int64_t(s));
         a[4] = Value(int64_t(ms));
     })},
    {"function DayOfWeek(const DateTime: TDateTime): Integer",
     FN(r = Value(int64_t(orvix::DayOfWeek(RealValue(a[0])))))},
    {"function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         int64_t months = int64_t(y) * 12 + (m - 1) + IntValue(a[1]);
         if (months < 12 || months > 9999 * 12 + 11)
             return rt.Raise("EConvertError", "Invalid argument to date encode");
         r = Value::DateTime(orvix::IncMonth(RealValue(a[0]), int(IntValue(a[1]))));
     })},
    {"function IsLeapYear(Year: Word): Boolean", FN(r = Value(orvix::IsLeapYear(int(IntValue(a[0])))))},
    // DateUtils
    {"function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer = 1): TDateTime",
     FN(r = Value::DateTime(RealValue(a[0]) + double(IntValue(a[1]))))},
    {"function IncYear(const AValue: TDateTime; const ANumberOfYears: Integer = 1): TDateTime", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         const int64_t year = y + IntValue(a[1]);
         if (year < 1 || year > 9999) return rt.Raise("EConvertError", "Invalid argument to date encode");
         r = Value::DateTime(orvix::IncMonth(RealValue(a[0]), int(IntValue(a[1]) * 12)));
     })},
    {"function IncHour(const AValue: TDateTime; const ANumberOfHours: Int64 = 1): TDateTime",
     FN(r = Value::DateTime(IncMSecs(RealValue(a[0]), WMul(IntValue(a[1]), 3600000))))},
    {"function IncMinute(const AValue: TDateTime; const ANumberOfMinutes: Int64 = 1): TDateTime",
     FN(r = Value::DateTime(IncMSecs(RealValue(a[0]), WMul(IntValue(a[1]), 60000))))},
    {"function EncodeDateTime(const AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond: Word): TDateTime", FN({
         int64_t f[7];
         for (int i = 0; i < 7; ++i) f[i] = IntValue(a[i]);
         double date, time;
         if (!orvix::TryEncodeDate(int(f[0]), int(f[1]), int(f[2]), date) ||
             !orvix::TryEncodeTime(int(f[3]), int(f[4]), int(f[5]), int(f[6]), time)) {
             // The message shows the parts as the script gave them, so month 13 appears as 13.
             // They are printed from the 64-bit values, and snprintf cuts the text at the buffer's
             // size if very large numbers would make it longer.
             char text[96];
             std::snprintf(text, sizeof text,
                           "Invalid date/timestamp : \"%.4lld-%.2lld-%.2lld %.2lld:%.2lld:%.2lld.%.3lld\"",
                           static_cast<long long>(f[0]), static_cast<long long>(f[1]), static_cast<long long>(f[2]),
                           static_cast<long long>(f[3]), static_cast<long long>(f[4]), static_cast<long long>(f[5]),
                           static_cast<long long>(f[6]));
             return rt.Raise("EConvertError", text);
         }
         r = Value::DateTime(date < 0 ? date - time : date + time);
     })},
    {"procedure DecodeDateTime(const AValue: TDateTime; out AYear, AMonth, ADay, AHour, AMinute, ASecond, "
     "AMilliSecond: Word)",
     FN({
         int y, m, d, h, n, s, ms;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         orvix::DecodeTime(RealValue(a[0]), h, n, s, ms);
         const int parts[] = {y, m, d, h, n, s, ms};
         for (int i = 0; i < 7; ++i) a[i + 1] = Value(int64_t(parts[i]));
     })},
    {"function TryEncodeDate(Year, Month, Day: Word; out Date: TDateTime): Boolean", FN({
         double d;
         const bool ok = orvix::TryEncodeDate(int(IntValue(a[0])), int(IntValue(a[1])), int(IntValue(a[2])), d);
         if (ok) a[3] = Value::DateTime(d);  // a failure leaves Date as it was
         r = Value(ok);
     })},
    {"function HoursBetween(const ANow, AThen: TDateTime): Int64",
     FN(r = Value(MSecSpan(RealValue(a[0]), RealValue(a[1])) / 3600000))},
    {"function MinutesBetween(const ANow, AThen: TDateTime): Int64",
     FN(r = Value(MSecSpan(RealValue(a[0]), RealValue(a[1])) / 60000))},
    {"function SecondsBetween(const ANow, AThen: TDateTime): Int64",
     FN(r = Value(MSecSpan(RealValue(a[0]), RealValue(a[1])) / 1000))},
    {"function StartOfTheYear(const AValue: TDateTime): TDateTime", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value::DateTime(orvix::EncodeDate(y, 1, 1));
     })},
    {"function EndOfTheYear(const AValue: TDateTime): TDateTime", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value::DateTime(orvix::EncodeDateTime(y, 12, 31, 23, 59, 59, 999));
     })},
    // The Monday of the value's week (ISO's, Monday 1 .. Sunday 7), at midnight.
    {"function StartOfTheWeek(const AValue: TDateTime): TDateTime",
     FN(r = Value::DateTime(std::trunc(RealValue(a[0])) - (orvix::DayOfWeek(RealValue(a[0])) + 5) % 7))},
    {"function DaysBetween(const ANow, AThen: TDateTime): Integer",
     FN(r = Value(int64_t(std::trunc(DaySpan(RealValue(a[0]), RealValue(a[1]))))))},
    {"function MonthsBetween(const ANow, AThen: TDateTime): Integer",
     // In months of 30.4375 days, as DateUtils approximates them.
     FN(r = Value(int64_t(std::trunc(DaySpan(RealValue(a[0]), RealValue(a[1])) / 30.4375))))},
    {"function YearOf(const AValue: TDateTime): Word", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value(int64_t(y));
     })},
    {"function MonthOf(const AValue: TDateTime): Word", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value(int64_t(m));
     })},
    {"function DayOf(const AValue: TDateTime): Word", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value(int64_t(d));
     })},
    {"function DateOf(const AValue: TDateTime): TDateTime", FN(r = Value::DateTime(std::trunc(RealValue(a[0]))))},
    {"function TimeOf(const AValue: TDateTime): TDateTime",
     FN(r = Value::DateTime(RealValue(a[0]) - std::trunc(RealValue(a[0]))))},
    {"function StartOfTheMonth(const AValue: TDateTime): TDateTime", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value::DateTime(orvix::EncodeDate(y, m, 1));
     })},
    {"function EndOfTheMonth(const AValue: TDateTime): TDateTime", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value::DateTime(orvix::EncodeDateTime(y, m, orvix::DaysInMonth(y, m), 23, 59, 59, 999));
     })},
    {"function DaysInMonth(const AValue: TDateTime): Word", FN({
         int y, m, d;
         orvix::DecodeDate(RealValue(a[0]), y, m, d);
         r = Value(int64_t(orvix::DaysInMonth(y, m)));
     })},
    // ISO's numbering: Monday 1 .. Sunday 7.
    {"function DayOfTheWeek(const AValue: TDateTime): Word",
     FN(r = Value(int64_t((orvix::DayOfWeek(RealValue(a[0])) + 5) % 7 + 1)))},
    {"function FormatDateTime(const Fmt: String; DateTime: TDateTime): String",
     FN(r = Value(orvix::FormatDateTime(StrOf(a[0]), RealValue(a[1]))))},
    {"function DateToStr(DateTime: TDateTime): String", FN(r = Value(orvix::DateToStr(RealValue(a[0]))))},
    {"function TimeToStr(DateTime: TDateTime): String", FN(r = Value(orvix::TimeToStr(RealValue(a[0]))))},
    {"function DateTimeToStr(DateTime: TDateTime): String", FN(r = Value(orvix::DateTimeToStr(RealValue(a[0]))))},
    {"function StrToDate(const S: String): TDateTime", FN(r = Value::DateTime(orvix::StrToDate(StrOf(a[0]))))},
    {"function StrToTime(const S: String): TDateTime", FN(r = Value::DateTime(orvix::StrToTime(StrOf(a[0]))))},
    {"function StrToDateTime(const S: String): TDateTime", FN(r = Value::DateTime(orvix::StrToDateTime(StrOf(a[0]))))},
    {"function StrToDateDef(const S: String; Default: TDateTime): TDateTime",
     FN(r = Value::DateTime(orvix::StrToDateDef(StrOf(a[0]), RealValue(a[1]))))},
    {"function StrToDateTimeDef(const S: String; Default: TDateTime): TDateTime",
     FN(r = Value::DateTime(orvix::StrToDateTimeDef(StrOf(a[0]), RealValue(a[1]))))},
    // variants
    {"function VarType(const V: Variant): Integer", FN(r = Value(int64_t(VarTypeOf(a[0]))))},
    {"function VarIsNull(const V: Variant): Boolean", FN(r = Value(a[0].IsNull()))},
    {"function VarToDateTime(const V: Variant): TDateTime", FN({
         // A text is read as a date and time in the settings' format; anything else converts as
         // an assignment to a TDateTime does.
         if (Deref(a[0]).IsText()) {
             double date;
             // A text that cannot be read as a date ends here with an error and is not passed on
             // to ConvertTo, so the script sees one kind of error for such texts. The message
             // names the type the value really had.
             if (!orvix::TryStrToDateTime(Deref(a[0]).AsString(), date))
                 return rt.Raise("EVariantTypeCastError", std::string("Could not convert variant of type (") +
                                                              VariantOf(a[0]).TypeName() + ") into type (Date)");
             r = Value::DateTime(date);
             return;
         }
         Value date;
         if (ConvertTo(rt, a[0], &kTDate, date)) r = date;
     })},
    {"function VarIsEmpty(const V: Variant): Boolean", FN(r = Value(a[0].IsEmpty()))},
    {"function VarIsClear(const V: Variant): Boolean", FN(r = Value(a[0].IsEmpty()))},
    {"function VarIsArray(const V: Variant): Boolean", FN(r = Value(Deref(a[0]).type() == VT::Arr))},
    {"function VarToStr(const V: Variant): String", FN(r = Value(VarArg(rt, a[0])))},
    {"function VarToStrDef(const V: Variant; const ADefault: String): String",
     FN(r = a[0].IsNull() || a[0].IsEmpty() ? a[1] : Value(VarArg(rt, a[0])))},
    {"function Null: Variant", FN(r = Value::Null())},
    {"function Unassigned: Variant", FN(r = Value())},
    {"function VarArrayOf(const Values: array of const): Variant",
     FN({ r = Value::VarArray(a[0].type() == VT::Arr ? a[0].arr()->items : std::vector<Value>{}); })},
    {"function VarArrayCreate(const Bounds: array of const; VarType: Integer): Variant", FN({
         // Pairs of low and high bounds, one pair per dimension.
         const std::vector<Value>* b = a[0].type() == VT::Arr ? &a[0].arr()->items : nullptr;
         if (!b || b->empty() || b->size() % 2 != 0 || b->size() > 2 * 64)
             return rt.Raise("EVariantError", "Invalid variant array bounds");
         std::vector<int64_t> bounds;
         int64_t total = 1;
         for (const Value& v : *b) bounds.push_back(IntValue(v));
         for (size_t k = 0; k < bounds.size(); k += 2) {
             // Both bounds belong to the dimension, hence the + 1: bounds 1 and 3 make three
             // elements. Bounds such as 1 and 0 give a count of 0, which is allowed and makes an
             // empty dimension.
             int64_t count = bounds[k + 1] - bounds[k] + 1;
             // The array may have at most 1 << 24 elements over all its dimensions, so 4096 by
             // 4096 just passes and a further dimension of 2 is refused. Empty dimensions are
             // counted as 1, since a 0 would hide the size of those after them. Neither count nor
             // total is above 1 << 24 when they are multiplied, so the product stays far within 64
             // bits.
             if (count < 0 || count > (1 << 24) || (total *= std::max<int64_t>(count, 1)) > (1 << 24))
                 return rt.Raise("EVariantError", "Invalid variant array bounds");
         }
         std::function<Value(size_t)> make = [&](size_t dim) {
             // Here dim is the index of a low bound in the list, not the number of a dimension, so
             // the next dimension is at dim + 2. The recursion is as deep as the array has
             // dimensions, and the limit of 64 pairs above keeps that small.
             size_t count = size_t(bounds[dim + 1] - bounds[dim] + 1);
             std::vector<Value> items;
             items.reserve(count);
             // Each element of an outer dimension is an array of its own, built anew, and the last
             // dimension is filled with empty values. Bounds 0, 1, 1, 3 give two arrays of three
             // empty values each.
             for (size_t k = 0; k < count; ++k) items.push_back(dim + 2 < bounds.size() ? make(dim + 2) : Value());
             // Every level keeps its own low bound, so indexing a nested array can start from the
             // right number. The full list of bounds is moved into the outermost array only after
             // the building is done, because this function reads it through a reference.
             return Value::VarArray(std::move(items), bounds[dim]);
         };
         r = make(0);
         if (bounds.size() > 2) r.arr()->bounds = std::move(bounds);
     })},
    {"function VarArrayDimCount(const A: Variant): Integer", FN({
         const Value& v = Deref(a[0]);
         if (v.type() != VT::Arr) {
             // A value that is no array has no dimensions, which is an answer and not an error;
             // asking for its bounds does raise one.
             r = Value(int64_t(0));
             return;
         }
         r = Value(int64_t(v.arr()->bounds.empty() ? 1 : v.arr()->bounds.size() / 2));
     })},
    {"function VarArrayLowBound(const A: Variant; Dim: Integer): Integer", FN({
         int64_t bound;
         if (!ArrayBound(a[0], IntValue(a[1]), false, bound))
             return rt.Raise("EVariantError", "Variant array bounds error");
         r = Value(bound);
     })},
    {"function VarArrayHighBound(const A: Variant; Dim: Integer): Integer", FN({
         int64_t bound;
         if (!ArrayBound(a[0], IntValue(a[1]), true, bound))
             return rt.Raise("EVariantError", "Variant array bounds error");
         r = Value(bound);
     })},
    // misc
    {"procedure Sleep(Milliseconds: Integer)", FN({
         // Sliced so that a stop request is seen.
         auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, IntValue(a[0])));
         while (std::chrono::steady_clock::now() < end && !rt.stop->load(std::memory_order_relaxed))
             std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10),
                                                                            end - std::chrono::steady_clock::now()));
     })},
    {"function GetTickCount: Cardinal",
     FN(r = Value(int64_t(uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count()))))},
    {"function ExceptionMessage: String", FN({
         if (rt.handling.empty()) {
             // The last entry of handling is read below, and back() on an empty list is undefined,
             // so the case with no exception being handled must leave first. The script gets an
             // empty text.
             r = Value(std::string());
             return;
         }
         const ObjEntry* e = rt.impl->Lookup(rt.handling.back());
         r = Value(e ? static_cast<ExceptionData*>(e->native.get())->message : std::string());
     })},
    {"function ExceptionClassName: String", FN({
         if (rt.handling.empty()) {
             // The same guard as in ExceptionMessage. Below it, the class name kept in the
             // exception's own data goes first, and the name of the object's class is used only
             // when that one is empty.
             r = Value(std::string());
             return;
         }
         const ObjEntry* e = rt.impl->Lookup(rt.handling.back());
         auto* d = e ? static_cast<ExceptionData*>(e->native.get()) : nullptr;
         r = Value(d ? (d->class_name.empty() ? e->cls->name : d->class_name) : std::string());
     })},
    {"procedure Abort", FN(rt.Raise("EAbort", "Operation aborted"))},
    {"procedure RaiseException(const Param: String)", FN(rt.Raise("Exception", StrOf(a[0])))},
    {"procedure ShowMessage(const Msg: String)", FN({
         if (rt.impl->output) rt.impl->output(StrOf(a[0]) + "\n");
     })},
};
// Counted from the table itself, so a new entry needs no number changed elsewhere.
const size_t kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]);

#undef FN

namespace {

// Ties a script variable's name to the member of TFormatSettings behind it. Exactly one of the two
// member pointers is set in each row. The functions below test ch and take text when it is null,
// so a row with neither would go through a null member pointer.
struct FormatSettingVar {
    // Compared letter for letter, so it has to be written in capitals.
    const char* upper;
    char orvix::TFormatSettings::*ch;           // a Char setting
    std::string orvix::TFormatSettings::*text;  // or a String one
};
// The position of a row is the index that Find returns, TypeOf takes and values_ is ordered by.
// Those functions take everything from this table, so a new setting of either type needs only a
// new row.
const FormatSettingVar kFormatSettingVars[] = {
    {"DECIMALSEPARATOR", &orvix::TFormatSettings::DecimalSeparator, nullptr},
    {"THOUSANDSEPARATOR", &orvix::TFormatSettings::ThousandSeparator, nullptr},
    {"DATESEPARATOR", &orvix::TFormatSettings::DateSeparator, nullptr},
    {"TIMESEPARATOR", &orvix::TFormatSettings::TimeSeparator, nullptr},
    {"SHORTDATEFORMAT", nullptr, &orvix::TFormatSettings::ShortDateFormat},
    {"LONGDATEFORMAT", nullptr, &orvix::TFormatSettings::LongDateFormat},
    {"SHORTTIMEFORMAT", nullptr, &orvix::TFormatSettings::ShortTimeFormat},
    {"LONGTIMEFORMAT", nullptr, &orvix::TFormatSettings::LongTimeFormat},
    {"CURRENCYSTRING", nullptr, &orvix::TFormatSettings::CurrencyString},
};
constexpr size_t kFormatSettingCount = sizeof(kFormatSettingVars) / sizeof(kFormatSettingVars[0]);

}  // namespace

// The caller must pass the name already in capitals, because nothing is folded here:
// "DATESEPARATOR" gives 2 and "DateSeparator" gives -1, the answer for any name that is not a
// setting.
int ScriptFormatSettings::Find(std::string_view upper) {
    for (size_t i = 0; i < kFormatSettingCount; ++i)
        if (upper == kFormatSettingVars[i].upper) return int(i);
    return -1;
}

// Takes an index that Find returned and does not check it, so -1 must be sorted out before the
// call.
const Type* ScriptFormatSettings::TypeOf(int index) { return kFormatSettingVars[size_t(index)].ch ? &kTChar : &kTStr; }

// Puts the settings back to those of the process, dropping whatever a script had assigned. Both
// copies are renewed together: settings_, which the library's functions read, and values_, which
// the script reads and writes.
void ScriptFormatSettings::Reset() {
    settings_ = orvix::ProcessFormatSettings();
    // Current goes through values_ up to the table's count without looking at its size, so the
    // list must have its full length before Current is called.
    values_.resize(kFormatSettingCount);
    for (size_t i = 0; i < kFormatSettingCount; ++i) {
        const FormatSettingVar& v = kFormatSettingVars[i];
        // The character goes through unsigned char so that codes above 127 stay positive. A
        // separator with the code 160 is 160 for the script; where char is signed it would
        // otherwise be -96.
        values_[i] = v.ch ? Value(int64_t(static_cast<unsigned char>(settings_.*v.ch))) : Value(settings_.*v.text);
    }
}

// Brings settings_ up to date from values_ and returns it by reference. The result shows the
// variables as they were at this call, so after the script has run on, it must be asked for again
// to see later assignments.
const orvix::TFormatSettings& ScriptFormatSettings::Current() {
    // The script writes the variables as any other: the settings catch up when they are used.
    for (size_t i = 0; i < kFormatSettingCount; ++i) {
        const FormatSettingVar& v = kFormatSettingVars[i];
        if (v.ch) {
            // The way back from Reset: the ordinal is cut to one byte, so 160 becomes the same
            // character it was made from.
            settings_.*v.ch = char(OrdOf(values_[i]));
        } else if (const std::string& text = StrOf(values_[i]); settings_.*v.text != text) {
            // Texts are copied only when they differ. This runs each time the settings are asked
            // for, and the formats seldom change, so in most calls a comparison is enough.
            settings_.*v.text = text;
        }
    }
    return settings_;
}

}  // namespace orvix::script
