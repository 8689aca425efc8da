// The offline page of a dashboard: one self-contained HTML file with the page runtime, the icons
// it uses and the data of every source for every filter combination the page can show. The
// pieces the e-mail output shares with it (tab selection, the bar filters of a section, source
// runs in one build transaction, output file names) are declared here too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dashboards/model/DashboardDefU.h"

namespace orvix::db {
class Transaction;
}

namespace orvix::dashboards {

class TDashMockup;

// ---- Shared with the e-mail output ------------------------------------------------------------
// The tabs a comma list asks for, in its order: 1-based numbers and titles (trimmed, letter case
// ignored), each tab once; every tab for a blank list. Raises for a number beyond the tab count and
// for a title no tab has.
std::vector<TDashboardTab*> SelectDashboardTabs(TDashboard& dashboard, std::string_view tabs);
// The filters of the dashboard, then of the tab, then of the section, each in its own order.
void CollectBarFilters(const TDashboard& dashboard, const TDashboardTab& tab, const TDashboardSection& section,
                       std::vector<TDashboardFilter*>& filters);

// One run of a source with one parameter set. SQL sources run in `transaction`, a read-only one
// started on the first run and shared by every later run of the build; errors of the run come
// back in `error`, not raised.
SourceRun RunStaticSource(const TDashboard& dashboard, const TDashboardSource& source, const SqlParams& set,
                          std::unique_ptr<db::Transaction>& transaction);
// Commits the build's transaction when it is active, frees it and clears the reference.
void EndBuildTransaction(std::unique_ptr<db::Transaction>& transaction);
// Ends the transaction when the build leaves, also by an exception (a failed commit then goes
// to the event log instead of hiding the build's own error).
class BuildTransaction {
public:
    BuildTransaction() = default;
    ~BuildTransaction();
    BuildTransaction(const BuildTransaction&) = delete;
    BuildTransaction& operator=(const BuildTransaction&) = delete;
    std::unique_ptr<db::Transaction>& get() { return transaction_; }
    void End() { EndBuildTransaction(transaction_); }

private:
    std::unique_ptr<db::Transaction> transaction_;
};

// Where an output goes: the trimmed file name, or "<prefix> <title> <yyyy-mm-dd hhnnss>" made
// safe plus `extension` when it is blank (prefix "Pulpit" unless given). A name without a folder
// part goes into the service's private temporary folder; a given name keeps its own extension.
std::string DashboardOutputPath(const TDashboard& dashboard, std::string_view file_name, std::string_view extension,
                                std::string_view default_prefix = "Pulpit");
// Writes an output file (UTF-8 text) at a path from DashboardOutputPath: Windows paths through the
// path map, never through a link at the last component.
void SaveDashboardFile(const std::string& path, std::string_view utf8_text);

// ---- The page ---------------------------------------------------------------------------------
// What a page embeds besides its data, all UTF-8: the runtime's script and style sheet, the module
// files by name ("cal.js", "pv.css", ...; "" for none), the icon table script for a page text and,
// when set, the script that tells the page what the program knows of its module files, given the
// modules the page embeds.
struct PageAssets {
    std::string_view js, css;
    std::function<std::string(std::string_view name)> module_asset;
    std::function<std::string(std::string_view page)> icons;
    std::function<std::string(const std::vector<std::string>& embedded)> module_manifest;
};
// The whole page as UTF-8 (the runtime's files are UTF-8 and would not survive a round trip through
// the 8-bit code page; the dashboard's texts are converted as they are written in). `capture` marks
// a page built for a picture.
std::string BuildOfflineHtml(TDashboard& dashboard, std::string_view tabs, bool capture, const PageAssets& assets);
// The program's own runtime, modules and icons.
PageAssets RuntimePageAssets();
// Builds the page first, then writes it where DashboardOutputPath says; the path written.
std::string SaveOfflineHtml(TDashboard& dashboard, std::string_view file_name, std::string_view tabs,
                            const PageAssets& assets);
// Raises: no page-to-picture service is installed in this program.
std::string SavePng(TDashboard& dashboard, std::string_view file_name, std::string_view tabs, int width, int height);

// The modules the page embeds, in their fixed order.
std::vector<std::string> ChoosePageModules(const TDashboard& dashboard, bool mockup);
// Object-type numbers whose owner-table word is one of the page's refresh events, comma-separated.
std::string BuildRefreshTables(const TDashboard& dashboard, const std::vector<std::string>& used_sources);

}  // namespace orvix::dashboards
