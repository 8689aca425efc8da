/*
 * Draws a chart at twice its size through an abstract canvas, then averages it down to a PNG,
 * which smooths edges and text. RenderChartPng checks the input, makes the cairo canvas, lets
 * ChartPainter pick a layout by chart kind and draw, and saves the halved picture. The painter
 * works in doubled pixels and sees just the canvas interface, so PaintChart can serve another
 * canvas. Text is measured and drawn in the font set last, so SetChartFont has to come before
 * measuring. Font faces are shared by the whole process and made at first use.
 */
#include "dashboards/mail/DashboardChartPng.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dashboards/format/DashFormat.h"
#include "dashboards/model/DashboardDefU.h"
#include "platform/image/Bitmap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

// Every cell starts as null with the value 0, so a caller must clear the null flag as well as
// store the value, or nothing is drawn for it. The colour -1 means the category has none of its
// own. Negative counts are taken as 0, and earlier contents are dropped.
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

// Drops characters from the end until the rest and an ellipsis fit: "abcd" tries "abc", "ab" and
// "a", each with the ellipsis. One character stays even when that is still too wide, so the result
// may exceed max_width.
AnsiString FitText(const AnsiString& text, int max_width, const std::function<int(const AnsiString&)>& width_of) {
    // The ellipsis of Windows-1250 is one byte, like each character of the text, so cutting by
    // bytes cannot split a character.
    constexpr char kEllipsis = '\x85';
    if (text.size() <= 1 || width_of(text) <= max_width) return text;
    std::string cut;
    for (size_t length = text.size() - 1;; --length) {
        cut.assign(text.substr(0, length));
        cut += kEllipsis;
        if (length == 1 || width_of(cut) <= max_width) return cut;
    }
}

namespace {

// Colours here are 0xRRGGBB, with red in the high byte, as SetColor takes them apart; the bitmap
// of Halve has red in the low byte.
constexpr int kTextDark = 0x0b1f55;
constexpr int kTextMid = 0x5a6477;
constexpr int kTextLight = 0x8a94a6;
constexpr int kGrid = 0xe6ebf2;
constexpr int kGoal = 0xb3261e;
constexpr int kWhite = 0xffffff;
constexpr int kPalette[6] = {0x1f6fc5, 0xd9730d, 0x12877f, 0x7b4fc9, 0xc2477f, 0x7d8a1f};

// Nearest integer, ties to the even neighbour; kept within a range that any drawing survives.
int Round(double x) {
    // NaN is the one value that differs from itself. Clamp would let it through, and converting it
    // to int is undefined.
    if (!(x == x)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(x, -1e9, 1e9)));
}

// The chart face in a fontconfig configuration of our own (the system's plus the alias file), so
// the alias changes nothing for the rest of the process. Made once; cairo's faces are shared safely
// between threads, each drawing has its own context.
class ChartFaces {
public:
    static const ChartFaces& Get() {
        // The language has a local static built once even when several threads arrive together.
        // The faces are never released; they live as long as the process.
        static const ChartFaces faces;
        return faces;
    }
    cairo_font_face_t* Face(bool bold) const { return bold ? bold_ : regular_; }
    const std::string& Family(bool bold) const { return bold ? bold_family_ : regular_family_; }

private:
    ChartFaces() {
        FcConfig* config = FcInitLoadConfigAndFonts();
        static const char kAliases[] =
#include "dashboards/mail/ChartFonts.inc"
            ;
        // The aliases must be in the configuration before the two matches below, which resolve the
        // family through them.
        if (config) FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue);
        regular_ = Match(config, false, regular_family_);
        bold_ = Match(config, true, bold_family_);
        if (config) FcConfigDestroy(config);
    }

    // Returns a face for the weight and stores the family really found, which may differ from the
    // one asked for. The family stays empty when nothing matched.
    static cairo_font_face_t* Match(FcConfig* config, bool bold, std::string& family) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Segoe UI"));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        // Substitution applies the alias rules and then fills in defaults; fontconfig needs both
        // before a match. With a null configuration the rules of the current one apply and the
        // match is skipped.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = config ? FcFontMatch(config, pattern, &result) : nullptr;
        // Without any face fontconfig matches nothing; cairo's own fallback then draws the text.
        cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match ? match : pattern);
        // The name belongs to the match, so it is copied into family before the match is
        // destroyed.
        FcChar8* name = nullptr;
        if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = reinterpret_cast<const char*>(name);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return face;
    }

    cairo_font_face_t* regular_ = nullptr;
    cairo_font_face_t* bold_ = nullptr;
    std::string regular_family_, bold_family_;
};

// The drawing of one chart: a white RGB picture of its own and one cairo context, freed with it.
class CairoChartCanvas final : public TChartCanvas {
public:
    CairoChartCanvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {
        // cairo_create returns an object even on failure and takes over the surface's error, so
        // the context's status names the reason in both cases. A throwing constructor gets no
        // destructor call, hence the explicit Free.
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            const std::string reason = cairo_status_to_string(cairo_status(cr_));
            Free();
            throw EImageError("Cannot draw a chart of " + IntToStr(width) + " x " + IntToStr(height) + ": " + reason);
        }
        // A new image surface starts as zeros, which is black in this format.
        SetColor(kWhite);
        cairo_paint(cr_);
    }
    ~CairoChartCanvas() override { Free(); }
    CairoChartCanvas(const CairoChartCanvas&) = delete;
    CairoChartCanvas& operator=(const CairoChartCanvas&) = delete;

    // Sizes are given for the finished picture and doubled here: 11 becomes 22 on the canvas. The
    // ascent and height are kept for TextOut and TextHeight, so those follow the font set last.
    void SetChartFont(int size, int color, bool bold) override {
        cairo_set_font_face(cr_, ChartFaces::Get().Face(bold));
        cairo_set_font_size(cr_, 2 * size);
        cairo_font_extents_t extents;
        cairo_font_extents(cr_, &extents);
        ascent_ = extents.ascent;
        text_height_ = Round(extents.ascent + extents.descent);
        font_color_ = color;
    }
    int TextWidth(const AnsiString& text) override {
        if (text.empty()) return 0;
        const Utf8String utf8 = Win1250ToUtf8(text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, utf8.c_str(), &extents);
        // The advance, not the inked width: it counts the space around the letters and trailing
        // blanks, so texts line up when placed by it.
        return Round(extents.x_advance);
    }
    int TextHeight() override { return text_height_; }
    void TextOut(int x, int y, const AnsiString& text) override {
        if (text.empty()) return;
        const Utf8String utf8 = Win1250ToUtf8(text);
        SetColor(font_color_);
        // Callers give the top of the text while cairo wants the baseline, so the ascent is added.
        cairo_move_to(cr_, x, y + ascent_);
        cairo_show_text(cr_, utf8.c_str());
        // Showing text leaves a current point behind it; a following arc would be joined to that
        // point by a line.
        cairo_new_path(cr_);
    }
    void FillBox(int x1, int y1, int x2, int y2, int color) override {
        SetColor(color);
        // A box is at least one pixel wide and high, even with reversed corners: x1 = 10 and x2 =
        // 8 fills 10 to 11. Callers that want nothing drawn must not call it.
        cairo_rectangle(cr_, x1, y1, std::max(x2, x1 + 1) - x1, std::max(y2, y1 + 1) - y1);
        cairo_fill(cr_);
    }
    void Line(int x1, int y1, int x2, int y2, int color, int width) override {
        SetColor(color);
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cr_, x1, y1);
        cairo_line_to(cr_, x2, y2);
        cairo_stroke(cr_);
    }
    // A joined line with round ends, as a wide pen draws it.
    void Polyline(const std::vector<std::pair<int, int>>& points, int color, int width) override {
        // A single point draws no line; in AxisLayout its round marker is what shows it.
        if (points.size() < 2) return;
        SetColor(color);
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr_, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].first, points[i].second);
        cairo_stroke(cr_);
    }
    void Ellipse(int x1, int y1, int x2, int y2, int fill, int pen, int pen_width) override {
        if (x2 <= x1 || y2 <= y1) return;  // a flat box would leave the context in an error state
        // The unit circle is scaled to the box just for the path. The scale is undone before the
        // stroke, or the outline would be scaled too and thicker along the longer axis.
        cairo_save(cr_);
        cairo_translate(cr_, (x1 + x2) / 2.0, (y1 + y2) / 2.0);
        cairo_scale(cr_, (x2 - x1) / 2.0, (y2 - y1) / 2.0);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr_);
        FillAndOutline(fill, pen, pen_width);
    }
    // The slice runs clockwise on the screen from (x3, y3) to (x4, y4), because y grows downward.
    // An end at or before the start gets a full turn added: from 170 to -170 degrees becomes 170
    // to 190, a slice of 20. Equal ends therefore give a whole circle.
    void Pie(int cx, int cy, int r, int x3, int y3, int x4, int y4, int fill, int pen, int pen_width) override {
        const double from = std::atan2(y3 - cy, x3 - cx);
        double to = std::atan2(y4 - cy, x4 - cx);
        if (to <= from) to += 2 * std::numbers::pi;
        cairo_move_to(cr_, cx, cy);
        cairo_arc(cr_, cx, cy, r, from, to);
        cairo_close_path(cr_);
        FillAndOutline(fill, pen, pen_width);
    }

    // The picture halved by the exact average of each 2 x 2 block.
    TBitmap Halve() {
        // A cairo context keeps its first error and ignores later drawing, so this one test covers
        // everything drawn before it.
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
            throw EImageError(std::string("Cannot draw a chart: ") + cairo_status_to_string(cairo_status(cr_)));
        // Pending drawing has to reach the memory before the pixels are read directly.
        cairo_surface_flush(surface_);
        const int width = cairo_image_surface_get_width(surface_) / 2;
        const int height = cairo_image_surface_get_height(surface_) / 2;
        const int stride = cairo_image_surface_get_stride(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        TBitmap out(width, height);
        for (int y = 0; y < height; ++y) {
            // The stride is in bytes and may exceed the width's four bytes per pixel, so rows are
            // found on the byte pointer before the cast.
            const auto* row0 = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(2 * y) * stride);
            const auto* row1 = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(2 * y + 1) * stride);
            uint32_t* target = out.ScanLine(y);
            for (int x = 0; x < width; ++x) {
                const uint32_t a = row0[2 * x], b = row0[2 * x + 1], c = row1[2 * x], d = row1[2 * x + 1];
                // Channels of 0x00RRGGBB summed two at a time: red and blue apart in one word, green
                // in the other, with room for the carries.
                const uint32_t rb = (a & 0xff00ff) + (b & 0xff00ff) + (c & 0xff00ff) + (d & 0xff00ff) + 0x020002;
                const uint32_t g = (a & 0x00ff00) + (b & 0x00ff00) + (c & 0x00ff00) + (d & 0x00ff00) + 0x000200;
                // Each shift is the channel's own place plus 2 for the division by 4: red 16 + 2,
                // blue 0 + 2, green 8 + 2.
                const uint32_t red = (rb >> 18) & 0xff, blue = (rb >> 2) & 0xff, green = (g >> 10) & 0xff;
                target[x] = (blue << 16) | (green << 8) | red;  // TBitmap keeps $00BBGGRR
            }
        }
        return out;
    }

private:
    void SetColor(int color) {
        cairo_set_source_rgb(cr_, ((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0,
                             (color & 0xff) / 255.0);
    }
    // The fill keeps the path so that the stroke can use it again. The outline comes second and
    // covers the fill with the inner half of its width.
    void FillAndOutline(int fill, int pen, int pen_width) {
        SetColor(fill);
        cairo_fill_preserve(cr_);
        SetColor(pen);
        cairo_set_line_width(cr_, pen_width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr_);
    }
    // The constructor's failure path and the destructor share this; cleared pointers make a
    // repeated call do nothing.
    void Free() {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
        cr_ = nullptr;
        surface_ = nullptr;
    }

    cairo_surface_t* surface_;
    cairo_t* cr_;
    double ascent_ = 0;
    int text_height_ = 0;
    int font_color_ = 0;
};

// The drawing of one image on its canvas at twice its size.
class ChartPainter {
public:
    // Image and canvas are held by reference and must outlive the painter. A goal that is infinite
    // or NaN counts as no goal, since it would spoil the scale of the axis.
    ChartPainter(const TDashboardChartImage& image, TChartCanvas& canvas)
        : im_(image),
          c_(canvas),
          w2_(2 * image.width),
          h2_(2 * image.height),
          n_(static_cast<int>(image.categories.size())),
          s_(static_cast<int>(image.series.size())),
          has_goal_(image.has_goal && std::isfinite(image.goal)) {}

    void Paint() {
        // The layouts divide by the number of categories and read series 0, so empty lists must
        // stop here; PaintChart can be called without the checks of RenderChartPng.
        if (n_ == 0 || s_ == 0) return;
        switch (im_.kind) {
            case ckBars:
            case ckFunnel:
            case ckFunnelBar:
                BarLayout();
                break;
            case ckPie:
            case ckDonut:
                RoundLayout();
                break;
            default:
                AxisLayout();
        }
    }

private:
    // Missing entries (arrays not sized to the lists) read as null, 0 and unset.
    bool IsNull(int j, int i) const {
        // NaN and infinite values count as null too, so they reach neither the scales nor the
        // coordinates. Value alone does not tell a missing entry from a real 0.
        return j >= static_cast<int>(im_.nulls.size()) || i >= static_cast<int>(im_.nulls[j].size()) ||
               im_.nulls[j][i] || !std::isfinite(Value(j, i));
    }
    double Value(int j, int i) const {
        if (j >= static_cast<int>(im_.values.size()) || i >= static_cast<int>(im_.values[j].size())) return 0;
        return im_.values[j][i];
    }
    bool Flag(const std::vector<bool>& flags, int j) const { return j < static_cast<int>(flags.size()) && flags[j]; }
    bool IsLine(int j) const { return Flag(im_.is_line, j); }
    bool IsRight(int j) const { return Flag(im_.is_right, j); }
    int CategoryColor(int i) const {
        return i < static_cast<int>(im_.category_colors.size()) ? im_.category_colors[i] : -1;
    }
    // The series colour, or with one series the category's own colour when it has one.
    int BarColor(int j, int i) const {
        if (s_ == 1 && CategoryColor(i) != -1) return CategoryColor(i);
        return im_.series[j].color;
    }
    std::string ValueText(double v) const { return FormatFloatAs(im_.format, true, v); }
    AnsiString Fit(const AnsiString& text, int max_width) {
        return FitText(text, max_width, [this](const AnsiString& t) { return c_.TextWidth(t); });
    }
    // Dashes of 12 pixels every 20 from x1; the last one ends at x2.
    void DashedLine(int x1, int x2, int y, int color) {
        // From 0 to 50 the dashes are 0-12, 20-32 and 40-50.
        for (int x = x1; x < x2; x += 20) c_.Line(x, y, std::min(x + 12, x2), y, color, 2);
    }

    // Draws the legend from y0 and returns the height it took, 36 for one line and 32 more for
    // each further one, which the layouts add to their top. It leaves its own font set, so callers
    // set theirs afterwards.
    int ChartLegend(int x0, bool has_goal, int x_limit, int y0) {
        c_.SetChartFont(11, kTextMid, false);
        const bool any_right = std::any_of(im_.is_right.begin(), im_.is_right.end(), [](bool b) { return b; });
        int x = x0, y = y0;
        auto item = [&](const std::string& caption, auto&& swatch) {
            const std::string text = Fit(caption, 400);
            // 28 pixels go to the swatch and its gap, and 28 separate the text from the next item.
            const int item_width = c_.TextWidth(text) + 20 + 36;
            // The second condition keeps an item wider than the whole line from leaving an empty
            // line above it.
            if (x + item_width > x_limit && x > x0) {
                x = x0;
                y += 32;
            }
            // Called after the wrap: the swatches capture y by reference and so land on the new
            // line.
            swatch(x);
            c_.TextOut(x + 28, y, text);
            x += item_width;
        };
        for (int j = 0; j < s_; ++j) {
            const auto& series = im_.series[j];
            const std::string caption =
                any_right && IsRight(j) ? series.caption + std::string(" (oś prawa)"_w) : series.caption;
            const bool line = IsLine(j) || im_.kind == ckLine;
            item(caption, [&](int at) {
                if (line)
                    c_.FillBox(at, y + 12, at + 20, y + 16, series.color);
                else
                    c_.FillBox(at, y + 4, at + 20, y + 24, series.color);
            });
        }
        if (has_goal) item(im_.goal_label, [&](int at) { DashedLine(at, at + 20, y + 14, kGoal); });
        return y - y0 + 36;
    }

    // Columns, lines, stacked, 100% stacked and radar.
    void AxisLayout() {
        const bool stacked = im_.kind == ckStacked || im_.kind == ckStacked100;
        const bool full = im_.kind == ckStacked100;
        const bool line = im_.kind == ckLine;
        bool overlay = false, right = false;
        // Bars share the width of a category, so series drawn as lines are not counted; bars on
        // the right axis are.
        int bar_series = s_;
        if (!stacked && !line) {
            bar_series = 0;
            for (int j = 0; j < s_; ++j) {
                overlay = overlay || IsLine(j) || IsRight(j);
                right = right || IsRight(j);
                if (!IsLine(j)) ++bar_series;
            }
        }

        // Both bounds start at 0, so the axis always includes zero. In a stack, positive and
        // negative values pile up apart: 5, -3 and 2 need a range from -3 to 7. Series of the
        // right axis are kept out of the left range.
        double max = 0, min = 0, right_max = 0;
        for (int i = 0; i < n_; ++i) {
            double positive = 0, negative = 0;
            for (int j = 0; j < s_; ++j) {
                if (IsNull(j, i)) continue;
                const double v = Value(j, i);
                if (stacked) {
                    (v >= 0 ? positive : negative) += v;
                } else if (right && IsRight(j)) {
                    right_max = std::max(right_max, v);
                } else {
                    max = std::max(max, v);
                    min = std::min(min, v);
                }
            }
            if (stacked) {
                max = std::max(max, positive);
                min = std::min(min, negative);
            }
        }
        if (full) {
            min = 0;
            max = 100;
        }
        // A goal above the data stretches the axis so that its line fits.
        if (has_goal_) max = std::max(max, im_.goal);
        // With nothing but zeros or nulls the axis runs from 0 to 1, which avoids a step and a
        // division of zero.
        if (max <= min) max = min + 1;

        // Aims at about four intervals: a range of 0 to 87 asks for 21.75, gets the step 25 and
        // ends at 100 with four ticks.
        const double step = NiceAxisStep((max - min) / 4);
        // A bound that is a multiple of the step up to rounding noise keeps its tick.
        min = std::floor(min / step + 1e-9) * step;
        max = std::ceil(max / step - 1e-9) * step;
        const int ticks = std::max(1, Round((max - min) / step));
        double right_step = 0;
        if (right) {
            if (!(right_max > 0)) right_max = 1;
            // The right axis gets as many ticks as the left, so the same grid lines serve both:
            // 130 over 4 ticks asks for 32.5, gets 50 and ends at 200.
            right_step = NiceAxisStep(right_max / ticks);
            right_max = ticks * right_step;
        }

        int top = 16;
        if (s_ >= 2 || has_goal_) top += ChartLegend(16, has_goal_, w2_ - 16, 8);

        auto axis_label = [&](double v) { return full ? IntToStr(Round(v)) + "%" : FormatAxisNumber(v); };
        // The legend has changed the font, and the label widths below decide where the plot
        // begins.
        c_.SetChartFont(11, kTextLight, false);
        std::vector<double> levels;
        // Each level is computed from min, so errors do not add up; the half step of slack keeps
        // the top level despite rounding.
        for (int k = 0; min + k * step <= max + step / 2; ++k) levels.push_back(min + k * step);
        int widest = 0;
        for (double v : levels) widest = std::max(widest, c_.TextWidth(axis_label(v)));
        // Twelve pixels are left on each side of the widest label.
        const int left = widest + 24;
        int right_edge = w2_ - 20;
        if (right) {
            int widest_right = 0;
            for (int k = 0; k <= ticks; ++k)
                widest_right = std::max(widest_right, c_.TextWidth(FormatAxisNumber(k * right_step)));
            right_edge = w2_ - widest_right - 24;
        }
        const int bottom = h2_ - 48;
        const int plot = bottom - top;
        // Turns a value into a height on the canvas: with min 0, max 100, bottom 550 and plot 500,
        // the value 25 lies at 425. Yr does the same on the right axis, which starts at 0, and
        // falls back to Y for other series.
        auto Y = [&](double v) { return bottom - Round((v - min) / (max - min) * plot); };
        auto Yr = [&](int j, double v) { return right && IsRight(j) ? bottom - Round(v / right_max * plot) : Y(v); };
        if (n_ == 0) return;

        const int text_height = c_.TextHeight();
        for (double v : levels) {
            c_.Line(left, Y(v), right_edge, Y(v), kGrid, 2);
            const std::string label = axis_label(v);
            c_.TextOut(left - c_.TextWidth(label) - 12, Y(v) - text_height / 2, label);
        }
        if (right) {
            for (int k = 0; k <= ticks; ++k) {
                const int y = bottom - Round(k * right_step / right_max * plot);
                c_.TextOut(right_edge + 12, y - text_height / 2, FormatAxisNumber(k * right_step));
            }
        }

        const int slot = std::max(1, (right_edge - left) / n_);
        auto CX = [&](int i) { return left + i * slot + slot / 2; };

        c_.SetChartFont(11, kTextMid, false);
        int label_width = 0;
        for (const auto& category : im_.categories) label_width = std::max(label_width, c_.TextWidth(category));
        // Shows every n-th label when they do not all fit: a width of 90 in slots of 40 gives 102
        // / 40 + 1 = 3, so each third label is drawn with 112 pixels of room.
        const int every = label_width + 12 > slot ? std::min(n_, (label_width + 12) / slot + 1) : 1;
        const int room = every <= 3 ? slot * every - 8 : slot * every - 12;
        for (int i = 0; i < n_; i += every) {
            const std::string label = Fit(im_.categories[i], room);
            c_.TextOut(CX(i) - c_.TextWidth(label) / 2, bottom + 12, label);
        }

        // Draws one series as separate runs, a null ending the run, so gaps are not bridged. For
        // 1, 2, null, 4 the line joins the first two, and the last value shows as a marker alone.
        auto draw_line = [&](int j, bool right_axis) {
            std::vector<std::pair<int, int>> run;
            auto flush = [&] {
                c_.Polyline(run, im_.series[j].color, 4);
                run.clear();
            };
            for (int i = 0; i < n_; ++i) {
                if (IsNull(j, i)) {
                    flush();
                    continue;
                }
                run.emplace_back(CX(i), right_axis ? Yr(j, Value(j, i)) : Y(Value(j, i)));
            }
            flush();
            // From 32 categories on, markers are left out, so a value standing between two nulls
            // is not visible.
            if (n_ >= 32) return;
            for (int i = 0; i < n_; ++i) {
                if (IsNull(j, i)) continue;
                // Markers come after the lines, so their white middle covers the line beneath.
                const int x = CX(i), y = right_axis ? Yr(j, Value(j, i)) : Y(Value(j, i));
                c_.Ellipse(x - 6, y - 6, x + 7, y + 7, kWhite, im_.series[j].color, 4);
            }
        };

        if (line) {
            for (int j = 0; j < s_; ++j) draw_line(j, false);
        } else {
            const int group_width = std::max(Round(slot * 0.7), 2);
            // A slot of 100 gives a group of 70, so two series get bars of 35; a stack uses the
            // whole group.
            const int bar_width = stacked || bar_series == 0 ? group_width : std::max(1, group_width / bar_series);
            const bool value_labels = s_ == 1 && !stacked && n_ < 13;
            for (int i = 0; i < n_; ++i) {
                double total = 0;
                // Shares are taken of the sum of absolute values: 3 and -1 become 75 and 25
                // percent. They are never negative, which agrees with the axis starting at 0.
                if (full)
                    for (int j = 0; j < s_; ++j)
                        if (!IsNull(j, i)) total += std::fabs(Value(j, i));
                double positive = 0, negative = 0;
                int bar_index = -1;
                for (int j = 0; j < s_; ++j) {
                    if (IsLine(j)) continue;
                    // Counted before the null test, so a missing bar leaves its place empty and
                    // the other series keep theirs in each category.
                    ++bar_index;
                    if (IsNull(j, i)) continue;
                    double v = Value(j, i);
                    if (full) v = total > 0 ? std::fabs(v) / total * 100 : 0;
                    const int color = BarColor(j, i);
                    if (stacked) {
                        const int x = CX(i) - bar_width / 2;
                        if (v >= 0) {
                            // The 2 pixels taken off the lower edge separate this part from the
                            // one below. A part thinner than that still shows as one pixel,
                            // through the minimum of FillBox.
                            c_.FillBox(x, Y(positive + v), x + bar_width, Y(positive) - 2, color);
                            positive += v;
                        } else {
                            c_.FillBox(x, Y(negative) + 2, x + bar_width, Y(negative + v), color);
                            negative += v;
                        }
                    } else {
                        const int x = CX(i) + bar_index * bar_width - group_width / 2;
                        // Bars stand on the zero of their own axis; the min and max put the
                        // corners in order for negative values, which hang down.
                        const int y_value = Yr(j, v), y_zero = Yr(j, 0);
                        c_.FillBox(x + 2, std::min(y_value, y_zero), x + bar_width - 2, std::max(y_value, y_zero),
                                   color);
                    }
                    if (value_labels) {
                        c_.SetChartFont(10, kTextDark, false);
                        const std::string text = ValueText(v);
                        const int width = c_.TextWidth(text);
                        // A text wider than its slot is left out so that it does not run into its
                        // neighbours. For negative values it stands above the zero line, and it
                        // does not rise above the plot.
                        if (width <= slot)
                            c_.TextOut(CX(i) - width / 2, std::max(top, Y(std::max(v, 0.0)) - c_.TextHeight() - 4),
                                       text);
                    }
                }
            }
            // Lines are drawn after all bars, or the bars of later categories would cover them.
            if (overlay)
                for (int j = 0; j < s_; ++j)
                    if (IsLine(j)) draw_line(j, true);
        }

        // The zero line comes after the bars to stay visible over their feet; the goal lies on top
        // of everything.
        c_.Line(left, Y(0), right_edge, Y(0), kTextLight, 2);
        if (has_goal_) DashedLine(left, right_edge, Y(im_.goal), kGoal);
    }

    // Horizontal bars and both funnels.
    void BarLayout() {
        int top = 8;
        if (s_ > 1 || has_goal_) top += ChartLegend(16, has_goal_, w2_ - 16, 8);

        // The scale starts at 0 and looks at positive values; with none, max becomes 1, so the
        // divisions below hold.
        double max = 0;
        for (int j = 0; j < s_; ++j)
            for (int i = 0; i < n_; ++i)
                if (!IsNull(j, i)) max = std::max(max, Value(j, i));
        if (has_goal_) max = std::max(max, im_.goal);
        if (max <= 0) max = 1;

        c_.SetChartFont(11, kTextMid, false);
        int label_width = 0;
        for (const auto& category : im_.categories) label_width = std::max(label_width, c_.TextWidth(category));
        label_width = std::min(label_width, Round(w2_ * 0.35));
        // Values are measured in bold, the font a single series is drawn in, so the room reserved
        // at the right matches what is drawn.
        c_.SetChartFont(11, kTextDark, true);
        int value_width = 0;
        for (int j = 0; j < s_; ++j)
            for (int i = 0; i < n_; ++i)
                if (!IsNull(j, i)) value_width = std::max(value_width, c_.TextWidth(ValueText(Value(j, i))));

        const int bar_start = label_width + 32;
        // Leaves 12 pixels before the value and 16 after the widest one, but keeps at least 40 for
        // the bars when labels and values take the whole width.
        const int bar_end = std::max(w2_ - value_width - 28, bar_start + 40);
        const int row_height = std::max(8, (h2_ - top - 8) / n_);
        // The bars of one category share 62 percent of the row: a row of 100 with two series gives
        // 31 each, and never less than 4.
        const int bar_height = std::max(Round(row_height * 0.62) / std::max(1, s_), 4);

        for (int i = 0; i < n_; ++i) {
            const int row_top = top + i * row_height;
            c_.SetChartFont(11, kTextMid, false);
            c_.TextOut(16, row_top + (row_height - c_.TextHeight()) / 2, Fit(im_.categories[i], label_width));
            int y = row_top + (row_height - bar_height * s_) / 2;
            for (int j = 0; j < s_; ++j, y += bar_height) {
                // The grey track has the full length and is drawn before the null test, so a null
                // row shows it without a value.
                if (im_.kind == ckFunnelBar) c_.FillBox(bar_start, y, bar_end, y + bar_height - 2, kGrid);
                const bool is_null = IsNull(j, i);
                const double v = Value(j, i);
                const int end = Round(std::max(v, 0.0) / max * (bar_end - bar_start)) + bar_start;
                // Zero and negative values must skip the box, which would otherwise be one pixel
                // wide; their text still appears beside the start of the bar.
                if (v > 0 && !is_null) c_.FillBox(bar_start, y, end, y + bar_height - 2, BarColor(j, i));
                if (is_null) continue;
                c_.SetChartFont(11, kTextDark, s_ == 1);
                c_.TextOut(end + 12, y + (bar_height - 2 - c_.TextHeight()) / 2, ValueText(v));
            }
        }
        if (has_goal_) {
            // Uses the same scale as the bars, so a bar reaching the goal ends at this line.
            const int x = Round(im_.goal / max * (bar_end - bar_start)) + bar_start;
            c_.Line(x, top, x, top + n_ * row_height, kGoal, 4);
        }
    }

    // Pie and donut of the first series.
    void RoundLayout() {
        // Nulls count as 0, and negative values are cut to 0 in the total and the slices, though
        // the list beside the pie prints them as they are.
        auto value = [&](int i) { return IsNull(0, i) ? 0.0 : Value(0, i); };
        auto slice_color = [&](int i) { return CategoryColor(i) != -1 ? CategoryColor(i) : kPalette[i % 6]; };
        double total = 0;
        for (int i = 0; i < n_; ++i) total += std::max(value(i), 0.0);
        const int cy = h2_ / 2;
        // The radius is 22 percent of the width unless the height, less 16 pixels above and below,
        // allows less.
        const int r = std::min(Round(w2_ * 0.22), cy - 16);
        const int cx = r + 24;

        if (total > 0) {
            constexpr double kTurn = 2 * std::numbers::pi;
            // Slices start at the top and go clockwise as the angle falls; edge subtracts the sine
            // because y grows downward. Values 3 and 1 give sweeps of 270 and 90 degrees.
            double a = std::numbers::pi / 2;
            auto edge = [&](double angle) {
                return std::pair(cx + Round(std::cos(angle) * r), cy - Round(std::sin(angle) * r));
            };
            for (int i = 0; i < n_; ++i) {
                const double sweep = std::max(value(i), 0.0) / total * kTurn;
                // A slice that is almost a whole turn has ends that round to the same or nearly
                // the same point, so it is drawn as a circle.
                if (sweep > kTurn - 0.01) {
                    c_.Ellipse(cx - r, cy - r, cx + r, cy + r, slice_color(i), kWhite, 4);
                } else if (sweep >= 0.02) {
                    const auto [x3, y3] = edge(a);
                    const auto [x4, y4] = edge(a - sweep);
                    c_.Pie(cx, cy, r, x3, y3, x4, y4, slice_color(i), kWhite, 4);
                }
                // Moved on for skipped slivers too, so the later slices keep their true place.
                a -= sweep;
            }
        }
        if (im_.kind == ckDonut) {
            // The hole is a white disc of 60 percent of the radius painted over the finished
            // slices, so it has to come after them.
            const int inner = 6 * r / 10;
            c_.Ellipse(cx - inner, cy - inner, cx + inner, cy + inner, kWhite, kWhite, 1);
            c_.SetChartFont(14, kTextDark, true);
            const std::string sum = ValueText(total);
            c_.TextOut(cx - c_.TextWidth(sum) / 2, cy - c_.TextHeight() / 2 - 12, sum);
            c_.SetChartFont(10, kTextLight, false);
            const std::string caption = "razem";
            c_.TextOut(cx - c_.TextWidth(caption) / 2, cy + 16, caption);
        }

        // Each entry takes 36 pixels. When they do not all fit, the last line sums up the rest: 12
        // categories in 10 lines show 9 and then a line for 12 - 10 + 1 = 3 more.
        const int rows = std::min(n_, std::max(1, (h2_ - 16) / 36));
        const int x = cx + r + 40;
        int y = cy - rows * 36 / 2;
        for (int i = 0; i < rows; ++i, y += 36) {
            c_.FillBox(x, y + 6, x + 20, y + 26, slice_color(i));
            const bool overflow = i == rows - 1 && rows < n_;
            std::string text;
            if (overflow) {
                text = std::string("… i "_w) + IntToStr(n_ - rows + 1) + " kolejnych";
            } else {
                text = ValueText(value(i));
                // Each share is rounded by itself, so the list may not add up to 100; with a total
                // of 0 no share is printed.
                if (total > 0) text += " (" + IntToStr(Round(std::max(value(i), 0.0) / total * 100)) + "%)";
            }
            c_.SetChartFont(11, kTextDark, true);
            // The value is measured and placed at the right edge first, because its width decides
            // how much room the name gets: names end at least 60 pixels before it.
            const int text_width = c_.TextWidth(text);
            c_.TextOut(w2_ - 20 - text_width, y, text);
            if (overflow) continue;
            c_.SetChartFont(11, kTextMid, false);
            c_.TextOut(x + 32, y, Fit(im_.categories[i], w2_ - x - text_width - 112));
        }
    }

    const TDashboardChartImage& im_;
    TChartCanvas& c_;
    const int w2_, h2_, n_, s_;
    const bool has_goal_;
};

}  // namespace

// The painter draws in twice the image's width and height, so the canvas must have that size.
void PaintChart(const TDashboardChartImage& image, TChartCanvas& canvas) { ChartPainter(image, canvas).Paint(); }

// False means nothing was drawn and no file written: an empty list, or a side under 50 pixels.
// Cairo failures raise EImageError instead. An image of 600 x 300 is drawn at 1200 x 600 and
// halved back.
bool RenderChartPng(const TDashboardChartImage& image, const std::string& file_name) {
    if (image.categories.empty() || image.series.empty() || image.width < 50 || image.height < 50) return false;
    CairoChartCanvas canvas(2 * image.width, 2 * image.height);
    PaintChart(image, canvas);
    canvas.Halve().SaveToPngFile(file_name);
    return true;
}

// The first call loads the fonts if no chart has been drawn yet; the result is empty when
// fontconfig matched nothing.
std::string ChartFontFamily(bool bold) { return ChartFaces::Get().Family(bold); }

void InstallChartPngHook() { Hooks().DashboardChartPngHook = RenderChartPng; }

}  // namespace orvix::dashboards
