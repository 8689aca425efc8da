// The record locks (BLOKADY) a run holds, written down as files in the service's working folder
// (DIR/.orvix-locks/) for as long as they are held. A process that ends without releasing them
// (kill -9, power loss) leaves its files behind; the next start of the service on this computer
// finds them at its first connection and releases those locks, so a crashed mailing or import is
// not locked for good.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "service/config/Config.h"

namespace orvix {

struct TLockRecord {
    int lock_id = 0;
    int task_id = 0;
    int object_type = 0;  // 0: taken by an outside program (the import's)
    int object_id = 0;
    std::string database;  // DatabaseName of the configuration that took it
    pid_t pid = 0;
    unsigned long long process_start = 0;  // the process's start time, so a reused pid is no match
    std::string file;                      // where the record lies
};

// Writes the record of a lock this process has just taken, before it is used. False when the
// folder or the file cannot be written (the lock itself stands), with the reason in *error.
bool RecordLock(const TConfig& config, int lock_id, int task_id, int object_type, int object_id,
                std::string* error = nullptr);
// The record's folder (DIR/.orvix-locks), empty without a working folder.
std::string LockRecordFolder(const TConfig& config);
// Removes the record of a lock this process has released.
void ForgetLock(const TConfig& config, int lock_id);
// The records of this configuration's database whose process no longer runs.
std::vector<TLockRecord> LocksOfDeadRuns(const TConfig& config);
void ForgetLockRecord(const TLockRecord& record);

// The programs a run started, written down in the working folder (DIR/.orvix-processes/) while they
// run: a service process that dies (kill -9) leaves them running, and the next start of a service on
// that folder ends those of a run and names the import programs, which later runs use again.
struct TProcessRecord {
    pid_t group = 0;  // the program's pid, the id of its process group
    unsigned long long group_start = 0;
    int task_id = 0;
    bool ends_with_run = true;  // false: an import program, which outlives its run
    std::string program;        // its executable's file name
    pid_t pid = 0;              // the service process that started it
    unsigned long long process_start = 0;
    std::string file;
};
bool RecordProcess(const TConfig& config, pid_t group, int task_id, bool ends_with_run);
void ForgetProcess(const TConfig& config, pid_t group);
// The records whose service process no longer runs.
std::vector<TProcessRecord> ProcessesOfDeadServices(const TConfig& config);
// Whether the recorded program itself still runs (its pid not taken by another process since).
bool ProgramRuns(const TProcessRecord& record);
void ForgetProcessRecord(const TProcessRecord& record);

}  // namespace orvix
