// Picture files in memory (PNG or JPEG) decoded to bitmaps, and bitmaps encoded as JPEG: the PDF
// writer re-encodes the pictures of a report with them. BMP and PNG files for the scripts' bitmaps,
// and the reading of a picture file from the disk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"

namespace orvix {

// Asked now and then while a file is read or a picture decoded: true gives the work up (a task's stop
// request or time limit). An empty one never stops.
using StopCheck = std::function<bool()>;

// Reading or decoding a picture given up on a stop request.
class EImageStopped : public EImageError {
public:
    EImageStopped() : EImageError("Operation aborted") {}
    const char* ClassName() const noexcept override { return "EImageStopped"; }
};

// A picture file that cannot be opened or read; Reason() says why, as the system does.
class EPictureFileError : public EImageError {
public:
    EPictureFileError(const std::string& path, std::string reason)
        : EImageError("Cannot read " + path + ": " + reason), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }
    const char* ClassName() const noexcept override { return "EPictureFileError"; }

private:
    std::string reason_;
};

// The bytes of a picture file (PNG, JPEG or BMP) for decoding. Only a regular file is read: a
// device, a fifo or a folder is refused before anything is read from it. Of a file no more is read
// than its header says the picture can take (its pixels, their packing and room for the rest), and a
// picture of more than max_pixels pixels is refused from its header. `stop` is asked between pieces.
std::string ReadPictureFile(const std::string& path, std::size_t max_pixels, const StopCheck& stop = {});

// Decodes a PNG or JPEG file; transparency is composed onto white. A picture of more than
// max_pixels pixels is refused before its pixels are read. EImageError with the decoder's reason
// when it cannot be decoded; EImageStopped when `stop` says so first.
TBitmap DecodePicture(std::string_view file, std::size_t max_pixels, const StopCheck& stop = {});

// A baseline JPEG file of the bitmap at the given quality (1..100). EImageError on failure.
std::string EncodeJpeg(const TBitmap& picture, int quality);

// A PNG file of the bitmap, 8 bits per colour channel, no alpha. EImageError for an empty bitmap.
std::string EncodePng(const TBitmap& picture);

// A BMP file of the bitmap, 24 bits per pixel, rows bottom-up as Windows writes them.
std::string EncodeBmp(const TBitmap& picture);
// Decodes a BMP file: 1, 4, 8, 16, 24 or 32 bits per pixel, bit-field masks, run-length coded
// pictures of 4 and 8 bits (what the runs skip shows the palette's first colour). A picture of more
// than max_pixels pixels is refused before its pixels are read ("Bitmap image is too large");
// anything that is no such file raises EImageError "Bitmap image is not valid".
TBitmap DecodeBmp(std::string_view file, std::size_t max_pixels, const StopCheck& stop = {});

}  // namespace orvix
