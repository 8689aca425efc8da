// Drawing on a bitmap as a Windows canvas draws, for the scripts' TCanvas: a rectangle covers its
// left and top edge but not its right and bottom one, a line leaves out its end point, a shape's
// outline runs through the pixels of its bounding rectangle's edges, and text is placed by the top-left
// corner of its cell. Whatever falls outside the bitmap is cut off: a shape shows exactly the part of
// it that lies on the bitmap, whatever its coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/Bitmap.h"

namespace orvix {

// Delphi's TPenStyle and TFillStyle, in their order.
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TFillStyle { fsSurface, fsBorder };

struct CanvasPen {
    TColor color = clBlack;
    // A pen wider than one pixel draws solid lines with round ends and joins, as Windows' wide pens
    // do; the dotted and dashed styles belong to pens one pixel wide.
    int width = 1;
    TPenStyle style = psSolid;
};

struct CanvasBrush {
    TColor color = clWhite;
    bool clear = false;  // bsClear: nothing is filled
};

struct CanvasFont {
    std::string family = "DejaVu Sans";  // a fontconfig family name (UTF-8)
    int size = 8;                        // points at 96 dots per inch; negative: the character cell's height in points
    TColor color = clBlack;
    bool bold = false, italic = false, underline = false, strike_out = false;
};

struct CanvasPoint {
    int x = 0;
    int y = 0;
};

struct CanvasTextSize {
    int width = 0;
    int height = 0;
};

// Fills [left, right) x [top, bottom); the corners may come in any order.
void CanvasFillRect(TBitmap& bitmap, int left, int top, int right, int bottom, TColor color);
// The one-pixel border of [left, right) x [top, bottom) in the brush's colour; nothing when the
// rectangle is reversed or the brush clear (FrameRect).
void CanvasFrameRect(TBitmap& bitmap, int left, int top, int right, int bottom, const CanvasBrush& brush);
// Lines from point to point, each without its end point (Polyline; LineTo is one of them).
void CanvasPolyline(TBitmap& bitmap, const std::vector<CanvasPoint>& points, const CanvasPen& pen);
// The closed polygon through the points, filled by the alternate rule.
void CanvasPolygon(TBitmap& bitmap, const std::vector<CanvasPoint>& points, const CanvasPen& pen,
                   const CanvasBrush& brush);
// The shapes of a bounding rectangle (corners in any order): the outline in the pen, the inside in the
// brush. A clear pen leaves the filled shape a pixel narrower and lower, as Windows does.
void CanvasRectangle(TBitmap& bitmap, int left, int top, int right, int bottom, const CanvasPen& pen,
                     const CanvasBrush& brush);
void CanvasEllipse(TBitmap& bitmap, int left, int top, int right, int bottom, const CanvasPen& pen,
                   const CanvasBrush& brush);
// Corners rounded by quarters of an ellipse corner_width by corner_height pixels.
void CanvasRoundRect(TBitmap& bitmap, int left, int top, int right, int bottom, int corner_width, int corner_height,
                     const CanvasPen& pen, const CanvasBrush& brush);
// Part of the rectangle's ellipse, counter-clockwise from where the ray from its centre through
// (start_x, start_y) meets it to where the ray through (end_x, end_y) does; the same point twice is
// the whole ellipse. An arc is the curve alone, a chord closes it with a straight line, a pie with
// two lines to the centre; both are filled.
enum class ArcShape { kArc, kChord, kPie };
void CanvasArc(TBitmap& bitmap, ArcShape shape, int left, int top, int right, int bottom, int start_x, int start_y,
               int end_x, int end_y, const CanvasPen& pen, const CanvasBrush& brush);

// The size of the UTF-8 text's cell: its advance and the font's height.
CanvasTextSize CanvasTextExtent(std::string_view text, const CanvasFont& font);
// Draws UTF-8 text with its cell's top-left corner at (x, y), on `background` unless null; the width
// of the text in pixels.
int CanvasTextOut(TBitmap& bitmap, int x, int y, std::string_view text, const CanvasFont& font,
                  const TColor* background);
// Text at (x, y) cut off at the rectangle [left, right) x [top, bottom), which is filled with
// `background` first unless null (TextRect).
void CanvasTextRect(TBitmap& bitmap, int left, int top, int right, int bottom, int x, int y, std::string_view text,
                    const CanvasFont& font, const TColor* background);

// Copies the source rectangle of `source` onto the rectangle of `bitmap`, stretched without smoothing:
// pixel i of a destination run shows source pixel i * source length div destination length. A
// rectangle given right to left or bottom to top mirrors the picture; source pixels outside the
// source bitmap leave theirs as they are. `source` may be `bitmap` itself.
void CanvasCopyRect(TBitmap& bitmap, int64_t left, int64_t top, int64_t right, int64_t bottom, const TBitmap& source,
                    int64_t source_left, int64_t source_top, int64_t source_right, int64_t source_bottom);

// Fills, with `fill`, the area around (x, y) whose pixels are `color` (fsSurface) or whose pixels are
// not `color` (fsBorder), neighbours sharing a side. Nothing when (x, y) is outside the bitmap or
// not of that area.
void CanvasFloodFill(TBitmap& bitmap, int x, int y, TColor color, TFillStyle style, TColor fill);

}  // namespace orvix
