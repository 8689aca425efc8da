// Chart pictures of the e-mail output: the e-mail renderer fills a TDashboardChartImage and calls
// the chart hook (DashboardHooks::DashboardChartPngHook), which draws the chart as a PNG file.
// E-mail clients run no scripts, so a chart reaches them only as a picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix::dashboards {

// Chart kinds, numbered as the script constants of the chart tile.
inline constexpr int ckColumns = 0;
inline constexpr int ckLine = 1;
inline constexpr int ckBars = 2;
inline constexpr int ckStacked = 3;
inline constexpr int ckStacked100 = 4;
inline constexpr int ckPie = 5;
inline constexpr int ckDonut = 6;
inline constexpr int ckFunnel = 7;
inline constexpr int ckFunnelBar = 8;
inline constexpr int ckRadar = 9;

// What one chart picture shows. Texts are Windows-1250 (categories already formatted); colours
// are 0xRRGGBB. The e-mail renderer owns it; the renderer only reads it.
class TDashboardChartImage {
public:
    struct Series {
        std::string caption;
        int color = 0;  // 0xRRGGBB
    };

    int kind = ckColumns;
    int format = -1;  // value format of the value labels (df*), -1 when not set
    int width = 640, height = 260;  // size of the finished picture
    std::vector<std::string> categories;
    std::vector<Series> series;
    // [series][category]; a null has no value (SetSize makes every point null).
    std::vector<std::vector<double>> values;
    std::vector<std::vector<bool>> nulls;
    std::vector<int> category_colors;  // [category]: 0xRRGGBB, or -1 for the series colour
    bool has_goal = false;
    double goal = 0;
    std::string goal_label;
    std::vector<bool> is_line;   // [series]: drawn as a line over the columns
    std::vector<bool> is_right;  // [series]: measured on the right axis

    // Sizes the arrays: every value 0 and null, every category colour -1, every flag false.
    void SetSize(int series_count, int category_count);
};

// Draws the chart at twice the size, halves it by averaging and writes it as an 8-bit RGB PNG
// file. False, and no file, when the image has no categories, no series, or a side below 50.
// EImageError when the file cannot be written.
bool RenderChartPng(const TDashboardChartImage& image, const std::string& file_name);

// Stores RenderChartPng in the chart hook; the programs call it once at start.
void InstallChartPngHook();

// The round step of an axis for a wanted step x: 1, 2, 2.5, 5 or 10 times a power of ten, the
// smallest not below x; 1 for x <= 0.
double NiceAxisStep(double x);

}  // namespace orvix::dashboards
