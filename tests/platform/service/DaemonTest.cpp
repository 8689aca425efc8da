// The orvix-worker executable as a process: options, signals, install and uninstall.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace daemon_test {

struct Daemon {
    pid_t pid = 0;
    fs::path out;
};

Daemon Spawn(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<std::string> argv = {ORVIX_WORKER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    Daemon d;
    d.out = out;
    EXPECT_EQ(posix_spawn(&d.pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return d;
}

int Wait(const Daemon& d) {
    int status = 0;
    waitpid(d.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using orvix::test::ReadFile;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class DaemonTest : public ::testing::Test {
protected:
    orvix::test::TempDir temp_{"orvix-daemon"};
    const fs::path dir_ = temp_.path;
};

}  // namespace daemon_test

using namespace daemon_test;

TEST_F(DaemonTest, MissingConfigurationIsReportedOnceAndTheServiceStillRuns) {
    auto d = Spawn({"--config", "/nonexistent/Worker.ini", "--foreground", "--for", "1"}, dir_ / "out.txt");
    EXPECT_EQ(Wait(d), 0);
    std::string out = ReadFile(d.out);
    EXPECT_EQ(Occurrences(out, "Nie można wczytać pliku konfiguracyjnego"), 1u) << out;
    EXPECT_EQ(Occurrences(out, "Zatrzymanie usługi"), 1u) << out;
}

TEST_F(DaemonTest, SigtermRunsTheStopSequenceAndExitsInTime) {
    std::ofstream(dir_ / "Worker.ini") << "[DB]\nDIR=" << dir_.string() << "\n[WORKER]\nNAME=OrvixSig\n";
    auto d = Spawn({"--config", (dir_ / "Worker.ini").string(), "--foreground"}, dir_ / "out.txt");
    // Signalled once the scheduler runs, so that the stop has a scheduler to end.
    EXPECT_TRUE(
        orvix::testing::WaitUntil([&] { return ReadFile(d.out).find("Katalog roboczy") != std::string::npos; }));
    auto stop_at = std::chrono::steady_clock::now();
    kill(d.pid, SIGTERM);
    EXPECT_EQ(Wait(d), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stop_at, 11s);
    std::string out = ReadFile(d.out);
    EXPECT_NE(out.find("OrvixSig [information] Zatrzymanie usługi"), std::string::npos) << out;
}

TEST_F(DaemonTest, InstallWritesAUnitNamedAfterTheServiceAndUninstallRemovesIt) {
    std::ofstream(dir_ / "Worker.ini") << "[WORKER]\nNAME=Orvix Dwa\n";
    std::string ini = (dir_ / "Worker.ini").string();
    fs::path units = dir_ / "units";
    auto d = Spawn({"--install", "--config", ini, "--unit-dir", units.string()}, dir_ / "install.txt");
    ASSERT_EQ(Wait(d), 0) << ReadFile(d.out);
    EXPECT_NE(ReadFile(d.out).find("installed"), std::string::npos);
    std::string unit = ReadFile(units / "Orvix_Dwa.service");
    EXPECT_NE(unit.find("Description=Orvix Dwa\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find(std::string("ExecStart=\"") + ORVIX_WORKER_EXE + "\" --config \"" + ini + "\""),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);

    d = Spawn({"--uninstall", "--silent", "--config", ini, "--unit-dir", units.string()}, dir_ / "uninstall.txt");
    EXPECT_EQ(Wait(d), 0);
    EXPECT_EQ(ReadFile(d.out), "");
    EXPECT_FALSE(fs::exists(units / "Orvix_Dwa.service"));

    d = Spawn({"--uninstall", "--config", ini, "--unit-dir", units.string()}, dir_ / "again.txt");
    EXPECT_EQ(Wait(d), 1);  // nothing to remove is an error, not a silent success
}

TEST_F(DaemonTest, BadOptionsAreRefusedWithUsage) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--bogus"}, {"--config"}, {"--for", "abc"}, {"--install", "--uninstall"}}) {
        auto d = Spawn(args, dir_ / "out.txt");
        EXPECT_EQ(Wait(d), 2);
        EXPECT_NE(ReadFile(d.out).find("usage:"), std::string::npos);
    }
}
