// BMP files of bitmaps: what Windows programs (and scripts written for them) save and load.
#include <algorithm>
#include <cstring>

#include "platform/image/Picture.h"
#include "platform/rtl/AtomicFile.h"

namespace orvix {

namespace {

// Turns bitmaps into BMP file bytes and back. EncodeBmp writes one form, 24 bits a pixel without
// compression, while DecodeBmp also reads palette, 16-bit, 32-bit and run-length pictures.
// Decoding goes from the headers to the size limit, then to masks or palette, and only then to the
// pixels, so each step relies on the checks before it. Bad data leaves as EImageError, a requested
// stop as EImageStopped. The two TBitmap methods at the end join this to reading and replacing
// files.
constexpr std::size_t kFileHeader = 14;

// Low byte first, whatever the machine's own byte order; bits above the lowest 16 are dropped.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// The caller must have checked that at + 1 lies inside s. The casts to unsigned char keep a byte
// such as 0xFF from being sign-extended over the higher bits.
uint32_t Get16(std::string_view s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
uint32_t Get32(std::string_view s, std::size_t at) { return Get16(s, at) | Get16(s, at + 2) << 16; }

[[noreturn]] void Invalid() { throw EImageError("Bitmap image is not valid"); }

// The shift that brings a channel mask's lowest bit to bit 0, and the scale of its width to 8 bits
// (worked in 64 bits: a mask of all 32 bits times 255 does not fit in 32).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // The channel's largest value once shifted down; 0 marks an empty mask, which Of reads as a
    // channel of 0.
    uint64_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        // An empty mask has no lowest bit, so the loop below would never end.
        if (!m) return;
        while (!(m & 1u)) {
            m >>= 1;
            ++shift;
        }
        max = m;
    }
    // Scales to 0..255, rounding down: mask 0x7C00 has shift 10 and max 31, so a channel value of
    // 16 gives 16 * 255 / 31 = 131, and 31 gives 255.
    uint32_t Of(uint32_t pixel) const {
        return max ? static_cast<uint32_t>(uint64_t{(pixel & mask) >> shift} * 255u / max) : 0;
    }
};

// Rows between two looks at the stop request.
constexpr int64_t kRowsBetweenStops = 64;

void CheckStop(const StopCheck& stop) {
    if (stop && stop()) throw EImageStopped();
}

// Run-length coded pixels (RLE8 with 8 bits a pixel, RLE4 with 4) as palette indexes, row 0 the
// file's first (the picture's bottom) row. Pixels the runs skip keep index 0; pixels beyond a row's
// end are dropped. Data that ends before the end-of-picture mark is not valid.
std::vector<uint8_t> DecodeRunLength(std::string_view data, int64_t width, int64_t height, int bpp,
                                     const StopCheck& stop) {
    // DecodeBmp has already held width * height to its pixel limit, which bounds this allocation.
    std::vector<uint8_t> indexes(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    int64_t x = 0, row = 0;
    size_t at = 0;
    // x moves on even when the pixel is dropped, so later pixels of an overlong row are dropped
    // too and never wrap into the next row.
    auto put = [&](unsigned index) {
        if (x < width && row < height) indexes[static_cast<size_t>(row * width + x)] = static_cast<uint8_t>(index);
        ++x;
    };
    auto byte = [&]() -> unsigned {
        if (at >= data.size()) Invalid();
        return static_cast<unsigned char>(data[at++]);
    };
    int64_t rows_checked = 0;
    for (;;) {
        // A move code can skip up to 255 rows at once, so the distance since the last look is
        // compared; a test for multiples of 64 could be jumped over.
        if (row - rows_checked >= kRowsBetweenStops) {
            CheckStop(stop);
            rows_checked = row;
        }
        // The two declarators are evaluated in order, so count takes the first byte and value the
        // second.
        const unsigned count = byte(), value = byte();
        if (count > 0) {  // a run of one index (RLE8) or of two alternating ones (RLE4)
            // In RLE4 a count of 5 with value 0x3A gives the indexes 3, 10, 3, 10, 3. The loop
            // stops at the row's end because the rest would be dropped anyway.
            for (unsigned i = 0; i < count && x < width; ++i)
                put(bpp == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        if (value == 0) {  // end of row
            x = 0;
            ++row;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // move right and up
            x += byte();
            row += byte();
        } else {  // `value` indexes as they are, padded to whole 16-bit words
            // RLE4 packs two indexes in a byte: 5 indexes take 3 bytes, and the padding below
            // makes that 4.
            const size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (data.size() - at < bytes) Invalid();
            for (unsigned i = 0; i < value; ++i) {
                const auto b = static_cast<unsigned char>(data[at + (bpp == 8 ? i : i / 2)]);
                put(bpp == 8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0F));
            }
            // When the data lacks the padding byte, at ends up one past its end, and the next call
            // of byte() raises.
            at += bytes + (bytes % 2);
        }
        // A picture whose last row is closed is therefore accepted even without an end-of-picture
        // mark.
        if (row >= height) break;  // nothing more can land on the picture
    }
    return indexes;
}

}  // namespace

std::string EncodeBmp(const TBitmap& picture) {
    if (picture.Width() == 0 || picture.Height() == 0) throw EImageError("Cannot write an empty bitmap");
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const uint32_t row = (static_cast<uint32_t>(picture.Width()) * 3 + 3) & ~3u;
    const uint64_t image = static_cast<uint64_t>(row) * static_cast<uint32_t>(picture.Height());
    // The file size is stored in a 32-bit field, so the limit covers headers and pixels together,
    // and is checked before memory is reserved.
    if (image > 0xFFFFFFFFull - kFileHeader - 40) throw EImageError("Bitmap too large for a BMP file");
    std::string out;
    out.reserve(kFileHeader + 40 + image);
    out += "BM";
    Put32(out, static_cast<uint32_t>(kFileHeader + 40 + image));
    Put32(out, 0);
    Put32(out, kFileHeader + 40);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(picture.Width()));
    Put32(out, static_cast<uint32_t>(picture.Height()));  // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // BI_RGB
    Put32(out, static_cast<uint32_t>(image));
    Put32(out, 3780);  // 96 dots per inch
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = picture.Height() - 1; y >= 0; --y) {
        const uint32_t* pixels = picture.ScanLine(y);
        const std::size_t start = out.size();
        for (int x = 0; x < picture.Width(); ++x) {
            const uint32_t c = pixels[x];  // $00BBGGRR; the file keeps blue, green, red
            out.push_back(static_cast<char>((c >> 16) & 0xFF));
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
            out.push_back(static_cast<char>(c & 0xFF));
        }
        out.append(row - (out.size() - start), '\0');
    }
    return out;
}

TBitmap DecodeBmp(std::string_view file, std::size_t max_pixels, const StopCheck& stop) {
    // 26 bytes cover both the fields read next and the whole core header; the longer header checks
    // for its own 40 bytes.
    if (file.size() < kFileHeader + 12 || file.substr(0, 2) != "BM") Invalid();
    const uint32_t bits_at = Get32(file, 10);
    const uint32_t header = Get32(file, kFileHeader);
    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0, colors = 0;
    std::size_t palette_at = kFileHeader + header, palette_entry = 4;
    if (header == 12) {  // the OS/2 core header
        width = Get16(file, kFileHeader + 4);
        height = static_cast<int16_t>(Get16(file, kFileHeader + 6));
        bpp = Get16(file, kFileHeader + 10);
        palette_entry = 3;
    } else if (header >= 40 && file.size() >= kFileHeader + 40) {
        width = static_cast<int32_t>(Get32(file, kFileHeader + 4));
        height = static_cast<int32_t>(Get32(file, kFileHeader + 8));
        bpp = Get16(file, kFileHeader + 14);
        compression = Get32(file, kFileHeader + 16);
        colors = Get32(file, kFileHeader + 32);
    } else {
        Invalid();
    }
    const bool top_down = height < 0;
    // Height is held in 64 bits, so negating even the lowest 32-bit value does not overflow.
    height = top_down ? -height : height;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF) Invalid();
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > max_pixels)
        throw EImageError("Bitmap image is too large");
    // Masks of 16- and 32-bit pictures: BI_BITFIELDS gives its own (after a 40-byte header, or in it).
    uint32_t masks[3] = {bpp == 16 ? 0x7C00u : 0xFF0000u, bpp == 16 ? 0x03E0u : 0x00FF00u,
                         bpp == 16 ? 0x001Fu : 0x0000FFu};
    // Each run-length code goes with one pixel size only; any other pairing is refused below.
    const bool run_length = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
    if (compression == 3 && (bpp == 16 || bpp == 32)) {
        const std::size_t at = kFileHeader + 40;
        if (file.size() < at + 12) Invalid();
        for (int i = 0; i < 3; ++i) masks[i] = Get32(file, at + 4 * static_cast<std::size_t>(i));
        if (header == 40) palette_at += 12;
    } else if (compression != 0 && !run_length) {
        Invalid();  // embedded JPEG and PNG pictures are not read
    }
    if (run_length && top_down) Invalid();  // run-length pictures are stored bottom-up only
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8) Invalid();
        // A count of 0 means a full palette, 16 entries at 4 bits; a larger count than the pixel
        // size can address is cut to that.
        const uint32_t count = colors ? std::min<uint32_t>(colors, 1u << bpp) : 1u << bpp;
        if (file.size() < palette_at + count * palette_entry) Invalid();
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t at = palette_at + i * palette_entry;  // blue, green, red
            palette.push_back(static_cast<uint32_t>(static_cast<unsigned char>(file[at])) << 16 |
                              static_cast<uint32_t>(static_cast<unsigned char>(file[at + 1])) << 8 |
                              static_cast<unsigned char>(file[at + 2]));
        }
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        Invalid();
    }
    // Keeps the substr below from throwing and the subtraction from the file size from wrapping.
    if (bits_at > file.size()) Invalid();
    if (run_length) {
        const std::vector<uint8_t> indexes =
            DecodeRunLength(file.substr(bits_at), width, height, static_cast<int>(bpp), stop);
        TBitmap picture(static_cast<int>(width), static_cast<int>(height));
        for (int64_t r = 0; r < height; ++r) {
            uint32_t* dst = picture.ScanLine(static_cast<int>(height - 1 - r));
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t index = indexes[static_cast<size_t>(r * width + x)];
                // A palette may be shorter than the indexes reach; those beyond it become black.
                dst[x] = index < palette.size() ? palette[index] : 0;
            }
        }
        return picture;
    }
    const uint64_t row = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    // Checked before the bitmap is allocated, so a short file claiming a huge picture costs no
    // pixel memory.
    if (row * static_cast<uint64_t>(height) > file.size() - bits_at) Invalid();
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    TBitmap picture(static_cast<int>(width), static_cast<int>(height));
    for (int64_t r = 0; r < height; ++r) {
        if (r % kRowsBetweenStops == 0) CheckStop(stop);
        const char* src = file.data() + bits_at + r * row;
        uint32_t* dst = picture.ScanLine(static_cast<int>(top_down ? r : height - 1 - r));
        for (int64_t x = 0; x < width; ++x) {
            uint32_t color = 0;
            if (bpp <= 8) {
                const uint64_t bit = static_cast<uint64_t>(x) * bpp;
                const unsigned byte = static_cast<unsigned char>(src[bit / 8]);
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // so it is byte 1 shifted by 8 - 4 - 4 = 0, the low half.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                color = index < palette.size() ? palette[index] : 0;
            } else if (bpp == 24) {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(src) + x * 3;
                color = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
            } else {
                const std::size_t at = static_cast<std::size_t>(x) * (bpp / 8);
                std::string_view px(src + at, bpp / 8);
                const uint32_t v = bpp == 16 ? Get16(px, 0) : Get32(px, 0);
                // With the default 16-bit masks, 0x7C00 has red 31 and nothing else, and becomes
                // 0x0000FF, pure red in $00BBGGRR.
                color = blue.Of(v) << 16 | green.Of(v) << 8 | red.Of(v);
            }
            dst[x] = color;
        }
    }
    return picture;
}

// Encoding finishes before ReplaceFile is entered, so an empty or too large bitmap raises without
// the file being touched.
void TBitmap::SaveToBmpFile(const std::string& path) const {
    std::string error;
    if (!ReplaceFile(path, EncodeBmp(*this), &error)) throw EImageError("Cannot write " + path + ": " + error);
}

// The bitmap is assigned only after decoding succeeds; when reading or decoding raises, it keeps
// its old picture.
void TBitmap::LoadFromBmpFile(const std::string& path, std::size_t max_pixels) {
    *this = DecodeBmp(ReadPictureFile(path, max_pixels), max_pixels);
}

}  // namespace orvix
