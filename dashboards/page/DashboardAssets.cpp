/*
 * Joins the script and style files on first use and returns the same stored text afterwards.
 */
#include "dashboards/page/DashboardAssets.h"

namespace orvix::dashboards {

const std::string& DashboardJs() {
    static const std::string text = JoinAssets(DashboardJsFiles());
    return text;
}

const std::string& DashboardCss() {
    static const std::string text = JoinAssets(DashboardCssFiles());
    return text;
}

}  // namespace orvix::dashboards
