// What the offline page and the e-mail output share: the tabs a build shows, the filters that
// vary a section's tiles, source runs in the build's one transaction and the output file names.
#include <algorithm>

#include "dashboards/format/DashFormat.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/IBUtils.h"
#include "service/helpers/FileNames.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/PrivateTemp.h"

namespace orvix::dashboards {

std::vector<TDashboardTab*> SelectDashboardTabs(TDashboard& d, std::string_view tabs) {
    std::vector<TDashboardTab*> chosen;
    auto add = [&chosen](TDashboardTab* tab) {
        if (std::find(chosen.begin(), chosen.end(), tab) == chosen.end()) chosen.push_back(tab);
    };
    size_t start = 0;
    while (start <= tabs.size()) {
        size_t end = tabs.find_first_of(",\r\n", start);
        if (end == std::string_view::npos) end = tabs.size();
        const std::string item = Trim(tabs.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        const int number = StrToIntDef(item, 0);
        if (number > 0) {
            if (static_cast<size_t>(number) > d.tabs.size())
                throw Exception("Pulpit: nie ma zakładki nr "_wa + item + " (zakładek: "_wa + IntToStr(d.tabs.size()) +
                                ").");
            add(d.tabs[static_cast<size_t>(number - 1)]);
            continue;
        }
        bool found = false;
        for (TDashboardTab* tab : d.tabs)
            if (AnsiSameText(Trim(tab->title), item)) {
                add(tab);
                found = true;
            }
        if (!found) throw Exception("Pulpit: nie ma zakładki „"_wa + item + "”."_wa);
    }
    // Nothing but commas and blanks asks for no tab in particular: all of them.
    if (chosen.empty()) chosen = d.tabs;
    return chosen;
}

void CollectBarFilters(const TDashboard& d, const TDashboardTab& tab, const TDashboardSection& section,
                       std::vector<TDashboardFilter*>& filters) {
    filters.clear();
    for (const TDashboardBar* bar : {static_cast<const TDashboardBar*>(&d), static_cast<const TDashboardBar*>(&tab),
                                     static_cast<const TDashboardBar*>(&section)})
        filters.insert(filters.end(), bar->filters.begin(), bar->filters.end());
}

SourceRun RunStaticSource(const TDashboard& d, const TDashboardSource& source, const SqlParams& set,
                          std::unique_ptr<db::Transaction>& transaction) {
    SourceRun run;
    if (source.fixed) {
        run.json = FixedSourceJson(source);
        return run;
    }
    if (source.IsScript()) {
        run.error = "Źródło skryptowe (AddSourceFS) nie działa w tej wersji programu poza oknem pulpitu."_w;
        return run;
    }
    if (!transaction) {
        db::Database* database = IBThreadDB_Get();
        if (!database) throw Exception("Pulpit: brak połączenia z bazą."_wa);
        transaction = IBGetTransaction(database, true, true);
    }
    SqlParams params = set;
    std::string sql = source.sql;
    if (const std::string multi = d.MultiSelectFilterKeys(); !multi.empty()) sql = ExpandListParams(sql, params, multi);
    return RunSourceSql(sql, params, transaction.get());
}

void EndBuildTransaction(std::unique_ptr<db::Transaction>& transaction) {
    std::unique_ptr<db::Transaction> ending = std::move(transaction);
    if (ending && ending->InTransaction()) ending->Commit();
}

BuildTransaction::~BuildTransaction() {
    try {
        EndBuildTransaction(transaction_);
    } catch (const std::exception&) {
        // Only read in it: the data are already written, and the build's own error must stay the
        // one the script sees.
        LogSwallowed("Pulpit: zakończenie transakcji budowy"_w);
    }
}

std::string DashboardOutputPath(const TDashboard& d, std::string_view file_name, std::string_view extension,
                                std::string_view default_prefix) {
    std::string name = Trim(file_name);
    if (name.empty())
        name = ReplaceInvalidFileChars(std::string(default_prefix) + " " + d.title + " " +
                                       FormatDateTime("yyyy-mm-dd hhnnss", HookNow())) +
               std::string(extension);
    if (name.find_first_of("/\\") != std::string::npos || IsWindowsAbsolutePath(name)) return name;
    return PrivateTempPath(name);
}

void SaveDashboardFile(const std::string& path, std::string_view utf8_text) {
    const std::filesystem::path local = LocalPath(path);
    if (local.empty()) throw Exception("Pulpit: nie znam folderu pliku \""_wa + path + "\" na tym komputerze."_wa);
    // The name is the script's: a link there is followed to its file and stays, a device takes the
    // page, a fifo, a socket or a folder is refused.
    const FileWriteResult written = WriteFileChecked(local, utf8_text);
    if (written.failure == FileWriteResult::Failure::kCreate)
        throw Exception("Nie można utworzyć pliku \""_wa + local.string() + "\": " + written.reason);
    if (!written) throw Exception("Nie można zapisać pliku \""_wa + local.string() + "\": " + written.reason);
}

}  // namespace orvix::dashboards
