#include "platform/image/Bitmap.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>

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

uint8_t Red(uint32_t c) { return static_cast<uint8_t>(c & 0xFF); }
uint8_t Green(uint32_t c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
uint8_t Blue(uint32_t c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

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
    if (width <= 0 || height <= 0 || source.width_ == 0 || source.height_ == 0) return;
    int x0 = std::max(left, 0);
    int x1 = std::min(left + width, width_);
    int y0 = std::max(top, 0);
    int y1 = std::min(top + height, height_);
    if (x0 >= x1 || y0 >= y1) return;
    // Source column of each destination column, worked out once for all rows.
    std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x)
        columns[static_cast<std::size_t>(x - x0)] =
            static_cast<int>(static_cast<int64_t>(x - left) * source.width_ / width);
    for (int y = y0; y < y1; ++y) {
        int sy = static_cast<int>(static_cast<int64_t>(y - top) * source.height_ / height);
        const uint32_t* src = &source.pixels_[source.Index(0, sy)];
        uint32_t* dst = &pixels_[Index(0, y)];
        for (int x = x0; x < x1; ++x) dst[x] = src[columns[static_cast<std::size_t>(x - x0)]];
    }
}

void TBitmap::SaveToPngFile(const std::string& path) const {
    if (width_ == 0 || height_ == 0) throw EImageError("Cannot write an empty bitmap to " + path);
    std::vector<png_byte> rgb(pixels_.size() * 3);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        rgb[i * 3] = Red(pixels_[i]);
        rgb[i * 3 + 1] = Green(pixels_[i]);
        rgb[i * 3 + 2] = Blue(pixels_[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_RGB;
    // Encoded in memory and written by us, not by libpng's fopen: a link planted under the name is
    // never followed, and the file is replaced whole or not at all. The buffer has room for the
    // largest PNG of the image, so it is encoded once; the pages beyond what it takes stay untouched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<char[]> encoded(new char[size]);
    if (!png_image_write_to_memory(&image, encoded.get(), &size, 0, rgb.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        throw EImageError("Cannot write " + path + ": " + message);
    }
    std::string error;
    if (!ReplaceFile(path, std::string_view(encoded.get(), size), &error))
        throw EImageError("Cannot write " + path + ": " + error);
}

void TBitmap::LoadFromPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) throw EImageError("Cannot read " + path);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EImageError("Cannot read " + path);
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw EImageError("Cannot read " + path + ": not a PNG file");
    try {
        *this = DecodePicture(file, std::numeric_limits<std::size_t>::max());
    } catch (const EImageError& e) {
        throw EImageError("Cannot read " + path + ": " + e.Message());
    }
}

}  // namespace orvix
