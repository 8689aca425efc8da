// Offline validation of a database file. A damaged file can crash the process that validates it,
// so the engine never runs it in ours: a child process (gfix) does, and a crash there is a result.
#pragma once

#include <string>

namespace orvix::db {

struct ValidationOptions {
    std::string database;  // a local path for the embedded engine of the child
    std::string user_name = "SYSDBA";
    std::string password;
    bool full = true;           // also record structures
    bool read_only = true;      // report only, repair nothing
    int timeout_ms = 600000;    // the child is killed after this
    std::string gfix = "gfix";  // the program, looked up on PATH
};

struct ValidationResult {
    bool ran = false;      // the child could be started
    bool crashed = false;  // ended by a signal (the engine crashed on the damage) or killed at the timeout
    bool timed_out = false;
    int exit_code = -1;
    bool errors_found = false;  // damage reported, or the child failed
    std::string output;         // what the child wrote (stdout and stderr)
    bool Ok() const { return ran && !crashed && exit_code == 0 && !errors_found; }
};

// Never raises for the database's state; raises EDatabaseError only when no child can be started.
ValidationResult ValidateInChildProcess(const ValidationOptions& options);

}  // namespace orvix::db
