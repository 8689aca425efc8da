// A report template as the desktop report designer stores it (its XML document, the blobs of
// WYDRUKI). The reader never fails on content it does not know: an unknown kind is skipped and
// named once in the error list; input beyond the limits is cut, never trusted. Texts are the
// program's Windows-1250 (the document is UTF-8). Where an attribute is absent its value is the
// designer's own default for that property.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::report {

constexpr double kPxToPt = 0.75;  // the designer's pixels are 96 per inch

// Bounds on what one template may ask for; a template over them is cut and gets an error entry.
struct Limits {
    int max_depth = 32;       // element nesting
    int max_objects = 20000;  // bands, views and datasets together
    size_t max_picture_bytes = 16 << 20;
    double max_coordinate = 100000;  // pixels (96 per inch) or millimetres
    int max_pages = 5000;            // prepared pages of one report
    int max_rows = 1000000;          // rows a data band prints
    int max_columns = 50;            // page and band columns
    int max_subreport_depth = 8;     // subreports inside subreports
};

struct Font {
    std::string name = "Arial";
    double height_px = 13;  // Windows font height in pixels at 96 dpi
    bool bold = false, italic = false, underline = false, strike = false;
    uint32_t color = 0;  // 0xBBGGRR

    bool operator==(const Font&) const = default;
};

// The kinds an item of a prepared page keeps are one byte each: a report holds thousands of items.
enum class HAlign : uint8_t { Left, Right, Center, Block };
enum class VAlign : uint8_t { Top, Center, Bottom };
enum class DisplayKind { Text, Numeric, DateTime, Boolean };
enum class LineStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Double };

// One side of a frame.
struct FrameLine {
    double width = 1;  // pixels
    uint32_t color = 0;
    LineStyle style = LineStyle::Solid;
};

struct Frame {
    double width = 1;
    double shadow_width = 4;  // pixels
    int sides = 0;            // 1 left, 2 right, 4 top, 8 bottom
    uint32_t color = 0;
    uint32_t shadow_color = 0;
    bool shadow = false;
    FrameLine left, right, top, bottom;  // each side's own style, width and colour
};

enum class GradientStyle : uint8_t { Horizontal, Vertical, Elliptic, Rectangle, VertCenter, HorizCenter };

struct Gradient {
    uint32_t start = 0xFFFFFF, end = 0;
    GradientStyle style = GradientStyle::Horizontal;
    bool active = false;
};

enum class ViewKind { Memo, Line, Shape, Picture, Barcode, Barcode2D, CheckBox, Gradient, Subreport };
enum class ShapeKind : uint8_t { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond };
enum class StretchMode { DontStretch, ActualHeight, MaxHeight };
enum class ShiftMode { DontShift, Always, WhenOverlapped };
enum class BarcodeType { Code128, Code128A, Code128B, Code128C, Code39, EAN13, EAN8, UPCA, Interleaved2of5 };
enum class CheckStyle : uint8_t { Cross, Check, LineCross, Plus };
enum class UncheckStyle : uint8_t { Empty, Cross, LineCross, Minus };

// A condition under which a memo takes another look.
struct Highlight {
    std::string condition;  // an expression
    bool apply_font = true, apply_fill = true, apply_frame = false;
    bool visible = true;
    Font font;
    int64_t fill_color = -1;
    Frame frame;
};

struct View {
    ViewKind kind = ViewKind::Memo;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;  // pixels at 96 dpi, relative to the band
    std::string text;                                 // memos: text with [expressions]
    std::string data_set, data_field;                 // a memo bound to a field
    Font font;
    bool parent_font = true;
    std::string style;
    Frame frame;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool word_wrap = true;
    bool printable = true;
    int64_t fill_color = -1;  // -1: none
    Gradient gradient;        // a gradient fill, or the colours of a gradient object
    DisplayKind display_kind = DisplayKind::Text;
    std::string display_format;
    std::string decimal_separator;
    ShapeKind shape = ShapeKind::Rectangle;
    std::string picture;  // image bytes (PNG or JPEG)
    bool picture_stretched = true, picture_center = false, picture_keep_aspect = true;
    bool diagonal = false;
    // Memo layout.
    StretchMode stretch = StretchMode::DontStretch;
    ShiftMode shift = ShiftMode::Always;
    bool allow_html = false, hide_zeros = false, suppress_repeated = false;
    int rotation = 0;                                                 // 0, 90, 180 or 270
    double line_spacing = 2, gap_x = 2, gap_y = 1, char_spacing = 0;  // pixels
    std::vector<Highlight> highlights;
    // Bar codes, 2D codes and check boxes: the value comes from `expression`, else the field,
    // else `text`.
    std::string expression;
    BarcodeType barcode = BarcodeType::Code128;
    bool show_text = true, calc_checksum = false;
    double zoom = 1, wide_bar_ratio = 2;
    int qr_level = 0;      // 2D codes: 0 L, 1 M, 2 Q, 3 H
    int quiet_zone = 0;    // modules
    double module_px = 0;  // 0: the code fills the object
    bool checked = true;   // check boxes without a value
    uint32_t check_color = 0;
    CheckStyle check_style = CheckStyle::Cross;
    UncheckStyle uncheck_style = UncheckStyle::Empty;
    std::string subreport_page;  // subreports: the page they print
    // Subreports: their bands go into the band that holds them, which grows (or shrinks) to hold
    // them, instead of running on in the flow from where the object stands.
    bool print_on_parent = false;
    // Event handler names.
    std::string before_print, after_data, after_print;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    PageFooter,
    MasterData,
    DetailData,
    SubdetailData,
    GroupHeader,
    GroupFooter,
    Footer,
    Header,
    ReportSummary,
    Child,
    ColumnHeader,
    ColumnFooter
};

struct Band {
    BandKind kind = BandKind::MasterData;
    std::string name;
    double top = 0, height = 0, width = 0;
    std::string data_set;   // data bands
    int row_count = 0;      // data bands without a data set print this many rows
    std::string condition;  // group headers
    std::string child;      // the child band printed after this one
    bool stretched = false, allow_split = false, keep_together = false, keep_child = false;
    bool start_new_page = false, print_on_first_page = true, print_on_last_page = true;
    bool reprint_on_new_page = false, print_if_detail_empty = false, keep_header = false;
    bool print_child_if_invisible = false;
    int columns = 0;                          // data bands: rows across
    double column_width = 0, column_gap = 0;  // pixels
    std::string before_print, after_print;
    std::vector<View> views;
};

struct Page {
    std::string name;
    double paper_width = 210, paper_height = 297;  // millimetres
    double left_margin = 10, right_margin = 10, top_margin = 10, bottom_margin = 10;
    bool landscape = false;
    bool title_before_header = true, print_on_previous_page = false;
    int columns = 0;
    double column_width = 0;               // millimetres
    std::vector<double> column_positions;  // millimetres from the left margin
    std::vector<Band> bands;
};

// A database component of the template, which its queries may name as their connection.
struct Connection {
    std::string name;
    std::string database_name;        // as written; empty: the component names no database
    std::vector<std::string> params;  // "name=value" lines (user_name, password, lc_ctype, ...)
};

struct DataSet {
    std::string name;  // the name expressions use (UserName)
    std::string sql;
    bool has_own_database = false;
    // The template's database component the query names, when that component names a database;
    // otherwise the engine's own connection is used.
    std::optional<Connection> connection;
};

struct Variable {
    std::string name;   // a name beginning with a blank is a category heading
    std::string value;  // an expression
};

struct Style {
    std::string name;
    Font font;
    bool has_font = false;
    int64_t fill_color = -1;
    Frame frame;
    bool has_frame = false;
};

struct Template {
    std::string name;
    std::string script;
    std::string on_start_report;
    std::vector<DataSet> data_sets;
    std::vector<Variable> variables;
    std::vector<Style> styles;
    std::vector<Page> pages;
    // What could not be read, one entry per problem (an unknown kind once).
    std::vector<std::string> errors;
    // Something besides an unknown kind was refused (a value out of range, a limit reached): what
    // prints is not what the template says.
    bool refused = false;
    // The document itself could not be read (not XML, not a report, nested too deeply): there is
    // nothing to prepare, and preparing it fails instead of giving an empty document.
    bool unreadable = false;
};

// Reads a template document. A document that is not XML at all, or whose root is not a report,
// gives an empty template with an error entry.
Template ReadTemplate(std::string_view xml, const Limits& limits = {});

// Reads a numeric attribute as the designer writes it: with a point or a comma as the decimal
// separator. False for text that is not a finite number.
bool ParseDesignerNumber(std::string_view text, double& out);

// Styles given as a styles document (a configuration's common styles): the same "item" elements.
std::vector<Style> ReadStyles(std::string_view xml, std::vector<std::string>& errors);

}  // namespace orvix::report
