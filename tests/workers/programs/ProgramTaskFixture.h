// The scheduler fixture for the tasks that drive outside programs, and what their tests share.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "tests/support/Files.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/ProgramTasks.h"

namespace orvix::testing {

inline std::string W(std::string_view utf8) { return Utf8ToWin1250(utf8); }

// The process state letter from /proc, or 0 when the process no longer exists.
inline char ProcState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

inline bool Gone(pid_t pid) {
    char state = ProcState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

class ProgramTasks : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterProgramTasks();
    }
    void Run(int task_id) { PostEvent("RUN_ZWZADANIE_" + std::to_string(task_id)); }
    std::string PidFile(int task_id) { return (dir_ / ("pids" + std::to_string(task_id))).string(); }
    // The pids a fake program wrote, once it has written them.
    std::vector<pid_t> WaitPids(int task_id) {
        std::vector<pid_t> pids;
        WaitUntil([&] {
            std::ifstream in(PidFile(task_id));
            pids.clear();
            for (pid_t pid; in >> pid;) pids.push_back(pid);
            return !pids.empty();
        });
        return pids;
    }
    // A line in a module's debug file (DIR/<prefix><thread>.log; "debug.txt" switches them on).
    bool WaitDebugLine(const std::string& prefix, const std::string& text) {
        return WaitUntil([&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
                if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
                if (test::ReadFile(entry.path()).find(text) != std::string::npos) return true;
            }
            return false;
        });
    }
    void RemoveDebugFiles(const std::string& prefix) {
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path());
    }
    // The run's log row that begins so, once written: its full text (empty when none came).
    std::string RunToRow(int task_id, const std::string& row_prefix) {
        Run(task_id);
        EXPECT_TRUE(WaitLogRow(task_id, row_prefix)) << Win1250ToUtf8(row_prefix);
        return FindLogRow(task_id, row_prefix).infoful;
    }
    static void ExpectParts(const std::string& full, const std::vector<std::string>& present,
                            const std::vector<std::string>& absent = {}) {
        for (const auto& part : present) EXPECT_NE(std::string::npos, full.find(part)) << Win1250ToUtf8(full);
        for (const auto& part : absent) EXPECT_EQ(std::string::npos, full.find(part)) << Win1250ToUtf8(full);
    }
    void StartAndArm() {
        StartScheduler();
        ASSERT_TRUE(WaitLoaded());
        ASSERT_TRUE(WaitEventsArmed());
    }
};

}  // namespace orvix::testing
