// The program's own version, in place of the executable's version resource: the project's
// version in CMakeLists.txt.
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

extern const FileVersion kProgramVersion;

}  // namespace orvix
