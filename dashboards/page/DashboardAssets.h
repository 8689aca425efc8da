// The page runtime of the dashboards: the main script and the main style sheet that the offline page
// builder copies into every page. Both are UTF-8 text, the files of dashboards/assets/js and
// dashboards/assets/css joined in file-name order.
#pragma once

#include <span>
#include <string>

#include "dashboards/page/EmbeddedAsset.h"

namespace orvix::dashboards {

const std::string& DashboardJs();
const std::string& DashboardCss();

// The files behind them, in their order.
std::span<const EmbeddedAsset> DashboardJsFiles();
std::span<const EmbeddedAsset> DashboardCssFiles();

}  // namespace orvix::dashboards
