// Runs a program to its end and hands back what it wrote: the one call behind the console-
// application task, the outside-program tasks and the AI tools' runner. Bytes are returned as
// the program wrote them; decoding is the caller's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace orvix {

struct RunOptions {
    std::string working_dir;                              // empty: the caller's
    std::optional<std::vector<std::string>> environment;  // "NAME=VALUE" items; none: the caller's
    std::string input;                                    // written to standard input, which is then closed
    int timeout_ms = 0;                                   // 0 or less: none
    // Asked on every pass; true ends the program (a worker's stop flag, for instance).
    std::function<bool()> stop_requested;
    int poll_ms = 20;
    int kill_grace_ms = 1000;  // between SIGTERM and SIGKILL to the program's group
};

struct ProcessResult {
    bool started = false;
    int start_errno = 0;                      // why the start failed
    std::string start_error;                  // its system text
    SpawnStep start_step = SpawnStep::Start;  // where it failed
    bool exited = false;                      // ended by itself; exit_code or term_signal tell how
    int exit_code = -1;
    int term_signal = 0;
    bool timed_out = false;  // ended by us: the time limit passed
    bool stopped = false;    // ended by us: stop_requested said so
    std::string wait_error;  // the system's text of a wait it refused; the end is then unknown
    std::string output;
    std::string error;
};

// argv[0] without a slash is looked up on PATH; no shell is involved.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace orvix
