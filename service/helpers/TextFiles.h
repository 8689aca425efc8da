// A whole file written from or read into a string, byte for byte, for callers that report a
// failure as an error (mail attachments of dashboards, the AI data tools).
#pragma once

#include <string>
#include <string_view>

namespace orvix {

// Both raise orvix::Exception on file-system errors.
void SaveStringToFile(const std::string& file_name, std::string_view text);
std::string LoadStringFromFile(const std::string& file_name);

}  // namespace orvix
