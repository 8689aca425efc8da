#include "platform/image/Picture.h"

// jpeglib.h needs the standard types declared before it.
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvix {

namespace {

// libjpeg reports errors through a call that must not return; it jumps back to the caller's
// setjmp, so the frames between hold no C++ objects with destructors.
struct JpegError {
    jpeg_error_mgr base;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    longjmp(e->back, 1);
}

void JpegNoOutput(j_common_ptr) {}

bool IsPng(std::string_view file) { return file.size() >= 8 && file.substr(0, 8) == "\x89PNG\r\n\x1a\n"; }

// Packs rows of three bytes a pixel (red, green, blue) into the bitmap's $00BBGGRR pixels.
void PackRgbRow(const uint8_t* rgb, uint32_t* pixels, int width) {
    for (int x = 0; x < width; ++x, rgb += 3)
        pixels[x] = rgb[0] | (static_cast<uint32_t>(rgb[1]) << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
}

TBitmap DecodePng(std::string_view file, std::size_t max_pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        std::string message = image.message;
        png_image_free(&image);
        throw EImageError("PNG: " + message);
    }
    if (static_cast<std::size_t>(image.width) * image.height > max_pixels) {
        png_image_free(&image);
        throw EImageError("PNG: picture too large");
    }
    image.format = PNG_FORMAT_RGB;
    // The three-byte pixels are read into the bitmap's own storage (a quarter larger) and spread
    // to four bytes from the last pixel back, so that a large picture is held only once.
    TBitmap picture(static_cast<int>(image.width), static_cast<int>(image.height));
    auto* bytes = reinterpret_cast<uint8_t*>(picture.ScanLine(0));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, bytes, 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        throw EImageError("PNG: " + message);
    }
    uint32_t* pixels = picture.ScanLine(0);
    for (std::size_t i = static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
         i-- > 0;)
        PackRgbRow(bytes + i * 3, pixels + i, 1);
    return picture;
}

// Fills `picture`; returns false with `message` set on a libjpeg error. `row` is the caller's, so
// that nothing here needs a destructor when libjpeg jumps back.
bool DecodeJpegInto(std::string_view file, std::size_t max_pixels, TBitmap& picture, std::vector<uint8_t>& row,
                    char* message) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    err.base.output_message = JpegNoOutput;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<std::size_t>(cinfo.image_width) * cinfo.image_height > max_pixels) {
        jpeg_destroy_decompress(&cinfo);
        snprintf(message, JMSG_LENGTH_MAX, "picture too large");
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    picture.SetSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    row.resize(static_cast<std::size_t>(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW samples = row.data();
        jpeg_read_scanlines(&cinfo, &samples, 1);
        PackRgbRow(row.data(), picture.ScanLine(y), picture.Width());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodeJpegInto(const TBitmap& picture, int quality, std::vector<uint8_t>& row, unsigned char** out,
                    unsigned long* out_size, char* message) {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    err.base.output_message = JpegNoOutput;
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, out_size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.Width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    row.resize(static_cast<std::size_t>(picture.Width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* pixels = picture.ScanLine(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < picture.Width(); ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<uint8_t>(pixels[x] & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<uint8_t>((pixels[x] >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<uint8_t>((pixels[x] >> 16) & 0xFF);
        }
        JSAMPROW samples = row.data();
        jpeg_write_scanlines(&cinfo, &samples, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

TBitmap DecodePicture(std::string_view file, std::size_t max_pixels) {
    if (IsPng(file)) return DecodePng(file, max_pixels);
    if (file.size() < 3 || file.substr(0, 3) != "\xFF\xD8\xFF") throw EImageError("neither PNG nor JPEG");
    TBitmap picture;
    std::vector<uint8_t> row;
    char message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpegInto(file, max_pixels, picture, row, message)) throw EImageError(std::string("JPEG: ") + message);
    return picture;
}

std::string EncodeJpeg(const TBitmap& picture, int quality) {
    if (picture.Width() <= 0 || picture.Height() <= 0) throw EImageError("JPEG: empty picture");
    std::vector<uint8_t> row;
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    bool ok = EncodeJpegInto(picture, quality, row, &out, &out_size, message);
    std::string file = ok && out ? std::string(reinterpret_cast<const char*>(out), out_size) : std::string();
    free(out);
    if (!ok) throw EImageError(std::string("JPEG: ") + message);
    return file;
}

}  // namespace orvix
