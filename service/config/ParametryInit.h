// The built-in table of configuration parameter definitions. Every TParametry set is built from
// it; stored scripts reach any of its names by WartoscParametru.
#pragma once

#include <span>
#include <string_view>

namespace orvix {

inline constexpr int kParametryDefinitionCount = 1064;

// Windows-1250 comma texts, one per parameter, NAME first.
std::span<const std::string_view> ParametryDefinitions();

}  // namespace orvix
