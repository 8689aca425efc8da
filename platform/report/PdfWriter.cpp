#include "platform/report/PdfWriter.h"

#include <fontconfig/fontconfig.h>
#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/image/Picture.h"
#include "platform/report/TextLayout.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

// A picture is decoded whole to be re-encoded; this bounds the memory a hostile one can take.
constexpr std::size_t kMaxPicturePixels = 25'000'000;

// The Windows faces templates name, by the metric-compatible face that stands for them here.
std::string SubstituteFace(const std::string& face) {
    static const std::pair<const char*, const char*> kFaces[] = {
        {"ARIAL", "Liberation Sans"},
        {"HELVETICA", "Liberation Sans"},
        {"TAHOMA", "Liberation Sans"},
        {"VERDANA", "Liberation Sans"},
        {"MS SANS SERIF", "Liberation Sans"},
        {"CALIBRI", "Liberation Sans"},
        {"SEGOE UI", "Liberation Sans"},
        {"ARIAL NARROW", "Liberation Sans Narrow"},
        {"TIMES NEW ROMAN", "Liberation Serif"},
        {"TIMES", "Liberation Serif"},
        {"COURIER NEW", "Liberation Mono"},
        {"COURIER", "Liberation Mono"},
    };
    std::string u = UpperCase(face);
    for (const auto& [win, here] : kFaces)
        if (u == win) return here;
    return "DejaVu Sans";
}

// fontconfig's default configuration is not safe for concurrent use.
std::mutex& FontconfigMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string Match(const std::string& family, bool bold, bool italic) {
    // A match takes milliseconds and the installed faces do not change while the process runs.
    static std::map<std::tuple<std::string, bool, bool>, std::string> cache;
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    auto key = std::make_tuple(family, bold, italic);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        FcChar8* got_family = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &got_family) == FcResultMatch &&
            UpperCase(reinterpret_cast<const char*>(got_family)) == UpperCase(family))
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    cache[key] = file;
    return file;
}

bool IsTrueTypeFile(const std::string& file) {
    return file.size() > 4 && UpperCase(file.substr(file.size() - 4)) == ".TTF";
}

struct Errors {
    HPDF_STATUS code = 0, detail = 0;
};

void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
    auto* e = static_cast<Errors*>(user);
    if (!e->code) {
        e->code = code;
        e->detail = detail;
    }
}

HPDF_REAL PdfReal(double v) { return static_cast<HPDF_REAL>(v); }

// XML text of the document information for the metadata packet.
std::string XmlText(const std::string& win1250) {
    return orvix::XmlEscaped(orvix::Win1250ToUtf8(win1250), orvix::kXmlMetadataEscapeRules);
}

struct Writer {
    const PdfOptions& opt;
    std::vector<std::string>* warnings;
    Errors errors;
    HPDF_Doc pdf = nullptr;
    std::map<std::string, HPDF_Font> fonts;           // file -> font
    std::map<const std::string*, HPDF_Image> images;  // null: the picture could not be embedded
    std::map<const std::string*, std::string> recoded;
    std::string last_face_;  // FontOf's last face and its font
    bool last_bold_ = false, last_italic_ = false;
    HPDF_Font last_font_ = nullptr;

    Writer(const PdfOptions& o, std::vector<std::string>* w) : opt(o), warnings(w) {
        pdf = HPDF_New(OnError, &errors);
        if (!pdf) throw orvix::Exception("PDF: out of memory");
    }
    ~Writer() { HPDF_Free(pdf); }

    void Warn(std::string text) {
        if (warnings) warnings->push_back(std::move(text));
    }
    void Check(const char* what) {
        if (!errors.code) return;
        char buf[96];
        snprintf(buf, sizeof buf, "PDF: %s (0x%04X, %u)", what, static_cast<unsigned>(errors.code),
                 static_cast<unsigned>(errors.detail));
        throw orvix::Exception(buf);
    }

    // The file the text was measured with when the page was prepared, so that lines fit as laid out.
    HPDF_Font FontOf(const Font& f) {
        // Most items share the face of the item before: the lookup is made once per face.
        if (last_font_ && f.name == last_face_ && f.bold == last_bold_ && f.italic == last_italic_) return last_font_;
        HPDF_Font font = LoadFont(f);
        last_face_ = f.name;
        last_bold_ = f.bold;
        last_italic_ = f.italic;
        last_font_ = font;
        return font;
    }
    HPDF_Font LoadFont(const Font& f) {
        const std::string& file = MetricsOf(f).file;
        auto it = fonts.find(file);
        if (it != fonts.end()) return it->second;
        const char* name =
            HPDF_LoadTTFontFromFile(pdf, file.c_str(), opt.embed_fonts || opt.pdfa ? HPDF_TRUE : HPDF_FALSE);
        Check("font");
        HPDF_Font font = HPDF_GetFont(pdf, name, "CP1250");
        Check("font encoding");
        fonts[file] = font;
        return font;
    }

    // libharu writes an operator for every call; most items share the page's current colour.
    static void SetColor(HPDF_Page page, uint32_t bgr, bool fill) {
        HPDF_REAL r = (bgr & 0xFF) / 255.0f, g = ((bgr >> 8) & 0xFF) / 255.0f, b = ((bgr >> 16) & 0xFF) / 255.0f;
        HPDF_ColorSpace space = fill ? HPDF_Page_GetFillingColorSpace(page) : HPDF_Page_GetStrokingColorSpace(page);
        HPDF_RGBColor now = fill ? HPDF_Page_GetRGBFill(page) : HPDF_Page_GetRGBStroke(page);
        if (space == HPDF_CS_DEVICE_RGB && now.r == r && now.g == g && now.b == b) return;
        if (fill)
            HPDF_Page_SetRGBFill(page, r, g, b);
        else
            HPDF_Page_SetRGBStroke(page, r, g, b);
    }

    static void Rect(HPDF_Page page, double x, double y, double w, double h, uint32_t color) {
        SetColor(page, color, true);
        HPDF_Page_Rectangle(page, PdfReal(x), PdfReal(y), PdfReal(w), PdfReal(h));
        HPDF_Page_Fill(page);
    }

    // A line of a frame side in its style: dashes and dots scale with the line's width.
    static void Stroke(HPDF_Page page, const FrameLine& line, double ax, double ay, double bx, double by) {
        double w = std::max(0.1, line.width * kPxToPt);
        SetColor(page, line.color, false);
        auto dash = [&](std::initializer_list<double> pattern) {
            HPDF_UINT16 p[8];
            HPDF_UINT n = 0;
            for (double d : pattern) p[n++] = static_cast<HPDF_UINT16>(std::max(1.0, std::round(d * w)));
            HPDF_Page_SetDash(page, p, n, 0);
        };
        switch (line.style) {
            case LineStyle::Dash:
                dash({6, 3});
                break;
            case LineStyle::Dot:
                dash({1, 2});
                break;
            case LineStyle::DashDot:
                dash({6, 2, 1, 2});
                break;
            case LineStyle::DashDotDot:
                dash({6, 2, 1, 2, 1, 2});
                break;
            default:
                break;
        }
        if (line.style == LineStyle::Double) {
            // Two thin lines, the width apart, across the line's direction.
            double len = std::hypot(bx - ax, by - ay);
            double nx = len > 0 ? -(by - ay) / len * w : 0, ny = len > 0 ? (bx - ax) / len * w : 0;
            HPDF_Page_SetLineWidth(page, PdfReal(std::max(0.1, w / 3)));
            for (double k : {-1.0, 1.0}) {
                HPDF_Page_MoveTo(page, PdfReal(ax + k * nx), PdfReal(ay + k * ny));
                HPDF_Page_LineTo(page, PdfReal(bx + k * nx), PdfReal(by + k * ny));
            }
        } else {
            HPDF_Page_SetLineWidth(page, PdfReal(w));
            HPDF_Page_MoveTo(page, PdfReal(ax), PdfReal(ay));
            HPDF_Page_LineTo(page, PdfReal(bx), PdfReal(by));
        }
        HPDF_Page_Stroke(page);
        if (line.style != LineStyle::Solid && line.style != LineStyle::Double) HPDF_Page_SetDash(page, nullptr, 0, 0);
    }

    void DrawShadow(HPDF_Page page, const PreparedItem& it, double top) {
        const Frame& f = it.Extra().frame;
        if (!f.shadow || f.shadow_width <= 0) return;
        double s = f.shadow_width * kPxToPt;
        double y0 = top - it.y - it.h;
        Rect(page, it.x + it.w, y0 - s, s, it.h, f.shadow_color);  // right
        Rect(page, it.x + s, y0 - s, it.w, s, f.shadow_color);     // bottom
    }

    void DrawFrame(HPDF_Page page, const PreparedItem& it, double top) {
        const Frame& f = it.Extra().frame;
        if (!f.sides) return;
        HPDF_Page_SetLineCap(page, HPDF_PROJECTING_SCUARE_END);
        double x0 = it.x, x1 = it.x + it.w, y0 = top - it.y, y1 = top - it.y - it.h;
        if (f.sides & 1) Stroke(page, f.left, x0, y0, x0, y1);
        if (f.sides & 2) Stroke(page, f.right, x1, y0, x1, y1);
        if (f.sides & 4) Stroke(page, f.top, x0, y0, x1, y0);
        if (f.sides & 8) Stroke(page, f.bottom, x0, y1, x1, y1);
        HPDF_Page_SetLineCap(page, HPDF_BUTT_END);
    }

    static uint32_t Mix(uint32_t a, uint32_t b, double t) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
        }
        return out;
    }

    // A gradient as bands of solid colour (no shading dictionaries: they are no transparency, but
    // every viewer and PDF/A checker reads plain fills).
    void DrawGradient(HPDF_Page page, const PreparedItem& it, double top) {
        const Gradient& g = it.Extra().gradient;
        constexpr int kSteps = 48;
        double x = it.x, y = top - it.y - it.h, w = it.w, h = it.h;
        if (w <= 0 || h <= 0) return;
        switch (g.style) {
            case GradientStyle::Horizontal:
            case GradientStyle::HorizCenter:
                for (int i = 0; i < kSteps; ++i) {
                    double t = (i + 0.5) / kSteps;
                    if (g.style == GradientStyle::HorizCenter) t = 1 - std::fabs(2 * t - 1);
                    Rect(page, x + w * i / kSteps, y, w / kSteps + 0.05, h, Mix(g.start, g.end, t));
                }
                break;
            case GradientStyle::Vertical:
            case GradientStyle::VertCenter:
                for (int i = 0; i < kSteps; ++i) {
                    double t = (i + 0.5) / kSteps;
                    if (g.style == GradientStyle::VertCenter) t = 1 - std::fabs(2 * t - 1);
                    Rect(page, x, y + h - h * (i + 1) / kSteps, w, h / kSteps + 0.05, Mix(g.start, g.end, t));
                }
                break;
            case GradientStyle::Rectangle:
            case GradientStyle::Elliptic:
                // From the edge (the start colour) in to the centre (the end colour).
                for (int i = 0; i < kSteps; ++i) {
                    double k = 1.0 - static_cast<double>(i) / kSteps;
                    SetColor(page, Mix(g.start, g.end, static_cast<double>(i) / (kSteps - 1)), true);
                    if (g.style == GradientStyle::Elliptic)
                        HPDF_Page_Ellipse(page, PdfReal(x + w / 2), PdfReal(y + h / 2), PdfReal(w / 2 * k),
                                          PdfReal(h / 2 * k));
                    else
                        HPDF_Page_Rectangle(page, PdfReal(x + w / 2 * (1 - k)), PdfReal(y + h / 2 * (1 - k)),
                                            PdfReal(w * k), PdfReal(h * k));
                    HPDF_Page_Fill(page);
                }
                break;
        }
    }

    void DrawBackground(HPDF_Page page, const PreparedItem& it, double top) {
        DrawShadow(page, it, top);
        if (it.Extra().gradient.active)
            DrawGradient(page, it, top);
        else if (it.Look().fill_color >= 0)
            Rect(page, it.x, top - it.y - it.h, it.w, it.h, static_cast<uint32_t>(it.Look().fill_color));
    }

    // Turns the coordinate system so that an object rotated by `rotation` is drawn as an upright
    // one of width `w` and height `h` whose bottom left corner is (0, 0). False for no rotation.
    static bool BeginRotation(HPDF_Page page, const PreparedItem& it, double top, double& w, double& h) {
        double x = it.x, y0 = top - it.y - it.h;
        switch (it.Look().rotation) {
            case 90:
                w = it.h;
                h = it.w;
                HPDF_Page_GSave(page);
                HPDF_Page_Concat(page, 0, 1, -1, 0, PdfReal(x + it.w), PdfReal(y0));
                return true;
            case 180:
                w = it.w;
                h = it.h;
                HPDF_Page_GSave(page);
                HPDF_Page_Concat(page, -1, 0, 0, -1, PdfReal(x + it.w), PdfReal(y0 + it.h));
                return true;
            case 270:
                w = it.h;
                h = it.w;
                HPDF_Page_GSave(page);
                HPDF_Page_Concat(page, 0, -1, 1, 0, PdfReal(x), PdfReal(y0 + it.h));
                return true;
            default:
                w = it.w;
                h = it.h;
                return false;
        }
    }

    // A run of text at a baseline; underline and strike-out as lines of the run's colour.
    void DrawRun(HPDF_Page page, const std::string& text, const Font& run_font, int script, double x, double base,
                 double char_spacing, double word_spacing, bool last, double& width) {
        HPDF_Font font = FontOf(run_font);
        double size = RunSize(run_font, script);
        double full = run_font.height_px * kPxToPt;
        double rise = script > 0 ? full * 0.35 : script < 0 ? -full * 0.12 : 0;
        // The width moves the next run along and places the lines under and through the text.
        if (!last || run_font.underline || run_font.strike) {
            width = TextWidth(run_font, script, text, char_spacing);
            if (word_spacing != 0)
                width += word_spacing * static_cast<double>(std::count(text.begin(), text.end(), ' '));
        }
        if (text.empty()) return;
        SetColor(page, run_font.color, true);
        HPDF_Page_BeginText(page);
        // The font is part of the graphics state and stays from one text to the next.
        if (HPDF_Page_GetCurrentFont(page) != font || HPDF_Page_GetCurrentFontSize(page) != PdfReal(size))
            HPDF_Page_SetFontAndSize(page, font, PdfReal(size));
        if (char_spacing != 0) HPDF_Page_SetCharSpace(page, PdfReal(char_spacing));
        if (word_spacing != 0) HPDF_Page_SetWordSpace(page, PdfReal(word_spacing));
        HPDF_Page_TextOut(page, PdfReal(x), PdfReal(base + rise), text.c_str());
        if (char_spacing != 0) HPDF_Page_SetCharSpace(page, 0);
        if (word_spacing != 0) HPDF_Page_SetWordSpace(page, 0);
        HPDF_Page_EndText(page);
        if (run_font.underline || run_font.strike) {
            SetColor(page, run_font.color, false);
            HPDF_Page_SetLineWidth(page, PdfReal(size / 15));
            double ly = run_font.underline ? base + rise - size * 0.12 : base + rise + size * 0.3;
            HPDF_Page_MoveTo(page, PdfReal(x), PdfReal(ly));
            HPDF_Page_LineTo(page, PdfReal(x + width), PdfReal(ly));
            HPDF_Page_Stroke(page);
        }
    }

    // The lines of a memo in a box of w by h whose bottom left corner is (ox, oy).
    void DrawLines(HPDF_Page page, const PreparedItem& it, double ox, double oy, double w, double h) {
        const ItemLook& look = it.Look();
        const FontMetrics& m = MetricsOf(look.font);
        double size = look.font.height_px * kPxToPt;
        double ascent = m.ascent * size / 1000.0;
        double line_h = look.line_height > 0 ? look.line_height : size * 1.15;
        size_t count = it.LineCount();
        size_t fit = static_cast<size_t>(std::max(1.0, std::floor((h - 2 * look.gap_y + 0.01) / line_h)));
        if (count > fit) count = fit;  // cut where the memo ends
        double block = line_h * static_cast<double>(count);
        double from_top = look.gap_y;
        if (it.valign == VAlign::Center) from_top = (h - block) / 2;
        if (it.valign == VAlign::Bottom) from_top = h - look.gap_y - block;
        double avail = w - 2 * look.gap_x;
        auto left = [&](double lw) {
            if (it.halign == HAlign::Right) return ox + w - look.gap_x - lw;
            if (it.halign == HAlign::Center) return ox + (w - lw) / 2;
            return ox + look.gap_x;
        };
        if (it.one_line) {
            // One line that ends its paragraph: no spacing to spread.
            double lw = it.halign == HAlign::Left ? 0 : TextWidth(look.font, 0, it.text, look.char_spacing);
            double run_w = 0;
            DrawRun(page, it.text, look.font, 0, left(lw), oy + h - (from_top + ascent), look.char_spacing, 0, true,
                    run_w);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const TextLine& line = it.lines[i];
            // Only the aligned lines need their width before they are drawn.
            double lw = it.halign == HAlign::Left ? 0 : LineWidth(line, look.char_spacing);
            double x = left(lw);
            double word_spacing = 0;
            if (it.halign == HAlign::Block && !line.paragraph_end) {
                size_t blanks = 0;
                for (const auto& r : line.runs)
                    blanks += static_cast<size_t>(std::count(r.text.begin(), r.text.end(), ' '));
                if (blanks > 0 && avail > lw) word_spacing = (avail - lw) / static_cast<double>(blanks);
            }
            double base = oy + h - (from_top + static_cast<double>(i) * line_h + ascent);
            for (size_t r = 0; r < line.runs.size(); ++r) {
                const TextRun& run = line.runs[r];
                double run_w = 0;
                DrawRun(page, run.text, run.font, run.script, x, base, look.char_spacing, word_spacing,
                        r + 1 == line.runs.size(), run_w);
                x += run_w;
            }
        }
    }

    void DrawMemo(HPDF_Page page, const PreparedItem& it, double top) {
        DrawBackground(page, it, top);
        DrawFrame(page, it, top);
        if (it.LineCount() == 0) return;
        double w = 0, h = 0;
        if (BeginRotation(page, it, top, w, h)) {
            DrawLines(page, it, 0, 0, w, h);
            HPDF_Page_GRestore(page);
        } else {
            DrawLines(page, it, it.x, top - it.y - it.h, w, h);
        }
        Check("text");
    }

    void DrawShape(HPDF_Page page, const PreparedItem& it, double top) {
        DrawShadow(page, it, top);
        const Frame& f = it.Extra().frame;
        SetColor(page, f.color, false);
        HPDF_Page_SetLineWidth(page, PdfReal(std::max(0.1, f.width * kPxToPt)));
        bool fill = it.Look().fill_color >= 0;
        if (fill) SetColor(page, static_cast<uint32_t>(it.Look().fill_color), true);
        double bottom = top - it.y - it.h;
        switch (it.shape) {
            case ShapeKind::Ellipse:
                HPDF_Page_Ellipse(page, PdfReal(it.x + it.w / 2), PdfReal(bottom + it.h / 2), PdfReal(it.w / 2),
                                  PdfReal(it.h / 2));
                break;
            case ShapeKind::Triangle:
                HPDF_Page_MoveTo(page, PdfReal(it.x + it.w / 2), PdfReal(top - it.y));
                HPDF_Page_LineTo(page, PdfReal(it.x + it.w), PdfReal(bottom));
                HPDF_Page_LineTo(page, PdfReal(it.x), PdfReal(bottom));
                HPDF_Page_ClosePath(page);
                break;
            case ShapeKind::Diamond:
                HPDF_Page_MoveTo(page, PdfReal(it.x + it.w / 2), PdfReal(top - it.y));
                HPDF_Page_LineTo(page, PdfReal(it.x + it.w), PdfReal(bottom + it.h / 2));
                HPDF_Page_LineTo(page, PdfReal(it.x + it.w / 2), PdfReal(bottom));
                HPDF_Page_LineTo(page, PdfReal(it.x), PdfReal(bottom + it.h / 2));
                HPDF_Page_ClosePath(page);
                break;
            default:
                HPDF_Page_Rectangle(page, PdfReal(it.x), PdfReal(bottom), PdfReal(it.w), PdfReal(it.h));
        }
        if (fill)
            HPDF_Page_FillStroke(page);
        else
            HPDF_Page_Stroke(page);
    }

    void DrawLine(HPDF_Page page, const PreparedItem& it, double top) {
        const Frame& f = it.Extra().frame;
        FrameLine line = f.top;
        line.width = f.width;
        line.color = f.color;
        Stroke(page, line, it.x, top - it.y, it.x + it.w, top - it.y - it.h);
    }

    // Bars of a linear code from the left edge, the human-readable line under them.
    void DrawBarcode(HPDF_Page page, const PreparedItem& it, double top) {
        DrawBackground(page, it, top);
        const ItemExtra& code = it.Extra();
        if (code.bars.empty()) return;
        double w = 0, h = 0, ox = it.x, oy = top - it.y - it.h;
        bool turned = BeginRotation(page, it, top, w, h);
        if (turned) ox = oy = 0;
        const Font& font = it.Look().font;
        double size = font.height_px * kPxToPt;
        double text_h = it.text.empty() ? 0 : size * 1.25;
        double bar_h = std::max(1.0, h - text_h);
        SetColor(page, 0, true);
        double x = ox;
        for (size_t i = 0; i < code.bars.size(); ++i) {
            double bw = code.bars[i] * code.module;
            if (i % 2 == 0) HPDF_Page_Rectangle(page, PdfReal(x), PdfReal(oy + h - bar_h), PdfReal(bw), PdfReal(bar_h));
            x += bw;
        }
        HPDF_Page_Fill(page);
        if (!it.text.empty()) {
            double tw = TextWidth(font, 0, it.text, 0);
            double width = 0;
            DrawRun(page, it.text, font, 0, ox + std::max(0.0, (x - ox - tw) / 2), oy + h - bar_h - size, 0, 0, true,
                    width);
        }
        if (turned) HPDF_Page_GRestore(page);
        Check("bar code");
    }

    // A 2D code's dark modules, each row's runs as one rectangle.
    void DrawMatrix(HPDF_Page page, const PreparedItem& it, double top) {
        DrawBackground(page, it, top);
        const ItemExtra& code = it.Extra();
        if (code.matrix_side <= 0) return;
        double m = code.module, y0 = top - it.y;
        int n = code.matrix_side;
        SetColor(page, 0, true);
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n;) {
                if (!code.matrix[static_cast<size_t>(row) * n + col]) {
                    ++col;
                    continue;
                }
                int end = col;
                while (end < n && code.matrix[static_cast<size_t>(row) * n + end]) ++end;
                HPDF_Page_Rectangle(page, PdfReal(it.x + col * m), PdfReal(y0 - (row + 1) * m),
                                    PdfReal((end - col) * m), PdfReal(m));
                col = end;
            }
        HPDF_Page_Fill(page);
        DrawFrame(page, it, top);
        Check("2D code");
    }

    void DrawCheckBox(HPDF_Page page, const PreparedItem& it, double top) {
        DrawBackground(page, it, top);
        DrawFrame(page, it, top);
        double side = std::min(it.w, it.h);
        double x = it.x + (it.w - side) / 2, y = top - it.y - it.h + (it.h - side) / 2;
        double pad = side * 0.2, s = side - 2 * pad;
        x += pad;
        y += pad;
        const ItemExtra& box = it.Extra();
        SetColor(page, box.check_color, false);
        HPDF_Page_SetLineWidth(page, PdfReal(std::max(0.75, side / 10)));
        auto seg = [&](double ax, double ay, double bx, double by) {
            HPDF_Page_MoveTo(page, PdfReal(x + ax * s), PdfReal(y + ay * s));
            HPDF_Page_LineTo(page, PdfReal(x + bx * s), PdfReal(y + by * s));
        };
        bool any = true;
        if (box.checked) {
            switch (box.check_style) {
                case CheckStyle::Check:
                    HPDF_Page_MoveTo(page, PdfReal(x), PdfReal(y + 0.5 * s));
                    HPDF_Page_LineTo(page, PdfReal(x + 0.4 * s), PdfReal(y + 0.1 * s));
                    HPDF_Page_LineTo(page, PdfReal(x + s), PdfReal(y + 0.9 * s));
                    break;
                case CheckStyle::Plus:
                    seg(0.5, 0, 0.5, 1);
                    seg(0, 0.5, 1, 0.5);
                    break;
                case CheckStyle::LineCross:
                    seg(0, 0, 1, 1);
                    seg(0, 1, 1, 0);
                    HPDF_Page_Rectangle(page, PdfReal(x), PdfReal(y), PdfReal(s), PdfReal(s));
                    break;
                default:
                    seg(0, 0, 1, 1);
                    seg(0, 1, 1, 0);
            }
        } else {
            switch (box.uncheck_style) {
                case UncheckStyle::Cross:
                    seg(0, 0, 1, 1);
                    seg(0, 1, 1, 0);
                    break;
                case UncheckStyle::LineCross:
                    seg(0, 0, 1, 1);
                    seg(0, 1, 1, 0);
                    HPDF_Page_Rectangle(page, PdfReal(x), PdfReal(y), PdfReal(s), PdfReal(s));
                    break;
                case UncheckStyle::Minus:
                    seg(0, 0.5, 1, 0.5);
                    break;
                default:
                    any = false;
            }
        }
        if (any) HPDF_Page_Stroke(page);
    }

    // The file to embed: the picture's own, or its pixels re-encoded as JPEG (once per picture).
    // Empty when the picture cannot be decoded.
    const std::string& Embedded(const PreparedItem& it) {
        static const std::string kNone;
        if (opt.jpeg_quality <= 0) {
            // libharu's PNG reader aborts the process on a damaged file: only a file that decodes
            // whole, within the size limit, reaches it.
            if ((*it.Extra().picture)[0] != '\x89') return *it.Extra().picture;
            try {
                orvix::DecodePicture(*it.Extra().picture, kMaxPicturePixels);
                return *it.Extra().picture;
            } catch (const orvix::EImageError& e) {
                Warn("Obraz " + it.Look().name + ": " + e.Message());
                return kNone;
            }
        }
        auto [at, added] = recoded.try_emplace(it.Extra().picture.get());
        if (added) {
            try {
                at->second =
                    orvix::EncodeJpeg(orvix::DecodePicture(*it.Extra().picture, kMaxPicturePixels), opt.jpeg_quality);
            } catch (const orvix::EImageError& e) {
                Warn("Obraz " + it.Look().name + ": " + e.Message());
            }
        }
        return at->second;
    }

    // A picture drawn from its pixels: composed onto white (a PDF/A file has no transparency),
    // and, for the screen, no finer than 96 dots per inch at the size it is drawn.
    HPDF_Image RawImage(const PreparedItem& it, double draw_w, double draw_h) {
        try {
            orvix::TBitmap bmp = orvix::DecodePicture(*it.Extra().picture, kMaxPicturePixels);
            if (!opt.print_optimized) {
                int tw = std::max(1, static_cast<int>(std::ceil(draw_w / kPxToPt)));
                int th = std::max(1, static_cast<int>(std::ceil(draw_h / kPxToPt)));
                if (tw < bmp.Width() && th < bmp.Height()) {
                    orvix::TBitmap small(tw, th);
                    small.StretchDraw(0, 0, tw, th, bmp);
                    bmp = std::move(small);
                }
            }
            std::string rgb;
            rgb.reserve(static_cast<size_t>(bmp.Width()) * static_cast<size_t>(bmp.Height()) * 3);
            for (int y = 0; y < bmp.Height(); ++y) {
                const uint32_t* row = bmp.ScanLine(y);
                for (int x = 0; x < bmp.Width(); ++x) {
                    rgb += static_cast<char>(row[x] & 0xFF);
                    rgb += static_cast<char>((row[x] >> 8) & 0xFF);
                    rgb += static_cast<char>((row[x] >> 16) & 0xFF);
                }
            }
            HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(rgb.data()),
                                                        static_cast<HPDF_UINT>(bmp.Width()),
                                                        static_cast<HPDF_UINT>(bmp.Height()), HPDF_CS_DEVICE_RGB, 8);
            if (!image || errors.code) {
                HPDF_ResetError(pdf);
                errors = {};
                return nullptr;
            }
            return image;
        } catch (const orvix::EImageError& e) {
            Warn("Obraz " + it.Look().name + ": " + e.Message());
            return nullptr;
        }
    }

    HPDF_Image LoadImage(const PreparedItem& it, double draw_w, double draw_h) {
        bool raw = opt.jpeg_quality <= 0 && (opt.pdfa || !opt.print_optimized);
        if (raw) return RawImage(it, draw_w, draw_h);
        const std::string& file = Embedded(it);
        if (file.empty()) return nullptr;
        const auto* bytes = reinterpret_cast<const HPDF_BYTE*>(file.data());
        auto size = static_cast<HPDF_UINT>(file.size());
        HPDF_Image image = file[0] == '\x89' ? HPDF_LoadPngImageFromMem(pdf, bytes, size)
                                             : HPDF_LoadJpegImageFromMem(pdf, bytes, size);
        if (!image || errors.code) {
            HPDF_ResetError(pdf);
            errors = {};
            return nullptr;
        }
        return image;
    }

    // The size a picture is drawn at: its own (96 dots per inch) unless stretched, kept in its
    // proportions when asked.
    static void PictureBox(const PreparedItem& it, double iw, double ih, double& x, double& y, double& w, double& h) {
        w = it.w;
        h = it.h;
        if (!it.Extra().picture_stretched) {
            w = iw * kPxToPt;
            h = ih * kPxToPt;
        } else if (it.Extra().picture_keep_aspect && iw > 0 && ih > 0) {
            double scale = std::min(it.w / iw, it.h / ih);
            w = iw * scale;
            h = ih * scale;
        }
        x = it.Extra().picture_center ? it.x + (it.w - w) / 2 : it.x;
        y = it.Extra().picture_center ? it.y + (it.h - h) / 2 : it.y;
    }

    // The pixel size of a picture file, read from its header.
    static bool PictureSize(const std::string& file, double& w, double& h) {
        auto u8 = [&](size_t i) { return static_cast<unsigned char>(file[i]); };
        if (file.size() > 24 && u8(0) == 0x89) {
            w = (u8(16) << 24) | (u8(17) << 16) | (u8(18) << 8) | u8(19);
            h = (u8(20) << 24) | (u8(21) << 16) | (u8(22) << 8) | u8(23);
            return w > 0 && h > 0;
        }
        for (size_t i = 2; i + 9 < file.size();) {  // JPEG: the first frame header
            if (u8(i) != 0xFF) return false;
            unsigned marker = u8(i + 1);
            size_t len = (u8(i + 2) << 8) | u8(i + 3);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                h = (u8(i + 5) << 8) | u8(i + 6);
                w = (u8(i + 7) << 8) | u8(i + 8);
                return w > 0 && h > 0;
            }
            i += 2 + len;
        }
        return false;
    }

    void DrawPicture(HPDF_Page page, const PreparedItem& it, double top) {
        DrawBackground(page, it, top);
        if (!it.Extra().picture || it.Extra().picture->empty()) return;
        double iw = 0, ih = 0, x = 0, y = 0, w = 0, h = 0;
        if (!PictureSize(*it.Extra().picture, iw, ih)) iw = ih = 0;
        PictureBox(it, iw, ih, x, y, w, h);
        HPDF_Image image = nullptr;
        auto found = images.find(it.Extra().picture.get());
        if (found != images.end() && (opt.reuse_pictures || !found->second)) {
            image = found->second;
        } else {
            image = LoadImage(it, w, h);
            if (!image && found == images.end())
                Warn("Obraz " + it.Look().name + std::string(" nie został zapisany"_w));
            images[it.Extra().picture.get()] = image;
        }
        if (image) {
            bool clip = !it.Extra().picture_stretched && (w > it.w + 0.01 || h > it.h + 0.01);
            if (clip) {
                HPDF_Page_GSave(page);
                HPDF_Page_Rectangle(page, PdfReal(it.x), PdfReal(top - it.y - it.h), PdfReal(it.w), PdfReal(it.h));
                HPDF_Page_Clip(page);
                HPDF_Page_EndPath(page);
            }
            HPDF_Page_DrawImage(page, image, PdfReal(x), PdfReal(top - y - h), PdfReal(w), PdfReal(h));
            if (clip) HPDF_Page_GRestore(page);
        }
        DrawFrame(page, it, top);
    }

    static HPDF_Date DateOf(const std::tm& t, long offset_s) {
        HPDF_Date d{};
        d.year = t.tm_year + 1900;
        d.month = t.tm_mon + 1;
        d.day = t.tm_mday;
        d.hour = t.tm_hour;
        d.minutes = t.tm_min;
        d.seconds = t.tm_sec;
        d.ind = offset_s == 0 ? 'Z' : offset_s > 0 ? '+' : '-';
        d.off_hour = static_cast<HPDF_INT>(std::labs(offset_s) / 3600);
        d.off_minutes = static_cast<HPDF_INT>(std::labs(offset_s) % 3600 / 60);
        return d;
    }

    // PDF/A-1B: the metadata packet mirrors the document information, an sRGB output intent
    // describes the colours, and the trailer carries the file identifier. libharu's own packet
    // is not used: it names its subtype wrongly and writes the information in the code page.
    void MakePdfA(const std::tm& now, long offset_s) {
        pdf->pdf_version = HPDF_VER_14;
        const std::string& icc = opt.icc_profile;
        std::error_code ec;
        if (icc.empty() || !std::filesystem::exists(icc, ec))
            throw orvix::Exception(std::string("PDF/A: brak profilu kolorów sRGB ("_w) + icc + ")");
        HPDF_OutputIntent profile = HPDF_LoadIccProfileFromFile(pdf, icc.c_str(), 3);
        Check("ICC profile");
        HPDF_PDFA_AppendOutputIntents(pdf, "sRGB IEC61966-2.1", profile);
        Check("output intent");
        char date[64];
        char zone[24] = "Z";
        if (offset_s != 0)
            snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset_s > 0 ? '+' : '-', std::labs(offset_s) / 3600,
                     std::labs(offset_s) % 3600 / 60);
        snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d%s", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                 now.tm_hour, now.tm_min, now.tm_sec, zone);
        auto info = [&](HPDF_InfoType type) {
            const char* v = HPDF_GetInfoAttr(pdf, type);
            return v ? std::string(v) : std::string();
        };
        std::string x =
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
            "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n</rdf:Description>\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
            "<dc:format>application/pdf</dc:format>\n";
        if (std::string v = info(HPDF_INFO_TITLE); !v.empty())
            x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(v) + "</rdf:li></rdf:Alt></dc:title>\n";
        if (std::string v = info(HPDF_INFO_AUTHOR); !v.empty())
            x += "<dc:creator><rdf:Seq><rdf:li>" + XmlText(v) + "</rdf:li></rdf:Seq></dc:creator>\n";
        if (std::string v = info(HPDF_INFO_SUBJECT); !v.empty())
            x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(v) +
                 "</rdf:li></rdf:Alt></dc:description>\n";
        x += "</rdf:Description>\n"
             "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
             "<pdf:Producer>" +
             XmlText(info(HPDF_INFO_PRODUCER)) + "</pdf:Producer>\n";
        if (std::string v = info(HPDF_INFO_KEYWORDS); !v.empty())
            x += "<pdf:Keywords>" + XmlText(v) + "</pdf:Keywords>\n";
        x += "</rdf:Description>\n"
             "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
        if (std::string v = info(HPDF_INFO_CREATOR); !v.empty())
            x += "<xmp:CreatorTool>" + XmlText(v) + "</xmp:CreatorTool>\n";
        x += std::string("<xmp:CreateDate>") + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date +
             "</xmp:ModifyDate>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        HPDF_Dict xmp = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
        if (!xmp) Check("metadata");
        xmp->filter = HPDF_STREAM_FILTER_NONE;
        HPDF_Dict_AddName(xmp, "Type", "Metadata");
        HPDF_Dict_AddName(xmp, "Subtype", "XML");
        HPDF_Stream_Write(xmp->stream, reinterpret_cast<const HPDF_BYTE*>(x.data()), static_cast<HPDF_UINT>(x.size()));
        HPDF_Dict_Add(pdf->catalog, "Metadata", xmp);
        HPDF_PDFA_GenerateID(pdf);
        Check("metadata");
    }

    void Write(const PreparedReport& report, const std::string& file_name) {
        HPDF_SetCompressionMode(pdf, opt.compressed ? HPDF_COMP_ALL : HPDF_COMP_NONE);
        HPDF_SetCurrentEncoder(pdf, "CP1250");
        auto info = [&](HPDF_InfoType type, const std::string& value) {
            if (!value.empty()) HPDF_SetInfoAttr(pdf, type, value.c_str());
        };
        if (opt.write_title) info(HPDF_INFO_TITLE, opt.title);
        info(HPDF_INFO_SUBJECT, opt.subject);
        info(HPDF_INFO_AUTHOR, opt.author);
        info(HPDF_INFO_CREATOR, opt.creator);
        info(HPDF_INFO_PRODUCER, opt.producer);
        info(HPDF_INFO_KEYWORDS, opt.keywords);
        std::time_t clock = std::time(nullptr);
        std::tm now{};
        localtime_r(&clock, &now);
        long offset = now.tm_gmtoff;
        HPDF_SetInfoDateAttr(pdf, HPDF_INFO_CREATION_DATE, DateOf(now, offset));
        HPDF_SetInfoDateAttr(pdf, HPDF_INFO_MOD_DATE, DateOf(now, offset));
        if (opt.viewer_preferences) HPDF_SetViewerPreference(pdf, static_cast<HPDF_UINT>(opt.viewer_preferences & 31));
        if (opt.outline) HPDF_SetPageMode(pdf, HPDF_PAGE_MODE_USE_OUTLINE);
        Check("document");
        if (opt.pdfa) MakePdfA(now, offset);
        HPDF_Outline root = opt.outline
                                ? HPDF_CreateOutline(pdf, nullptr, report.name.empty() ? "Wydruk" : report.name.c_str(),
                                                     HPDF_GetEncoder(pdf, "CP1250"))
                                : nullptr;
        int number = 0;
        for (const auto& p : report.pages) {
            ++number;
            HPDF_Page page = HPDF_AddPage(pdf);
            double w = p.width, h = p.height;
            if (opt.default_page_size) {
                HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, p.landscape ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT);
            } else {
                HPDF_Page_SetWidth(page, PdfReal(w));
                HPDF_Page_SetHeight(page, PdfReal(h));
            }
            double top = HPDF_Page_GetHeight(page);
            for (const auto& it : p.items) {
                if (!opt.background && it.Look().name == "_pagebackground") continue;
                if (!opt.export_non_printable && !it.printable) continue;
                switch (it.kind) {
                    case ItemKind::Memo:
                        DrawMemo(page, it, top);
                        break;
                    case ItemKind::Line:
                        DrawLine(page, it, top);
                        break;
                    case ItemKind::Shape:
                        DrawShape(page, it, top);
                        break;
                    case ItemKind::Picture:
                        DrawPicture(page, it, top);
                        break;
                    case ItemKind::Barcode:
                        DrawBarcode(page, it, top);
                        break;
                    case ItemKind::Matrix:
                        DrawMatrix(page, it, top);
                        break;
                    case ItemKind::CheckBox:
                        DrawCheckBox(page, it, top);
                        break;
                    case ItemKind::Gradient:
                        DrawGradient(page, it, top);
                        DrawFrame(page, it, top);
                        break;
                }
            }
            if (root) {
                std::string title = "Strona " + std::to_string(number);
                HPDF_Outline o = HPDF_CreateOutline(pdf, root, title.c_str(), nullptr);
                HPDF_Outline_SetDestination(o, HPDF_Page_CreateDestination(page));
            }
            Check("page");
        }
        Save(file_name);
    }

    // The document is made in the library's memory and copied into a file this writer creates: the
    // library's own fopen would follow a link planted under the name and would not tell of a write
    // that fails when its buffer is flushed at the end (a full disk). The file replaces the target
    // only when every byte reached the disk; else the old file stays and the reason is raised.
    void Save(const std::string& file_name) {
        auto failed = [&](const std::string& reason) {
            return orvix::Exception(std::string("Nie można zapisać pliku \""_w) + file_name + "\": " + reason);
        };
        if (HPDF_SaveToStream(pdf) != HPDF_OK || errors.code) {
            char code[48];
            snprintf(code, sizeof code, "PDF: 0x%04X, %u", static_cast<unsigned>(errors.code),
                     static_cast<unsigned>(errors.detail));
            throw failed(code);
        }
        AtomicFile file(file_name, 0666);
        std::string error;
        if (!file.Open(&error)) throw failed(error);
        HPDF_ResetStream(pdf);
        std::vector<HPDF_BYTE> chunk(size_t{1} << 16);
        for (HPDF_STATUS status = HPDF_OK; status != HPDF_STREAM_EOF;) {
            auto size = static_cast<HPDF_UINT32>(chunk.size());
            status = HPDF_ReadFromStream(pdf, chunk.data(), &size);
            if (status != HPDF_OK && status != HPDF_STREAM_EOF) throw failed("PDF: the document cannot be read back");
            if (!file.Write(std::string_view(reinterpret_cast<const char*>(chunk.data()), size), &error))
                throw failed(error);
        }
        if (!file.Commit(&error)) throw failed(error);
    }
};

}  // namespace

std::string FontFileFor(const std::string& face, bool bold, bool italic) {
    std::string file = Match(SubstituteFace(face), bold, italic);
    if (file.empty() || !IsTrueTypeFile(file)) file = Match("DejaVu Sans", bold, italic);
    if (file.empty() || !IsTrueTypeFile(file)) file = Match("DejaVu Sans", false, false);
    return file;
}

void LoadFontConfiguration() {
    {
        std::lock_guard<std::mutex> lock(FontconfigMutex());
        FcInit();
    }
    // Templates are mostly written in the designer's default face.
    try {
        MetricsOf(Font{});
    } catch (const orvix::Exception&) {
        // error-policy: without a usable font the first report that measures text says so itself.
    }
}

FontConfigurationLoad::FontConfigurationLoad() : thread_(StartThread([] { LoadFontConfiguration(); })) {}

FontConfigurationLoad::~FontConfigurationLoad() { thread_.join(); }

void WritePdf(const PreparedReport& report, const PdfOptions& options, const std::string& file_name,
              std::vector<std::string>* warnings) {
    Writer w(options, warnings);
    w.Write(report, file_name);
}

}  // namespace orvix::report
