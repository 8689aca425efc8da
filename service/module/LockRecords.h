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
// folder or the file cannot be written (the lock itself stands).
bool RecordLock(const TConfig& config, int lock_id, int task_id, int object_type, int object_id);
// Removes the record of a lock this process has released.
void ForgetLock(const TConfig& config, int lock_id);
// The records of this configuration's database whose process no longer runs.
std::vector<TLockRecord> LocksOfDeadRuns(const TConfig& config);
void ForgetLockRecord(const TLockRecord& record);

}  // namespace orvix
