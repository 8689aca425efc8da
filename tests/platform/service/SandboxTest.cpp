// The service in the file-system view its unit gives it: the machine read-only, a private /tmp, no
// home folders, and one writable state folder holding the demo database ./run.sh makes. Run by an
// unprivileged uid that can gain nothing (setpriv --no-new-privs), its demo SQL task still runs and
// writes its task-log row, and only the state folder changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/rtl/Win1250.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/Spawned.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace sandbox_test {

using orvix::test::ReadFile;
using orvix::test::SourcePath;

constexpr char kSandboxBwrap[] = "/usr/bin/bwrap";
// nobody: no files of its own anywhere on the machine.
constexpr uid_t kUid = 65534;
constexpr char kComputer[] = "ORVIXPIASKOWNICA";

// Every file below a folder with its size and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code e;
        auto size = it->is_regular_file(e) ? it->file_size(e) : 0;
        auto time = fs::last_write_time(it->path(), e).time_since_epoch().count();
        files[it->path().string()] = std::to_string(size) + " " + std::to_string(time);
    }
    return files;
}

// The demo database as ./run.sh makes it: the seed file with this computer's name, in Windows-1250.
void MakeDemoDatabase(const fs::path& folder) {
    std::string seed = ReadFile(SourcePath("scripts/demo/demo.sql"));
    for (auto at = seed.find("@SERWER@"); at != std::string::npos; at = seed.find("@SERWER@", at))
        seed.replace(at, 8, kComputer);
    orvix::test::WriteFile(folder / "seed.sql", orvix::Utf8ToWin1250(seed));
    std::string out;
    ASSERT_EQ(orvix::test::RunProgram({ORVIX_MKDB_EXE, (folder / "demo.fdb").string(), "--extra",
                                       (folder / "seed.sql").string(), "--no-forced-writes"},
                                      &out),
              0)
        << out;
}

}  // namespace sandbox_test

using namespace sandbox_test;

TEST(UnitSandbox, DemoTaskRunsInTheUnitsFileSystemView) {
    if (!fs::exists(kSandboxBwrap)) FAIL() << "bubblewrap (bwrap) is missing: scripts/install-deps.sh installs it";
    orvix::test::TempDir temp("orvix-sandbox");
    const fs::path made = temp.path / "made", state = temp.path / "state", config = temp.path / "config";
    for (const auto& folder : {made, state, config}) fs::create_directories(folder);
    MakeDemoDatabase(made);
    fs::copy_file(made / "demo.fdb", state / "demo.fdb");
    // As the unit makes it: StateDirectory=, mode 0750, owned by the service's account.
    ASSERT_EQ(::chown(state.c_str(), kUid, kUid), 0);
    ASSERT_EQ(::chown((state / "demo.fdb").c_str(), kUid, kUid), 0);
    fs::permissions(state, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // No DIR: the working folder is the state folder systemd names.
    const std::string ini = (config / "Worker.ini").string();
    orvix::test::WriteFile(ini, "[DB]\nDBHOST=\nDBPATH=" + state.string() +
                                    "/\nDBFILE=demo.fdb\n[WORKER]\nNAME=OrvixPiaskownica\n"
                                    "COMPUTERNAME=" +
                                    kComputer + "\n");
    const fs::path exe_dir = fs::path(ORVIX_WORKER_EXE).parent_path();
    const auto config_before = Snapshot(config), exe_dir_before = Snapshot(exe_dir);
    const auto all_before = Snapshot(temp.path);

    const std::string uid = std::to_string(kUid);
    std::vector<std::string> argv = {kSandboxBwrap};
    for (const auto& a : orvix::test::BwrapRootWithoutTmp()) argv.push_back(a);
    argv.insert(argv.end(), {"--dev", "/dev", "--proc", "/proc"});
    // PrivateTmp=, ProtectHome=; the test's folder in the private /tmp is reachable by the uid.
    argv.insert(argv.end(), {"--perms", "1777", "--tmpfs", "/tmp", "--perms", "0755", "--dir", temp.path.string(),
                             "--tmpfs", "/home", "--tmpfs", "/root"});
    // The program itself and the sanitizers' suppressions, wherever the trees are (/tmp too).
    argv.insert(argv.end(), {"--ro-bind", exe_dir.string(), exe_dir.string(), "--ro-bind", SourcePath("scripts"),
                             SourcePath("scripts")});
    argv.insert(argv.end(), {"--ro-bind", config.string(), config.string(), "--bind", state.string(), state.string()});
    argv.insert(argv.end(), {"--unshare-ipc", "--unshare-uts", "--die-with-parent", "--new-session", "--setenv",
                             "STATE_DIRECTORY", state.string()});
    argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid", uid, "--regid", uid, "--clear-groups", "--no-new-privs",
                             ORVIX_WORKER_EXE, "--config", ini, "--foreground", "--for", "70"});
    // The test run's Firebird client folder is hidden with /tmp: the machine's own serves. Under
    // the sanitizers the unprivileged account may not read the run's leak suppressions, and this
    // test is about the file-system view: the service's leaks are checked by the other tests.
    std::vector<std::string> env = {"FIREBIRD", "FIREBIRD_LOCK", "INVOCATION_ID", "NOTIFY_SOCKET"};
    if (std::getenv("LSAN_OPTIONS") != nullptr) env.insert(env.end(), {"LSAN_OPTIONS", "ASAN_OPTIONS=detect_leaks=0"});
    // The demo task runs on each whole minute after the service has connected. A run the machine
    // slowed so much that its window held no whole minute after the connection is run again: the
    // database keeps what each run wrote.
    std::string out, zwlog;
    size_t task1 = 0, task2 = 0;
    std::vector<fs::path> outputs;
    for (int run = 1; run <= 3 && task1 == 0; ++run) {
        outputs.push_back(temp.path / ("out" + std::to_string(run) + ".txt"));
        orvix::test::SpawnedProgram service(argv, outputs.back(), env);
        ASSERT_TRUE(service.Running());
        ASSERT_EQ(service.Wait(120000), 0) << service.Output();
        out = service.Output();
        EXPECT_NE(out.find("Katalog roboczy: " + state.string() + "/"), std::string::npos) << out;
        EXPECT_NE(out.find("OrvixPiaskownica [information] Zatrzymanie usługi"), std::string::npos) << out;

        // The task log: the demo SQL task (1) ran; the other computer's task (2) did not.
        ASSERT_EQ(orvix::test::RunProgram({SourcePath("scripts/demo/zwlog-newest.sh"), (state / "demo.fdb").string()},
                                          &zwlog),
                  0)
            << zwlog;
        task1 = task2 = 0;
        std::istringstream lines(zwlog);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string date, time, task;
            fields >> date >> time >> task;
            task1 += task == "1";
            task2 += task == "2";
        }
    }
    EXPECT_GE(task1, 1u) << zwlog << out;
    EXPECT_EQ(task2, 0u) << zwlog;

    // Nothing but the state folder changed: the configuration, the executable's folder (the
    // working folder when systemd names none), the rest of the test's folder.
    EXPECT_EQ(Snapshot(config), config_before);
    EXPECT_EQ(Snapshot(exe_dir), exe_dir_before);
    auto all_after = Snapshot(temp.path);
    std::erase_if(all_after, [&](const auto& f) { return f.first.rfind(state.string() + "/", 0) == 0; });
    auto all_before_outside = all_before;
    std::erase_if(all_before_outside, [&](const auto& f) { return f.first.rfind(state.string() + "/", 0) == 0; });
    for (const auto& output : outputs) all_after.erase(output.string());
    all_after.erase(state.string());
    all_before_outside.erase(state.string());
    EXPECT_EQ(all_after, all_before_outside);
}
