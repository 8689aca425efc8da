// A chart picture of the e-mails beside a minimal cairo program: RenderChartPng of a column chart of
// 12 categories and 3 series (layout, text measuring, drawing at double size, halving, PNG file)
// beside plain cairo calls that draw the same boxes, lines and texts, halve the picture with cairo's
// bilinear filter (at exactly one half, the average of each 2 x 2 block) and write the PNG with
// cairo. The reference's operations are recorded once, outside the timing, from the same layout.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dashboards/mail/DashboardChartPng.h"
#include "platform/rtl/Win1250.h"

namespace {

using namespace orvix;
using namespace orvix::dashboards;

TDashboardChartImage Chart() {
    TDashboardChartImage image;
    image.kind = ckColumns;
    image.categories = {"Sty", "Lut", "Mar", "Kwi", "Maj", "Cze", "Lip", "Sie", "Wrz", "Paź"_wa, "Lis", "Gru"};
    image.series = {{"Sprzedaż 2024"_wa, 0x1f6fc5}, {"Sprzedaż 2025"_wa, 0xd9730d}, {"Plan", 0x12877f}};
    image.SetSize(3, 12);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 12; ++i) {
            image.values[j][i] = 12000 + 850.0 * ((i * 7 + j * 5) % 11) + 300.0 * j;
            image.nulls[j][i] = false;
        }
    return image;
}

// With ORVIX_KEEP_CHARTS set the two pictures stay in the temporary folder, to be compared.
void RemoveOutput(const std::string& path) {
    if (!std::getenv("ORVIX_KEEP_CHARTS")) std::filesystem::remove(path);
}

std::string OutputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".png"))
        .string();
}

// One drawing operation of the reference, in UTF-8 and cairo's own terms.
struct Op {
    enum Kind { kFont, kText, kBox, kLine } kind;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int color = 0, width = 0, size = 0;
    bool bold = false;
    std::string text;
};

// Records what the layout draws; measures text with cairo's toy face of the same family.
class Recorder : public TChartCanvas {
public:
    Recorder() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), cr_(cairo_create(surface_)) {}
    ~Recorder() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    void SetChartFont(int size, int color, bool bold) override {
        cairo_select_font_face(cr_, ChartFontFamily(bold).c_str(), CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, 2 * size);
        cairo_font_extents(cr_, &font_);
        ops.push_back({Op::kFont, 0, 0, 0, 0, color, 0, size, bold, {}});
    }
    int TextWidth(const AnsiString& text) override {
        cairo_text_extents_t e;
        cairo_text_extents(cr_, Win1250ToUtf8(text).c_str(), &e);
        return static_cast<int>(e.x_advance + 0.5);
    }
    int TextHeight() override { return static_cast<int>(font_.ascent + font_.descent + 0.5); }
    void TextOut(int x, int y, const AnsiString& text) override {
        ops.push_back({Op::kText, double(x), y + font_.ascent, 0, 0, 0, 0, 0, false, Win1250ToUtf8(text)});
    }
    void FillBox(int x1, int y1, int x2, int y2, int color) override {
        ops.push_back({Op::kBox,
                       double(x1),
                       double(y1),
                       double(std::max(x2, x1 + 1)),
                       double(std::max(y2, y1 + 1)),
                       color,
                       0,
                       0,
                       false,
                       {}});
    }
    void Line(int x1, int y1, int x2, int y2, int color, int width) override {
        ops.push_back({Op::kLine, double(x1), double(y1), double(x2), double(y2), color, width, 0, false, {}});
    }
    void Polyline(const std::vector<std::pair<int, int>>& points, int color, int width) override {
        for (size_t i = 1; i < points.size(); ++i)
            Line(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second, color, width);
    }
    void Ellipse(int, int, int, int, int, int, int) override {}  // a column chart has none
    void Pie(int, int, int, int, int, int, int, int, int, int) override {}

    std::vector<Op> ops;

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    cairo_font_extents_t font_{};
};

void SetColor(cairo_t* cr, int color) {
    cairo_set_source_rgb(cr, ((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0, (color & 0xff) / 255.0);
}

// The minimal cairo program: the recorded operations, halved, written.
void DrawWithCairo(const std::vector<Op>& ops, int width, int height, const std::string& path) {
    cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * width, 2 * height);
    cairo_t* cr = cairo_create(big);
    SetColor(cr, 0xffffff);
    cairo_paint(cr);
    int text_color = 0;
    for (const Op& op : ops) {
        switch (op.kind) {
            case Op::kFont:
                cairo_select_font_face(cr, ChartFontFamily(op.bold).c_str(), CAIRO_FONT_SLANT_NORMAL,
                                       op.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, 2 * op.size);
                text_color = op.color;
                break;
            case Op::kText:
                SetColor(cr, text_color);
                cairo_move_to(cr, op.x1, op.y1);
                cairo_show_text(cr, op.text.c_str());
                cairo_new_path(cr);
                break;
            case Op::kBox:
                SetColor(cr, op.color);
                cairo_rectangle(cr, op.x1, op.y1, op.x2 - op.x1, op.y2 - op.y1);
                cairo_fill(cr);
                break;
            case Op::kLine:
                SetColor(cr, op.color);
                cairo_set_line_width(cr, op.width);
                cairo_move_to(cr, op.x1, op.y1);
                cairo_line_to(cr, op.x2, op.y2);
                cairo_stroke(cr);
                break;
        }
    }
    cairo_destroy(cr);
    cairo_surface_t* half = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cr = cairo_create(half);
    cairo_scale(cr, 0.5, 0.5);
    cairo_set_source_surface(cr, big, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(half, path.c_str());
    cairo_surface_destroy(half);
    cairo_surface_destroy(big);
}

void BM_RenderChartPng_Columns12x3(benchmark::State& state) {
    const TDashboardChartImage image = Chart();
    const std::string path = OutputPath("orvix-chart-ours");
    for (auto _ : state) benchmark::DoNotOptimize(RenderChartPng(image, path));
    RemoveOutput(path);
}
BENCHMARK(BM_RenderChartPng_Columns12x3)->Unit(benchmark::kMillisecond);

void BM_CairoChartPng_Columns12x3(benchmark::State& state) {
    const TDashboardChartImage image = Chart();
    Recorder recorder;
    PaintChart(image, recorder);
    const std::string path = OutputPath("orvix-chart-cairo");
    for (auto _ : state) DrawWithCairo(recorder.ops, image.width, image.height, path);
    RemoveOutput(path);
}
BENCHMARK(BM_CairoChartPng_Columns12x3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
