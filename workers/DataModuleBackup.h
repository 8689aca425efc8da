// TdmBackup: the task module of type 2 ("Backup"). It backs the CRM database up through the
// Firebird service manager into a dated file, optionally restores that file into a scratch
// database to prove it can be read back, optionally sweeps the database, and reports every step.
//
// The backup, restore and sweep run on the database server (DBHOST), so the folder is a path as
// the server sees it. The service itself measures the free space and the file sizes and removes
// the old verification database: for those it reaches the same folder through the path map, so
// the folder must be on the machine (or a share of it) that runs both.
#pragma once

#include <cstdint>
#include <functional>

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

    TBackupKonf konf_;
    FreeSpaceProbe free_space_;
    int64_t expected_length_ = 1200000;
    bool blank_pending_ = false;
    size_t report_length_ = 0;
};

// Registers TdmBackup with the task-module factory.
void RegisterDataModuleBackup();

}  // namespace orvix
