// The record map page's script (RecordMapScript.js), compiled in and cut at its "//@piece" lines:
// the page writes the pieces where it needs them, unchanged but for the values it fills in.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

// The piece's lines with each "{{NAME}}" replaced by its value. An unknown piece is a program error.
std::vector<Utf8String> RecordMapPiece(std::string_view name,
                                       const std::vector<std::pair<std::string, std::string>>& values = {});

}  // namespace orvix::printouts
