// The Firebird services API, the counterpart of IBX's TIBBackupService, TIBRestoreService and
// TIBValidationService: backup, restore, sweep and online validation, run by the service manager
// of the embedded engine ("service_mgr", for local files) or of a server ("host:service_mgr"; paths
// are then the server's, and its files belong to the server's user). An action's progress lines
// and its errors both come from reading its output.
//
//   ServiceManager svc("127.0.0.1", "SYSDBA", password);
//   svc.Attach();
//   svc.StartBackup({.database = "/srv/crm.fdb", .backup_files = {"/srv/crm.fbk"}});
//   svc.ReadOutput([&](const std::string& line) { report(line); return !stop_requested; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvix::db {

// Backup option bits (isc_spb_bkp_*).
namespace backup_option {
inline constexpr uint32_t kIgnoreChecksums = 0x01;
inline constexpr uint32_t kIgnoreLimbo = 0x02;
inline constexpr uint32_t kMetadataOnly = 0x04;
inline constexpr uint32_t kNoGarbageCollect = 0x08;
inline constexpr uint32_t kOldDescriptions = 0x10;
inline constexpr uint32_t kNonTransportable = 0x20;
inline constexpr uint32_t kConvert = 0x40;
inline constexpr uint32_t kExpand = 0x80;
inline constexpr uint32_t kNoTriggers = 0x8000;
}  // namespace backup_option

// Restore option bits (isc_spb_res_*).
namespace restore_option {
inline constexpr uint32_t kMetadataOnly = 0x04;
inline constexpr uint32_t kDeactivateIndexes = 0x0100;
inline constexpr uint32_t kNoShadow = 0x0200;
inline constexpr uint32_t kNoValidity = 0x0400;
inline constexpr uint32_t kOneAtATime = 0x0800;
inline constexpr uint32_t kReplace = 0x1000;
inline constexpr uint32_t kCreate = 0x2000;
inline constexpr uint32_t kUseAllSpace = 0x4000;
}  // namespace restore_option

struct BackupOptions {
    std::string database;                   // as the service manager's engine sees it
    std::vector<std::string> backup_files;  // one file, or several for a split backup
    uint32_t options = 0;                   // backup_option bits
    bool verbose = true;                    // a progress line per step
};

struct RestoreOptions {
    std::vector<std::string> backup_files;
    std::string database;
    uint32_t options = restore_option::kCreate;  // restore_option bits
    int page_size = 0;                           // 0: the backup's page size
    bool verbose = true;
};

class ServiceManager {
public:
    // host empty: the local service manager of the embedded engine.
    ServiceManager(std::string host, std::string user_name, std::string password);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // "service_mgr" or "host:service_mgr".
    static std::string ServiceName(const std::string& host);

    void Attach();
    void Detach() noexcept;  // also the way to abandon a running action's output
    bool Attached() const { return handle_ != 0; }

    void StartBackup(const BackupOptions& options);
    void StartRestore(const RestoreOptions& options);
    // The sweep ("porządkowanie transakcji"): the repair action with the sweep option.
    void StartSweep(const std::string& database);
    // Online validation of a database in use (the engine locks table by table); for an offline
    // validation use ValidateInChildProcess (Validation.h).
    void StartOnlineValidation(const std::string& database);

    enum class Output { Line, Pending, End };
    // The next line of the running action's output. Pending only with a timeout (seconds > 0) when
    // no line came in time; End when the action finished. An error of the action raises
    // EDatabaseError with the engine's text.
    Output ReadLine(std::string& line, int timeout_seconds = 0);
    // As much of the running action's output as one answer holds (many lines, "\n" after each; a
    // line may be split between answers): far fewer round trips than ReadLine for a verbose action.
    // Pending and End as for ReadLine.
    Output ReadChunk(std::string& text, int timeout_seconds = 0);
    // Reads lines until the end; on_line returning false stops reading (the service is then
    // detached, which abandons the action's output but not the action itself).
    void ReadOutput(const std::function<bool(const std::string& line)>& on_line);
    std::string ServerVersion();

private:
    void Start(const std::string& request);
    Output QueryOutput(unsigned char item_wanted, size_t buffer_size, std::string& text, int timeout_seconds);
    std::string host_, user_, password_;
    unsigned int handle_ = 0;
};

}  // namespace orvix::db
