// One preparation of one template (Report::Run): the state every step of it shares while a
// template becomes pages. Its steps live by concern: ReportScript.cpp (the script's objects and
// the compiled expressions), ReportAggregates.cpp (SUM, COUNT, ... of data bands),
// ReportSections.cpp (the page structure and the datasets run through it), ReportBands.cpp (the
// objects of one band laid out) and ReportPages.cpp (bands placed on pages, columns, breaks).
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/script/Engine.h"

namespace orvix::report {

namespace detail {

constexpr double kMmToPt = 72.0 / 25.4;
constexpr double kEps = 0.01;
// Stands for the page count until every page of the preparation exists.
constexpr std::string_view kTotalPagesMarker = "\x01TOTALPAGES\x01";
// [Page#] in a subreport printed on its parent band: its rows are laid out before the band
// knows the page each will land on.
constexpr std::string_view kPageMarker = "\x01PAGE\x01";

inline bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

inline bool IsDataBand(const Band& b) {
    return b.kind == BandKind::MasterData || b.kind == BandKind::DetailData || b.kind == BandKind::SubdetailData;
}

// Blanks of the designer's texts (Report.cpp); not the library's Trim.
std::string Trim(std::string_view s);

// A memo's text in lines `across` points wide (ReportBands.cpp).
void LayLines(PreparedItem& it, double across, bool wrap);

}  // namespace detail

// Named, not anonymous: Report::Run holds these.
namespace detail {

// The current row of a dataset as it was before its cursor moved on.
class RowCursor : public DataCursor {
public:
    std::vector<std::pair<std::string, orvix::Variant>> fields;
    bool Next() override { return false; }
    bool Field(std::string_view name, orvix::Variant& value) const override {
        for (const auto& [n, v] : fields)
            if (SameText(n, name)) {
                value = v;
                return true;
            }
        return false;
    }
    bool Row(std::vector<std::pair<std::string, orvix::Variant>>& out) const override {
        out = fields;
        return true;
    }
};

// The runtime state of a template object the script reaches by name.
struct ObjState {
    std::string name;
    const View* view = nullptr;
    const Band* band = nullptr;
    std::string text;
    bool text_changed = false;
    bool visible = true;
    std::string last_text;  // what the memo showed last time (repeated values suppressed)
    bool has_last = false;
};

struct ReportState {
    int* tag;
    bool* terminated;
    std::string name;
    bool visible = true;
};

// A data band with the bands that belong to it: its header and footer, the groups around it and
// the detail bands under it.
struct Section {
    const Band* data = nullptr;
    const Band* header = nullptr;
    const Band* footer = nullptr;
    std::vector<const Band*> groups;         // outermost first
    std::vector<const Band*> group_footers;  // [g] closes groups[g]; may be null
    std::deque<Section> details;
};

struct PageLayout {
    const Page* page = nullptr;
    const Band* title = nullptr;
    const Band* summary = nullptr;
    const Band* header = nullptr;
    const Band* footer = nullptr;
    const Band* column_header = nullptr;
    const Band* column_footer = nullptr;
    std::deque<Section> sections;
    bool subreport = false;  // printed only through a subreport object
};

// One aggregate call of a memo, and what it has summed so far.
struct Aggregate {
    std::string function;
    size_t expr = SIZE_MAX;  // compiled expression (not for COUNT)
    const Band* data_band = nullptr;
    int flags = 0;
    const Band* holder = nullptr;
    bool page_scope = false;  // in a page footer: the rows of each page
    double sum = 0;
    int64_t count = 0;
    orvix::Variant min, max;
    // Page footers: the values of rows on pages whose footer is still to come. A running total
    // keeps the pages already finished in sum, count, min and max.
    struct PageValue {
        size_t page = 0;
        uint64_t serial = 0;  // the placement that put the row there
        orvix::Variant value;
    };
    std::vector<PageValue> page_values;

    void Reset() {
        sum = 0;
        count = 0;
        min = max = orvix::Variant();
    }
    static bool Less(const orvix::Variant& a, const orvix::Variant& b) {
        if (a.IsString() || b.IsString()) return a.AsString() < b.AsString();
        return a.AsDouble() < b.AsDouble();
    }
    void Add(const orvix::Variant& v) {
        if (function == "COUNT") {
            ++count;
            return;
        }
        if (v.IsEmptyOrNull()) return;
        ++count;
        if (function == "SUM" || function == "AVG") {
            sum += v.AsDouble();
        } else {
            if (min.IsEmpty() || Less(v, min)) min = v;
            if (max.IsEmpty() || Less(max, v)) max = v;
        }
    }
    orvix::Variant Value() const {
        if (function == "COUNT") return orvix::Variant(static_cast<int64_t>(count));
        if (function == "SUM") return orvix::Variant(sum);
        if (function == "AVG") return orvix::Variant(count ? sum / static_cast<double>(count) : 0.0);
        const orvix::Variant& v = function == "MIN" ? min : max;
        return v.IsEmpty() ? orvix::Variant(0.0) : v;
    }
};

}  // namespace detail

using detail::Aggregate;
using detail::IsDataBand;
using detail::IsIdentChar;
using detail::kEps;
using detail::kMmToPt;
using detail::kPageMarker;
using detail::kTotalPagesMarker;
using detail::LayLines;
using detail::ObjState;
using detail::PageLayout;
using detail::ReportState;
using detail::RowCursor;
using detail::Section;
using detail::Trim;

// One preparation of one template.
struct Report::Run {
    Report& r;
    const Template& t;
    script::Engine& e;
    std::vector<std::string> data_set_names;
    std::vector<std::string> variable_names;
    std::vector<std::string> data_band_names;

    // Compiled expressions: every text is translated and compiled with the script, once.
    std::map<std::string, size_t> expr_index;  // translated expression -> compiled index
    std::vector<std::string> exprs;
    std::vector<std::string> expr_errors;
    struct Part {
        bool is_expression = false;
        std::string text;  // literal text, or the expression as written
        size_t index = 0;
        // An expression that only reads a field: its dataset (upper case) and field.
        std::string data_set, field;
    };
    std::map<const View*, std::vector<Part>> memo_parts;
    std::map<const View*, size_t> value_expr;  // bar codes and check boxes: Expression
    std::map<const Highlight*, size_t> highlight_expr;
    std::map<const Band*, size_t> condition_expr;          // group headers
    std::map<std::string, const Variable*> template_vars;  // upper-case name
    std::map<std::string, size_t> variable_expr;           // upper-case name -> compiled index
    std::set<std::string> evaluating;                      // variables being evaluated (cycles)
    orvix::Variant memo_value;                             // the memo's value for its highlights

    std::vector<Aggregate> aggregates;
    std::map<const Band*, std::vector<size_t>> aggregates_of_data;  // by data band
    std::map<const Band*, std::vector<size_t>> aggregates_held;     // by the band that shows them
    std::vector<std::pair<size_t, orvix::Variant>> pending_page_values;

    std::deque<ObjState> objects;
    std::map<const View*, ObjState*> view_state;
    std::map<const Band*, ObjState*> band_state;
    std::map<std::string, DataCursor*> cursors;  // upper-case data-set name -> current rows
    // The prepared pages outlive the template; each view's picture is copied once, and every
    // drawing of the view shares that copy.
    std::map<const std::string*, std::shared_ptr<const std::string>> pictures;
    // The looks each object's last items took: the next one shares one when it looks the same.
    std::unordered_map<const View*, std::vector<std::shared_ptr<ItemLook>>> looks;
    ReportState report_state;
    bool failed = false;
    bool stopped = false;

    std::deque<PageLayout> layouts;
    std::map<std::string, const PageLayout*> layout_by_name;  // upper-case page name
    std::map<std::string, const Band*> band_by_name;          // upper-case band name
    std::map<const Band*, const Band*> data_band_of;          // the data band a band belongs to

    // The page being filled.
    const PageLayout* layout = nullptr;
    PreparedPage* out = nullptr;
    size_t first_page = 0;
    double y = 0, bottom = 0, content_top = 0;
    const Band* page_footer = nullptr;  // the footer of the physical page
    const Band* column_footer = nullptr;
    // Subreports side by side: the pages an earlier one ran on to, up to this one, are taken
    // again by the next (SIZE_MAX: none); where the flow went on on each page after its headers.
    size_t revisit_last = SIZE_MAX;
    std::vector<double> flow_top;
    int line = 0;
    uint64_t serial = 0;  // placements so far
    // Page columns, subreports and band columns.
    std::vector<double> column_x{0};
    size_t column = 0;
    double column_top = -1, page_max_y = 0;
    double x_base = 0;
    int subreport_depth = 0, child_depth = 0;
    const Band* line_band = nullptr;
    int line_column = 0;
    double line_top = 0, line_height = 0;
    // Keeping bands together: the outermost block since its start.
    struct Keep {
        size_t page = 0, item = 0, column = 0;
        double y = 0;
        uint64_t serial = 0;
        bool moved = false;  // a block moves once: taller than a frame, it runs on over frames
    } keep;
    int keep_depth = 0;
    // Headers printed again on each new page while their data runs.
    struct Reprint {
        const Band* band = nullptr;
        uint64_t serial = 0;
        double x_base = 0;  // where its own report stands
    };
    std::vector<Reprint> reprint;
    // Headers from here on belong to the subreport running now; those before it, to the reports
    // around it.
    size_t reprint_base = 0;
    // Subreports side by side may come back to a page after it was left: its footer waits until
    // the last of them is done.
    struct DeferredFooter {
        size_t page = 0;
        const Band* footer = nullptr;  // none: the page shows no footer
        double y = 0;
    };
    int defer_footers = 0;
    std::vector<DeferredFooter> deferred_footers;
    // Subreports printed on their parent band are laid out on a page of their own first, whose
    // items then join the band; meanwhile the flow stands on `scratch_page` of the document.
    int scratch_depth = 0;
    PreparedPage* scratch_out = nullptr;
    size_t scratch_page = 0;
    // Page footers' values of rows printed there: by the item of the row (SIZE_MAX: none, at `y`).
    struct ScratchValue {
        size_t item = SIZE_MAX;
        double y = 0;
        size_t k = 0;
        orvix::Variant value;
    };
    std::vector<ScratchValue> scratch_values;

    struct Laid {
        const View* view = nullptr;
        ObjState* state = nullptr;
        PreparedItem item;
        double top = 0, height = 0;                // points from the band's top
        double design_top = 0, design_height = 0;  // as designed
        double left = 0;                           // points from the band's left edge
        bool stretches = false;
        // A subreport printed on its parent band: `placeholder` stands for its object while the
        // band stretches, and the items it printed name that placeholder as their `group`.
        bool placeholder = false;
        size_t group = SIZE_MAX;
        // Rows of such a subreport counted in page footers: they count on the page this object
        // lands on. A marker draws nothing and only carries the values of rows that printed
        // nothing (hidden rows, empty bands) from where they stood.
        std::vector<std::pair<size_t, orvix::Variant>> values;
        bool marker = false;
    };
    struct BandLayout {
        std::vector<Laid> views;
        std::vector<const View*> subreports;
        double height = 0;
        bool grown = false;  // a stretching object made it taller than designed
    };

    Run(Report& report, const Template& tmpl) : r(report), t(tmpl), e(*report.engine_) {}

    void Error(std::string text) {
        if (std::find(r.errors_.begin(), r.errors_.end(), text) == r.errors_.end())
            r.errors_.push_back(std::move(text));
    }
    void Fail(std::string text) {
        Error(std::move(text));
        failed = true;
    }

    // ---- script objects, expressions compiled and evaluated (ReportScript.cpp) ----

    size_t AddExpression(std::string_view raw);
    void Register();
    void AddObject(const std::string& name, const char* cls, const View* v, const Band* b);
    static std::string WithMemoValue(std::string_view cond);
    std::vector<Part> CompileText(const std::string& text, const Band& holder);
    bool Compile();
    bool Call(const std::string& handler, ObjState* sender);
    orvix::Variant EvaluateIndex(size_t index, std::string_view raw);
    bool ReadField(const Part& part);
    orvix::Variant Evaluate(std::string_view raw);
    orvix::Variant VariableValue(const std::string& name);

    // ---- aggregates (ReportAggregates.cpp) ----

    std::string WithAggregates(const std::string& raw, const Band& holder);
    orvix::Variant AggregateValue(const Aggregate& a);
    void FinishPageValues(size_t page);
    void AccumulateRow(const Band& data, bool visible);
    void AddPageValue(size_t k, orvix::Variant value, size_t item, double at_y);
    void ResetHeld(const Band& b);

    // ---- the page structure, the datasets run through it (ReportSections.cpp) ----

    const DataSet* FindDataSet(std::string_view name) const;
    void BuildLayouts();
    std::unique_ptr<DataCursor> OpenData(const std::string& name, const DataCursor* master);
    bool Next(DataCursor* cursor, int& fetched, int fixed_rows);
    void PrintSection(const Section& sec, DataCursor* parent, std::unique_ptr<DataCursor> opened = nullptr,
                      bool primed = false);
    void PrintBody(const PageLayout& l);
    void PrintReportPage(const PageLayout& l);

    // ---- one band's objects laid out (ReportBands.cpp) ----

    const Style* FindStyle(const std::string& name) const;
    std::string ValueText(const View& v, const orvix::Variant& value);
    std::string MemoText(const View& v, ObjState* s);
    orvix::Variant ObjectValue(const View& v, ObjState* s, bool& has);
    BandLayout LayoutBand(const Band& b);
    static void SetFrame(const View& v, PreparedItem& it, const Frame& f);
    void LayoutPicture(const View& v, ItemExtra& x);
    void LayoutOnParent(const View& v, BandLayout& lay);
    const PageLayout* FindSubreport(const View& v);
    bool LayoutMemo(const View& v, ObjState* s, Laid& l);
    void LayoutBarcode(const View& v, ObjState* s, PreparedItem& it);
    void LayoutMatrix(const View& v, ObjState* s, PreparedItem& it);
    void Stretch(const Band& b, BandLayout& lay);

    // ---- bands placed on pages (ReportPages.cpp) ----

    bool AtFrameTop() const {
        double top = (column_x.size() > 1 && column_top >= 0) ? column_top : content_top;
        return y <= top + kEps;
    }
    bool FirstPage() const { return r.prepared_.pages.size() == first_page + 1; }
    void CloseLine() { line_band = nullptr; }
    size_t PageIndex() const {
        return scratch_depth > 0 ? scratch_page : static_cast<size_t>(out - r.prepared_.pages.data());
    }
    // The page being filled, or the last one between pages.
    size_t CurrentPage() const {
        if (out) return PageIndex();
        return r.prepared_.pages.empty() ? 0 : r.prepared_.pages.size() - 1;
    }
    void EndKeep() {
        if (keep_depth > 0) --keep_depth;
    }
    void PushReprint(const Band* b) { reprint.push_back({b, serial, x_base}); }
    bool NewPhysicalPage(bool with_header = true);
    void PrintPageHeader();
    void PrintColumnFooter();
    void EndPhysicalPage(bool last);
    void PrintDeferredFooters();
    void MarkFlowTop();
    bool TakeNextPage();
    void BreakPage(bool column_band);
    void ForceNewPage();
    void BeginKeep();
    void PopReprint(const Band* b);
    void ReprintHeaders(uint64_t before, size_t from, size_t to);
    double ItemX(double left, bool column_band, double dx) const;
    void MakeRoom(size_t more, double band_top);
    void Emit(std::vector<Laid>& views, double top, double dx, bool column_band, bool flow = true);
    void ShowNoBreak(const Band& b, bool column_band);
    static void Clip(BandLayout& lay, double h);
    void AfterPrint(const Band& b, const BandLayout& lay, ObjState* s);
    bool ShowBand(const Band& b, bool data_row = false);
    void ShowChild(const Band& b);
    void Place(const Band& b, BandLayout& lay, bool column_band);
    void PlaceSplit(const Band& b, BandLayout& lay, bool column_band);
    void PlaceSubreports(const BandLayout& lay, double band_top, bool column_band);
    void ReplaceTotalPages(size_t from);
    static void ReplaceMarker(PreparedItem& it, std::string_view marker, const std::string& value);
};

}  // namespace orvix::report
