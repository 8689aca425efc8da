// The orvix-worker executable as a process: options, signals, install and uninstall.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WorkerProcess.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace daemon_test {

using orvix::testing::WorkerProcess;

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
    WorkerProcess d({"--config", "/nonexistent/Worker.ini", "--foreground", "--for", "1"}, dir_ / "out.txt");
    EXPECT_EQ(d.Wait(), 0);
    std::string out = d.Output();
    EXPECT_EQ(Occurrences(out, "Nie można wczytać pliku konfiguracyjnego"), 1u) << out;
    EXPECT_EQ(Occurrences(out, "Zatrzymanie usługi"), 1u) << out;
}

TEST_F(DaemonTest, SigtermRunsTheStopSequenceAndExitsInTime) {
    std::ofstream(dir_ / "Worker.ini") << "[DB]\nDIR=" << dir_.string() << "\n[WORKER]\nNAME=OrvixSig\n";
    WorkerProcess d({"--config", (dir_ / "Worker.ini").string(), "--foreground"}, dir_ / "out.txt");
    // Signalled once the scheduler runs, so that the stop has a scheduler to end.
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return d.Output().find("Katalog roboczy") != std::string::npos; }));
    auto stop_at = std::chrono::steady_clock::now();
    d.Signal(SIGTERM);
    EXPECT_EQ(d.Wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stop_at, 11s);
    std::string out = d.Output();
    EXPECT_NE(out.find("OrvixSig [information] Zatrzymanie usługi"), std::string::npos) << out;
}

TEST_F(DaemonTest, InstallWritesAUnitNamedAfterTheServiceAndUninstallRemovesIt) {
    std::ofstream(dir_ / "Worker.ini") << "[WORKER]\nNAME=Orvix Dwa\n";
    std::string ini = (dir_ / "Worker.ini").string();
    fs::path units = dir_ / "units";
    WorkerProcess install({"--install", "--config", ini, "--unit-dir", units.string()}, dir_ / "install.txt");
    ASSERT_EQ(install.Wait(), 0) << install.Output();
    EXPECT_NE(install.Output().find("installed"), std::string::npos);
    std::string unit = ReadFile(units / "Orvix_Dwa.service");
    EXPECT_NE(unit.find("Description=Orvix Dwa\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find(std::string("ExecStart=\"") + ORVIX_WORKER_EXE + "\" --config \"" + ini + "\""),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);

    WorkerProcess uninstall({"--uninstall", "--silent", "--config", ini, "--unit-dir", units.string()},
                            dir_ / "uninstall.txt");
    EXPECT_EQ(uninstall.Wait(), 0);
    EXPECT_EQ(uninstall.Output(), "");
    EXPECT_FALSE(fs::exists(units / "Orvix_Dwa.service"));

    WorkerProcess again({"--uninstall", "--config", ini, "--unit-dir", units.string()}, dir_ / "again.txt");
    EXPECT_EQ(again.Wait(), 1);  // nothing to remove is an error, not a silent success
}

TEST_F(DaemonTest, BadOptionsAreRefusedWithUsage) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--bogus"}, {"--config"}, {"--for", "abc"}, {"--install", "--uninstall"}}) {
        WorkerProcess d(args, dir_ / "out.txt");
        EXPECT_EQ(d.Wait(), 2);
        EXPECT_NE(d.Output().find("usage:"), std::string::npos);
    }
}
