// The Polish public holidays by name: the mail's day types and the dashboards' calendars ask for them.
#pragma once

#include <string>

#include "platform/rtl/DateTime.h"

namespace orvix {

// Easter Sunday of the Gregorian calendar (anonymous algorithm of Meeus, Jones and Butcher).
TDateTime EasterSunday(int year);
// The Windows-1250 name of a Polish public holiday, or empty.
std::string HolidayName(TDateTime date);

}  // namespace orvix
