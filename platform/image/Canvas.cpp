#include "platform/image/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace orvix {

namespace {

void Plot(TBitmap& bitmap, int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return;
    bitmap.ScanLine(y)[x] = rgb;
}

void Fill(TBitmap& bitmap, int left, int top, int right, int bottom, uint32_t rgb) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bitmap.Width());
    bottom = std::min(bottom, bitmap.Height());
    for (int y = top; y < bottom; ++y) std::fill(bitmap.ScanLine(y) + left, bitmap.ScanLine(y) + right, rgb);
}

// A square pen of the width centred on the point, as a wide cosmetic pen covers it.
void Dot(TBitmap& bitmap, int x, int y, uint32_t rgb, int width) {
    if (width <= 1) return Plot(bitmap, x, y, rgb);
    const int from = -(width - 1) / 2;
    Fill(bitmap, x + from, y + from, x + from + width, y + from + width, rgb);
}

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

}  // namespace

void CanvasFillRect(TBitmap& bitmap, int left, int top, int right, int bottom, TColor color) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    Fill(bitmap, left, top, right, bottom, ColorToRGB(color));
}

void CanvasLine(TBitmap& bitmap, int x0, int y0, int x1, int y1, TColor color, int pen_width) {
    const uint32_t rgb = ColorToRGB(color);
    // Clipped first (Liang-Barsky) to the bitmap widened by the pen, so that a line with far-away
    // ends costs only the pixels it can touch.
    const double margin = std::max(pen_width, 1) + 1.0;
    const double box[4] = {-margin, -margin, bitmap.Width() + margin, bitmap.Height() + margin};
    const double dxf = double(x1) - x0, dyf = double(y1) - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dxf, dxf, -dyf, dyf};
    const double q[4] = {x0 - box[0], box[2] - x0, y0 - box[1], box[3] - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return;
    }
    const bool end_kept = t1 >= 1;  // the true end point is left out; a clipped end is drawn
    int x = static_cast<int>(std::lround(x0 + t0 * dxf)), y = static_cast<int>(std::lround(y0 + t0 * dyf));
    const int ex = end_kept ? x1 : static_cast<int>(std::lround(x0 + t1 * dxf));
    const int ey = end_kept ? y1 : static_cast<int>(std::lround(y0 + t1 * dyf));
    // Bresenham's walk.
    const int64_t dx = std::abs(int64_t{ex} - x), dy = -std::abs(int64_t{ey} - y);
    const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    int64_t err = dx + dy;
    while (x != ex || y != ey) {
        Dot(bitmap, x, y, rgb, pen_width);
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (!end_kept) Dot(bitmap, x, y, rgb, pen_width);
}

void CanvasRectangle(TBitmap& bitmap, int left, int top, int right, int bottom, TColor pen, int pen_width,
                     const TColor* fill) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return;
    if (fill) Fill(bitmap, left, top, right, bottom, ColorToRGB(*fill));
    if (pen_width < 1) return;
    // The outline runs on the rectangle's edge pixels, the last column and row included.
    const int r = right - 1, b = bottom - 1;
    CanvasLine(bitmap, left, top, r, top, pen, pen_width);
    CanvasLine(bitmap, r, top, r, b, pen, pen_width);
    CanvasLine(bitmap, r, b, left, b, pen, pen_width);
    CanvasLine(bitmap, left, b, left, top, pen, pen_width);
    Dot(bitmap, left, top, ColorToRGB(pen), pen_width);
}

int CanvasTextOut(TBitmap& bitmap, int x, int y, std::string_view text, const CanvasFont& font,
                  const TColor* background) {
    const std::string utf8(text);
    const double pixels = std::max(1, font.size) * 96.0 / 72.0;
    // Measured on a scratch surface first: the bitmap is only touched where the text lands.
    Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    Context measure(cairo_create(scratch.get()));
    cairo_select_font_face(measure.get(), font.family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(measure.get(), pixels);
    cairo_font_extents_t fe{};
    cairo_text_extents_t te{};
    cairo_font_extents(measure.get(), &fe);
    cairo_text_extents(measure.get(), utf8.c_str(), &te);
    const int width = static_cast<int>(std::ceil(te.x_advance));
    const int height = static_cast<int>(std::ceil(fe.ascent + fe.descent));
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, bitmap.Width()), bottom = std::min(y + height, bitmap.Height());
    if (right <= left || bottom <= top) return width;

    // The covered part of the bitmap as a cairo surface, drawn on, then copied back.
    const int w = right - left, h = bottom - top;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw EImageError("Out of memory for text");
    const int stride = cairo_image_surface_get_stride(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    cairo_surface_flush(surface.get());
    for (int row = 0; row < h; ++row) {
        const uint32_t* src = bitmap.ScanLine(top + row) + left;
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (int col = 0; col < w; ++col) {
            const uint32_t c = src[col];  // $00BBGGRR to cairo's 0x00RRGGBB
            dst[col] = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    Context cr(cairo_create(surface.get()));
    if (background) {
        SetSource(cr.get(), ColorToRGB(*background));
        cairo_paint(cr.get());
    }
    cairo_select_font_face(cr.get(), font.family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), pixels);
    SetSource(cr.get(), ColorToRGB(font.color));
    cairo_move_to(cr.get(), x - left, y - top + fe.ascent);
    cairo_show_text(cr.get(), utf8.c_str());
    cairo_surface_flush(surface.get());
    for (int row = 0; row < h; ++row) {
        uint32_t* dst = bitmap.ScanLine(top + row) + left;
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (int col = 0; col < w; ++col) {
            const uint32_t c = src[col];
            dst[col] = ((c >> 16) & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
        }
    }
    return width;
}

}  // namespace orvix
