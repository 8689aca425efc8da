// Pictures of a PDF file as poppler's pdfimages lists and extracts them, and the pictures the
// report tests draw.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/Picture.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

namespace orvix::testing {

struct ListedImage {
    int page = 0;
    std::string encoding;  // "jpeg", "image" (flate), ...
    int object = 0;
    int width = 0, height = 0;    // pixels
    double x_ppi = 0, y_ppi = 0;  // pixels per inch as drawn
};

// `pdfimages -list`: one row per picture drawn, with the object that holds its pixels.
inline std::vector<ListedImage> ListImages(const std::string& pdf) {
    std::string out;
    if (RunProgram({"/usr/bin/pdfimages", "-list", pdf}, &out) != 0) return {};
    std::vector<ListedImage> rows;
    std::stringstream ss(out);
    std::string line;
    for (int n = 0; std::getline(ss, line); ++n) {
        if (n < 2 || line.empty()) continue;
        std::vector<std::string> cols;
        std::stringstream ls(line);
        for (std::string c; ls >> c;) cols.push_back(c);
        if (cols.size() < 12) continue;
        rows.push_back({std::stoi(cols[0]), cols[8], std::stoi(cols[10]), std::stoi(cols[3]), std::stoi(cols[4]),
                        std::stod(cols[12]), std::stod(cols[13])});
    }
    return rows;
}

// The JPEG files of a PDF as `pdfimages -j` writes them, in drawing order.
inline std::vector<std::string> ExtractJpegs(const std::string& pdf, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    if (RunProgram({"/usr/bin/pdfimages", "-j", pdf, (dir / "img").string()}) != 0) return {};
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".jpg") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> jpegs;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        jpegs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return jpegs;
}

// The first value of a JPEG's first quantisation table (in natural order: the DC step of
// luminance). libjpeg's quality q scales the base value 16 to 3 at q 90 and to 16 at q 50.
inline int FirstQuantStep(const std::string& jpeg) {
    for (size_t at = 2; at + 5 < jpeg.size(); ++at)
        if (static_cast<unsigned char>(jpeg[at]) == 0xFF && static_cast<unsigned char>(jpeg[at + 1]) == 0xDB)
            return static_cast<unsigned char>(jpeg[at + 5]);  // marker, length (2), precision/id, value
    return -1;
}

// A bitmap with a pattern of colours, so that encoders cannot make it trivially small.
inline TBitmap Pattern(int width, int height) {
    TBitmap p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int red = x * 255 / width, green = y * 255 / height, blue = (x + y) % 2 ? 200 : 40;
            p.SetPixel(x, y, red | (green << 8) | (blue << 16));
        }
    return p;
}

// A PNG file of the pattern, written through the bitmap class.
inline std::string PatternPng(int width, int height, const std::filesystem::path& scratch) {
    Pattern(width, height).SaveToPngFile(scratch.string());
    return test::ReadFile(scratch);
}

// The designer's hex text of a picture view's data: the picture class's name, then the file.
inline std::string PictureHex(const std::string& file) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string hex = "0A54506E67496D616765";  // "\nTPngImage"
    for (unsigned char c : file) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

}  // namespace orvix::testing
