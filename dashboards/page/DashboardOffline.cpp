// The offline page builder: one dashboard as a single HTML file that needs neither the program
// nor a server. Every source runs in advance for every filter combination the page can show;
// the page's runtime finds the definition in its boot call and the data in a JSON element.
#include "dashboards/page/DashboardOffline.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "dashboards/mockup/DashboardMockup.h"
#include "dashboards/model/DashPeriods.h"
#include "dashboards/model/DashboardVerU.h"
#include "dashboards/page/DashboardAssets.h"
#include "dashboards/page/DashboardModules.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/config/StaleSQLU.h"
#include "service/helpers/IsoDateTime.h"
#include "service/helpers/TextBuilder.h"
#include "service/helpers/TextConversions.h"

namespace orvix::dashboards {

namespace {

// A parameter set sorted by its lines, as the set's identity and its key order.
SqlParams SortedSet(const SqlParams& set) {
    // The caller's set stays as it was and a copy is sorted, so {B=2, A=1} and {A=1, B=2} both
    // come out as A=1, B=2 and count as one set. The comparison ignores letter case; lines that
    // compare equal keep the order they came in.
    SqlParams sorted = set;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return AnsiCompareText(a.first + "=" + a.second, b.first + "=" + b.second) < 0;
    });
    return sorted;
}

// Expects a set from SortedSet, since the same pairs in another order would give another text.
// Letter case is kept, so values that differ only in case remain separate sets.
std::string SetText(const SqlParams& sorted) {
    std::string text;
    for (const auto& [name, value] : sorted) text += name + "=" + value + "\r\n";
    return text;
}

// One source the page needs: its distinct parameter sets and the window keys tiles reported.
struct TDashStaticSrc {
    // Borrowed from the dashboard, which must outlive the build.
    const TDashboardSource* source;
    // Names with a comma on both sides, such as ",X_OD,X_DO,". BuildStaticSources looks for "," +
    // name + ",", so a name without both commas would be taken for a key.
    std::string extra_keys;
    // Distinct sets in the order the tiles brought them. The order matters: when several sets
    // share a signature, BuildStaticSources runs the first.
    std::vector<SqlParams> sets;
    std::unordered_set<std::string> set_texts;

    void AddSet(const SqlParams& set, const std::string& window_keys) {
        // A text already contained is not added again. Joining ",X_OD,X_DO," and ",Y_OD,Y_DO,"
        // leaves an empty piece between the two commas, which WidestWindows passes over because it
        // lacks the _OD ending.
        if (!window_keys.empty() && extra_keys.find(window_keys) == std::string::npos) extra_keys += window_keys;
        SqlParams sorted = SortedSet(set);
        // The identity text is made before the move, so the set is still whole when it is read; a
        // repeated set is dropped here.
        if (set_texts.insert(SetText(sorted)).second) sets.push_back(std::move(sorted));
    }

    // Windows are not keys, so the page answers every window of a source with the same data: each
    // run gets the widest window its sets ask for (earliest start, latest end), per window name.
    SqlParams WidestWindows() const {
        SqlParams widest;
        for (size_t start = 0; start < extra_keys.size();) {
            size_t end = extra_keys.find(',', start);
            if (end == std::string::npos) end = extra_keys.size();
            const std::string key = extra_keys.substr(start, end - start);
            start = end + 1;
            // Only the start name opens a pair, so _DO names and empty pieces are skipped. A start
            // name that already has a value in the result was handled earlier in the text.
            if (!key.ends_with("_OD") || !ParamValue(widest, key).empty()) continue;
            // Swaps the last three characters: "X_OD" gives "X_DO".
            const std::string to_key = key.substr(0, key.size() - 3) + "_DO";
            bool found = false;
            TDateTime from = 0, to = 0;
            for (const SqlParams& set : sets) {
                TDateTime set_from = 0, set_to = 0;
                // A set counts only when both of its dates parse; one with a missing or malformed
                // end does not affect the window.
                if (!TryParseIsoDate(ParamValue(set, key), set_from) ||
                    !TryParseIsoDate(ParamValue(set, to_key), set_to))
                    continue;
                // The first valid set must seed both ends: from starts at 0, a very early date,
                // and std::min would keep it. For example, 2024-01-01 to 2024-01-31 and 2024-01-15
                // to 2024-03-31 give 2024-01-01 to 2024-03-31.
                from = found ? std::min(from, set_from) : set_from;
                to = found ? std::max(to, set_to) : set_to;
                found = true;
            }
            // With no complete pair of dates the window is left out, and each run keeps whatever
            // its own set says.
            if (!found) continue;
            SetParamValue(widest, key, IsoDateText(from));
            SetParamValue(widest, to_key, IsoDateText(to));
        }
        return widest;
    }
};

class OfflineBuild {
public:
    // Keeps references to the dashboard and the assets, so both must live as long as this object.
    // The mock-up is taken from the dashboard here, once.
    OfflineBuild(TDashboard& dashboard, bool capture, const PageAssets& assets)
        : d_(dashboard), mockup_(dashboard.active_mockup), capture_(capture), assets_(assets) {}

    std::string Run(std::string_view tabs);

private:
    TDashStaticSrc& GetStaticSource(const std::string& name);
    void CollectTile(TDashboardTile& tile, const std::vector<TDashboardFilter*>& filters);
    void CollectContainer(const TDashboardContainer& container, const std::vector<TDashboardFilter*>& filters);
    void BuildStaticSources(TDashStaticSrc& entry);
    std::string VaryJson() const;
    std::string StaticJson(const std::string& signature, const std::string& vary);
    std::string Page(const std::string& definition, const std::string& static_json,
                     const std::vector<std::string>& modules, size_t& icon_at) const;

    TDashboard& d_;
    // Null for an ordinary page. When set, it turns on the masking of data, values and definition,
    // and turns the run log off.
    TDashMockup* mockup_;
    bool capture_;
    const PageAssets& assets_;
    bool log_ = false;
    int runs_ = 0;
    // Zero point of the "o" offsets and of the build's total "ms".
    int64_t start_tick_ = 0;
    TDateTime start_time_ = 0, reference_ = 0;
    // As a member it is also ended when Run throws, through its destructor.
    BuildTransaction transaction_;
    // Held by pointer so that the addresses in by_name_ and the references GetStaticSource hands
    // out stay valid when the vector grows.
    std::vector<std::unique_ptr<TDashStaticSrc>> sources_;
    std::unordered_map<std::string, TDashStaticSrc*> by_name_;
    // Collects the entries of all sources, separated by commas but without the outer braces, which
    // StaticJson adds.
    TAITextBuilder src_{262144};
};

// Finds or creates the entry under the upper-cased name, so tiles that spell a source in different
// letter case share one entry and its runs. An unknown name raises while tiles are still being
// collected, before BuildStaticSources has run anything.
TDashStaticSrc& OfflineBuild::GetStaticSource(const std::string& name) {
    const std::string upper = AnsiUpperCase(name);
    if (auto it = by_name_.find(upper); it != by_name_.end()) return *it->second;
    const TDashboardSource* source = d_.FindSource(name);
    if (!source)
        throw Exception("OfflineHtml: nie ma źródła „"_wa + name +
                        "” (AddSourceSQL / AddSourceFS / AddSourceFixed)."_wa);
    sources_.push_back(std::make_unique<TDashStaticSrc>());
    sources_.back()->source = source;
    by_name_.emplace(upper, sources_.back().get());
    return *sources_.back();
}

void OfflineBuild::CollectTile(TDashboardTile& tile, const std::vector<TDashboardFilter*>& filters) {
    auto* kpi = dynamic_cast<TDashboardKpi*>(&tile);
    auto* map = dynamic_cast<TDashboardMap*>(&tile);
    const bool spark = kpi && !kpi->spark_source.empty();
    // A map goes on even without a source of its own, because its layers may name some.
    if (tile.source_key.empty() && !spark && !map) return;
    std::vector<SqlParams> sets;
    std::string window_keys;
    const TileWindow window = TileWindowOf(tile);
    EnumFilterVariants(d_, tile, filters, true, reference_, window, sets, window_keys);
    // Must come before AddSet: the window values are part of a set's identity and are what
    // WidestWindows reads later.
    WidenStaticWindows(window, reference_, sets);
    // The tile's source, a KPI's spark source and the map layers get the same sets, since the same
    // filters drive them all.
    for (const SqlParams& set : sets) {
        if (!tile.source_key.empty()) GetStaticSource(tile.source_key).AddSet(set, window_keys);
        if (spark) GetStaticSource(kpi->spark_source).AddSet(set, window_keys);
        if (map)
            for (const TDashboardMapLayer* layer : map->layers)
                if (!layer->source_key.empty()) GetStaticSource(layer->source_key).AddSet(set, window_keys);
    }
}

void OfflineBuild::CollectContainer(const TDashboardContainer& container,
                                    const std::vector<TDashboardFilter*>& filters) {
    for (TDashboardBar* item : container.items) {
        // A hidden bar is skipped with everything inside it, so a source used only there is
        // neither looked up nor run.
        if (!IsBarVisible(*item)) continue;
        if (auto* tile = dynamic_cast<TDashboardTile*>(item))
            CollectTile(*tile, filters);
        else if (auto* group = dynamic_cast<TDashboardContainer*>(item))
            CollectContainer(*group, filters);
    }
}

void OfflineBuild::BuildStaticSources(TDashStaticSrc& entry) {
    const TDashboardSource& source = *entry.source;
    std::vector<std::string> keys;
    // A script source has no SQL to read parameter names from, so its keys are the names found in
    // its sets, each once in upper case. SQL gives its own parameter names. A fixed source gets no
    // keys, so all its sets share the empty signature and it runs once.
    if (source.IsScript()) {
        for (const SqlParams& set : entry.sets)
            for (const auto& [name, value] : set) {
                const std::string upper = AnsiUpperCase(name);
                if (std::find(keys.begin(), keys.end(), upper) == keys.end()) keys.push_back(upper);
            }
    } else if (!source.fixed) {
        keys = CollectSqlParams(source.sql);
    }
    // Calendar and timeline windows are not choices of the page: they never count as keys.
    std::erase_if(keys,
                  [&entry](const std::string& k) { return entry.extra_keys.find("," + k + ",") != std::string::npos; });

    // The builder is shared by all sources, so text already in it means an earlier source was
    // written.
    if (src_.Length() > 0) src_.AppendChar(',');
    src_.AppendJsonString(AnsiUpperCase(source.key));
    src_.Append(":{\"keys\":[");
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) src_.AppendChar(',');
        src_.AppendJsonString(keys[i]);
    }
    src_.Append("],\"sets\":[");
    std::unordered_set<std::string> signatures;
    // Taken over all sets of the source, including those the signature check below drops, so the
    // one run that remains covers their windows too.
    const SqlParams windows = entry.WidestWindows();
    bool first = true;
    for (const SqlParams& set : entry.sets) {
        std::string signature;
        for (const auto& k : keys) {
            // The mark after each value keeps neighbours apart: without it "ab", "c" and "a", "bc"
            // would join to the same text and one of the two runs would be lost.
            signature += ParamValue(set, k);
            signature += '\x01';
        }
        // Sets that differ only in windows or in parameters the source does not use collapse into
        // one run. With the key ROK, {ROK=2024, X=1} and {ROK=2024, X=2} run once.
        if (!signatures.insert(signature).second) continue;
        // The widened windows go into a copy; the "p" part below is written from the original set.
        SqlParams run_set = set;
        for (const auto& [name, value] : windows) SetParamValue(run_set, name, value);
        const int64_t run_start = HookTickMs();
        SourceRun run = RunStaticSource(d_, source, run_set, transaction_.get());
        // Taken before the mock-up rewrites the result, so "ms" covers the source run alone.
        const int64_t run_end = HookTickMs();
        ++runs_;
        // In a mock-up the error text is replaced as a whole, because a database message can quote
        // real names or values.
        if (mockup_) {
            if (!run.error.empty())
                run.error = "Błąd źródła danych – szczegóły pominięte w makiecie."_w;
            else if (!source.fixed)
                run.json = MockupTableJson(*mockup_, run.json, source.key);
        }
        if (!first) src_.AppendChar(',');
        first = false;
        src_.Append("{\"p\":{");
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) src_.AppendChar(',');
            src_.AppendJsonString(keys[i]);
            src_.AppendChar(':');
            std::string value = ParamValue(set, keys[i]);
            // The page gets the masked value. The signature above used the real one, so masking
            // cannot merge two runs.
            if (std::string fake; mockup_ && mockup_->TryGetMasked(value, fake)) value = fake;
            src_.AppendJsonString(value);
        }
        src_.AppendChar('}');
        if (log_) {
            src_.Append(",\"m\":{\"o\":");
            // Times are relative to the build's start: a run from tick 1250 to 1290 in a build
            // begun at 1000 gives "o" 250 and "ms" 40.
            src_.AppendInt(run_start - start_tick_);
            src_.Append(",\"ms\":");
            src_.AppendInt(run_end - run_start);
            src_.Append(",\"t\":");
            src_.AppendJsonString(run.timing);
            src_.AppendChar('}');
        }
        // An entry has either "e" or "d", not both. The data go in as they are, so they must
        // already be valid JSON; an empty result becomes null, as nothing after the colon would
        // break the whole element.
        if (!run.error.empty()) {
            src_.Append(",\"e\":");
            src_.AppendJsonString(run.error);
        } else {
            src_.Append(",\"d\":");
            src_.Append(run.json.empty() ? std::string_view("null") : std::string_view(run.json));
        }
        src_.AppendChar('}');
    }
    src_.AppendChar(']');
    // The windows the runs got: the page tells a calendar shown outside them that it holds no data
    // there, rather than that there were no events.
    if (!windows.empty()) {
        src_.Append(",\"win\":{");
        for (size_t i = 0; i < windows.size(); ++i) {
            if (i) src_.AppendChar(',');
            src_.AppendJsonString(windows[i].first);
            src_.AppendChar(':');
            src_.AppendJsonString(windows[i].second);
        }
        src_.AppendChar('}');
    }
    src_.AppendChar('}');
}

// Lists the values each filter can take offline, such as {"ROK":["2023","2024"]}. It reads
// offline_values, so it belongs after Run has called ExpandOfflineAll.
std::string OfflineBuild::VaryJson() const {
    std::string vary;
    for (const auto& obj : d_.objects) {
        const auto* f = dynamic_cast<const TDashboardFilter*>(obj.get());
        if (!f || f->offline_values.empty()) continue;
        // The empty text doubles as the "nothing written yet" flag, so the brace is opened only
        // for the first filter that has values, and the return line closes it only then.
        vary += vary.empty() ? "{" : ",";
        // Quoted like every other name: a filter key is the script's text and may hold a quote.
        JsonAppendStr(vary, f->key);
        vary += ":[";
        for (size_t i = 0; i < f->offline_values.size(); ++i) {
            if (i) vary += ',';
            JsonAppendStr(vary, f->offline_values[i]);
        }
        vary += ']';
    }
    return vary.empty() ? std::string("{}") : vary + "}";
}

// Call it after the last BuildStaticSources: it reads the finished source text, the run count and
// the time spent so far.
std::string OfflineBuild::StaticJson(const std::string& signature, const std::string& vary) {
    std::string out = "{";
    if (mockup_) out += "\"mockup\":true,";
    out += "\"at\":" + JsonStr(FormatDateTime("dd.mm.yyyy hh:nn", reference_));
    if (capture_) out += ",\"capture\":true";
    if (log_)
        out += ",\"build\":{\"start\":" + JsonStr(FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss.zzz", start_time_)) +
               ",\"ms\":" + IntToStr(HookTickMs() - start_tick_) + ",\"runs\":" + IntToStr(runs_) + "}";
    out += ",\"sig\":" + JsonStr(signature);
    out += ",\"vary\":" + vary;
    out += ",\"src\":{";
    out.append(src_.GetText());
    out += "}}";
    return out;
}

// Every line ends with CR LF, the last one too, which is why Page puts the closing tag directly
// after this text.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string OfflineBuild::Page(const std::string& definition, const std::string& static_json,
                               const std::vector<std::string>& modules, size_t& icon_at) const {
    // Only sources that a visible tile asked for are listed, so the page's refresh tables follow
    // from what it really shows.
    std::vector<std::string> used;
    for (const auto& s : sources_) used.push_back(s->source->key);
    const std::string tables = BuildRefreshTables(d_, used);
    TAITextBuilder page(524288);
    page.Append(
        "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\"><meta http-equiv=\"X-UA-Compatible\" "
        "content=\"IE=edge\">\n");
    page.Append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    // The value needs no escaping: BuildRefreshTables returns only numbers and commas.
    if (!tables.empty()) page.Append("<meta name=\"orvix-refresh-tables\" content=\"" + tables + "\">\n");
    page.Append("<title>" + AnsiToUtf8Str(HtmlEscape(d_.title.empty() ? std::string("Pulpit") : d_.title)) +
                "</title>\n<style>\n");
    page.Append(assets_.css);
    // The style sheets go straight into the head, while the scripts wait here until the runtime
    // has been written into the body.
    std::vector<std::string> embedded, scripts;
    for (const auto& m : modules) {
        const std::string css = assets_.module_asset(m + ".css");
        page.Append(css);
        scripts.push_back(assets_.module_asset(m + ".js"));
        // A module counts as embedded when either of its files has text, so the manifest does not
        // claim a module for which nothing was written.
        if (!css.empty() || !scripts.back().empty()) embedded.push_back(m);
    }
    page.Append("\n</style>\n");
    if (!d_.added_css.empty()) page.Append("<style>\n" + AnsiToUtf8Str(Lines(d_.added_css)) + "</style>\n");
    page.Append(
        "</head><body>\n<div id=\"host\"></div><div id=\"wq-tip\"></div><div id=\"wq-toast\"></div><div "
        "id=\"wq-modal\"></div><div id=\"wq-pop\"></div>\n");
    // Run inserts the icon script at this byte offset, which puts it ahead of the manifest, the
    // runtime and the modules.
    icon_at = page.Length();
    if (assets_.module_manifest)
        page.Append("<script>\n" + ScriptEndEscaped(assets_.module_manifest(embedded), kScriptEndRules) +
                    "\n</script>\n");
    // The order of the scripts matters, as the browser runs them top to bottom: runtime, modules,
    // the dashboard's own script, then the data element and last the boot call, which needs all of
    // them in place.
    page.Append("<script>\n" + ScriptEndEscaped(assets_.js, kScriptEndRules) + "\n</script>\n");
    for (const std::string& js : scripts)
        if (!js.empty()) page.Append("<script>\n" + ScriptEndEscaped(js, kScriptEndRules) + "\n</script>\n");
    if (!d_.added_js.empty())
        page.Append("<script>\n" + ScriptEndEscaped(AnsiToUtf8Str(Lines(d_.added_js)), kScriptEndRules) +
                    "</script>\n");
    // Already escaped by Run, so it is only converted here; the definition in the boot call is
    // escaped on the spot instead.
    page.Append("<script type=\"application/json\" id=\"wq-static\">" + AnsiToUtf8Str(static_json) + "</script>\n");
    // With key "ABC", operator 12 gives "pulpit_ABC_12_s" and an operator number of 0 or less
    // gives "pulpit_ABC_-1_s". A mock-up has a key of its own, so its state does not mix with that
    // of the real page.
    const std::string state_key =
        mockup_ ? "pulpit_" + d_.key + "_makieta"
                : "pulpit_" + d_.key + "_" + IntToStr(d_.operator_id > 0 ? d_.operator_id : -1) + "_s";
    page.Append("<script>WQ.boot(" + AnsiToUtf8Str(ScriptEndEscaped(definition, kScriptJsonRules)) +
                ",\n{\"stateKey\":" + AnsiToUtf8Str(JsonStr(state_key)) +
                ",\"staticEl\":\"wq-static\"});</script>\n</body></html>\n");
    return page.GetText();
}

// An icon name the page cannot draw would show an empty box: the build is refused, naming the icons
// a page has.
void CheckPageIcon(const std::string& label, const std::string& name) {
    // An empty name means no icon and is accepted.
    if (name.empty() || IsDashboardIconName(name)) return;
    std::string names;
    for (std::string_view known : DashboardNamedIcons()) names += (names.empty() ? "" : ", ") + std::string(known);
    throw Exception(
        label + ": nieznana ikona „"_wa + name + "”. Ikony pulpitu: "_wa + names +
        "; z tabeli ikon: „ico” i trzy cyfry kodu (np. ico268); obrazek z folderu ikon: „png:” i jego nazwa."_wa);
}
// Goes through all objects of the dashboard, so a wrong icon on a hidden bar or on a tab that was
// not asked for also stops the build.
void CheckPageIcons(const TDashboard& d) {
    CheckPageIcon(d.Label(), d.icon);
    for (const auto& obj : d.objects) {
        if (const auto* tab = dynamic_cast<const TDashboardTab*>(obj.get())) {
            CheckPageIcon("Zakładka „"_wa + tab->title + "”"_wa, tab->icon);
        } else if (const auto* tile = dynamic_cast<const TDashboardTile*>(obj.get())) {
            CheckPageIcon(tile->Label(), tile->icon);
            if (const auto* form = dynamic_cast<const TDashboardForm*>(tile))
                CheckPageIcon(tile->Label(), form->submit_icon);
            if (const auto* events = dynamic_cast<const TDashboardEvents*>(tile))
                for (const std::string& name : events->icon_names) CheckPageIcon(tile->Label() + ": AddIcon"_wa, name);
        } else if (const auto* filter = dynamic_cast<const TDashboardFilter*>(obj.get())) {
            // only a check filter carries its icon to the page
            if (filter->kind == 5) CheckPageIcon(filter->Label(), filter->icon);
        } else if (const auto* action = dynamic_cast<const TDashboardAction*>(obj.get())) {
            CheckPageIcon("Akcja „"_wa + (action->label.empty() ? action->tip : action->label) + "”"_wa, action->icon);
        } else if (const auto* notice = dynamic_cast<const TDashboardNotice*>(obj.get())) {
            CheckPageIcon("Belka „"_wa + notice->text + "”"_wa, notice->icon);
        }
    }
}

// Clears what the build set on the dashboard, whatever way it leaves.
struct BuildFlags {
    TDashboard& d;
    explicit BuildFlags(TDashboard& dashboard) : d(dashboard) { d.offline_build = true; }
    ~BuildFlags() {
        d.offline_build = false;
        // Run points this at its own local vector, which would be left dangling if writing the
        // definition threw.
        d.selected_tabs = nullptr;
    }
};

// The order is fixed by what each step needs: filters are expanded and the mock-up prepared first,
// then tiles report their parameter sets, then the sources run, and only then are the definition
// and the page written.
std::string OfflineBuild::Run(std::string_view tabs) {
    start_tick_ = HookTickMs();
    start_time_ = HookNow();
    log_ = d_.log_mode == 0 && !mockup_;
    PrepareDashboardBuild(d_);
    CheckPageIcons(d_);
    // One instant serves the whole build, for the windows and for the "at" time shown, so a build
    // that crosses midnight stays consistent. A time set on the dashboard wins over the clock.
    reference_ = d_.now != 0 ? d_.now : HookNow();
    d_.data_time = reference_;
    BuildFlags flags(d_);

    for (const auto& obj : d_.objects)
        if (auto* f = dynamic_cast<TDashboardFilter*>(obj.get())) f->ExpandOfflineAll();
    if (mockup_) {
        // Must precede the source runs, which already mask their results and key values with this
        // mock-up.
        mockup_->Prepare(d_);
        mockup_->ScanDefinition(WriteDefinitionJson(d_));
    }
    const std::vector<TDashboardTab*> selected = SelectDashboardTabs(d_, tabs);
    std::vector<TDashboardFilter*> filters;
    for (TDashboardTab* tab : selected) {
        if (!IsBarVisible(*tab)) continue;
        for (TDashboardSection* section : tab->sections) {
            if (!IsBarVisible(*section)) continue;
            // The list is cleared and refilled for each section, so filters of one section do not
            // vary the tiles of the next.
            CollectBarFilters(d_, *tab, *section, filters);
            CollectContainer(*section, filters);
        }
    }
    // Runs start only when all tiles have reported: the widest windows and the dropping of
    // repeated sets need the complete list of each source.
    for (auto& entry : sources_) BuildStaticSources(*entry);
    // Ended explicitly so that a failed commit raises here; the destructor would only log it.
    transaction_.End();

    std::string vary = VaryJson();
    // Set only around the final definition, so that it can be written for the chosen tabs.
    d_.selected_tabs = &selected;
    std::string definition = WriteDefinitionJson(d_);
    d_.selected_tabs = nullptr;
    if (mockup_) {
        definition = mockup_->MaskText(definition);
        vary = mockup_->MaskText(vary);
        // Checked after masking. A report that is not empty stops the build, so no page is
        // returned.
        const std::string report = mockup_->LeakReport(
            definition + "," + vary, d_.title + "\n" + Lines(d_.added_css) + "\n" + Lines(d_.added_js));
        if (!report.empty()) throw Exception(MockupLeakMessage(report));
    }
    // Four parts joined by dots, the last being the definition's length after any masking: engine
    // 5, script 2, build part 1408 and 20480 bytes give "5.2.1408.20480".
    const std::string signature = IntToStr(kEngineVersion) + "." + IntToStr(d_.script_version) + "." +
                                  AppBuildPart(d_.app_version) + "." + IntToStr(definition.size());
    const std::string static_json = ScriptEndEscaped(StaticJson(signature, vary), kScriptJsonRules);

    size_t icon_at = 0;
    std::string page = Page(definition, static_json, ChoosePageModules(d_, mockup_ != nullptr), icon_at);
    // The icons are picked by the names found in the page text, so the page must be complete
    // first. Nothing before icon_at has changed since it was noted, so the offset still holds.
    page.insert(icon_at, "<script>\n" + ScriptEndEscaped(assets_.icons(page), kScriptEndRules) + "\n</script>\n");
    return page;
}

}  // namespace

// Looks at the tiles of the whole dashboard, also those on hidden or unselected tabs, and passes
// repeated kinds on as they are.
std::vector<std::string> ChoosePageModules(const TDashboard& d, bool mockup) {
    std::vector<std::string> kinds;
    for (const auto& obj : d.objects)
        if (const auto* tile = dynamic_cast<const TDashboardTile*>(obj.get())) kinds.emplace_back(tile->KindWord());
    return DashboardModuleSelection(kinds, d.log_mode == 0 && !mockup);
}

std::string BuildRefreshTables(const TDashboard& d, const std::vector<std::string>& used_sources) {
    TStringList codes;
    // Both sides are upper-cased, so event words match whatever their letter case.
    codes.SetCommaText(AnsiUpperCase(d.RefreshEventCodes(used_sources)));
    std::unordered_set<std::string> wanted;
    for (int i = 0; i < codes.Count(); ++i) wanted.insert(codes[i]);
    std::string list;
    for (const TDBInfo& info : DBInfoTable())
        if (!info.EVENT.empty() && wanted.count(AnsiUpperCase(info.EVENT))) list += "," + IntToStr(info.ID);
    // Each number was added with a comma in front; ",3,17" becomes "3,17", and an empty list stays
    // empty because substr(1) would throw on it.
    return list.empty() ? list : list.substr(1);
}

std::string BuildOfflineHtml(TDashboard& dashboard, std::string_view tabs, bool capture, const PageAssets& assets) {
    OfflineBuild build(dashboard, capture, assets);
    return build.Run(tabs);
}

PageAssets RuntimePageAssets() {
    return PageAssets{DashboardJs(), DashboardCss(), [](std::string_view name) { return DashboardModuleAsset(name); },
                      [](std::string_view page) { return DashboardIcons(page); },
                      [](const std::vector<std::string>& embedded) {
                          // The version is read when a page is built, not when the assets are put
                          // together.
                          return DashboardModuleManifest(embedded, ReadAppFileVersion());
                      }};
}

std::string SaveOfflineHtml(TDashboard& dashboard, std::string_view file_name, std::string_view tabs,
                            const PageAssets& assets) {
    const std::string path = DashboardOutputPath(dashboard, file_name, ".html");
    // The page is complete before the file is touched, so a build that fails leaves an existing
    // file as it was.
    const std::string page = BuildOfflineHtml(dashboard, tabs, false, assets);
    SaveDashboardFile(path, page);
    return path;
}

// Raises whatever the arguments, before any page is built or file written.
std::string SavePng(TDashboard&, std::string_view, std::string_view, int, int) {
    throw Exception(
        "Pulpit: obraz (SavePng) wymaga przeglądarki – ta wersja programu jej nie ma (zostają MailHtml i "_wa
        "OfflineHtml)."_wa);
}

}  // namespace orvix::dashboards
