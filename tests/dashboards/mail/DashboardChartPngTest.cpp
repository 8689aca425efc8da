// The chart pictures of the e-mails: the layouts checked operation by operation on a recording
// canvas with fixed text metrics, and the PNG files cairo draws decoded with libpng and checked at
// points computed from the layout.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/model/DashboardDefU.h"
#include "platform/image/Bitmap.h"
#include "platform/rtl/Win1250.h"
#include "tests/dashboards/DecodedPng.h"
#include "tests/support/TempDir.h"

using namespace orvix;
using namespace orvix::dashboards;
using orvix::test::Decode;
using orvix::test::DecodedPng;
using orvix::test::RunsInRow;

namespace {

// The layout tests find strokes, boxes and texts by these exact 0xRRGGBB values, so a colour
// changed in the painter has to be changed here as well, or the filters simply return nothing.
constexpr int kGrid = 0xe6ebf2;
constexpr int kGoal = 0xb3261e;
constexpr int kTextLight = 0x8a94a6;
constexpr int kBlue = 0x1f6fc5;
constexpr int kOrange = 0xd9730d;

// Builds a chart with the point count taken from the first series, so every further row must be at
// least that long. Categories without a given name become "K0", "K1" and so on, series become
// "S0", "S1", and the size stays at the default 640 x 260.
TDashboardChartImage MakeImage(int kind, const std::vector<std::vector<double>>& values,
                               std::vector<std::string> categories = {}) {
    TDashboardChartImage image;
    image.kind = kind;
    const size_t n = values.empty() ? 0 : values[0].size();
    for (size_t i = 0; i < n; ++i)
        image.categories.push_back(i < categories.size() ? categories[i] : "K" + std::to_string(i));
    const int colors[] = {kBlue, kOrange, 0x12877f};
    // Colours repeat after three series: series 3 gets the blue of series 0 again, and a test that
    // counts boxes by colour would then mix the two.
    for (size_t j = 0; j < values.size(); ++j) image.series.push_back({"S" + std::to_string(j), colors[j % 3]});
    // Must come before the values are filled in, because SetSize resets every array and marks
    // every point as null.
    image.SetSize(static_cast<int>(values.size()), static_cast<int>(n));
    for (size_t j = 0; j < values.size(); ++j)
        for (size_t i = 0; i < n; ++i) {
            image.values[j][i] = values[j][i];
            // After SetSize a point is null until told otherwise; without this the chart would
            // treat all the given values as missing.
            image.nulls[j][i] = false;
        }
    return image;
}

// Records what a chart draws. A text is 10 pixels a character wide and 20 high at every size.
class RecordingCanvas : public TChartCanvas {
public:
    struct Text {
        int x, y;
        std::string text;
        int size, color;
        bool bold;
    };
    struct Box {
        int x1, y1, x2, y2, color;
    };
    struct Stroke {
        int x1, y1, x2, y2, color, width;
    };
    struct EllipseOp {
        int x1, y1, x2, y2, fill, pen;
    };
    // The points (x3, y3) and (x4, y4) are the two ends of the slice on its circle, the first
    // where it starts and the second where the next slice takes over.
    struct PieOp {
        int cx, cy, r, x3, y3, x4, y4, fill;
    };

    // The font is state, as on a real canvas: it is remembered here and copied into each text
    // written afterwards, which is what lets TextsOf tell texts apart by size and colour.
    void SetChartFont(int size, int color, bool bold) override {
        size_ = size;
        color_ = color;
        bold_ = bold;
    }
    // The text is in a single-byte code page, so its size in bytes is its number of characters; a
    // Polish letter counts as 10 pixels like any other.
    int TextWidth(const AnsiString& text) override { return 10 * static_cast<int>(text.size()); }
    int TextHeight() override { return 20; }
    void TextOut(int x, int y, const AnsiString& text) override {
        texts.push_back({x, y, std::string(text), size_, color_, bold_});
    }
    void FillBox(int x1, int y1, int x2, int y2, int color) override { boxes.push_back({x1, y1, x2, y2, color}); }
    void Line(int x1, int y1, int x2, int y2, int color, int width) override {
        lines.push_back({x1, y1, x2, y2, color, width});
    }
    // Only the points are kept. A test that needs the colour or width of a polyline would have to
    // extend the record first.
    void Polyline(const std::vector<std::pair<int, int>>& points, int, int) override { polylines.push_back(points); }
    void Ellipse(int x1, int y1, int x2, int y2, int fill, int pen, int) override {
        ellipses.push_back({x1, y1, x2, y2, fill, pen});
    }
    void Pie(int cx, int cy, int r, int x3, int y3, int x4, int y4, int fill, int, int) override {
        pies.push_back({cx, cy, r, x3, y3, x4, y4, fill});
    }

    // Size and colour together identify the role of a text: in these tests 11 with 0x5a6477 gives
    // legend captions and category labels, 11 with kTextLight the axis labels, 10 with 0x0b1f55
    // the value labels on columns. The result keeps drawing order, so whole lists can be compared.
    std::vector<std::string> TextsOf(int size, int color) const {
        std::vector<std::string> out;
        for (const auto& t : texts)
            if (t.size == size && t.color == color) out.push_back(t.text);
        return out;
    }
    std::vector<Stroke> LinesOf(int color) const {
        std::vector<Stroke> out;
        for (const auto& l : lines)
            if (l.color == color) out.push_back(l);
        return out;
    }
    // Legend swatches are boxes too, so with a legend the first box of a series colour is its
    // swatch and the bars follow.
    std::vector<Box> BoxesOf(int color) const {
        std::vector<Box> out;
        for (const auto& b : boxes)
            if (b.color == color) out.push_back(b);
        return out;
    }

    std::vector<Text> texts;
    std::vector<Box> boxes;
    std::vector<Stroke> lines;
    std::vector<std::vector<std::pair<int, int>>> polylines;
    std::vector<EllipseOp> ellipses;
    std::vector<PieOp> pies;

private:
    int size_ = 0, color_ = 0;
    bool bold_ = false;
};

// Runs only the layout: no picture is made and no file is written. All recorded coordinates are in
// the doubled drawing size, so a default 640 x 260 image is laid out on 1280 x 520.
RecordingCanvas Record(const TDashboardChartImage& image) {
    RecordingCanvas canvas;
    PaintChart(image, canvas);
    return canvas;
}

}  // namespace

// Tests that need real files share this fixture; each test gets its own temporary folder, and
// pictures rendered under the same name within one test replace each other.
class ChartPngFiles : public ::testing::Test {
protected:
    // With ORVIX_KEEP_CHARTS set to a folder, every picture is also copied there to be looked at.
    std::string Render(const TDashboardChartImage& image, const std::string& name) {
        const std::string path = (dir_.path / (name + ".png")).string();
        EXPECT_TRUE(RenderChartPng(image, path)) << name;
        // The copy replaces a picture kept by an earlier run, so the folder can be reused.
        if (const char* keep = std::getenv("ORVIX_KEEP_CHARTS")) {
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return path;
    }
    test::TempDir dir_{"orvix-chart-png"};
};

// Each expected step is the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below
// the input: 21.75 gives 25, 5.1 gives 10 and 1001 gives 2000. Zero and negative input give 1, so
// that an axis always has a usable step.
TEST(ChartPng, NiceAxisStep) {
    struct Case {
        double x, step;
    };
    const Case kCases[] = {{0.3, 0.5},  {7, 10},      {250, 250},   {0, 1},       {-4, 1},
                           {21.75, 25}, {1, 1},       {2, 2},       {2.4, 2.5},   {4.9, 5},
                           {5.1, 10},   {0.02, 0.02}, {1000, 1000}, {1001, 2000}, {0.0625, 0.1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        // The tolerance grows with the step, so 0.02 and 2000 are held to the same relative
        // precision while the rounding of decimal fractions is still allowed.
        EXPECT_NEAR(c.step, NiceAxisStep(c.x), c.step * 1e-12);
    }
}

TEST(ChartPng, FitTextCutsToTheLongestPrefixThatFits) {
    const auto width = [](const AnsiString& t) { return 10 * static_cast<int>(t.size()); };
    // Byte 0x85 is the ellipsis in Windows-1250, a single character, so it costs 10 pixels under
    // this width function.
    const std::string ellipsis(1, '\x85');
    struct Case {
        const char* text;
        int max_width;
        std::string fitted;
    };
    // The whole text needs 80 pixels. With 79 the ellipsis must fit too: seven letters and the
    // ellipsis would take 80, so six letters stay and the result is 70 wide. A limit of 30 is met
    // exactly by two letters and the ellipsis, which shows that the limit is inclusive.
    const Case kCases[] = {
        {"Warszawa", 80, "Warszawa"},
        {"Warszawa", 79, "Warsza" + ellipsis},
        {"Warszawa", 30, "Wa" + ellipsis},
        {"Warszawa", 5, "W" + ellipsis},  // one character stays however narrow
        {"", 0, ""},
        {"X", 3, "X"},  // nothing shorter than a whole single character
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.max_width));
        EXPECT_EQ(c.fitted, FitText(c.text, c.max_width, width));
    }
}

TEST(ChartPng, SetSizeClearsEveryArray) {
    TDashboardChartImage image;
    EXPECT_EQ(640, image.width);
    EXPECT_EQ(260, image.height);
    EXPECT_EQ(-1, image.format);
    image.SetSize(2, 3);
    image.values[1][2] = 5;
    image.nulls[1][2] = false;
    image.is_line[1] = true;
    image.category_colors[0] = 0x123456;
    // Calling it again with the same size is the point of the test: a plain resize would keep the
    // old entries, whereas every array has to return to its starting values.
    image.SetSize(2, 3);
    ASSERT_EQ(2u, image.values.size());
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(std::vector<double>(3, 0.0), image.values[j]);
        EXPECT_EQ(std::vector<bool>(3, true), image.nulls[j]);
    }
    // A colour of -1 means that the category has none of its own and takes the default one.
    EXPECT_EQ(std::vector<int>(3, -1), image.category_colors);
    EXPECT_EQ(std::vector<bool>(2, false), image.is_line);
    EXPECT_EQ(std::vector<bool>(2, false), image.is_right);
}

// A quarter of 87 is 21.75, which NiceAxisStep turns into 25, and four such steps reach 100, the
// first multiple of 25 that covers the data.
TEST(ChartPng, ColumnsFrom0To87HaveFourStepsOf25) {
    const auto canvas = Record(MakeImage(ckColumns, {{10, 87, 40}}));
    EXPECT_EQ((std::vector<std::string>{"0", "25", "50", "75", "100"}), canvas.TextsOf(11, kTextLight));
    // One series and no goal: no legend, the plot runs from 16 to 520 - 48; labels of three
    // characters make the left edge 30 + 24.
    const int top = 16, bottom = 472, left = 54, right_edge = 1260;
    const auto grid = canvas.LinesOf(kGrid);
    ASSERT_EQ(5u, grid.size());
    for (int k = 0; k < 5; ++k) {
        // The plot is 456 high, so the lines lie 114 apart at 472, 358, 244, 130 and 16. They are
        // expected from the bottom up, which other tests rely on when they take the first grid
        // line as zero and the last as the top.
        const int y = bottom - static_cast<int>(std::nearbyint(k * 25 / 100.0 * (bottom - top)));
        EXPECT_EQ(y, grid[k].y1);
        EXPECT_EQ(y, grid[k].y2);
        EXPECT_EQ(left, grid[k].x1);
        EXPECT_EQ(right_edge, grid[k].x2);
        EXPECT_EQ(2, grid[k].width);
    }
    // Bars: slot 402, group 281, one bar inset by 2 pixels each side, from the value to the baseline.
    const auto bars = canvas.BoxesOf(kBlue);
    ASSERT_EQ(3u, bars.size());
    const int slot = (right_edge - left) / 3;
    for (int i = 0; i < 3; ++i) {
        // With a slot of 402 the group is round(281.4) = 281, and the first one starts at 54 + 201
        // - 140 = 115. The bar inside it therefore runs from 117 to 394.
        const int group = static_cast<int>(std::nearbyint(slot * 0.7));
        const int x = left + i * slot + slot / 2 - group / 2;
        EXPECT_EQ(x + 2, bars[i].x1);
        EXPECT_EQ(x + group - 2, bars[i].x2);
        EXPECT_EQ(bottom, bars[i].y2);
    }
    // For the value 87 this is 472 - round(396.72) = 75. Layout and test must round in the same
    // way, or the edges differ by a pixel.
    EXPECT_EQ(bottom - static_cast<int>(std::nearbyint(0.87 * (bottom - top))), bars[1].y1);
    // The zero line is drawn once more in the darker axis colour, on top of its place in the grid.
    const auto baseline = canvas.LinesOf(kTextLight);
    ASSERT_EQ(1u, baseline.size());
    EXPECT_EQ(bottom, baseline[0].y1);
}

TEST(ChartPng, FullStackedAxisLabelsArePercentages) {
    // The values 1 and 3 add up to 4, giving shares of 25% and 75%, and the second category has
    // them the other way round. The third adds up to 0, where a share would be a division by zero.
    auto image = MakeImage(ckStacked100, {{1, 3, 0}, {3, 1, 0}});
    const auto canvas = Record(image);
    EXPECT_EQ((std::vector<std::string>{"0%", "25%", "50%", "75%", "100%"}), canvas.TextsOf(11, kTextLight));
    // Category 0: 25% then 75% stacked from the baseline with a 2-pixel gap; category 2 (all 0)
    // draws only one-pixel pieces at the baseline.
    auto blue = canvas.BoxesOf(kBlue), orange = canvas.BoxesOf(kOrange);
    ASSERT_EQ(4u, blue.size());  // the legend's swatch first
    ASSERT_EQ(4u, orange.size());
    // With the swatches removed, index 0 in both lists is category 0.
    blue.erase(blue.begin());
    orange.erase(orange.begin());
    EXPECT_EQ(blue[0].y1 - 2, orange[0].y2);
    EXPECT_EQ(blue[0].x1, orange[0].x1);
    EXPECT_EQ(blue[0].x2, orange[0].x2);
    // The gap is taken from the lower end of each piece, so the lowest piece ends 2 pixels above
    // the real baseline; adding them back gives the zero line to measure from.
    const int bottom = blue[0].y2 + 2;
    const int height = bottom - orange[0].y1;  // the whole 100%
    // One pixel is allowed because the boundary between the pieces and the top of the column are
    // each rounded to whole pixels.
    EXPECT_NEAR(height / 4.0, bottom - blue[0].y1, 1);
    // The legend of two series writes their captions before the category labels.
    EXPECT_EQ((std::vector<std::string>{"S0", "S1", "K0", "K1", "K2"}), canvas.TextsOf(11, 0x5a6477));
}

TEST(ChartPng, ValueLabelsOnlyForOneSeriesOfAtMost12Columns) {
    struct Case {
        const char* name;
        int kind, series, categories;
        size_t labels;
    };
    // The last number is how many value labels are expected. The radar row shows that this kind
    // goes through the column layout and follows the same rule.
    const Case kCases[] = {
        {"12 columns", ckColumns, 1, 12, 12},   {"13 columns", ckColumns, 1, 13, 0},
        {"two series", ckColumns, 2, 3, 0},     {"stacked", ckStacked, 1, 3, 0},
        {"radar as columns", ckRadar, 1, 3, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<double>> values(c.series, std::vector<double>(c.categories, 7));
        auto image = MakeImage(c.kind, values);
        image.width = 2000;  // room for every label in its slot
        const auto canvas = Record(image);
        const auto labels = canvas.TextsOf(10, 0x0b1f55);
        EXPECT_EQ(c.labels, labels.size());
        for (const auto& l : labels) EXPECT_EQ("7", l);
    }
}

// Both sides of the marker limit are tried. Series 0 has a null at index 10, which splits it into
// points 0 to 9 and 11 to n - 1; series 1 stays whole.
TEST(ChartPng, LineMarkersBelow32PointsAndNullsBreakTheLine) {
    for (int n : {31, 32}) {
        SCOPED_TRACE(n);
        std::vector<double> values(n);
        for (int i = 0; i < n; ++i) values[i] = i % 5;
        auto image = MakeImage(ckLine, {values, values});
        image.nulls[0][10] = true;
        const auto canvas = Record(image);
        ASSERT_EQ(3u, canvas.polylines.size());  // series 0 in two runs around the null
        EXPECT_EQ(10u, canvas.polylines[0].size());
        EXPECT_EQ(static_cast<size_t>(n - 11), canvas.polylines[1].size());
        EXPECT_EQ(static_cast<size_t>(n), canvas.polylines[2].size());
        // Every point gets a marker except the null one: 31 points in two series make 61 markers,
        // while 32 points make none.
        EXPECT_EQ(n < 32 ? static_cast<size_t>(2 * n - 1) : 0u, canvas.ellipses.size());
        for (const auto& e : canvas.ellipses) {
            EXPECT_EQ(0xffffff, e.fill);
            EXPECT_EQ(13, e.x2 - e.x1);
        }
    }
}

TEST(ChartPng, OverlayLinesAndTheRightAxis) {
    // The two series differ a hundredfold in scale. On a shared axis the first would be almost
    // flat, so the second gets the right axis.
    auto image = MakeImage(ckColumns, {{10, 20, 40}, {1000, 3000, 2000}});
    image.is_line[1] = true;
    image.is_right[1] = true;
    const auto canvas = Record(image);
    // One bar series takes the whole group; the line is measured on the right axis 0..4000.
    EXPECT_EQ(4u, canvas.BoxesOf(kBlue).size());  // the legend's swatch and three bars
    ASSERT_EQ(1u, canvas.polylines.size());
    const auto& line = canvas.polylines[0];
    ASSERT_EQ(3u, line.size());
    const auto grid = canvas.LinesOf(kGrid);
    ASSERT_EQ(5u, grid.size());
    const int bottom = grid.front().y1, top_line = grid.back().y1;
    // Both axes share the same grid, so the right one needs four steps as well: 1000 each gives
    // 4000 at the top, and 3000 lies at three quarters of the height.
    EXPECT_EQ(bottom - static_cast<int>(std::nearbyint(3000 / 4000.0 * (bottom - top_line))), line[1].second);
    const auto legend = canvas.TextsOf(11, 0x5a6477);
    ASSERT_GE(legend.size(), 2u);
    EXPECT_EQ("S0", legend[0]);
    EXPECT_EQ("S1" + std::string(" (oś prawa)"_w), legend[1]);
    std::vector<std::string> right_labels;
    for (const auto& t : canvas.texts)
        if (t.color == kTextLight && t.x > grid[0].x2) right_labels.push_back(t.text);
    EXPECT_EQ((std::vector<std::string>{"0", "1k", "2k", "3k", "4k"}), right_labels);
}

// The goal counts towards the axis range. The data alone reach 30, but the goal of 50 raises the
// top to 60, so its line stays within the plot.
TEST(ChartPng, GoalIsADashedLineAndALegendItem) {
    auto image = MakeImage(ckColumns, {{10, 20, 30}});
    image.has_goal = true;
    image.goal = 50;
    image.goal_label = "Cel";
    const auto canvas = Record(image);
    const auto dashes = canvas.LinesOf(kGoal);
    // The legend's swatch is one dash of 12 (the next would start at its end); the goal line runs
    // across the plot in dashes of 12 every 20 while one starts before the right edge.
    ASSERT_GE(dashes.size(), 2u);
    EXPECT_EQ(12, dashes[0].x2 - dashes[0].x1);
    const auto grid = canvas.LinesOf(kGrid);
    const int left = grid[0].x1, right_edge = grid[0].x2;
    // The first dash belongs to the legend; from the second on, the index gives the place of the
    // dash on the goal line.
    std::vector<RecordingCanvas::Stroke> across(dashes.begin() + 1, dashes.end());
    for (size_t k = 0; k < across.size(); ++k) {
        EXPECT_EQ(left + 20 * static_cast<int>(k), across[k].x1);
        // The last dash is cut off at the right edge rather than running out of the plot.
        EXPECT_EQ(std::min(across[k].x1 + 12, right_edge), across[k].x2);
        EXPECT_EQ(2, across[k].width);
    }
    // This is the width divided by 20 and rounded up, since a dash is drawn even if only its first
    // part fits. A width of 1216, for instance, takes 61 dashes.
    EXPECT_EQ(static_cast<size_t>((right_edge - left + 19) / 20), across.size());
    // Axis 0..60 in steps of 20.
    const int bottom = grid.front().y1, top = grid.back().y1;
    ASSERT_EQ(4u, grid.size());
    for (const auto& d : across) EXPECT_EQ(bottom - static_cast<int>(std::nearbyint(50 / 60.0 * (bottom - top))), d.y1);
    EXPECT_EQ((std::vector<std::string>{"S0", "Cel", "K0", "K1", "K2"}), canvas.TextsOf(11, 0x5a6477));
}

TEST(ChartPng, RoundLayoutSlicesAndLegend) {
    {
        SCOPED_TRACE("single slice");
        // A lone slice would start and end at the same point of the circle, so it is expected as a
        // full ellipse and not as a pie operation.
        const auto canvas = Record(MakeImage(ckPie, {{42}}));
        EXPECT_TRUE(canvas.pies.empty());
        ASSERT_EQ(1u, canvas.ellipses.size());
        const auto& e = canvas.ellipses[0];
        EXPECT_EQ(kBlue, e.fill);
        EXPECT_EQ(0xffffff, e.pen);
        EXPECT_EQ(e.x2 - e.x1, e.y2 - e.y1);
        // The width would allow a radius of 282 and the height only 244, so the height decides.
        EXPECT_EQ(2 * 244, e.x2 - e.x1);  // min(round(1280 x 0.22), 260 - 16)
    }
    {
        SCOPED_TRACE("halves and a sliver");
        auto image = MakeImage(ckPie, {{1000, 1000, 3}}, {"Jan", "Feb", "Mar"});
        image.category_colors[1] = 0x00ff00;
        const auto canvas = Record(image);
        ASSERT_EQ(2u, canvas.pies.size());  // 3 of 2003 is below 0.02 of a turn
        const auto& first = canvas.pies[0];
        EXPECT_EQ(first.cx, first.x3);  // starts at 12 o'clock
        EXPECT_EQ(first.cy - first.r, first.y3);
        EXPECT_EQ(kBlue, first.fill);
        EXPECT_EQ(0x00ff00, canvas.pies[1].fill);
        // Neighbouring slices share their boundary point exactly, which leaves no crack between
        // them from separate rounding.
        EXPECT_EQ(first.x4, canvas.pies[1].x3);
        EXPECT_EQ(3u, canvas.boxes.size());  // every legend row keeps its swatch
        // Byte 0xA0 is the no-break space that separates thousands. The shares are of 2003: 1000
        // is 49.9%, shown as 50%, and 3 is 0.15%, shown as 0%.
        EXPECT_EQ((std::vector<std::string>{"1" + std::string(1, '\xA0') + "000 (50%)",
                                            "1" + std::string(1, '\xA0') + "000 (50%)", "3 (0%)"}),
                  canvas.TextsOf(11, 0x0b1f55));
        EXPECT_EQ((std::vector<std::string>{"Jan", "Feb", "Mar"}), canvas.TextsOf(11, 0x5a6477));
    }
    {
        SCOPED_TRACE("more rows than fit");
        const auto canvas = Record(MakeImage(ckDonut, {std::vector<double>(20, 5)}));
        // (520 - 16) div 36 = 14 rows; the last tells of itself and the 6 after it.
        const auto values = canvas.TextsOf(11, 0x0b1f55);
        ASSERT_EQ(14u, values.size());
        // Thirteen rows show their categories and the fourteenth replaces the rest, so 20 - 13 = 7
        // are reported.
        EXPECT_EQ(std::string("… i 7 kolejnych"_w), values.back());
        EXPECT_EQ(13u, canvas.TextsOf(11, 0x5a6477).size());
        // The hole of the donut shows the sum of all 20 values, including those without a row of
        // their own.
        EXPECT_EQ((std::vector<std::string>{"100"}), canvas.TextsOf(14, 0x0b1f55));
        EXPECT_EQ((std::vector<std::string>{"razem"}), canvas.TextsOf(10, kTextLight));
    }
    {
        SCOPED_TRACE("nothing positive");
        const auto canvas = Record(MakeImage(ckPie, {{0, -5}}));
        EXPECT_TRUE(canvas.pies.empty());
        EXPECT_TRUE(canvas.ellipses.empty());
        // With no positive sum there is nothing to take a share of, so the legend gives the values
        // without percentages.
        EXPECT_EQ((std::vector<std::string>{"0", "-5"}), canvas.TextsOf(11, 0x0b1f55));
    }
}

TEST(ChartPng, FunnelBarRowsAndTracks) {
    std::vector<double> values;
    for (int i = 10; i >= 1; --i) values.push_back(i * 10);
    auto image = MakeImage(ckFunnelBar, {values});
    // The height grows with the number of rows: 310 here, so 620 in the layout.
    image.height = 26 * 10 + 50;
    const auto canvas = Record(image);
    const auto tracks = canvas.BoxesOf(kGrid);
    const auto bars = canvas.BoxesOf(kBlue);
    ASSERT_EQ(10u, tracks.size());
    ASSERT_EQ(10u, bars.size());
    // Rows of (620 - 16) div 10 = 60 from 8, bars of round(60 x 0.62) = 37 centred in them.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The 11 comes from centring a bar of 37 in a row of 60, with the remainder of 23 halved
        // and rounded down. The box itself is 35 high, 2 less than the bar's share.
        EXPECT_EQ(8 + i * 60 + 11, tracks[i].y1);
        EXPECT_EQ(tracks[i].y1 + 35, tracks[i].y2);
        EXPECT_EQ(tracks[i].x1, bars[i].x1);
        EXPECT_EQ(tracks[i].y1, bars[i].y1);
        EXPECT_EQ(tracks[0].x2, tracks[i].x2);
        // The largest value, 100, fills its whole track and the others are measured against it, so
        // the last bar takes a tenth.
        EXPECT_EQ(tracks[i].x1 + static_cast<int>(std::nearbyint((10 - i) / 10.0 * (tracks[i].x2 - tracks[i].x1))),
                  bars[i].x2);
    }
    // Labels at 16, the bars after the widest label (2 characters) and 32 pixels.
    EXPECT_EQ(20 + 32, tracks[0].x1);
    // ckBars draws the same without tracks.
    image.kind = ckBars;
    EXPECT_TRUE(Record(image).BoxesOf(kGrid).empty());
}

// The numbers are chosen to break arithmetic: NaN compares false with everything, and the distance
// from -1e308 to 1e308 is beyond the range of a double. The test asks that the layout finishes and
// still writes text.
TEST(ChartPng, HostileNumbersAndMissingEntriesDrawNothingWrong) {
    const std::vector<double> wild = {NAN, INFINITY, -1e308, 1e308};
    for (int kind : {ckColumns, ckStacked, ckLine, ckBars, ckPie}) {
        SCOPED_TRACE(kind);
        auto image = MakeImage(kind, {wild, {1, 2, 3, 4}});
        image.has_goal = true;
        image.goal = NAN;
        const auto canvas = Record(image);
        EXPECT_FALSE(canvas.texts.empty());
        // Arrays shorter than the lists read as null points.
        image.nulls.resize(1);
        image.values[0].resize(2);
        image.is_line.clear();
        image.category_colors.clear();
        EXPECT_FALSE(Record(image).texts.empty());
    }
}

TEST(ChartPng, CrowdedCategoryLabelsSkipAndFit) {
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) names.push_back("Kategoria" + std::to_string(i % 10));  // 10 characters
    const auto canvas = Record(MakeImage(ckColumns, {std::vector<double>(24, 1)}, names));
    const auto grid = canvas.LinesOf(kGrid);
    ASSERT_FALSE(grid.empty());
    // The slot is read back from the drawn grid, so the test does not depend on the width of the
    // axis labels.
    const int slot = (grid[0].x2 - grid[0].x1) / 24;
    // Each name is 100 pixels wide and needs 12 more as a gap. A slot of 49, for example, gives
    // 112 / 49 + 1 = 3, so every third category is labelled, 8 in all, with 139 pixels of room for
    // each.
    const int every = std::min(24, (100 + 12) / slot + 1);
    ASSERT_GT(every, 1);
    const auto labels = canvas.TextsOf(11, 0x5a6477);
    EXPECT_EQ(static_cast<size_t>((24 + every - 1) / every), labels.size());
    const int room = every <= 3 ? slot * every - 8 : slot * every - 12;
    for (const auto& l : labels) EXPECT_LE(10 * static_cast<int>(l.size()), std::max(room, 20));
}

// An image that is too small or has no categories or series is refused with false and leaves no
// file. This is separate from failures while drawing or writing, which raise EImageError.
TEST_F(ChartPngFiles, RejectsWhatCannotBeDrawn) {
    struct Case {
        const char* name;
        int width, height;
        bool categories, series, drawn;
    };
    const Case kCases[] = {
        {"49 wide", 49, 260, true, true, false},         {"49 high", 640, 49, true, true, false},
        {"no categories", 640, 260, false, true, false}, {"no series", 640, 260, true, false, false},
        {"50 x 50", 50, 50, true, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto image = MakeImage(ckColumns, {{1, 2}});
        image.width = c.width;
        image.height = c.height;
        if (!c.categories) image.categories.clear();
        if (!c.series) image.series.clear();
        const std::string path = (dir_.path / "chart.png").string();
        EXPECT_EQ(c.drawn, RenderChartPng(image, path));
        EXPECT_EQ(c.drawn, std::filesystem::exists(path));
        if (c.drawn) {
            const auto png = Decode(path);
            EXPECT_EQ(50, png.width);
            EXPECT_EQ(50, png.height);
        }
        // Each case uses the same path, so a file left by one would spoil the existence check of
        // the next.
        std::filesystem::remove(path);
    }
}

TEST_F(ChartPngFiles, EveryKindIsAnEightBitRgbPictureOfTheTargetSize) {
    const std::vector<std::string> months = {std::string("Styczeń"_w),  "Luty", "Marzec",
                                             std::string("Kwiecień"_w), "Maj",  "Czerwiec"};
    for (int kind = 0; kind <= 10; ++kind) {
        SCOPED_TRACE(kind);
        auto image = MakeImage(kind, {{120, 80, 45, 60, 20, 95}, {40, 60, 30, 20, 50, 10}}, months);
        image.width = 480;
        image.height = 240;
        if (kind == ckColumns) image.is_line[1] = true;
        // The goal is set just for columns and bars, where it also brings its caption with Polish
        // letters into the real font.
        image.has_goal = kind == ckColumns || kind == ckBars;
        image.goal = 100;
        image.goal_label = "Cel miesięczny"_w;
        const auto png = Decode(Render(image, "kind" + std::to_string(kind)));
        EXPECT_EQ(480, png.width);
        EXPECT_EQ(240, png.height);
        EXPECT_EQ(8, png.bit_depth);
        EXPECT_EQ(PNG_COLOR_TYPE_RGB, png.color_type);
        ASSERT_FALSE(png.pixels.empty());
        // Two opposite corners are checked for the white background.
        EXPECT_EQ(0xffffff, png.At(0, 0));
        EXPECT_EQ(0xffffff, png.At(479, 239));
        // Only pixels of exactly this colour count; edges blended with the background do not.
        const auto colored = std::count_if(png.pixels.begin(), png.pixels.end(), [](int p) { return p == kBlue; });
        EXPECT_GT(colored, 10) << "the first series' colour is drawn";
    }
}

TEST_F(ChartPngFiles, ColumnsAndGridLinesWhereTheLayoutPutsThem) {
    const int width = 600, height = 300;
    auto image = MakeImage(ckColumns, {{40, 80, 100}});
    image.width = width;
    image.height = height;
    const auto png = Decode(Render(image, "columns"));
    ASSERT_EQ(width, png.width);
    // Axis 0..100 in steps of 25 from 16 to 2H - 48 (double size); each line 2 pixels thick.
    const int top = 16, bottom = 2 * height - 48;
    // The layout's own formula in doubled coordinates; a row of the picture is half of it.
    auto Y = [&](double v) { return bottom - static_cast<int>(std::nearbyint(v / 100 * (bottom - top))); };
    std::set<int> line_rows;
    for (int k = 0; k <= 4; ++k) {
        line_rows.insert((Y(25 * k) - 1) / 2);
        line_rows.insert(Y(25 * k) / 2);
    }
    // Near the right edge of the plot no bar or text reaches: only the horizontal lines.
    const int x = width - 12;
    std::set<int> drawn_rows;
    for (int y = 0; y < height; ++y)
        if (png.At(x, y) != 0xffffff) drawn_rows.insert(y);
    EXPECT_EQ(line_rows, drawn_rows);
    // A row through 20 crosses three bars of the series colour, one through 60 two and one through
    // 90 one, all of one width and a slot apart.
    const auto low = RunsInRow(png, Y(20) / 2, kBlue);
    ASSERT_EQ(3u, low.size());
    EXPECT_EQ(2u, RunsInRow(png, Y(60) / 2, kBlue).size());
    EXPECT_EQ(1u, RunsInRow(png, Y(90) / 2, kBlue).size());
    const int bar_width = low[0].second - low[0].first;
    EXPECT_GT(bar_width, width / 6);
    for (const auto& run : low) EXPECT_NEAR(bar_width, run.second - run.first, 1);
    EXPECT_NEAR(low[1].first - low[0].first, low[2].first - low[1].first, 1);
    // Between the bars the plot is white.
    EXPECT_EQ(0xffffff, png.At((low[0].second + low[1].first) / 2, Y(20) / 2));
    // The value label is dark text just above the first bar.
    int dark = 0;
    for (int px = low[0].first; px <= low[0].second; ++px)
        for (int py = (Y(40) - 40) / 2; py < (Y(40) - 2) / 2; ++py)
            if ((png.At(px, py) & 0xff) < 0x90) ++dark;
    EXPECT_GT(dark, 3);
    // A row slightly higher must be empty again, which limits the height of the label. It also
    // misses the grid line of 50, which lies in rows 141 and 142.
    for (int px = low[0].first; px <= low[0].second; ++px) EXPECT_EQ(0xffffff, png.At(px, (Y(40) - 60) / 2));
}

TEST_F(ChartPngFiles, FunnelBarTracksAreGreyBehindEveryBar) {
    std::vector<double> values;
    for (int i = 10; i >= 1; --i) values.push_back(i * 10);
    auto image = MakeImage(ckFunnelBar, {values});
    image.height = 26 * 10 + 50;
    const auto png = Decode(Render(image, "funnelbar"));
    ASSERT_EQ(310, png.height);
    ASSERT_EQ(640, png.width);
    // Rows of 60 from 8 and bars of 35 drawn pixels from 19 into the row (double size).
    int track_end = -1;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The middle of the bar: 17 is half of its 35 drawn pixels, and the sum is halved for the
        // picture. Row 0 is read at 18.
        const int y = (8 + i * 60 + 11 + 17) / 2;
        const auto bar = RunsInRow(png, y, kBlue);
        const auto track = RunsInRow(png, y, kGrid);
        ASSERT_EQ(1u, bar.size());
        if (i == 0) {
            EXPECT_TRUE(track.empty());  // the longest bar covers its track
            track_end = bar[0].second;
            continue;
        }
        // The track goes on where the bar ends (the value text sits on it) up to the common end.
        ASSERT_FALSE(track.empty());
        // A pixel or two may be blended where the bar meets the track, and these match neither
        // colour.
        EXPECT_LE(track.front().first - bar[0].second, 2);
        // The value text can split the track into several runs, so the common end is looked for in
        // the last one.
        EXPECT_EQ(track_end, track.back().second);
    }
}

TEST_F(ChartPngFiles, PieSlicesRunClockwiseFromNoonAndDonutsAreHollow) {
    auto image = MakeImage(ckPie, {{1, 1}});
    const auto pie = Decode(Render(image, "pie"));
    // r = 244, centre (268, 260) at double size.
    const int cx = 134, cy = 130, d = 60;
    EXPECT_EQ(kBlue, pie.At(cx + d, cy));  // the first half is on the right
    EXPECT_EQ(kOrange, pie.At(cx - d, cy));
    EXPECT_EQ(kBlue, pie.At(cx + d, cy - d));
    EXPECT_EQ(kOrange, pie.At(cx - d, cy + d));
    EXPECT_EQ(0xffffff, pie.At(cx, cy - 122 - 6));  // outside the circle

    auto single = MakeImage(ckPie, {{42}});
    const auto full = Decode(Render(single, "pie-single"));
    // Thirteen points around the circle at radius 100 show that a lone slice has no gap or seam.
    for (double a = 0; a < 6.28; a += 0.5)
        EXPECT_EQ(kBlue, full.At(cx + static_cast<int>(std::lround(100 * std::cos(a))),
                                 cy + static_cast<int>(std::lround(100 * std::sin(a)))))
            << a;

    single.kind = ckDonut;
    const auto donut = Decode(Render(single, "donut"));
    EXPECT_EQ(kBlue, donut.At(cx + 100, cy));
    EXPECT_EQ(0xffffff, donut.At(cx + 60, cy));  // inside the hole, right of the total
}

// Each drawing has its own picture and context: threads drawing at once make the same files as one.
TEST_F(ChartPngFiles, ThreadsDrawAtOnceAlike) {
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<std::vector<double>> values = {{5, 9, 2, 7}, {3, 1, 4, 8}};
    const int kinds[] = {ckColumns, ckLine, ckBars, ckPie};
    const std::vector<std::string> names = {std::string("Łódź"_w), "B", "C", "D"};
    std::vector<std::string> expected;
    // The reference files are drawn one after another before any thread starts, and each is read
    // before the next one replaces it.
    for (int kind : kinds) expected.push_back(read(Render(MakeImage(kind, values, names), "one")));
    constexpr int kThreads = 4;
    // Sized before the threads start, so each thread appends to its own element and no lock is
    // needed.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int kind : kinds) {
                    // Each thread has its own file, so they share nothing but the input values and
                    // names, which they only read.
                    const std::string path = (dir_.path / ("t" + std::to_string(t) + ".png")).string();
                    if (RenderChartPng(MakeImage(kind, values, names), path)) got[t].push_back(read(path));
                }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        // A drawing that returns false inside a thread shows up here as a missing entry. The count
        // must be right before comparing, because the kind is derived from the position: entry 5
        // is the second round's line chart, expected[1].
        ASSERT_EQ(3u * 4u, got[t].size());
        for (size_t k = 0; k < got[t].size(); ++k) EXPECT_EQ(expected[k % 4], got[t][k]) << t << " " << k;
    }
}

// The expected face depends on the fonts installed on the machine, so the test looks for the
// Liberation file and otherwise expects DejaVu.
TEST(ChartPng, TheChartFaceStandsInForSegoeUi) {
    const std::string regular = ChartFontFamily(false);
    if (std::filesystem::exists("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf")) {
        EXPECT_EQ("Liberation Sans", regular);
        EXPECT_EQ("Liberation Sans", ChartFontFamily(true));
    } else {
        EXPECT_EQ("DejaVu Sans", regular);
    }
}

TEST(ChartPng, InstalledHookDrawsTheFile) {
    // The hook is global to the process. Clearing it first proves that the install call sets it,
    // and clearing it at the end keeps it from reaching other tests.
    Hooks().DashboardChartPngHook = nullptr;
    InstallChartPngHook();
    ASSERT_TRUE(Hooks().DashboardChartPngHook);
    test::TempDir dir("orvix-chart-hook");
    const std::string path = (dir.path / "hook.png").string();
    EXPECT_TRUE(Hooks().DashboardChartPngHook(MakeImage(ckBars, {{3, 4}}), path));
    EXPECT_EQ(640, Decode(path).width);
    // A default image has neither categories nor series, so the hook passes on the refusal as
    // false.
    EXPECT_FALSE(Hooks().DashboardChartPngHook(TDashboardChartImage(), path + "2"));
    Hooks().DashboardChartPngHook = nullptr;
}

TEST(ChartPng, DrawingAndFileErrorsRaise) {
    test::TempDir dir("orvix-chart-errors");
    // The folder does not exist, so the file cannot be created. The image itself is valid, which
    // is why this raises instead of returning false.
    EXPECT_THROW(RenderChartPng(MakeImage(ckColumns, {{1}}), (dir.path / "missing" / "c.png").string()), EImageError);
    auto wide = MakeImage(ckColumns, {{1}});
    // Doubled, the width is 40000, above cairo's limit of 32767 pixels a side for an image
    // surface.
    wide.width = 20000;  // twice that is more than cairo draws
    const std::string path = (dir.path / "wide.png").string();
    EXPECT_THROW(RenderChartPng(wide, path), EImageError);
    // A drawing that fails must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}
