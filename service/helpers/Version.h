// The program's own version: what Windows kept in the executable's version resource.
#pragma once

#include <cstdint>

namespace orvix {

struct FileVersion {
    bool found = false;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
    uint16_t build = 0;
};

inline constexpr FileVersion kProgramVersion{true, 1, 0, 0, 1};

}  // namespace orvix
