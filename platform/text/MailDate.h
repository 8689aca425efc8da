// What the readers and the writer of RFC 5322 dates share: day and month names, the zone names
// met in mail, two-digit years, and the step from a date's fields at a zone to local time.
#pragma once

#include <string_view>

#include "platform/rtl/DateTime.h"

namespace orvix {

inline constexpr const char* kMailDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline constexpr const char* kMailMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1 to 12 for a word whose first three letters name a month in any letter case ("dec",
// "December"), 0 for anything else.
int MailMonthNumber(std::string_view word);

// The offset from UTC in minutes of a zone name in any letter case: UT, UTC, GMT, Z, the North
// American ones, CET and CEST, and BST when `with_bst`. False for any other name.
bool MailZoneOffset(std::string_view name, bool with_bst, int& minutes);

// A year of two digits is 1950 to 2049, one of three digits counts from 1900; `digits` is how
// many characters the year was written with.
int MailYear(int number, std::size_t digits);

// The local time of a date and time at `offset_minutes` from UTC, seconds past 59 counted as 59;
// 0 when it has none.
TDateTime MailDateToLocal(int year, int month, int day, int hour, int minute, int second, int offset_minutes);

}  // namespace orvix
