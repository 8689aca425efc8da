// Processes of this machine as /proc shows them: find by executable name and end them. Only
// processes of the calling user are touched, never the calling process itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvix {

struct ProcessInfo {
    pid_t pid = 0;
    std::string exe_name;  // file name of the executable (or the command name when unreadable)
};

// Processes of the effective user other than this one.
std::vector<ProcessInfo> ListOwnProcesses();
// The file name of the process's executable (its command name when that cannot be read); empty
// when there is no such process.
std::string ExecutableName(pid_t pid);
// Matches ignore letter case, and "import.exe" also matches an executable named "import".
bool ExecutableNameMatches(std::string_view exe_name, std::string_view wanted);
// Sends SIGKILL; false when the process is gone or not ours.
bool TerminateProcess(pid_t pid);

// What /proc/PID/stat tells of a process: its parent, its state letter ('Z' for a zombie) and its
// start time in clock ticks since boot, which with the pid names one process for good (a pid
// alone may be reused).
struct ProcessStat {
    pid_t ppid = 0;
    pid_t group = 0;    // its process group
    pid_t session = 0;  // its session (the session leader's pid)
    char state = '?';
    unsigned long long start_ticks = 0;
};
// False when there is no such process.
bool ReadProcessStat(pid_t pid, ProcessStat& stat);
// Every process of the machine with its parent (those that end meanwhile are left out).
std::vector<std::pair<pid_t, ProcessStat>> ListProcessStats();
// Whether the environment the process started with holds the entry (NAME=VALUE) exactly; false
// when it cannot be read (another user's process, a zombie).
bool ProcessEnvironHas(pid_t pid, std::string_view entry);

}  // namespace orvix
