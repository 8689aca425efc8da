// Drawing on a bitmap as a Windows canvas draws, for the scripts' TCanvas: a rectangle covers its
// left and top edge but not its right and bottom one, a line leaves out its end point, and text is
// placed by the top-left corner of its cell. Whatever falls outside the bitmap is cut off.
#pragma once

#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"

namespace orvix {

struct CanvasFont {
    std::string family = "DejaVu Sans";  // a fontconfig family name (UTF-8)
    int size = 8;                        // points at 96 dots per inch
    TColor color = clBlack;
};

// Fills [left, right) x [top, bottom); the corners may come in any order.
void CanvasFillRect(TBitmap& bitmap, int left, int top, int right, int bottom, TColor color);
// A line from (x0, y0) to (x1, y1) without its end point, pen_width pixels wide.
void CanvasLine(TBitmap& bitmap, int x0, int y0, int x1, int y1, TColor color, int pen_width);
// The outline of [left, right) x [top, bottom) in the pen, its inside filled with `fill` unless null.
void CanvasRectangle(TBitmap& bitmap, int left, int top, int right, int bottom, TColor pen, int pen_width,
                     const TColor* fill);
// Draws UTF-8 text with its cell's top-left corner at (x, y), on `background` unless null; the width
// of the text in pixels.
int CanvasTextOut(TBitmap& bitmap, int x, int y, std::string_view text, const CanvasFont& font,
                  const TColor* background);

}  // namespace orvix
