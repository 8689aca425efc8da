// Text, number and date conversions with Delphi's semantics, for the service, its task modules
// and the script engine. Texts are Windows-1250 bytes. The defaults are those of a Polish
// Windows: decimal comma, non-breaking space between thousands, dd.mm.yyyy dates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// A text that is not a number, date or time of the asked kind.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '\xA0';  // the no-break space of Polish Windows
    char DateSeparator = '.';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString;  // empty: 24-hour clock
    std::string TimePMString;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // [0] = Sunday
    std::array<std::string, 7> LongDayNames;
    int TwoDigitYearCenturyWindow = 50;
    // Format's %m: the amount, a blank and the currency ("1\xA0234,50 z\xB3", "-5,00 z\xB3").
    std::string CurrencyString = "z\xB3";
    int CurrencyDecimals = 2;

    // The Polish settings (the defaults of every member above, month and day names included).
    static TFormatSettings Polish();
};

// The settings the short overloads use: those of the thread's source while one is installed,
// else the process-wide ones.
const TFormatSettings& FormatSettings();
// The process-wide settings. Set once at start-up, before threads run.
const TFormatSettings& ProcessFormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Settings a thread uses in place of the process's (a script run's own, which the script changes
// without touching the service's or another thread's). Current is asked at every use.
class FormatSettingsSource {
public:
    virtual const TFormatSettings& Current() = 0;

protected:
    ~FormatSettingsSource() = default;
};
// Installs a source for this thread while the scope lives (nullptr: the process's settings), and
// puts back the one before it.
class ThreadFormatSettings {
public:
    explicit ThreadFormatSettings(FormatSettingsSource* source);
    ~ThreadFormatSettings();
    ThreadFormatSettings(const ThreadFormatSettings&) = delete;
    ThreadFormatSettings& operator=(const ThreadFormatSettings&) = delete;

private:
    FormatSettingsSource* saved_;
};

// ---- Letter case and comparison -------------------------------------------------------------
AnsiString UpperCase(std::string_view text);  // ASCII letters only
AnsiString LowerCase(std::string_view text);
int CompareStr(std::string_view a, std::string_view b);   // by bytes
int CompareText(std::string_view a, std::string_view b);  // by bytes, ASCII letters folded
bool SameText(std::string_view a, std::string_view b);
// Polish collation of a Windows-1250 text: letters with diacritics right after their base letter,
// lower case before upper case when the texts differ only in case.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// A file name against a Windows wildcard mask: "*" any run, "?" one character, letters compared
// without regard to case (Windows-1250).
bool MatchesMask(std::string_view mask, std::string_view name);
// A text against a pattern in which `any_run` stands for any run of characters and `any_one` for
// one (a file mask's * and ?, SQL's LIKE % and _); letters with or without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view text, char any_run, char any_one, bool ignore_case);

// ---- Small text helpers ---------------------------------------------------------------------
AnsiString Trim(std::string_view text);            // removes control characters and blanks (<= ' ')
std::string_view TrimView(std::string_view text);  // the same, as a view into the text
// Only the characters of `blanks` removed at either end: for formats with their own white space.
std::string_view TrimView(std::string_view text, std::string_view blanks);
inline constexpr std::string_view kLineBlanks = " \t\r\n";           // blanks and line ends
inline constexpr std::string_view kAsciiWhiteSpace = " \t\r\n\f\v";  // those of C's isspace
AnsiString TrimLeft(std::string_view text);
AnsiString TrimRight(std::string_view text);
AnsiString QuotedStr(std::string_view text);  // 'text' with apostrophes doubled
AnsiString AnsiQuotedStr(std::string_view text, char quote);
enum ReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
AnsiString StringReplace(std::string_view text, std::string_view old_pattern, std::string_view new_pattern,
                         unsigned flags);
int Pos(std::string_view sub, std::string_view text, int offset = 1);  // 1-based, 0 when absent

// ---- Integers -------------------------------------------------------------------------------
AnsiString IntToStr(int64_t value);
// At least `digits` digits (at most 32); a negative value shows the bits of its own width, so
// the Integer form gives 8 digits where the Int64 form gives 16.
AnsiString IntToHex(int32_t value, int digits);
AnsiString IntToHex(int64_t value, int digits);
// Accepts leading blanks, a sign, decimal digits, or "$", "x", "X", "0x", "0X" and hexadecimal digits.
bool TryStrToInt(std::string_view text, int32_t& out);
bool TryStrToInt64(std::string_view text, int64_t& out);
int32_t StrToInt(std::string_view text);  // EConvertError "'x' is not a valid integer value"
int64_t StrToInt64(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);
int64_t StrToInt64Def(std::string_view text, int64_t def);
AnsiString BoolToStr(bool value, bool use_bool_strs = false);  // "-1"/"0" or "True"/"False"
bool TryStrToBool(std::string_view text, bool& out);
bool StrToBool(std::string_view text);

// ---- Floats ---------------------------------------------------------------------------------
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
AnsiString FloatToStr(double value, const TFormatSettings& fs);
AnsiString FloatToStr(double value);
// The general format with 15 significant digits that the JSON texts and the dot-number helpers
// write: fixed from 0.0001 up to below 1E15, otherwise scientific ("0.1", "1E20", "-1E-5"), no
// trailing zeros. Delphi's own threshold; FloatToStr above keeps fpc's (fixed down to 0.00001).
void AppendFloatGeneral(std::string& out, double value, char decimal_separator);
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Patterns: sections "positive;negative;zero", 0 and # digits, "." and "," for the settings'
// separators, E+ E- e+ e- exponents, quoted literals.
AnsiString FormatFloat(std::string_view format, double value, const TFormatSettings& fs);
AnsiString FormatFloat(std::string_view format, double value);
// A Currency (platform/rtl/Currency.h) for the formatting functions, which work from its exact
// decimal digits: 10.045 rounds to 10,05, where the double nearest to it would give 10,04.
struct CurrencyAmount {
    int64_t scaled = 0;  // ten-thousandths
};
AnsiString FloatToStrF(CurrencyAmount value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
AnsiString FloatToStr(CurrencyAmount value, const TFormatSettings& fs);  // 15 significant digits
AnsiString CurrToStrF(CurrencyAmount value, TFloatFormat format, int digits, const TFormatSettings& fs);
AnsiString FormatCurr(std::string_view format, CurrencyAmount value, const TFormatSettings& fs);
// FormatFloat of an extended-precision value (what a Currency's quotient is before it is rounded):
// from its first 17 significant digits, as Free Pascal formats an Extended.
AnsiString FormatExtended(std::string_view format, long double value, const TFormatSettings& fs);
// A text as a Currency, read exactly (half to even at the fourth decimal); blanks around it are
// allowed, the decimal separator is only the settings' one. StrToCurr raises StrToFloat's EConvertError.
bool TryStrToCurr(std::string_view text, CurrencyAmount& out, const TFormatSettings& fs);
CurrencyAmount StrToCurr(std::string_view text, const TFormatSettings& fs);
// Blanks around the number are allowed; the decimal separator is only the settings' one.
bool TryStrToFloat(std::string_view text, double& out, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view text, double& out);
double StrToFloat(std::string_view text, const TFormatSettings& fs);  // EConvertError
double StrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double def, const TFormatSettings& fs);
double StrToFloatDef(std::string_view text, double def);
// Round half to even, as Delphi's Round (banker's rounding).
int64_t Round(double value);
int64_t Trunc(double value);

// ---- Dates ----------------------------------------------------------------------------------
// Patterns: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy,
// h hh, n nn, s ss, z zzz, t tt, c, am/pm, a/p, ampm, "/" and ":" for the settings'
// separators, quoted literals. Letter case does not matter.
AnsiString FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);
AnsiString FormatDateTime(std::string_view format, TDateTime value);
AnsiString DateToStr(TDateTime value, const TFormatSettings& fs);
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs);
AnsiString TimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs);
AnsiString DateTimeToStr(TDateTime value);
// The order of day, month and year comes from ShortDateFormat; a missing year is this year.
bool TryStrToDate(std::string_view text, TDateTime& out, const TFormatSettings& fs);
bool TryStrToDate(std::string_view text, TDateTime& out);
bool TryStrToTime(std::string_view text, TDateTime& out, const TFormatSettings& fs);
bool TryStrToTime(std::string_view text, TDateTime& out);
bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs);
bool TryStrToDateTime(std::string_view text, TDateTime& out);
TDateTime StrToDate(std::string_view text);  // EConvertError
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToDateDef(std::string_view text, TDateTime def);
TDateTime StrToDateTimeDef(std::string_view text, TDateTime def);

}  // namespace orvix
