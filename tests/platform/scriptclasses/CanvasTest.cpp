// A script's TCanvas clips every drawing to its bitmap as a Windows canvas does: a shape across an
// edge or a corner shows exactly the part of it that the same shape drawn on a larger bitmap shows
// there, and nothing is written outside the bitmap, whatever the numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/image/Bitmap.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "tests/platform/scriptclasses/ScriptRun.h"

namespace orvix::scriptclasses {
namespace {

using run::Letters;
using run::RunScript;
using script::Engine;

// The boxes of kBoxes are written in numbers for this size: a box from 160 to 240 crosses the
// right edge because the bitmap ends at 200. A change here moves the edges away from the shapes,
// so the table must change with it.
constexpr int kWidth = 200, kHeight = 100;
// The larger bitmap has this much room on every side: more than any shape of the table reaches.
constexpr int kMargin = 120;

// Coordinates count in the small bitmap's pixels; Fill shifts them for the large one. They may be
// negative, lie past the bitmap, or run backwards with left greater than right, and they reach the
// script in that order, not sorted.
struct Box {
    const char* name;
    int left, top, right, bottom;
};

// Shapes across each edge and corner of the 200 x 100 bitmap, wholly outside on every side, over all
// of it, and with their corners given in reverse.
const Box kBoxes[] = {
    {"inside", 60, 30, 140, 70},
    {"across the left edge", -40, 30, 40, 70},
    {"across the right edge", 160, 30, 240, 70},
    {"across the top edge", 60, -20, 140, 20},
    {"across the bottom edge", 60, 80, 140, 120},
    {"across the top-left corner", -40, -20, 40, 20},
    {"across the top-right corner", 160, -20, 240, 20},
    {"across the bottom-left corner", -40, 80, 40, 120},
    {"across the bottom-right corner", 160, 80, 240, 120},
    {"wholly left", -50, 10, -10, 20},
    {"wholly right", 250, 30, 300, 40},
    {"wholly above", 60, -60, 140, -20},
    {"wholly below", 60, 120, 140, 160},
    {"a strip across the right edge", 150, 10, 250, 20},
    {"over the whole bitmap", -50, -30, 250, 130},
    {"reversed across the right edge", 240, 70, 160, 30},
    {"reversed across the top-left corner", 40, 20, -40, -20},
    {"a line through the bitmap", 0, 50, 400, 50},
};

// {L} {T} {R} {B} are the box's coordinates, {MX} {MY} its middle; C is the canvas drawn on, S a
// picture drawn onto it (30 x 20, red, its corners green and blue).
struct Shape {
    // Shapes() also picks the shapes that get pen styles by comparing this text, so renaming
    // "Rectangle" or "Pie" here alone would quietly drop their styled variants.
    std::string name;
    // Script statements with the box's placeholders still in them. They run after the draw
    // prologue of the test has reset the canvas, and they stand twice in one script, so a call
    // that creates S must also free it.
    std::string call;
};

// Gives 19 plain calls and 27 styled ones, 46 in all: seven pen styles on Rectangle, Ellipse and
// Pie make 21, and six on Polyline. Each one runs over 18 boxes and 10 pen widths, 180 scripts for
// a shape, so a new entry costs as much.
std::vector<Shape> Shapes() {
    // The two odd corners sit at the first pixel and the last, 29 and 19 in a 30 x 20 picture, so
    // a picture that is shifted, cut on the wrong side or mirrored differs from the one on the
    // large bitmap.
    const std::string picture =
        "S := TBitmap.Create; S.Width := 30; S.Height := 20; S.Canvas.Brush.Color := clRed; "
        "S.Canvas.FillRect(Rect(0, 0, 30, 20)); S.Canvas.Pixels[0, 0] := clGreen; S.Canvas.Pixels[29, 19] := clBlue; ";
    // Arc, Pie and Chord take their start and end points from the box itself, so the angles move
    // with it and stay the same on both bitmaps. The font style set by one of the text entries is
    // undone by the next draw's prologue.
    std::vector<Shape> shapes = {
        {"FillRect", "C.FillRect(Rect({L}, {T}, {R}, {B}));"},
        {"FrameRect", "C.FrameRect(Rect({L}, {T}, {R}, {B}));"},
        {"Rectangle", "C.Rectangle({L}, {T}, {R}, {B});"},
        {"RoundRect", "C.RoundRect({L}, {T}, {R}, {B}, 24, 14);"},
        {"Ellipse", "C.Ellipse({L}, {T}, {R}, {B});"},
        {"Arc", "C.Arc({L}, {T}, {R}, {B}, {R}, {T}, {L}, {B});"},
        {"Pie", "C.Pie({L}, {T}, {R}, {B}, {R}, {MY}, {MX}, {T});"},
        {"Chord", "C.Chord({L}, {T}, {R}, {B}, {L}, {T}, {R}, {MY});"},
        {"Polygon", "C.Polygon([Point({L}, {B}), Point({MX}, {T}), Point({R}, {B}), Point({L}, {MY})]);"},
        {"Polyline", "C.Polyline([Point({L}, {T}), Point({MX}, {B}), Point({R}, {T}), Point({L}, {MY})]);"},
        {"LineTo", "C.MoveTo({L}, {T}); C.LineTo({R}, {B});"},
        {"LineTo backwards", "C.MoveTo({R}, {B}); C.LineTo({L}, {T});"},
        {"TextOut", "C.TextOut({L}, {T}, 'Wykres ŻÓŁW');"},
        {"TextOut in every style",
         "C.Font.Style := [fsBold, fsItalic, fsUnderline, fsStrikeOut]; C.TextOut({L}, {T}, 'Wykres ŻÓŁW');"},
        {"TextRect", "C.TextRect(Rect({L}, {T}, {R}, {B}), {L} + 2, {T} + 1, 'Etykieta za długa na ten prostokąt');"},
        {"Pixels", "C.Pixels[{L}, {T}] := clRed; C.Pixels[{MX}, {MY}] := clRed;"},
        {"Draw", picture + "C.Draw({L}, {T}, S); S.Free;"},
        {"StretchDraw", picture + "C.StretchDraw(Rect({L}, {T}, {R}, {B}), S); S.Free;"},
        {"CopyRect", picture + "C.CopyRect(Rect({L}, {T}, {R}, {B}), S.Canvas, Rect(0, 0, 30, 20)); S.Free;"},
    };
    // The pen's styles on the shapes that have an outline (the dashes only show at width 1).
    const std::vector<Shape> plain = shapes;
    // The loop walks the copy because push_back into the vector being walked would invalidate its
    // iterators. The style stands before the call and after the prologue's psSolid, so it holds
    // for this shape alone. A clear pen still leaves the brush's fill of the closed shapes, but
    // nothing of a polyline, and the test's demand that something shows inside would then fail.
    for (const char* style :
         {"psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame", "psAlternate"})
        for (const Shape& s : plain)
            if (s.name == "Rectangle" || s.name == "Ellipse" || s.name == "Pie" ||
                (s.name == "Polyline" && std::string(style) != "psClear"))  // a clear line is nothing
                shapes.push_back({s.name + " " + style, std::string("C.Pen.Style := ") + style + "; " + s.call});
    return shapes;
}

// Puts the box's numbers in place of the placeholders, moved by `shift` both ways. For "across the
// left edge" (-40, 30, 40, 70) and a shift of 120, {L} becomes 80, {T} 150, {R} 160, {B} 190, {MX}
// 120 and {MY} 170.
std::string Fill(std::string text, const Box& box, int shift) {
    // The middle is halved before the shift is added. Integer division rounds towards zero, so a
    // sum of -3 gives -1 and then 119, while halving after the shift would give 237 / 2 = 118, and
    // the two bitmaps would get shapes a pixel apart.
    const std::map<std::string, int> values = {
        {"{L}", box.left + shift},
        {"{T}", box.top + shift},
        {"{R}", box.right + shift},
        {"{B}", box.bottom + shift},
        {"{MX}", (box.left + box.right) / 2 + shift},
        {"{MY}", (box.top + box.bottom) / 2 + shift},
    };
    // The search begins again at the start after each replacement and still ends, since a number
    // holds no braces. The braces belong to the key, so {L} cannot match within another
    // placeholder and the map's order does not matter.
    for (const auto& [key, value] : values)
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), std::to_string(value));
    return text;
}

// Looks for a pixel that is not white in a range whose right and bottom are excluded; an empty
// range gives false. White counts as untouched, so a shape drawn in white would pass for no shape.
// The overload further down runs a script instead.
bool Drawn(const TBitmap& b, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (b.Pixel(x, y) != 0xFFFFFF) return true;
    return false;
}

// True when the small bitmap shows what the large one shows in its part kMargin in from the corner.
bool SameInside(const TBitmap& a, const TBitmap& b) {
    // The large bitmap must hold at least 320 x 220 pixels for this: pixel (0, 0) is compared with
    // (120, 120) and pixel (199, 99) with (319, 219). What lies in the large one's margin is not
    // looked at, since the small one has nothing there.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (a.Pixel(x, y) != b.Pixel(x + kMargin, y + kMargin)) return false;
    return true;
}

TEST(ScriptCanvas, ShapesAcrossEveryEdgeAndCornerShowWhatFallsInside) {
    // One engine and one pair of bitmaps serve all the scripts of the test, so whatever a script
    // leaves on a canvas is there for the next one until the prologue in `draw` resets it.
    Engine e;
    e.RegisterModules();
    const script::Value small = NewBitmapObject(e, TBitmap(kWidth, kHeight));
    // This makes 440 x 340 pixels, with the small bitmap's area beginning at (120, 120).
    const script::Value large = NewBitmapObject(e, TBitmap(kWidth + 2 * kMargin, kHeight + 2 * kMargin));
    e.AddObjectVariable("A", "TBitmap", small);
    e.AddObjectVariable("B", "TBitmap", large);
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        // Counted over all the boxes and widths of one shape. Two blank bitmaps also compare
        // equal, so without these counts a call that draws nothing would pass.
        int inside = 0, outside_only = 0;
        for (const Box& box : kBoxes) {
            SCOPED_TRACE(box.name);
            // Even widths matter as much as odd ones, since an even pen cannot lie centred on its
            // line: in the small pictures below, a pen of width 2 on row 3 covers rows 3 and 4.
            for (int width = 1; width <= 10; ++width) {
                SCOPED_TRACE("pen width " + std::to_string(width));
                // Builds the script for one bitmap. The white FillRect, larger than either bitmap,
                // wipes the last shape and has to come before the brush turns blue. Pen style, pen
                // width and font style are set again each time because entries of the table change
                // them.
                auto draw = [&](const char* bitmap, int shift) {
                    return std::string("C := ") + bitmap +
                           ".Canvas; C.Brush.Color := clWhite; C.FillRect(Rect(0, 0, 1000, 1000)); "
                           "C.Pen.Color := clBlack; C.Pen.Style := psSolid; C.Pen.Width := " +
                           std::to_string(width) +
                           "; C.Brush.Color := clBlue; C.Font.Color := clGreen; C.Font.Style := []; " +
                           Fill(shape.call, box, shift);
                };
                // Both drawings go into one script, the first unshifted and the second moved by
                // 120 both ways, so pixel (x, y) of A corresponds to (x + 120, y + 120) of B.
                const std::string script =
                    "var C: TCanvas; S: TBitmap; begin " + draw("A", 0) + " " + draw("B", kMargin) + " end.";
                // These scripts write nothing, so the text that comes back must be empty. The
                // assertion ends the test here, because comparing what a failed script left on the
                // bitmaps would only add noise.
                ASSERT_EQ("", RunScript(e, script)) << script;
                const TBitmap& a = *BitmapOf(e, small);
                const TBitmap& b = *BitmapOf(e, large);
                EXPECT_TRUE(SameInside(a, b)) << script;
                // A box drawn only in the margin counts for the second counter: "wholly left", -50
                // to -10, lies at 70 to 110 on the large bitmap and is absent from the small one.
                // A call that draws nothing on either, such as FrameRect with a reversed box,
                // counts for neither.
                if (Drawn(a, 0, 0, kWidth, kHeight))
                    ++inside;
                else if (Drawn(b, 0, 0, b.Width(), b.Height()))
                    ++outside_only;
            }
        }
        // The comparison saw the shape both inside the bitmap and wholly outside it.
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside_only, 0);
    }
}

// Text cut at the bitmap's top or left edge draws its underline and strike-out line where the same
// text on a larger bitmap has them, in every size, bold or not, at every offset across the edge.
TEST(ScriptCanvas, TextLinesCutAtAnEdgeStayWhereTheyAreOnALargerBitmap) {
    // Four styles, nine sizes (6, 9 and so on to 30) and twelve offsets make 432 scripts. Small
    // steps of the offset matter because a line is a few pixels thick, and rounding its place from
    // the visible part of the text would show at some offsets and not at others.
    Engine e;
    e.RegisterModules();
    const script::Value small = NewBitmapObject(e, TBitmap(kWidth, kHeight));
    const script::Value large = NewBitmapObject(e, TBitmap(kWidth + 2 * kMargin, kHeight + 2 * kMargin));
    e.AddObjectVariable("A", "TBitmap", small);
    e.AddObjectVariable("B", "TBitmap", large);
    int differing = 0;
    for (const char* style : {"[fsStrikeOut]", "[fsBold, fsStrikeOut]", "[fsUnderline]", "[fsBold, fsUnderline]"})
        for (int size = 6; size <= 30; size += 3)
            for (int offset = 1; offset <= 12; ++offset) {
                // The text begins at (-offset, -offset) on the small bitmap, so the top and the
                // left edge cut it at once. With an offset of 5 it starts at (-5, -5) on A and at
                // (115, 115) on B.
                auto draw = [&](const char* bitmap, int shift) {
                    return std::string("C := ") + bitmap +
                           ".Canvas; C.Brush.Color := clWhite; C.FillRect(Rect(0, 0, 1000, 1000)); "
                           "C.Font.Color := clBlack; C.Font.Style := " +
                           style + "; C.Font.Size := " + std::to_string(size) + "; C.TextOut(" +
                           std::to_string(shift - offset) + ", " + std::to_string(shift - offset) + ", 'Wykres ŻÓŁW');";
                };
                const std::string script = "var C: TCanvas; begin " + draw("A", 0) + " " + draw("B", kMargin) + " end.";
                ASSERT_EQ("", RunScript(e, script)) << script;
                const bool same = SameInside(*BitmapOf(e, small), *BitmapOf(e, large));
                differing += !same;
                EXPECT_TRUE(same) << script;
            }
    // Each mismatch has been reported by then; this adds how many of the combinations failed,
    // which tells a single odd size from a general shift.
    EXPECT_EQ(0, differing);
}

// Runs `body` on a white bitmap B of width x height (C its canvas, black pen, blue brush) and gives
// the picture; `out` gets what the script wrote.
std::string Drawn(int width, int height, const std::string& body, std::string* out = nullptr) {
    // A new engine for each picture keeps pen, brush and font settings of one case from reaching
    // the next.
    Engine e;
    e.RegisterModules();
    TBitmap white(width, height);
    white.Fill(clWhite);
    const script::Value bitmap = NewBitmapObject(e, white);
    e.AddObjectVariable("B", "TBitmap", bitmap);
    // The body follows the black pen and the blue brush, so a case names only the settings it
    // changes. S is declared for it as well, but the body has to create and free it.
    const std::string written = RunScript(
        e, "var C: TCanvas; S: TBitmap; begin C := B.Canvas; C.Pen.Color := clBlack; C.Brush.Color := clBlue; " + body +
               " end.");
    // Without `out` any written text fails the test, so a script that broke off shows as that and
    // not just as a wrong picture. With `out` the caller has to judge the text.
    if (out)
        *out = written;
    else
        EXPECT_EQ("", written);
    return Letters(*BitmapOf(e, bitmap));
}

// The members' meaning, in small pictures: '#' the pen (black), 'b' the brush (blue), 'r' and 'g'
// other colours.
TEST(ScriptCanvas, MembersDrawWhatDelphisCanvasDraws) {
    struct Case {
        const char* name;
        // The size has to agree with the picture: the comparison is of whole strings, so a missing
        // row or column fails like a wrong pixel.
        int width, height;
        std::string body;
        const char* picture;
    };
    // The single green corner makes the picture lopsided both ways. Stretched to 6 x 2 it gives
    // "ggrrrr" over "rrrrrr"; into a rectangle reversed both ways the green pair lands at the
    // right end of the lower row.
    const std::string picture =
        "S := TBitmap.Create; S.Width := 3; S.Height := 2; S.Canvas.Brush.Color := clRed; "
        "S.Canvas.FillRect(Rect(0, 0, 3, 2)); S.Canvas.Pixels[0, 0] := clGreen; ";
    // Some pictures hold edge cases. Dashes repeat every 18 + 6 = 24 pixels, so a line of 32 shows
    // 8 pixels of the second dash. CopyRect from Rect(1, -1, 4, 2) of a 3 x 2 picture has no
    // source for its first row and last column, and these stay white. CopyRect onto its own canvas
    // turns red, green into "rrg"; copying pixel by pixel from the left without keeping the source
    // would give "rrr". FloodFill from x = -1 changes nothing.
    const Case kCases[] = {
        {"Ellipse: outline through the rectangle's edge pixels, filled", 11, 7, "C.Ellipse(1, 1, 10, 6);",
         "...........\n"
         "...#####...\n"
         ".##bbbbb##.\n"
         ".#bbbbbbb#.\n"
         ".##bbbbb##.\n"
         "...#####...\n"
         "...........\n"},
        {"Ellipse with a clear pen: a pixel narrower and lower", 11, 7,
         "C.Pen.Style := psClear; C.Ellipse(1, 1, 10, 6);",
         "...........\n"
         "..bbbbbb...\n"
         ".bbbbbbbb..\n"
         ".bbbbbbbb..\n"
         "..bbbbbb...\n"
         "...........\n"
         "...........\n"},
        {"Rectangle with a clear pen", 7, 5, "C.Pen.Style := psClear; C.Rectangle(1, 1, 6, 4);",
         ".......\n"
         ".bbbb..\n"
         ".bbbb..\n"
         ".......\n"
         ".......\n"},
        {"Rectangle with a wide pen inside its frame", 9, 7,
         "C.Pen.Style := psInsideFrame; C.Pen.Width := 3; C.Rectangle(0, 0, 9, 7);",
         "#########\n"
         "#########\n"
         "#########\n"
         "###bbb###\n"
         "#########\n"
         "#########\n"
         "#########\n"},
        {"Arc counter-clockwise from the right to the top", 10, 10, "C.Arc(0, 0, 9, 9, 9, 4, 4, 0);",
         ".....#....\n"
         "......##..\n"
         ".......#..\n"
         "........#.\n"
         "........#.\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        {"Arc from the top to the right: the other three quarters", 10, 10, "C.Arc(0, 0, 9, 9, 4, 0, 9, 4);",
         "...##.....\n"
         ".##.......\n"
         ".#........\n"
         "#.........\n"
         "#.........\n"
         "#.......#.\n"
         ".#.....#..\n"
         ".##...##..\n"
         "...###....\n"
         "..........\n"},
        {"Pie", 10, 10, "C.Pie(0, 0, 9, 9, 9, 4, 4, 0);",
         "....##....\n"
         "....#b##..\n"
         "....#bb#..\n"
         "....#bbb#.\n"
         "....#####.\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        {"Chord: the upper half, closed by a straight line", 10, 10, "C.Chord(0, 0, 9, 9, 9, 4, 0, 4);",
         "...###....\n"
         ".##bbb##..\n"
         ".#bbbbb#..\n"
         "#bbbbbbb#.\n"
         "#########.\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"
         "..........\n"},
        {"RoundRect", 10, 7, "C.RoundRect(0, 0, 10, 7, 5, 5);",
         ".########.\n"
         "##bbbbbb##\n"
         "#bbbbbbbb#\n"
         "#bbbbbbbb#\n"
         "#bbbbbbbb#\n"
         "##bbbbbb##\n"
         ".########.\n"},
        {"Polygon, closed and filled", 9, 7, "C.Polygon([Point(1, 1), Point(7, 1), Point(1, 5)]);",
         ".........\n"
         ".#######.\n"
         ".#bbb##..\n"
         ".#bb#....\n"
         ".###.....\n"
         ".#.......\n"
         ".........\n"},
        {"Polyline, open, without its last point", 9, 6, "C.Polyline([Point(1, 1), Point(6, 1), Point(6, 4)]);",
         ".........\n"
         ".######..\n"
         "......#..\n"
         "......#..\n"
         ".........\n"
         ".........\n"},
        {"FrameRect in the brush; reversed, nothing", 7, 5,
         "C.FrameRect(Rect(1, 1, 6, 4)); C.FrameRect(Rect(6, 4, 1, 1));",
         ".......\n"
         ".bbbbb.\n"
         ".b...b.\n"
         ".bbbbb.\n"
         ".......\n"},
        {"a pen three pixels wide, round at the ends", 11, 7, "C.Pen.Width := 3; C.MoveTo(2, 3); C.LineTo(8, 3);",
         "...........\n"
         "...........\n"
         ".#########.\n"
         ".#########.\n"
         ".#########.\n"
         "...........\n"
         "...........\n"},
        {"a pen two pixels wide", 11, 7, "C.Pen.Width := 2; C.MoveTo(2, 3); C.LineTo(8, 3);",
         "...........\n"
         "...........\n"
         "...........\n"
         "..########.\n"
         "..########.\n"
         "...........\n"
         "...........\n"},
        {"dashes: 18 on, 6 off", 32, 1, "C.Pen.Style := psDash; C.MoveTo(0, 0); C.LineTo(32, 0);",
         "##################......########\n"},
        {"dots: 3 on, 3 off", 14, 1, "C.Pen.Style := psDot; C.MoveTo(0, 0); C.LineTo(14, 0);", "###...###...##\n"},
        {"every other pixel", 8, 1, "C.Pen.Style := psAlternate; C.MoveTo(0, 0); C.LineTo(8, 0);", "#.#.#.#.\n"},
        {"flood fill inside a border, and of a surface", 9, 6,
         "C.Brush.Style := bsClear; C.Rectangle(0, 0, 6, 5); C.Brush.Color := clBlue; C.FloodFill(2, 2, clBlack, "
         "fsBorder); "
         "C.Brush.Color := clRed; C.FloodFill(7, 1, clWhite, fsSurface); C.FloodFill(-1, 1, clWhite, fsSurface);",
         "######rrr\n"
         "#bbbb#rrr\n"
         "#bbbb#rrr\n"
         "#bbbb#rrr\n"
         "######rrr\n"
         "rrrrrrrrr\n"},
        {"Draw", 5, 4, picture + "C.Draw(1, 1, S); C.Draw(4, 3, S); S.Free;",
         ".....\n"
         ".grr.\n"
         ".rrr.\n"
         "....g\n"},
        {"StretchDraw, the second one mirrored", 8, 4,
         picture + "C.StretchDraw(Rect(0, 0, 6, 2), S); C.StretchDraw(Rect(6, 4, 0, 2), S); S.Free;",
         "ggrrrr..\n"
         "rrrrrr..\n"
         "rrrrrr..\n"
         "rrrrgg..\n"},
        {"CopyRect of part of another canvas, and from beyond its edge", 6, 3,
         picture + "C.CopyRect(Rect(0, 0, 2, 2), S.Canvas, Rect(0, 0, 2, 2)); C.CopyRect(Rect(3, 0, 6, 3), S.Canvas, "
                   "Rect(1, -1, 4, 2)); S.Free;",
         "gr....\n"
         "rr.rr.\n"
         "...rr.\n"},
        {"CopyRect within one canvas", 6, 2,
         "C.Pixels[0, 0] := clRed; C.Pixels[1, 0] := clGreen; C.CopyRect(Rect(1, 0, 3, 1), C, Rect(0, 0, 2, 1));",
         "rrg...\n"
         "......\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.picture, Drawn(c.width, c.height, c.body)) << c.body;
    }
}

// Text is measured as it is drawn: TextOut's cell is TextWidth by TextHeight and moves the pen past
// it, a style changes the letters, TextRect keeps within its rectangle and fills it.
TEST(ScriptCanvas, TextIsMeasuredAsItIsDrawn) {
    Engine e;
    e.RegisterModules();
    TBitmap white(200, 100);
    white.Fill(clWhite);
    const script::Value bitmap = NewBitmapObject(e, white);
    e.AddObjectVariable("B", "TBitmap", bitmap);
    // W and H are measured before the style turns bold, and the second line written hands them to
    // the checks below. LineTo has no MoveTo before it: the line is vertical only if TextOut moved
    // the pen by exactly the text's width. TextRect's text starts at y = 45, above its rectangle,
    // and is cut there too. The last text uses a clear brush, which leaves the background between
    // its letters white.
    const std::string out = RunScript(e, R"(
var C: TCanvas; W, H, Bold, Pen: Integer;
begin
  C := B.Canvas;
  C.Font.Size := 12;
  W := C.TextWidth('Wykres'); H := C.TextHeight('Wykres');
  C.Font.Style := [fsBold];
  Bold := C.TextWidth('Wykres');
  C.Font.Style := C.Font.Style + [fsUnderline];
  WriteLn(W > 20, ' ', H > 10, ' ', Bold > W, ' ', fsBold in C.Font.Style, ' ', fsUnderline in C.Font.Style, ' ',
    fsItalic in C.Font.Style);
  C.Font.Style := [];
  C.Brush.Color := clBlue;
  C.TextOut(3, 2, 'Wykres');
  Pen := C.TextWidth('Wykres');
  C.Pen.Color := clRed;
  C.LineTo(3 + Pen, 2 + 3 * H);
  WriteLn(W, ' ', H);
  C.Brush.Color := clGreen;
  C.TextRect(Rect(100, 50, 130, 60), 102, 45, 'Etykieta za długa');
  C.Brush.Style := bsClear;
  C.Font.Style := [fsUnderline];
  C.TextOut(3, 60, 'Wykres');
end.)");
    // Asserted, since the numbers are read from the line after this one and every later coordinate
    // depends on them.
    ASSERT_EQ(0u, out.find("TRUE TRUE TRUE TRUE TRUE FALSE\n")) << out;
    int w = 0, h = 0;
    ASSERT_EQ(2, std::sscanf(out.c_str() + out.find('\n') + 1, "%d %d", &w, &h)) << out;
    const TBitmap& b = *BitmapOf(e, bitmap);
    // The text's cell on the brush, nothing around it.
    for (int y = 0; y < 2 + h + 1; ++y)
        for (int x = 0; x < 3 + w + 1; ++x) {
            // The right and bottom ends are excluded: with w = 50 and h = 20 the cell is columns 3
            // to 52 and rows 2 to 21. The loops go one column and one row further, so a cell a
            // pixel too large is caught.
            const bool cell = x >= 3 && x < 3 + w && y >= 2 && y < 2 + h;
            const bool line = x == 3 + w && y >= 2;  // the pen's line, below
            if (!cell && !line) {
                EXPECT_EQ(0xFFFFFFu, b.Pixel(x, y)) << x << "," << y;
            }
        }
    // Pixel gives blue in the high byte and red in the low one, so this is the blue brush. This
    // corner and the opposite one below show that the cell is filled to its full size, not just
    // around the letters.
    EXPECT_EQ(0xFF0000u, b.Pixel(3, 2));
    EXPECT_EQ(0xFF0000u, b.Pixel(3 + w - 1, 2 + h - 1));
    // The pen went on from the text's end.
    EXPECT_EQ(0x0000FFu, b.Pixel(3 + w, 2 + h + 1));
    // TextRect: its rectangle filled, nothing of the text outside it.
    int green = 0;
    // The searched area is larger than the rectangle on every side and runs to the bitmap's right
    // edge, where the rest of the long text would appear if it were not cut.
    for (int y = 40; y < 70; ++y)
        for (int x = 95; x < 200; ++x) {
            const bool inside = x >= 100 && x < 130 && y >= 50 && y < 60;
            if (!inside) {
                EXPECT_EQ(0xFFFFFFu, b.Pixel(x, y)) << x << "," << y;
            }
            if (inside && b.Pixel(x, y) == 0x008000) ++green;
        }
    EXPECT_GT(green, 100);  // of its 300 pixels, the rest the letters'
    EXPECT_NE(0xFFFFFFu, b.Pixel(100, 50));
    // The underline runs under the whole advance of the text.
    int underline_row = -1;
    // Searches upwards from the cell's last row for one with all w pixels coloured. Letters leave
    // gaps, so such a row is the underline; with a filled background every row would qualify. If
    // none is found the value stays -1 and the check below fails.
    for (int y = 60 + h - 1; y > 60 && underline_row < 0; --y) {
        int dark = 0;
        for (int x = 3; x < 3 + w; ++x) dark += b.Pixel(x, y) != 0xFFFFFF;
        if (dark == w) underline_row = y;
    }
    EXPECT_GT(underline_row, 60 + h / 2);
}

}  // namespace
}  // namespace orvix::scriptclasses
