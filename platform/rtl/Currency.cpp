#include "platform/rtl/Currency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace orvix {

namespace {

__extension__ typedef __int128 Wide;  // products of two 64-bit values

constexpr Wide kMin = std::numeric_limits<int64_t>::min();
constexpr Wide kMax = std::numeric_limits<int64_t>::max();

bool Fits(Wide v, int64_t& out) {
    if (v < kMin || v > kMax) return false;
    out = static_cast<int64_t>(v);
    return true;
}

// n / d rounded half to even (d > 0).
Wide DivideHalfEven(Wide n, Wide d) {
    Wide q = n / d, r = n % d;
    if (r == 0) return q;
    const Wide twice = (r < 0 ? -r : r) * 2;
    if (twice > d || (twice == d && q % 2 != 0)) q += n < 0 ? -1 : 1;
    return q;
}

}  // namespace

bool CurrencyFromDouble(double value, int64_t& scaled) {
    const double product = value * 10000.0;
    if (!(product >= -0x1p63 && product < 0x1p63)) return false;
    scaled = static_cast<int64_t>(std::nearbyint(product));  // half to even in the default rounding mode
    return true;
}

double CurrencyToDouble(int64_t scaled) { return static_cast<double>(static_cast<long double>(scaled) / 10000.0L); }

bool CurrencyFromInt(int64_t value, int64_t& scaled) { return Fits(Wide(value) * kCurrencyScale, scaled); }

namespace {

// A decimal number (a sign, digits, the decimal separator and digits, an exponent): its digits
// without leading zeros and the power of ten they are multiplied by. False for any other text.
bool ReadDecimal(std::string_view text, char decimal_separator, bool& negative, std::string& digits, int64_t& power) {
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    negative = i < end && text[i] == '-';
    if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
    digits.clear();
    power = 0;
    bool any = false;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, any = true)
        if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
    if (i < end && text[i] == decimal_separator) {
        for (++i; i < end && text[i] >= '0' && text[i] <= '9'; ++i, any = true) {
            if (!digits.empty() || text[i] != '0') digits.push_back(text[i]);
            --power;
        }
    }
    if (!any) return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool minus = i < end && text[i] == '-';
        if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
        int64_t exponent = 0;
        bool exponent_digits = false;
        for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, exponent_digits = true)
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 100000);
        if (!exponent_digits) return false;
        power += minus ? -exponent : exponent;
    }
    return i == end;
}

}  // namespace

bool TextToScaledExtended(std::string_view text, long double& scaled) {
    bool negative = false;
    std::string digits;
    int64_t power = 0;
    if (!ReadDecimal(text, '.', negative, digits, power)) return false;
    // strtold rounds correctly and reads no decimal point, so the locale does not matter.
    const std::string number =
        (negative ? "-" : "") + (digits.empty() ? std::string("0") : digits) + "e" + std::to_string(power + 4);
    scaled = std::strtold(number.c_str(), nullptr);
    return true;
}

bool TryTextToCurrency(std::string_view text, char decimal_separator, int64_t& scaled) {
    bool negative = false;
    std::string digits;
    int64_t power = 0;
    if (!ReadDecimal(text, decimal_separator, negative, digits, power)) return false;
    power += 4;  // ten-thousandths
    if (digits.empty()) {
        scaled = 0;
        return true;
    }
    // The whole part of digits × 10^power, then the first dropped digit and whether any other
    // dropped digit is not zero.
    const int64_t kept =
        std::min<int64_t>(int64_t(digits.size()), std::max<int64_t>(0, int64_t(digits.size()) + power));
    if (kept + std::max<int64_t>(0, power) > 20) return false;
    Wide whole = 0;
    for (int64_t k = 0; k < kept; ++k) whole = whole * 10 + (digits[size_t(k)] - '0');
    for (int64_t k = 0; k < power; ++k) whole *= 10;
    // The index of the first dropped digit; below zero every digit lies further down.
    const int64_t dropped_at = int64_t(digits.size()) + power;
    int first = 0;
    bool rest = false;
    for (int64_t k = std::max<int64_t>(kept, 0); k < int64_t(digits.size()); ++k) {
        const int digit = digits[size_t(k)] - '0';
        if (k == dropped_at)
            first = digit;
        else if (digit != 0)
            rest = true;
    }
    if (first > 5 || (first == 5 && (rest || whole % 2 != 0))) ++whole;
    return Fits(negative ? -whole : whole, scaled);
}

AnsiString CurrencyToText(int64_t scaled, char decimal_separator) {
    const bool negative = scaled < 0;
    const uint64_t magnitude = negative ? 0 - uint64_t(scaled) : uint64_t(scaled);
    AnsiString text = std::to_string(magnitude / kCurrencyScale);
    std::string fraction = std::to_string(magnitude % kCurrencyScale);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += decimal_separator + fraction;
    return negative ? "-" + text : text;
}

bool CurrencyMultiply(int64_t a, int64_t b, int64_t& scaled) {
    return Fits(DivideHalfEven(Wide(a) * b, kCurrencyScale), scaled);
}

bool CurrencyDivide(int64_t a, int64_t b, int64_t& scaled) {
    if (b == 0) return false;
    Wide n = Wide(a) * kCurrencyScale, d = b;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return Fits(DivideHalfEven(n, d), scaled);
}

int64_t CurrencyRound(int64_t scaled) { return static_cast<int64_t>(DivideHalfEven(scaled, kCurrencyScale)); }

int64_t CurrencyTrunc(int64_t scaled) { return scaled / kCurrencyScale; }

}  // namespace orvix
