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

// The $00BBGGRR value of a colour: a system colour comes from Windows' default table (black for
// an index the table lacks), the top byte of any other colour is dropped.
uint32_t ColorToRGB(TColor color);

// PNG files that cannot be written or read.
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

    // PNG, 8 bits per colour channel, no alpha, replacing a file of that name whole. EImageError when
    // the file cannot be written (an old one is then as it was).
    void SaveToPngFile(const std::string& path) const;
    // Replaces the bitmap with the PNG file's picture (transparency composed onto white).
    // EImageError when the file cannot be read or is no PNG file.
    void LoadFromPngFile(const std::string& path);
    // BMP, 24 bits per pixel. EImageError when the file cannot be written.
    void SaveToBmpFile(const std::string& path) const;
    // Replaces the bitmap with an uncompressed BMP file's picture (1, 4, 8, 16, 24 or 32 bits per
    // pixel); one of more than max_pixels pixels is refused before its pixels are read. EImageError
    // ("Bitmap image is not valid" for no such file) otherwise.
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
