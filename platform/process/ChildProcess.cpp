#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "platform/process/ProcessList.h"
#include "platform/rtl/Threads.h"

extern char** environ;

namespace orvix {

namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd the end of the child is noticed by polling at this pace.
constexpr int kSliceMs = 10;
// SIGKILL cannot be refused; this only bounds a child stuck in the kernel.
constexpr int kAfterKillMs = 5000;

[[noreturn]] void ThrowErrno(int error_code, SpawnStep step = SpawnStep::Start) {
    throw EProcessError(error_code, std::system_category().message(error_code), step);
}

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Pipe ends above the standard descriptors, so the dup2 actions of one stream can never
// overwrite the pipe of another when the service runs with 0, 1 or 2 closed.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

int LiftAboveStd(int fd) {
    if (fd > 2) return fd;
    int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return lifted;
}

int MakePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read_end = LiftAboveStd(fds[0]);
    int saved = errno;
    pipe.write_end = LiftAboveStd(fds[1]);
    if (pipe.write_end < 0) saved = errno;
    if (pipe.read_end < 0 || pipe.write_end < 0) {
        if (pipe.read_end >= 0) ::close(pipe.read_end);
        if (pipe.write_end >= 0) ::close(pipe.write_end);
        pipe = {};
        return saved;
    }
    return 0;
}

void ClosePipe(Pipe& pipe) {
    if (pipe.read_end >= 0) ::close(pipe.read_end);
    if (pipe.write_end >= 0) ::close(pipe.write_end);
    pipe = {};
}

void SetNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The children started here and waited for by their owners, whom the orphan reaper must not reap.
// Never destroyed: a detached child's reaper thread may still forget its child at the exit.
struct OwnedChildren {
    std::mutex mutex;
    std::set<pid_t> pids;
};
OwnedChildren& Owned() {
    static OwnedChildren* owned = new OwnedChildren();
    return *owned;
}

bool IsChildSubreaper() {
    int flag = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &flag) == 0 && flag != 0;
}

// A mark that no other child of any process of this machine carries.
std::string NewTreeMark() {
    static std::atomic<unsigned> serial{0};
    ProcessStat self;
    ReadProcessStat(::getpid(), self);
    return std::string(kProcessTreeVariable) + "=" + std::to_string(::getpid()) + "." +
           std::to_string(self.start_ticks) + "." + std::to_string(++serial);
}

// A descendant that refuses to die is given up on after this many rounds of SIGKILL.
constexpr int kTreeKillRounds = 50;

// Signals whose disposition the service may have changed; the child starts with defaults.
constexpr int kResetSignals[] = {SIGPIPE, SIGINT,  SIGQUIT, SIGHUP,  SIGTERM, SIGCHLD,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty() || argv[0].empty()) ThrowErrno(EINVAL);

    Pipe in_pipe, out_pipe, err_pipe;
    auto close_all = [&] {
        ClosePipe(in_pipe);
        ClosePipe(out_pipe);
        ClosePipe(err_pipe);
    };
    auto make_pipe = [&](StdStream mode, Pipe& pipe, SpawnStep step) {
        if (mode != StdStream::Pipe) return;
        if (int rc = MakePipe(pipe)) {
            close_all();
            ThrowErrno(rc, step);
        }
    };
    make_pipe(options.std_out, out_pipe, SpawnStep::StdoutPipe);
    make_pipe(options.std_err, err_pipe, SpawnStep::StderrPipe);
    make_pipe(options.std_in, in_pipe, SpawnStep::StdinPipe);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto add_stream = [&](StdStream mode, int child_fd, int pipe_end, int null_flags) {
        if (mode == StdStream::Pipe) posix_spawn_file_actions_adddup2(&actions, pipe_end, child_fd);
        if (mode == StdStream::Null) posix_spawn_file_actions_addopen(&actions, child_fd, "/dev/null", null_flags, 0);
    };
    add_stream(options.std_in, 0, in_pipe.read_end, O_RDONLY);
    add_stream(options.std_out, 1, out_pipe.write_end, O_WRONLY);
    add_stream(options.std_err, 2, err_pipe.write_end, O_WRONLY);
    // Descriptors of other threads' sockets and files must not leak into the program. A
    // descriptor duplicated onto itself loses its close-on-exec flag.
    if (options.pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.pass_fd, kChildPassedFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, options.pass_fd >= 0 ? kChildPassedFd + 1 : kChildPassedFd);
    if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    for (int sig : kResetSignals) sigaddset(&signals, sig);
    posix_spawnattr_setsigdefault(&attr, &signals);

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    std::string tree_mark;
    if (options.environment) {
        for (const auto& item : *options.environment) env.push_back(const_cast<char*>(item.c_str()));
    } else {
        // The caller's environment without a mark it may have inherited, and this child's own.
        std::vector<std::string> replaced{std::string(kProcessTreeVariable) + "="};
        for (const auto& item : options.extra_environment) replaced.push_back(item.substr(0, item.find('=') + 1));
        for (char** e = environ; *e != nullptr; ++e)
            if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& prefix) {
                    return std::strncmp(*e, prefix.c_str(), prefix.size()) == 0;
                }))
                env.push_back(*e);
        for (const auto& item : options.extra_environment) env.push_back(const_cast<char*>(item.c_str()));
        tree_mark = NewTreeMark();
        env.push_back(tree_mark.data());
    }
    env.push_back(nullptr);

    ReapAdoptedOrphans();
    pid_t pid = -1;
    int rc = 0;
    SpawnOwnedChild([&] {
        rc = argv[0].find('/') == std::string::npos
                 ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), env.data())
                 : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), env.data());
        return rc == 0 ? pid : -1;
    });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        close_all();
        ThrowErrno(rc);
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->tree_mark_ = std::move(tree_mark);
    child->backlog_ = options.output_backlog;
    auto keep = [](int& parent_end, int& child_end, int& slot) {
        if (child_end >= 0) ::close(child_end);
        child_end = -1;
        slot = parent_end;
        parent_end = -1;
        if (slot >= 0) SetNonBlocking(slot);
    };
    keep(in_pipe.write_end, in_pipe.read_end, child->stdin_fd_);
    keep(out_pipe.read_end, out_pipe.write_end, child->stdout_fd_);
    keep(err_pipe.read_end, err_pipe.write_end, child->stderr_fd_);
    child->pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (child->pidfd_ >= 0) ::fcntl(child->pidfd_, F_SETFD, FD_CLOEXEC);
    return child;
}

ChildProcess::~ChildProcess() {
    if (!detached_) {
        if (!CheckExited()) KillGroup();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ForgetOwnedChild(pid_);
        ReapAdoptedOrphans();
    }
    CloseFd(stdin_fd_);
    CloseFd(stdout_fd_);
    CloseFd(stderr_fd_);
    CloseFd(pidfd_);
}

void ChildProcess::CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool ChildProcess::CheckExited() {
    std::lock_guard lock(state_mutex_);
    if (exited_) return true;
    if (detached_) return false;
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, which keeps its pid and group id from being reused.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // Not ours to wait for any more: it is never killed either, its pid may be another's.
        if (errno == EINTR) return false;
        wait_errno_ = errno;
        exited_ = true;
        return true;
    }
    if (info.si_pid == 0) return false;
    exited_ = true;
    if (info.si_code == CLD_EXITED) {
        exit_code_ = info.si_status;
    } else {
        exit_code_ = -1;
        term_signal_ = info.si_status;
    }
    return true;
}

bool ChildProcess::HasExited() { return CheckExited(); }

int ChildProcess::ExitCode() {
    CheckExited();
    std::lock_guard lock(state_mutex_);
    return exit_code_;
}

int ChildProcess::TermSignal() {
    CheckExited();
    std::lock_guard lock(state_mutex_);
    return term_signal_;
}

void ChildProcess::WriteStdin(std::string_view data) {
    if (stdin_fd_ < 0 || stdin_close_requested_) return;
    stdin_pending_.append(data);
    FlushStdin();
}

void ChildProcess::CloseStdin() {
    stdin_close_requested_ = true;
    FlushStdin();
}

void ChildProcess::FlushStdin() {
    if (stdin_fd_ < 0) return;
    if (!stdin_pending_.empty()) {
        // A child that closed its input would raise SIGPIPE in the service: block it for this
        // write and take away the one this write caused.
        sigset_t pipe_set, old_set, pending;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
        sigpending(&pending);
        const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
        ssize_t written;
        do {
            written = ::write(stdin_fd_, stdin_pending_.data(), stdin_pending_.size());
        } while (written < 0 && errno == EINTR);
        const int write_errno = errno;
        if (written > 0) {
            stdin_pending_.erase(0, static_cast<size_t>(written));
        } else if (written < 0 && write_errno != EAGAIN) {
            stdin_pending_.clear();  // the child no longer reads: what is left has nowhere to go
            CloseFd(stdin_fd_);
            if (write_errno == EPIPE && !was_pending) {
                timespec zero{};
                sigtimedwait(&pipe_set, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    }
    if (stdin_pending_.empty() && stdin_close_requested_) CloseFd(stdin_fd_);
}

void ChildProcess::DrainPipe(int& fd, std::string& into) {
    char buffer[65536];
    while (fd >= 0 && !Backlogged(into)) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            CloseFd(fd);
        } else if (errno == EINTR) {
            continue;
        } else {
            if (errno != EAGAIN) CloseFd(fd);
            return;
        }
    }
}

void ChildProcess::PollOnce(int timeout_ms) {
    pollfd fds[4];
    int count = 0;
    auto add = [&](int fd, short events) {
        if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
    };
    add(pidfd_, POLLIN);
    // A full backlog is not read until its owner takes it: the program waits on its full pipe.
    if (!Backlogged(output_)) add(stdout_fd_, POLLIN);
    if (!Backlogged(error_)) add(stderr_fd_, POLLIN);
    if (!stdin_pending_.empty()) add(stdin_fd_, POLLOUT);
    if (pidfd_ < 0) timeout_ms = timeout_ms < 0 ? kSliceMs : std::min(timeout_ms, kSliceMs);
    if (count == 0) {
        if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return;
    }
    if (::poll(fds, static_cast<nfds_t>(count), timeout_ms) <= 0) return;
    for (int i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == stdout_fd_)
            DrainPipe(stdout_fd_, output_);
        else if (fds[i].fd == stderr_fd_)
            DrainPipe(stderr_fd_, error_);
        else if (fds[i].fd == stdin_fd_)
            FlushStdin();
    }
}

bool ChildProcess::Wait(int timeout_ms) {
    const auto start = Clock::now();
    for (;;) {
        if (CheckExited()) {
            // What the child wrote before it ended is still in the pipes; grandchildren that
            // hold them open are not waited for.
            DrainPipe(stdout_fd_, output_);
            DrainPipe(stderr_fd_, error_);
            int refused = 0;
            {
                std::lock_guard lock(state_mutex_);
                refused = wait_errno_;
            }
            if (refused != 0) ThrowErrno(refused, SpawnStep::Wait);
            return true;
        }
        // A full backlog is for the owner to take before anything else can happen.
        if (Backlogged(output_) || Backlogged(error_)) return false;
        int slice = -1;
        if (timeout_ms >= 0) {
            slice = timeout_ms - ElapsedMs(start);
            if (slice <= 0) {
                PollOnce(0);
                if (!CheckExited()) return false;
                continue;
            }
        }
        PollOnce(slice);
    }
}

bool ChildProcess::ReadPipes() {
    const size_t before = output_.size() + error_.size();
    DrainPipe(stdout_fd_, output_);
    DrainPipe(stderr_fd_, error_);
    return output_.size() + error_.size() > before;
}

std::string ChildProcess::TakeOutput() { return std::exchange(output_, {}); }

std::string ChildProcess::TakeError() { return std::exchange(error_, {}); }

void ChildProcess::KillGroup(int grace_ms) {
    {
        std::lock_guard lock(state_mutex_);
        if (detached_) return;
    }
    auto wait_for_end = [&](int limit_ms) {
        const auto start = Clock::now();
        while (!CheckExited() && ElapsedMs(start) < limit_ms) {
            if (pidfd_ >= 0) {
                pollfd fd{pidfd_, POLLIN, 0};
                ::poll(&fd, 1, std::max(1, std::min(limit_ms - ElapsedMs(start), 100)));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
            }
        }
    };
    if (!CheckExited()) {
        const auto start = Clock::now();
        ::kill(-pid_, SIGTERM);
        const std::vector<pid_t> termed = SignalDescendants(SIGTERM);
        wait_for_end(grace_ms);
        // The grace is the whole tree's: a descendant outside the group that the child did not
        // wait for still gets its time to end on the SIGTERM before the SIGKILL below.
        auto any_alive = [&] {
            return std::any_of(termed.begin(), termed.end(), [](pid_t pid) {
                ProcessStat stat;
                return ReadProcessStat(pid, stat) && stat.state != 'Z' && stat.state != 'X';
            });
        };
        while (ElapsedMs(start) < grace_ms && any_alive())
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
    // Whatever is left of the group (the child may have ended while its children did not).
    ::kill(-pid_, SIGKILL);
    wait_for_end(kAfterKillMs);
    // Descendants that left the group or lost their parent: until none is left alive.
    for (int round = 0; round < kTreeKillRounds; ++round) {
        const std::vector<pid_t> left = Descendants();
        if (left.empty()) break;
        for (pid_t pid : left) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 1 : kSliceMs));
        ReapAdoptedOrphans();
    }
}

std::vector<pid_t> ChildProcess::SignalDescendants(int sig) {
    std::vector<pid_t> signalled = Descendants();
    for (pid_t pid : signalled) ::kill(pid, sig);
    return signalled;
}

std::vector<pid_t> ChildProcess::Descendants() const {
    const auto processes = ListProcessStats();
    std::multimap<pid_t, pid_t> children;  // parent -> child
    for (const auto& [pid, stat] : processes) children.emplace(stat.ppid, pid);
    std::set<pid_t> found;
    std::vector<pid_t> queue{pid_};
    // Those that carry the mark, wherever they are now; a process this one started itself (the
    // mark names this process's pid) is checked only against this child's mark.
    if (!tree_mark_.empty()) {
        const uid_t me = ::geteuid();
        for (const auto& [pid, stat] : processes) {
            if (pid == pid_ || pid == ::getpid() || stat.state == 'Z') continue;
            struct stat owner {};
            const std::string dir = "/proc/" + std::to_string(pid);
            if (::stat(dir.c_str(), &owner) != 0 || owner.st_uid != me) continue;
            if (ProcessEnvironHas(pid, tree_mark_)) queue.push_back(pid);
        }
    }
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        if (parent != pid_ && !found.insert(parent).second) continue;
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) queue.push_back(it->second);
    }
    std::vector<pid_t> alive;
    for (pid_t pid : found) {
        ProcessStat stat;
        if (ReadProcessStat(pid, stat) && stat.state != 'Z' && stat.state != 'X') alive.push_back(pid);
    }
    return alive;
}

void ChildProcess::Detach() {
    {
        std::lock_guard lock(state_mutex_);
        if (detached_) return;
        detached_ = true;
    }
    CloseFd(stdin_fd_);
    CloseFd(stdout_fd_);
    CloseFd(stderr_fd_);
    StartThread([pid = pid_] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ForgetOwnedChild(pid);
    }).detach();
}

bool BecomeChildSubreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

void ReapAdoptedOrphans() {
    if (!IsChildSubreaper()) return;
    const pid_t self = ::getpid();
    std::lock_guard lock(Owned().mutex);
    for (const auto& [pid, stat] : ListProcessStats())
        if (stat.ppid == self && stat.state == 'Z' && Owned().pids.count(pid) == 0) ::waitpid(pid, nullptr, WNOHANG);
}

pid_t SpawnOwnedChild(const std::function<pid_t()>& spawn) {
    std::lock_guard lock(Owned().mutex);
    const pid_t pid = spawn();
    if (pid > 0) Owned().pids.insert(pid);
    return pid;
}

void ForgetOwnedChild(pid_t pid) {
    std::lock_guard lock(Owned().mutex);
    Owned().pids.erase(pid);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace orvix
