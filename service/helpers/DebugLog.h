// Debug files in the working folder, switched on by marker files.
#pragma once

#include <string>

#include "platform/rtl/DateTime.h"

namespace orvix {

// The default date-time text of a Polish system: yyyy-mm-dd hh:nn:ss, the time left out at midnight.
std::string DefaultDateTimeText(TDateTime value);

// Appends "date time text" + CR LF to the file, creating it; failures are ignored.
void AppendDebugLine(const std::string& file, const std::string& text);

// The folder joined with a file name; the folder may or may not end with '/'.
std::string InDir(const std::string& dir, const std::string& file);

bool FileExistsIn(const std::string& dir, const std::string& file);

}  // namespace orvix
