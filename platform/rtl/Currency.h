// Delphi's Currency: a 64-bit integer of ten-thousandths, so that sums of money never drift. Values
// here are that integer ("scaled"). Conversions and arithmetic round half to even, in double
// precision where a double is involved (as Free Pascal and 64-bit Delphi work); a function answers
// false where Delphi raises (a result outside the type, a division by zero). Used by the Variant
// and by the script engine.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

constexpr int64_t kCurrencyScale = 10000;

// value × 10 000, rounded: what Currency := Double does. NaN, infinities and values outside the
// type give false.
bool CurrencyFromDouble(double value, int64_t& scaled);
// The Currency as a Double: divided on the x87 unit, as Delphi and Free Pascal convert it, then
// rounded once to double precision.
double CurrencyToDouble(int64_t scaled);
// A decimal number (the text TryTextToCurrency reads) in ten-thousandths at the x87 unit's precision,
// correctly rounded: a whole number of them exactly. False for any other text.
bool TextToScaledExtended(std::string_view text, long double& scaled);
bool CurrencyFromInt(int64_t value, int64_t& scaled);
// A decimal number (a sign, digits, the decimal separator and digits, an exponent) read exactly and
// rounded half to even at the fourth decimal; false for any other text and for one outside the type.
bool TryTextToCurrency(std::string_view text, char decimal_separator, int64_t& scaled);
// CurrToStr: at most four decimals, trailing zeros left out ("1234,5", "-0,0001", "12").
AnsiString CurrencyToText(int64_t scaled, char decimal_separator);
// a × b and a / b of two Currency values, rounded half to even.
bool CurrencyMultiply(int64_t a, int64_t b, int64_t& scaled);
bool CurrencyDivide(int64_t a, int64_t b, int64_t& scaled);
// Round and Trunc to whole units.
int64_t CurrencyRound(int64_t scaled);
int64_t CurrencyTrunc(int64_t scaled);

}  // namespace orvix
