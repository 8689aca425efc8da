// Processes of this machine as /proc shows them: find by executable name and end them. Only
// processes of the calling user are touched, never the calling process itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvix {

struct ProcessInfo {
    pid_t pid = 0;
    std::string exe_name;  // file name of the executable (or the command name when unreadable)
};

// Processes of the effective user other than this one.
std::vector<ProcessInfo> ListOwnProcesses();
// Matches ignore letter case, and "import.exe" also matches an executable named "import".
bool ExecutableNameMatches(std::string_view exe_name, std::string_view wanted);
// Sends SIGKILL; false when the process is gone or not ours.
bool TerminateProcess(pid_t pid);

}  // namespace orvix
