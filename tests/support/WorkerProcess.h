// The orvix-worker executable run as a process of its own, with its console output (standard
// output and errors) in a file. The test's target defines ORVIX_WORKER_EXE.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace orvix::testing {

// Killed at destruction if it still runs.
class WorkerProcess {
public:
    WorkerProcess(const std::vector<std::string>& args, const std::filesystem::path& output) : output_(output) {
        std::vector<std::string> argv = {ORVIX_WORKER_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WorkerProcess() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        Wait(10000);
    }
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    bool Running() const { return pid_ != 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int sig) {
        if (pid_ != 0) ::kill(pid_, sig);
    }
    // The exit code, 128 + the signal of a killed process, -1 when it has not ended in time.
    int Wait(int timeout_ms = kWaitMs) {
        int status = 0;
        if (pid_ == 0 || !WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms)) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Output() const { return test::ReadFile(output_); }

private:
    pid_t pid_ = 0;
    std::filesystem::path output_;
};

}  // namespace orvix::testing
