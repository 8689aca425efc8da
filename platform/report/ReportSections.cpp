// The page structure of a preparation (each data band with its headers, groups, footers and
// details) and the datasets run through it, page by page of the template.

#include <algorithm>
#include <functional>

#include "platform/report/ReportRun.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

const DataSet* Report::Run::FindDataSet(std::string_view name) const {
    for (const auto& d : t.data_sets)
        if (UpperCase(d.name) == UpperCase(name)) return &d;
    return nullptr;
}

void Report::Run::BuildLayouts() {
    std::set<std::string> subreport_pages;
    for (const auto& p : t.pages)
        for (const auto& b : p.bands) {
            band_by_name.emplace(UpperCase(b.name), &b);
            if (IsDataBand(b)) data_band_names.push_back(b.name);
            for (const auto& v : b.views)
                if (v.kind == ViewKind::Subreport) subreport_pages.insert(UpperCase(v.subreport_page));
        }
    for (const auto& p : t.pages) {
        PageLayout& l = layouts.emplace_back();
        l.page = &p;
        l.subreport = subreport_pages.count(UpperCase(p.name)) > 0;
        layout_by_name.emplace(UpperCase(p.name), &l);
        std::vector<const Band*> bands;
        for (const auto& b : p.bands) bands.push_back(&b);
        std::stable_sort(bands.begin(), bands.end(), [](const Band* a, const Band* b) { return a->top < b->top; });
        std::vector<const Band*> pending_groups;
        const Band* pending_header = nullptr;
        std::vector<Section*> path;  // the open sections, master first
        for (const Band* b : bands) {
            switch (b->kind) {
                case BandKind::ReportTitle:
                    if (!l.title) l.title = b;
                    break;
                case BandKind::ReportSummary:
                    if (!l.summary) l.summary = b;
                    break;
                case BandKind::PageHeader:
                    if (!l.header) l.header = b;
                    break;
                case BandKind::PageFooter:
                    if (!l.footer) l.footer = b;
                    break;
                case BandKind::ColumnHeader:
                    if (!l.column_header) l.column_header = b;
                    break;
                case BandKind::ColumnFooter:
                    if (!l.column_footer) l.column_footer = b;
                    break;
                case BandKind::Child:
                    break;  // printed after the band that names it
                case BandKind::GroupHeader:
                    pending_groups.push_back(b);
                    break;
                case BandKind::Header:
                    pending_header = b;
                    break;
                case BandKind::MasterData:
                case BandKind::DetailData:
                case BandKind::SubdetailData: {
                    size_t level = b->kind == BandKind::MasterData ? 0 : b->kind == BandKind::DetailData ? 1 : 2;
                    if (level > path.size()) level = path.size();
                    Section s;
                    s.data = b;
                    s.header = pending_header;
                    s.groups = pending_groups;
                    s.group_footers.assign(s.groups.size(), nullptr);
                    pending_groups.clear();
                    pending_header = nullptr;
                    path.resize(level);
                    std::deque<Section>& list = level == 0 ? l.sections : path.back()->details;
                    list.push_back(std::move(s));
                    path.push_back(&list.back());
                    break;
                }
                case BandKind::Footer:
                    for (size_t i = path.size(); i-- > 0;)
                        if (!path[i]->footer) {
                            path[i]->footer = b;
                            path.resize(i + 1);
                            break;
                        }
                    break;
                case BandKind::GroupFooter: {
                    bool placed = false;
                    for (size_t i = path.size(); i-- > 0 && !placed;)
                        for (size_t g = path[i]->groups.size(); g-- > 0;)
                            if (!path[i]->group_footers[g]) {
                                path[i]->group_footers[g] = b;
                                placed = true;
                                break;
                            }
                    break;
                }
            }
        }
        // The data band each band shows: what an aggregate without a band sums.
        const Band* first_data = nullptr;
        std::function<void(const Section&)> map_section = [&](const Section& s) {
            if (!first_data) first_data = s.data;
            data_band_of[s.data] = s.data;
            if (s.header) data_band_of[s.header] = s.data;
            if (s.footer) data_band_of[s.footer] = s.data;
            for (const Band* g : s.groups) data_band_of[g] = s.data;
            for (const Band* g : s.group_footers)
                if (g) data_band_of[g] = s.data;
            for (const auto& d : s.details) map_section(d);
        };
        for (const auto& s : l.sections) map_section(s);
        for (const Band* b : bands)
            if (!data_band_of.count(b) && b->kind != BandKind::Child && first_data) data_band_of[b] = first_data;
        for (const Band* b : bands) {  // children show what their parent shows
            const Band* parent = b;
            for (int depth = 0; depth < 32 && !parent->child.empty(); ++depth) {
                auto c = band_by_name.find(UpperCase(parent->child));
                if (c == band_by_name.end()) break;
                if (!data_band_of.count(c->second) && data_band_of.count(b)) data_band_of[c->second] = data_band_of[b];
                parent = c->second;
            }
        }
    }
}

std::unique_ptr<DataCursor> Report::Run::OpenData(const std::string& name, const DataCursor* master) {
    const DataSet* ds = FindDataSet(name);
    if (!ds) {
        auto host = r.data_sets_.find(UpperCase(name));
        if (host != r.data_sets_.end()) {
            try {
                std::unique_ptr<DataCursor> c = host->second();
                if (c) return c;
            } catch (const orvix::Exception& ex) {
                Fail(std::string("Zbiór danych \""_w) + name + "\": " + ex.Message());
                return nullptr;
            }
        }
        Fail("Nie znaleziono zbioru danych \"" + name + "\"");
        return nullptr;
    }
    if (!r.data_) {
        Fail(std::string("Brak połączenia z bazą danych dla zbioru \""_w) + name + "\"");
        return nullptr;
    }
    try {
        return r.data_->Open(*ds, master);
    } catch (const orvix::Exception& ex) {
        Fail(std::string("Zbiór danych \""_w) + name + "\": " + ex.Message());
        return nullptr;
    }
}

bool Report::Run::Next(DataCursor* cursor, int& fetched, int fixed_rows) {
    if (stopped) return false;
    if (!cursor) return fetched++ < fixed_rows;
    try {
        bool has = cursor->Next();
        if (has) ++fetched;
        return has;
    } catch (const orvix::Exception& ex) {
        Fail(ex.Message());
        stopped = true;
        return false;
    }
}

// One data band with its header, groups, details and footers, over the rows of its dataset.
void Report::Run::PrintSection(const Section& sec, DataCursor* parent, std::unique_ptr<DataCursor> opened,
                               bool primed) {
    const Band& data = *sec.data;
    std::unique_ptr<DataCursor> cursor = std::move(opened);
    if (!cursor && !data.data_set.empty()) {
        cursor = OpenData(data.data_set, parent);
        if (!cursor) {
            stopped = true;
            return;
        }
    }
    std::string key = UpperCase(data.data_set);
    size_t groups = sec.groups.size();
    std::vector<std::string> group_values(groups);
    std::vector<bool> group_keeps(groups, false);
    bool header_keep = false, header_reprint = false;
    // The bands after a row (group footers, the footer) show that row, not the next one.
    RowCursor previous;
    bool has_previous = false, want_previous = groups > 0 || sec.footer;
    int fetched = primed ? 1 : 0, printed = 0, saved_line = line;
    DataCursor* saved_cursor = cursors.count(key) ? cursors[key] : nullptr;
    auto close_groups = [&](size_t from, bool with_footer) {
        DataCursor* current = cursor ? cursors[key] : nullptr;
        if (has_previous && cursor) cursors[key] = &previous;
        for (size_t g = groups; g-- > from && !stopped;) {
            if (sec.group_footers[g]) ShowBand(*sec.group_footers[g]);
            PopReprint(sec.groups[g]);
            if (group_keeps[g]) {
                EndKeep();
                group_keeps[g] = false;
            }
        }
        if (with_footer && sec.footer && !stopped) ShowBand(*sec.footer);
        if (cursor) cursors[key] = current;
    };
    while (!stopped) {
        bool has = primed;
        if (primed)
            primed = false;
        else {
            if (want_previous && cursor && fetched > 0) has_previous = cursor->Row(previous.fields);
            has = Next(cursor.get(), fetched, data.row_count);
        }
        if (!has) break;
        if (fetched > r.limits_.max_rows) {
            Fail(std::string("Przekroczono liczbę wierszy pasma "_w) + data.name);
            break;
        }
        if (cursor) cursors[key] = cursor.get();
        // A row whose details have no rows is left out, unless the band says otherwise.
        std::vector<std::unique_ptr<DataCursor>> detail_cursors(sec.details.size());
        std::vector<bool> detail_primed(sec.details.size(), false);
        if (!sec.details.empty() && !data.print_if_detail_empty) {
            bool any = false;
            for (size_t d = 0; d < sec.details.size() && !stopped; ++d) {
                const Band& detail = *sec.details[d].data;
                if (detail.data_set.empty()) {
                    any = any || detail.row_count > 0;
                    continue;
                }
                detail_cursors[d] = OpenData(detail.data_set, cursor.get());
                if (!detail_cursors[d]) {
                    stopped = true;
                    break;
                }
                int probe = 0;
                detail_primed[d] = Next(detail_cursors[d].get(), probe, 0);
                any = any || detail_primed[d];
            }
            if (stopped) break;
            if (!any) continue;
        }
        // The outermost group whose condition changed, and every one inside it, starts again.
        size_t changed = groups;
        std::vector<std::string> now(groups);
        for (size_t g = 0; g < groups; ++g) {
            auto c = condition_expr.find(sec.groups[g]);
            orvix::Variant v =
                c == condition_expr.end() ? orvix::Variant() : EvaluateIndex(c->second, sec.groups[g]->condition);
            now[g] = v.IsEmptyOrNull() ? std::string() : v.AsString();
            if (changed == groups && (printed == 0 || now[g] != group_values[g])) changed = g;
        }
        if (stopped) break;
        if (printed > 0 && changed < groups) close_groups(changed, false);
        if (printed == 0 && sec.header) {
            if (data.keep_header) {
                BeginKeep();
                header_keep = true;
            }
            ShowBand(*sec.header);
            if (sec.header->reprint_on_new_page) {
                PushReprint(sec.header);
                header_reprint = true;
            }
        }
        for (size_t g = changed; g < groups && !stopped; ++g) {
            if (sec.groups[g]->keep_together) {
                BeginKeep();
                group_keeps[g] = true;
            }
            ShowBand(*sec.groups[g]);
            if (sec.groups[g]->reprint_on_new_page) PushReprint(sec.groups[g]);
        }
        group_values = std::move(now);
        line = ++printed;
        if (data.keep_together) BeginKeep();
        ShowBand(data, true);
        for (size_t d = 0; d < sec.details.size() && !stopped; ++d)
            PrintSection(sec.details[d], cursor.get(), std::move(detail_cursors[d]), detail_primed[d]);
        line = printed;
        if (data.keep_together) EndKeep();
        if (header_keep) {
            EndKeep();
            header_keep = false;
        }
    }
    if (printed > 0 && !stopped) close_groups(0, true);
    if (header_keep) EndKeep();
    for (size_t g = 0; g < groups; ++g)
        if (group_keeps[g]) EndKeep();
    if (header_reprint) PopReprint(sec.header);
    for (const Band* g : sec.groups) PopReprint(g);
    if (saved_cursor)
        cursors[key] = saved_cursor;
    else
        cursors.erase(key);
    line = saved_line;
}

// The title, the data and the summary of a report page (or of a subreport's page).
void Report::Run::PrintBody(const PageLayout& l) {
    if (l.title && (subreport_depth > 0)) ShowBand(*l.title);
    for (const auto& s : l.sections) {
        if (stopped) break;
        PrintSection(s, nullptr);
    }
    if (l.summary && !stopped) ShowBand(*l.summary);
}

void Report::Run::PrintReportPage(const PageLayout& l) {
    const Page& p = *l.page;
    bool continues = p.print_on_previous_page && out;
    // The page before ends in its own columns.
    if (!continues) EndPhysicalPage(false);
    layout = &l;
    column_x.clear();
    if (p.columns > 1) {
        for (int c = 0; c < p.columns; ++c)
            column_x.push_back(
                (c < static_cast<int>(p.column_positions.size()) ? p.column_positions[c] : c * p.column_width) *
                kMmToPt);
    } else {
        column_x.push_back(0);
    }
    column = 0;
    if (!continues) {
        bool title_first = l.title && p.title_before_header;
        if (!NewPhysicalPage(!title_first)) return;
        if (title_first) {
            // A title that ran on to another page left the header to that page.
            size_t title_page = PageIndex();
            ShowBand(*l.title);
            if (out && PageIndex() == title_page) PrintPageHeader();
        } else if (l.title) {
            ShowBand(*l.title);
        }
    } else if (l.title) {
        ShowBand(*l.title);
    }
    PrintBody(l);
}

}  // namespace orvix::report
