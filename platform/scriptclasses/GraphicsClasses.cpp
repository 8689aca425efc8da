// The graphics a service can have: TBitmap (a TGraphic) with its TCanvas, TPen, TBrush and TFont,
// and TPicture, on the image layer. Files are BMP or PNG as their extension says (.png is PNG,
// anything else BMP, as a bitmap saves itself); TPicture also reads JPEG. File names go through
// the program's file-name mapper, as the script library's file functions' names do. Reading and
// decoding a picture hear the task's stop request.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/Canvas.h"
#include "platform/image/Picture.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/ClassSupport.h"

namespace orvix::scriptclasses {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

// One limit serves both ways a bitmap can grow: Resize checks it for Width and Height, and
// LoadPicture hands it to the reader and the decoders.
constexpr int64_t kMaxPixels = kMaxScriptBitmapPixels;

// These values reach scripts as Integer constants, not as an enum type, and TBrush.Style is an
// Integer property to match. Its setter stores only these two.
enum BrushStyle { bsSolid = 0, bsClear = 1 };
// Each value is a bit position in TFont.Style, so the order must stay that of the TFontStyle names
// registered below; otherwise a script's fsItalic would switch another flag.
enum FontStyle { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// The one native behind a TBitmap object and the canvas, pen, brush and font objects made from it.
// A property set through the pen or brush object changes these fields directly, and the next
// drawing call on the canvas reads them. Instances must be owned by a shared_ptr, since Tool calls
// shared_from_this.
struct BitmapData : std::enable_shared_from_this<BitmapData> {
    TBitmap bitmap;
    CanvasPen pen_tool;
    TColor brush_color = clWhite;
    int brush_style = bsSolid;
    CanvasFont font;
    // The current position, shared by MoveTo, LineTo and TextOut; the shapes that take explicit
    // coordinates leave it alone.
    int pen_x = 0, pen_y = 0;
    // The colour is passed along even for a clear brush; the second member tells the drawing
    // function to disregard it.
    CanvasBrush Brush() const { return {brush_color, brush_style == bsClear}; }
    // The brush's colour as the background of text, or null for a clear brush.
    const TColor* TextBackground() const { return brush_style == bsClear ? nullptr : &brush_color; }
    // The canvas and its tools, made on first use; they live as long as the bitmap's object.
    Value canvas, pen, brush, font_object;
};

// The pixels exist from the start, while the script's TBitmap object for them is made only when
// the Bitmap property is first read. Both refer to the same BitmapData, so drawing through that
// object changes the picture itself.
struct PictureData {
    std::shared_ptr<BitmapData> bitmap = std::make_shared<BitmapData>();
    Value bitmap_object;
};

// A new bitmap's pixels are white, as a new Windows bitmap's are; the old picture keeps its place.
void Resize(TBitmap& bitmap, int64_t width, int64_t height) {
    // A negative size counts as zero, so Width := -5 gives an empty bitmap and no error.
    width = std::max<int64_t>(width, 0);
    height = std::max<int64_t>(height, 0);
    if (width * height > kMaxPixels || width > 65535 || height > 65535)
        throw script::ScriptError("Out of system resources", "EOutOfResources");
    // Setting a size to its present value keeps the pixels and skips the reallocation.
    if (width == bitmap.Width() && height == bitmap.Height()) return;
    // The new bitmap is built apart and moved in at the end, so the old one is still whole if the
    // allocation throws.
    TBitmap resized(static_cast<int>(width), static_cast<int>(height));
    resized.Fill(clWhite);
    // Only the overlap is copied, from the top left corner. Going from 4x3 to 6x2 copies two rows
    // of four pixels; the two columns on the right stay white and the third row is lost.
    for (int y = 0; y < std::min(resized.Height(), bitmap.Height()); ++y)
        std::copy_n(bitmap.ScanLine(y), std::min(resized.Width(), bitmap.Width()), resized.ScanLine(y));
    bitmap = std::move(resized);
}

// Gives the extension with its dot, in lower case, or an empty string when there is none:
// "Logo.PNG" gives ".png".
std::string Extension(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: in "out.d/logo" the dot is at 3 and the
    // slash at 5, so the name has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
    return AsciiLowerCase(name.substr(dot));
}

// A stop request of the task (or of orvix-script's signal), or the engine's own stop.
StopCheck StopOf(Engine& engine) { return engine.StopCheck(); }

// A picture the image layer could not read or decode, as the script sees it: the file's open error,
// a stop, or the graphic's error with the decoder's own reason.
[[noreturn]] void RaisePictureError(const std::string& name, const EImageError& e) {
    // The two derived error types are tested before the general handling below, which would
    // otherwise report a missing file or a stop as an invalid graphic.
    if (const auto* file = dynamic_cast<const EPictureFileError*>(&e))
        throw script::ScriptError("Cannot open file \"" + name + "\". " + file->Reason(), "EFOpenError");
    if (dynamic_cast<const EImageStopped*>(&e)) throw script::ScriptError("Operation aborted", "EAbort");
    const std::string& reason = e.Message();
    // A reason that is already worded as a graphic error passes unchanged; another, such as "bad
    // header", becomes "Bitmap image is not valid (bad header)".
    if (reason.rfind("Bitmap image is", 0) == 0) RaiseGraphic(reason);
    RaiseGraphic("Bitmap image is not valid (" + reason + ")");
}

// Reads and decodes as the kind says: "png", "bmp" or "jpeg"; what is not that kind is an invalid graphic.
TBitmap LoadPicture(Engine& engine, const std::string& name, const std::string& kind) {
    // The same stop check goes to the reading and to the decoding, so a long load can be broken
    // off in either phase.
    const StopCheck stop = StopOf(engine);
    try {
        const std::string bytes = ReadPictureFile(MapFileName(name), kMaxPixels, stop);
        // No signature is tested for BMP here; DecodeBmp itself judges the bytes. For the other
        // two kinds the signature is tested first, because DecodePicture is not told which kind
        // was asked for.
        if (kind == "bmp") return DecodeBmp(bytes, kMaxPixels, stop);
        // compare clips the count to the length of the file, so a file shorter than the signature,
        // even an empty one, is simply unequal.
        const bool png = bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
        const bool jpeg = bytes.compare(0, 2, "\xFF\xD8") == 0;
        if ((kind == "png" && !png) || (kind == "jpeg" && !jpeg)) RaiseGraphic("Bitmap image is not valid");
        return DecodePicture(bytes, kMaxPixels, stop);
    } catch (const EImageError& e) {
        // The message quotes the name as the script gave it, not the mapped one.
        RaisePictureError(name, e);
    }
}

void LoadBitmap(Engine& engine, TBitmap& bitmap, const std::string& name) {
    // The assignment happens only after decoding has succeeded, so a failed load leaves the old
    // picture in place. Only the pixels are replaced: the pen, brush, font and existing tool
    // objects carry on with the new picture. A JPEG name goes to the BMP decoder here; JPEG is
    // read through TPicture.
    bitmap = LoadPicture(engine, name, Extension(name) == ".png" ? "png" : "bmp");
}

// The file is replaced whole (a temporary file renamed over it): on a full disk the old one stays.
void SaveBitmap(const TBitmap& bitmap, const std::string& name) {
    // An empty bitmap is refused before the file is touched, so an existing file of that name
    // survives.
    if (bitmap.Width() == 0 || bitmap.Height() == 0) RaiseGraphic("Bitmap image is not valid");
    // The picture is encoded completely in memory first, so ReplaceFile gets finished bytes.
    const std::string bytes = Extension(name) == ".png" ? EncodePng(bitmap) : EncodeBmp(bitmap);
    std::string error;
    if (!ReplaceFile(MapFileName(name), bytes, &error))
        throw script::ScriptError("Cannot create file \"" + name + "\". " + error, "EFCreateError");
}

// Serves the property accessors of TGraphic, TBitmap, TCanvas, TPen, TBrush and TFont alike,
// because their objects all carry a BitmapData; the class argument says which of them is expected.
BitmapData& Bitmap(Engine& e, const Value& v, const ClassInfo& c) { return Instance<BitmapData>(e, v, c); }

// The canvas, pen, brush and font objects of a bitmap share its native, one of each per bitmap.
Value Tool(Engine& e, BitmapData& data, Value BitmapData::*slot, const char* cls) {
    Value& object = data.*slot;
    // The tool gets a share in the BitmapData, not a copy, which is what makes its settings take
    // effect on the bitmap.
    if (!e.Native(object)) object = e.NewObject(*e.FindClass(cls), data.shared_from_this());
    return object;
}

// Run before a bitmap or picture object goes. The tools hold shares in the data while the data
// holds the tools, so they have to be freed explicitly. Slots without a native, such as a tool no
// script asked for, are passed over.
void FreeTools(Engine& e, BitmapData& data) {
    for (Value* v : {&data.canvas, &data.pen, &data.brush, &data.font_object})
        if (e.Native(*v)) e.FreeObject(*v);
}

// Adapts a function of engine, object and class to the engine's getter form: it drops the property
// name and wraps the result in a Variant. Enum values are therefore cast to int32_t by the
// callers.
template <class Fn>
script::PropGetter Get(Fn fn) {
    return [fn](Engine& e, const Value& v, const ClassInfo& c, const std::string&) { return Variant(fn(e, v, c)); };
}
template <class Fn>
script::PropSetter Set(Fn fn) {
    return
        [fn](Engine& e, const Value& v, const ClassInfo& c, const std::string&, const Variant& x) { fn(e, v, c, x); };
}

int Coordinate(const Variant& v) { return v.AsInteger(); }

// A TRect (Rect's array of four) as left, top, right, bottom.
std::array<int, 4> RectArg(const Variant& r) {
    if (!r.IsArray() || r.ArrayCount() != 4) throw script::ScriptError("Invalid argument", "EConvertError");
    return {r[0].AsInteger(), r[1].AsInteger(), r[2].AsInteger(), r[3].AsInteger()};
}

// An array of TPoint (Point's arrays of two).
std::vector<CanvasPoint> PointsArg(const Variant& points) {
    std::vector<CanvasPoint> out;
    if (!points.IsArray()) throw script::ScriptError("Invalid argument", "EConvertError");
    for (int i = 0; i < points.ArrayCount(); ++i) {
        const Variant& p = points[i];
        if (!p.IsArray() || p.ArrayCount() != 2) throw script::ScriptError("Invalid argument", "EConvertError");
        out.push_back({p[0].AsInteger(), p[1].AsInteger()});
    }
    return out;
}

// The bitmap of a TGraphic argument; null for nil.
const TBitmap* GraphicArg(Engine& e, const Variant& v) {
    const script::Value object = ObjectArg(v);
    if (!e.Native(object)) return nullptr;
    // The class name matters because canvases and pens carry a BitmapData too, so the native's
    // type alone could not tell a graphic from a tool.
    const auto* data = LiveNative<BitmapData>(e, object, "TGraphic");
    if (!data) throw script::ScriptError("Access violation", "EAccessViolation");
    return &data->bitmap;
}

}  // namespace

void RegisterGraphicsClasses(Engine& e) {
    e.AddClass("EInvalidGraphic", "Exception");
    e.AddClass("EOutOfResources", "Exception");
    // A rectangle is a plain Variant to the script, so any array of four values is accepted where
    // a TRect is wanted; RectArg does the checking and the conversion to integers.
    e.AddType("TRect", "Variant");
    e.AddFunction("function Rect(ALeft, ATop, ARight, ABottom: Integer): TRect", [](Call& c) {
        c.result = Variant::ArrayOf({c.args[0], c.args[1], c.args[2], c.args[3]});
    });
    e.AddType("TPoint", "Variant");
    e.AddFunction("function Point(AX, AY: Integer): TPoint", [](Call& c) {
        c.result = Variant::ArrayOf({c.args[0], c.args[1]});
    });
    for (auto [name, value] : {std::pair{"bsSolid", int32_t{bsSolid}}, {"bsClear", int32_t{bsClear}}})
        e.AddConstant(name, "Integer", Variant(value));
    // The names must keep the order of the host's TPenStyle, because TPen.Style casts the ordinal
    // straight to it and back.
    e.AddEnum("TPenStyle",
              "psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate");
    e.AddEnum("TFillStyle", "fsSurface, fsBorder");
    e.AddEnum("TFontStyle", "fsBold, fsItalic, fsUnderline, fsStrikeOut");
    e.AddType("TFontStyles", "set of TFontStyle");

    // All the classes are named first, parents before children, because their members refer to
    // each other: TBitmap has a TCanvas property, and TCanvas has methods that take a TGraphic.
    // The later AddClass calls with the same names fill in the members.
    for (auto [name, parent] : {std::pair{"TGraphic", "TPersistent"},
                                {"TBitmap", "TGraphic"},
                                {"TCanvas", "TPersistent"},
                                {"TPen", "TPersistent"},
                                {"TBrush", "TPersistent"},
                                {"TFont", "TPersistent"},
                                {"TPicture", "TPersistent"}})
        e.AddClass(name, parent);

    // ---- TGraphic and TBitmap
    auto graphic = e.AddClass("TGraphic", "TPersistent");
    // TGraphic sets up no native of its own; the data read here is what TBitmap's
    // AfterConstruction attached.
    graphic.Property("Width", "Integer", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                         return Bitmap(e2, v, c).bitmap.Width();
                     }),
                     Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         TBitmap& b = Bitmap(e2, v, c).bitmap;
                         // The new width is passed on as 64 bits so that a value such as
                         // 5000000000 meets Resize's limit instead of being narrowed to an int
                         // first. The present height goes with it unchanged.
                         Resize(b, x.AsInt64(), b.Height());
                     }));
    graphic.Property("Height", "Integer", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                         return Bitmap(e2, v, c).bitmap.Height();
                     }),
                     Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         TBitmap& b = Bitmap(e2, v, c).bitmap;
                         Resize(b, b.Width(), x.AsInt64());
                     }));
    graphic.Method("procedure LoadFromFile(const FileName: String)",
                   [](Call& c) { LoadBitmap(c.engine, Instance<BitmapData>(c).bitmap, c.args[0].AsString()); });
    graphic.Method("procedure SaveToFile(const FileName: String)",
                   [](Call& c) { SaveBitmap(Instance<BitmapData>(c).bitmap, c.args[0].AsString()); });

    auto bitmap = e.AddClass("TBitmap", "TGraphic");
    bitmap.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<BitmapData>()); });
    // The tools go while the bitmap's native is still attached, since the slots that name them are
    // stored in it.
    bitmap.BeforeFree([](Engine& engine, const Value& instance) {
        if (auto* data = static_cast<BitmapData*>(engine.Native(instance))) FreeTools(engine, *data);
    });
    bitmap.Property("Canvas", "TCanvas", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                        return ObjectVariant(Tool(e2, Bitmap(e2, v, c), &BitmapData::canvas, "TCanvas"));
                    }));

    // ---- TCanvas and its tools
    auto canvas = e.AddClass("TCanvas", "TPersistent");
    // Registers a read-only property, as no setter is given. The canvas is captured by reference
    // for use during registration only; the getter, which outlives it, copies the slot and the
    // class name pointer, so the names must be string literals or live as long.
    auto tool_property = [&canvas](const char* name, Value BitmapData::*slot, const char* cls) {
        canvas.Property(name, cls, [slot, cls](Engine& e2, const Value& v, const ClassInfo& c, const std::string&) {
            return ObjectVariant(Tool(e2, Bitmap(e2, v, c), slot, cls));
        });
    };
    tool_property("Pen", &BitmapData::pen, "TPen");
    tool_property("Brush", &BitmapData::brush, "TBrush");
    tool_property("Font", &BitmapData::font_object, "TFont");
    canvas.Method("procedure FillRect(const Rect: TRect)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const auto r = RectArg(c.args[0]);
        // The rectangle is checked before this return, so a malformed one raises an error even
        // with a clear brush.
        if (d.brush_style == bsClear) return;
        CanvasFillRect(d.bitmap, r[0], r[1], r[2], r[3], d.brush_color);
    });
    canvas.Method("procedure FrameRect(const Rect: TRect)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const auto r = RectArg(c.args[0]);
        CanvasFrameRect(d.bitmap, r[0], r[1], r[2], r[3], d.Brush());
    });
    canvas.Method("procedure Rectangle(X1, Y1, X2, Y2: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        CanvasRectangle(d.bitmap, Coordinate(c.args[0]), Coordinate(c.args[1]), Coordinate(c.args[2]),
                        Coordinate(c.args[3]), d.pen_tool, d.Brush());
    });
    canvas.Method("procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        CanvasRoundRect(d.bitmap, Coordinate(c.args[0]), Coordinate(c.args[1]), Coordinate(c.args[2]),
                        Coordinate(c.args[3]), Coordinate(c.args[4]), Coordinate(c.args[5]), d.pen_tool, d.Brush());
    });
    canvas.Method("procedure Ellipse(X1, Y1, X2, Y2: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        CanvasEllipse(d.bitmap, Coordinate(c.args[0]), Coordinate(c.args[1]), Coordinate(c.args[2]),
                      Coordinate(c.args[3]), d.pen_tool, d.Brush());
    });
    // The three shapes take the same eight coordinates and differ only in the ArcShape. The
    // handler keeps its own copy of it, since it runs long after the loop has ended.
    for (auto [name, shape] : {std::pair{"Arc", ArcShape::kArc}, {"Chord", ArcShape::kChord}, {"Pie", ArcShape::kPie}})
        canvas.Method(
            std::string("procedure ") + name + "(X1, Y1, X2, Y2, X3, Y3, X4, Y4: Integer)", [shape = shape](Call& c) {
                BitmapData& d = Instance<BitmapData>(c);
                int v[8];
                for (size_t i = 0; i < 8; ++i) v[i] = Coordinate(c.args[i]);
                CanvasArc(d.bitmap, shape, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], d.pen_tool, d.Brush());
            });
    canvas.Method("procedure Polygon(const Points: array of TPoint)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        // The points and tools are read afresh at each call, so changes to the pen or brush apply
        // from the next shape on.
        CanvasPolygon(d.bitmap, PointsArg(c.args[0]), d.pen_tool, d.Brush());
    });
    canvas.Method("procedure Polyline(const Points: array of TPoint)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        CanvasPolyline(d.bitmap, PointsArg(c.args[0]), d.pen_tool);
    });
    canvas.Method("procedure MoveTo(X, Y: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        d.pen_x = Coordinate(c.args[0]);
        d.pen_y = Coordinate(c.args[1]);
    });
    canvas.Method("procedure LineTo(X, Y: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const int x = Coordinate(c.args[0]), y = Coordinate(c.args[1]);
        // The segment starts where the last MoveTo, LineTo or TextOut left the position: after
        // MoveTo(0, 0), LineTo(10, 0) and LineTo(10, 10), the second line runs from (10, 0).
        CanvasPolyline(d.bitmap, {{d.pen_x, d.pen_y}, {x, y}}, d.pen_tool);
        d.pen_x = x;
        d.pen_y = y;
    });
    canvas.Method("procedure TextOut(X, Y: Integer; const Text: String)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const int x = Coordinate(c.args[0]), y = Coordinate(c.args[1]);
        // Script strings are in Windows-1250 while the text functions take UTF-8, so text is
        // converted on the way in; the width returned is used for the new pen position.
        const int width =
            CanvasTextOut(d.bitmap, x, y, Win1250ToUtf8(c.args[2].AsString()), d.font, d.TextBackground());
        // The pen moves to the text's end, as after Windows' TextOut.
        d.pen_x = static_cast<int>(std::clamp<int64_t>(int64_t{x} + width, INT32_MIN, INT32_MAX));
        d.pen_y = y;
    });
    canvas.Method("procedure TextRect(const Rect: TRect; X, Y: Integer; const Text: String)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const auto r = RectArg(c.args[0]);
        // Unlike TextOut, this leaves the pen position as it was.
        CanvasTextRect(d.bitmap, r[0], r[1], r[2], r[3], Coordinate(c.args[1]), Coordinate(c.args[2]),
                       Win1250ToUtf8(c.args[3].AsString()), d.font, d.TextBackground());
    });
    canvas.Method("function TextWidth(const Text: String): Integer", [](Call& c) {
        // Measures with the font as it is now, so a script must set Size, Style and Name before it
        // asks for the extent.
        c.result = int32_t{CanvasTextExtent(Win1250ToUtf8(c.args[0].AsString()), Instance<BitmapData>(c).font).width};
    });
    canvas.Method("function TextHeight(const Text: String): Integer", [](Call& c) {
        c.result = int32_t{CanvasTextExtent(Win1250ToUtf8(c.args[0].AsString()), Instance<BitmapData>(c).font).height};
    });
    canvas.Method("procedure Draw(X, Y: Integer; Graphic: TGraphic)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const TBitmap* source = GraphicArg(c.engine, c.args[2]);
        // Drawing nil does nothing, while an object that is not a live graphic has already raised
        // an access violation in GraphicArg.
        if (!source) return;
        // Held in 64 bits so that adding the source's size cannot overflow for coordinates near
        // the int limit. The target is exactly as large as the source, so nothing is scaled.
        const int64_t x = Coordinate(c.args[0]), y = Coordinate(c.args[1]);
        CanvasCopyRect(d.bitmap, x, y, x + source->Width(), y + source->Height(), *source, 0, 0, source->Width(),
                       source->Height());
    });
    canvas.Method("procedure StretchDraw(const Rect: TRect; Graphic: TGraphic)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const auto r = RectArg(c.args[0]);
        const TBitmap* source = GraphicArg(c.engine, c.args[1]);
        if (!source) return;
        // The whole source is mapped onto the given rectangle, whatever its proportions.
        CanvasCopyRect(d.bitmap, r[0], r[1], r[2], r[3], *source, 0, 0, source->Width(), source->Height());
    });
    canvas.Method("procedure CopyRect(const Dest: TRect; Canvas: TCanvas; const Source: TRect)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const auto to = RectArg(c.args[0]);
        // The source is given by its canvas, whose native is the BitmapData holding the pixels. A
        // nil canvas is an error here, not a call without effect as nil is for Draw.
        const auto* source = LiveNative<BitmapData>(c.engine, ObjectArg(c.args[1]), "TCanvas");
        if (!source) throw script::ScriptError("Access violation", "EAccessViolation");
        const auto from = RectArg(c.args[2]);
        CanvasCopyRect(d.bitmap, to[0], to[1], to[2], to[3], source->bitmap, from[0], from[1], from[2], from[3]);
    });
    canvas.Method("procedure FloodFill(X, Y: Integer; Color: TColor; FillStyle: TFillStyle)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        // A clear brush has nothing to fill with, so the call ends before its arguments are read.
        if (d.brush_style == bsClear) return;
        CanvasFloodFill(d.bitmap, Coordinate(c.args[0]), Coordinate(c.args[1]),
                        static_cast<TColor>(c.args[2].AsInteger()),
                        c.args[3].AsInteger() == fsBorder ? fsBorder : fsSurface, d.brush_color);
    });
    // One handler serves both directions: the engine's call name ends in ".SET" for a write, and
    // then the new colour follows the two indices as the third argument.
    canvas.IndexedProperty("Pixels", "Integer, Integer", "TColor", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const int x = c.args[0].AsInteger(), y = c.args[1].AsInteger();
        // The bounds are tested here for both directions; a write outside the bitmap is silently
        // ignored.
        const bool inside = x >= 0 && y >= 0 && x < d.bitmap.Width() && y < d.bitmap.Height();
        if (c.name.ends_with(".SET")) {
            if (inside) d.bitmap.SetPixel(x, y, static_cast<TColor>(c.args[2].AsInteger()));
            return;
        }
        // Outside the bitmap Windows answers CLR_INVALID.
        c.result = Variant(inside ? static_cast<int32_t>(d.bitmap.Pixel(x, y)) : int32_t{-1});
    });

    auto pen = e.AddClass("TPen", "TPersistent");
    pen.Property("Color", "TColor",
                 Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).pen_tool.color; }),
                 Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     Bitmap(e2, v, c).pen_tool.color = static_cast<TColor>(x.AsInteger());
                 }));
    pen.Property("Width", "Integer",
                 Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).pen_tool.width; }),
                 Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     // Zero and negative widths become 1, and 5000 becomes 1000.
                     Bitmap(e2, v, c).pen_tool.width = std::clamp(x.AsInteger(), 1, 1000);
                 }));
    pen.Property("Style", "TPenStyle", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                     return static_cast<int32_t>(Bitmap(e2, v, c).pen_tool.style);
                 }),
                 Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     const int style = x.AsInteger();
                     // An ordinal outside the known range falls back to a solid pen and raises no
                     // error.
                     Bitmap(e2, v, c).pen_tool.style =
                         style >= psSolid && style <= psAlternate ? static_cast<TPenStyle>(style) : psSolid;
                 }));
    auto brush = e.AddClass("TBrush", "TPersistent");
    brush.Property("Color", "TColor",
                   Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).brush_color; }),
                   Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       // The order of a script's assignments counts: Style := bsClear after Color
                       // gives a clear brush, but Color after Style gives a solid one.
                       BitmapData& d = Bitmap(e2, v, c);
                       d.brush_color = static_cast<TColor>(x.AsInteger());
                       d.brush_style = bsSolid;  // a colour makes a clear brush solid again
                   }));
    brush.Property("Style", "Integer",
                   Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).brush_style; }),
                   Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Bitmap(e2, v, c).brush_style = x.AsInteger() == bsClear ? bsClear : bsSolid;
                   }));
    auto font = e.AddClass("TFont", "TPersistent");
    font.Property("Color", "TColor",
                  Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).font.color; }),
                  Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                      Bitmap(e2, v, c).font.color = static_cast<TColor>(x.AsInteger());
                  }));
    font.Property("Size", "Integer",
                  Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).font.size; }),
                  Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                      // A negative size is Delphi's: the font's height in pixels (-Size * 96 / 72).
                      const int size = std::clamp(x.AsInteger(), -1000, 1000);
                      // Zero is the one value in the clamped range that is replaced; it becomes 1.
                      Bitmap(e2, v, c).font.size = size == 0 ? 1 : size;
                  }));
    // A set reaches the host as the bits of its members' ordinals.
    font.Property("Style", "TFontStyles", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                      const CanvasFont& f = Bitmap(e2, v, c).font;
                      // Bold and underline together give 1 + 4 = 5.
                      return int32_t{(f.bold ? 1 << fsBold : 0) | (f.italic ? 1 << fsItalic : 0) |
                                     (f.underline ? 1 << fsUnderline : 0) | (f.strike_out ? 1 << fsStrikeOut : 0)};
                  }),
                  Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                      CanvasFont& f = Bitmap(e2, v, c).font;
                      // An empty Variant stands for the empty set. All four flags are rewritten
                      // below, so a style missing from the set is switched off, and bits above the
                      // fourth are ignored.
                      const int32_t bits = x.IsEmpty() ? 0 : x.AsInteger();
                      f.bold = bits & (1 << fsBold);
                      f.italic = bits & (1 << fsItalic);
                      f.underline = bits & (1 << fsUnderline);
                      f.strike_out = bits & (1 << fsStrikeOut);
                  }));
    font.Property("Name", "String", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                      // The family is kept in UTF-8 for the image layer and converted to and from
                      // the script's Windows-1250 at this boundary.
                      return Utf8ToWin1250(Bitmap(e2, v, c).font.family);
                  }),
                  Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                      Bitmap(e2, v, c).font.family = Win1250ToUtf8(x.AsString());
                  }));

    // ---- TPicture
    auto picture = e.AddClass("TPicture", "TPersistent");
    // The native is a PictureData, not a BitmapData, so the Bitmap helper does not apply to a
    // TPicture; its members go through picture_of.
    picture.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<PictureData>()); });
    picture.BeforeFree([](Engine& engine, const Value& instance) {
        auto* data = static_cast<PictureData*>(engine.Native(instance));
        if (!data) return;
        // The tools belong to the shared BitmapData, so they are freed here whether or not the
        // script's bitmap object still exists. That object is freed after them, if it was made.
        FreeTools(engine, *data->bitmap);
        if (engine.Native(data->bitmap_object)) engine.FreeObject(data->bitmap_object);
    });
    auto picture_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> PictureData& {
        return Instance<PictureData>(e2, v, c);
    };
    picture.Property("Bitmap", "TBitmap", Get([picture_of](Engine& e2, const Value& v, const ClassInfo& c) {
                         PictureData& p = picture_of(e2, v, c);
                         // The object wraps the picture's own data. If a script frees it, the next
                         // read makes a new object over the same pixels.
                         if (!e2.Native(p.bitmap_object))
                             p.bitmap_object = e2.NewObject(*e2.FindClass("TBitmap"), p.bitmap);
                         return ObjectVariant(p.bitmap_object);
                     }),
                     // Assigning copies the picture, as TPicture.Bitmap's writer assigns it.
                     Set([picture_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         PictureData& p = picture_of(e2, v, c);
                         const auto* source = LiveNative<BitmapData>(e2, ObjectArg(x), "TBitmap");
                         // Only the pixels are taken over; the picture's pen, brush, font and
                         // bitmap object stay as they are. A value without live bitmap data
                         // empties the picture.
                         p.bitmap->bitmap = source ? source->bitmap : TBitmap();
                     }));
    picture.Method("procedure LoadFromFile(const FileName: String)", [picture_of](Call& c) {
        PictureData& p = picture_of(c.engine, c.instance, *c.cls);
        const std::string name = c.args[0].AsString();
        const std::string ext = Extension(name);
        const char* kind = ext == ".bmp" || ext == ".dib"    ? "bmp"
                           : ext == ".png"                   ? "png"
                           : ext == ".jpg" || ext == ".jpeg" ? "jpeg"
                                                             : nullptr;
        // The extension is judged before the file is opened, and a name without one fails too,
        // with empty brackets in the message.
        if (!kind) RaiseGraphic("Unknown picture file extension (" + ext + ")");
        // As the decoding comes before the assignment, a failed load keeps the old picture.
        p.bitmap->bitmap = LoadPicture(c.engine, name, kind);
    });
    picture.Method("procedure SaveToFile(const FileName: String)", [picture_of](Call& c) {
        // The format follows the new name alone, not the kind of file that was loaded: a JPEG
        // saved as "a.png" is written as PNG.
        SaveBitmap(picture_of(c.engine, c.instance, *c.cls).bitmap->bitmap, c.args[0].AsString());
    });
}

// Lets host code hand a finished picture to a script. The bitmap is moved into a new BitmapData
// with default tools, and RegisterGraphicsClasses must have run on this engine first.
script::Value NewBitmapObject(Engine& engine, TBitmap bitmap) {
    const ClassInfo* cls = engine.FindClass("TBitmap");
    if (!cls) throw script::ScriptError("TBitmap");
    auto data = std::make_shared<BitmapData>();
    data->bitmap = std::move(bitmap);
    return engine.NewObject(*cls, data);
}

// Gives the live pixels of a script's TBitmap, not a copy, or null when the object has no live
// bitmap data; the pointer must not be kept beyond the object's life.
const TBitmap* BitmapOf(Engine& engine, const script::Value& object) {
    const auto* data = LiveNative<BitmapData>(engine, object, "TBitmap");
    return data ? &data->bitmap : nullptr;
}

}  // namespace orvix::scriptclasses
