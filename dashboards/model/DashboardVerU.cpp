/*
 * Joins the four numbers of kProgramVersion with dots and keeps the text in one process-wide
 * string. InitDashboardVersion fills it without a lock, so it must finish before other threads
 * read it through the hook or AppFileVersionText.
 */
#include "dashboards/model/DashboardVerU.h"

#include "dashboards/model/DashboardDefU.h"
#include "service/helpers/Version.h"

namespace orvix::dashboards {

namespace {
// Written once at start, before any script thread runs; read-only afterwards.
std::string& VersionText() {
    static std::string text;
    return text;
}
}  // namespace

std::string ReadAppFileVersion() {
    const FileVersion& v = kProgramVersion;
    if (!v.found) return {};
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) + "." +
           std::to_string(v.build);
}

std::string AppFileVersionText() { return VersionText(); }

void InitDashboardVersion() {
    VersionText() = ReadAppFileVersion();
    Hooks().app_version = [] { return AppFileVersionText(); };
}

}  // namespace orvix::dashboards
