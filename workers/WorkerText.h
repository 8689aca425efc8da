// Text helpers the task modules share for their report and log lines.
#pragma once

#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

// "text" in double quotes, as a file name or an error message shows in a line.
inline AnsiString Quoted(std::string_view text) { return "\"" + AnsiString(text) + "\""; }

}  // namespace orvix
