// The scripts' graphics: a TBitmap's canvas draws as a Windows canvas does, bitmaps and pictures
// go to BMP and PNG files by their extension and come back, the BMP reader takes the usual
// Windows forms, and bad files and sizes give the graphics unit's errors. Files are written whole
// (a link at the name replaced, the old file kept on a full disk), reading takes only regular files
// and no more of them than their picture needs, and a task's stop ends a long decoding.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/Bitmap.h"
#include "platform/image/Picture.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "tests/platform/scriptclasses/ScriptRun.h"
#include "tests/support/AsAccount.h"
#include "tests/support/Files.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SlowPictures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WaitUntil.h"

namespace orvix::scriptclasses {
namespace {

using script::Engine;

using run::Letters;
using run::RunScript;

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
        Letters(back));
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

// A negative Font.Size is Delphi's height of the character cell in pixels (-Size * 96 / 72, within
// the pixel the hinted metrics round to), kept as it was given; a positive one is points.
TEST(ScriptGraphics, ANegativeFontSizeIsTheCellHeightInPixels) {
    Engine e;
    e.RegisterModules();
    EXPECT_EQ("-12 TRUE\n12 TRUE\n-30 TRUE\n-3 TRUE\n", RunScript(e, R"(
var B: TBitmap;
procedure Show(Size, Height: Integer);
begin
  B.Canvas.Font.Size := Size;
  WriteLn(B.Canvas.Font.Size, ' ', Abs(B.Canvas.TextHeight('Ag') - Height) <= 1);
end;
begin
  B := TBitmap.Create;
  Show(-12, 16); Show(12, 19); Show(-30, 40); Show(-3, 4);
  B.Free;
end.)"));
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
         "EFCreateError: Cannot create file \"" + dir.path.string() + "/nie/ma.bmp\". *No such file or directory"},
        {"an empty bitmap", "B.SaveToFile('" + dir.path.string() + "/pusty.png');",
         "EInvalidGraphic: Bitmap image is not valid"},
        {"too large", "B.Width := 60000; B.Height := 60000;", "EOutOfResources: Out of system resources"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.RegisterModules();
        // The writer's reason comes after the name (with the name of the file it was writing).
        const std::string out =
            RunScript(e,
                      "var B: TBitmap; P: TPicture; begin B := TBitmap.Create; P := TPicture.Create; "
                      "try " +
                          c.body +
                          " WriteLn('no error'); except on E: Exception do "
                          "WriteLn(E.ClassName, ': ', E.Message); end; end.");
        EXPECT_EQ(0, ::fnmatch((c.error + "\n").c_str(), out.c_str(), FNM_NOESCAPE)) << out << "\n" << c.error;
    }
}

namespace fs = std::filesystem;

// A script that loads or saves one picture file and says what came of it: the size, or the error.
std::string PictureScript(const std::string& body) {
    return "var B: TBitmap; P: TPicture; begin B := TBitmap.Create; P := TPicture.Create; try " + body +
           " except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end; B.Free; P.Free; end.";
}

std::string RunPictureScript(const std::string& body) {
    Engine e;
    e.RegisterModules();
    return RunScript(e, PictureScript(body));
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string PngOf(const TBitmap& bitmap) {
    test::TempDir dir;
    bitmap.SaveToPngFile((dir.path / "p.png").string());
    return test::ReadFile(dir.path / "p.png");
}

// The bitmap a script saves: 40 x 30, red with a blue pixel.
constexpr const char* kDrawAndSave =
    "B.Width := 40; B.Height := 30; B.Canvas.Brush.Color := clRed; B.Canvas.FillRect(Rect(0, 0, 40, 30)); "
    "B.Canvas.Pixels[3, 4] := clBlue; B.SaveToFile(%NAME%); WriteLn('saved');";

std::string SaveTo(const fs::path& path) {
    std::string body = kDrawAndSave;
    body.replace(body.find("%NAME%"), 6, Quoted(path));
    return body;
}

// A link at the name stays a link: the file it names is replaced by the picture, beside itself (in
// its own folder), the format still chosen by the name the script gave.
TEST(ScriptGraphics, SavingThroughALinkReplacesTheFileItNames) {
    for (const char* name : {"obraz.bmp", "obraz.png"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        fs::create_directories(dir.path / "inny");
        const fs::path target = dir.path / name, other = dir.path / "inny" / "plik.dat";
        test::WriteFile(other, "stara treść");
        fs::create_symlink(other, target);
        EXPECT_EQ("saved\n", RunPictureScript(SaveTo(target)));
        EXPECT_EQ(other, fs::read_symlink(target));
        EXPECT_EQ((std::vector<fs::path>{other}),
                  std::vector<fs::path>(fs::directory_iterator(dir.path / "inny"), fs::directory_iterator()));
        const std::string file = test::ReadFile(other);
        const TBitmap back = std::string(name).ends_with(".png") ? DecodePicture(file, 10000) : DecodeBmp(file, 10000);
        EXPECT_EQ(40, back.Width());
        EXPECT_EQ(0xFF0000u, back.Pixel(3, 4));
    }
}

// A bitmap, a picture or a string list saved onto a name that is no regular file never replaces
// it: a character device stays one and receives what a file would hold, a fifo or a folder is the
// script's EFCreateError saying what stands there.
TEST(ScriptGraphics, SavingOntoADeviceWritesItAndOntoAFifoOrFolderIsRefused) {
    test::TempDir dir;
    const fs::path device = dir.path / "null", fifo = dir.path / "fifo", folder = dir.path / "folder";
    ASSERT_TRUE(test::MakeNullDevice(device));
    ASSERT_TRUE(test::MakeFifo(fifo));
    fs::create_directory(folder);
    test::PtyDevice terminal;
    ASSERT_TRUE(terminal.Ready());
    struct Writer {
        const char* name;
        const char* save;  // %NAME% is the file's name
    };
    const Writer kWriters[] = {
        {"TBitmap", "B.Width := 3; B.Height := 2; B.Canvas.Pixels[1, 1] := clBlue; B.SaveToFile(%NAME%);"},
        {"TPicture", "B.Width := 2; B.Height := 2; P.Bitmap := B; P.SaveToFile(%NAME%);"},
        {"TStringList", "L.Add('pierwszy'); L.Add('drugi'); L.SaveToFile(%NAME%);"},
    };
    const auto run = [](const Writer& w, const fs::path& path) {
        std::string save = w.save;
        save.replace(save.find("%NAME%"), 6, Quoted(path));
        Engine e;
        e.RegisterModules();
        return RunScript(e,
                         "var B: TBitmap; P: TPicture; L: TStringList; begin B := TBitmap.Create; "
                         "P := TPicture.Create; L := TStringList.Create; try " +
                             save +
                             " WriteLn('saved'); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); "
                             "end; L.Free; P.Free; B.Free; end.");
    };
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const fs::path regular = dir.path / (std::string(w.name) + ".bmp");
        ASSERT_EQ("saved\n", run(w, regular));
        const std::string content = test::ReadFile(regular);
        fs::remove(regular);
        EXPECT_EQ("saved\n", run(w, device));
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
        const size_t received = terminal.Received().size();
        EXPECT_EQ("saved\n", run(w, terminal.Path()));
        EXPECT_TRUE(testing::WaitUntil([&] { return terminal.Received().size() >= received + content.size(); }));
        EXPECT_EQ(content, terminal.Received().substr(received));
        for (const auto& [target, kind] : {std::pair{fifo, "a fifo"}, std::pair{folder, "a folder"}}) {
            SCOPED_TRACE(target.string());
            const auto type = fs::symlink_status(target).type();
            const std::string out = run(w, target);
            EXPECT_EQ(0u, out.rfind("EFCreateError: Cannot create file \"" + target.string() + "\". ", 0)) << out;
            // The string list's folder is the system's own word for it.
            EXPECT_TRUE(out.find(kind) != std::string::npos || out.find("Is a directory") != std::string::npos) << out;
            EXPECT_EQ(type, fs::symlink_status(target).type());
        }
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path)) names.insert(entry.path().filename().string());
        EXPECT_EQ((std::set<std::string>{"null", "fifo", "folder"}), names);
    }
}

// On a full disk the old file stays whole and the error says why. The volume is a small tmpfs in a
// mount namespace of a child process of its own, so nothing of it is seen outside.
TEST(ScriptGraphics, AFullDiskKeepsTheOldFileAndSaysWhy) {
    for (const char* name : {"stary.bmp", "stary.png"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const fs::path volume = dir.path / "dysk";
        fs::create_directories(volume);
        std::string answer;
        const int code = test::RunInChild(
            [] {
                return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            },
            [&] {
                test::TmpfsMount tmpfs(volume, "256k");
                if (!tmpfs.Mounted()) return "mount: " + tmpfs.Error();
                const fs::path file = volume / name;
                TBitmap old(4, 4);
                old.Fill(clBlack);
                const std::string old_bytes = std::string(name).ends_with(".png") ? PngOf(old) : EncodeBmp(old);
                test::WriteFile(file, old_bytes);
                std::string why;
                if (!tmpfs.FillTo("wypelnienie", 0, &why)) return "fill: " + why;
                const std::string out = RunPictureScript(SaveTo(file));
                return out + (test::ReadFile(file) == old_bytes ? "old file whole\n" : "old file changed\n");
            },
            &answer, 60000);
        ASSERT_EQ(0, code) << "the child (root, a mount namespace of its own) failed: " << answer;
        EXPECT_EQ(0u, answer.rfind("EFCreateError: Cannot create file \"" + (volume / name).string() + "\". ", 0))
            << answer;
        EXPECT_NE(std::string::npos, answer.find("No space left on device\nold file whole\n")) << answer;
    }
}

// What is no regular file is refused before anything is read from it: a device that never ends,
// a fifo that nobody writes, a folder. Run in a child with a time bound, as a reader that does not
// refuse them never returns.
TEST(ScriptGraphics, LoadingRefusesWhatIsNoRegularFile) {
    test::TempDir dir;
    const fs::path fifo = dir.path / "kolejka.bmp";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    fs::create_directories(dir.path / "folder.png");
    struct Case {
        const char* name;
        std::string body;
        fs::path path;
        const char* reason;
    };
    const char* const kDevice = "Not a regular file but a character device";
    const char* const kFifo = "Not a regular file but a fifo";
    const Case kCases[] = {
        {"/dev/zero as a bitmap", "B.LoadFromFile('/dev/zero');", "/dev/zero", kDevice},
        {"/dev/zero as a picture", "P.LoadFromFile('/dev/zero.bmp');", "/dev/zero.bmp", nullptr},
        {"a fifo", "B.LoadFromFile(" + Quoted(fifo) + ");", fifo, kFifo},
        {"a fifo as a picture", "P.LoadFromFile(" + Quoted(fifo) + ");", fifo, kFifo},
        {"a folder", "B.LoadFromFile(" + Quoted(dir.path / "folder.png") + ");", dir.path / "folder.png",
         "Is a directory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string answer;
        const int code = test::RunInChild(
            test::BoundChildMemory, [&] { return RunPictureScript(c.body); }, &answer, 30000);
        ASSERT_EQ(0, code) << "the load did not end: " << answer;
        if (c.path == "/dev/zero.bmp") {
            EXPECT_EQ("EFOpenError: Cannot open file \"/dev/zero.bmp\". No such file or directory\n", answer);
            continue;
        }
        EXPECT_EQ("EFOpenError: Cannot open file \"" + c.path.string() + "\". " + c.reason + "\n", answer);
    }
}

// Of a file, no more is read than its picture's header promises: a small picture at the start of
// a file of a gibibyte (a sparse one) loads without the rest being read.
TEST(ScriptGraphics, LoadingReadsNoMoreThanThePictureTakes) {
    test::TempDir dir;
    TBitmap small(3, 2);
    small.Fill(0xFF0000);  // blue
    for (const char* name : {"duzy.bmp", "duzy.png"}) {
        SCOPED_TRACE(name);
        const fs::path file = dir.path / name;
        test::WriteFile(file, std::string(name).ends_with(".png") ? PngOf(small) : EncodeBmp(small));
        fs::resize_file(file, uintmax_t{1} << 30);
        for (const char* load : {"B.LoadFromFile(%);", "P.LoadFromFile(%);"}) {
            std::string body = load;
            body.replace(body.find('%'), 1, Quoted(file));
            body +=
                " if P.Bitmap.Width > 0 then B := P.Bitmap; WriteLn(B.Width, 'x', B.Height, ' ', "
                "B.Canvas.Pixels[2, 1] = clBlue);";
            orvix::testing::PeakMemory peak;
            EXPECT_EQ("3x2 TRUE\n", RunPictureScript(body)) << load;
            EXPECT_LT(peak.Bytes(), size_t{64} << 20) << load;
        }
    }
}

// A decoder's own reason is part of the error.
TEST(ScriptGraphics, TheDecodersReasonIsKept) {
    test::TempDir dir;
    TBitmap small(3, 2);
    small.Fill(0xFF0000);  // blue
    std::string bad_crc = PngOf(small);
    bad_crc[29] = static_cast<char>(bad_crc[29] ^ 0x55);  // the IHDR chunk's checksum
    test::WriteFile(dir.path / "crc.png", bad_crc);
    std::string huge = PngOf(small);
    huge[16] = '\x7F';  // a width of two thousand million pixels
    test::WriteFile(dir.path / "duzy.png", huge);
    std::string huge_bmp = EncodeBmp(small);
    huge_bmp[18] = '\x10';
    huge_bmp[19] = '\x27';  // 10000 pixels wide
    huge_bmp[22] = '\x10';
    huge_bmp[23] = '\x27';  // and high
    test::WriteFile(dir.path / "duzy.bmp", huge_bmp);
    test::WriteFile(dir.path / "urwany.jpg", EncodeJpeg(small, 90).substr(0, 40));
    test::WriteFile(dir.path / "skany.jpg", test::SlowJpeg(1024));
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    };
    const Case kCases[] = {
        {"a broken checksum", "P.LoadFromFile(" + Quoted(dir.path / "crc.png") + ");",
         "EInvalidGraphic: Bitmap image is not valid (PNG: IHDR: CRC error)"},
        {"a picture too large", "B.LoadFromFile(" + Quoted(dir.path / "duzy.png") + ");",
         "EInvalidGraphic: Bitmap image is not valid (PNG: picture too large)"},
        {"a bitmap too large", "B.LoadFromFile(" + Quoted(dir.path / "duzy.bmp") + ");",
         "EInvalidGraphic: Bitmap image is too large"},
        {"a JPEG cut short", "P.LoadFromFile(" + Quoted(dir.path / "urwany.jpg") + ");",
         "EInvalidGraphic: Bitmap image is not valid (JPEG: JPEG datastream contains no image)"},
        // Its work bound as its memory is: thousands of empty scans are not all gone over.
        {"a JPEG of 2082 scans", "P.LoadFromFile(" + Quoted(dir.path / "skany.jpg") + ");",
         "EInvalidGraphic: Bitmap image is not valid (JPEG: more than 500 scans)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error + "\n", RunPictureScript(c.body));
    }
}

// A task's stop request ends the decoding of a picture that takes long, and the script's load ends
// with the stop: a PNG file that is mostly rows to work out, a progressive JPEG file of many scans.
TEST(ScriptGraphics, ATasksStopEndsTheDecodingOfAPicture) {
    test::TempDir dir;
    test::WriteFile(dir.path / "wolny.png", test::SlowPng());
    test::WriteFile(dir.path / "wolny.jpg", test::SlowJpeg());
    const std::string png = Quoted(dir.path / "wolny.png"), jpeg = Quoted(dir.path / "wolny.jpg");
    for (const std::string& load :
         {"P.LoadFromFile(" + png + ");", "B.LoadFromFile(" + png + ");", "P.LoadFromFile(" + jpeg + ");"}) {
        SCOPED_TRACE(load);
        std::atomic<bool> stop{false}, loading{false};
        std::string out;
        std::thread task([&] {
            SetThreadStopFlag(&stop);
            Engine e;
            e.RegisterModules();
            e.SetOutput([&](std::string_view s) {
                if (s == "loading") loading = true;
                out += s;
            });
            if (!e.Compile(PictureScript("Write('loading'); WriteLn; " + load + " WriteLn(P.Bitmap.Width);")))
                out = "COMPILE: " + e.error().message;
            else
                e.Execute();
            SetThreadStopFlag(nullptr);
        });
        ASSERT_TRUE(orvix::testing::WaitUntil([&] { return loading.load(); }));
        stop = true;
        task.join();
        EXPECT_EQ("loading\nEAbort: Operation aborted\n", out);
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
    // White, black, blue and red.
    const std::string kFour = white_black + std::string("\xFF\0\0\0\0\0\xFF\0", 8);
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
        {"32 bits in bit fields of all 32 bits",
         header(2, 1, 32, 3, 0, 8) + std::string(12, '\xFF') + std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8), ".#\n"},
        // Runs, an end of row, indexes as they are (three, padded to a word), a move, the end.
        {"run-length coded, 8 bits",
         header(4, 3, 8, 1, 4, 22) + kFour +
             std::string("\x03\x03\0\0"
                         "\0\x03\x01\x02\x01\0\x01\x02\0\0"
                         "\0\x02\x02\0\x02\x01\0\x01",
                         22),
         "..##\n#b#b\nrrr.\n"},
        {"run-length coded, 4 bits",
         header(4, 2, 4, 2, 4, 10) + kFour + std::string("\x04\x31\0\0\0\x03\x12\x30\0\x01", 10), "#br.\nr#r#\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.picture, Letters(DecodeBmp(c.file, 100)));
    }
    EXPECT_THROW(DecodeBmp(header(3, 2, 1, 0, 2, 8) + white_black, 100), EImageError);  // pixels cut off
    EXPECT_THROW(DecodeBmp(header(2000, 2000, 24, 0, 0, 0), 1000), EImageError);        // refused before reading
    // Run-length data that ends before its end mark, and run-length coding of another depth.
    EXPECT_THROW(DecodeBmp(header(4, 2, 4, 2, 4, 4) + kFour + std::string("\x04\x31\0\0", 4), 100), EImageError);
    EXPECT_THROW(DecodeBmp(header(2, 2, 4, 1, 4, 2) + kFour + std::string("\0\x01", 2), 100), EImageError);
    // All 32 bits of a channel scale to its 8: half of them is half the light.
    const TBitmap grey =
        DecodeBmp(header(1, 1, 32, 3, 0, 4) + std::string(12, '\xFF') + std::string("\0\0\0\x80", 4), 1);
    EXPECT_EQ(0x7F7F7Fu, grey.Pixel(0, 0));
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
