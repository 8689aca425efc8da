// Picture files in memory (PNG or JPEG) decoded to 8-bit RGB and encoded as JPEG: the PDF writer
// re-encodes the pictures of a report with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/Bitmap.h"

namespace orvix {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top down, three bytes a pixel
};

// Decodes a PNG or JPEG file; transparency is composed onto white. A picture of more than
// max_pixels pixels is refused before its pixels are read. EImageError when it cannot be decoded.
RgbPicture DecodePicture(std::string_view file, std::size_t max_pixels);

// A baseline JPEG file of the picture at the given quality (1..100). EImageError on failure.
std::string EncodeJpeg(const RgbPicture& picture, int quality);

}  // namespace orvix
