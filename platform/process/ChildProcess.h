// A program started by the service: an argument vector handed to posix_spawn (never a shell),
// in a process group of its own, with its standard streams on pipes. Task modules, the import
// and export programs, the AI tools and the scheduler's kill path use it.
//
// A program may leave its group (setsid) or its parent may end before it. So that a stop still
// reaches every descendant, each program inherits a mark in its environment (kProcessTreeVariable)
// that its descendants inherit in turn, and the service makes itself the subreaper of what it
// starts (BecomeChildSubreaper): orphans become its children instead of init's, stay visible to
// it and are reaped by it.
#pragma once

#include <sys/types.h>

#include <functional>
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

// The environment entry that marks the programs one ChildProcess started and their descendants.
inline constexpr const char* kProcessTreeVariable = "ORVIX_PROCESS_TREE";

struct SpawnOptions {
    std::string working_dir;  // empty: the caller's
    // "NAME=VALUE" items, exactly these; none: the caller's, with the process-tree mark added.
    std::optional<std::vector<std::string>> environment;
    // "NAME=VALUE" items added to the caller's environment in place of any of the same name (not used
    // with `environment`).
    std::vector<std::string> extra_environment;
    StdStream std_in = StdStream::Null;
    StdStream std_out = StdStream::Pipe;
    StdStream std_err = StdStream::Pipe;
    // One more descriptor the program gets, as its descriptor 3 (a socket of a dialogue with
    // the service); -1: none. Every other descriptor is closed in the program.
    int pass_fd = -1;
    // The most bytes of output (and as many of error output) held until they are taken; beyond
    // that a pipe is not read, so a program writing without end waits on its full pipe instead
    // of filling the service's memory. 0: no limit.
    size_t output_backlog = 0;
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
    // output pipes meanwhile so it never blocks on a full pipe. True when it has ended. With a
    // backlog it also returns (false) as soon as the backlog is full, for the owner to take it.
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
    // Reads what the pipes hold now (up to the backlog): after the end, what a backlog left in
    // them. True when anything came.
    bool ReadPipes();

    // SIGTERM to the whole group and to every descendant outside it, up to grace_ms for the child
    // to end, then SIGKILL to the group and to every descendant still alive, wherever it went
    // (its own session, reparented to this process or to init). Safe from any thread: the child
    // stays unreaped until the object dies, so the group id cannot be reused meanwhile.
    void KillGroup(int grace_ms = 2000);
    // The live descendants of the child: those below it and those that carry its mark.
    std::vector<pid_t> Descendants() const;

    // Gives up the child: it is reaped in the background when it ends and never killed.
    void Detach();

private:
    ChildProcess() = default;
    void PollOnce(int timeout_ms);
    void DrainPipe(int& fd, std::string& into);
    void FlushStdin();
    void CloseFd(int& fd);
    bool CheckExited();  // waitid without reaping

    std::vector<pid_t> SignalDescendants(int sig);  // the descendants it signalled
    bool Backlogged(const std::string& held) const { return backlog_ > 0 && held.size() >= backlog_; }

    pid_t pid_ = -1;
    std::string tree_mark_;  // the environment entry of this child's tree; empty: none given
    size_t backlog_ = 0;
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

// A regular file (a link followed) this process may run: what a start takes for a program rather
// than a document to open in its application.
bool IsExecutableFile(const std::string& path);

// Makes this process the subreaper of its descendants (PR_SET_CHILD_SUBREAPER): an orphan among
// them becomes its child. The service calls it at its start. False when the kernel refuses.
bool BecomeChildSubreaper();
// Reaps the children that ended and that this process adopted as their subreaper; the children
// it started itself (ChildProcess, or through SpawnOwnedChild) are left to their owners. Nothing
// when this process is no subreaper.
void ReapAdoptedOrphans();
// Runs `spawn` (which starts a child and returns its pid, or -1) so that the reaper of adopted
// orphans leaves that child alone until ForgetOwnedChild: for code that starts and waits for a
// child of its own without ChildProcess.
pid_t SpawnOwnedChild(const std::function<pid_t()>& spawn);
void ForgetOwnedChild(pid_t pid);

}  // namespace orvix
