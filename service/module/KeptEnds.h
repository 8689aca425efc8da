// The writes that close one run (its end, a system error, a kill), as the scheduler keeps them while
// the database does not answer. A kept end is written down in the working folder (DIR/.orvix-ends/),
// whole and flushed, for as long as it is kept, so that it survives the process: the next start of
// the service writes what a process that died (kill -9, power loss) left, with the runs' own results.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "service/config/Config.h"
#include "service/module/RunEnd.h"

namespace orvix {

struct TKeptEnd {
    struct Step {
        int number = 0;  // the step the error text names
        TEndWrite write;
    };
    // Which handler's error text a write the database refused gets.
    enum class Failure { kReport, kEnd, kException, kKill, kKillImport };

    AnsiString what;  // what the log calls it
    std::deque<Step> steps;
    Failure failure = Failure::kEnd;
    int task_id = 0;
    AnsiString name;  // the task's name (kReport, kEnd)
    AnsiString text;  // the error's text (kException)
    bool told_kept = false;

    // Its record, empty while it is not written down. begun: the first step was under way when the
    // record was last written, so a process that died then may have made it.
    std::string record;
    bool begun = false;
    bool record_refused = false;  // it could not be written down: not tried again while kept
    // Left by a process that died: its first step, when begun, is made only if it is not made yet.
    bool left_by_dead = false;
    // The process that kept it first and its place there: the record's name and the order in which
    // the next start writes the ends it finds.
    pid_t pid = 0;
    unsigned long long process_start = 0;
    uint64_t serial = 0;
};

// The run the end's writes ask for (its start), 0 when they ask nothing.
TDateTime RunStartOf(const TKeptEnd& end);

// Writes the end's record whole, in place of the one it had (the first gets a name of this
// process's). False with the reason in *error.
bool SaveKeptEnd(const TConfig& config, TKeptEnd& end, std::string* error);
// Removes its record.
void ForgetKeptEnd(TKeptEnd& end);
// What lay in the folder of kept ends and was not taken.
struct TPassedOverEnd {
    std::string path;       // the entry as it lay there, or the folder itself when that is not trusted
    std::string reason;     // why it was not taken
    std::string set_aside;  // where it was moved so that no later start meets it again; empty: it stays
    std::string error;      // why it could not be moved
};

// The ends that processes of this configuration's database left when they died, in the order they
// were kept. Only records of the service's own account in the folder it made are taken; anything
// else there (a garbled, cut or oversized record, a link, another account's file) is moved once into
// its subfolder "set-aside" and named in *passed_over, as is a folder that is not the service's own.
std::vector<TKeptEnd> KeptEndsOfDeadProcesses(const TConfig& config, std::vector<TPassedOverEnd>* passed_over);

}  // namespace orvix
