#include "platform/report/Template.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <utility>

#include "platform/image/Bitmap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Hex.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

// The designer writes a set either as its number or as its members' names ("ftLeft, ftTop").
int64_t SetOf(std::string_view text, std::initializer_list<std::pair<const char*, int>> members) {
    int64_t out = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of(",[] ", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        for (const auto& [name, bit] : members)
            if (SameText(word, name)) out |= bit;
        i = end + 1;
    }
    return out;
}

// A reference to another component may carry its owner's name ("frxReport1.Child1").
std::string ComponentName(std::string name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// An element that holds nothing (no attributes, no children) says nothing: it is no error.
bool IsEmptyElement(const pugi::xml_node& n) { return !n.first_attribute() && !n.first_child(); }

struct Reader {
    const Limits& limits;
    Template& t;
    int objects = 0;
    bool over_objects = false;
    std::set<std::string> unknown_kinds;

    void Error(std::string text) {
        t.errors.push_back(std::move(text));
        t.refused = true;
    }

    // An unknown kind is named once, with the first object of it; the rest of that kind follow
    // silently.
    void Unknown(const pugi::xml_node& n) {
        if (IsEmptyElement(n) || !unknown_kinds.insert(n.name()).second) return;
        // Named, not refused: the designer's other kinds are skipped on purpose.
        t.errors.push_back(std::string("Nieobsługiwany rodzaj obiektu "_w) + orvix::Utf8ToWin1250(n.name()) + " (" +
                           Text(n, "Name") + std::string(") pominięto"_w));
    }

    static AnsiString Text(const pugi::xml_node& n, const char* attr) {
        return orvix::Utf8ToWin1250(n.attribute(attr).value());
    }
    static bool Has(const pugi::xml_node& n, const char* attr) { return !n.attribute(attr).empty(); }
    static std::string_view Raw(const pugi::xml_node& n, const char* attr) { return n.attribute(attr).value(); }

    // A coordinate or size; a value that is no number or is out of range is an error entry and 0.
    double Number(const pugi::xml_node& n, const char* attr, double fallback = 0) {
        pugi::xml_attribute a = n.attribute(attr);
        if (a.empty()) return fallback;
        double v = 0;
        if (!ParseDesignerNumber(a.value(), v) || std::fabs(v) > limits.max_coordinate) {
            Error(std::string(std::string("Nieprawidłowa liczba w "_w)) + n.name() + "." + attr + ": " +
                  orvix::Utf8ToWin1250(std::string(a.value()).substr(0, 40)));
            return fallback;
        }
        return v;
    }
    int64_t Integer(const pugi::xml_node& n, const char* attr, int64_t fallback = 0) {
        double v = 0;
        pugi::xml_attribute a = n.attribute(attr);
        if (a.empty()) return fallback;
        if (!ParseDesignerNumber(a.value(), v) || std::fabs(v) > 4294967295.0) {
            Error(std::string(std::string("Nieprawidłowa liczba w "_w)) + n.name() + "." + attr);
            return fallback;
        }
        return static_cast<int64_t>(v);
    }
    double Bounded(const pugi::xml_node& n, const char* attr, double fallback, double lo, double hi) {
        double v = Number(n, attr, fallback);
        return v < lo ? lo : (v > hi ? hi : v);
    }
    static bool Bool(const pugi::xml_node& n, const char* attr, bool fallback) {
        pugi::xml_attribute a = n.attribute(attr);
        if (a.empty()) return fallback;
        std::string_view v = a.value();
        return SameText(v, "True") || v == "1";
    }
    // A colour: its number ($00BBGGRR, or a system colour), or a colour constant's name; -1 for
    // none (clNone, a transparent fill).
    int64_t Color(const pugi::xml_node& n, const char* attr, int64_t fallback) {
        pugi::xml_attribute a = n.attribute(attr);
        if (a.empty()) return fallback;
        std::string_view v = a.value();
        static const std::pair<const char*, int64_t> kNames[] = {
            {"clBlack", 0},         {"clMaroon", 0x80},        {"clGreen", 0x8000},      {"clOlive", 0x8080},
            {"clNavy", 0x800000},   {"clPurple", 0x800080},    {"clTeal", 0x808000},     {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0}, {"clRed", 0xFF},           {"clLime", 0xFF00},       {"clYellow", 0xFFFF},
            {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},     {"clWhite", 0xFFFFFF},
            {"clNone", -1},         {"clBtnFace", 0x8000000F}, {"clWindow", 0x80000005}, {"clWindowText", 0x80000008}};
        for (const auto& [name, value] : kNames)
            if (SameText(v, name))
                return value < 0 ? -1 : static_cast<int64_t>(orvix::ColorToRGB(static_cast<orvix::TColor>(value)));
        int64_t c = Integer(n, attr, fallback);
        if (c == fallback) return fallback;
        if (c == 0x1FFFFFFF || c == 0x20000000) return -1;
        // System colours come as negative numbers (their top bit set) from the designer.
        return orvix::ColorToRGB(static_cast<orvix::TColor>(static_cast<uint32_t>(c & 0xFFFFFFFF)));
    }

    bool Count() {
        if (++objects <= limits.max_objects) return true;
        if (!over_objects)
            Error(std::string("Za dużo obiektów w szablonie (limit "_w) + std::to_string(limits.max_objects) + ")");
        over_objects = true;
        return false;
    }

    // Font attributes under a prefix ("Font." or "Highlight.Font.").
    void ReadFont(const pugi::xml_node& n, Font& f, const std::string& prefix = "Font.") {
        std::string name = prefix + "Name", height = prefix + "Height", style = prefix + "Style",
                    color = prefix + "Color";
        if (Has(n, name.c_str())) f.name = Text(n, name.c_str());
        if (Has(n, height.c_str())) {
            double h = std::fabs(Number(n, height.c_str(), -13));
            f.height_px = h < 1 ? 1 : (h > 1000 ? 1000 : h);
        }
        if (Has(n, style.c_str())) {
            std::string_view raw = Raw(n, style.c_str());
            double num = 0;
            int64_t s = ParseDesignerNumber(raw, num)
                            ? Integer(n, style.c_str())
                            : SetOf(raw, {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}});
            f.bold = s & 1;
            f.italic = s & 2;
            f.underline = s & 4;
            f.strike = s & 8;
        }
        if (Has(n, color.c_str())) {
            int64_t c = Color(n, color.c_str(), 0);
            f.color = c < 0 ? 0 : static_cast<uint32_t>(c);
        }
    }
    static LineStyle StyleOf(std::string_view s, LineStyle fallback) {
        static const std::pair<const char*, LineStyle> kStyles[] = {{"fsSolid", LineStyle::Solid},
                                                                    {"fsDash", LineStyle::Dash},
                                                                    {"fsDot", LineStyle::Dot},
                                                                    {"fsDashDot", LineStyle::DashDot},
                                                                    {"fsDashDotDot", LineStyle::DashDotDot},
                                                                    {"fsDouble", LineStyle::Double},
                                                                    {"fsAltDot", LineStyle::Dot},
                                                                    {"fsSquare", LineStyle::Dot}};
        for (const auto& [name, style] : kStyles)
            if (SameText(s, name)) return style;
        return fallback;
    }
    void ReadFrame(const pugi::xml_node& n, Frame& f, const std::string& prefix = "Frame.") {
        std::string typ = prefix + "Typ";
        if (Has(n, typ.c_str())) {
            std::string_view raw = Raw(n, typ.c_str());
            double num = 0;
            f.sides =
                static_cast<int>((ParseDesignerNumber(raw, num)
                                      ? Integer(n, typ.c_str())
                                      : SetOf(raw, {{"ftLeft", 1}, {"ftRight", 2}, {"ftTop", 4}, {"ftBottom", 8}})) &
                                 15);
        }
        f.width = Bounded(n, (prefix + "Width").c_str(), f.width, 0, 100);
        int64_t c = Color(n, (prefix + "Color").c_str(), f.color);
        f.color = c < 0 ? 0 : static_cast<uint32_t>(c);
        LineStyle base = StyleOf(Raw(n, (prefix + "Style").c_str()), LineStyle::Solid);
        for (auto [side, line] : {std::pair{"LeftLine.", &f.left},
                                  {"RightLine.", &f.right},
                                  {"TopLine.", &f.top},
                                  {"BottomLine.", &f.bottom}}) {
            std::string p = prefix + side;
            line->style = StyleOf(Raw(n, (p + "Style").c_str()), base);
            line->width = Bounded(n, (p + "Width").c_str(), f.width, 0, 100);
            int64_t lc = Color(n, (p + "Color").c_str(), f.color);
            line->color = lc < 0 ? f.color : static_cast<uint32_t>(lc);
        }
        f.shadow = Bool(n, (prefix + "DropShadow").c_str(), f.shadow);
        f.shadow_width = Bounded(n, (prefix + "ShadowWidth").c_str(), f.shadow_width, 0, 100);
        int64_t sc = Color(n, (prefix + "ShadowColor").c_str(), f.shadow_color);
        f.shadow_color = sc < 0 ? 0 : static_cast<uint32_t>(sc);
    }
    // The fill colour; clNone and the transparent brush mean no fill.
    int64_t Fill(const pugi::xml_node& n, const std::string& prefix = "") {
        if (SameText(Raw(n, (prefix + "Fill.Style").c_str()), "bsClear")) return -1;
        std::string back = prefix + "Fill.BackColor", color = prefix + "Color";
        const std::string& attr = Has(n, back.c_str()) ? back : color;
        return Color(n, attr.c_str(), -1);
    }
    static GradientStyle GradientOf(std::string_view s) {
        static const std::pair<const char*, GradientStyle> kStyles[] = {
            {"gsHorizontal", GradientStyle::Horizontal}, {"gsVertical", GradientStyle::Vertical},
            {"gsElliptic", GradientStyle::Elliptic},     {"gsRectangle", GradientStyle::Rectangle},
            {"gsVertCenter", GradientStyle::VertCenter}, {"gsHorizCenter", GradientStyle::HorizCenter}};
        for (const auto& [name, style] : kStyles)
            if (SameText(s, name)) return style;
        return GradientStyle::Horizontal;
    }

    void ReadPicture(const pugi::xml_node& n, View& v) {
        std::string_view hex = n.attribute("Picture.PropData").value();
        if (hex.empty()) return;
        if (hex.size() / 2 > limits.max_picture_bytes) {
            Error("Obraz " + Text(n, "Name") + std::string(" jest za duży"_w));
            return;
        }
        // Pairs of digits; an odd last character is not read.
        std::string bytes;
        if (!HexToBin(hex.substr(0, hex.size() / 2 * 2), THexRules{}, bytes)) {
            Error("Obraz " + Text(n, "Name") + std::string(": nieprawidłowe dane"_w));
            return;
        }
        // The designer puts the picture's class name before the image file; keep the file itself.
        size_t png = bytes.find("\x89PNG\r\n\x1a\n");
        size_t jpg = bytes.find("\xFF\xD8\xFF");
        size_t at = std::min(png, jpg);
        if (at == std::string::npos) {
            Error("Obraz " + Text(n, "Name") + std::string(": nieobsługiwany format"_w));
            return;
        }
        v.picture = bytes.substr(at);
    }

    // A highlight written as attributes under a prefix ("Highlight.") or as an element of its own.
    Highlight ReadHighlight(const pugi::xml_node& n, const std::string& prefix, const View& v) {
        Highlight h;
        h.condition = Text(n, (prefix + "Condition").c_str());
        h.apply_font = Bool(n, (prefix + "ApplyFont").c_str(), true);
        h.apply_fill = Bool(n, (prefix + "ApplyFill").c_str(), true);
        h.apply_frame = Bool(n, (prefix + "ApplyFrame").c_str(), false);
        h.visible = Bool(n, (prefix + "Visible").c_str(), true);
        h.font = v.font;
        h.font.color = 0xFF;  // the designer's highlight is red unless told otherwise
        ReadFont(n, h.font, prefix + "Font.");
        h.fill_color = Fill(n, prefix);
        h.frame = v.frame;
        ReadFrame(n, h.frame, prefix + "Frame.");
        return h;
    }

    static bool ViewKindOf(std::string_view kind, ViewKind& out) {
        static const std::pair<const char*, ViewKind> kKinds[] = {
            {"TfrxMemoView", ViewKind::Memo},           {"TfrxSysMemoView", ViewKind::Memo},
            {"TfrxLineView", ViewKind::Line},           {"TfrxShapeView", ViewKind::Shape},
            {"TfrxPictureView", ViewKind::Picture},     {"TfrxBarCodeView", ViewKind::Barcode},
            {"TfrxBarcode2DView", ViewKind::Barcode2D}, {"TfrxCheckBoxView", ViewKind::CheckBox},
            {"TfrxGradientView", ViewKind::Gradient},   {"TfrxSubreport", ViewKind::Subreport}};
        for (const auto& [n, k] : kKinds)
            if (kind == n) {
                out = k;
                return true;
            }
        return false;
    }

    static bool BarcodeOf(std::string_view s, BarcodeType& out) {
        static const std::pair<const char*, BarcodeType> kTypes[] = {
            {"bcCode128", BarcodeType::Code128},
            {"bcCode128A", BarcodeType::Code128A},
            {"bcCode128B", BarcodeType::Code128B},
            {"bcCode128C", BarcodeType::Code128C},
            {"bcCode39", BarcodeType::Code39},
            {"bcCodeEAN13", BarcodeType::EAN13},
            {"bcCodeEAN8", BarcodeType::EAN8},
            {"bcCodeUPC_A", BarcodeType::UPCA},
            {"bcCode_2_5_interleaved", BarcodeType::Interleaved2of5}};
        for (const auto& [n, k] : kTypes)
            if (SameText(s, n)) {
                out = k;
                return true;
            }
        return false;
    }

    void ReadMemo(const pugi::xml_node& n, View& v) {
        std::string_view sm = Raw(n, "StretchMode");
        v.stretch = sm == "smActualHeight" ? StretchMode::ActualHeight
                    : sm == "smMaxHeight"  ? StretchMode::MaxHeight
                                           : StretchMode::DontStretch;
        std::string_view shm = Raw(n, "ShiftMode");
        v.shift = shm == "smDontShift"        ? ShiftMode::DontShift
                  : shm == "smWhenOverlapped" ? ShiftMode::WhenOverlapped
                                              : ShiftMode::Always;
        v.allow_html = Bool(n, "AllowHTMLTags", false);
        v.hide_zeros = Bool(n, "HideZeros", false);
        v.suppress_repeated = Bool(n, "SuppressRepeated", false);
        v.line_spacing = Bounded(n, "LineSpacing", 2, -100, 1000);
        v.gap_x = Bounded(n, "GapX", 2, 0, 1000);
        v.gap_y = Bounded(n, "GapY", 1, 0, 1000);
        v.char_spacing = Bounded(n, "CharSpacing", 0, -100, 1000);
        if (Has(n, "Highlight.Condition") && !Text(n, "Highlight.Condition").empty())
            v.highlights.push_back(ReadHighlight(n, "Highlight.", v));
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            std::string_view kind = c.name();
            if (kind == "TfrxHighlight" || kind == "item") {
                Highlight h = ReadHighlight(c, "", v);
                if (!h.condition.empty()) v.highlights.push_back(std::move(h));
            } else if (kind == "Highlights") {
                for (pugi::xml_node h = c.first_child(); h; h = h.next_sibling())
                    if (h.type() == pugi::node_element) {
                        Highlight hl = ReadHighlight(h, "", v);
                        if (!hl.condition.empty()) v.highlights.push_back(std::move(hl));
                    }
            } else if (kind == "Formats") {
                // Several display formats: the first one formats the memo's values.
                pugi::xml_node f = c.child("item");
                if (f && v.display_format.empty()) {
                    v.display_format = Text(f, "FormatStr");
                    v.decimal_separator = Text(f, "DecimalSeparator");
                    std::string_view dk = Raw(f, "Kind");
                    v.display_kind = dk == "fkNumeric"    ? DisplayKind::Numeric
                                     : dk == "fkDateTime" ? DisplayKind::DateTime
                                     : dk == "fkBoolean"  ? DisplayKind::Boolean
                                                          : DisplayKind::Text;
                }
            } else {
                Unknown(c);
            }
        }
    }

    void ReadView(const pugi::xml_node& n, Band& band) {
        View v;
        if (!ViewKindOf(n.name(), v.kind)) {
            Unknown(n);
            return;
        }
        if (v.kind == ViewKind::Barcode && Has(n, "BarType") && !BarcodeOf(Raw(n, "BarType"), v.barcode)) {
            Unknown(n);
            return;
        }
        if (v.kind == ViewKind::Barcode && !Has(n, "BarType")) v.barcode = BarcodeType::Code39;
        if (v.kind == ViewKind::Barcode2D && Has(n, "BarType") && !SameText(Raw(n, "BarType"), "bcCodeQR")) {
            Unknown(n);
            return;
        }
        if (!Count()) return;
        v.name = Text(n, "Name");
        v.left = Number(n, "Left");
        v.top = Number(n, "Top");
        v.width = Number(n, "Width");
        v.height = Number(n, "Height");
        if (Has(n, "Text"))
            v.text = Text(n, "Text");
        else if (Has(n, "Memo.UTF8W"))
            v.text = Text(n, "Memo.UTF8W");
        else if (Has(n, "Memo.UTF8"))
            v.text = Text(n, "Memo.UTF8");
        else
            v.text = Text(n, "Memo.Text");
        v.data_set = Text(n, "DataSetName");
        v.data_field = Text(n, "DataField");
        v.parent_font = Bool(n, "ParentFont", true);
        ReadFont(n, v.font);
        v.style = Text(n, "Style");
        ReadFrame(n, v.frame);
        std::string_view ha = Raw(n, "HAlign");
        v.halign = ha == "haRight"    ? HAlign::Right
                   : ha == "haCenter" ? HAlign::Center
                   : ha == "haBlock"  ? HAlign::Block
                                      : HAlign::Left;
        std::string_view va = Raw(n, "VAlign");
        v.valign = va == "vaCenter" ? VAlign::Center : va == "vaBottom" ? VAlign::Bottom : VAlign::Top;
        v.word_wrap = Bool(n, "WordWrap", true);
        v.printable = Bool(n, "Printable", true);
        v.fill_color = Fill(n);
        if (SameText(Raw(n, "FillType"), "ftGradient")) {
            v.gradient.active = true;
            v.gradient.start = static_cast<uint32_t>(std::max<int64_t>(0, Color(n, "Fill.StartColor", 0xFFFFFF)));
            v.gradient.end = static_cast<uint32_t>(std::max<int64_t>(0, Color(n, "Fill.EndColor", 0)));
            v.gradient.style = GradientOf(Raw(n, "Fill.GradientStyle"));
        }
        std::string_view dk = Raw(n, "DisplayFormat.Kind");
        v.display_kind = dk == "fkNumeric"    ? DisplayKind::Numeric
                         : dk == "fkDateTime" ? DisplayKind::DateTime
                         : dk == "fkBoolean"  ? DisplayKind::Boolean
                                              : DisplayKind::Text;
        v.display_format = Text(n, "DisplayFormat.FormatStr");
        v.decimal_separator = Text(n, "DisplayFormat.DecimalSeparator");
        std::string_view sh = Raw(n, "Shape");
        v.shape = sh == "skEllipse"          ? ShapeKind::Ellipse
                  : sh == "skRoundRectangle" ? ShapeKind::RoundRectangle
                  : sh == "skTriangle"       ? ShapeKind::Triangle
                  : sh == "skDiamond"        ? ShapeKind::Diamond
                                             : ShapeKind::Rectangle;
        v.diagonal = Bool(n, "Diagonal", false);
        int64_t rotation = Integer(n, "Rotation") % 360;
        if (rotation < 0) rotation += 360;
        v.rotation = static_cast<int>(rotation / 90 * 90);
        v.before_print = Text(n, "OnBeforePrint");
        v.after_data = Text(n, "OnAfterData");
        v.after_print = Text(n, "OnAfterPrint");
        v.expression = Text(n, "Expression");
        switch (v.kind) {
            case ViewKind::Memo:
                ReadMemo(n, v);
                break;
            case ViewKind::Picture:
                v.picture_stretched = Bool(n, "Stretched", true);
                v.picture_center = Bool(n, "Center", false);
                v.picture_keep_aspect = Bool(n, "KeepAspectRatio", true);
                ReadPicture(n, v);
                break;
            case ViewKind::Barcode:
                v.show_text = Bool(n, "ShowText", true);
                v.calc_checksum = Bool(n, "CalcCheckSum", false);
                v.zoom = Bounded(n, "Zoom", 1, 0.1, 100);
                v.wide_bar_ratio = Bounded(n, "WideBarRatio", 2, 2, 3);
                break;
            case ViewKind::Barcode2D: {
                std::string_view level = Raw(n, "BarProperties.ErrorLevels");
                v.qr_level = level == "ecM" ? 1 : level == "ecQ" ? 2 : level == "ecH" ? 3 : 0;
                v.quiet_zone = static_cast<int>(Bounded(n, "BarProperties.QuietZone", 0, 0, 100));
                v.module_px = Bounded(n, "BarProperties.PixelSize", 0, 0, 1000);
                v.zoom = Bounded(n, "Zoom", 1, 0.1, 100);
                v.show_text = false;
                break;
            }
            case ViewKind::CheckBox: {
                v.checked = Bool(n, "Checked", true);
                int64_t c = Color(n, "CheckColor", 0);
                v.check_color = c < 0 ? 0 : static_cast<uint32_t>(c);
                std::string_view cs = Raw(n, "CheckStyle");
                v.check_style = cs == "csCheck"       ? CheckStyle::Check
                                : cs == "csLineCross" ? CheckStyle::LineCross
                                : cs == "csPlus"      ? CheckStyle::Plus
                                                      : CheckStyle::Cross;
                std::string_view us = Raw(n, "UncheckStyle");
                v.uncheck_style = us == "usCross"       ? UncheckStyle::Cross
                                  : us == "usLineCross" ? UncheckStyle::LineCross
                                  : us == "usMinus"     ? UncheckStyle::Minus
                                                        : UncheckStyle::Empty;
                break;
            }
            case ViewKind::Gradient: {
                v.gradient.active = true;
                v.gradient.start = static_cast<uint32_t>(std::max<int64_t>(0, Color(n, "BeginColor", 0xFFFFFF)));
                v.gradient.end = static_cast<uint32_t>(std::max<int64_t>(0, Color(n, "EndColor", 0x808080)));
                v.gradient.style = GradientOf(Raw(n, "Style"));
                break;
            }
            case ViewKind::Subreport:
                v.subreport_page = ComponentName(Text(n, "Page"));
                v.print_on_parent = Bool(n, "PrintOnParent", false);
                break;
            default:
                break;
        }
        band.views.push_back(std::move(v));
    }

    static bool BandKindOf(std::string_view name, BandKind& kind) {
        static const std::pair<const char*, BandKind> kKinds[] = {
            {"TfrxReportTitle", BandKind::ReportTitle},
            {"TfrxPageHeader", BandKind::PageHeader},
            {"TfrxPageFooter", BandKind::PageFooter},
            {"TfrxMasterData", BandKind::MasterData},
            {"TfrxDetailData", BandKind::DetailData},
            {"TfrxSubdetailData", BandKind::SubdetailData},
            {"TfrxGroupHeader", BandKind::GroupHeader},
            {"TfrxGroupFooter", BandKind::GroupFooter},
            {"TfrxFooter", BandKind::Footer},
            {"TfrxHeader", BandKind::Header},
            {"TfrxReportSummary", BandKind::ReportSummary},
            {"TfrxChild", BandKind::Child},
            {"TfrxColumnHeader", BandKind::ColumnHeader},
            {"TfrxColumnFooter", BandKind::ColumnFooter},
        };
        for (const auto& [n, k] : kKinds)
            if (name == n) {
                kind = k;
                return true;
            }
        return false;
    }

    void ReadBand(const pugi::xml_node& b, BandKind kind, Page& p) {
        Band band;
        band.kind = kind;
        band.name = Text(b, "Name");
        band.top = Number(b, "Top");
        band.height = Number(b, "Height");
        if (band.height < 0) band.height = 0;
        band.width = Number(b, "Width");
        band.data_set = Text(b, "DataSetName");
        band.row_count = static_cast<int>(std::min<int64_t>(Integer(b, "RowCount"), limits.max_rows));
        if (band.row_count < 0) band.row_count = 0;
        band.condition = Text(b, "Condition");
        band.child = ComponentName(Text(b, "Child"));
        band.stretched = Bool(b, "Stretched", false);
        band.allow_split = Bool(b, "AllowSplit", false);
        band.keep_together = Bool(b, "KeepTogether", false);
        band.keep_child = Bool(b, "KeepChild", false);
        band.start_new_page = Bool(b, "StartNewPage", false);
        band.print_on_first_page = Bool(b, "PrintOnFirstPage", true);
        band.print_on_last_page = Bool(b, "PrintOnLastPage", true);
        band.reprint_on_new_page = Bool(b, "ReprintOnNewPage", false);
        band.print_if_detail_empty = Bool(b, "PrintIfDetailEmpty", false);
        band.keep_header = Bool(b, "KeepHeader", false);
        band.print_child_if_invisible = Bool(b, "PrintChildIfInvisible", false);
        band.columns = static_cast<int>(Bounded(b, "Columns", 0, 0, limits.max_columns));
        band.column_width = Bounded(b, "ColumnWidth", 0, 0, limits.max_coordinate);
        band.column_gap = Bounded(b, "ColumnGap", 0, 0, limits.max_coordinate);
        band.before_print = Text(b, "OnBeforePrint");
        band.after_print = Text(b, "OnAfterPrint");
        for (pugi::xml_node v = b.first_child(); v; v = v.next_sibling())
            if (v.type() == pugi::node_element) ReadView(v, band);
        p.bands.push_back(std::move(band));
    }

    void ReadPage(const pugi::xml_node& n) {
        if (!Count()) return;
        Page p;
        p.name = Text(n, "Name");
        p.paper_width = Number(n, "PaperWidth", 210);
        p.paper_height = Number(n, "PaperHeight", 297);
        if (p.paper_width <= 1 || p.paper_height <= 1) {
            Error(std::string("Nieprawidłowy rozmiar strony "_w) + p.name);
            p.paper_width = 210;
            p.paper_height = 297;
        }
        p.left_margin = Number(n, "LeftMargin", 10);
        p.right_margin = Number(n, "RightMargin", 10);
        p.top_margin = Number(n, "TopMargin", 10);
        p.bottom_margin = Number(n, "BottomMargin", 10);
        p.landscape = Raw(n, "Orientation") == std::string_view("poLandscape");
        p.title_before_header = Bool(n, "TitleBeforeHeader", true);
        p.print_on_previous_page = Bool(n, "PrintOnPreviousPage", false);
        p.columns = static_cast<int>(Bounded(n, "Columns", 0, 0, limits.max_columns));
        p.column_width = Bounded(n, "ColumnWidth", 0, 0, limits.max_coordinate);
        std::string positions = Text(n, "ColumnPositions.Text");
        for (size_t start = 0; start < positions.size();) {
            size_t end = positions.find_first_of("\r\n", start);
            if (end == std::string::npos) end = positions.size();
            double v = 0;
            if (end > start && ParseDesignerNumber(positions.substr(start, end - start), v) &&
                std::fabs(v) <= limits.max_coordinate &&
                static_cast<int>(p.column_positions.size()) < limits.max_columns)
                p.column_positions.push_back(v);
            start = end + 1;
        }
        for (pugi::xml_node b = n.first_child(); b; b = b.next_sibling()) {
            if (b.type() != pugi::node_element) continue;
            BandKind kind;
            if (!BandKindOf(b.name(), kind)) {
                Unknown(b);
                continue;
            }
            if (!Count()) return;
            ReadBand(b, kind, p);
        }
        t.pages.push_back(std::move(p));
    }

    // The database components of a data page, by name (upper case).
    std::map<std::string, Connection> ReadConnections(const pugi::xml_node& n) {
        std::map<std::string, Connection> out;
        for (pugi::xml_node d = n.first_child(); d; d = d.next_sibling()) {
            if (d.type() != pugi::node_element || !std::string_view(d.name()).ends_with("Database")) continue;
            Connection c;
            c.name = Text(d, "Name");
            c.database_name = Text(d, "DatabaseName");
            std::string params = Text(d, "Params.Text");
            for (size_t start = 0; start < params.size();) {
                size_t end = params.find_first_of("\r\n", start);
                if (end == std::string::npos) end = params.size();
                if (end > start) c.params.push_back(params.substr(start, end - start));
                start = end + 1;
            }
            out[orvix::UpperCase(c.name)] = std::move(c);
        }
        return out;
    }

    void ReadDataPage(const pugi::xml_node& n) {
        std::map<std::string, Connection> connections = ReadConnections(n);
        for (pugi::xml_node d = n.first_child(); d; d = d.next_sibling()) {
            if (d.type() != pugi::node_element) continue;
            std::string_view kind = d.name();
            if (kind.ends_with("Database")) continue;
            if (!Has(d, "SQL.Text") && !kind.ends_with("Query") && !kind.ends_with("Table")) {
                Unknown(d);
                continue;
            }
            if (!Count()) return;
            DataSet ds;
            ds.name = Has(d, "UserName") ? Text(d, "UserName") : Text(d, "Name");
            ds.sql = Text(d, "SQL.Text");
            if (ds.sql.empty() && Has(d, "TableName")) ds.sql = "SELECT * FROM " + Text(d, "TableName");
            ds.has_own_database = d.attribute("Database").value()[0] != '\0';
            if (ds.has_own_database) {
                auto c = connections.find(orvix::UpperCase(Text(d, "Database")));
                if (c != connections.end() && !c->second.database_name.empty()) ds.connection = c->second;
            }
            t.data_sets.push_back(std::move(ds));
        }
    }

    void ReadStyleItems(const pugi::xml_node& n, std::vector<Style>& out) {
        for (pugi::xml_node s = n.child("item"); s; s = s.next_sibling("item")) {
            if (!Count()) return;
            Style st;
            st.name = Text(s, "Name");
            st.has_font = Has(s, "Font.Name") || Has(s, "Font.Height") || Has(s, "Font.Style");
            ReadFont(s, st.font);
            st.fill_color = Fill(s);
            st.has_frame = Has(s, "Frame.Typ");
            ReadFrame(s, st.frame);
            out.push_back(std::move(st));
        }
    }

    // The reader descends only where the format nests; deeper or stranger input is refused whole,
    // before anything else looks at it.
    bool CheckShape(const pugi::xml_node& root) {
        int depth = 0;
        pugi::xml_node n = root;
        while (n) {
            if (n.first_child()) {
                n = n.first_child();
                if (++depth > limits.max_depth) {
                    Error(std::string("Szablon jest zagnieżdżony zbyt głęboko (limit "_w) +
                          std::to_string(limits.max_depth) + ")");
                    return false;
                }
                continue;
            }
            while (n && n != root && !n.next_sibling()) {
                n = n.parent();
                --depth;
            }
            if (!n || n == root) break;
            n = n.next_sibling();
        }
        return true;
    }
};

}  // namespace

bool ParseDesignerNumber(std::string_view text, double& out) {
    std::string s(text);
    for (char& c : s)
        if (c == ',') c = '.';
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return false;
    const char* first = s.data() + b;
    const char* last = s.data() + s.size();
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && std::isfinite(out);
}

Template ReadTemplate(std::string_view xml, const Limits& limits) {
    Template t;
    Reader r{limits, t};
    pugi::xml_document doc;
    // No entity expansion exists in the parser; the document is parsed in place from a copy.
    pugi::xml_parse_result res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!res) {
        r.Error(std::string(std::string("Nieprawidłowy dokument szablonu: "_w)) + res.description() + " (pozycja " +
                std::to_string(res.offset) + ")");
        t.unreadable = true;
        return t;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "TfrxReport") {
        r.Error("Dokument nie jest szablonem wydruku");
        t.unreadable = true;
        return t;
    }
    if (!r.CheckShape(root)) {
        t.unreadable = true;
        return t;
    }
    t.name = Reader::Text(root, "ReportOptions.Name");
    t.script = Reader::Text(root, "ScriptText.Text");
    t.on_start_report = Reader::Text(root, "OnStartReport");
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        std::string_view kind = n.name();
        if (kind == "TfrxReportPage")
            r.ReadPage(n);
        else if (kind == "TfrxDataPage")
            r.ReadDataPage(n);
        else if (kind == "Variables") {
            for (pugi::xml_node v = n.child("item"); v; v = v.next_sibling("item")) {
                if (!r.Count()) break;
                t.variables.push_back({Reader::Text(v, "Name"), Reader::Text(v, "Value")});
            }
        } else if (kind == "Styles")
            r.ReadStyleItems(n, t.styles);
        else if (kind == "Datasets")
            continue;  // the report's list of datasets; the data page defines them
        else
            r.Unknown(n);
    }
    return t;
}

std::vector<Style> ReadStyles(std::string_view xml, std::vector<std::string>& errors) {
    Template t;
    Limits limits;
    Reader r{limits, t};
    std::vector<Style> out;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) {
        errors.push_back(std::string("Nieprawidłowy dokument stylów"_w));
        return out;
    }
    pugi::xml_node root = doc.document_element();
    if (r.CheckShape(root)) r.ReadStyleItems(root, out);
    for (auto& e : t.errors) errors.push_back(std::move(e));
    return out;
}

}  // namespace orvix::report
