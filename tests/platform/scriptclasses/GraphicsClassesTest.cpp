// The scripts' graphics: a TBitmap's canvas draws as a Windows canvas does, bitmaps and pictures
// go to BMP and PNG files by their extension and come back, the BMP reader takes the usual
// Windows forms, and bad files and sizes give the graphics unit's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/image/Bitmap.h"
#include "platform/image/Picture.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "tests/platform/scriptclasses/ScriptRun.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace orvix::scriptclasses {
namespace {

using script::Engine;

using run::RunScript;

// The rows of a bitmap as letters: '.' white, '#' black, 'r' red, 'b' blue, '?' anything else.
std::string Picture(const TBitmap& b) {
    std::string out;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t c = b.Pixel(x, y);
            out += c == 0xFFFFFF ? '.' : c == 0 ? '#' : c == 0x0000FF ? 'r' : c == 0xFF0000 ? 'b' : '?';
        }
        out += '\n';
    }
    return out;
}

TEST(ScriptGraphics, CanvasDrawsAsWindowsDoes) {
    Engine e;
    e.RegisterModules();
    test::TempDir dir;
    const std::string out = RunScript(e, R"(
var B: TBitmap;
begin
  B := TBitmap.Create;
  B.Width := 8; B.Height := 6;
  B.Canvas.Brush.Color := clRed;
  B.Canvas.FillRect(Rect(0, 0, 2, 2));
  B.Canvas.Pen.Color := clBlack;
  B.Canvas.Brush.Style := bsClear;
  B.Canvas.Rectangle(3, 0, 8, 3);
  B.Canvas.Pen.Color := clBlue;
  B.Canvas.MoveTo(0, 5); B.Canvas.LineTo(6, 5);
  B.Canvas.Pixels[7, 5] := clBlack;
  WriteLn(B.Canvas.Pixels[0, 0] = clRed, ' ', B.Canvas.Pixels[6, 5] = clWhite, ' ', B.Canvas.Pixels[99, 0]);
  B.Height := 7;
  B.SaveToFile(')" + dir.path.string() + R"(/c.bmp');
  B.Free;
end.)");
    EXPECT_EQ("TRUE TRUE -1\n", out);
    TBitmap back = DecodeBmp(test::ReadFile(dir.path / "c.bmp"), 1000);
    EXPECT_EQ(
        "rr.#####\n"
        "rr.#...#\n"
        "...#####\n"
        "........\n"
        "........\n"
        "bbbbbb.#\n"
        "........\n",
        Picture(back));
}

TEST(ScriptGraphics, TextOutDrawsInTheTextCellOnTheBrush) {
    Engine e;
    e.RegisterModules();
    test::TempDir dir;
    EXPECT_EQ("", RunScript(e, R"(
var B: TBitmap;
begin
  B := TBitmap.Create; B.Width := 60; B.Height := 30;
  B.Canvas.Font.Size := 10; B.Canvas.Font.Color := clBlack;
  B.Canvas.Brush.Color := clBlue;
  B.Canvas.TextOut(5, 5, 'Żółw');
  B.SaveToFile(')" + dir.path.string() +
                                   R"(/t.png');
  B.Free;
end.)"));
    const TBitmap b = DecodePicture(test::ReadFile(dir.path.string() + "/t.png"), 100000);
    int dark = 0, blue = 0, outside = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t c = b.Pixel(x, y);
            const bool in_cell = x >= 5 && y >= 5 && y < 5 + 17;
            if (!in_cell && c != 0xFFFFFF) ++outside;
            if (in_cell && c == 0xFF0000) ++blue;
            if (in_cell && (c & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40) ++dark;
        }
    EXPECT_EQ(0, outside);
    EXPECT_GT(dark, 20);   // the letters
    EXPECT_GT(blue, 100);  // the cell's background
    // The text's top-left cell corner is where the script put it.
    EXPECT_EQ(0xFFFFFFu, b.Pixel(4, 5));
    EXPECT_EQ(0xFF0000u, b.Pixel(5, 5));
}

TEST(ScriptGraphics, BitmapsAndPicturesGoToBmpAndPngFilesByExtension) {
    Engine e;
    e.RegisterModules();
    test::TempDir dir;
    const std::string out = RunScript(e, R"(
var B, C: TBitmap; P: TPicture;
begin
  B := TBitmap.Create; B.Width := 5; B.Height := 3;
  B.Canvas.Pixels[0, 0] := clRed; B.Canvas.Pixels[4, 2] := clBlue;
  B.SaveToFile(')" + dir.path.string() + R"(/a.bmp');
  B.SaveToFile(')" + dir.path.string() + R"(/a.png');
  C := TBitmap.Create;
  C.LoadFromFile(')" + dir.path.string() + R"(/a.png');
  WriteLn(C.Width, 'x', C.Height, ' ', C.Canvas.Pixels[0, 0] = clRed, ' ', C.Canvas.Pixels[4, 2] = clBlue);
  C.LoadFromFile(')" + dir.path.string() + R"(/a.bmp');
  WriteLn(C.Width, 'x', C.Height, ' ', C.Canvas.Pixels[4, 2] = clBlue, ' ', C.Canvas.Pixels[1, 1] = clWhite);
  P := TPicture.Create;
  P.LoadFromFile(')" + dir.path.string() + R"(/a.png');
  WriteLn(P.Bitmap.Width, 'x', P.Bitmap.Height);
  P.Bitmap := B; P.Bitmap.Width := 2;
  P.SaveToFile(')" + dir.path.string() + R"(/p.bmp');
  WriteLn(B.Width);
  P.Free; C.Free; B.Free;
end.)");
    EXPECT_EQ("5x3 TRUE TRUE\n5x3 TRUE TRUE\n5x3\n5\n", out);
    const std::string bmp = test::ReadFile(dir.path.string() + "/a.bmp");
    EXPECT_EQ("BM", bmp.substr(0, 2));
    EXPECT_EQ(54u + 3 * 16, bmp.size());  // 24 bits per pixel, rows of 15 bytes padded to 16
    EXPECT_EQ("\x89PNG", test::ReadFile(dir.path.string() + "/a.png").substr(0, 4));
    EXPECT_EQ(2, DecodeBmp(test::ReadFile(dir.path.string() + "/p.bmp"), 100).Width());
}

TEST(ScriptGraphics, BadFilesAndSizesGiveTheGraphicsErrors) {
    test::TempDir dir;
    test::WriteFile(dir.path.string() + "/zly.bmp", "BM to nie jest obraz");
    test::WriteFile(dir.path.string() + "/png.bmp", "\x89PNG\r\n\x1a\n");
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    };
    const Case kCases[] = {
        {"missing file", "B.LoadFromFile('" + dir.path.string() + "/brak.bmp');",
         "EFOpenError: Cannot open file \"" + dir.path.string() + "/brak.bmp\". No such file or directory"},
        {"no bitmap", "B.LoadFromFile('" + dir.path.string() + "/zly.bmp');",
         "EInvalidGraphic: Bitmap image is not valid"},
        {"a PNG named .bmp", "B.LoadFromFile('" + dir.path.string() + "/png.bmp');",
         "EInvalidGraphic: Bitmap image is not valid"},
        {"unknown extension", "P.LoadFromFile('" + dir.path.string() + "/a.xyz');",
         "EInvalidGraphic: Unknown picture file extension (.xyz)"},
        {"folder that is not there",
         "B.Width := 1; B.Height := 1; B.SaveToFile('" + dir.path.string() + "/nie/ma.bmp');",
         "EFCreateError: Cannot create file \"" + dir.path.string() + "/nie/ma.bmp\". No such file or directory"},
        {"an empty bitmap", "B.SaveToFile('" + dir.path.string() + "/pusty.png');",
         "EInvalidGraphic: Bitmap image is not valid"},
        {"too large", "B.Width := 60000; B.Height := 60000;", "EOutOfResources: Out of system resources"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.RegisterModules();
        EXPECT_EQ(c.error + "\n",
                  RunScript(e,
                            "var B: TBitmap; P: TPicture; begin B := TBitmap.Create; P := TPicture.Create; "
                            "try " +
                                c.body +
                                " WriteLn('no error'); except on E: Exception do "
                                "WriteLn(E.ClassName, ': ', E.Message); end; end."));
    }
}

// Windows' bitmap forms: palettes of 1 and 8 bits, 16 bits with masks, 32 bits, rows top-down.
TEST(BmpFiles, DecodesTheUsualForms) {
    auto header = [](int width, int height, int bpp, int compression, int colors, int data_size) {
        std::string h = "BM";
        auto put32 = [&h](uint32_t v) {
            for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        auto put16 = [&h](uint32_t v) {
            for (int i = 0; i < 2; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        const int extra = (compression == 3 ? 12 : 0) + colors * 4;
        put32(static_cast<uint32_t>(54 + extra + data_size));
        put32(0);
        put32(static_cast<uint32_t>(54 + extra));
        put32(40);
        put32(static_cast<uint32_t>(width));
        put32(static_cast<uint32_t>(height));
        put16(1);
        put16(static_cast<uint32_t>(bpp));
        put32(static_cast<uint32_t>(compression));
        put32(static_cast<uint32_t>(data_size));
        put32(0);
        put32(0);
        put32(static_cast<uint32_t>(colors));
        put32(0);
        return h;
    };
    const std::string white_black = std::string("\xFF\xFF\xFF\0\0\0\0\0", 8);
    struct Case {
        const char* name;
        std::string file;
        const char* picture;
    };
    const Case kCases[] = {
        {"1 bit, bottom-up", header(3, 2, 1, 0, 2, 8) + white_black + std::string("\x40\0\0\0\xA0\0\0\0", 8),
         "#.#\n.#.\n"},
        {"8 bits, top-down", header(2, -2, 8, 0, 2, 8) + white_black + std::string("\0\x01\0\0\x01\0\0\0", 8),
         ".#\n#.\n"},
        {"16 bits 565 in bit fields",
         header(2, 1, 16, 3, 0, 4) + std::string("\0\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12) +
             std::string("\x00\xF8\x1F\x00", 4),
         "rb\n"},
        {"32 bits", header(2, 1, 32, 0, 0, 8) + std::string("\0\0\xFF\0\xFF\xFF\xFF\0", 8), "r.\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.picture, Picture(DecodeBmp(c.file, 100)));
    }
    EXPECT_THROW(DecodeBmp(header(3, 2, 1, 0, 2, 8) + white_black, 100), EImageError);  // pixels cut off
    EXPECT_THROW(DecodeBmp(header(2000, 2000, 24, 0, 0, 0), 1000), EImageError);        // refused before reading
    EXPECT_THROW(DecodeBmp(header(2, 2, 8, 1, 0, 8), 100), EImageError);                // run-length coded
}

TEST(ScriptGraphics, NewBitmapObjectIsTheScriptsToSaveAndFree) {
    Engine e;
    e.RegisterModules();
    TBitmap qr(4, 4);
    qr.Fill(clBlack);
    const script::Value object = NewBitmapObject(e, qr);
    ASSERT_NE(nullptr, BitmapOf(e, object));
    EXPECT_EQ(4, BitmapOf(e, object)->Width());
    const size_t live = e.LiveObjects();
    e.AddObjectVariable("QR", "TBitmap", object);
    EXPECT_EQ("4 TRUE\n",
              RunScript(e, "begin WriteLn(QR.Width, ' ', QR.Canvas.Pixels[1, 1] = clBlack); QR.Free; end."));
    EXPECT_EQ(nullptr, BitmapOf(e, object));
    EXPECT_EQ(live - 1, e.LiveObjects());  // the bitmap and its canvas are gone
}

}  // namespace
}  // namespace orvix::scriptclasses
