// How the PDF writer draws the objects of the designer's format: turned text, HTML looks, frame
// styles, shadows, gradients and the sizes pictures are drawn and embedded at, read back with
// poppler (text boxes, fonts, pictures, a rendering of the page).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/image/Bitmap.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Files.h"
#include "tests/support/PdfImages.h"
#include "tests/support/PdfLayout.h"
#include "tests/support/TempDir.h"

using namespace orvix::report;
using orvix::testing::FindLine;
using orvix::testing::PdfLines;
using orvix::testing::ProgramOutput;

namespace {

// The 10 mm margin that Write gives the page, in points: 10 * 72 / 25.4 is about 28.35.
constexpr double kMargin = 10 * 72 / 25.4;

// Write prepares a one-page template and saves it as a PDF, and Render turns that PDF back into
// pixels. Rendering at 72 dpi makes one pixel one point, so X and Y serve both for poppler's text
// boxes and for reading pixels.
class Drawing : public ::testing::Test {
protected:
    // A title band of the given objects, written to a PDF file.
    std::string Write(const std::string& views, const std::string& name, PdfOptions options = {}) {
        // The band's own Top of 10 does not enter X and Y: they count from the margin, so the
        // checks rely on the band being printed at the top of the printable area.
        std::string xml = R"(<TfrxReport ScriptText.Text="begin end."><TfrxReportPage Name="P" PaperWidth="210"
            PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
            <TfrxReportTitle Name="T" Height="700" Top="10">)" +
                          views + "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
        Template t = ReadTemplate(xml);
        // The message is evaluated only when the check fails, so errors[0] is not read from an
        // empty list.
        EXPECT_TRUE(t.errors.empty()) << t.errors[0];
        // No data provider is needed, as the template names no dataset.
        Report report(nullptr);
        EXPECT_TRUE(report.Prepare(t)) << report.ErrorText();
        std::string pdf = (dir_.path / name).string();
        WritePdf(report.Prepared(), options, pdf);
        return pdf;
    }
    orvix::TBitmap Render(const std::string& pdf) {
        std::string prefix = (dir_.path / "page").string();
        // With -singlefile pdftoppm writes the first page to the bare prefix plus ".png", without
        // a page number; that is the name loaded below. A second call in one test overwrites the
        // picture.
        ProgramOutput({"/usr/bin/pdftoppm", "-r", "72", "-png", "-singlefile", pdf, prefix});
        orvix::TBitmap page;
        page.LoadFromPngFile(prefix + ".png");
        return page;
    }
    // The object's box on the page in points (= pixels at 72 dpi), from its designer pixels.
    static int X(double px) { return static_cast<int>(kMargin + px * 0.75); }
    // Same formula as X, since the left and top margins are equal; 0.75 is 72 / 96, points to a
    // designer pixel. The fraction is cut off: Y(20) is 28.35 + 15 = 43.35, so 43. Checks against
    // it therefore need about a point of slack.
    static int Y(double px) { return static_cast<int>(kMargin + px * 0.75); }

    // gtest builds a new fixture for each test, so fixed names such as page.png do not meet
    // between tests.
    orvix::test::TempDir dir_{"orvix-drawing"};
};

TEST_F(Drawing, TurnedTextRunsAlongItsRotation) {
    std::string views;
    // The angle also sets Left, to 20, 110, 200 and 290, so the 60 px wide memos stand 30 px
    // apart. It is part of the text too, which lets each line be found by its angle.
    for (int r : {0, 90, 180, 270})
        views += R"(<TfrxMemoView Name="M)" + std::to_string(r) + R"(" Left=")" + std::to_string(20 + r) +
                 R"(" Top="20" Width="60" Height="200" Rotation=")" + std::to_string(r) + R"(" Text="Obrot)" +
                 std::to_string(r) + R"("/>)";
    std::vector<orvix::testing::PdfLine> lines = PdfLines(Write(views, "obrot.pdf"));
    for (int r : {0, 90, 180, 270}) {
        SCOPED_TRACE(r);
        const auto* l = FindLine(lines, "Obrot" + std::to_string(r));
        ASSERT_NE(nullptr, l);
        double w = l->x1 - l->x0, h = l->y1 - l->y0;
        // Comparing two conditions checks both ways: text at 90 and 270 degrees must be taller
        // than wide, and text at 0 and 180 must not be.
        EXPECT_EQ(r == 90 || r == 270, h > w) << w << "x" << h;
        // Within its own box.
        EXPECT_GE(l->x0, X(20 + r) - 1);
        // The point of slack on each side covers the fraction that X and Y cut off.
        EXPECT_LE(l->x1, X(20 + r + 60) + 1);
        EXPECT_GE(l->y0, Y(20) - 1);
        EXPECT_LE(l->y1, Y(220) + 1);
    }
}

TEST_F(Drawing, GapsLineSpacingAndCharacterSpacing) {
    std::vector<orvix::testing::PdfLine> lines = PdfLines(Write(R"(
        <TfrxMemoView Name="A" Left="20" Top="20" Width="300" Height="100" Text="Raz&#13;&#10;Dwa"/>
        <TfrxMemoView Name="B" Left="350" Top="20" Width="300" Height="100" GapX="20" GapY="10" LineSpacing="12"
            CharSpacing="3" Text="Raz&#13;&#10;Dwa"/>)",
                                                                "odstepy.pdf"));
    // Both memos hold the same words, so they are told apart by x: 340 px lies between A's right
    // edge at 320 and B's left edge at 350.
    auto word = [&](const std::string& text, bool right) {
        for (const auto& l : lines)
            for (const auto& w : l.words)
                if (w.text == text && (w.x0 > X(340)) == right) return w;
        // ADD_FAILURE does not leave the function, so an empty word is returned and the remaining
        // checks still run.
        ADD_FAILURE() << text;
        return orvix::testing::PdfWord{};
    };
    auto a1 = word("Raz", false), a2 = word("Dwa", false), b1 = word("Raz", true), b2 = word("Dwa", true);
    // The designer's defaults: 2 px in from the left, 1 px down from the top.
    EXPECT_NEAR(X(20) + 1.5, a1.x0, 1.0);
    // GapX of 20 px is 15 pt.
    EXPECT_NEAR(X(350) + 15, b1.x0, 1.0);
    // The memos share their Top, so the first lines differ by the gaps alone: 10 px against the
    // default 1 px, 6.75 pt.
    EXPECT_NEAR((10 - 1) * 0.75, b1.y0 - a1.y0, 0.5);
    // Taking the distance between two lines in each memo cancels the font's height and leaves the
    // difference in LineSpacing: 12 px against a default of 2 px, 7.5 pt.
    EXPECT_NEAR((12 - 2) * 0.75, (b2.y0 - b1.y0) - (a2.y0 - a1.y0), 0.5);
    // Three letters have two gaps between them, 2 * 3 px = 4.5 pt, less half a point of slack. It
    // is a lower bound, so spacing counted after the last letter passes as well.
    EXPECT_GT((b1.x1 - b1.x0) - (a1.x1 - a1.x0), 2 * 3 * 0.75 - 0.5);
}

TEST_F(Drawing, HtmlTagsDrawTheirFontsAndColours) {
    std::string pdf = Write(R"(<TfrxMemoView Name="H" Left="10" Top="10" Width="500" Height="40" AllowHTMLTags="True"
        Text="zwykły &lt;b&gt;gruby&lt;/b&gt; &lt;i&gt;pochyły&lt;/i&gt; &lt;font color=&quot;#FF0000&quot;&gt;czerwony&lt;/font&gt; H&lt;sub&gt;2&lt;/sub&gt;O"/>)",
                            "html.pdf");
    std::string fonts = ProgramOutput({"/usr/bin/pdffonts", pdf});
    EXPECT_NE(std::string::npos, fonts.find("LiberationSans-Bold")) << fonts;
    EXPECT_NE(std::string::npos, fonts.find("LiberationSans-Italic")) << fonts;
    std::vector<orvix::testing::PdfLine> lines = PdfLines(pdf);
    ASSERT_FALSE(lines.empty());
    // The lines are joined because the check is about the words being there, not about how poppler
    // groups them around the subscript.
    std::string all;
    for (const auto& l : lines) all += l.text + " ";
    for (const char* word : {"zwykły", "gruby", "pochyły", "czerwony"}) EXPECT_NE(std::string::npos, all.find(word));
    EXPECT_EQ(std::string::npos, all.find("<b>")) << "tags are not text";
    // The red word is red.
    orvix::TBitmap page = Render(pdf);
    // Counts the red pixels inside the word's box. Poppler's coordinates can be used as pixel
    // positions because Render draws at 72 dpi.
    int red = 0;
    for (const auto& l : lines)
        for (const auto& w : l.words)
            if (w.text == "czerwony")
                for (int y = static_cast<int>(w.y0); y < static_cast<int>(w.y1); ++y)
                    for (int x = static_cast<int>(w.x0); x < static_cast<int>(w.x1); ++x) {
                        uint32_t c = page.Pixel(x, y);
                        // Red is the low byte of a pixel and green the next one. A strong red with
                        // a weak green rules out the white paper, whose green is high as well.
                        if ((c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90) ++red;
                    }
    // A low count is enough: small text at 72 dpi has thin strokes, and many of their pixels are
    // blended with the paper.
    EXPECT_GT(red, 5);
}

TEST_F(Drawing, FramesShadowsAndGradients) {
    // Colours are decimal numbers with red in the low byte: 255 is red, 65280 green and 16711680
    // blue. The objects stand apart from one another, so a sampled pixel belongs to one of them.
    std::string views = R"(
        <TfrxMemoView Name="Kreski" Left="20" Top="20" Width="200" Height="60" Frame.Typ="15" Frame.Style="fsDash"/>
        <TfrxMemoView Name="Boki" Left="300" Top="20" Width="200" Height="60" Frame.Typ="ftLeft, ftBottom"
            Frame.LeftLine.Color="255" Frame.LeftLine.Width="4" Frame.BottomLine.Style="fsDouble"/>
        <TfrxShapeView Name="Cien" Left="20" Top="120" Width="200" Height="60" Frame.DropShadow="True" Frame.ShadowWidth="8"/>
        <TfrxGradientView Name="Przejscie" Left="300" Top="120" Width="200" Height="60" BeginColor="16777215" EndColor="16711680" Style="gsHorizontal"/>
        <TfrxMemoView Name="Tlo" Left="20" Top="220" Width="200" Height="60" FillType="ftGradient" Fill.StartColor="255" Fill.EndColor="65280" Fill.GradientStyle="gsVertical"/>)";
    PdfOptions raw;
    // The page's drawing commands must stay plain text, or the search for the dash operator below
    // would find nothing.
    raw.compressed = false;
    std::string pdf = Write(views, "ramki.pdf", raw);
    std::string bytes = orvix::test::ReadFile(pdf);
    EXPECT_NE(std::string::npos, bytes.find("] 0 d")) << "a dash pattern";
    orvix::TBitmap page = Render(pdf);
    auto rgb = [&](int x, int y) {
        uint32_t c = page.Pixel(x, y);
        return std::array<int, 3>{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                  static_cast<int>((c >> 16) & 0xFF)};
    };
    // The left side of the second memo: red and 3 pt wide; its right side has no line.
    auto left = rgb(X(300), Y(50));
    // The sample is at half the memo's height, away from the corners, where the bottom line would
    // mix in. The 4 px line is 3 pt wide, so the pixel at its left edge is well covered.
    EXPECT_GT(left[0], 180);
    EXPECT_LT(left[1], 90);
    // Green is tested because it is high on white paper and low on a red line; the red channel
    // would be high on both.
    EXPECT_GT(rgb(X(500) + 1, Y(50))[1], 200);
    // The shadow: dark to the right of and under the shape, past its frame.
    EXPECT_LT(rgb(X(224), Y(150))[0], 90);
    // The shape ends at 220 px across and 180 px down, and its shadow reaches 8 px further. The
    // samples at 224 and 184 px fall in the middle of those strips.
    EXPECT_LT(rgb(X(120), Y(184))[0], 90);
    EXPECT_GT(rgb(X(120), Y(150))[0], 200) << "inside the shape stays white";
    // The gradient object from white on its left to blue on its right.
    auto g0 = rgb(X(303), Y(150)), g1 = rgb(X(497), Y(150));
    EXPECT_GT(g0[0], 220);
    EXPECT_GT(g0[1], 220);
    // Red tells white from blue, since the blue channel is full at both ends; the check on blue
    // after it rules out black.
    EXPECT_LT(g1[0], 40);
    EXPECT_GT(g1[2], 200);
    // The memo's gradient fill from red at its top to green at its bottom.
    auto top = rgb(X(120), Y(222)), bottom = rgb(X(120), Y(278));
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[1], 60);
    EXPECT_GT(bottom[1], 200);
    EXPECT_LT(bottom[0], 60);
}

TEST_F(Drawing, PicturesKeepTheirProportionsStretchOrKeepTheirOwnSize) {
    std::string png = orvix::testing::PatternPng(48, 24, dir_.path / "p.png");
    std::string hex = orvix::testing::PictureHex(png);
    struct Case {
        const char* name;
        const char* attrs;
        // Source pixels per inch of the drawn picture. The 48 by 24 picture in proportion is 96 by
        // 48 px on the page, 1 by 0.5 inch, so 48 both ways. Stretched it fills a square inch: 48
        // and 24. At its own size it covers 0.5 by 0.25 inch: 96.
        double x_ppi, y_ppi;  // as drawn in a 96 by 96 px box
    };
    // 48 px across 96 px (72 pt) is 48 ppi.
    const Case kCases[] = {
        {"kept in proportion", "", 48, 48},
        {"stretched", R"(KeepAspectRatio="False")", 48, 24},
        {"its own size", R"(Stretched="False")", 96, 96},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string pdf =
            Write(std::string(R"(<TfrxPictureView Name="Obraz" Left="20" Top="20" Width="96" Height="96" )") + c.attrs +
                      R"( Picture.PropData=")" + hex + R"("/>)",
                  std::string(c.name) + ".pdf");
        auto images = orvix::testing::ListImages(pdf);
        // An ASSERT, as images[0] is read next.
        ASSERT_EQ(1u, images.size());
        EXPECT_NEAR(c.x_ppi, images[0].x_ppi, 1);
        EXPECT_NEAR(c.y_ppi, images[0].y_ppi, 1);
    }
}

TEST_F(Drawing, PicturesForTheScreenAreNoFinerThanTheirDrawing) {
    std::string png = orvix::testing::PatternPng(400, 300, dir_.path / "duzy.png");
    std::string views =
        std::string(R"(<TfrxPictureView Name="Obraz" Left="20" Top="20" Width="40" Height="30" Picture.PropData=")") +
        orvix::testing::PictureHex(png) + R"("/>)";
    for (bool print : {true, false}) {
        SCOPED_TRACE(print);
        PdfOptions opt;
        // Printing keeps the 400 by 300 source pixels. For the screen the picture is reduced to
        // the 40 by 30 designer pixels it covers, which is 96 to the inch.
        opt.print_optimized = print;
        auto images = orvix::testing::ListImages(Write(views, print ? "druk.pdf" : "ekran.pdf", opt));
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(print ? 400 : 40, images[0].width);
        EXPECT_EQ(print ? 300 : 30, images[0].height);
    }
}

}  // namespace
