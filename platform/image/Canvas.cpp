#include "platform/image/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>

namespace orvix {

namespace {

__extension__ typedef __int128 Int128;

// A shape is worked out relative to an origin of its own (a corner of its rectangle, its first
// point) and only placed on the bitmap pixel by pixel: the same shape gives the same pixels
// wherever it lies, and what falls outside the bitmap is merely not written.
struct Target {
    TBitmap& bitmap;
    int64_t ox = 0, oy = 0;
    uint32_t rgb = 0;

    // The bitmap's rows and columns relative to the origin, [begin, end).
    int64_t RowBegin() const { return -oy; }
    int64_t RowEnd() const { return bitmap.Height() - oy; }
    int64_t ColumnBegin() const { return -ox; }
    int64_t ColumnEnd() const { return bitmap.Width() - ox; }

    void Plot(int64_t x, int64_t y) const {
        x += ox;
        y += oy;
        if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return;
        bitmap.ScanLine(static_cast<int>(y))[x] = rgb;
    }
    // Pixels [from, to) of row y.
    void Span(int64_t y, int64_t from, int64_t to) const {
        y += oy;
        if (y < 0 || y >= bitmap.Height()) return;
        from = std::max<int64_t>(from + ox, 0);
        to = std::min<int64_t>(to + ox, bitmap.Width());
        if (from >= to) return;
        uint32_t* row = bitmap.ScanLine(static_cast<int>(y));
        std::fill(row + from, row + to, rgb);
    }
};

// Doubles become pixel numbers only within this range: far beyond any bitmap, far within int64.
constexpr double kFar = 4.0e12;
int64_t Floor(double v) { return static_cast<int64_t>(std::floor(std::clamp(v, -kFar, kFar))); }
int64_t Ceil(double v) { return static_cast<int64_t>(std::ceil(std::clamp(v, -kFar, kFar))); }

Int128 FloorDiv(Int128 a, Int128 b) {  // b > 0
    Int128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
Int128 CeilDiv(Int128 a, Int128 b) {  // b > 0
    Int128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

struct Point {
    double x = 0, y = 0;
};
using Path = std::vector<Point>;

// ---- one-pixel pens

// The dash and gap lengths of a one-pixel pen's style, in turn, in pixels; empty for a solid line.
struct Dashes {
    std::array<int, 6> runs{};
    int count = 0;
    int64_t period = 0;
    bool On(int64_t step) const {
        if (count == 0) return true;
        int64_t at = step % period;
        for (int i = 0; i < count; ++i) {
            if (at < runs[static_cast<size_t>(i)]) return i % 2 == 0;
            at -= runs[static_cast<size_t>(i)];
        }
        return false;
    }
};

Dashes DashesOf(TPenStyle style) {
    Dashes d;
    auto set = [&d](std::initializer_list<int> runs) {
        for (int run : runs) {
            d.runs[static_cast<size_t>(d.count++)] = run;
            d.period += run;
        }
    };
    switch (style) {
        case psDash:
            set({18, 6});
            break;
        case psDot:
            set({3, 3});
            break;
        case psDashDot:
            set({9, 6, 3, 6});
            break;
        case psDashDotDot:
            set({9, 3, 3, 3, 3, 3});
            break;
        case psAlternate:
            set({1, 1});
            break;
        default:
            break;
    }
    return d;
}

// A line from (x0, y0) to (x1, y1) without its end point: step k of the longer axis moves one pixel
// along it and the shorter axis to k * its length / the longer length, rounded half up. The steps
// that land on the bitmap are found first, so a line with far-away ends costs only its visible pixels
// and shows the very pixels it shows on a larger bitmap. `phase` is the dash position of step 0.
void ThinSegment(const Target& t, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Dashes& dashes, int64_t phase) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool along_x = std::llabs(dx) >= std::llabs(dy);
    const int64_t major = along_x ? std::llabs(dx) : std::llabs(dy);
    const int64_t minor = along_x ? std::llabs(dy) : std::llabs(dx);
    if (major == 0) return;
    const int64_t major_sign = (along_x ? dx : dy) < 0 ? -1 : 1;
    const int64_t minor_sign = (along_x ? dy : dx) < 0 ? -1 : 1;
    const int64_t major0 = along_x ? x0 : y0, minor0 = along_x ? y0 : x0;
    const int64_t major_begin = along_x ? t.ColumnBegin() : t.RowBegin();
    const int64_t major_end = along_x ? t.ColumnEnd() : t.RowEnd();
    const int64_t minor_begin = along_x ? t.RowBegin() : t.ColumnBegin();
    const int64_t minor_end = along_x ? t.RowEnd() : t.ColumnEnd();

    // Steps whose major coordinate is on the bitmap.
    Int128 k_begin = 0, k_end = major;
    if (major_sign > 0) {
        k_begin = std::max<Int128>(k_begin, major_begin - major0);
        k_end = std::min<Int128>(k_end, major_end - major0);
    } else {
        k_begin = std::max<Int128>(k_begin, major0 - major_end + 1);
        k_end = std::min<Int128>(k_end, major0 - major_begin + 1);
    }
    // Steps whose minor offset f(k) = floor((2k minor + major) / (2 major)) puts them on the bitmap.
    Int128 f_low = minor_sign > 0 ? minor_begin - minor0 : minor0 - minor_end + 1;
    Int128 f_high = minor_sign > 0 ? minor_end - minor0 - 1 : minor0 - minor_begin;
    if (f_low > f_high) return;
    if (minor == 0) {
        if (f_low > 0 || f_high < 0) return;
    } else {
        k_begin = std::max<Int128>(k_begin, CeilDiv(Int128(major) * (2 * f_low - 1), Int128(2) * minor));
        k_end = std::min<Int128>(k_end, CeilDiv(Int128(major) * (2 * f_high + 1), Int128(2) * minor));
    }
    for (Int128 k = k_begin; k < k_end; ++k) {
        if (!dashes.On(static_cast<int64_t>((phase + k) % std::max<int64_t>(dashes.period, 1)))) continue;
        const auto offset = static_cast<int64_t>(FloorDiv(2 * k * minor + major, Int128(2) * major));
        const int64_t a = major0 + major_sign * static_cast<int64_t>(k), b = minor0 + minor_sign * offset;
        if (along_x)
            t.Plot(a, b);
        else
            t.Plot(b, a);
    }
}

struct PixelPoint {
    int64_t x, y;
};

// The pixel a point of a path falls on, rounded half up: the same for a path wherever it lies.
PixelPoint PixelOf(const Point& p) { return {Floor(p.x + 0.5), Floor(p.y + 0.5)}; }

// A one-pixel line along the path, the dashes running on from segment to segment.
void ThinPath(const Target& t, const Path& path, bool closed, const Dashes& dashes) {
    if (path.size() < 2) return;
    int64_t phase = 0;
    const size_t segments = closed ? path.size() : path.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        const PixelPoint a = PixelOf(path[i]), b = PixelOf(path[(i + 1) % path.size()]);
        ThinSegment(t, a.x, a.y, b.x, b.y, dashes, phase);
        phase = (phase + std::max(std::llabs(b.x - a.x), std::llabs(b.y - a.y))) % std::max<int64_t>(dashes.period, 1);
    }
}

// ---- wide pens

// Spans of rows gathered and filled merged, so that the many overlapping pieces of a wide line
// write each pixel once; filled in batches to keep the memory small.
class Spans {
public:
    explicit Spans(const Target& t) : t_(t), rows_(static_cast<size_t>(t.bitmap.Height())) {}
    ~Spans() { Flush(); }
    Spans(const Spans&) = delete;
    Spans& operator=(const Spans&) = delete;

    // Pixels [from, to) of row y (relative to the origin), cut to the bitmap.
    void Add(int64_t y, int64_t from, int64_t to) {
        y += t_.oy;
        if (y < 0 || y >= t_.bitmap.Height()) return;
        from = std::max<int64_t>(from + t_.ox, 0);
        to = std::min<int64_t>(to + t_.ox, t_.bitmap.Width());
        if (from >= to) return;
        rows_[static_cast<size_t>(y)].emplace_back(from, to);
        if (++count_ >= kBatch) Flush();
    }
    void Flush() {
        for (size_t y = 0; y < rows_.size(); ++y) {
            auto& row = rows_[y];
            if (row.empty()) continue;
            std::sort(row.begin(), row.end());
            uint32_t* pixels = t_.bitmap.ScanLine(static_cast<int>(y));
            int64_t from = row[0].first, to = row[0].second;
            for (const auto& [a, b] : row) {
                if (a > to) {
                    std::fill(pixels + from, pixels + to, t_.rgb);
                    from = a;
                }
                to = std::max(to, b);
            }
            std::fill(pixels + from, pixels + to, t_.rgb);
            row.clear();
        }
        count_ = 0;
    }

private:
    static constexpr size_t kBatch = size_t{1} << 20;
    const Target& t_;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> rows_;
    size_t count_ = 0;
};

// The pixels whose centres lie nearer than r to the segment from p to q: a pen of diameter 2r drawn
// along it, round at both ends.
void Capsule(const Target& t, Spans& spans, Point p, Point q, double r) {
    const int64_t y_begin = std::max(Floor(std::min(p.y, q.y) - r), t.RowBegin());
    const int64_t y_end = std::min(Ceil(std::max(p.y, q.y) + r) + 1, t.RowEnd());
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    for (int64_t y = y_begin; y < y_end; ++y) {
        const double fy = static_cast<double>(y);
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const Point& end : {p, q}) {  // the round ends
            const double off = fy - end.y;
            if (off * off >= r * r) continue;
            const double half = std::sqrt(r * r - off * off);
            low = std::min(low, end.x - half);
            high = std::max(high, end.x + half);
        }
        if (length > 0) {  // the band along the segment, between the ends
            double a = -HUGE_VAL, b = HUGE_VAL;
            const double along = (fy - p.y) * dy;  // (X - p) . d without its x part
            if (dx != 0) {
                const double u = p.x + (0 - along) / dx, v = p.x + (length * length - along) / dx;
                a = std::max(a, std::min(u, v));
                b = std::min(b, std::max(u, v));
            } else if (along < 0 || along > length * length) {
                a = HUGE_VAL;
            }
            const double across = dx * (fy - p.y);  // cross(d, X - p) without its x part
            if (dy != 0) {
                const double u = p.x + (across - r * length) / dy, v = p.x + (across + r * length) / dy;
                a = std::max(a, std::min(u, v));
                b = std::min(b, std::max(u, v));
            } else if (std::fabs(across) >= r * length) {
                a = HUGE_VAL;
            }
            if (a < b) {
                low = std::min(low, a);
                high = std::max(high, b);
            }
        }
        if (low < high) spans.Add(y, Floor(low) + 1, Ceil(high));
    }
}

// A pen wider than a pixel along the path: centred on the path's pixels, an even width reaching
// one pixel further right and down than left and up, as a square of that width would.
void WidePath(const Target& t, const Path& path, bool closed, int width) {
    if (path.empty()) return;
    const double shift = width % 2 == 0 ? 0.5 : 0.0, r = width / 2.0;
    Spans spans(t);
    auto at = [&](size_t i) { return Point{path[i].x + shift, path[i].y + shift}; };
    if (path.size() == 1) {
        Capsule(t, spans, at(0), at(0), r);
        return;
    }
    const size_t segments = closed ? path.size() : path.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        const Point a = at(i), b = at((i + 1) % path.size());
        // A segment whose pen cannot reach the bitmap is passed over.
        if (std::max(a.y, b.y) + r < static_cast<double>(t.RowBegin()) - 1 ||
            std::min(a.y, b.y) - r > static_cast<double>(t.RowEnd()) + 1 ||
            std::max(a.x, b.x) + r < static_cast<double>(t.ColumnBegin()) - 1 ||
            std::min(a.x, b.x) - r > static_cast<double>(t.ColumnEnd()) + 1)
            continue;
        Capsule(t, spans, a, b, r);
    }
}

void Stroke(TBitmap& bitmap, int64_t ox, int64_t oy, const Path& path, bool closed, const CanvasPen& pen) {
    if (pen.style == psClear) return;
    const Target t{bitmap, ox, oy, ColorToRGB(pen.color)};
    if (pen.width <= 1)
        ThinPath(t, path, closed, DashesOf(pen.style));
    else
        WidePath(t, path, closed, pen.width);
}

// ---- filling

// The pixels whose centres lie inside the closed path by the alternate rule, a pixel on a left or
// top edge counting as inside and one on a right or bottom edge not.
void FillPath(const Target& t, const Path& path) {
    if (path.size() < 3) return;
    struct Edge {
        double y_top, y_bottom, x_top, slope;
    };
    std::vector<Edge> edges;
    edges.reserve(path.size());
    double y_min = HUGE_VAL, y_max = -HUGE_VAL;
    for (size_t i = 0; i < path.size(); ++i) {
        Point a = path[i], b = path[(i + 1) % path.size()];
        y_min = std::min(y_min, a.y);
        y_max = std::max(y_max, a.y);
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        edges.push_back({a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });
    const int64_t y_begin = std::max(Ceil(y_min), t.RowBegin());
    const int64_t y_end = std::min(Ceil(y_max), t.RowEnd());
    std::vector<const Edge*> active;
    std::vector<double> crossings;
    size_t next = 0;
    for (int64_t y = y_begin; y < y_end; ++y) {
        const double fy = static_cast<double>(y);
        while (next < edges.size() && edges[next].y_top <= fy) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [fy](const Edge* e) { return e->y_bottom <= fy; }),
                     active.end());
        crossings.clear();
        for (const Edge* e : active) crossings.push_back(e->x_top + (fy - e->y_top) * e->slope);
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) t.Span(y, Ceil(crossings[i]), Ceil(crossings[i + 1]));
    }
}

// A curved shape's inside, its outline's pixels included, so that a shape drawn with a clear pen
// has no gap where the pen would have been.
void FillCurve(TBitmap& bitmap, int64_t ox, int64_t oy, const Path& path, const CanvasBrush& brush) {
    if (brush.clear) return;
    const Target t{bitmap, ox, oy, ColorToRGB(brush.color)};
    FillPath(t, path);
    ThinPath(t, path, true, Dashes{});
}

// ---- shapes of a bounding rectangle

struct Box {
    int64_t left, top, right, bottom;
    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
};

Box Normalized(int left, int top, int right, int bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// The box an outline runs along: a clear pen leaves the shape a pixel narrower and lower; an
// inside-frame pen keeps all its width within the box.
Box PenBox(Box box, const CanvasPen& pen) {
    if (pen.style == psClear) {
        --box.right;
        --box.bottom;
    } else if (pen.style == psInsideFrame && pen.width > 1) {
        const Box inner{box.left + (pen.width - 1) / 2, box.top + (pen.width - 1) / 2, box.right - pen.width / 2,
                        box.bottom - pen.width / 2};
        if (inner.right > inner.left && inner.bottom > inner.top) return inner;
        const int64_t x = (box.left + box.right - 1) / 2, y = (box.top + box.bottom - 1) / 2;
        return {x, y, x + 1, y + 1};
    }
    return box;
}

// The ellipse through the centres of the edge pixels of a box, relative to the box's corner.
struct EllipseGeometry {
    double cx, cy, a, b;
    // Of the whole ellipse: enough that the path strays from the curve by a small part of a pixel up
    // to radii of millions of pixels, far beyond any bitmap; no more, so that a shape of any size costs
    // little more than its visible pixels.
    int segments;
    explicit EllipseGeometry(const Box& box) {
        a = static_cast<double>(box.Width() - 1) / 2;
        b = static_cast<double>(box.Height() - 1) / 2;
        cx = a;
        cy = b;
        const double n = 8 * std::ceil(std::sqrt(a + b + 1));
        segments = static_cast<int>(std::clamp(n, 8.0, 8192.0));
    }
    // The point at the eccentric angle phi, counter-clockwise from the right as seen on the screen.
    Point At(double phi) const { return {cx + a * std::cos(phi), cy - b * std::sin(phi)}; }
    // The angle at which the ray from the centre through (x, y) meets the ellipse.
    double AngleTowards(double x, double y) const { return std::atan2(-(y - cy) * a, (x - cx) * b); }
};

constexpr double kTurn = 2 * std::numbers::pi;

// Points of the ellipse from angle `from` through the sweep, counter-clockwise; the first and
// last exactly at the ends.
void AppendArc(Path& path, const EllipseGeometry& e, double from, double sweep, int segments) {
    const int n = std::max(1, static_cast<int>(std::ceil(segments * sweep / kTurn)));
    path.reserve(path.size() + static_cast<size_t>(n) + 2);
    for (int i = 0; i <= n; ++i) path.push_back(e.At(from + sweep * i / n));
}

Path EllipsePath(const Box& box) {
    const EllipseGeometry e(box);
    Path path;
    AppendArc(path, e, 0, kTurn, e.segments);
    path.pop_back();  // the closing point is the first
    return path;
}

Path RectanglePath(const Box& box) {
    const double r = static_cast<double>(box.Width() - 1), b = static_cast<double>(box.Height() - 1);
    return {{0, 0}, {r, 0}, {r, b}, {0, b}};
}

// A box's shape relative to `origin`, another box's corner.
Path Moved(Path path, const Box& shape, const Box& origin) {
    const auto dx = static_cast<double>(shape.left - origin.left), dy = static_cast<double>(shape.top - origin.top);
    for (Point& p : path) {
        p.x += dx;
        p.y += dy;
    }
    return path;
}

// Fills the box's shape (a pixel smaller for a clear pen) and draws the outline along it, or along
// the smaller box of an inside-frame pen.
void DrawBoxShape(TBitmap& bitmap, const Box& box, const CanvasPen& pen, const CanvasBrush& brush,
                  const std::function<Path(const Box&)>& shape) {
    if (box.Width() < 1 || box.Height() < 1) return;
    if (pen.style == psClear) {
        const Box fill_box = PenBox(box, pen);  // the same corner, a pixel narrower and lower
        if (fill_box.Width() >= 1 && fill_box.Height() >= 1)
            FillCurve(bitmap, box.left, box.top, shape(fill_box), brush);
        return;
    }
    const Path path = shape(box);
    FillCurve(bitmap, box.left, box.top, path, brush);
    const Box pen_box = PenBox(box, pen);
    const bool inside_frame = pen_box.left != box.left || pen_box.top != box.top || pen_box.right != box.right ||
                              pen_box.bottom != box.bottom;
    Stroke(bitmap, box.left, box.top, inside_frame ? Moved(shape(pen_box), pen_box, box) : path, true, pen);
}

Path RoundRectPath(const Box& box, int64_t corner_width, int64_t corner_height) {
    const Box corner{0, 0, std::min(corner_width, box.Width()), std::min(corner_height, box.Height())};
    if (corner.Width() < 2 || corner.Height() < 2) return RectanglePath(box);
    EllipseGeometry e(corner);
    const double right = static_cast<double>(box.Width() - 1) - e.a,
                 bottom = static_cast<double>(box.Height() - 1) - e.b;
    const int quarter = std::max(1, e.segments / 4);
    Path path;
    const std::array<Point, 4> centres = {Point{right, e.b}, Point{e.a, e.b}, Point{e.a, bottom}, Point{right, bottom}};
    for (size_t i = 0; i < 4; ++i) {
        e.cx = centres[i].x;
        e.cy = centres[i].y;
        AppendArc(path, e, kTurn / 4 * static_cast<double>(i), kTurn / 4, quarter * 4);
    }
    return path;
}

void FillBox(TBitmap& bitmap, const Box& box, uint32_t rgb) {
    const Target t{bitmap, 0, 0, rgb};
    const int64_t top = std::max<int64_t>(box.top, 0), bottom = std::min<int64_t>(box.bottom, bitmap.Height());
    for (int64_t y = top; y < bottom; ++y) t.Span(y, box.left, box.right);
}

// ---- text through cairo

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void SetSource(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

// Selects the font and gives its size in pixels (the em). A negative size is a height in points of
// the character cell (ascent and descent), as a Windows font of a positive Height is matched.
double SelectFont(cairo_t* cr, const CanvasFont& font) {
    cairo_select_font_face(cr, font.family.c_str(), font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    double em = std::max(1, std::abs(font.size)) * 96.0 / 72.0;
    if (font.size < 0) {
        // Measured large: small sizes' metrics come rounded to whole pixels.
        constexpr double kLarge = 1000;
        cairo_set_font_size(cr, kLarge);
        cairo_font_extents_t large{};
        cairo_font_extents(cr, &large);
        if (large.ascent + large.descent > 0) em = std::floor(em * kLarge / (large.ascent + large.descent) * 64) / 64;
    }
    cairo_set_font_size(cr, em);
    return em;
}

struct TextMetrics {
    int width = 0, height = 0;
    double ascent = 0, x_height = 0;
};

TextMetrics Measure(const std::string& utf8, const CanvasFont& font) {
    Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    Context cr(cairo_create(scratch.get()));
    SelectFont(cr.get(), font);
    cairo_font_extents_t fe{};
    cairo_text_extents_t te{}, x{};
    cairo_font_extents(cr.get(), &fe);
    cairo_text_extents(cr.get(), utf8.c_str(), &te);
    cairo_text_extents(cr.get(), "x", &x);
    return {static_cast<int>(std::ceil(te.x_advance)), static_cast<int>(std::ceil(fe.ascent + fe.descent)), fe.ascent,
            -x.y_bearing};
}

// Draws the text with its cell at (x, y) onto the part of the bitmap within `clip` (cut to the bitmap).
void DrawText(TBitmap& bitmap, int64_t x, int64_t y, const std::string& utf8, const TextMetrics& m,
              const CanvasFont& font, Box clip) {
    const int64_t left = std::max<int64_t>({x, clip.left, 0}), top = std::max<int64_t>({y, clip.top, 0});
    const int64_t right = std::min<int64_t>({x + m.width, clip.right, bitmap.Width()});
    const int64_t bottom = std::min<int64_t>({y + m.height, clip.bottom, bitmap.Height()});
    if (right <= left || bottom <= top) return;

    // The covered part of the bitmap as a cairo surface, drawn on, then copied back.
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw EImageError("Out of memory for text");
    const int stride = cairo_image_surface_get_stride(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    cairo_surface_flush(surface.get());
    for (int row = 0; row < h; ++row) {
        const uint32_t* src = bitmap.ScanLine(static_cast<int>(top) + row) + left;
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (int col = 0; col < w; ++col) {
            const uint32_t c = src[col];  // $00BBGGRR to cairo's 0x00RRGGBB
            dst[col] = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    Context cr(cairo_create(surface.get()));
    const double size = SelectFont(cr.get(), font);
    SetSource(cr.get(), ColorToRGB(font.color));
    const double origin_x = static_cast<double>(x - left), baseline = static_cast<double>(y - top) + m.ascent;
    cairo_move_to(cr.get(), origin_x, baseline);
    cairo_show_text(cr.get(), utf8.c_str());
    // Underline and strike-out lines across the text's advance, as thick as the letters' strokes.
    const double thickness = std::max(1.0, std::round(size / (font.bold ? 10.0 : 14.0)));
    // Halves round up, as they do on a bitmap the text is not cut by (rounding away from zero would
    // move a line cut at the top edge, whose offsets here are negative, one pixel up).
    const auto line_at = [](double y) { return std::floor(y + 0.5); };
    if (font.underline) cairo_rectangle(cr.get(), origin_x, line_at(baseline + size / 10), m.width, thickness);
    if (font.strike_out)
        cairo_rectangle(cr.get(), origin_x, line_at(baseline - m.x_height / 2 - thickness / 2), m.width, thickness);
    cairo_fill(cr.get());
    cairo_surface_flush(surface.get());
    for (int row = 0; row < h; ++row) {
        uint32_t* dst = bitmap.ScanLine(static_cast<int>(top) + row) + left;
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (int col = 0; col < w; ++col) {
            const uint32_t c = src[col];
            dst[col] = ((c >> 16) & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
        }
    }
}

// The points relative to the first one.
Path PathFrom(const std::vector<CanvasPoint>& points) {
    Path path;
    for (const CanvasPoint& p : points)
        path.push_back(
            {static_cast<double>(int64_t{p.x} - points[0].x), static_cast<double>(int64_t{p.y} - points[0].y)});
    return path;
}

constexpr Box kNoClip{INT64_MIN / 4, INT64_MIN / 4, INT64_MAX / 4, INT64_MAX / 4};

// Source pixel of each destination pixel of a run [from, from + length) (reversed when length < 0)
// that lies in [0, limit), taken from the source run (likewise); -1 where the source has no pixel.
std::vector<int64_t> RunMap(int64_t from, int64_t length, int64_t source_from, int64_t source_length, int64_t limit,
                            int64_t source_limit, int64_t& first) {
    const int64_t low = length > 0 ? from : from + length, high = length > 0 ? from + length : from;
    first = std::max<int64_t>(low, 0);
    const int64_t last = std::min(high, limit);
    std::vector<int64_t> map;
    if (first >= last) return map;
    map.reserve(static_cast<size_t>(last - first));
    const auto n = static_cast<uint64_t>(length > 0 ? length : -length);
    const auto source_n = static_cast<uint64_t>(source_length > 0 ? source_length : -source_length);
    for (int64_t p = first; p < last; ++p) {
        const auto i = static_cast<uint64_t>(length > 0 ? p - from : from - 1 - p);
        const auto j = static_cast<int64_t>(i * source_n / n);
        const int64_t s = source_length > 0 ? source_from + j : source_from - 1 - j;
        map.push_back(s >= 0 && s < source_limit ? s : -1);
    }
    return map;
}

}  // namespace

void CanvasFillRect(TBitmap& bitmap, int left, int top, int right, int bottom, TColor color) {
    FillBox(bitmap, Normalized(left, top, right, bottom), ColorToRGB(color));
}

void CanvasFrameRect(TBitmap& bitmap, int left, int top, int right, int bottom, const CanvasBrush& brush) {
    if (brush.clear || right <= left || bottom <= top) return;
    const uint32_t rgb = ColorToRGB(brush.color);
    FillBox(bitmap, {left, top, right, int64_t{top} + 1}, rgb);
    FillBox(bitmap, {left, int64_t{bottom} - 1, right, bottom}, rgb);
    FillBox(bitmap, {left, top, int64_t{left} + 1, bottom}, rgb);
    FillBox(bitmap, {int64_t{right} - 1, top, right, bottom}, rgb);
}

void CanvasPolyline(TBitmap& bitmap, const std::vector<CanvasPoint>& points, const CanvasPen& pen) {
    if (points.size() < 2) return;
    Stroke(bitmap, points[0].x, points[0].y, PathFrom(points), false, pen);
}

void CanvasPolygon(TBitmap& bitmap, const std::vector<CanvasPoint>& points, const CanvasPen& pen,
                   const CanvasBrush& brush) {
    if (points.size() < 2) return;
    const Path path = PathFrom(points);
    if (!brush.clear) FillPath(Target{bitmap, points[0].x, points[0].y, ColorToRGB(brush.color)}, path);
    Stroke(bitmap, points[0].x, points[0].y, path, true, pen);
}

void CanvasRectangle(TBitmap& bitmap, int left, int top, int right, int bottom, const CanvasPen& pen,
                     const CanvasBrush& brush) {
    const Box box = Normalized(left, top, right, bottom);
    if (box.Width() < 1 || box.Height() < 1) return;
    if (!brush.clear) FillBox(bitmap, pen.style == psClear ? PenBox(box, pen) : box, ColorToRGB(brush.color));
    const Box pen_box = PenBox(box, pen);
    Stroke(bitmap, pen_box.left, pen_box.top, RectanglePath(pen_box), true, pen);
}

void CanvasEllipse(TBitmap& bitmap, int left, int top, int right, int bottom, const CanvasPen& pen,
                   const CanvasBrush& brush) {
    DrawBoxShape(bitmap, Normalized(left, top, right, bottom), pen, brush, EllipsePath);
}

void CanvasRoundRect(TBitmap& bitmap, int left, int top, int right, int bottom, int corner_width, int corner_height,
                     const CanvasPen& pen, const CanvasBrush& brush) {
    const int64_t w = std::llabs(corner_width), h = std::llabs(corner_height);
    DrawBoxShape(bitmap, Normalized(left, top, right, bottom), pen, brush,
                 [w, h](const Box& box) { return RoundRectPath(box, w, h); });
}

void CanvasArc(TBitmap& bitmap, ArcShape shape, int left, int top, int right, int bottom, int start_x, int start_y,
               int end_x, int end_y, const CanvasPen& pen, const CanvasBrush& brush) {
    const Box box = Normalized(left, top, right, bottom);
    if (box.Width() < 1 || box.Height() < 1) return;
    // The ends are where the rays from the centre of the box an outline or a filling runs along
    // through the two points meet its ellipse.
    auto path_of = [&](const Box& b) {
        const EllipseGeometry e(b);
        const auto sx = static_cast<double>(int64_t{start_x} - b.left),
                   sy = static_cast<double>(int64_t{start_y} - b.top);
        const auto ex = static_cast<double>(int64_t{end_x} - b.left), ey = static_cast<double>(int64_t{end_y} - b.top);
        const double from = e.AngleTowards(sx, sy);
        double sweep = e.AngleTowards(ex, ey) - from;
        if (sweep <= 0) sweep += kTurn;
        Path path;
        AppendArc(path, e, from, sweep, e.segments);
        if (shape == ArcShape::kPie) path.push_back({e.cx, e.cy});
        return path;
    };
    if (shape == ArcShape::kArc) {
        const Box pen_box = PenBox(box, pen);
        Stroke(bitmap, box.left, box.top, Moved(path_of(pen_box), pen_box, box), false, pen);
        return;
    }
    DrawBoxShape(bitmap, box, pen, brush, path_of);
}

CanvasTextSize CanvasTextExtent(std::string_view text, const CanvasFont& font) {
    const TextMetrics m = Measure(std::string(text), font);
    return {m.width, m.height};
}

int CanvasTextOut(TBitmap& bitmap, int x, int y, std::string_view text, const CanvasFont& font,
                  const TColor* background) {
    const std::string utf8(text);
    const TextMetrics m = Measure(utf8, font);
    if (background) FillBox(bitmap, {x, y, int64_t{x} + m.width, int64_t{y} + m.height}, ColorToRGB(*background));
    DrawText(bitmap, x, y, utf8, m, font, kNoClip);
    return m.width;
}

void CanvasTextRect(TBitmap& bitmap, int left, int top, int right, int bottom, int x, int y, std::string_view text,
                    const CanvasFont& font, const TColor* background) {
    if (right <= left || bottom <= top) return;
    if (background) FillBox(bitmap, {left, top, right, bottom}, ColorToRGB(*background));
    const std::string utf8(text);
    DrawText(bitmap, x, y, utf8, Measure(utf8, font), font, {left, top, right, bottom});
}

void CanvasCopyRect(TBitmap& bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom, const TBitmap& source,
                    int64_t source_left, int64_t source_top, int64_t source_right, int64_t source_bottom) {
    if (right == left || bottom == top || source_right == source_left || source_bottom == source_top) return;
    if (source.Width() == 0 || source.Height() == 0) return;
    int64_t x0 = 0, y0 = 0;
    const std::vector<int64_t> columns =
        RunMap(left, right - left, source_left, source_right - source_left, bitmap.Width(), source.Width(), x0);
    const std::vector<int64_t> rows =
        RunMap(top, bottom - top, source_top, source_bottom - source_top, bitmap.Height(), source.Height(), y0);
    if (columns.empty() || rows.empty()) return;
    // A copy within one bitmap reads from the picture as it was before.
    const TBitmap copy = &source == &bitmap ? source : TBitmap();
    const TBitmap& from = &source == &bitmap ? copy : source;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r] < 0) continue;
        const uint32_t* src = from.ScanLine(static_cast<int>(rows[r]));
        uint32_t* dst = bitmap.ScanLine(static_cast<int>(y0 + static_cast<int64_t>(r))) + x0;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c] >= 0) dst[c] = src[columns[c]];
    }
}

void CanvasFloodFill(TBitmap& bitmap, int x, int y, TColor color, TFillStyle style, TColor fill) {
    const int width = bitmap.Width(), height = bitmap.Height();
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const uint32_t border = ColorToRGB(color), rgb = ColorToRGB(fill);
    std::vector<bool> done(static_cast<size_t>(width) * static_cast<size_t>(height));
    auto index = [width](int px, int py) { return static_cast<size_t>(py) * static_cast<size_t>(width) + px; };
    auto inside = [&](int px, int py) {
        if (done[index(px, py)]) return false;
        const bool same = bitmap.Pixel(px, py) == border;
        return style == fsSurface ? same : !same;
    };
    if (!inside(x, y)) return;
    // Runs of a row are filled whole; each run of the rows above and below not yet filled is a seed.
    std::vector<std::pair<int, int>> seeds{{x, y}};
    while (!seeds.empty()) {
        auto [sx, sy] = seeds.back();
        seeds.pop_back();
        if (!inside(sx, sy)) continue;
        int from = sx, to = sx + 1;
        while (from > 0 && inside(from - 1, sy)) --from;
        while (to < width && inside(to, sy)) ++to;
        uint32_t* row = bitmap.ScanLine(sy);
        for (int px = from; px < to; ++px) {
            row[px] = rgb;
            done[index(px, sy)] = true;
        }
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= height) continue;
            for (int px = from; px < to; ++px)
                if (inside(px, ny) && (px == from || !inside(px - 1, ny))) seeds.emplace_back(px, ny);
        }
    }
}

}  // namespace orvix
