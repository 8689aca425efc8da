// Numbers and amounts in words (Polish and English) and the Polish plural form of a noun for a
// count. Printouts, scripts and task reports use them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// The form for one, for 2-4 (except 12-14) or for the rest, chosen by |n|. An empty few-form
// takes the one-form and an empty many-form the few-form; with include_count the number and a
// blank come first.
AnsiString PluralForm(int64_t n, std::string_view one, std::string_view few, std::string_view many,
                      bool include_count = false);

// Each word carries its leading blank (" sto piętnaście"); 0 is "zero", a negative number gets
// "minus " in front.
AnsiString NumberToWordsPL(int32_t n);
// "one hundred and fifteen", "minus seven", "zero".
AnsiString NumberToWordsEN(int32_t n);

// "dwanaście złotych pięćdziesiąt groszy". EConvertError when the whole part does not fit in
// 32 bits or the decimal places are not 1..9.
AnsiString AmountToWordsPLN(double amount, int decimals);
AnsiString AmountToWordsEUR(double amount, int decimals);
// A Currency's amount from its exact digits (10.045 with two places has 5 groszy).
AnsiString AmountToWordsPLN(CurrencyAmount amount, int decimals);
AnsiString AmountToWordsEUR(CurrencyAmount amount, int decimals);

}  // namespace orvix
