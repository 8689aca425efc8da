// TdmBackup: the task module of type 2 ("Backup"). It backs the CRM database up through the
// Firebird service manager into a dated file, optionally restores that file into a scratch
// database to prove it can be read back, optionally sweeps the database, and reports every step.
//
// The backup, restore and sweep run on the database server (DBHOST). The service itself measures
// the free space and the file sizes and removes the old verification database, so both must reach
// the same folder: a server on this machine is given the folder as the service reaches it (a
// Windows path through the path map), a server elsewhere the folder as written, when it can use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/Services.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"

namespace orvix {

// PARAMETRY of a backup task: folder$name$verify$sweep.
struct TBackupKonf {
    AnsiString folder;
    AnsiString name;
    bool verify = false;
    bool sweep = false;

    static TBackupKonf Parse(const AnsiString& parameters);
};

// Bytes free for the service's user on the volume holding the folder, -1 when unknown.
using FreeSpaceProbe = std::function<double(const AnsiString& folder)>;

class TdmBackup : public TdmBase {
public:
    explicit TdmBackup(const TModuleArgs& args, FreeSpaceProbe free_space = {});
    ~TdmBackup() override;

    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;

    // The folder with its separator: "\" for a Windows path, "/" otherwise.
    static AnsiString NormalizeFolder(const AnsiString& folder);
    // The folder part of a path, up to and including its last separator (or drive colon).
    static AnsiString PathPart(const AnsiString& path);
    AnsiString BackupFileName(TDateTime now) const;
    AnsiString VerificationFileName() const;
    // The restore's page size for the C_KNF_RESTORE_PAGESIZE index; 0 (the backup's own) outside 0..3.
    static int RestorePageSize(int index);
    // The service manager's host: DBHOST without its first colon; empty for the embedded engine.
    static AnsiString ServerHost(const AnsiString& dbhost);
    // The embedded engine, or a server on a loopback address.
    static bool IsLocalServer(const AnsiString& host);
    // The folder (normalised) as the database server must be given it: for a server on this
    // machine the folder the service itself reaches, absolute; for a server elsewhere the folder as
    // written, when a server of its system (server_version, asked only then, e.g. "LI-V3.0.11")
    // can use it. False with the reason, for the run's errors, when the server cannot write there.
    static bool ServerFolder(const AnsiString& folder, const AnsiString& host,
                             const std::function<std::string()>& server_version, AnsiString& server_folder,
                             AnsiString& error);

private:
    struct Step;  // elapsed time and file of one service action
    enum class Ended { Done, Stopped, Failed };

    int Backup();
    void ReportLine(const AnsiString& line);
    void Progress();
    // Reads the running action's output into the report until it ends or a stop is asked for.
    bool ReadServiceOutput(db::ServiceManager& service);
    Ended Restore(const AnsiString& backup_file, Step& step);
    Ended Sweep();
    void ReportCounters(const AnsiString& heading);
    void Separator();
    db::ServiceManager Services() const;
    AnsiString DatabasePath() const;
    // The folder the server writes into (ServerFolder's answer once the run has it).
    AnsiString Folder() const;

    TBackupKonf konf_;
    FreeSpaceProbe free_space_;
    AnsiString server_folder_;
    int64_t expected_length_ = 1200000;
    bool blank_pending_ = false;
    size_t report_length_ = 0;
};

// Registers TdmBackup with the task-module factory.
void RegisterDataModuleBackup();

}  // namespace orvix
