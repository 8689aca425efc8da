// Bands placed on pages: new pages and columns, headers and footers, blocks kept together, bands
// split over pages, subreports side by side, and the page numbers filled in at the end.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/report/ReportRun.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

// Bands that flow in the page's columns; the page's own bands span the page.
bool IsColumnBand(const Band& b) {
    return b.kind != BandKind::ReportTitle && b.kind != BandKind::ReportSummary && b.kind != BandKind::PageHeader &&
           b.kind != BandKind::PageFooter && b.kind != BandKind::ColumnHeader && b.kind != BandKind::ColumnFooter;
}

}  // namespace

bool Report::Run::NewPhysicalPage(bool with_header) {
    if (static_cast<int>(r.prepared_.pages.size()) >= r.limits_.max_pages) {
        Fail(std::string("Przekroczono liczbę stron wydruku (limit "_w) + std::to_string(r.limits_.max_pages) + ")");
        stopped = true;
        return false;
    }
    const Page& p = *layout->page;
    // Pages of one report hold much the same: room for as many items as the last one saves
    // growing the list (and copying every item) a few times a page.
    size_t last_items = r.prepared_.pages.empty() ? 0 : r.prepared_.pages.back().items.size();
    r.prepared_.pages.emplace_back();
    out = &r.prepared_.pages.back();
    out->items.reserve(last_items);
    out->width = p.paper_width * kMmToPt;
    out->height = p.paper_height * kMmToPt;
    out->landscape = p.landscape;
    y = p.top_margin * kMmToPt;
    bottom = (p.paper_height - p.bottom_margin) * kMmToPt;
    page_footer = layout->footer;
    if (page_footer) bottom -= page_footer->height * kPxToPt;
    // Each column ends with its footer at the bottom, above the page footer.
    column_footer = layout->column_footer;
    if (column_footer) bottom -= column_footer->height * kPxToPt;
    column = 0;
    column_top = -1;
    page_max_y = y;
    line_band = nullptr;
    content_top = y;
    if (with_header) PrintPageHeader();
    return true;
}

void Report::Run::PrintPageHeader() {
    const Band* h = layout->header;
    if (h && !(FirstPage() && !h->print_on_first_page)) ShowNoBreak(*h, false);
    content_top = y;
    if (layout->column_header) ShowNoBreak(*layout->column_header, true);
}

// Where the flow stands is left as it was.
void Report::Run::PrintColumnFooter() {
    if (!column_footer) return;
    double saved_y = y, saved_max = page_max_y;
    y = bottom;
    ShowNoBreak(*column_footer, true);
    y = saved_y;
    page_max_y = saved_max;
}

void Report::Run::EndPhysicalPage(bool last) {
    if (!out) return;
    CloseLine();
    PrintColumnFooter();
    size_t page = PageIndex();
    const Band* f = page_footer;
    if (f && ((last && !f->print_on_last_page) || (page == first_page && !f->print_on_first_page))) f = nullptr;
    double footer_y = bottom + (column_footer ? column_footer->height * kPxToPt : 0);
    if (defer_footers > 0 && !last) {
        deferred_footers.push_back({page, f, footer_y});
    } else {
        if (f) {
            y = footer_y;
            ShowNoBreak(*f, false);
        }
        FinishPageValues(page);
    }
    out = nullptr;
}

// The footers of the pages the subreports side by side have all left.
void Report::Run::PrintDeferredFooters() {
    PreparedPage* saved_out = out;
    double saved_y = y, saved_max = page_max_y;
    for (const auto& d : deferred_footers) {
        if (stopped) break;
        out = &r.prepared_.pages[d.page];
        if (d.footer) {
            y = d.y;
            ShowNoBreak(*d.footer, false);
        }
        FinishPageValues(d.page);
    }
    deferred_footers.clear();
    out = saved_out;
    y = saved_y;
    page_max_y = saved_max;
}

void Report::Run::MarkFlowTop() {
    size_t at = PageIndex();
    if (flow_top.size() <= at) flow_top.resize(at + 1, 0);
    flow_top[at] = y;
}

// A subreport beside one that ran on over pages goes on where that one went on.
bool Report::Run::TakeNextPage() {
    if (revisit_last == SIZE_MAX || !out || PageIndex() >= revisit_last) return false;
    CloseLine();
    size_t next = PageIndex() + 1;
    out = &r.prepared_.pages[next];
    y = next < flow_top.size() ? flow_top[next] : content_top;
    page_max_y = y;
    column = 0;
    column_top = -1;
    ReprintHeaders(UINT64_MAX, reprint_base, reprint.size());
    return true;
}

// The frame is full: the next column, or the next page. A block being kept together moves
// along, unless it already starts its frame.
void Report::Run::BreakPage(bool column_band) {
    if (scratch_depth > 0 || TakeNextPage()) return;
    size_t page_index = r.prepared_.pages.size() - 1;
    bool moving = keep_depth > 0 && !keep.moved && keep.page == page_index && keep.column == column &&
                  keep.y > content_top + kEps && !(column_top >= 0 && keep.y <= column_top + kEps);
    std::vector<PreparedItem> moved;
    std::vector<std::pair<size_t, Aggregate::PageValue>> moved_values;
    double moved_height = 0;
    size_t old_column = column;
    if (moving) {
        moved.assign(std::make_move_iterator(out->items.begin() + static_cast<long>(keep.item)),
                     std::make_move_iterator(out->items.end()));
        out->items.resize(keep.item);
        moved_height = y - keep.y;
        for (size_t k = 0; k < aggregates.size(); ++k) {
            auto& values = aggregates[k].page_values;
            auto split = std::stable_partition(values.begin(), values.end(),
                                               [&](const auto& v) { return v.serial < keep.serial; });
            for (auto it = split; it != values.end(); ++it) moved_values.push_back({k, *it});
            values.erase(split, values.end());
        }
        y = keep.y;
    }
    CloseLine();
    if (column_band && column_x.size() > 1 && column + 1 < column_x.size()) {
        PrintColumnFooter();
        ++column;
        y = column_top >= 0 ? column_top : content_top;
        if (layout->column_header) ShowNoBreak(*layout->column_header, true);
    } else {
        EndPhysicalPage(false);
        if (!NewPhysicalPage()) return;
    }
    uint64_t before = moving ? keep.serial : UINT64_MAX;
    ReprintHeaders(before, 0, reprint_base);
    MarkFlowTop();
    ReprintHeaders(before, reprint_base, reprint.size());
    if (moving) {
        double dy = y - keep.y;
        double dx = column_x[column] - column_x[old_column];
        size_t first = out->items.size();
        for (auto& item : moved) {
            item.y += dy;
            item.x += dx;
            out->items.push_back(std::move(item));
        }
        keep.page = r.prepared_.pages.size() - 1;
        keep.item = first;
        keep.column = column;
        keep.y = y;
        keep.moved = true;
        y += moved_height;
        page_max_y = std::max(page_max_y, y);
        for (auto& [k, value] : moved_values) {
            value.page = PageIndex();
            aggregates[k].page_values.push_back(std::move(value));
        }
    }
}

// A new page whatever room is left (a band that starts a new page).
void Report::Run::ForceNewPage() {
    if (scratch_depth > 0 || TakeNextPage()) return;
    EndPhysicalPage(false);
    if (!NewPhysicalPage()) return;
    ReprintHeaders(UINT64_MAX, 0, reprint_base);
    MarkFlowTop();
    ReprintHeaders(UINT64_MAX, reprint_base, reprint.size());
}

void Report::Run::BeginKeep() {
    if (keep_depth++ > 0 || !out) return;
    keep.page = r.prepared_.pages.size() - 1;
    keep.item = out->items.size();
    keep.column = column;
    keep.y = y;
    keep.serial = serial + 1;
    keep.moved = false;
}

void Report::Run::PopReprint(const Band* b) {
    for (size_t i = reprint.size(); i-- > 0;)
        if (reprint[i].band == b) {
            reprint.erase(reprint.begin() + static_cast<long>(i));
            return;
        }
}

// The headers [from, to) of the list that were placed before `before`, each where its own
// report stands.
void Report::Run::ReprintHeaders(uint64_t before, size_t from, size_t to) {
    std::vector<Reprint> now(reprint.begin() + static_cast<long>(std::min(from, reprint.size())),
                             reprint.begin() + static_cast<long>(std::min(to, reprint.size())));
    double saved_x = x_base;
    for (const auto& h : now)
        if (h.serial < before) {
            x_base = h.x_base;
            ShowNoBreak(*h.band, true);
        }
    x_base = saved_x;
}

// `left`: the object's distance from the band's left edge, points.
double Report::Run::ItemX(double left, bool column_band, double dx) const {
    return layout->page->left_margin * kMmToPt + x_base + (column_band ? column_x[column] : 0) + dx + left;
}

// A page with no page before it to size it (the first) makes room for as many items as the
// part filled so far suggests for the whole page, at most four times what it holds, instead of
// growing (and moving every item) step by step.
void Report::Run::MakeRoom(size_t more, double band_top) {
    std::vector<PreparedItem>& items = out->items;
    size_t needed = items.size() + more;
    if (needed <= items.capacity() || scratch_depth > 0 || !std::isfinite(bottom)) return;
    double page_top = layout->page->top_margin * kMmToPt;
    double used = std::max(1.0, band_top - page_top), whole = std::max(used, bottom - page_top);
    auto guess = static_cast<size_t>(static_cast<double>(needed) * std::min(4.0, whole / used));
    items.reserve(std::max(needed, guess));
}

// Puts laid-out objects on the page with the band's top at `top`; the rows of a page
// footer's aggregates take this page.
// The items are moved out of the laid-out objects, which keep only their places.
void Report::Run::Emit(std::vector<Laid>& views, double top, double dx, bool column_band, bool flow) {
    ++serial;
    MakeRoom(views.size(), top);
    size_t first = SIZE_MAX;
    for (auto& l : views) {
        size_t at = SIZE_MAX;
        if (!l.marker) {
            at = out->items.size();
            if (first == SIZE_MAX) first = at;
            PreparedItem& it = out->items.emplace_back(std::move(l.item));
            it.x = ItemX(l.left, column_band, dx);
            it.y = top + l.top;
            it.h = l.height;
            if (l.group != SIZE_MAX && scratch_depth == 0)
                ReplaceMarker(it, kPageMarker, std::to_string(PageIndex() + 1));
        }
        for (auto& [k, value] : l.values) AddPageValue(k, std::move(value), at, top + l.top);
        l.values.clear();
    }
    if (flow) {
        for (auto& [k, value] : pending_page_values) AddPageValue(k, std::move(value), first, top);
        pending_page_values.clear();
    }
}

// A band where it stands, never moved to another page (page header and footer, reprinted
// headers); what does not fit is cut.
void Report::Run::ShowNoBreak(const Band& b, bool column_band) {
    if (stopped || !out) return;
    ObjState* s = band_state.count(&b) ? band_state[&b] : nullptr;
    if (!Call(b.before_print, s)) return;
    if (s && !s->visible) return;
    BandLayout lay = LayoutBand(b);
    if (stopped) return;
    double room = b.kind == BandKind::PageFooter || b.kind == BandKind::ColumnFooter ? out->height - y : bottom - y;
    if (lay.height > room + kEps) {
        Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
        Clip(lay, std::max(0.0, room));
    }
    Emit(lay.views, y, 0, column_band, false);
    y += lay.height;
    page_max_y = std::max(page_max_y, y);
    AfterPrint(b, lay, s);
}

void Report::Run::Clip(BandLayout& lay, double h) {
    std::vector<Laid> kept;
    for (auto& l : lay.views) {
        if (l.top > h || l.marker) {
            // Rows cut off still count, on this page.
            if (l.values.empty()) continue;
            l.marker = true;
            l.top = std::min(l.top, h);
            l.height = 0;
            kept.push_back(std::move(l));
            continue;
        }
        if (l.item.kind != ItemKind::Line) l.height = std::min(l.height, h - l.top);
        kept.push_back(std::move(l));
    }
    lay.views = std::move(kept);
    lay.height = h;
}

void Report::Run::AfterPrint(const Band& b, const BandLayout& lay, ObjState* s) {
    for (const auto& l : lay.views)
        if (l.state && !l.view->after_print.empty() && !Call(l.view->after_print, l.state)) return;
    Call(b.after_print, s);
    ResetHeld(b);
}

// A band in the flow: it starts a new page (or column) when it does not fit, or splits over
// pages when it may.
bool Report::Run::ShowBand(const Band& b, bool data_row) {
    if (stopped) return false;
    if (!out && !NewPhysicalPage()) return false;
    bool column_band = IsColumnBand(b);
    if (b.start_new_page && !AtFrameTop()) {
        ForceNewPage();
        if (stopped) return false;
    }
    ObjState* s = band_state.count(&b) ? band_state[&b] : nullptr;
    if (!Call(b.before_print, s)) return false;
    bool visible = !s || s->visible;
    if (data_row) AccumulateRow(b, visible);
    if (!visible) {
        pending_page_values.clear();
        if (b.print_child_if_invisible) ShowChild(b);
        return false;
    }
    bool keep_child = b.keep_child && !b.child.empty();
    if (keep_child) BeginKeep();
    BandLayout lay = LayoutBand(b);
    if (!stopped) Place(b, lay, column_band);
    if (!stopped) AfterPrint(b, lay, s);
    if (!stopped) ShowChild(b);
    if (keep_child) EndKeep();
    return !stopped;
}

void Report::Run::ShowChild(const Band& b) {
    if (b.child.empty() || stopped) return;
    auto it = band_by_name.find(UpperCase(b.child));
    if (it == band_by_name.end()) {
        Error("Nie znaleziono pasma \"" + b.child + "\"");
        return;
    }
    if (child_depth >= 32) {
        Error("Pasmo " + b.child + std::string(" jest zagnieżdżone zbyt głęboko"_w));
        return;
    }
    ++child_depth;
    ShowBand(*it->second);
    --child_depth;
}

void Report::Run::Place(const Band& b, BandLayout& lay, bool column_band) {
    if (!column_band && column_x.size() > 1 && column_top >= 0) y = std::max(y, page_max_y);
    if (column_band && column_top < 0) column_top = y;
    // Rows of a band with columns go across, a line at a time.
    bool across = IsDataBand(b) && b.columns > 1;
    if (across && line_band == &b && line_column < b.columns) {
        double dx = line_column * (b.column_width + b.column_gap) * kPxToPt;
        Emit(lay.views, line_top, dx, column_band);
        line_height = std::max(line_height, lay.height);
        y = line_top + line_height;
        page_max_y = std::max(page_max_y, y);
        ++line_column;
        PlaceSubreports(lay, line_top, column_band);
        return;
    }
    CloseLine();
    if (y + lay.height > bottom + kEps) {
        if (!AtFrameTop() && !b.allow_split) {
            BreakPage(column_band);
            if (stopped) return;
        }
        if (y + lay.height > bottom + kEps) {
            if (b.allow_split || lay.grown) {
                PlaceSplit(b, lay, column_band);
                return;
            }
            Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
            Clip(lay, std::max(0.0, bottom - y));
        }
    }
    double top = y;
    Emit(lay.views, top, 0, column_band);
    y += lay.height;
    page_max_y = std::max(page_max_y, y);
    if (across) {
        line_band = &b;
        line_column = 1;
        line_top = top;
        line_height = lay.height;
    }
    PlaceSubreports(lay, top, column_band);
}

// A band over several pages: what fits goes here, memos split between their lines, the rest
// continues at the top of the next page.
void Report::Run::PlaceSplit(const Band& b, BandLayout& lay, bool column_band) {
    std::vector<Laid> rest = std::move(lay.views);
    double rest_height = lay.height;
    double first_top = y;
    size_t first_page_index = r.prepared_.pages.size();
    while (!stopped) {
        double room = bottom - y;
        if (rest_height <= room + kEps) {
            Emit(rest, y, 0, column_band);
            y += rest_height;
            break;
        }
        std::vector<Laid> now, later;
        double lowest = 0;
        for (const auto& l : rest) lowest = std::max(lowest, l.top + l.height);
        double padding = std::max(0.0, rest_height - lowest);  // the band's own space below its objects
        // A memo split between its lines ends where its last line does; what stood below it
        // keeps its distance to that end.
        std::vector<std::pair<double, double>> moved_ends;  // (old bottom, change), for the piece that follows
        for (auto& l : rest) {
            if (l.marker) {  // a row that printed nothing: the page its place falls on
                if (l.top < room - kEps) {
                    now.push_back(std::move(l));
                } else {
                    l.top -= room;
                    later.push_back(std::move(l));
                }
                continue;
            }
            double l_bottom = l.top + l.height;
            if (l_bottom <= room + kEps || l.item.kind == ItemKind::Line) {
                if (l.top <= room + kEps) {
                    now.push_back(std::move(l));
                    continue;
                }
            }
            if (l.top >= room - kEps) {
                l.top -= room;
                later.push_back(std::move(l));
                continue;
            }
            const double line_h = l.item.Look().line_height, gap_y = l.item.Look().gap_y;
            size_t fit = 0;
            if (l.item.kind == ItemKind::Memo && line_h > 0 && l.item.Look().rotation == 0)
                fit = static_cast<size_t>(std::max(0.0, std::floor((room - l.top - gap_y + kEps) / line_h)));
            if (fit == 0 || fit >= l.item.LineCount()) {
                moved_ends.push_back({l_bottom - room, room - l.top});
                l.top = 0;
                later.push_back(std::move(l));
                continue;
            }
            Laid head = l, tail = std::move(l);
            tail.values.clear();  // the row counts where it starts
            head.item.lines.resize(fit);
            head.height = room - head.top;
            tail.item.lines.erase(tail.item.lines.begin(), tail.item.lines.begin() + static_cast<long>(fit));
            tail.top = 0;
            tail.height = static_cast<double>(tail.item.lines.size()) * line_h + 2 * gap_y;
            moved_ends.push_back({l_bottom - room, tail.height - (l_bottom - room)});
            now.push_back(std::move(head));
            later.push_back(std::move(tail));
        }
        for (auto& l : later) {
            double change = 0;
            bool below = false;
            for (const auto& [end, delta] : moved_ends)
                if (l.top >= end - kEps) {
                    change = below ? std::max(change, delta) : delta;
                    below = true;
                }
            l.top = std::max(0.0, l.top + change);
        }
        bool at_top = AtFrameTop();
        bool nothing_fits = std::all_of(now.begin(), now.end(), [](const Laid& l) { return l.marker; });
        if (nothing_fits && at_top) {  // nothing fits even an empty page: cut
            Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
            BandLayout cut;
            cut.views = std::move(later);
            for (auto& l : now) cut.views.push_back(std::move(l));
            Clip(cut, std::max(0.0, room));
            Emit(cut.views, y, 0, column_band);
            y = bottom;
            break;
        }
        if (!now.empty()) Emit(now, y, 0, column_band);
        double later_height = 0;
        for (const auto& l : later) later_height = std::max(later_height, l.top + l.height);
        rest = std::move(later);
        rest_height = later_height + padding;
        y = bottom;
        page_max_y = std::max(page_max_y, y);
        BreakPage(column_band);
    }
    page_max_y = std::max(page_max_y, y);
    BandLayout done;
    done.subreports = lay.subreports;
    if (r.prepared_.pages.size() == first_page_index) PlaceSubreports(done, first_top, column_band);
}

// The subreports of a band start where their objects stand, side by side, and run on in the
// flow; the band ends below the longest of them.
void Report::Run::PlaceSubreports(const BandLayout& lay, double band_top, bool column_band) {
    if (lay.subreports.empty() || stopped) return;
    size_t page_index = PageIndex();
    size_t last_page = page_index, saved_revisit = revisit_last, saved_base = reprint_base;
    double last_y = y;
    // On a subreport's own page (printed on its parent) there is one page and no break.
    auto page_at = [&](size_t i) { return scratch_depth > 0 ? scratch_out : &r.prepared_.pages[i]; };
    bool side_by_side = lay.subreports.size() > 1;
    if (side_by_side) ++defer_footers;
    for (const View* v : lay.subreports) {
        const PageLayout* sub = FindSubreport(*v);
        if (!sub) continue;
        out = page_at(page_index);
        reprint_base = reprint.size();
        y = band_top + v->top * kPxToPt;
        revisit_last = std::max(saved_revisit == SIZE_MAX ? size_t{0} : saved_revisit, last_page);
        double saved_x = x_base;
        x_base += v->left * kPxToPt + (column_band ? column_x[column] : 0);
        std::vector<double> saved_columns = column_x;
        size_t saved_column = column;
        column_x = {0};
        column = 0;
        ++subreport_depth;
        PrintBody(*sub);
        --subreport_depth;
        column_x = std::move(saved_columns);
        column = std::min(saved_column, column_x.size() - 1);
        x_base = saved_x;
        if (stopped) break;
        if (PageIndex() > last_page || (PageIndex() == last_page && y > last_y)) {
            last_page = PageIndex();
            last_y = y;
        }
    }
    revisit_last = saved_revisit;
    reprint_base = saved_base;
    if (side_by_side) --defer_footers;
    if (stopped) return;
    out = page_at(last_page);
    y = last_y;
    page_max_y = std::max(page_max_y, y);
    if (side_by_side && defer_footers == 0) PrintDeferredFooters();
}

void Report::Run::ReplaceTotalPages(size_t from) {
    std::string total = std::to_string(r.prepared_.pages.size());
    for (size_t p = from; p < r.prepared_.pages.size(); ++p)
        for (auto& it : r.prepared_.pages[p].items) ReplaceMarker(it, kTotalPagesMarker, total);
}

void Report::Run::ReplaceMarker(PreparedItem& it, std::string_view marker, const std::string& value) {
    if (it.text.find(marker) == std::string::npos) return;
    auto replace = [&](std::string& s) {
        for (size_t at; (at = s.find(marker)) != std::string::npos;) s.replace(at, marker.size(), value);
    };
    // The lines were broken with the placeholder, far wider than the number: a memo printed
    // whole is broken again. One split over pages keeps its lines.
    const ItemLook& look = it.Look();
    bool sideways = look.rotation == 90 || look.rotation == 270;
    double across = (sideways ? it.h : it.w) - 2 * look.gap_x;
    bool whole = it.kind == ItemKind::Memo &&
                 (it.one_line ||
                  BreakLines(ParseRuns(it.text, look.font, it.html), across, look.char_spacing, it.word_wrap).size() ==
                      it.lines.size());
    replace(it.text);
    if (whole) {
        LayLines(it, across, it.word_wrap);
        return;
    }
    for (auto& l : it.lines)
        for (auto& run : l.runs) replace(run.text);
}

}  // namespace orvix::report
