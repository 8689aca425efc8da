#include "platform/image/Picture.h"

// jpeglib.h needs the standard types declared before it.
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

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

RgbPicture DecodePng(std::string_view file, std::size_t max_pixels) {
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
    RgbPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, picture.rgb.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        throw EImageError("PNG: " + message);
    }
    return picture;
}

// Fills `picture`; returns false with `message` set on a libjpeg error.
bool DecodeJpegInto(std::string_view file, std::size_t max_pixels, RgbPicture& picture, char* message) {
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
    picture.width = static_cast<int>(cinfo.output_width);
    picture.height = static_cast<int>(cinfo.output_height);
    picture.rgb.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &picture.rgb[static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodeJpegInto(const RgbPicture& picture, int quality, unsigned char** out, unsigned long* out_size,
                    char* message) {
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
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(
            &picture.rgb[static_cast<std::size_t>(cinfo.next_scanline) * static_cast<std::size_t>(picture.width) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

RgbPicture DecodePicture(std::string_view file, std::size_t max_pixels) {
    if (IsPng(file)) return DecodePng(file, max_pixels);
    if (file.size() < 3 || file.substr(0, 3) != "\xFF\xD8\xFF") throw EImageError("neither PNG nor JPEG");
    RgbPicture picture;
    char message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpegInto(file, max_pixels, picture, message)) throw EImageError(std::string("JPEG: ") + message);
    return picture;
}

std::string EncodeJpeg(const RgbPicture& picture, int quality) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3)
        throw EImageError("JPEG: empty picture");
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    bool ok = EncodeJpegInto(picture, quality, &out, &out_size, message);
    std::string file = ok && out ? std::string(reinterpret_cast<const char*>(out), out_size) : std::string();
    free(out);
    if (!ok) throw EImageError(std::string("JPEG: ") + message);
    return file;
}

}  // namespace orvix
