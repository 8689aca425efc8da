// Pictures decoded from PNG and JPEG files and written into PDF files, as embedded originals once
// per picture or as JPEG files re-encoded for every drawing; pdfimages reads them back.
#include <gtest/gtest.h>
#include <png.h>

#include <set>
#include <string>

#include "platform/image/Picture.h"
#include "platform/report/PdfWriter.h"
#include "tests/support/PdfImages.h"
#include "tests/support/TempDir.h"

using namespace orvix;
using namespace orvix::report;

namespace {

// Decodes PNG and JPEG bytes into bitmaps and encodes bitmaps back to JPEG, then writes prepared
// reports holding such pictures to PDF files and inspects the images inside. RgbaPng makes a black
// PNG of one alpha value in memory through libpng's simplified API, for the cases about
// transparency. PicturePages builds the report that the second test writes once per option set, so
// both sets are judged on the same items. The quantisation step found for quality 90 in the first
// test is what the second expects of re-encoded pictures.
std::string RgbaPng(int width, int height, uint8_t alpha) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 0;  // black, made see-through by alpha
        rgba[i + 1] = 0;
        rgba[i + 2] = 0;
        rgba[i + 3] = alpha;
    }
    // libpng wants this structure zeroed before use, its opaque pointer null; only version, size
    // and format are filled in by hand.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // This call only measures: it puts the number of bytes needed in size, so the buffer can be
    // made before the real write. A row stride of 0 means rows packed without gaps.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr));
    std::string file(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr));
    file.resize(size);
    return file;
}

TEST(Pictures, DecodeAndEncode) {
    test::TempDir dir("orvix-pictures");
    std::string png = orvix::testing::PatternPng(8, 6, dir.path / "p.png");
    std::string jpeg50 = EncodeJpeg(orvix::testing::Pattern(8, 6), 50);
    struct Case {
        const char* name;
        std::string file;
        size_t max_pixels;
        int width, height;  // 0: refused
        int first_red;      // of the top left pixel; -1: not checked
    };
    // The pattern has 8 * 6 = 48 pixels, so a limit of 47 is one too few and refuses it in both
    // formats. Black with alpha 0 leaves only the white beneath it, red 255; with alpha 255 it
    // stays black, red 0. The first 40 bytes of a PNG hold its signature (8) and IHDR chunk (25)
    // but no pixel data, so a readable size alone does not make a picture.
    const Case kCases[] = {
        {"png", png, 1000, 8, 6, 0},
        {"jpeg", jpeg50, 1000, 8, 6, -1},
        {"see-through png lies on white", RgbaPng(3, 2, 0), 1000, 3, 2, 255},
        {"opaque png keeps its pixels", RgbaPng(3, 2, 255), 1000, 3, 2, 0},
        {"more pixels than allowed", png, 47, 0, 0, -1},
        {"jpeg with more pixels than allowed", jpeg50, 47, 0, 0, -1},
        {"png cut short", png.substr(0, 40), 1000, 0, 0, -1},
        {"jpeg cut short", jpeg50.substr(0, 30), 1000, 0, 0, -1},
        {"neither", "GIF89a....", 1000, 0, 0, -1},
        {"empty", "", 1000, 0, 0, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.width == 0) {
            EXPECT_THROW(DecodePicture(c.file, c.max_pixels), EImageError);
            continue;
        }
        TBitmap p = DecodePicture(c.file, c.max_pixels);
        EXPECT_EQ(c.width, p.Width());
        EXPECT_EQ(c.height, p.Height());
        if (c.first_red >= 0) {
            // Red is the lowest byte of a pixel.
            EXPECT_EQ(uint32_t(c.first_red), p.Pixel(0, 0) & 0xFF);
        }
    }
    // A bitmap's PNG file decodes to the same pixels; the JPEG file of one colour to nearly that
    // colour, channels in their places.
    const TBitmap pattern = orvix::testing::Pattern(8, 6);
    const TBitmap from_png = DecodePicture(png, 1000);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pattern.Pixel(x, y), from_png.Pixel(x, y)) << x << "," << y;
    TBitmap plain(16, 16);
    // Red is 0x33, green 0x66 and blue 0xCC, 51 apart, so swapped channels would miss the
    // tolerance of 3 by far.
    plain.Fill(0xCC6633);
    const TBitmap from_jpeg = DecodePicture(EncodeJpeg(plain, 95), 1000);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(plain.Pixel(x, y) >> shift & 0xFF), int(from_jpeg.Pixel(x, y) >> shift & 0xFF), 3)
                    << x << "," << y << " channel at bit " << shift;
    // The quality given is the quality written, and the file decodes to the same size.
    for (int quality : {50, 90}) {
        SCOPED_TRACE(quality);
        std::string jpeg = EncodeJpeg(orvix::testing::Pattern(20, 10), quality);
        // The usual JPEG scaling keeps the first step of 16 at quality 50 and takes 20% of it at
        // 90: (16 * 20 + 50) / 100 = 3 in whole numbers.
        EXPECT_EQ(quality == 90 ? 3 : 16, orvix::testing::FirstQuantStep(jpeg));
        TBitmap back = DecodePicture(jpeg, 1000);
        EXPECT_EQ(20, back.Width());
        EXPECT_EQ(10, back.Height());
    }
    EXPECT_THROW(EncodeJpeg(TBitmap{}, 90), EImageError);
}

// Three drawings of one PNG picture, one of a JPEG picture and one of a broken picture, on two pages.
PreparedReport PicturePages(const std::string& png, const std::string& jpeg) {
    auto shared_png = std::make_shared<const std::string>(png);
    auto shared_jpeg = std::make_shared<const std::string>(jpeg);
    // 50 bytes keep the PNG signature and header whole, so the picture fails only once its data is
    // read.
    auto broken = std::make_shared<const std::string>(png.substr(0, 50));
    auto item = [](std::shared_ptr<const std::string> picture, const char* name, double y) {
        PreparedItem it;
        it.kind = ItemKind::Picture;
        it.MutableLook().name = name;
        it.x = 20;
        it.y = y;
        it.w = 40;
        it.h = 30;
        it.MutableExtra().picture = std::move(picture);
        return it;
    };
    PreparedReport r;
    r.pages.resize(2);
    // The broken picture stands between good ones, so the test also shows that drawing goes on
    // after it.
    r.pages[0].items = {item(shared_png, "Logo", 20), item(shared_png, "Logo", 60), item(broken, "Zepsuty", 100),
                        item(shared_jpeg, "Zdjecie", 140)};
    r.pages[1].items = {item(shared_png, "Logo", 20)};
    return r;
}

TEST(Pictures, OriginalsOnceOrJpegsForEveryDrawing) {
    test::TempDir dir("orvix-pictures");
    std::string png = orvix::testing::PatternPng(16, 12, dir.path / "p.png");
    std::string jpeg50 = EncodeJpeg(orvix::testing::Pattern(16, 12), 50);
    PreparedReport report = PicturePages(png, jpeg50);
    struct Case {
        const char* name;
        int jpeg_quality;
        bool reuse;
        std::vector<std::string> encodings;  // per drawing, in order
        int objects;                         // distinct image objects
        int first_quant_step;                // of every extracted JPEG; -1: not checked
    };
    // Of the five items the broken one drops out, which leaves four drawings. With quality 0 the
    // three Logo drawings share one object and the JPEG has its own, 2 in all; re-encoded without
    // reuse, each drawing has its own, 4 in all.
    const Case kCases[] = {
        {"originals reused", 0, true, {"image", "image", "jpeg", "image"}, 2, -1},
        {"re-encoded at 90, one per drawing", 90, false, {"jpeg", "jpeg", "jpeg", "jpeg"}, 4, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PdfOptions opt;
        opt.jpeg_quality = c.jpeg_quality;
        opt.reuse_pictures = c.reuse;
        std::string file = (dir.path / (std::string(c.name) + ".pdf")).string();
        std::vector<std::string> warnings;
        WritePdf(report, opt, file, &warnings);
        // The broken picture is left out and named; the others are drawn.
        bool named = false;
        for (const auto& w : warnings) named = named || w.find("Zepsuty") != std::string::npos;
        EXPECT_TRUE(named);
        std::vector<orvix::testing::ListedImage> images = orvix::testing::ListImages(file);
        // This has to stop the test on a mismatch, because the loop and the page checks below
        // index both lists.
        ASSERT_EQ(c.encodings.size(), images.size());
        std::set<int> objects;
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(c.encodings[i], images[i].encoding) << i;
            objects.insert(images[i].object);
        }
        EXPECT_EQ(1, images[0].page);
        EXPECT_EQ(2, images.back().page);
        EXPECT_EQ(static_cast<size_t>(c.objects), objects.size());
        if (c.first_quant_step < 0) continue;
        std::vector<std::string> jpegs = orvix::testing::ExtractJpegs(file, dir.path / c.name);
        ASSERT_EQ(4u, jpegs.size());
        // The JPEG picture came in at quality 50, whose first step is 16, so a 3 in all four files
        // shows that it was encoded anew and not copied.
        for (const auto& j : jpegs) EXPECT_EQ(c.first_quant_step, orvix::testing::FirstQuantStep(j));
    }
}

}  // namespace
