// Value helpers: conditional choice, variant and number conversions (number text with "." whatever
// the locale too), text to a boolean, integer arrays, bit sets, the PESEL check, byte sizes, minute
// counts and the daily time-window test of the scheduler.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"

namespace orvix {

// The then-value when the condition holds, else the else-value. Both are evaluated by the caller,
// as with any function's arguments.
Variant IfThenVar(bool condition, const Variant& then_value, const Variant& else_value);
int32_t IfThenInt(bool condition, int32_t then_value, int32_t else_value);
AnsiString IfThenStr(bool condition, std::string_view then_text, std::string_view else_text);
// The same choice of texts as the AI code writes it.
AnsiString IfThenStrAI(bool condition, std::string_view if_true, std::string_view if_false);

int32_t VarToIntDef(const Variant& v, int32_t def);
int VarArrayCount(const Variant& v);

// Either separator is taken as the decimal one; blanks and no-break spaces are dropped.
double StrToFloatAnySep(std::string_view text);  // EConvertError
double StrToFloatAnySepDef(std::string_view text, double def);
// Numbers whatever the system's decimal separator: "." always works, and so does the
// system's own separator.
bool TryStrToFloatDot(std::string_view text, double& number);
double StrToFloatDotDef(std::string_view text, double default_value);
// General format with 15 significant digits and "." as the decimal point (1E15, 1E-5, 0.0001).
std::string FloatToStrDot(double number);
// "host:port" -> host and port; no colon or a bad port gives the default port.
void SplitHostPort(AnsiString& host, int& port, int default_port);
AnsiString PadLeft(std::string_view text, char pad, int length);

using IntArray = std::vector<int32_t>;
void IntArrayAppend(IntArray& array, int32_t value);
bool IntArrayContains(const IntArray& array, int32_t value);
void AddUniqueToIntArray(IntArray& array, int32_t value);
void CommaTextToIntArray(std::string_view comma_text, IntArray& out);  // EConvertError

// Bit n of a 32-bit set is 1 << (n mod 32).
int32_t BitValue(int bit);
int32_t SetBitInInt(int bit, int32_t value, bool set);
bool IsBitSetInInt(int bit, int32_t value);
// "TRUE" or "FALSE".
AnsiString BoolToTrueFalse(bool value);
// 1/TRUE/TAK and 0/FALSE/NIE (any case, blanks around); the output is untouched on failure.
bool TryParseBool(std::string_view text, bool& value);

// x rounded to n decimals, ties to even.
double RoundToDecimals(int decimals, double x);
// "0 B", "1023 B", "1,50 kB", "2,00 MB", "1,00 GB" with the system's decimal separator.
AnsiString FormatByteSize(double bytes);
bool IsValidPESEL(std::string_view text);  // EConvertError for a non-digit
// The PESEL checksum over eleven digits: (10 - weighted sum of the first ten mod 10) mod 10 equals
// the last. The one checksum of both PESEL checks; False for anything but eleven digits.
bool PeselChecksumMatches(std::string_view eleven_digits);

TDateTime MinutesToDateTime(int32_t minutes);
void SplitMinutes(int32_t minutes, int32_t& days, int32_t& hours, int32_t& mins);
// True when `moment` falls in the daily window [start, end] (times of day, to the minute, both
// ends included); a window crossing midnight counts from yesterday too. `today` is the current
// date (injectable for tests).
bool IsTimeInDailyWindow(bool ignore_empty, TDateTime moment, TDateTime start, TDateTime end, TDateTime today);
bool IsTimeInDailyWindow(bool ignore_empty, TDateTime moment, TDateTime start, TDateTime end);

}  // namespace orvix
