// Code of a test run in a child process: by another account, to show what the service's own
// unprivileged account can and cannot do when the tests run as root, or bounded in time, to show that
// a call does not hang. No account is created: the child takes the uid and gid given (nobody's, 65534,
// by default) and no supplementary groups.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orvix::test {

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a child once `enter` (when given) has succeeded there; its answer comes back in
// *answer. The child's exit code, 127 when `enter` failed, 128 + the signal that ended it, or -1 when
// it has not ended within `timeout_ms` (it is then killed; below 0: no bound).
inline int RunInChild(const std::function<bool()>& enter, const std::function<std::string()>& body, std::string* answer,
                      int timeout_ms = -1) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (enter && !enter()) ::_exit(127);
        const std::string text = body();
        std::string_view left = text;
        while (!left.empty()) {
            const ssize_t n = ::write(pipe_fds[1], left.data(), left.size());
            if (n <= 0) ::_exit(126);
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string text;
    char buffer[4096];
    bool timed_out = false;
    for (;;) {
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd readable{pipe_fds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timed_out = true;
            break;
        }
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (answer != nullptr) *answer = text;
    if (timed_out) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An `enter` for a child that runs a reader which might take /dev/zero for a file: the child's data is
// bounded, so that such a reader fails there instead of filling the machine's memory. (The sanitizers
// map more than this for themselves: under them, no bound.)
inline bool BoundChildMemory() {
#if !defined(ORVIX_ADDRESS_SANITIZER) && !defined(__SANITIZE_THREAD__)
    const rlimit memory{size_t{2} << 30, size_t{2} << 30};
    return ::setrlimit(RLIMIT_DATA, &memory) == 0;
#else
    return true;
#endif
}

// Runs `body` in a child under uid and gid; its answer comes back in *answer. The child's exit code,
// 127 when it could not take the account.
inline int RunAsAccount(const std::function<std::string()>& body, std::string* answer, uid_t uid = kNobody,
                        gid_t gid = kNobody) {
    return RunInChild(
        [uid, gid] {
            return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
        },
        body, answer);
}

}  // namespace orvix::test
