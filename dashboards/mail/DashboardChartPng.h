// Chart pictures of the e-mail output: the e-mail renderer fills a TDashboardChartImage and calls
// the chart hook (DashboardHooks::DashboardChartPngHook), which draws the chart as a PNG file.
// E-mail clients run no scripts, so a chart reaches them only as a picture.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Win1250.h"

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
    int format = -1;                // value format of the value labels (df*), -1 when not set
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

// The few drawing operations a chart needs, in pixels of the double-size picture. Texts are
// Windows-1250; colours 0xRRGGBB.
class TChartCanvas {
public:
    virtual ~TChartCanvas() = default;
    // The chart face ("Segoe UI" or its stand-in) at a character height of twice size pixels.
    virtual void SetChartFont(int size, int color, bool bold) = 0;
    virtual int TextWidth(const AnsiString& text) = 0;
    virtual int TextHeight() = 0;
    // The text with its top-left corner at (x, y), without a background.
    virtual void TextOut(int x, int y, const AnsiString& text) = 0;
    // The pixels x1 <= x < max(x2, x1 + 1) and y1 <= y < max(y2, y1 + 1), without outline.
    virtual void FillBox(int x1, int y1, int x2, int y2, int color) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, int color, int width) = 0;
    // Points joined by a pen of the width.
    virtual void Polyline(const std::vector<std::pair<int, int>>& points, int color, int width) = 0;
    // The ellipse inside the box (x1, y1)-(x2, y2), filled and outlined by a pen.
    virtual void Ellipse(int x1, int y1, int x2, int y2, int fill, int pen, int pen_width) = 0;
    // The slice of the circle of radius r around (cx, cy) clockwise from the ray through (x3, y3) to
    // the ray through (x4, y4), filled and outlined by a pen.
    virtual void Pie(int cx, int cy, int r, int x3, int y3, int x4, int y4, int fill, int pen, int pen_width) = 0;
};

// The installed family that draws the chart face, empty when fontconfig found none.
std::string ChartFontFamily(bool bold);

// Draws the chart on a canvas of twice the image's size (white already).
void PaintChart(const TDashboardChartImage& image, TChartCanvas& canvas);

// The round step of an axis for a wanted step x: 1, 2, 2.5, 5 or 10 times a power of ten, the
// smallest not below x; 1 for x <= 0.
double NiceAxisStep(double x);

// The text when width_of finds it no wider than max_width, else its longest prefix (one character
// at the least) that fits with "…" (Windows-1250 byte 85) appended.
AnsiString FitText(const AnsiString& text, int max_width, const std::function<int(const AnsiString&)>& width_of);

}  // namespace orvix::dashboards
