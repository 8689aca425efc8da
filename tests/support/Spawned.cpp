#include "tests/support/Spawned.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace orvix::test {

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv, const std::filesystem::path& output,
                               const std::vector<std::string>& env)
    : output_(output) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const auto& entry : env) {
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(environment,
                      [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (entry.find('=') != std::string::npos) environment.push_back(entry);
    }
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : environment) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

SpawnedProgram::~SpawnedProgram() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    Wait(orvix::testing::kWaitMs);
}

void SpawnedProgram::Signal(int sig) const {
    if (pid_ != 0) ::kill(pid_, sig);
}

int SpawnedProgram::Wait(int timeout_ms) {
    int status = 0;
    rusage usage{};
    if (pid_ == 0 || !testing::WaitUntil([&] { return wait4(pid_, &status, WNOHANG, &usage) == pid_; }, timeout_ms))
        return -1;
    pid_ = 0;
    auto ms = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    ended_cpu_ms_ = ms(usage.ru_utime) + ms(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int64_t SpawnedProgram::CpuMs() const {
    if (pid_ == 0) return ended_cpu_ms_;
    // utime and stime, the 14th and 15th fields of /proc/PID/stat, after the command's parentheses.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    int64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

std::string SpawnedProgram::Output() const { return ReadFile(output_); }

pid_t FindDescendant(pid_t pid, const std::string& comm) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    while (children >> child) {
        std::ifstream name_file("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        std::getline(name_file, name);
        if (name == comm) return child;
        if (pid_t below = FindDescendant(child, comm)) return below;
    }
    return 0;
}

std::vector<std::string> BwrapRootWithoutTmp() {
    std::vector<std::string> args;
    for (const auto& entry : std::filesystem::directory_iterator("/")) {
        const std::string name = entry.path().string();
        if (name == "/tmp" || name == "/proc" || name == "/dev") continue;
        std::error_code ec;
        if (entry.is_symlink(ec)) {
            args.insert(args.end(), {"--symlink", std::filesystem::read_symlink(entry.path(), ec).string(), name});
        } else if (entry.is_directory(ec)) {
            args.insert(args.end(), {"--ro-bind", name, name});
        }
    }
    return args;
}

}  // namespace orvix::test
