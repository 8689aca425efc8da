#include "platform/process/ProcessRunner.h"

#include <chrono>

#include "platform/process/ChildProcess.h"

namespace orvix {

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    ProcessResult result;
    SpawnOptions spawn;
    spawn.working_dir = options.working_dir;
    spawn.environment = options.environment;
    spawn.std_in = StdStream::Pipe;
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::Spawn(argv, spawn);
    } catch (const EProcessError& e) {
        result.start_errno = e.ErrorCode();
        result.start_error = e.Message();
        result.start_step = e.Step();
        return result;
    }
    result.started = true;
    child->WriteStdin(options.input);
    child->CloseStdin();

    const auto start = std::chrono::steady_clock::now();
    const int poll_ms = options.poll_ms > 0 ? options.poll_ms : 20;
    try {
        while (!child->Wait(poll_ms)) {
            if (options.stop_requested && options.stop_requested()) {
                result.stopped = true;
            } else if (options.timeout_ms > 0 &&
                       std::chrono::steady_clock::now() - start > std::chrono::milliseconds(options.timeout_ms)) {
                result.timed_out = true;
            }
            if (result.stopped || result.timed_out) {
                child->KillGroup(options.kill_grace_ms);
                child->Wait(0);
                break;
            }
        }
    } catch (const EProcessError& e) {
        result.wait_error = e.Message();
    }
    if (!result.stopped && !result.timed_out && result.wait_error.empty()) {
        result.exited = true;
        result.exit_code = child->ExitCode();
        result.term_signal = child->TermSignal();
    }
    result.output = child->TakeOutput();
    result.error = child->TakeError();
    return result;
}

}  // namespace orvix
