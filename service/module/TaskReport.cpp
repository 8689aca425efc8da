/*
 * Builds the Polish minute counts and the date and duration texts, with no state between calls.
 */
#include "service/module/TaskReport.h"

#include <cstdlib>

#include "platform/rtl/SysUtils.h"

namespace orvix {

AnsiString MinutyText(int minutes) {
    // Widened first: the absolute value of the lowest int does not fit an int.
    int64_t n = std::llabs(static_cast<int64_t>(minutes));
    const char* noun;
    // 22 and 104 take "minuty"; 12, 21 and 112 take "minut".
    if (n == 1)
        noun = "minuta";
    else if (n % 10 >= 2 && n % 10 <= 4 && !(n % 100 >= 12 && n % 100 <= 14))
        noun = "minuty";
    else
        noun = "minut";
    return std::to_string(minutes) + " " + noun;
}

AnsiString FormatStamp(TDateTime value, char sep) {
    std::string format = std::string("yyyy") + sep + "mm" + sep + "dd hh:nn:ss";
    return FormatDateTime(format, value);
}

AnsiString DurationText(TDateTime span) { return FormatDateTime("hh:nn:ss.zzz", span); }

}  // namespace orvix
