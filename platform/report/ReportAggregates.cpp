// Aggregates of a preparation: SUM, AVG, MIN, MAX and COUNT calls of memos, summed over the rows
// of their data band, and a page footer's over the rows of its page.

#include <algorithm>

#include "platform/report/ReportRun.h"

namespace orvix::report {

// An expression of a band's memo with its aggregate calls replaced by the engine's own.
std::string Report::Run::WithAggregates(const std::string& raw, const Band& holder) {
    std::vector<AggregateCall> calls = FindAggregates(raw, data_band_names);
    if (calls.empty()) return raw;
    std::string out = raw;
    for (size_t c = calls.size(); c-- > 0;) {
        const AggregateCall& call = calls[c];
        Aggregate a;
        a.function = call.function;
        a.flags = call.flags;
        a.holder = &holder;
        a.page_scope = holder.kind == BandKind::PageFooter;
        if (!call.band.empty()) {
            auto b = band_by_name.find(UpperCase(call.band));
            if (b == band_by_name.end() || !IsDataBand(*b->second)) {
                Fail(std::string("Nieznane pasmo danych \""_w) + call.band + "\" w [" + raw + "]");
                continue;
            }
            a.data_band = b->second;
        } else {
            auto b = data_band_of.find(&holder);
            if (b == data_band_of.end()) {
                Fail(std::string("Brak pasma danych dla ["_w) + raw + "]");
                continue;
            }
            a.data_band = b->second;
        }
        if (call.function != "COUNT") a.expr = AddExpression(call.expression);
        size_t k = aggregates.size();
        aggregates.push_back(std::move(a));
        aggregates_of_data[aggregates[k].data_band].push_back(k);
        aggregates_held[&holder].push_back(k);
        out.replace(call.begin, call.end - call.begin, "__Agg(" + std::to_string(k) + ")");
    }
    return out;
}

// A page footer's aggregate: the rows of the page it is printed on, and for a running total
// also those of the pages before it.
orvix::Variant Report::Run::AggregateValue(const Aggregate& a) {
    if (!a.page_scope) return a.Value();
    Aggregate page;
    page.function = a.function;
    bool running = a.flags & 2;
    if (running) {
        page.sum = a.sum;
        page.count = a.count;
        page.min = a.min;
        page.max = a.max;
    }
    size_t at = CurrentPage();
    for (const auto& pv : a.page_values)
        if (pv.page == at || (running && pv.page < at)) page.Add(pv.value);
    return page.Value();
}

// The footer of a page is done: its rows leave the page footers' aggregates (a running total
// keeps them in its carried sum).
void Report::Run::FinishPageValues(size_t page) {
    for (auto& a : aggregates) {
        if (!a.page_scope) continue;
        auto done = std::stable_partition(a.page_values.begin(), a.page_values.end(),
                                          [&](const Aggregate::PageValue& pv) { return pv.page > page; });
        if (a.flags & 2)
            for (auto it = done; it != a.page_values.end(); ++it) a.Add(it->value);
        a.page_values.erase(done, a.page_values.end());
    }
}

// A row of a data band: its value goes into the aggregates that sum that band. Those of a
// page footer wait until the row has its page.
void Report::Run::AccumulateRow(const Band& data, bool visible) {
    auto it = aggregates_of_data.find(&data);
    if (it == aggregates_of_data.end()) return;
    for (size_t k : it->second) {
        Aggregate& a = aggregates[k];
        if (!visible && !(a.flags & 1)) continue;
        orvix::Variant v = a.expr == SIZE_MAX ? orvix::Variant() : EvaluateIndex(a.expr, a.function);
        if (stopped) return;
        if (a.page_scope && visible)
            pending_page_values.push_back({k, v});
        else if (a.page_scope)
            AddPageValue(k, std::move(v), SIZE_MAX, y);
        else
            a.Add(v);
    }
}

// A row's value for a page footer's aggregate, printed with item `item` of the page being
// filled (SIZE_MAX: none, the row stood at `at_y`). On the page of a subreport printed on its
// parent it waits for the page its item lands on when the parent band is placed.
void Report::Run::AddPageValue(size_t k, orvix::Variant value, size_t item, double at_y) {
    if (scratch_depth > 0)
        scratch_values.push_back({item, at_y, k, std::move(value)});
    else
        aggregates[k].page_values.push_back({CurrentPage(), serial, std::move(value)});
}

void Report::Run::ResetHeld(const Band& b) {
    auto it = aggregates_held.find(&b);
    if (it == aggregates_held.end()) return;
    for (size_t k : it->second)
        if (!(aggregates[k].flags & 2) && !aggregates[k].page_scope) aggregates[k].Reset();
}

}  // namespace orvix::report
