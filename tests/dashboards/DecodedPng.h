// A PNG file as libpng decodes it, for the tests of the chart pictures and of the e-mails that
// carry them.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace orvix::test {

// A PNG file as libpng reads it: its header and its pixels as 0xRRGGBB.
struct DecodedPng {
    int width = 0, height = 0, bit_depth = 0, color_type = -1;
    std::vector<int> pixels;
    int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline DecodedPng Decode(const std::string& path) {
    DecodedPng out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        ADD_FAILURE() << "libpng cannot read " << path;
        return DecodedPng{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.color_type = png_get_color_type(png, info);
    if (out.bit_depth == 8 && out.color_type == PNG_COLOR_TYPE_RGB) {
        std::vector<png_byte> row(png_get_rowbytes(png, info));
        out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < out.width; ++x)
                out.pixels.push_back(row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]);
        }
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// Runs of one colour along a row: [first x, last x] each.
inline std::vector<std::pair<int, int>> RunsInRow(const DecodedPng& png, int y, int color) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < png.width; ++x) {
        if (png.At(x, y) != color) continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

}  // namespace orvix::test
