// The runner with which the AI tools start outside programs, and the work of prog_run_py: Python
// code of the model in a single-use podman container without network, with chosen files of the
// work directory as its input and the files it writes copied back. Texts are Windows-1250.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

struct CapturedRun {
    AnsiString std_out;  // decoded from UTF-8
    AnsiString std_err;
    int exit_code = 0;     // a program ended by a signal gives 128 + the signal's number
    AnsiString error;      // why the run failed
    bool started = false;  // the program was started, whether or not it then ended by itself
};

// Starts argv (UTF-8, argv[0] looked up on PATH, never a shell), writes the input (converted to
// UTF-8) to its standard input and collects both outputs until it ends. True when the program
// ended by itself, whatever its exit code; false when it could not start, or when the time limit
// (0 or less: none) passed or the abort flag was set, which ends its whole process group.
bool RunProcessCaptured(const std::vector<std::string>& argv, const AnsiString& working_dir, const AnsiString& input,
                        int timeout_ms, const std::atomic<bool>* abort, CapturedRun& run);
// The same for a program and an argument text, split as a stored command line is (blanks
// separate, double quotes group).
bool RunProcessCaptured(const AnsiString& program, const AnsiString& arguments, const AnsiString& working_dir,
                        const AnsiString& input, int timeout_ms, const std::atomic<bool>* abort, CapturedRun& run);

struct ProgRunOptions {
    AnsiString image = "prog-run-py:latest";
    std::string podman = "podman";
    // Podman on Linux runs containers in this machine's own kernel; a podman machine (a virtual
    // machine to start first) exists only where it runs inside one.
    bool check_machine = false;
    // How long a run's call waits for podman to remove the container of a run it ended; what is
    // still pending then goes on behind the call (ProgRunPendingRemovals).
    int removal_ms = 120000;
};

// True when the podman machine runs or was started; false with the text for the model.
bool EnsurePodmanMachine(const std::string& podman, AnsiString& error);

// The podman arguments of one run: the container named after the run, the two folders as
// volumes, the image, never pulled.
std::vector<std::string> PodmanRunArguments(const std::string& run_id, const std::string& in_dir,
                                            const std::string& out_dir, const std::string& image);

// The script's time limit: the seconds asked for, 0 or less being the default 30, at most 300.
int ProgRunTimeLimitMs(int64_t seconds);

// A new run id: a random GUID in its 36-character text form.
std::string NewRunId();

// Container removals still going on behind the calls that ended their runs: podman had not removed
// the container when the call's own wait ended. Each is recorded in the work directory's
// "_prog_run" folder until podman says the container is gone, so that the next run there takes it
// up when this process ended first.
size_t ProgRunPendingRemovals();

// The tool's work: the call's arguments in, the result's fields or an error text out.
bool ProgRunPy(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
               const ProgRunOptions& options = {});

}  // namespace orvix
