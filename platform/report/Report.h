// The report engine: prepares a template (its script, events, bands and [expressions]) into pages
// of positioned items, which a renderer (PdfWriter.h) draws. One Report owns one script engine;
// the printout engine makes one per run and prepares several templates into one document.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/Template.h"
#include "platform/report/TextLayout.h"
#include "platform/rtl/Variant.h"
#include "platform/script/Engine.h"

namespace orvix::report {

// Rows of one dataset of a template, read forward.
class DataCursor {
public:
    virtual ~DataCursor() = default;
    // Moves to the next row (the first on the first call); false past the end.
    virtual bool Next() = 0;
    // The current row's value of a field (any case); false when the dataset has no such field.
    virtual bool Field(std::string_view name, orvix::Variant& value) const = 0;
    // Every field of the current row, for the bands that show a row after the cursor has left it
    // (group footers, footers); false when the cursor cannot tell its fields.
    virtual bool Row(std::vector<std::pair<std::string, orvix::Variant>>& fields) const {
        (void)fields;
        return false;
    }
};

// Opens a template's dataset. A detail dataset gets its parameters from the current row of its
// master (`master`, null for others) by name. Raises the house exception on a database error.
class DataProvider {
public:
    virtual ~DataProvider() = default;
    virtual std::unique_ptr<DataCursor> Open(const DataSet& data_set, const DataCursor* master) = 0;
};

// Opens a dataset the host hands to the report under a name of its own (not a template query).
using DataSetFactory = std::function<std::unique_ptr<DataCursor>()>;

// The modules of a 2D code, row by row (true = dark), for a text and error correction level
// (0 L, 1 M, 2 Q, 3 H). Raises the house exception when the text does not fit.
using MatrixEncoder = std::function<std::vector<std::vector<bool>>(std::string_view text, int level)>;

enum class ItemKind : uint8_t { Memo, Line, Shape, Picture, Barcode, Matrix, CheckBox, Gradient };

// What only some items need: a frame with sides or a shadow (or any frame of a line or shape),
// a gradient, a picture, a code's modules, a check box. A page holds thousands of memos that need
// none of it, so it stays out of line.
struct ItemExtra {
    Frame frame;
    Gradient gradient;
    // Pictures.
    std::shared_ptr<const std::string> picture;
    bool picture_stretched = true, picture_center = false, picture_keep_aspect = true;
    // Bar codes: element widths in modules (bar first) and the module width in points; 2D codes:
    // the modules row by row, `matrix_side` to a row.
    std::vector<float> bars;
    double module = 0.75;
    std::vector<uint8_t> matrix;
    int matrix_side = 0;
    // Check boxes.
    bool checked = false;
    uint32_t check_color = 0;
    CheckStyle check_style = CheckStyle::Cross;
    UncheckStyle uncheck_style = UncheckStyle::Empty;
};

// What the items one object prints have alike: its name, font, fill and text metrics. A list
// prints thousands of items of a few objects, and the items of one object share one look.
struct ItemLook {
    std::string name;
    Font font;
    int64_t fill_color = -1;
    int rotation = 0;
    // Memos: the text's distance from the sides and top, and the line height, in points.
    double gap_x = 1.5, gap_y = 0.75, line_height = 0, char_spacing = 0;

    bool operator==(const ItemLook&) const = default;
};

// One thing drawn on a prepared page; coordinates in points from the page's top left corner.
struct PreparedItem {
    ItemKind kind = ItemKind::Memo;
    ShapeKind shape = ShapeKind::Rectangle;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool word_wrap : 1 = true;
    bool html : 1 = false;  // memos: the text's HTML tags make its looks
    bool printable : 1 = true;
    bool diagonal : 1 = false;
    // Memos: a plain memo whose text is one line keeps no `lines`; it is drawn as its text in its
    // font (most items of a list are such).
    bool one_line : 1 = false;
    double x = 0, y = 0, w = 0, h = 0;
    std::string text;  // Windows-1250; memos: the whole text, bar codes: the line under the bars
    // Memos: the lines as laid out (none when `one_line`).
    std::vector<TextLine> lines;

    PreparedItem() = default;
    PreparedItem(PreparedItem&&) noexcept = default;
    PreparedItem& operator=(PreparedItem&&) noexcept = default;
    PreparedItem(const PreparedItem& o);
    PreparedItem& operator=(const PreparedItem& o);
    ~PreparedItem() = default;

    size_t LineCount() const { return one_line ? 1 : lines.size(); }

    const ItemLook& Look() const { return look_ ? *look_ : DefaultLook(); }
    static const ItemLook& DefaultLook();
    // The item's own look to change (a copy when it shares one).
    ItemLook& MutableLook();
    // Takes one of `recent` (the looks an object's last items took) that equals its own; otherwise
    // its own joins them, for the next items to take.
    void ShareLook(std::vector<std::shared_ptr<ItemLook>>& recent);

    // The item's extra parts; the defaults (no frame, gradient, picture or code) when it has none.
    const ItemExtra& Extra() const;
    ItemExtra& MutableExtra();
    bool HasExtra() const { return extra_ != nullptr; }

private:
    std::shared_ptr<ItemLook> look_;
    std::unique_ptr<ItemExtra> extra_;
};

struct PreparedPage {
    double width = 595.28, height = 841.89;  // points
    bool landscape = false;
    std::vector<PreparedItem> items;
};

struct PreparedReport {
    std::string name;
    std::vector<PreparedPage> pages;
};

class Report {
public:
    // `register_host` adds the host's variables, constants and functions to the engine before each
    // template's script is compiled (the script API module, the function library).
    explicit Report(DataProvider* data, std::function<void(script::Engine&)> register_host = nullptr);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void SetLimits(const Limits& limits) { limits_ = limits; }
    // Report variables (by name, as "<name>" in expressions); a value is the variable's value
    // itself. It takes the place of a template's variable of the same name.
    void SetVariable(const std::string& name, const orvix::Variant& value);
    // A category heading of the variable list (its name begins with a blank); the variables set
    // after it belong to it.
    void AddCategory(const std::string& name);
    void ClearVariables();
    // The variable list in its order, category headings included (their names begin with a blank).
    std::vector<std::string> VariableNames() const;
    // Called each time a template's script has compiled (the host's timing trace).
    void SetAfterScriptCompile(std::function<void()> fn) { after_compile_ = std::move(fn); }
    // Styles of the configuration that replace the template's own of the same name.
    void SetStyles(std::vector<Style> styles) { extra_styles_ = std::move(styles); }
    // A dataset of the host's that the templates name as `name`; none when the factory is empty.
    void SetDataSet(const std::string& name, DataSetFactory factory);
    // How 2D codes are encoded; without an encoder a 2D code object is an error entry.
    void SetMatrixEncoder(MatrixEncoder encoder) { matrix_encoder_ = std::move(encoder); }

    // Clears the prepared pages (the start of a new document).
    void Clear();
    // Prepares one template, appending its pages to those already prepared. False when it failed:
    // then Errors() tells why (empty when the script stopped the report). Entries about skipped
    // content stay in Errors() even when the preparation succeeded.
    bool Prepare(const Template& t);
    const std::vector<std::string>& Errors() const { return errors_; }
    // A template prepared since Clear() had content refused (Template::refused).
    bool ContentRefused() const { return refused_; }
    std::string ErrorText() const;

    PreparedReport& Prepared() { return prepared_; }
    const PreparedReport& Prepared() const { return prepared_; }
    bool Terminated() const { return terminated_; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    script::Engine& Engine() {
        engine_untouched_ = false;
        return *engine_;
    }

private:
    struct Run;
    DataProvider* data_;
    std::function<void(script::Engine&)> register_host_;
    std::function<void()> after_compile_;
    std::unique_ptr<script::Engine> engine_;
    // Nothing has used the engine since it was made: the first preparation need not clear it.
    bool engine_untouched_ = true;
    Limits limits_;
    std::map<std::string, orvix::Variant> variables_;
    std::vector<std::string> variable_order_;
    std::vector<Style> extra_styles_;
    std::map<std::string, DataSetFactory> data_sets_;  // upper-case name
    MatrixEncoder matrix_encoder_;
    std::vector<std::string> errors_;
    bool refused_ = false;
    PreparedReport prepared_;
    bool terminated_ = false;
    int tag_ = 0;
};

// The text of a value in a memo: the display format applied (numbers through Format or FormatFloat,
// dates through FormatDateTime), else the value's own text; Null and Empty give "".
std::string DisplayText(const orvix::Variant& value, DisplayKind kind, std::string_view format,
                        std::string_view decimal_separator);

// Splits memo text into literal parts and "[expression]" parts (brackets nest; apostrophe strings
// inside an expression may hold brackets). Expressions come back as written.
struct TextPart {
    bool is_expression = false;
    std::string text;
};
std::vector<TextPart> SplitMemoText(std::string_view text);

// Rewrites an expression of the designer's syntax into the script language: "<Data."FIELD">" and
// "Data."FIELD"" become field reads, "<Variable>" a report variable, "Page#", "TotalPages#" and
// "Line#" the report's counters. data_sets and variables are the names the template knows.
// whole_text: a script's text (comments kept as they are), where a bare variable name stays a name.
std::string TranslateExpression(std::string_view expr, const std::vector<std::string>& data_sets,
                                const std::vector<std::string>& variables, bool whole_text = false);

// An aggregate call of an expression: SUM, AVG, MIN, MAX (an expression, then optionally a data
// band and flags) or COUNT (optionally a data band and flags).
struct AggregateCall {
    size_t begin = 0, end = 0;  // the call's place in the expression
    std::string function;       // upper case
    std::string expression;     // empty for COUNT
    std::string band;           // empty: the band's own data band
    int flags = 0;              // 1 rows of invisible bands count too, 2 a running total
};
// The aggregate calls of an expression, in order, outside string literals. MIN and MAX count
// only with one argument or a data band (a name in `bands`) as the second, so that the script's
// two-number Min and Max stay theirs.
std::vector<AggregateCall> FindAggregates(std::string_view expr, const std::vector<std::string>& bands);

}  // namespace orvix::report
