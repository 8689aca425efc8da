// Scripts draw with any coordinates they like: every canvas call, whatever its numbers, pen and
// styles, stays inside the bitmaps it draws on and reads from (the sanitizers catch a pixel written
// or read outside), and ends in a time that the pixels it can touch bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/Canvas.h"

namespace {

// The input as the calls' numbers: mostly near the bitmap, now and then anything an Integer holds.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Coordinate() {
        const uint8_t kind = Byte();
        if (kind < 0xF0) return static_cast<int32_t>(kind) - 0x60;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    Input in(data, size);
    TBitmap bitmap(in.Byte() % 65, in.Byte() % 65);  // an empty one too
    TBitmap other(in.Byte() % 16 + 1, in.Byte() % 16 + 1);
    other.Fill(0x123456);
    for (int calls = 0; !in.Empty() && calls < 32; ++calls) {
        const uint8_t op = in.Byte(), options = in.Byte();
        CanvasPen pen;
        pen.color = 0x0000FF;
        // Mostly thin and narrow pens; now and then one far wider than the bitmap.
        pen.width = options & 0x80 ? (options & 0x7F) * 8 + 1 : options % 12 + 1;
        pen.style = static_cast<TPenStyle>(in.Byte() % (psAlternate + 1));
        const CanvasBrush brush{0x00FF00, (options & 0x40) != 0};
        CanvasFont font;
        font.size = in.Byte() % 30 + 1;
        font.bold = options & 1;
        font.italic = options & 2;
        font.underline = options & 4;
        font.strike_out = options & 8;
        int32_t v[8];
        for (int32_t& c : v) c = in.Coordinate();
        const TColor background = 0x808080;
        switch (op % 16) {
            case 0:
                CanvasFillRect(bitmap, v[0], v[1], v[2], v[3], 0xFF0000);
                break;
            case 1:
                CanvasFrameRect(bitmap, v[0], v[1], v[2], v[3], brush);
                break;
            case 2:
                CanvasRectangle(bitmap, v[0], v[1], v[2], v[3], pen, brush);
                break;
            case 3:
                CanvasRoundRect(bitmap, v[0], v[1], v[2], v[3], v[4], v[5], pen, brush);
                break;
            case 4:
                CanvasEllipse(bitmap, v[0], v[1], v[2], v[3], pen, brush);
                break;
            case 5:
            case 6:
            case 7:
                CanvasArc(bitmap, static_cast<ArcShape>(op % 16 - 5), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                          pen, brush);
                break;
            case 8:
            case 9: {
                std::vector<CanvasPoint> points;
                for (int i = 0; i + 1 < 8 && i < 2 + op / 16 % 3 * 2; i += 2) points.push_back({v[i], v[i + 1]});
                if (op % 16 == 8)
                    CanvasPolyline(bitmap, points, pen);
                else
                    CanvasPolygon(bitmap, points, pen, brush);
                break;
            }
            case 10:
                CanvasTextOut(bitmap, v[0], v[1], "Ab\xC5\xBC", font, options & 0x20 ? &background : nullptr);
                break;
            case 11:
                CanvasTextRect(bitmap, v[0], v[1], v[2], v[3], v[4], v[5], "Wykres", font,
                               options & 0x20 ? &background : nullptr);
                break;
            case 12:
                CanvasCopyRect(bitmap, v[0], v[1], v[2], v[3], other, v[4], v[5], v[6], v[7]);
                break;
            case 13:
                CanvasCopyRect(bitmap, v[0], v[1], v[2], v[3], bitmap, v[4], v[5], v[6], v[7]);
                break;
            case 14:
                CanvasFloodFill(bitmap, v[0], v[1], options & 0x10 ? 0xFF0000 : 0xFFFFFF,
                                options & 0x20 ? fsBorder : fsSurface, 0x00FF00);
                break;
            case 15:
                bitmap.StretchDraw(v[0], v[1], v[2], v[3], other);
                break;
        }
    }
    return 0;
}
