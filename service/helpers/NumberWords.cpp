#include "service/helpers/NumberWords.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

// The word tables are the system's own texts, spelling included.
constexpr std::string_view kUnitsPL[10] = {"",        " jeden"_w, " dwa"_w,    " trzy"_w,  " cztery"_w,
                                           " pięć"_w, " sześć"_w, " siedem"_w, " osiem"_w, " dziewięć"_w};
constexpr std::string_view kTeensPL[10] = {" dziesięć"_w,    " jedenaście"_w,    " dwanaście"_w,  " trzynaście"_w,
                                           " czternaście"_w, " piętnaście"_w,    " szesnaście"_w, " siedemnaście"_w,
                                           " osiemnaście"_w, " dziewiętnaście"_w};
constexpr std::string_view kTensPL[10] = {"",
                                          " dziesięć"_w,
                                          " dwadzieścia"_w,
                                          " trzydzieści"_w,
                                          " czterdzieści"_w,
                                          " piećdziesiąt"_w,
                                          " sześćdziesiąt"_w,
                                          " siedemdziesiąt"_w,
                                          " osiemdziesiąt"_w,
                                          " dziewiećdziesiąt"_w};
constexpr std::string_view kHundredsPL[10] = {
    "",           " sto"_w,      " dwieście"_w,  " trzysta"_w,  " czterysta"_w,
    " piećset"_w, " sześćset"_w, " siedemset"_w, " osiemset"_w, " dziewiećset"_w};
constexpr std::string_view kGroupsPL[5][3] = {
    {" tysiąc"_w, " tysiące"_w, " tysięcy"_w},     {" milion"_w, " miliony"_w, " milionów"_w},
    {" miliard"_w, " miliardy"_w, " miliardów"_w}, {" bilion"_w, " biliony"_w, " bilionów"_w},
    {" biliard"_w, " biljardy"_w, " biljardów"_w},
};

constexpr std::string_view kUnitsEN[10] = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
constexpr std::string_view kTeensEN[10] = {"",        "eleven",  "twelve",    "thirteen", "fourteen",
                                           "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::string_view kTensEN[10] = {"",      "ten",   "twenty",  "thirty", "forty",
                                          "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr std::string_view kGroupsEN[4] = {"", " thousand", " million", " billion"};

std::string Join(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    return std::string(a) + " " + std::string(b);
}

std::string GroupWordsEN(int64_t v) {
    std::string lower;
    int64_t rest = v % 100;
    if (rest >= 11 && rest <= 19)
        lower = kTeensEN[rest - 10];
    else
        lower = Join(kTensEN[rest / 10], kUnitsEN[rest % 10]);
    int64_t h = v / 100;
    if (h == 0) return lower;
    std::string out = std::string(kUnitsEN[h]) + " hundred ";
    if (!lower.empty()) out += "and " + lower;
    return Trim(out);
}

void CheckDecimals(int decimals) {
    if (decimals < 1 || decimals > 9)
        throw EConvertError("'" + std::to_string(decimals) + "' is not a valid number of decimal places");
}

// The digits after "0," of a fraction written with `decimals` places ("0,05" gives 5); a
// fraction that rounds up to "1,00" gives 0.
int32_t DigitsAfterSeparator(const AnsiString& text) {
    std::size_t sep = text.find(FormatSettings().DecimalSeparator);
    return StrToInt(sep == std::string::npos ? "0" : text.substr(sep + 1));
}

std::string FractionPattern(int decimals) { return "0." + std::string(static_cast<std::size_t>(decimals), '0'); }

int32_t FractionDigits(double amount, int decimals) {
    CheckDecimals(decimals);
    double whole = 0;
    double frac = std::modf(std::fabs(amount), &whole);
    return DigitsAfterSeparator(FormatFloat(FractionPattern(decimals), frac));
}

// A Currency's fraction from its exact digits: 10.045 with two places is 5 groszy, not 4.
int32_t FractionDigits(CurrencyAmount amount, int decimals) {
    CheckDecimals(decimals);
    const CurrencyAmount frac{amount.scaled < 0 ? -(amount.scaled % 10000) : amount.scaled % 10000};
    return DigitsAfterSeparator(FormatCurr(FractionPattern(decimals), frac, FormatSettings()));
}

int32_t WholePart(double amount) {
    double whole = std::trunc(amount);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
        throw EConvertError("'" + FloatToStr(amount) + "' is not a valid integer value");
    return static_cast<int32_t>(whole);
}

int32_t WholePart(CurrencyAmount amount) {
    const int64_t whole = amount.scaled / 10000;
    if (whole < INT32_MIN || whole > INT32_MAX)
        throw EConvertError("'" + FloatToStr(amount, FormatSettings()) + "' is not a valid integer value");
    return static_cast<int32_t>(whole);
}

AnsiString WordsPLN(int32_t whole, int32_t grosze) {
    AnsiString out = Trim(NumberToWordsPL(whole) + PluralForm(whole, " złoty"_w, " złote"_w, " złotych"_w));
    if (grosze == 1)
        out += " " + Trim(NumberToWordsPL(1)) + " grosz";
    else
        out += " " + Trim(NumberToWordsPL(grosze)) + PluralForm(grosze, " groszy", " grosze", " groszy");
    return Trim(out);
}

AnsiString WordsEUR(int32_t whole, int32_t cents) {
    AnsiString out = Trim(NumberToWordsEN(whole) + PluralForm(whole, " euro", " euros", " euros"));
    if (cents == 1)
        out += " " + Trim(NumberToWordsEN(1)) + " cent";
    else
        out += " " + Trim(NumberToWordsEN(cents)) + " cents";
    return Trim(out);
}

}  // namespace

AnsiString PluralForm(int64_t n, std::string_view one, std::string_view few, std::string_view many,
                      bool include_count) {
    if (few.empty()) few = one;
    if (many.empty()) many = few;
    AnsiString out = include_count ? std::to_string(n) + " " : "";
    uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (m == 1)
        out += one;
    else if (m % 10 >= 2 && m % 10 <= 4 && !(m % 100 >= 12 && m % 100 <= 14))
        out += few;
    else
        out += many;
    return out;
}

AnsiString NumberToWordsPL(int32_t n) {
    int64_t m = std::llabs(static_cast<int64_t>(n));
    if (m == 0) return "zero";
    AnsiString out;
    for (int group = 0; m > 0; ++group, m /= 1000) {
        int64_t v = m % 1000;
        if (v == 0) continue;
        AnsiString words(kHundredsPL[v / 100]);
        int64_t tens = v / 10 % 10;
        if (tens == 1)
            words += kTeensPL[v % 10];
        else
            words += AnsiString(kTensPL[tens]) + AnsiString(kUnitsPL[v % 10]);
        // The group word agrees with the group's own value: "jeden tysiąc", "dwanaście tysięcy".
        if (group > 0)
            words += PluralForm(v, kGroupsPL[group - 1][0], kGroupsPL[group - 1][1], kGroupsPL[group - 1][2]);
        out = words + out;
    }
    return n < 0 ? "minus " + out : out;
}

AnsiString NumberToWordsEN(int32_t n) {
    int64_t m = std::llabs(static_cast<int64_t>(n));
    if (m == 0) return "zero";
    std::string out;
    for (int group = 0; m > 0 && group < 4; ++group, m /= 1000) {
        int64_t v = m % 1000;
        if (v == 0) continue;
        out = Trim(GroupWordsEN(v) + std::string(kGroupsEN[group]) + (out.empty() ? "" : " " + out));
    }
    return n < 0 ? "minus " + out : out;
}

AnsiString AmountToWordsPLN(double amount, int decimals) {
    const int32_t whole = WholePart(amount);
    return WordsPLN(whole, FractionDigits(amount, decimals));
}

AnsiString AmountToWordsPLN(CurrencyAmount amount, int decimals) {
    const int32_t whole = WholePart(amount);
    return WordsPLN(whole, FractionDigits(amount, decimals));
}

AnsiString AmountToWordsEUR(double amount, int decimals) {
    const int32_t whole = WholePart(amount);
    return WordsEUR(whole, FractionDigits(amount, decimals));
}

AnsiString AmountToWordsEUR(CurrencyAmount amount, int decimals) {
    const int32_t whole = WholePart(amount);
    return WordsEUR(whole, FractionDigits(amount, decimals));
}

}  // namespace orvix
