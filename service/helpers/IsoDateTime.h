// ISO 8601 dates and times as the AI tools, the data views and the dashboards take them from a
// model or a user ("2024-05-01", "2024-05-01 10:30", "2024-05-01T10:30:15").
#pragma once

#include <string_view>

#include "platform/rtl/DateTime.h"

namespace orvix {

// "yyyy-mm-dd", optionally followed by any separator and "hh:nn" or "hh:nn:ss". A time part of
// fewer than 5 characters fails, or stands for midnight when short_time_is_midnight is set.
bool TryParseIsoDateTime(std::string_view text, TDateTime& date_time, bool short_time_is_midnight = false);
bool TryParseIsoDate(std::string_view text, TDateTime& date_time);

}  // namespace orvix
