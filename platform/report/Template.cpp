#include "platform/report/Template.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Hex.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Reader {
    const Limits& limits;
    Template& t;
    int objects = 0;
    bool over_objects = false;

    void Error(std::string text) { t.errors.push_back(std::move(text)); }

    static AnsiString Text(const pugi::xml_node& n, const char* attr) {
        return orvix::Utf8ToWin1250(n.attribute(attr).value());
    }
    static bool Has(const pugi::xml_node& n, const char* attr) { return !n.attribute(attr).empty(); }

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
    static bool Bool(const pugi::xml_node& n, const char* attr, bool fallback) {
        pugi::xml_attribute a = n.attribute(attr);
        if (a.empty()) return fallback;
        std::string_view v = a.value();
        return IEquals(v, "True") || v == "1";
    }

    bool Count() {
        if (++objects <= limits.max_objects) return true;
        if (!over_objects)
            Error(std::string("Za dużo obiektów w szablonie (limit "_w) + std::to_string(limits.max_objects) + ")");
        over_objects = true;
        return false;
    }

    void ReadFont(const pugi::xml_node& n, Font& f) {
        if (Has(n, "Font.Name")) f.name = Text(n, "Font.Name");
        if (Has(n, "Font.Height")) {
            double h = std::fabs(Number(n, "Font.Height", -13));
            f.height_px = h < 1 ? 1 : (h > 1000 ? 1000 : h);
        }
        if (Has(n, "Font.Style")) {
            int64_t s = Integer(n, "Font.Style");
            f.bold = s & 1;
            f.italic = s & 2;
            f.underline = s & 4;
            f.strike = s & 8;
        }
        if (Has(n, "Font.Color")) f.color = static_cast<uint32_t>(Integer(n, "Font.Color") & 0xFFFFFF);
    }
    void ReadFrame(const pugi::xml_node& n, Frame& f) {
        if (Has(n, "Frame.Typ")) f.sides = static_cast<int>(Integer(n, "Frame.Typ") & 15);
        if (Has(n, "Frame.Width")) {
            double w = Number(n, "Frame.Width", 1);
            f.width = w < 0 ? 0 : (w > 100 ? 100 : w);
        }
        if (Has(n, "Frame.Color")) f.color = static_cast<uint32_t>(Integer(n, "Frame.Color") & 0xFFFFFF);
    }
    // clNone (0x1FFFFFFF) and the transparent brush mean no fill.
    int64_t Fill(const pugi::xml_node& n) {
        if (IEquals(n.attribute("Fill.Style").value(), "bsClear")) return -1;
        const char* attr = Has(n, "Fill.BackColor") ? "Fill.BackColor" : "Color";
        if (!Has(n, attr)) return -1;
        int64_t c = Integer(n, attr, -1);
        if (c < 0 || c == 0x1FFFFFFF || c > 0xFFFFFF) return -1;
        return c;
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

    void ReadView(const pugi::xml_node& n, Band& band) {
        std::string_view kind = n.name();
        View v;
        if (kind == "TfrxMemoView" || kind == "TfrxSysMemoView")
            v.kind = ViewKind::Memo;
        else if (kind == "TfrxLineView")
            v.kind = ViewKind::Line;
        else if (kind == "TfrxShapeView")
            v.kind = ViewKind::Shape;
        else if (kind == "TfrxPictureView")
            v.kind = ViewKind::Picture;
        else {
            Error(std::string("Nieobsługiwany rodzaj obiektu "_w) + orvix::Utf8ToWin1250(n.name()) + " (" +
                  Text(n, "Name") + std::string(") pominięto"_w));
            return;
        }
        if (!Count()) return;
        v.name = Text(n, "Name");
        v.left = Number(n, "Left");
        v.top = Number(n, "Top");
        v.width = Number(n, "Width");
        v.height = Number(n, "Height");
        v.text = Has(n, "Text") ? Text(n, "Text") : Text(n, "Memo.Text");
        v.data_set = Text(n, "DataSetName");
        v.data_field = Text(n, "DataField");
        v.parent_font = Bool(n, "ParentFont", true);
        ReadFont(n, v.font);
        v.style = Text(n, "Style");
        ReadFrame(n, v.frame);
        std::string_view ha = n.attribute("HAlign").value();
        v.halign = ha == "haRight"    ? HAlign::Right
                   : ha == "haCenter" ? HAlign::Center
                   : ha == "haBlock"  ? HAlign::Block
                                      : HAlign::Left;
        std::string_view va = n.attribute("VAlign").value();
        v.valign = va == "vaCenter" ? VAlign::Center : va == "vaBottom" ? VAlign::Bottom : VAlign::Top;
        v.word_wrap = Bool(n, "WordWrap", true);
        v.printable = Bool(n, "Printable", true);
        v.fill_color = Fill(n);
        std::string_view dk = n.attribute("DisplayFormat.Kind").value();
        v.display_kind = dk == "fkNumeric"    ? DisplayKind::Numeric
                         : dk == "fkDateTime" ? DisplayKind::DateTime
                         : dk == "fkBoolean"  ? DisplayKind::Boolean
                                              : DisplayKind::Text;
        v.display_format = Text(n, "DisplayFormat.FormatStr");
        v.decimal_separator = Text(n, "DisplayFormat.DecimalSeparator");
        std::string_view sh = n.attribute("Shape").value();
        v.shape = sh == "skEllipse"          ? ShapeKind::Ellipse
                  : sh == "skRoundRectangle" ? ShapeKind::RoundRectangle
                  : sh == "skTriangle"       ? ShapeKind::Triangle
                  : sh == "skDiamond"        ? ShapeKind::Diamond
                                             : ShapeKind::Rectangle;
        v.diagonal = Bool(n, "Diagonal", false);
        v.before_print = Text(n, "OnBeforePrint");
        if (v.kind == ViewKind::Picture) ReadPicture(n, v);
        band.views.push_back(std::move(v));
    }

    static bool BandKindOf(std::string_view name, BandKind& kind) {
        static const std::pair<const char*, BandKind> kKinds[] = {
            {"TfrxReportTitle", BandKind::ReportTitle},
            {"TfrxPageHeader", BandKind::PageHeader},
            {"TfrxPageFooter", BandKind::PageFooter},
            {"TfrxMasterData", BandKind::MasterData},
            {"TfrxDetailData", BandKind::DetailData},
            {"TfrxGroupHeader", BandKind::GroupHeader},
            {"TfrxGroupFooter", BandKind::GroupFooter},
            {"TfrxFooter", BandKind::Footer},
            {"TfrxHeader", BandKind::Header},
            {"TfrxReportSummary", BandKind::ReportSummary},
            {"TfrxChild", BandKind::Child},
        };
        for (const auto& [n, k] : kKinds)
            if (name == n) {
                kind = k;
                return true;
            }
        return false;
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
        p.landscape = std::string_view(n.attribute("Orientation").value()) == "poLandscape";
        for (pugi::xml_node b = n.first_child(); b; b = b.next_sibling()) {
            if (b.type() != pugi::node_element) continue;
            BandKind kind;
            if (!BandKindOf(b.name(), kind)) {
                Error(std::string("Nieobsługiwany rodzaj obiektu "_w) + orvix::Utf8ToWin1250(b.name()) + " (" +
                      Text(b, "Name") + std::string(") pominięto"_w));
                continue;
            }
            if (!Count()) return;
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
            band.before_print = Text(b, "OnBeforePrint");
            band.after_print = Text(b, "OnAfterPrint");
            for (pugi::xml_node v = b.first_child(); v; v = v.next_sibling())
                if (v.type() == pugi::node_element) ReadView(v, band);
            p.bands.push_back(std::move(band));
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
                Error(std::string("Nieobsługiwany rodzaj obiektu "_w) + orvix::Utf8ToWin1250(d.name()) + " (" +
                      Text(d, "Name") + std::string(") pominięto"_w));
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
            r.Error(std::string("Nieobsługiwany rodzaj obiektu "_w) + orvix::Utf8ToWin1250(n.name()) + " (" +
                    Reader::Text(n, "Name") + std::string(") pominięto"_w));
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
