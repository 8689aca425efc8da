#include "service/scheduler/ServiceModule.h"

#include <filesystem>
#include <optional>

#include "platform/report/PdfWriter.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/DebugLog.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/SystemUtils.h"

namespace orvix {

namespace {

// A DIR written in the file that no folder here answers to: the markers and debug logs would be
// looked for, and the registry store and the instance lock written, where nothing can be.
std::string WorkingFolderProblem(const TConfig& config) {
    if (!config.dir_from_file) return {};
    PathMap map;
    map.Assign(config.PATHMAP);
    const std::optional<std::filesystem::path> folder = map.ToLocal(config.DIR);
    if (!folder)
        return std::string("Katalog roboczy "_w) + config.DIR +
               std::string(" (DIR) nie jest dostępny na tym komputerze: nie obejmuje go żaden wpis sekcji [PATHMAP]"_w);
    std::error_code ec;
    if (std::filesystem::is_directory(*folder, ec)) return {};
    return std::string("Katalog roboczy "_w) + config.DIR + " (DIR) nie istnieje";
}

}  // namespace

TService1::TService1(std::string ini_file) {
    config_.ini_file = std::move(ini_file);
    std::string why;
    config_read_ = ReadWorkerIni(config_, &why);
    if (config_read_) {
        name_ = config_.NAME;
        display_name_ = config_.NAME;
        auto warn = [this](const std::string& text) {
            if (text.empty()) return;
            config_warnings_.push_back(text);
            LogCallback(text, EventType::Warning);
        };
        warn(UnknownEntriesWarning(config_));
        ApplyWorkerConfig(config_, warn);
        warn(WorkingFolderProblem(config_));
        if (NamesNoDatabase(config_))
            config_error_ = std::string("Plik konfiguracyjny "_w) + Utf8OrAnsiToWin1250(config_.ini_file) +
                            std::string(" nie wskazuje bazy danych: DBPATH i DBFILE w sekcji [DB] są puste"_w);
    } else {
        // The file and the system's reason: a wrong path and a file the account cannot read look
        // alike otherwise.
        config_error_ = std::string("Nie można wczytać pliku konfiguracyjnego "_w) +
                        Utf8OrAnsiToWin1250(config_.ini_file) + ": " + Utf8OrAnsiToWin1250(why);
    }
    if (!config_error_.empty()) LogCallback(config_error_, EventType::Error);
    // Relative to the current folder the store would be another one for each way of starting the
    // service, and under the unit (current folder "/", the machine read-only) no store at all.
    SetRegistryLocation(config_);
}

TService1::~TService1() {
    if (scheduler_) StopScheduler(true);
}

std::vector<std::string> TService1::WritableFolders() const {
    std::vector<std::string> folders;
    if (!config_read_) return folders;
    if (config_.dir_from_file) folders.push_back(Win1250ToUtf8(config_.DIR));
    for (const auto& [prefix, folder] : config_.PATHMAP) {
        PathMap check;
        if (check.Add(prefix, folder)) folders.push_back(Win1250ToUtf8(folder));
    }
    return folders;
}

std::string TService1::LocalDatabaseFile() const {
    if (!config_read_) return {};
    // A name with a host ("127.0.0.1:/bazy/crm.fdb") is opened by that server, in its own file view.
    const std::string name = Win1250ToUtf8(DatabaseName(config_));
    return !name.empty() && name.front() == '/' ? name : std::string();
}

std::string TService1::InstanceFolder() const { return config_read_ ? WorkingFolder(config_).string() : std::string(); }

bool TService1::ReclaimAbandoned(int timeout_ms) {
    if (!abandoned_ || !abandoned_->WaitFor(timeout_ms)) return false;
    delete abandoned_;
    abandoned_ = nullptr;
    return true;
}

void TService1::ServiceStart() {
    // Off the path of the first printout, which would otherwise load it.
    report::LoadFontConfiguration();
    SchedulerOptions options;
    // Another service claimed this computer name on the database first: this process gives way.
    options.refused = [] { RequestServiceStop(1); };
    // Its claim was lost and another service took the name meanwhile: this process gives way.
    options.gave_way = [] { RequestServiceStop(kGaveWayExitCode); };
    scheduler_ = std::make_unique<ThMainThread>(
        config_, [this](const std::string& text, EventType kind) { LogCallback(text, kind); }, std::move(options));
}

void TService1::LogCallback(const std::string& text, EventType kind) { EventLog::Instance().Write(name_, text, kind); }

bool TService1::DebugEnabled() const { return FileExistsIn(config_.DIR, "debug_service.txt"); }

void TService1::Debug(const std::string& text) {
    if (DebugEnabled()) AppendDebugLine(InDir(config_.DIR, "debug_service.log"), text);
}

void TService1::StopScheduler(bool shutting_down) {
    Debug(shutting_down ? "Stop Shutdown" : "Stop");
    if (scheduler_) {
        scheduler_->Terminate();
        if (!scheduler_->WaitFor(stop_wait_ms_)) {
            Debug("Stop WaitForSingleObject 1");
            // No thread can be killed from outside here: the thread is left to the process's
            // exit, and its object is not freed because the thread may still use it.
            abandoned_ = scheduler_.release();
            Debug("Stop WaitForSingleObject 2");
            if (!shutting_down) LogCallback(std::string("Timeout podczas zatrzymywania usługi"_w), EventType::Error);
        } else {
            Debug("Stop 3");
            scheduler_.reset();
            Debug("Stop 4");
        }
    }
    if (!shutting_down) LogCallback(std::string("Zatrzymanie usługi"_w), EventType::Information);
}

}  // namespace orvix
