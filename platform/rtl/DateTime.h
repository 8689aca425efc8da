// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
// The one place where the service's date arithmetic lives; everything else builds on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvix {

using TDateTime = double;

// Days between 0001-01-01 and 1899-12-30, as the Firebird/ISO calendars count them.
inline constexpr int kDateDelta = 693594;
inline constexpr double kMSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False for an invalid date or time instead of raising; the Try* forms are what callers use
// on data from outside.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
// An ISO 8601 text as it is written, nothing before or after it: "yyyy-mm-dd", that date and a time
// ("T" or a blank between; "hh:nn", "hh:nn:ss" or "hh:nn:ss.zzz" with one to three fraction digits),
// or such a time alone. No zone: a TDateTime holds none. False for any other text and for a day or
// time that does not exist.
bool TryIsoTextToDateTime(std::string_view text, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);          // raises EConvertError
TDateTime EncodeTime(int hour, int min, int sec, int msec);  // raises EConvertError
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

void DecodeDate(TDateTime dt, int& year, int& month, int& day);  // past 9999-12-31: EConvertError
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// Sunday = 1 .. Saturday = 7.
int DayOfWeek(TDateTime dt);

// Whole months (or years) later, the day cut to the last day of a shorter month; the time of
// day stays.
TDateTime IncMonth(TDateTime dt, int months = 1);
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// The current local time.
TDateTime Now();
TDateTime Date();

// Milliseconds since the epoch of TDateTime, rounded as Delphi's DateTimeToTimeStamp does.
int64_t DateTimeToMSecs(TDateTime dt);

}  // namespace orvix
