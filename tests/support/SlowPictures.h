// Small picture files that take their decoders long: what a stop request must be able to end.
// Tests that use them link zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace orvix::test {

// A PNG file of the largest picture a script may load (5792 x 5792 pixels), 16 bits a channel with
// alpha, interlaced, its quarter of a gigabyte of rows all zero and packed into a quarter of a
// megabyte: libpng takes seconds for it on an idle machine.
inline std::string SlowPng() {
    auto put32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    auto chunk = [&put32](std::string& out, const char* type, const std::string& data) {
        put32(out, static_cast<uint32_t>(data.size()));
        const std::string typed = type + data;
        out += typed;
        put32(out, static_cast<uint32_t>(
                       crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    constexpr uint32_t kSide = 5792;
    std::string header;
    put32(header, kSide);
    put32(header, kSide);
    header += std::string("\x10\x06\x00\x00\x01", 5);  // 16 bits, RGBA, deflate, filter 0, interlaced
    // The rows of the seven interlace passes: a filter byte and 8 bytes a pixel each.
    uint64_t raw = 0;
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) {
        const uint64_t width = (kSide - p[0] + p[2] - 1) / p[2], height = (kSide - p[1] + p[3] - 1) / p[3];
        raw += height * (1 + width * 8);
    }
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::string zeros(1 << 20, '\0');
    std::string packed;
    char out[1 << 16];
    for (uint64_t left = raw; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const auto n = static_cast<uInt>(left < zeros.size() ? left : zeros.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = n;
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        deflate(&z, Z_NO_FLUSH);
        packed.append(out, sizeof out - z.avail_out);
    }
    for (int done = Z_OK; done != Z_STREAM_END;) {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        done = deflate(&z, Z_FINISH);
        packed.append(out, sizeof out - z.avail_out);
    }
    deflateEnd(&z);
    std::string file = "\x89PNG\r\n\x1a\n";
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", "");
    return file;
}

// A progressive JPEG file of the largest picture a script may load, in colour, every coefficient
// zero, brought in by the most scans the format allows: for each component a DC scan, and for each of
// the 63 AC coefficients a first scan and ten refinements, 2082 scans of which all but the DC ones
// take a few bytes. libjpeg goes over every block of the picture in every scan: some twenty seconds
// on an idle machine, for 0.3 MB. A smaller side (a multiple of 64, at least 1024) makes the same
// scans of a smaller picture.
inline std::string SlowJpeg(int side = 5792) {
    const int kSide = side, kBlocks = (kSide / 8) * (kSide / 8);
    std::string file;
    auto put16 = [&file](int v) {
        file.push_back(static_cast<char>((v >> 8) & 0xFF));
        file.push_back(static_cast<char>(v & 0xFF));
    };
    auto segment = [&](int marker, const std::string& body) {
        put16(marker);
        put16(static_cast<int>(body.size()) + 2);
        file += body;
    };
    put16(0xFFD8);
    segment(0xFFDB, std::string(1, '\0') + std::string(64, '\1'));  // one quantisation table of ones
    std::string frame = {8,
                         static_cast<char>(kSide >> 8),
                         static_cast<char>(kSide & 0xFF),
                         static_cast<char>(kSide >> 8),
                         static_cast<char>(kSide & 0xFF),
                         3};
    for (char id : {1, 2, 3}) frame += {id, 0x11, 0};
    segment(0xFFC2, frame);
    // One code each, "0": the DC difference 0, and a run of 2^14 blocks and more at their end (EOB14).
    std::string tables = {0x00, 1};
    tables += std::string(15, '\0') + std::string(1, '\0');
    tables += {0x10, 1};
    tables += std::string(15, '\0') + std::string(1, '\xE0');
    segment(0xFFC4, tables);
    // The entropy-coded bits, a 0xFF byte followed by a stuffed zero.
    std::string bits_out;
    uint32_t bits = 0;
    int count = 0;
    auto put_bits = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1u);
            if (++count == 8) {
                bits_out.push_back(static_cast<char>(bits));
                if (bits == 0xFF) bits_out.push_back('\0');
                bits = 0;
                count = 0;
            }
        }
    };
    auto flush = [&] {
        if (count > 0) put_bits(0xFF, 8 - count);  // padded with ones
        std::string done;
        done.swap(bits_out);
        return done;
    };
    // Every block's coefficients of one band ended by runs of at most 32767 blocks.
    std::string runs;
    {
        for (int left = kBlocks; left > 0;) {
            const int run = left < 32767 ? left : 32767;
            put_bits(0, 1);
            put_bits(static_cast<uint32_t>(run - 16384), 14);
            left -= run;
        }
        runs = flush();
    }
    for (char id : {1, 2, 3}) {
        auto scan = [&](int band, int ah, int al, const std::string& data) {
            segment(0xFFDA, std::string{1, id, 0x00, static_cast<char>(band), static_cast<char>(band),
                                        static_cast<char>(ah << 4 | al)});
            file += data;
        };
        scan(0, 0, 0, std::string(kBlocks / 8, '\0'));  // kBlocks is a multiple of 8: no padding
        for (int band = 1; band < 64; ++band) {
            scan(band, 0, 10, runs);
            for (int al = 9; al >= 0; --al) scan(band, al + 1, al, runs);
        }
    }
    put16(0xFFD9);
    return file;
}

}  // namespace orvix::test
