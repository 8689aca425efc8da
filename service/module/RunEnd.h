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

struct TEndWrite {
    enum class Kind { kLog, kState, kMessage, kEvents, kReleaseLock };
    Kind kind = Kind::kLog;
    int task_id = 0;
    AnsiString text;       // kLog: INFO; kState: OSTATNIKOMUNIKAT; kMessage: the subject; kEvents: the names
    AnsiString full_text;  // kLog: INFOFUL; kMessage: the body
    int number = 0;        // kLog: TYPLOG; kState: the state kind; kMessage: the priority; kReleaseLock: the lock
    int run_id = -1;       // kLog: IDURUCHOMIENIA
    TDateTime at = 0;      // kLog, kState: when it happened (0: the time of the write)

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

// Raises what the module's write raises.
void ApplyEndWrite(TdmBase& module, const TEndWrite& write);

}  // namespace orvix
