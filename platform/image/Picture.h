// Picture files in memory (PNG or JPEG) decoded to bitmaps, and bitmaps encoded as JPEG: the PDF
// writer re-encodes the pictures of a report with them. BMP files for the scripts' bitmaps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"

namespace orvix {

// Decodes a PNG or JPEG file; transparency is composed onto white. A picture of more than
// max_pixels pixels is refused before its pixels are read. EImageError when it cannot be decoded.
TBitmap DecodePicture(std::string_view file, std::size_t max_pixels);

// A baseline JPEG file of the bitmap at the given quality (1..100). EImageError on failure.
std::string EncodeJpeg(const TBitmap& picture, int quality);

// A BMP file of the bitmap, 24 bits per pixel, rows bottom-up as Windows writes them.
std::string EncodeBmp(const TBitmap& picture);
// Decodes an uncompressed BMP file (1, 4, 8, 16, 24 or 32 bits per pixel; bit-field masks too).
// A picture of more than max_pixels pixels is refused before its pixels are read; anything that is
// no such file raises EImageError "Bitmap image is not valid".
TBitmap DecodeBmp(std::string_view file, std::size_t max_pixels);

}  // namespace orvix
