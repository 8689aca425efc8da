// Code of a test run by another account, in a child process: how a test run as root shows what the
// service's own unprivileged account can and cannot do. No account is created: the child takes the
// uid and gid given (nobody's, 65534, by default) and no supplementary groups.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

namespace orvix::test {

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a child under uid and gid; its answer comes back in *answer. The child's exit code,
// 127 when it could not take the account.
inline int RunAsAccount(const std::function<std::string()>& body, std::string* answer, uid_t uid = kNobody,
                        gid_t gid = kNobody) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(127);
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
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (answer != nullptr) *answer = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace orvix::test
