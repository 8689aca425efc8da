// A process-wide trace of the moments a run passed its steps: the printout engine resets and
// fills it, the dashboard renderer adds to it, and scripts read it to see where the time went.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace orvix {

// Process-wide timing trace of at most 32 entries; later entries are dropped.
inline constexpr int kTraceCapacity = 32;
void TraceReset(std::string_view message);
void TraceAdd(std::string_view message);
int TraceCount();
std::string TraceText(int index);
TDateTime TraceTime(int index);

}  // namespace orvix
