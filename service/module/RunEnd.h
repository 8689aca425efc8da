// The writes that close a task run (its ZWLOG row, its state, its notices) held as data, so that one
// the database could not take while it was away can be written later, in order, on another
// connection: the worker hands such writes to the scheduler, which keeps them until the database
// answers again.
#pragma once

#include <utility>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

class TdmBase;

// A run is its task's row while OSTATNISTART holds the time its start wrote there. Its end is
// written once, whatever process writes it: a write that closes the run asks that the run be still
// open (its state started or running, no closing row of its own in ZWLOG), one that goes on with an
// end this process began asks that the run be still the task's current one. The database answers,
// in the write's own transaction, with the task's row locked, so that two processes that end one
// run at the same instant take turns and the second sees what the first wrote.
enum class RunGuard { kNone, kOpenRun, kSameRun };

struct TRunEnd {
    RunGuard guard = RunGuard::kNone;
    TDateTime started = 0;  // OSTATNISTART of the run; 0: the run is not known, nothing is asked
};

struct TEndWrite {
    enum class Kind { kLog, kState, kMessage, kEvents, kReleaseLock };
    Kind kind = Kind::kLog;
    int task_id = 0;
    AnsiString text;       // kLog: INFO; kState: OSTATNIKOMUNIKAT; kMessage: the subject; kEvents: the names
    AnsiString full_text;  // kLog: INFOFUL; kMessage: the body
    int number = 0;        // kLog: TYPLOG; kState: the state kind; kMessage: the priority; kReleaseLock: the lock
    int run_id = -1;       // kLog: IDURUCHOMIENIA
    TDateTime at = 0;      // kLog, kState: when it happened (0: the time of the write)
    TRunEnd run;           // kLog, kState: what the run must still be for the write to be made

    static TEndWrite Log(int task_id, AnsiString text, AnsiString full_text, int log_kind, int run_id, TDateTime at) {
        return {.kind = Kind::kLog,
                .task_id = task_id,
                .text = std::move(text),
                .full_text = std::move(full_text),
                .number = log_kind,
                .run_id = run_id,
                .at = at};
    }
    static TEndWrite State(int task_id, int state_kind, AnsiString text, TDateTime at) {
        return {.kind = Kind::kState, .task_id = task_id, .text = std::move(text), .number = state_kind, .at = at};
    }
    // To the administrators' group (C_KNF_GRUPA_ADMIN), as the writing module reads it.
    static TEndWrite Message(int priority, AnsiString subject, AnsiString body) {
        return {.kind = Kind::kMessage, .text = std::move(subject), .full_text = std::move(body), .number = priority};
    }
    // Database events, comma-separated (a follow-up's start).
    static TEndWrite Events(AnsiString names) { return {.kind = Kind::kEvents, .text = std::move(names)}; }
    static TEndWrite ReleaseLock(int lock_id) { return {.kind = Kind::kReleaseLock, .number = lock_id}; }
};

// The same write, asking the run for it.
inline TEndWrite Guarded(TEndWrite write, RunGuard guard, TDateTime started) {
    write.run = {guard, started};
    return write;
}

// Raises what the module's write raises. False when the run no longer takes it (written by
// nobody, TdmBase::RunRefusal tells what the database showed).
bool ApplyEndWrite(TdmBase& module, const TEndWrite& write);

}  // namespace orvix
