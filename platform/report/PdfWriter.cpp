#include "platform/report/PdfWriter.h"

#include <fontconfig/fontconfig.h>
#include <hpdf.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/image/Picture.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace orvix::report {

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

std::string Match(const std::string& family, bool bold, bool italic) {
    static std::mutex mutex;  // fontconfig's default configuration is not safe for concurrent use
    // A match takes milliseconds and the installed faces do not change while the process runs.
    static std::map<std::tuple<std::string, bool, bool>, std::string> cache;
    std::lock_guard<std::mutex> lock(mutex);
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
        std::string file = Match(SubstituteFace(f.name), f.bold, f.italic);
        if (file.empty() || !IsTrueTypeFile(file)) file = Match("DejaVu Sans", f.bold, f.italic);
        if (file.empty() || !IsTrueTypeFile(file)) file = Match("DejaVu Sans", false, false);
        if (file.empty()) throw orvix::Exception("PDF: no TrueType font found (fontconfig)");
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

    // Lines of a memo within its width: the text's own line breaks, then word wrap.
    std::vector<std::string> Lines(HPDF_Font font, double size, const std::string& text, double width, bool wrap) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            while (wrap && !line.empty() && width > 0) {
                HPDF_REAL real = 0;
                HPDF_UINT fit = HPDF_Font_MeasureText(
                    font, reinterpret_cast<const HPDF_BYTE*>(line.data()), static_cast<HPDF_UINT>(line.size()),
                    static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(size), 0, 0, HPDF_TRUE, &real);
                if (fit == 0)  // a word longer than the width: cut it where it must be cut
                    fit = HPDF_Font_MeasureText(font, reinterpret_cast<const HPDF_BYTE*>(line.data()),
                                                static_cast<HPDF_UINT>(line.size()), static_cast<HPDF_REAL>(width),
                                                static_cast<HPDF_REAL>(size), 0, 0, HPDF_FALSE, &real);
                if (fit == 0) fit = 1;
                if (fit >= line.size()) break;
                std::string head = line.substr(0, fit);
                while (!head.empty() && head.back() == ' ') head.pop_back();
                out.push_back(head);
                line.erase(0, fit);
                line.erase(
                    0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
            }
            out.push_back(line);
            if (end == text.size()) break;
            start = end + 1;
        }
        return out;
    }

    void DrawFrame(HPDF_Page page, const PreparedItem& it, double top) {
        if (!it.frame.sides) return;
        SetColor(page, it.frame.color, false);
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(std::max(0.1, it.frame.width * kPxToPt)));
        HPDF_Page_SetLineCap(page, HPDF_PROJECTING_SCUARE_END);
        double x0 = it.x, x1 = it.x + it.w, y0 = top - it.y, y1 = top - it.y - it.h;
        auto seg = [&](double ax, double ay, double bx, double by) {
            HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(ax), static_cast<HPDF_REAL>(ay));
            HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(bx), static_cast<HPDF_REAL>(by));
        };
        if (it.frame.sides & 1) seg(x0, y0, x0, y1);
        if (it.frame.sides & 2) seg(x1, y0, x1, y1);
        if (it.frame.sides & 4) seg(x0, y0, x1, y0);
        if (it.frame.sides & 8) seg(x0, y1, x1, y1);
        HPDF_Page_Stroke(page);
        HPDF_Page_SetLineCap(page, HPDF_BUTT_END);
    }

    void DrawMemo(HPDF_Page page, const PreparedItem& it, double top) {
        if (it.fill_color >= 0) {
            SetColor(page, static_cast<uint32_t>(it.fill_color), true);
            HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(it.x), static_cast<HPDF_REAL>(top - it.y - it.h),
                                static_cast<HPDF_REAL>(it.w), static_cast<HPDF_REAL>(it.h));
            HPDF_Page_Fill(page);
        }
        DrawFrame(page, it, top);
        if (it.text.empty()) return;
        HPDF_Font font = FontOf(it.font);
        double size = it.font.height_px * kPxToPt;
        double gap_x = 2 * kPxToPt, gap_y = 1 * kPxToPt;
        double width = it.w - 2 * gap_x;
        std::vector<std::string> lines = Lines(font, size, it.text, width, it.word_wrap);
        double ascent = HPDF_Font_GetAscent(font) * size / 1000.0;
        double line_h = size * 1.15;
        size_t fit = static_cast<size_t>(std::max(1.0, std::floor((it.h - 2 * gap_y + 0.01) / line_h)));
        if (lines.size() > fit) lines.resize(fit);  // cut where the memo ends
        double block = line_h * lines.size();
        double y = it.y + gap_y;
        if (it.valign == VAlign::Center) y = it.y + (it.h - block) / 2;
        if (it.valign == VAlign::Bottom) y = it.y + it.h - gap_y - block;
        SetColor(page, it.font.color, true);
        if (it.font.underline || it.font.strike) SetColor(page, it.font.color, false);
        for (const auto& line : lines) {
            double w = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(line.data()),
                                           static_cast<HPDF_UINT>(line.size()))
                           .width *
                       size / 1000.0;
            double x = it.x + gap_x;
            if (it.halign == HAlign::Right) x = it.x + it.w - gap_x - w;
            if (it.halign == HAlign::Center) x = it.x + (it.w - w) / 2;
            double base = top - (y + ascent);
            HPDF_Page_BeginText(page);
            // The font is part of the graphics state and stays from one text to the next.
            if (HPDF_Page_GetCurrentFont(page) != font ||
                HPDF_Page_GetCurrentFontSize(page) != static_cast<HPDF_REAL>(size))
                HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(size));
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(base), line.c_str());
            HPDF_Page_EndText(page);
            if (it.font.underline || it.font.strike) {
                HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(size / 15));
                double ly = it.font.underline ? base - size * 0.12 : base + size * 0.3;
                HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(ly));
                HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x + w), static_cast<HPDF_REAL>(ly));
                HPDF_Page_Stroke(page);
            }
            y += line_h;
        }
        Check("text");
    }

    void DrawShape(HPDF_Page page, const PreparedItem& it, double top) {
        SetColor(page, it.frame.color, false);
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(std::max(0.1, it.frame.width * kPxToPt)));
        bool fill = it.fill_color >= 0;
        if (fill) SetColor(page, static_cast<uint32_t>(it.fill_color), true);
        auto X = [](double v) { return static_cast<HPDF_REAL>(v); };
        double bottom = top - it.y - it.h;
        switch (it.shape) {
            case ShapeKind::Ellipse:
                HPDF_Page_Ellipse(page, X(it.x + it.w / 2), X(bottom + it.h / 2), X(it.w / 2), X(it.h / 2));
                break;
            case ShapeKind::Triangle:
                HPDF_Page_MoveTo(page, X(it.x + it.w / 2), X(top - it.y));
                HPDF_Page_LineTo(page, X(it.x + it.w), X(bottom));
                HPDF_Page_LineTo(page, X(it.x), X(bottom));
                HPDF_Page_ClosePath(page);
                break;
            case ShapeKind::Diamond:
                HPDF_Page_MoveTo(page, X(it.x + it.w / 2), X(top - it.y));
                HPDF_Page_LineTo(page, X(it.x + it.w), X(bottom + it.h / 2));
                HPDF_Page_LineTo(page, X(it.x + it.w / 2), X(bottom));
                HPDF_Page_LineTo(page, X(it.x), X(bottom + it.h / 2));
                HPDF_Page_ClosePath(page);
                break;
            default:
                HPDF_Page_Rectangle(page, X(it.x), X(bottom), X(it.w), X(it.h));
        }
        if (fill)
            HPDF_Page_FillStroke(page);
        else
            HPDF_Page_Stroke(page);
    }

    void DrawLine(HPDF_Page page, const PreparedItem& it, double top) {
        SetColor(page, it.frame.color, false);
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(std::max(0.1, it.frame.width * kPxToPt)));
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(it.x), static_cast<HPDF_REAL>(top - it.y));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(it.x + it.w), static_cast<HPDF_REAL>(top - it.y - it.h));
        HPDF_Page_Stroke(page);
    }

    // The file to embed: the picture's own, or its pixels re-encoded as JPEG (once per picture).
    // Empty when the picture cannot be decoded.
    const std::string& Embedded(const PreparedItem& it) {
        static const std::string kNone;
        if (opt.jpeg_quality <= 0) {
            // libharu's PNG reader aborts the process on a damaged file: only a file that decodes
            // whole, within the size limit, reaches it.
            if ((*it.picture)[0] != '\x89') return *it.picture;
            try {
                orvix::DecodePicture(*it.picture, kMaxPicturePixels);
                return *it.picture;
            } catch (const orvix::EImageError& e) {
                Warn("Obraz " + it.name + ": " + e.Message());
                return kNone;
            }
        }
        auto [at, added] = recoded.try_emplace(it.picture.get());
        if (added) {
            try {
                at->second = orvix::EncodeJpeg(orvix::DecodePicture(*it.picture, kMaxPicturePixels), opt.jpeg_quality);
            } catch (const orvix::EImageError& e) {
                Warn("Obraz " + it.name + ": " + e.Message());
            }
        }
        return at->second;
    }

    HPDF_Image LoadImage(const PreparedItem& it) {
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

    void DrawPicture(HPDF_Page page, const PreparedItem& it, double top) {
        if (!it.picture || it.picture->empty()) return;
        HPDF_Image image = nullptr;
        auto found = images.find(it.picture.get());
        if (found != images.end() && (opt.reuse_pictures || !found->second)) {
            image = found->second;
        } else {
            image = LoadImage(it);
            if (!image && found == images.end()) Warn("Obraz " + it.name + " nie został zapisany");
            images[it.picture.get()] = image;
        }
        if (!image) return;
        HPDF_Page_DrawImage(page, image, static_cast<HPDF_REAL>(it.x), static_cast<HPDF_REAL>(top - it.y - it.h),
                            static_cast<HPDF_REAL>(it.w), static_cast<HPDF_REAL>(it.h));
        DrawFrame(page, it, top);
    }

    void Write(const PreparedReport& report, const std::string& file_name) {
        HPDF_SetCompressionMode(pdf, opt.compressed ? HPDF_COMP_ALL : HPDF_COMP_NONE);
        if (opt.pdfa) HPDF_PDFA_SetPDFAConformance(pdf, HPDF_PDFA_1B);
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
        if (opt.viewer_preferences) HPDF_SetViewerPreference(pdf, static_cast<HPDF_UINT>(opt.viewer_preferences & 31));
        if (opt.outline) HPDF_SetPageMode(pdf, HPDF_PAGE_MODE_USE_OUTLINE);
        Check("document");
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
                HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(w));
                HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(h));
            }
            double top = HPDF_Page_GetHeight(page);
            for (const auto& it : p.items) {
                if (!opt.background && it.name == "_pagebackground") continue;
                if (!opt.export_non_printable && !it.printable) continue;
                switch (it.kind) {
                    case ViewKind::Memo:
                        DrawMemo(page, it, top);
                        break;
                    case ViewKind::Line:
                        DrawLine(page, it, top);
                        break;
                    case ViewKind::Shape:
                        DrawShape(page, it, top);
                        break;
                    case ViewKind::Picture:
                        DrawPicture(page, it, top);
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
        if (HPDF_SaveToFile(pdf, file_name.c_str()) != HPDF_OK || errors.code)
            throw orvix::Exception("Nie można zapisać pliku \"" + file_name + "\"");
    }
};

}  // namespace

std::string FontFileFor(const std::string& face, bool bold, bool italic) {
    std::string file = Match(SubstituteFace(face), bold, italic);
    return file.empty() ? Match("DejaVu Sans", bold, italic) : file;
}

void WritePdf(const PreparedReport& report, const PdfOptions& options, const std::string& file_name,
              std::vector<std::string>* warnings) {
    Writer w(options, warnings);
    w.Write(report, file_name);
}

}  // namespace orvix::report
