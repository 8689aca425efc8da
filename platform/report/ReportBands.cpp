// One band of a preparation laid out: its objects with their texts, values, styles, codes and
// pictures, subreports printed on it, and memos stretched to their text.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/report/Barcode.h"
#include "platform/report/ReportRun.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

// A value as a check box reads it.
bool Truth(const orvix::Variant& v) {
    // Null and Empty count as unchecked, so a missing value does not reach the number conversion
    // below.
    if (v.IsEmptyOrNull()) return false;
    if (v.IsString()) {
        // Case and surrounding blanks do not matter, so " tak " is checked. Only the listed words
        // count for text: the string "2" is unchecked, while the number 2 is checked.
        std::string s = UpperCase(Trim(v.AsString()));
        return s == "1" || s == "T" || s == "TRUE" || s == "Y" || s == "TAK" || s == "-1";
    }
    try {
        return v.AsDouble() != 0;
    } catch (const orvix::Exception&) {
        // error-policy: a value that is no number is an unchecked box, as the designer shows it.
        return false;
    }
}

}  // namespace

namespace detail {

// A memo's text in lines `across` points wide. A plain text that stays one line keeps none: the
// writer draws the text itself, and the report saves a line and a run per item.
void LayLines(PreparedItem& it, double across, bool wrap) {
    const ItemLook& look = it.Look();
    // Text with HTML tags goes through ParseRuns however short it is, because the one-line form
    // draws the text as it stands in a single font.
    it.one_line = !it.html && FitsOneLine(it.text, look.font, 0, across, look.char_spacing, wrap);
    // Lines left from an earlier layout have to go, or they would stay beside a one_line flag that
    // says there are none.
    if (it.one_line)
        it.lines.clear();
    else
        it.lines = BreakLines(ParseRuns(it.text, look.font, it.html), across, look.char_spacing, wrap);
}

}  // namespace detail

// Looks through the configuration's styles first, so that they win over the template's own. Names
// are compared with their case, the first match counts, and the result points into those lists, so
// it holds only while they stay unchanged.
const Style* Report::Run::FindStyle(const std::string& name) const {
    for (const auto& s : r.extra_styles_)
        if (s.name == name) return &s;
    for (const auto& s : t.styles)
        if (s.name == name) return &s;
    return nullptr;
}

// The text a value prints as. With hide_zeros a numeric 0 gives an empty text before any format is
// applied; a value the format cannot take is reported through Fail and also prints as empty.
std::string Report::Run::ValueText(const View& v, const orvix::Variant& value) {
    if (v.hide_zeros && value.IsNumeric() && value.AsDouble() == 0) return {};
    try {
        return DisplayText(value, v.display_kind, v.display_format, v.decimal_separator);
    } catch (const orvix::Exception& ex) {
        Fail(std::string("Błąd formatu wartości w "_w) + v.name + ": " + ex.Message());
        return {};
    }
}

// The text of a memo (or of a code's data) with its expressions' values; memo_value is the
// value of the last expression.
std::string Report::Run::MemoText(const View& v, ObjState* s) {
    // Cleared first, so that a memo without expressions does not leave the value of the memo
    // before it.
    memo_value = orvix::Variant();
    // A text changed at run time no longer matches the parts split in advance from v.text, so it
    // takes the slower path at the end.
    bool changed = s && s->text_changed;
    const std::string& text = changed ? s->text : v.text;
    // The bound field is read only when the memo has no text of its own; any text, even a plain
    // literal, takes precedence.
    if (text.empty() && !v.data_field.empty()) {
        auto it = cursors.find(UpperCase(v.data_set));
        if (it != cursors.end() && it->second && it->second->Field(v.data_field, memo_value))
            return ValueText(v, memo_value);
        Fail("Nie znaleziono pola \"" + v.data_field + "\" w zbiorze \"" + v.data_set + "\"");
        return {};
    }
    std::string out;
    auto parts = memo_parts.find(&v);
    if (!changed && parts != memo_parts.end()) {
        for (const auto& part : parts->second) {
            if (!part.is_expression) {
                out += part.text;
                continue;
            }
            // A part that ReadField does not handle is evaluated through its index; part.text goes
            // along as the expression's wording.
            if (!ReadField(part)) memo_value = EvaluateIndex(part.index, part.text);
            if (out.empty())
                out = ValueText(v, memo_value);
            else
                out += ValueText(v, memo_value);
        }
        return out;
    }
    // No prepared parts fit this text, so it is split here and its expressions are evaluated from
    // their source each time.
    for (const auto& part : SplitMemoText(text)) {
        if (!part.is_expression) {
            out += part.text;
            continue;
        }
        memo_value = Evaluate(part.text);
        out += ValueText(v, memo_value);
    }
    return out;
}

// The value of a bar code or check box: its expression, else its field, else its text.
orvix::Variant Report::Run::ObjectValue(const View& v, ObjState* s, bool& has) {
    // `has` turns false only for a check box with neither expression nor field; the caller then
    // uses the designed state instead of the returned empty value.
    has = true;
    if (auto it = value_expr.find(&v); it != value_expr.end()) return EvaluateIndex(it->second, v.expression);
    if (!v.data_field.empty()) {
        orvix::Variant value;
        auto it = cursors.find(UpperCase(v.data_set));
        if (it != cursors.end() && it->second && it->second->Field(v.data_field, value)) return value;
        Fail("Nie znaleziono pola \"" + v.data_field + "\" w zbiorze \"" + v.data_set + "\"");
        return {};
    }
    if (v.kind == ViewKind::CheckBox) {
        has = false;
        return {};
    }
    // Other kinds fall back to their text with its expressions filled in, so a code may mix
    // literals and values, as in "A-[expression]".
    return orvix::Variant(MemoText(v, s));
}

// Builds the band's items with tops counted from the band's own top; nothing is put on a page
// here. When the script stops the report, the layout comes back incomplete, so callers have to
// check `stopped` before using it.
Report::Run::BandLayout Report::Run::LayoutBand(const Band& b) {
    BandLayout lay;
    lay.height = b.height * kPxToPt;
    lay.views.reserve(b.views.size());
    for (const auto& v : b.views) {
        if (stopped) return lay;
        // An object without a state has no run-time changes: it is visible, and its event handlers
        // are not called.
        auto state = view_state.find(&v);
        ObjState* s = state == view_state.end() ? nullptr : state->second;
        // Runs before visibility is tested, so that the handler can still hide or show the object
        // for this row.
        if (s && !v.before_print.empty() && !Call(v.before_print, s)) return lay;
        if (s && !s->visible) continue;
        if (v.kind == ViewKind::Subreport) {
            // A subreport printed on its parent becomes items of this band at once; the others are
            // only listed for the code that places the band.
            if (v.print_on_parent)
                LayoutOnParent(v, lay);
            else
                lay.subreports.push_back(&v);
            if (stopped) return lay;
            continue;
        }
        Laid l;
        l.view = &v;
        l.state = s;
        l.left = v.left * kPxToPt;
        // The designed top and height stay beside the current ones because Stretch measures growth
        // and shifts against them.
        l.design_top = l.top = v.top * kPxToPt;
        l.design_height = l.height = v.height * kPxToPt;
        PreparedItem& it = l.item;
        ItemLook& look = it.MutableLook();
        look.name = v.name;
        it.w = v.width * kPxToPt;
        look.font = v.font;
        look.fill_color = v.fill_color;
        if (v.gradient.active || v.kind == ViewKind::Gradient) it.MutableExtra().gradient = v.gradient;
        const Frame* frame = &v.frame;
        if (!v.style.empty())
            if (const Style* st = FindStyle(v.style)) {
                // A style replaces only the parts it defines. A negative fill colour in the style
                // leaves the object's own fill in place.
                if (st->has_font) look.font = st->font;
                if (st->fill_color >= 0) look.fill_color = st->fill_color;
                if (st->has_frame) frame = &st->frame;
            }
        // Has to follow the gradient and the style: the style picks the frame, and SetFrame looks
        // at whether the item already has extra parts.
        SetFrame(v, it, *frame);
        it.shape = v.shape;
        it.halign = v.halign;
        it.valign = v.valign;
        it.word_wrap = v.word_wrap;
        it.printable = v.printable;
        it.diagonal = v.diagonal;
        look.rotation = v.rotation;
        bool keep = true;
        switch (v.kind) {
            case ViewKind::Memo:
                keep = LayoutMemo(v, s, l);
                break;
            case ViewKind::Line:
                it.kind = ItemKind::Line;
                break;
            case ViewKind::Shape:
                it.kind = ItemKind::Shape;
                break;
            case ViewKind::Gradient:
                it.kind = ItemKind::Gradient;
                break;
            case ViewKind::Picture:
                it.kind = ItemKind::Picture;
                LayoutPicture(v, it.MutableExtra());
                break;
            case ViewKind::Barcode:
                LayoutBarcode(v, s, it);
                break;
            case ViewKind::Barcode2D:
                LayoutMatrix(v, s, it);
                break;
            case ViewKind::CheckBox: {
                it.kind = ItemKind::CheckBox;
                bool has = false;
                orvix::Variant value = ObjectValue(v, s, has);
                ItemExtra& x = it.MutableExtra();
                x.checked = has ? Truth(value) : v.checked;
                x.check_color = v.check_color;
                x.check_style = v.check_style;
                x.uncheck_style = v.uncheck_style;
                break;
            }
            case ViewKind::Subreport:
                break;
        }
        if (stopped) return lay;
        // Called once the object's value is known, and also for a memo that a highlight has
        // hidden, since `keep` is tested only afterwards.
        if (s && !v.after_data.empty() && !Call(v.after_data, s)) return lay;
        if (!keep) continue;
        // Shared only now that the font, fill and metrics are settled; an earlier sharing would
        // make the later changes copy the look again.
        it.ShareLook(looks[&v]);
        lay.views.push_back(std::move(l));
    }
    bool on_parent = std::any_of(lay.views.begin(), lay.views.end(), [](const Laid& l) { return l.placeholder; });
    // A band that does not stretch still needs this when a subreport was printed on it, because
    // the subreport's printed height may differ from its designed one.
    if (b.stretched || on_parent) Stretch(b, lay);
    // Placeholders may go only after Stretch, which uses `group` as an index into lay.views. Once
    // they are erased the positions move, so `group` no longer serves as an index.
    if (on_parent)
        lay.views.erase(std::remove_if(lay.views.begin(), lay.views.end(), [](const Laid& l) { return l.placeholder; }),
                        lay.views.end());
    return lay;
}

// A frame is kept only where it is drawn: lines and shapes always use its colour and width,
// other objects its sides and shadow.
void Report::Run::SetFrame(const View& v, PreparedItem& it, const Frame& f) {
    // Lines and shapes count as drawn even without sides, since the frame holds their colour and
    // width.
    bool drawn = v.kind == ViewKind::Line || v.kind == ViewKind::Shape || f.sides || f.shadow;
    // An item that already has extra parts takes the frame even when nothing of it is drawn, so
    // that a highlight's empty frame replaces one set earlier by the object or its style.
    if (drawn || it.HasExtra()) it.MutableExtra().frame = f;
}

void Report::Run::LayoutPicture(const View& v, ItemExtra& x) {
    x.picture_stretched = v.picture_stretched;
    x.picture_center = v.picture_center;
    x.picture_keep_aspect = v.picture_keep_aspect;
    if (v.picture.empty()) return;
    // Keyed by the address of the template's picture, so the bytes are copied once and shared by
    // each item printed from it.
    auto& copy = pictures[&v.picture];
    if (!copy) copy = std::make_shared<const std::string>(v.picture);
    x.picture = copy;
}

// A subreport printed on its parent band: its page is printed on a page of its own, as tall
// as it needs, whose items join the band below the subreport's top, beside its left.
void Report::Run::LayoutOnParent(const View& v, BandLayout& lay) {
    const PageLayout* sub = FindSubreport(v);
    if (!sub) return;
    PreparedPage scratch;
    scratch.width = out ? out->width : 0;
    // With no lower edge the subreport does not run out of page, so its whole content lands on
    // this one scratch page.
    scratch.height = std::numeric_limits<double>::infinity();
    // The flow of the page being filled, kept while the subreport prints.
    PreparedPage* saved_out = out;
    PreparedPage* saved_scratch = scratch_out;
    size_t saved_page = scratch_page, saved_revisit = revisit_last;
    double saved_y = y, saved_bottom = bottom, saved_top = content_top, saved_x = x_base, saved_column_top = column_top,
           saved_max = page_max_y;
    std::vector<double> saved_columns = column_x;
    size_t saved_column = column;
    const Band* saved_line = line_band;
    // The parent band's own row waits for the band's placing; the subreport's rows wait for
    // their items' pages.
    std::vector<std::pair<size_t, orvix::Variant>> saved_pending = std::move(pending_page_values);
    // The lists are moved away and then cleared, because a moved-from vector is not guaranteed to
    // be empty.
    std::vector<ScratchValue> saved_values = std::move(scratch_values);
    pending_page_values.clear();
    scratch_values.clear();
    // Taken before `out` is redirected, while the page being filled is still the parent's.
    scratch_page = CurrentPage();
    scratch_out = out = &scratch;
    // While this is above zero, AddPageValue collects rows in scratch_values instead of assigning
    // them to a page.
    ++scratch_depth;
    y = content_top = page_max_y = 0;
    bottom = std::numeric_limits<double>::infinity();
    // Takes the page's left margin off, because the items' x is added to the subreport's own left
    // edge below.
    x_base = -layout->page->left_margin * kMmToPt;
    column_x = {0};
    column = 0;
    column_top = -1;
    line_band = nullptr;
    revisit_last = SIZE_MAX;
    // Counted around the nested printing so that FindSubreport can refuse subreports that contain
    // each other without end.
    ++subreport_depth;
    PrintBody(*sub);
    --subreport_depth;
    // Done while `out` is still the scratch page and before y and page_max_y are read for the
    // content's height.
    CloseLine();
    double content = std::max(y, page_max_y);
    // The parent's flow is restored before `stopped` is tested, so that a stopped report does not
    // keep pointing at the local scratch page.
    --scratch_depth;
    out = saved_out;
    scratch_out = saved_scratch;
    scratch_page = saved_page;
    revisit_last = saved_revisit;
    y = saved_y;
    bottom = saved_bottom;
    content_top = saved_top;
    x_base = saved_x;
    column_top = saved_column_top;
    page_max_y = saved_max;
    column_x = std::move(saved_columns);
    column = saved_column;
    line_band = saved_line;
    // The subreport's rows are taken out before the outer list returns to its place, which keeps
    // nested subreports apart.
    std::vector<ScratchValue> values = std::move(scratch_values);
    scratch_values = std::move(saved_values);
    for (auto& pv : pending_page_values) saved_pending.push_back(std::move(pv));
    pending_page_values = std::move(saved_pending);
    if (stopped) return;
    // The placeholder stands for the whole subreport in Stretch: its height is the printed one and
    // its design_height the designed one, so their difference moves the objects below.
    Laid holder;
    holder.view = &v;
    holder.placeholder = true;
    holder.left = v.left * kPxToPt;
    holder.design_top = holder.top = v.top * kPxToPt;
    holder.design_height = v.height * kPxToPt;
    holder.height = content;
    size_t group = lay.views.size();
    lay.views.push_back(std::move(holder));
    for (auto& item : scratch.items) {
        Laid l;
        l.view = &v;
        l.group = group;
        l.left = v.left * kPxToPt + item.x;
        l.design_top = l.top = v.top * kPxToPt + item.y;
        l.design_height = l.height = item.h;
        l.item = std::move(item);
        lay.views.push_back(std::move(l));
    }
    // Scratch items were added right behind the placeholder in their order, so item n is at group
    // + 1 + n: with the placeholder at 4, item 2 is at 7. The items were moved from but not
    // removed, so the size still bounds the index.
    for (auto& sv : values) {
        if (sv.item < scratch.items.size()) {
            lay.views[group + 1 + sv.item].values.push_back({sv.k, std::move(sv.value)});
            continue;
        }
        // A row without an item, such as an invisible one, travels as an empty marker at the
        // height where it stood, so its value is still placed with the band.
        Laid m;
        m.view = &v;
        m.group = group;
        m.marker = true;
        m.design_top = m.top = v.top * kPxToPt + sv.y;
        m.values.push_back({sv.k, std::move(sv.value)});
        lay.views.push_back(std::move(m));
    }
}

const PageLayout* Report::Run::FindSubreport(const View& v) {
    auto it = layout_by_name.find(UpperCase(v.subreport_page));
    if (it == layout_by_name.end()) {
        Error("Nie znaleziono strony \"" + v.subreport_page + "\" podraportu " + v.name);
        return nullptr;
    }
    // The depth is compared before it is raised: with a limit of 1 a subreport prints, but one
    // inside it is refused.
    if (subreport_depth >= r.limits_.max_subreport_depth) {
        Error("Podraport " + v.name + std::string(" jest zagnieżdżony zbyt głęboko"_w));
        return nullptr;
    }
    return it->second;
}

// Returns false when the memo is not to be printed, either because a matching highlight hides it
// or because the script stopped the report.
bool Report::Run::LayoutMemo(const View& v, ObjState* s, Laid& l) {
    PreparedItem& it = l.item;
    it.kind = ItemKind::Memo;
    std::string text = MemoText(v, s);
    // Matching highlights are applied in order, so a later one overrides the font, fill or frame
    // of an earlier one.
    for (const auto& h : v.highlights) {
        auto at = highlight_expr.find(&h);
        if (at == highlight_expr.end()) continue;
        orvix::Variant c = EvaluateIndex(at->second, h.condition);
        if (stopped) return false;
        if (!Truth(c)) continue;
        // Leaves before the repeat check, so the text of a hidden memo is not remembered as the
        // last one.
        if (!h.visible) return false;
        if (h.apply_font) it.MutableLook().font = h.font;
        if (h.apply_fill) it.MutableLook().fill_color = h.fill_color;
        if (h.apply_frame) SetFrame(v, it, h.frame);
    }
    // Compared with the previous row's full text, not with what was printed: A, A, A, B prints A,
    // blank, blank, B.
    if (v.suppress_repeated && s) {
        bool repeated = s->has_last && s->last_text == text;
        s->last_text = text;
        s->has_last = true;
        if (repeated) text.clear();
    }
    it.text = std::move(text);
    ItemLook& look = it.MutableLook();
    look.gap_x = v.gap_x * kPxToPt;
    look.gap_y = v.gap_y * kPxToPt;
    look.char_spacing = v.char_spacing * kPxToPt;
    // Computed after the highlights, since one of them may have changed the font.
    look.line_height = LineHeight(look.font, v.line_spacing * kPxToPt);
    bool sideways = v.rotation == 90 || v.rotation == 270;
    // Text turned by 90 or 270 degrees runs along the object's height, so that is its line length.
    // A height of 100 points with a gap of 1.5 leaves 97.
    double across = (sideways ? l.design_height : it.w) - 2 * look.gap_x;
    it.html = v.allow_html;
    LayLines(it, across, v.word_wrap);
    // Sideways text does not stretch: its lines stack across the width, so more lines need no more
    // height.
    l.stretches = v.stretch != StretchMode::DontStretch && !sideways;
    return true;
}

void Report::Run::LayoutBarcode(const View& v, ObjState* s, PreparedItem& it) {
    it.kind = ItemKind::Barcode;
    bool has = false;
    orvix::Variant value = ObjectValue(v, s, has);
    if (stopped) return;
    std::string data = value.IsEmptyOrNull() ? std::string() : value.AsString();
    EncodedBarcode code;
    std::string error;
    // On failure the item stays in the band without bars and the error is recorded; the rest of
    // the band is laid out as usual.
    if (!EncodeBarcode(v.barcode, data, v.calc_checksum, v.wide_bar_ratio, code, error)) {
        Error("Kod kreskowy " + v.name + ": " + error);
        return;
    }
    ItemExtra& x = it.MutableExtra();
    x.bars = std::move(code.elements);
    it.text = v.show_text ? code.text : std::string();
    x.module = v.zoom * kPxToPt;
}

void Report::Run::LayoutMatrix(const View& v, ObjState* s, PreparedItem& it) {
    it.kind = ItemKind::Matrix;
    bool has = false;
    orvix::Variant value = ObjectValue(v, s, has);
    if (stopped) return;
    std::string data = value.IsEmptyOrNull() ? std::string() : value.AsString();
    // Tested before the data, so a missing encoder is reported even for an empty code.
    if (!r.matrix_encoder_) {
        Error("Kod 2D " + v.name + std::string(": brak kodera w tej usłudze"_w));
        return;
    }
    // Blank data is no error: the item stays, with no modules.
    if (Trim(data).empty()) return;
    try {
        std::vector<std::vector<bool>> rows = r.matrix_encoder_(data, v.qr_level);
        int n = static_cast<int>(rows.size());
        int side = n + 2 * v.quiet_zone;
        ItemExtra& x = it.MutableExtra();
        // The square starts all light and includes the quiet zone on each side. With 21 modules
        // and a quiet zone of 4 the side is 29, and the first module goes to index 4 * 29 + 4 =
        // 120.
        x.matrix.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n && col < static_cast<int>(rows[row].size()); ++col)
                x.matrix[static_cast<size_t>(row + v.quiet_zone) * side + col + v.quiet_zone] = rows[row][col];
        x.matrix_side = side;
        // The largest module that fits the shorter side of the object, used when no module size is
        // set; max guards against dividing by zero.
        double fit = std::min(v.width, v.height) * kPxToPt / std::max(1, side);
        x.module = v.module_px > 0 ? v.module_px * v.zoom * kPxToPt : fit;
    } catch (const orvix::Exception& ex) {
        Error("Kod 2D " + v.name + ": " + ex.Message());
    }
}

// Stretching memos grow (or shrink) to their text, objects below them move down with them,
// and the band takes the height its objects now need.
// A subreport printed on the band counts as an object of its printed height, and its items
// follow it; the band then ends where its lowest object ends, with the room designed under it,
// so that it shrinks as well as grows. Memos stretch only in a band that stretches.
void Report::Run::Stretch(const Band& b, BandLayout& lay) {
    bool any = false, on_parent = false;
    for (auto& l : lay.views) {
        if (l.placeholder) {
            any = on_parent = true;
            continue;
        }
        if (!l.stretches || !b.stretched) continue;
        const PreparedItem& it = l.item;
        // Three lines of 12 points with a gap_y of 0.75 need 37.5 points.
        double content = static_cast<double>(it.LineCount()) * it.Look().line_height + 2 * it.Look().gap_y;
        // Only ActualHeight lets a memo become shorter than designed; the other modes keep the
        // designed height as a minimum.
        l.height = l.view->stretch == StretchMode::ActualHeight ? content : std::max(l.design_height, content);
        any = true;
    }
    if (!any) return;
    // Holds pointers into lay.views, so nothing may be added or removed there while it is used.
    // Items of a subreport are left out because they follow their placeholder.
    std::vector<Laid*> order;
    for (auto& l : lay.views)
        if (l.group == SIZE_MAX) order.push_back(&l);
    // From top to bottom, so that an object's own shift is settled before the objects below it
    // measure against it.
    std::stable_sort(order.begin(), order.end(),
                     [](const Laid* a, const Laid* b) { return a->design_top < b->design_top; });
    for (Laid* below : order) {
        if (below->view->shift == ShiftMode::DontShift) continue;
        double shift = 0;
        for (Laid* above : order) {
            // Only an object designed to end at or above this one's top can push it; objects side
            // by side do not move each other.
            if (above == below || above->design_top + above->design_height > below->design_top + kEps) continue;
            if (above->design_top >= below->design_top) continue;
            double a0 = above->view->left, a1 = a0 + above->view->width;
            double b0 = below->view->left, b1 = b0 + below->view->width;
            bool overlap = a0 < b1 && b0 < a1;
            if (below->view->shift == ShiftMode::WhenOverlapped && !overlap) continue;
            // The farthest move of a bottom edge above counts. An object at 10 that grows from 20
            // to 50 points moves its bottom from 30 to 60, so one designed at 35 goes to 65.
            // Starting from 0, shrinking does not pull objects up.
            shift = std::max(shift, (above->top + above->height) - (above->design_top + above->design_height));
        }
        below->top = below->design_top + shift;
    }
    for (auto& l : lay.views)
        if (l.group != SIZE_MAX) {
            const Laid& holder = lay.views[l.group];
            l.top = l.design_top + (holder.top - holder.design_top);
        }
    // Starts far below zero so that a negative change survives the maximum and the band can
    // shrink.
    double delta = -1e9;
    if (on_parent) {
        double lowest = 0, designed_lowest = 0;
        for (const Laid* l : order) {
            lowest = std::max(lowest, l->top + l->height);
            designed_lowest = std::max(designed_lowest, l->design_top + l->design_height);
        }
        // Compares the lowest ends, not each object's growth. In a band of 100 points whose lowest
        // object moves from 80 to 50, the change is -30 and the band becomes 70, keeping the 20
        // points below it.
        delta = lowest - designed_lowest;
    } else {
        // The band shrinks here only if the bottom of every object moved up; one object that keeps
        // its place holds the designed height.
        for (const auto& l : lay.views) delta = std::max(delta, (l.top + l.height) - (l.design_top + l.design_height));
    }
    double designed = b.height * kPxToPt;
    lay.height = std::max(0.0, designed + delta);
    lay.grown = lay.height > designed + kEps;
    // MaxHeight memos are extended last, because the band's final height must be known: in a band
    // of 60 points a memo at 10 becomes at least 50 high. This does not feed back into the band's
    // height.
    for (auto& l : lay.views)
        if (l.stretches && b.stretched && l.view->stretch == StretchMode::MaxHeight)
            l.height = std::max(l.height, lay.height - l.top);
}

}  // namespace orvix::report
