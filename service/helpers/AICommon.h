// Small text tools shared by the AI client, the tools, the database helpers, the printout
// engine and the dashboards: a growing 8-bit text buffer with JSON-escaping appends, prompt
// cleaning, dollar tokens, locale-independent numbers, ISO date and boolean parsing, a small
// timing trace and the names of Polish public holidays.
// All texts are 8-bit; nothing here converts code pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace orvix {

// A growing byte buffer: appends copy into preallocated space and the capacity doubles, so a
// long JSON or HTML text costs amortised constant time per byte.
class TAITextBuilder {
public:
    explicit TAITextBuilder(int initial_capacity = 16);

    // Copies count bytes of text from the 1-based position; nothing for a count below 1.
    void AppendBuffer(std::string_view text, int first_position, int count);
    void Append(std::string_view text);
    void AppendChar(char byte);
    // "-" for a negative value, zeros up to min_width digits (at most 20), then the digits.
    void AppendInt(int64_t value, int min_width = 0);
    void AppendJsonEscaped(std::string_view text);
    void AppendJsonString(std::string_view text);
    // Cuts the buffer to the used length and returns it; later appends grow it again.
    std::string GetText();

    std::size_t Length() const { return used_; }
    std::size_t Capacity() const { return buffer_.size(); }

private:
    void Grow(std::size_t needed);
    void Ensure(std::size_t extra) {
        if (used_ + extra > buffer_.size()) Grow(used_ + extra);
    }

    std::string buffer_;  // its length is the capacity
    std::size_t used_ = 0;
};

std::string SanitizeForPrompt(std::string_view text);

// Finds the first token of the form $NAME$ (NAME of A-Z, 0-9, "_") at or after the 1-based
// start. Returns the 1-based position of its opening "$", or 0 (name empty, length 0).
int FindDollarToken(std::string_view text, int start, std::string& name, int& token_length);
bool HasDollarToken(std::string_view text);

// Numbers whatever the system's decimal separator: "." always works, and so does the
// system's own separator.
bool TryStrToFloatDot(std::string_view text, double& number);
double StrToFloatDotDef(std::string_view text, double default_value);
// General format with 15 significant digits and "." as the decimal point (1E15, 1E-5, 0.0001).
std::string FloatToStrDot(double number);

inline std::string IfThenStrAI(bool condition, std::string_view if_true, std::string_view if_false) {
    return std::string(condition ? if_true : if_false);
}

// "yyyy-mm-dd", optionally followed by any separator and "hh:nn" or "hh:nn:ss". A time part of
// fewer than 5 characters fails, or stands for midnight when short_time_is_midnight is set.
bool TryParseIsoDateTime(std::string_view text, TDateTime& date_time, bool short_time_is_midnight = false);
bool TryParseIsoDate(std::string_view text, TDateTime& date_time);
// 1/TRUE/TAK and 0/FALSE/NIE (any case, blanks around); the output is untouched on failure.
bool TryParseBool(std::string_view text, bool& value);

// Process-wide timing trace of at most 32 entries; later entries are dropped.
inline constexpr int kTraceCapacity = 32;
void TraceReset(std::string_view message);
void TraceAdd(std::string_view message);
int TraceCount();
std::string TraceText(int index);
TDateTime TraceTime(int index);

// Easter Sunday of the Gregorian calendar (anonymous algorithm of Meeus, Jones and Butcher).
TDateTime EasterSunday(int year);
// The Windows-1250 name of a Polish public holiday, or empty.
std::string HolidayName(TDateTime date);

}  // namespace orvix
