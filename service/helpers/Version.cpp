#include "service/helpers/Version.h"

namespace orvix {

// The numbers come from the build (service/helpers/CMakeLists.txt), only into this file.
const FileVersion kProgramVersion{true, ORVIX_VERSION_MAJOR, ORVIX_VERSION_MINOR, ORVIX_VERSION_RELEASE,
                                  ORVIX_VERSION_BUILD};

}  // namespace orvix
