// Bitmaps with 32-bit pixels: the one picture type of the printout engine (the pictures its PDF
// writer embeds, Picture.h) and of the script library (QR symbols). Colours are Delphi's TColor,
// $00BBGGRR, or a system colour resolved through the table of Windows' default system colours.
// Files are PNG, written and read with libpng, or BMP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"

namespace orvix {

// $00BBGGRR, or 0x80000000 | index for the system colour of that index (clBtnFace and the rest).
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// The most pixels a bitmap of a script may have (128 MiB of them): a larger one is refused before
// any memory is taken for it, whatever makes it (the script, a picture file, a QR symbol).
inline constexpr int64_t kMaxScriptBitmapPixels = int64_t(1) << 25;

// The $00BBGGRR value of a colour: a system colour comes from Windows' default table (black for
// an index the table lacks), the top byte of any other colour is dropped.
uint32_t ColorToRGB(TColor color);

// Picture files that cannot be written or read, pictures that cannot be decoded.
class EImageError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EImageError"; }
};

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height) { SetSize(width, height); }

    // New pixels are black; a negative side counts as 0.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // $00BBGGRR of a pixel inside the bitmap.
    uint32_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y, TColor color) { pixels_[Index(x, y)] = ColorToRGB(color); }
    // Row y of the pixels, $00BBGGRR each, left to right: for codecs that work a row at a time.
    uint32_t* ScanLine(int y) { return &pixels_[Index(0, y)]; }
    const uint32_t* ScanLine(int y) const { return &pixels_[Index(0, y)]; }

    void Fill(TColor color);
    // Draws source stretched onto the rectangle at (left, top) of width by height pixels without
    // smoothing: pixel x of the rectangle shows source column x * source width div width, and
    // rows alike. What falls outside the bitmap is cut off.
    void StretchDraw(int left, int top, int width, int height, const TBitmap& source);

    // The files are replaced whole, through a temporary file and a rename: a link under the name is
    // replaced, not written through, and when the file cannot be written (a full disk) the old one
    // stays as it was and EImageError says why.
    // PNG, 8 bits per colour channel, no alpha.
    void SaveToPngFile(const std::string& path) const;
    // BMP, 24 bits per pixel.
    void SaveToBmpFile(const std::string& path) const;
    // Replace the bitmap with the file's picture, read as ReadPictureFile reads (Picture.h).
    // PNG (transparency composed onto white). EImageError when the file cannot be read or is no PNG file.
    void LoadFromPngFile(const std::string& path);
    // BMP (DecodeBmp); one of more than max_pixels pixels is refused before its pixels are read.
    // EImageError ("Bitmap image is not valid" for no such file) otherwise.
    void LoadFromBmpFile(const std::string& path, std::size_t max_pixels);

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

}  // namespace orvix
