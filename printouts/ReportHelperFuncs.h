// The implementations behind the function interface, family by family; each family is a list of
// catalogue names with their implementation, joined into the interface's table once.
#pragma once

#include <span>
#include <string_view>

#include "printouts/ReportHelper.h"

namespace orvix::printouts {

struct NamedFunc {
    std::string_view name;
    ReportHelperFunc fn;
};

// What the desktop program's functions answer in the service.
std::span<const NamedFunc> DesktopFunctions();

}  // namespace orvix::printouts
