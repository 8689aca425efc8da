#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process/ProcessList.h"
#include "service/SystemUtils.h"

extern char** environ;

using namespace orvix;

// A copy of sleep under a unique name is started twice and ended by name, letter case ignored.
TEST(KillProcessByName, EndsOwnProcessesOfThatNameOnly) {
    auto dir = std::filesystem::temp_directory_path() / ("orvix-kill-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string name = "orvixsleep" + std::to_string(::getpid());
    auto exe = dir / name;
    std::filesystem::copy_file("/bin/sleep", exe, std::filesystem::copy_options::overwrite_existing);
    pid_t pids[2];
    for (pid_t& pid : pids) {
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    usleep(100000);  // let exec finish so /proc shows the new executable
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(KillProcessByName(upper + ".EXE"), 2);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(KillProcessByName(name), 0);
    // The service is never among the candidates (killing by its own name would also hit tests
    // running beside this one, so only the list is checked).
    for (const auto& process : ListOwnProcesses()) EXPECT_NE(process.pid, ::getpid());
    std::filesystem::remove_all(dir);
}
