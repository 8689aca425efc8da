#include "platform/image/Bitmap.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "platform/image/Canvas.h"
#include "platform/image/Picture.h"
#include "platform/rtl/AtomicFile.h"

namespace orvix {

namespace {

// GetSysColor's defaults of a Windows 7 installation, by COLOR_* index, as $00BBGGRR.
constexpr std::array<uint32_t, 31> kSystemColors = {
    0xC8C8C8,  // COLOR_SCROLLBAR
    0x000000,  // COLOR_BACKGROUND
    0xD1B499,  // COLOR_ACTIVECAPTION
    0xDBCDBF,  // COLOR_INACTIVECAPTION
    0xF0F0F0,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x646464,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0x000000,  // COLOR_CAPTIONTEXT
    0xB4B4B4,  // COLOR_ACTIVEBORDER
    0xFCF7F4,  // COLOR_INACTIVEBORDER
    0xABABAB,  // COLOR_APPWORKSPACE
    0xFF9933,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xF0F0F0,  // COLOR_BTNFACE
    0xA0A0A0,  // COLOR_BTNSHADOW
    0x6D6D6D,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0x544E43,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x696969,  // COLOR_3DDKSHADOW
    0xE3E3E3,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
    0x000000,  // index 25 has no colour
    0xCC6600,  // COLOR_HOTLIGHT
    0xEAD1B9,  // COLOR_GRADIENTACTIVECAPTION
    0xF2E4D7,  // COLOR_GRADIENTINACTIVECAPTION
    0xFF9933,  // COLOR_MENUHILIGHT
    0xF0F0F0,  // COLOR_MENUBAR
};

}  // namespace

uint32_t ColorToRGB(TColor color) {
    auto bits = static_cast<uint32_t>(color);
    if (bits & 0x80000000u) {
        uint32_t index = bits & 0xFFu;
        return index < kSystemColors.size() ? kSystemColors[index] : 0;
    }
    return bits & 0x00FFFFFFu;
}

void TBitmap::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

void TBitmap::Fill(TColor color) { std::fill(pixels_.begin(), pixels_.end(), ColorToRGB(color)); }

void TBitmap::StretchDraw(int left, int top, int width, int height, const TBitmap& source) {
    if (width <= 0 || height <= 0) return;
    CanvasCopyRect(*this, left, top, int64_t{left} + width, int64_t{top} + height, source, 0, 0, source.width_,
                   source.height_);
}

void TBitmap::SaveToPngFile(const std::string& path) const {
    if (width_ == 0 || height_ == 0) throw EImageError("Cannot write an empty bitmap to " + path);
    // Encoded in memory and written by us, not by libpng's fopen.
    std::string error;
    if (!ReplaceFile(path, EncodePng(*this), &error)) throw EImageError("Cannot write " + path + ": " + error);
}

void TBitmap::LoadFromPngFile(const std::string& path) {
    const std::string file = ReadPictureFile(path, std::numeric_limits<std::size_t>::max());
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw EImageError("Cannot read " + path + ": not a PNG file");
    try {
        *this = DecodePicture(file, std::numeric_limits<std::size_t>::max());
    } catch (const EImageError& e) {
        throw EImageError("Cannot read " + path + ": " + e.Message());
    }
}

}  // namespace orvix
