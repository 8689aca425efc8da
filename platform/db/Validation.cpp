#include "platform/db/Validation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "platform/db/Error.h"
#include "platform/process/ChildProcess.h"

extern char** environ;

namespace orvix::db {

ValidationResult ValidateInChildProcess(const ValidationOptions& options) {
    std::vector<std::string> argv = {options.gfix, "-v"};
    if (options.full) argv.push_back("-full");
    if (options.read_only) argv.push_back("-n");
    argv.push_back(options.database);
    // The login goes in the child's environment, where the Firebird tools look when the command
    // line has none: a command line is visible to every user of the machine (ps), an environment
    // only to its owner.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view var(*e);
        if (var.starts_with("ISC_USER=") || var.starts_with("ISC_PASSWORD=")) continue;
        env.emplace_back(var);
    }
    if (!options.user_name.empty()) env.push_back("ISC_USER=" + options.user_name);
    if (!options.password.empty()) env.push_back("ISC_PASSWORD=" + options.password);

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) throw EDatabaseError("Validation: cannot create a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a kill at the time-out takes whatever it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = 0;
    // Known as a child of its own, so that the reaper of the service's adopted orphans leaves it.
    SpawnOwnedChild([&] {
        rc = posix_spawnp(&pid, options.gfix.c_str(), &actions, &attr, args.data(), envp.data());
        return rc == 0 ? pid : -1;
    });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(pipefd[1]);
    ValidationResult result;
    if (rc != 0) {
        close(pipefd[0]);
        throw EDatabaseError("Validation: cannot start " + options.gfix);
    }
    result.ran = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        pollfd p{pipefd[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ForgetOwnedChild(pid);
    if (WIFSIGNALED(status) || result.timed_out) {
        result.crashed = true;
        result.errors_found = true;
    } else if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    // gfix lists what it found under "Summary of validation errors"; a failure to attach or
    // validate exits non-zero.
    if (result.exit_code != 0 || result.output.find("validation errors") != std::string::npos)
        result.errors_found = true;
    return result;
}

}  // namespace orvix::db
