// What the worker thread and the scheduler both write about a task run: minute counts, time
// stamps and durations in the service's forms. Notification bits are tested with
// IsBitSetInInt (service/helpers/ConversionUtils.h).
#pragma once

#include <cstdint>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// "1 minuta", "3 minuty", "5 minut"; negative numbers take the noun of their absolute value.
AnsiString MinutyText(int minutes);

// Texts of dates in the forms the service writes.

AnsiString FormatStamp(TDateTime value, char date_separator);  // yyyy<sep>mm<sep>dd hh:nn:ss
AnsiString DurationText(TDateTime span);                       // hh:nn:ss.zzz

}  // namespace orvix
