// A report template as the desktop report designer stores it (its XML document, the blobs of
// WYDRUKI): the subset printouts use. The reader never fails on content it does not know: an
// unknown kind is skipped and named in the error list; input beyond the limits is cut, never
// trusted. Texts are the program's Windows-1250 (the document is UTF-8).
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
};

struct Font {
    std::string name = "Arial";
    double height_px = 13;  // Windows font height in pixels at 96 dpi
    bool bold = false, italic = false, underline = false, strike = false;
    uint32_t color = 0;  // 0xBBGGRR
};

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Center, Bottom };
enum class DisplayKind { Text, Numeric, DateTime, Boolean };

struct Frame {
    int sides = 0;  // 1 left, 2 right, 4 top, 8 bottom
    double width = 1;
    uint32_t color = 0;
};

enum class ViewKind { Memo, Line, Shape, Picture };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond };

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
    DisplayKind display_kind = DisplayKind::Text;
    std::string display_format;
    std::string decimal_separator;
    ShapeKind shape = ShapeKind::Rectangle;
    std::string picture;  // image bytes (PNG or JPEG)
    bool diagonal = false;
    std::string before_print;  // event handler names
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    PageFooter,
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    Footer,
    Header,
    ReportSummary,
    Child
};

struct Band {
    BandKind kind = BandKind::MasterData;
    std::string name;
    double top = 0, height = 0, width = 0;
    std::string data_set;   // data bands
    int row_count = 0;      // data bands without a data set print this many rows
    std::string condition;  // group headers
    std::string before_print, after_print;
    std::vector<View> views;
};

struct Page {
    std::string name;
    double paper_width = 210, paper_height = 297;  // millimetres
    double left_margin = 10, right_margin = 10, top_margin = 10, bottom_margin = 10;
    bool landscape = false;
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
    // What could not be read, one entry per problem.
    std::vector<std::string> errors;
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
