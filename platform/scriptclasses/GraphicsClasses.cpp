// The graphics a service can have: TBitmap (a TGraphic) with its TCanvas, TPen, TBrush and TFont,
// and TPicture, on the image layer. Files are BMP or PNG as their extension says (.png is PNG,
// anything else BMP, as a bitmap saves itself); TPicture also reads JPEG. File names go through
// the program's file-name mapper, as the script library's file functions' names do.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/image/Canvas.h"
#include "platform/image/Picture.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/ClassSupport.h"

namespace orvix::scriptclasses {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

// Pixels a script's bitmap may have (128 MiB of them): more is refused before any is made.
constexpr int64_t kMaxPixels = int64_t(1) << 25;

enum BrushStyle { bsSolid = 0, bsClear = 1 };

struct BitmapData : std::enable_shared_from_this<BitmapData> {
    TBitmap bitmap;
    TColor pen_color = clBlack;
    int pen_width = 1;
    TColor brush_color = clWhite;
    int brush_style = bsSolid;
    CanvasFont font;
    int pen_x = 0, pen_y = 0;
    // The canvas and its tools, made on first use; they live as long as the bitmap's object.
    Value canvas, pen, brush, font_object;
};

struct PictureData {
    std::shared_ptr<BitmapData> bitmap = std::make_shared<BitmapData>();
    Value bitmap_object;
};

// A new bitmap's pixels are white, as a new Windows bitmap's are; the old picture keeps its place.
void Resize(TBitmap& bitmap, int64_t width, int64_t height) {
    width = std::max<int64_t>(width, 0);
    height = std::max<int64_t>(height, 0);
    if (width * height > kMaxPixels || width > 65535 || height > 65535)
        throw script::ScriptError("Out of system resources", "EOutOfResources");
    if (width == bitmap.Width() && height == bitmap.Height()) return;
    TBitmap resized(static_cast<int>(width), static_cast<int>(height));
    resized.Fill(clWhite);
    for (int y = 0; y < std::min(resized.Height(), bitmap.Height()); ++y)
        std::copy_n(bitmap.ScanLine(y), std::min(resized.Width(), bitmap.Width()), resized.ScanLine(y));
    bitmap = std::move(resized);
}

std::string Extension(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
    return AsciiLowerCase(name.substr(dot));
}

std::string ReadPictureFile(const std::string& name) {
    const std::string path = MapFileName(name);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        throw script::ScriptError("Cannot open file \"" + name + "\". " + std::strerror(errno), "EFOpenError");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw script::ScriptError("Cannot open file \"" + name + "\"", "EFOpenError");
    return bytes;
}

void WritePictureFile(const std::string& name, const std::string& bytes) {
    const std::string path = MapFileName(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        throw script::ScriptError("Cannot create file \"" + name + "\". " + std::strerror(errno), "EFCreateError");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw script::ScriptError("Cannot create file \"" + name + "\"", "EFCreateError");
}

// Decodes as the kind says: "png", "bmp" or "jpeg"; what is not that kind is an invalid graphic.
TBitmap Decode(const std::string& bytes, const std::string& kind) {
    try {
        if (kind == "bmp") return DecodeBmp(bytes, kMaxPixels);
        const bool png = bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
        const bool jpeg = bytes.compare(0, 2, "\xFF\xD8") == 0;
        if ((kind == "png" && !png) || (kind == "jpeg" && !jpeg)) RaiseGraphic("Bitmap image is not valid");
        return DecodePicture(bytes, kMaxPixels);
    } catch (const EImageError&) {
        throw script::ScriptError("Bitmap image is not valid", "EInvalidGraphic");
    }
}

void LoadBitmap(TBitmap& bitmap, const std::string& name) {
    const std::string bytes = ReadPictureFile(name);
    bitmap = Decode(bytes, Extension(name) == ".png" ? "png" : "bmp");
}

void SaveBitmap(const TBitmap& bitmap, const std::string& name) {
    if (bitmap.Width() == 0 || bitmap.Height() == 0) RaiseGraphic("Bitmap image is not valid");
    if (Extension(name) == ".png") {
        // libpng writes the file itself; its errors become the create error of the name.
        try {
            bitmap.SaveToPngFile(MapFileName(name));
        } catch (const EImageError&) {
            throw script::ScriptError("Cannot create file \"" + name + "\". " + std::strerror(errno), "EFCreateError");
        }
        return;
    }
    WritePictureFile(name, EncodeBmp(bitmap));
}

BitmapData& Bitmap(Engine& e, const Value& v, const ClassInfo& c) { return Instance<BitmapData>(e, v, c); }

// The canvas, pen, brush and font objects of a bitmap share its native, one of each per bitmap.
Value Tool(Engine& e, BitmapData& data, Value BitmapData::*slot, const char* cls) {
    Value& object = data.*slot;
    if (!e.Native(object)) object = e.NewObject(*e.FindClass(cls), data.shared_from_this());
    return object;
}

void FreeTools(Engine& e, BitmapData& data) {
    for (Value* v : {&data.canvas, &data.pen, &data.brush, &data.font_object})
        if (e.Native(*v)) e.FreeObject(*v);
}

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

}  // namespace

void RegisterGraphicsClasses(Engine& e) {
    e.AddClass("EInvalidGraphic", "Exception");
    e.AddClass("EOutOfResources", "Exception");
    e.AddType("TRect", "Variant");
    e.AddFunction("function Rect(ALeft, ATop, ARight, ABottom: Integer): TRect", [](Call& c) {
        c.result = Variant::ArrayOf({c.args[0], c.args[1], c.args[2], c.args[3]});
    });
    for (auto [name, value] : {std::pair{"bsSolid", int32_t{bsSolid}}, {"bsClear", int32_t{bsClear}}})
        e.AddConstant(name, "Integer", Variant(value));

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
    graphic.Property("Width", "Integer", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                         return Bitmap(e2, v, c).bitmap.Width();
                     }),
                     Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         TBitmap& b = Bitmap(e2, v, c).bitmap;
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
                   [](Call& c) { LoadBitmap(Instance<BitmapData>(c).bitmap, c.args[0].AsString()); });
    graphic.Method("procedure SaveToFile(const FileName: String)",
                   [](Call& c) { SaveBitmap(Instance<BitmapData>(c).bitmap, c.args[0].AsString()); });

    auto bitmap = e.AddClass("TBitmap", "TGraphic");
    bitmap.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<BitmapData>()); });
    bitmap.BeforeFree([](Engine& engine, const Value& instance) {
        if (auto* data = static_cast<BitmapData*>(engine.Native(instance))) FreeTools(engine, *data);
    });
    bitmap.Property("Canvas", "TCanvas", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                        return ObjectVariant(Tool(e2, Bitmap(e2, v, c), &BitmapData::canvas, "TCanvas"));
                    }));

    // ---- TCanvas and its tools
    auto canvas = e.AddClass("TCanvas", "TPersistent");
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
        const Variant& r = c.args[0];
        if (!r.IsArray() || r.ArrayCount() != 4) throw script::ScriptError("Invalid argument", "EConvertError");
        if (d.brush_style == bsClear) return;
        CanvasFillRect(d.bitmap, r[0].AsInteger(), r[1].AsInteger(), r[2].AsInteger(), r[3].AsInteger(), d.brush_color);
    });
    canvas.Method("procedure Rectangle(X1, Y1, X2, Y2: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const TColor fill = d.brush_color;
        CanvasRectangle(d.bitmap, Coordinate(c.args[0]), Coordinate(c.args[1]), Coordinate(c.args[2]),
                        Coordinate(c.args[3]), d.pen_color, d.pen_width, d.brush_style == bsClear ? nullptr : &fill);
    });
    canvas.Method("procedure MoveTo(X, Y: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        d.pen_x = Coordinate(c.args[0]);
        d.pen_y = Coordinate(c.args[1]);
    });
    canvas.Method("procedure LineTo(X, Y: Integer)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const int x = Coordinate(c.args[0]), y = Coordinate(c.args[1]);
        CanvasLine(d.bitmap, d.pen_x, d.pen_y, x, y, d.pen_color, d.pen_width);
        d.pen_x = x;
        d.pen_y = y;
    });
    canvas.Method("procedure TextOut(X, Y: Integer; const Text: String)", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const TColor background = d.brush_color;
        const int x = Coordinate(c.args[0]), y = Coordinate(c.args[1]);
        const int width = CanvasTextOut(d.bitmap, x, y, Win1250ToUtf8(c.args[2].AsString()), d.font,
                                        d.brush_style == bsClear ? nullptr : &background);
        d.pen_x = x + width;
        d.pen_y = y;
    });
    canvas.IndexedProperty("Pixels", "Integer, Integer", "TColor", [](Call& c) {
        BitmapData& d = Instance<BitmapData>(c);
        const int x = c.args[0].AsInteger(), y = c.args[1].AsInteger();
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
                 Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).pen_color; }),
                 Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     Bitmap(e2, v, c).pen_color = static_cast<TColor>(x.AsInteger());
                 }));
    pen.Property("Width", "Integer",
                 Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).pen_width; }),
                 Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     Bitmap(e2, v, c).pen_width = std::clamp(x.AsInteger(), 1, 1000);
                 }));
    auto brush = e.AddClass("TBrush", "TPersistent");
    brush.Property("Color", "TColor",
                   Get([](Engine& e2, const Value& v, const ClassInfo& c) { return Bitmap(e2, v, c).brush_color; }),
                   Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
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
                      Bitmap(e2, v, c).font.size = std::clamp(x.AsInteger(), 1, 1000);
                  }));
    font.Property("Name", "String", Get([](Engine& e2, const Value& v, const ClassInfo& c) {
                      return Utf8ToWin1250(Bitmap(e2, v, c).font.family);
                  }),
                  Set([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                      Bitmap(e2, v, c).font.family = Win1250ToUtf8(x.AsString());
                  }));

    // ---- TPicture
    auto picture = e.AddClass("TPicture", "TPersistent");
    picture.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<PictureData>()); });
    picture.BeforeFree([](Engine& engine, const Value& instance) {
        auto* data = static_cast<PictureData*>(engine.Native(instance));
        if (!data) return;
        FreeTools(engine, *data->bitmap);
        if (engine.Native(data->bitmap_object)) engine.FreeObject(data->bitmap_object);
    });
    auto picture_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> PictureData& {
        return Instance<PictureData>(e2, v, c);
    };
    picture.Property("Bitmap", "TBitmap", Get([picture_of](Engine& e2, const Value& v, const ClassInfo& c) {
                         PictureData& p = picture_of(e2, v, c);
                         if (!e2.Native(p.bitmap_object))
                             p.bitmap_object = e2.NewObject(*e2.FindClass("TBitmap"), p.bitmap);
                         return ObjectVariant(p.bitmap_object);
                     }),
                     // Assigning copies the picture, as TPicture.Bitmap's writer assigns it.
                     Set([picture_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         PictureData& p = picture_of(e2, v, c);
                         const auto* source = LiveNative<BitmapData>(e2, ObjectArg(x), "TBitmap");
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
        if (!kind) RaiseGraphic("Unknown picture file extension (" + ext + ")");
        p.bitmap->bitmap = Decode(ReadPictureFile(name), kind);
    });
    picture.Method("procedure SaveToFile(const FileName: String)", [picture_of](Call& c) {
        SaveBitmap(picture_of(c.engine, c.instance, *c.cls).bitmap->bitmap, c.args[0].AsString());
    });
}

script::Value NewBitmapObject(Engine& engine, TBitmap bitmap) {
    const ClassInfo* cls = engine.FindClass("TBitmap");
    if (!cls) throw script::ScriptError("TBitmap");
    auto data = std::make_shared<BitmapData>();
    data->bitmap = std::move(bitmap);
    return engine.NewObject(*cls, data);
}

const TBitmap* BitmapOf(Engine& engine, const script::Value& object) {
    const auto* data = LiveNative<BitmapData>(engine, object, "TBitmap");
    return data ? &data->bitmap : nullptr;
}

}  // namespace orvix::scriptclasses
