// File names from a model, a record or a user made safe to write under: no folders, no invalid
// characters, no reserved device names, and one that names nothing in the folder yet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix {

std::string ReplaceInvalidFileChars(std::string_view text);
bool IsReservedDeviceName(std::string_view name);
// A file name without folders, invalid characters, ".." or a reserved device name, cut to
// max_length (0 = no limit) keeping a short extension; the fallback when nothing is left.
std::string SafeFileName(std::string_view path_or_name, std::string_view fallback, int max_length);
// The name, or "base (2).ext", "base (3).ext", ... whose upper-case form is not in used_names
// and which names nothing in the folder (a dangling link included); its upper-case form is added
// to used_names. Folder and name are the service's text, looked up through the path map.
std::string UniqueFileName(const std::string& folder, std::string_view name, std::vector<std::string>& used_names);

}  // namespace orvix
