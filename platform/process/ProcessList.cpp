#include "platform/process/ProcessList.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Ascii.h"

namespace orvix {

namespace {

std::string Lower(std::string_view s) { return AsciiLowerCase(s); }

}  // namespace

std::vector<ProcessInfo> ListOwnProcesses() {
    std::vector<ProcessInfo> out;
    const uid_t me = ::geteuid();
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me) continue;
        ProcessInfo info{pid, ExecutableName(pid)};
        if (!info.exe_name.empty()) out.push_back(std::move(info));
    }
    return out;
}

std::string ExecutableName(pid_t pid) {
    const std::filesystem::path folder = "/proc/" + std::to_string(pid);
    std::error_code link_ec;
    auto exe = std::filesystem::read_symlink(folder / "exe", link_ec);
    std::string name;
    if (!link_ec) {
        name = exe.filename().string();
        // A replaced executable reads "name (deleted)".
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
            name.resize(name.size() - deleted.size());
    } else {
        std::ifstream comm(folder / "comm");
        std::getline(comm, name);
    }
    return name;
}

bool ExecutableNameMatches(std::string_view exe_name, std::string_view wanted) {
    std::string exe = Lower(exe_name), want = Lower(wanted);
    if (exe == want) return true;
    return want.size() > 4 && want.compare(want.size() - 4, 4, ".exe") == 0 && exe == want.substr(0, want.size() - 4);
}

bool TerminateProcess(pid_t pid) {
    if (pid <= 0 || pid == ::getpid()) return false;
    return ::kill(pid, SIGKILL) == 0;
}

bool ReadProcessStat(pid_t pid, ProcessStat& stat) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return false;
    // The command name is in parentheses and may hold blanks and parentheses of its own.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::string skip;
    fields >> stat.state >> stat.ppid >> stat.group >> stat.session;
    // Fields 7 to 21 lie between the session and the start time.
    for (int field = 7; field <= 21; ++field) fields >> skip;
    fields >> stat.start_ticks;
    return static_cast<bool>(fields);
}

std::vector<std::pair<pid_t, ProcessStat>> ListProcessStats() {
    std::vector<std::pair<pid_t, ProcessStat>> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        ProcessStat stat;
        if (ReadProcessStat(pid, stat)) out.emplace_back(pid, stat);
    }
    return out;
}

bool ProcessEnvironHas(pid_t pid, std::string_view entry) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string item; std::getline(in, item, '\0');)
        if (item == entry) return true;
    return false;
}

}  // namespace orvix
