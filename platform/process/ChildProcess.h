// A program started by the service: an argument vector handed to posix_spawn (never a shell),
// in a process group of its own, with its standard streams on pipes. Task modules, the import
// and export programs, the AI tools and the scheduler's kill path use it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exception.h"

namespace orvix {

// The step that failed: one of the pipes (made in this order), the start itself, or a wait for
// the child's end.
enum class SpawnStep { StdoutPipe, StderrPipe, StdinPipe, Start, Wait };

// The program could not be started; ErrorCode() is the errno value, Message() its system text.
class EProcessError : public Exception {
public:
    EProcessError(int error_code, std::string message, SpawnStep step = SpawnStep::Start)
        : Exception(std::move(message)), error_code_(error_code), step_(step) {}
    int ErrorCode() const noexcept { return error_code_; }
    SpawnStep Step() const noexcept { return step_; }
    const char* ClassName() const noexcept override { return "EProcessError"; }

private:
    int error_code_;
    SpawnStep step_;
};

enum class StdStream { Inherit, Pipe, Null };

// The number SpawnOptions::pass_fd has in the program.
inline constexpr int kChildPassedFd = 3;

struct SpawnOptions {
    std::string working_dir;                              // empty: the caller's
    std::optional<std::vector<std::string>> environment;  // "NAME=VALUE" items; none: the caller's
    StdStream std_in = StdStream::Null;
    StdStream std_out = StdStream::Pipe;
    StdStream std_err = StdStream::Pipe;
    // One more descriptor the program gets, as its descriptor 3 (a socket of a dialogue with
    // the service); -1: none. Every other descriptor is closed in the program.
    int pass_fd = -1;
};

class ChildProcess {
public:
    // argv[0] without a slash is looked up on PATH. Throws EProcessError.
    static std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});
    // A child still running has its group killed; the child is always reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }  // also the process group id

    // Queues bytes for the child's standard input; Wait writes them without blocking.
    void WriteStdin(std::string_view data);
    // Closes the input once the queued bytes are written, so that the child sees its end.
    void CloseStdin();

    // Waits up to timeout_ms (negative: without limit) for the child to end, draining its
    // output pipes meanwhile so it never blocks on a full pipe. True when it has ended.
    // Called by the owning thread only. A wait the system refuses (the child was reaped
    // elsewhere) raises EProcessError with SpawnStep::Wait: its end can no longer be known.
    bool Wait(int timeout_ms);
    bool HasExited();
    // After the end: the exit status, or -1 when a signal ended it (TermSignal() names it).
    int ExitCode();
    int TermSignal();

    // Output collected so far; each call hands over what arrived since the last one.
    std::string TakeOutput();
    std::string TakeError();

    // SIGTERM to the whole group, up to grace_ms for the child to end, then SIGKILL to the
    // group (grandchildren included). Safe from any thread: the child stays unreaped until the
    // object dies, so the group id cannot be reused meanwhile.
    void KillGroup(int grace_ms = 2000);

    // Gives up the child: it is reaped in the background when it ends and never killed.
    void Detach();

private:
    ChildProcess() = default;
    void PollOnce(int timeout_ms);
    void DrainPipe(int& fd, std::string& into);
    void FlushStdin();
    void CloseFd(int& fd);
    bool CheckExited();  // waitid without reaping

    pid_t pid_ = -1;
    int pidfd_ = -1;  // -1 where the kernel has no pidfd: Wait then polls in short slices
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    std::string stdin_pending_;
    bool stdin_close_requested_ = false;
    std::string output_;
    std::string error_;

    std::mutex state_mutex_;  // guards the exit state, which KillGroup reads from other threads
    bool exited_ = false;
    int wait_errno_ = 0;  // a refused wait: the child counts as ended, how is unknown
    int exit_code_ = -1;
    int term_signal_ = 0;
    bool detached_ = false;
};

}  // namespace orvix
