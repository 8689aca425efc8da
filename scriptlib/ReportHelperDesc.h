// The script function catalogue: every function the library offers to report and task scripts,
// in its fixed order, with the declaration the hosts build the call from, its group and help text.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orvix::printouts {

struct TFunctionInfo {
    std::string_view Name;         // unique regardless of case
    std::string_view Declaration;  // Windows-1250, as hosts parse it
    int GuiOnly;                   // 1: needs the desktop program's user interface
    std::string_view Category;
    std::string_view Description;
};

inline constexpr size_t kFunctionCount = 374;

std::span<const TFunctionInfo> FunctionCatalogue();

}  // namespace orvix::printouts
