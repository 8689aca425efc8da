// The report engine: prepares a template (its script, events, bands and [expressions]) into pages
// of positioned items, which a renderer (PdfWriter.h) draws. One Report owns one script engine;
// the printout engine makes one per run and prepares several templates into one document.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Template.h"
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
};

// Opens a template's dataset. A detail dataset gets its parameters from the current row of its
// master (`master`, null for others) by name. Raises the house exception on a database error.
class DataProvider {
public:
    virtual ~DataProvider() = default;
    virtual std::unique_ptr<DataCursor> Open(const DataSet& data_set, const DataCursor* master) = 0;
};

// One thing drawn on a prepared page; coordinates in points from the page's top left corner.
struct PreparedItem {
    ViewKind kind = ViewKind::Memo;
    ShapeKind shape = ShapeKind::Rectangle;
    std::string name;
    double x = 0, y = 0, w = 0, h = 0;
    std::string text;  // Windows-1250
    Font font;
    Frame frame;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool word_wrap = true;
    bool printable = true;
    bool diagonal = false;
    int64_t fill_color = -1;
    std::shared_ptr<const std::string> picture;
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
    // Report variables (by name, as "<name>" in expressions); a value is the variable's value itself.
    void SetVariable(const std::string& name, const orvix::Variant& value);
    void ClearVariables() { variables_.clear(); }
    // Called each time a template's script has compiled (the host's timing trace).
    void SetAfterScriptCompile(std::function<void()> fn) { after_compile_ = std::move(fn); }
    // Styles of the configuration that replace the template's own of the same name.
    void SetStyles(std::vector<Style> styles) { extra_styles_ = std::move(styles); }

    // Clears the prepared pages (the start of a new document).
    void Clear();
    // Prepares one template, appending its pages to those already prepared. False when it failed:
    // then Errors() tells why (empty when the script stopped the report). Entries about skipped
    // content stay in Errors() even when the preparation succeeded.
    bool Prepare(const Template& t);
    const std::vector<std::string>& Errors() const { return errors_; }
    std::string ErrorText() const;

    PreparedReport& Prepared() { return prepared_; }
    const PreparedReport& Prepared() const { return prepared_; }
    bool Terminated() const { return terminated_; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    script::Engine& Engine() { return *engine_; }

private:
    struct Run;
    DataProvider* data_;
    std::function<void(script::Engine&)> register_host_;
    std::function<void()> after_compile_;
    std::unique_ptr<script::Engine> engine_;
    Limits limits_;
    std::map<std::string, orvix::Variant> variables_;
    std::vector<Style> extra_styles_;
    std::vector<std::string> errors_;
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
                                const std::map<std::string, orvix::Variant>& variables, bool whole_text = false);

}  // namespace orvix::report
