// The application's version text for the dashboards: what SetVersion keeps and the page's
// signature and footer show. It is the program's own version, read once at start.
#pragma once

#include <string>

namespace orvix::dashboards {

// "major.minor.release.build" of the program's version; "" when it has none.
std::string ReadAppFileVersion();
// The text read at start ("" before).
std::string AppFileVersionText();
// Reads the version and installs the dashboards' application-version hook that answers it.
void InitDashboardVersion();

}  // namespace orvix::dashboards
