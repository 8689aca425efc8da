#include "dashboards/DashboardChartPng.h"

#include <algorithm>
#include <cmath>

namespace orvix::dashboards {

void TDashboardChartImage::SetSize(int series_count, int category_count) {
    const size_t s = static_cast<size_t>(std::max(series_count, 0));
    const size_t n = static_cast<size_t>(std::max(category_count, 0));
    values.assign(s, std::vector<double>(n, 0.0));
    nulls.assign(s, std::vector<bool>(n, true));
    category_colors.assign(n, -1);
    is_line.assign(s, false);
    is_right.assign(s, false);
}

double NiceAxisStep(double x) {
    if (!(x > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double f = x / p;
    if (f <= 1) return p;
    if (f <= 2) return 2 * p;
    if (f <= 2.5) return 2.5 * p;
    if (f <= 5) return 5 * p;
    return 10 * p;
}

}  // namespace orvix::dashboards
