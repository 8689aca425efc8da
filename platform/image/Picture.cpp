#include "platform/image/Picture.h"

#include "platform/rtl/FileRead.h"

// jpeglib.h needs the standard types declared before it.
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// libjpeg's progress call, made for every row or pass of its work: where a stop request ends a
// decoding that may take long (a progressive file of many scans).
struct JpegProgress {
    jpeg_progress_mgr base;
    const StopCheck* stop;
    bool stopped;
};

// A progressive file may bring in its picture in any number of scans, each of which goes over every
// block: a small file of thousands of empty scans would cost hours. Encoders use ten or so.
constexpr int kMaxJpegScans = 500;

void JpegProgressCheck(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
        longjmp(err->back, 1);
    }
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    if (!*progress->stop || !(*progress->stop)()) return;
    progress->stopped = true;
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->back, 1);
}

// libpng's simplified reader takes a stdio stream: one over the bytes in memory that asks for a stop
// before each piece it hands over, so that a long decoding (libpng reads as it decodes) ends soon.
struct StoppableBytes {
    std::string_view file;
    size_t at = 0;
    const StopCheck* stop = nullptr;
    bool stopped = false;
};

ssize_t ReadStoppable(void* cookie, char* buffer, size_t size) {
    auto* bytes = static_cast<StoppableBytes*>(cookie);
    if (*bytes->stop && (*bytes->stop)()) {
        bytes->stopped = true;
        errno = ECANCELED;
        return -1;
    }
    constexpr size_t kPiece = 64 * 1024;
    const size_t n = std::min({size, bytes->file.size() - bytes->at, kPiece});
    std::memcpy(buffer, bytes->file.data() + bytes->at, n);
    bytes->at += n;
    return static_cast<ssize_t>(n);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

uint32_t Big16(std::string_view s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 8 | static_cast<unsigned char>(s[at + 1]);
}
uint32_t Big32(std::string_view s, size_t at) { return Big16(s, at) << 16 | Big16(s, at + 2); }
uint32_t Little16(std::string_view s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
uint32_t Little32(std::string_view s, size_t at) { return Little16(s, at) | Little16(s, at + 2) << 16; }

void PutBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// libpng reads a picture's data a chunk (or 8 KiB of one) at a time and decodes rows in between: the
// file with its data cut into chunks of 1 KiB, so that even a picture packed a thousand to one comes
// back to the stop check after a few of its rows. A chunk whose checksum is wrong is left whole, for
// libpng to name; so is everything from a chunk that does not fit in the file on.
std::string WithSmallDataChunks(std::string_view file) {
    constexpr size_t kPiece = 1024;
    std::string out(file.substr(0, 8));
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const size_t length = Big32(file, at);
        if (length > file.size() - at - 12) break;
        const std::string_view type = file.substr(at + 4, 4), data = file.substr(at + 8, length);
        const std::string_view whole = file.substr(at, length + 12);
        at += length + 12;
        auto crc_of = [type](std::string_view piece) {
            uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
            return static_cast<uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
        };
        if (type != "IDAT" || length <= kPiece || crc_of(data) != Big32(whole, length + 8)) {
            out.append(whole);
            continue;
        }
        for (size_t from = 0; from < length; from += kPiece) {
            const std::string_view piece = data.substr(from, kPiece);
            PutBig32(out, static_cast<uint32_t>(piece.size()));
            out.append(type);
            out.append(piece);
            PutBig32(out, crc_of(piece));
        }
    }
    out.append(file.substr(std::min(at, file.size())));
    return out;
}

bool IsPng(std::string_view file) { return file.size() >= 8 && file.substr(0, 8) == "\x89PNG\r\n\x1a\n"; }

// Packs rows of three bytes a pixel (red, green, blue) into the bitmap's $00BBGGRR pixels.
void PackRgbRow(const uint8_t* rgb, uint32_t* pixels, int width) {
    for (int x = 0; x < width; ++x, rgb += 3)
        pixels[x] = rgb[0] | (static_cast<uint32_t>(rgb[1]) << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
}

TBitmap DecodePng(std::string_view file, std::size_t max_pixels, const StopCheck& stop) {
    const std::string cut = stop ? WithSmallDataChunks(file) : std::string();
    StoppableBytes bytes{stop ? std::string_view(cut) : file, 0, &stop, false};
    const std::unique_ptr<FILE, FileCloser> stream(
        fopencookie(&bytes, "rb", cookie_io_functions_t{ReadStoppable, nullptr, nullptr, nullptr}));
    if (!stream) throw EImageError(std::string("PNG: ") + std::strerror(errno));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    auto failed = [&image, &bytes] {
        std::string message = image.message;
        png_image_free(&image);
        if (bytes.stopped) throw EImageStopped();
        throw EImageError("PNG: " + message);
    };
    if (!png_image_begin_read_from_stdio(&image, stream.get())) failed();
    if (static_cast<std::size_t>(image.width) * image.height > max_pixels) {
        png_image_free(&image);
        throw EImageError("PNG: picture too large");
    }
    image.format = PNG_FORMAT_RGB;
    // The three-byte pixels are read into the bitmap's own storage (a quarter larger) and spread
    // to four bytes from the last pixel back, so that a large picture is held only once.
    TBitmap picture(static_cast<int>(image.width), static_cast<int>(image.height));
    auto* rgb = reinterpret_cast<uint8_t*>(picture.ScanLine(0));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, rgb, 0, nullptr)) failed();
    uint32_t* pixels = picture.ScanLine(0);
    for (std::size_t i = static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
         i-- > 0;)
        PackRgbRow(rgb + i * 3, pixels + i, 1);
    return picture;
}

// Fills `picture`; returns false with `message` set on a libjpeg error. `row` is the caller's, so
// that nothing here needs a destructor when libjpeg jumps back.
bool DecodeJpegInto(std::string_view file, std::size_t max_pixels, TBitmap& picture, std::vector<uint8_t>& row,
                    char* message, JpegProgress& progress) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    err.base.output_message = JpegNoOutput;
    progress.base.progress_monitor = JpegProgressCheck;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.base;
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

TBitmap DecodePicture(std::string_view file, std::size_t max_pixels, const StopCheck& stop) {
    if (IsPng(file)) return DecodePng(file, max_pixels, stop);
    if (file.size() < 3 || file.substr(0, 3) != "\xFF\xD8\xFF") throw EImageError("neither PNG nor JPEG");
    TBitmap picture;
    std::vector<uint8_t> row;
    char message[JMSG_LENGTH_MAX] = {};
    JpegProgress progress{{}, &stop, false};
    if (!DecodeJpegInto(file, max_pixels, picture, row, message, progress)) {
        if (progress.stopped) throw EImageStopped();
        throw EImageError(std::string("JPEG: ") + message);
    }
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

namespace {

// Room beyond a picture's pixels for what its file may hold besides (colour profiles, texts).
constexpr uint64_t kRoomBesidesPixels = uint64_t{16} << 20;
// What is read of a file before its header is looked at; a JPEG file's frame header lies behind
// its application segments, which fit in this.
constexpr size_t kHead = size_t{1} << 20;

[[noreturn]] void TooLarge(const char* kind) { throw EImageError(std::string(kind) + ": picture too large"); }

// A size worked out in floating point (a header's numbers may be anything), as bytes: all of them
// when it is more than any file.
uint64_t Bytes(long double size) { return size >= 1.8e19L ? UINT64_MAX : static_cast<uint64_t>(size); }

// How many bytes of the file the picture its head describes can take at most; the head alone for
// anything unknown (the decoder then tells what it is).
uint64_t PromisedSize(std::string_view head, std::size_t max_pixels) {
    if (IsPng(head) && head.size() >= 29 && head.substr(12, 4) == "IHDR") {
        const uint64_t width = Big32(head, 16), height = Big32(head, 20), depth = static_cast<unsigned char>(head[24]);
        const int type = static_cast<unsigned char>(head[25]);
        if (width * height > max_pixels) TooLarge("PNG");
        const uint64_t channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        // Rows of filtered pixels (interlaced pictures have up to seven passes of rows), deflated at
        // worst into stored blocks, in chunks.
        const long double rows = static_cast<long double>(height) * 8 * ((width * channels * depth + 7) / 8 + 1);
        return Bytes(rows + rows / 8 + kRoomBesidesPixels);
    }
    if (head.size() >= 4 && head.substr(0, 3) == "\xFF\xD8\xFF") {
        for (size_t at = 2; at + 4 <= head.size();) {
            if (static_cast<unsigned char>(head[at]) != 0xFF) break;
            const int marker = static_cast<unsigned char>(head[at + 1]);
            if (marker == 0xFF) {  // fill byte
                ++at;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            if (marker == 0xDA || marker == 0xD9) break;
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame && at + 10 <= head.size()) {
                const uint64_t height = Big16(head, at + 5), width = Big16(head, at + 7);
                const uint64_t components = static_cast<unsigned char>(head[at + 9]);
                if (width * height > max_pixels) TooLarge("JPEG");
                return 2 * width * height * std::max<uint64_t>(components, 1) + kRoomBesidesPixels;
            }
            at += 2 + Big16(head, at + 2);
        }
        return uint64_t{std::min<std::size_t>(max_pixels, std::size_t{1} << 32)} * 8 + kRoomBesidesPixels;
    }
    if (head.size() >= 26 && head.substr(0, 2) == "BM") {
        const uint64_t bits_at = Little32(head, 10), header = Little32(head, 14);
        uint64_t width = 0, height = 0, bpp = 0, compression = 0;
        if (header == 12) {
            width = Little16(head, 18);
            height = static_cast<uint64_t>(std::abs(static_cast<int16_t>(Little16(head, 22))));
            bpp = Little16(head, 24);
        } else if (header >= 40 && head.size() >= 54) {
            width = static_cast<uint64_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(Little32(head, 18)))));
            height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(Little32(head, 22)))));
            bpp = Little16(head, 28);
            compression = Little32(head, 30);
        } else {
            return head.size();
        }
        if (width * height > max_pixels) throw EImageError("Bitmap image is too large");
        // Run-length coding takes at most two bytes a pixel and a few a row; uncompressed rows are padded
        // to four bytes.
        const long double pixels =
            compression == 1 || compression == 2
                ? 2.0L * width * height + 4.0L * height + 4
                : static_cast<long double>((width * std::max<uint64_t>(bpp, 1) + 31) / 32 * 4) * height;
        return Bytes(bits_at + pixels);
    }
    return head.size();
}

}  // namespace

std::string ReadPictureFile(const std::string& path, std::size_t max_pixels, const StopCheck& stop) {
    FileReader reader(stop);
    const FileReadResult opened = reader.Open(path, FileKinds::kFilesOnly);
    if (!opened) throw EPictureFileError(path, opened.reason);
    std::string bytes;
    const auto read_to = [&](uint64_t limit) {
        const FileReadResult read = reader.ReadUpTo(bytes, limit);
        if (read.failure == FileReadResult::Failure::kStopped) throw EImageStopped();
        if (!read) throw EPictureFileError(path, read.reason);
    };
    read_to(kHead);
    read_to(std::max<uint64_t>(PromisedSize(bytes, max_pixels), bytes.size()));
    return bytes;
}

std::string EncodePng(const TBitmap& picture) {
    if (picture.Width() == 0 || picture.Height() == 0) throw EImageError("Cannot write an empty bitmap");
    std::vector<png_byte> rgb(static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()) * 3);
    size_t i = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const uint32_t* row = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) {
            rgb[i++] = static_cast<png_byte>(row[x] & 0xFF);
            rgb[i++] = static_cast<png_byte>((row[x] >> 8) & 0xFF);
            rgb[i++] = static_cast<png_byte>((row[x] >> 16) & 0xFF);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width());
    image.height = static_cast<png_uint_32>(picture.Height());
    image.format = PNG_FORMAT_RGB;
    // The buffer has room for the largest PNG of the image, so it is encoded once; the pages beyond
    // what it takes stay untouched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<char[]> encoded(new char[size]);
    if (!png_image_write_to_memory(&image, encoded.get(), &size, 0, rgb.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        throw EImageError("PNG: " + message);
    }
    return std::string(encoded.get(), size);
}

}  // namespace orvix
