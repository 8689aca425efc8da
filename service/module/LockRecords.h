// The record locks (BLOKADY) a run holds, written down as files in the service's working folder
// (DIR/.orvix-locks/) for as long as they are held. A process that ends without releasing them
// (kill -9, power loss) leaves its files behind; the next start of the service on this computer
// finds them at its first connection and releases those locks, so a crashed mailing or import is
// not locked for good.
//
// A working folder may be shared with other accounts: the records are written and read only in a
// folder of the service's own account that no one else may write (OwnFolder), only regular files of
// that account count, and what a record names is checked against what the service wrote (the lock
// row, the program's process) before anything is deleted or killed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "service/config/Config.h"

namespace orvix {

struct TLockRecord {
    int lock_id = 0;
    int task_id = 0;
    int object_type = 0;  // 0: taken by an outside program (the import's)
    int object_id = 0;
    std::optional<int> session;  // the row's IDSESJI (none: NULL)
    std::string database;        // DatabaseName of the configuration that took it
    pid_t pid = 0;
    unsigned long long process_start = 0;  // the process's start time, so a reused pid is no match
    std::string file;                      // where the record lies
};

// Writes the record of a lock this process has just taken, before it is used: the lock row as it
// stands (session, object type and id). False when the folder or the file cannot be written (the
// lock itself stands), with the reason in *error.
bool RecordLock(const TConfig& config, int lock_id, int task_id, int object_type, int object_id,
                std::optional<int> session, std::string* error = nullptr);
// The record's folder (DIR/.orvix-locks), empty without a working folder.
std::string LockRecordFolder(const TConfig& config);
// Removes the record of a lock this process has released.
void ForgetLock(const TConfig& config, int lock_id);
// The records of this configuration's database whose process no longer runs. A records folder that
// is there but not to be trusted gives none, with the reason in *untrusted.
std::vector<TLockRecord> LocksOfDeadRuns(const TConfig& config, std::string* untrusted = nullptr);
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
// False with the reason in *error when the record cannot be written (the program runs all the same).
bool RecordProcess(const TConfig& config, pid_t group, int task_id, bool ends_with_run, std::string* error = nullptr);
// The record's folder (DIR/.orvix-processes), empty without a working folder.
std::string ProcessRecordFolder(const TConfig& config);
// The warning (Windows-1250) for a program whose record could not be written, with the reason and
// what a crash of the service would then leave.
std::string ProcessRecordWarning(const TConfig& config, pid_t group, int task_id, bool ends_with_run,
                                 const std::string& why);
void ForgetProcess(const TConfig& config, pid_t group);
// The records whose service process no longer runs. A records folder that is there but not to be
// trusted gives none, with the reason in *untrusted.
std::vector<TProcessRecord> ProcessesOfDeadServices(const TConfig& config, std::string* untrusted = nullptr);

// The environment entry (NAME=VALUE) of a program that ends with its run: it names the service
// process, the task, and the service's computer name and database, so that a later service of the
// same computer name and database finds the program whatever its working folder.
std::string RunProgramMark(const TConfig& config, int task_id);
// The programs of this account carrying the mark of this computer name and database, started by a
// service process that has ended (in this PID namespace), each as the record of its process group.
std::vector<TProcessRecord> MarkedProgramsOfDeadServices(const TConfig& config);

enum class RecordedProgram {
    kGone,     // ended, or its pid now names another process
    kRuns,     // still the program the record names, this account's, leading its own group
    kRefused,  // a process the service never started or may not end (the reason in *why)
};
// Whether the recorded program still runs: its process with the recorded start time and executable,
// of this account, still leading its own group; never group 1 or below, a session leader, nor this
// process's own group or session.
RecordedProgram CheckRecordedProgram(const TProcessRecord& record, std::string* why);
// Kills the program's process group (SIGKILL). False with the system's reason in *why when the kill
// fails; a group that has ended meanwhile counts as ended.
bool EndRecordedProgram(const TProcessRecord& record, std::string* why);
void ForgetProcessRecord(const TProcessRecord& record);

}  // namespace orvix
