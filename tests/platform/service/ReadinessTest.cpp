// The installed service in a container (podman over a copy-on-write view of this machine, so the
// account it creates and the files it installs vanish with it): --install makes the account
// "orvix" when the machine has none and writes the units, and the binary started as that account
// with setpriv, with NOTIFY_SOCKET naming the test's socket, reports READY=1 from its own pid once
// its scheduler runs (the database out of reach) and STOPPING=1 on SIGTERM, then ends cleanly in
// time.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/support/Datagrams.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/Spawned.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace readiness_test {

using orvix::test::DatagramSocket;
using orvix::test::ReadFile;
using orvix::test::SpawnedProgram;

// What runs in the container as root: the installation as an administrator does it, then the
// service as systemd would start it (its account, no new privileges, the state folder).
std::string ContainerScript(const fs::path& dir) {
    const std::string t = dir.string();
    return "set -e\n"
           "T='" +
           t +
           "'\n"
           "install -D -m 0755 '" ORVIX_WORKER_EXE
           "' /opt/orvix/orvix-worker\n"
           // The database's server is out of reach: the container has no network.
           "printf '[DB]\\nDBHOST=127.0.0.1:\\nDBPATH=/srv/crm/\\nDBFILE=crm.fdb\\n' > /opt/orvix/Worker.ini\n"
           "chmod 0640 /opt/orvix/Worker.ini\n"
           "/opt/orvix/orvix-worker --install --unit-dir \"$T/units\" > \"$T/install.txt\" 2>&1\n"
           "chown orvix:orvix /opt/orvix/Worker.ini\n"
           "mkdir -p /opt/orvix/drugi\n"
           "printf '[DB]\\nDBHOST=127.0.0.1:\\nDBPATH=/srv/crm/\\nDBFILE=crm.fdb\\nDIR=/srv/drugi/\\n"
           "[WORKER]\\nNAME=Drugi\\n[PATHMAP]\\nC:\\\\\\\\Dane=/srv/dane\\n' "
           "> /opt/orvix/drugi/Worker.ini\n"
           "chmod 0640 /opt/orvix/drugi/Worker.ini\n"
           "/opt/orvix/orvix-worker --install --config /opt/orvix/drugi/Worker.ini --unit-dir \"$T/units\" "
           ">> \"$T/install.txt\" 2>&1\n"
           "cp \"$T/units/Drugi.service\" \"$T/Drugi.service\"\n"
           "/opt/orvix/orvix-worker --uninstall --config /opt/orvix/drugi/Worker.ini --unit-dir \"$T/units\" "
           ">> \"$T/install.txt\" 2>&1\n"
           "rc=0\n"
           "/opt/orvix/orvix-worker --install --user root --unit-dir \"$T/root-units\" > \"$T/root.txt\" 2>&1 || "
           "rc=$?\n"
           "echo $rc > \"$T/root.rc\"\n"
           "id -u orvix > \"$T/uid\"\n"
           "install -d -o orvix -g orvix -m 0750 /var/lib/orvix\n"
           "echo $$ > \"$T/pid\"\n"
           "export NOTIFY_SOCKET=\"$T/notify\" STATE_DIRECTORY=/var/lib/orvix\n"
           "exec setpriv --reuid orvix --regid orvix --init-groups --no-new-privs /opt/orvix/orvix-worker "
           "--foreground\n";
}

std::string ProcField(pid_t pid, const std::string& file, const std::string& key) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/" + file);
    auto at = text.find(key);
    if (at == std::string::npos) return {};
    return text.substr(at + key.size(), text.find_first_of("\t\n", at + key.size()) - at - key.size());
}

size_t ThreadCount(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

}  // namespace readiness_test

using namespace readiness_test;
using namespace std::chrono_literals;

TEST(Readiness, InstalledServiceReportsReadyAndStoppingFromItsOwnPid) {
    const bool had_account = getpwnam("orvix") != nullptr;
    orvix::test::TempDir temp("orvix-ready");
    const fs::path dir = temp.path;
    // The service's account reaches the test's socket.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    DatagramSocket notify(dir / "notify");
    ASSERT_TRUE(notify.Bound());
    orvix::test::WriteFile(dir / "run.sh", ContainerScript(dir));

    const std::string conf = orvix::test::PeerEnv("ORVIX_TEST_PODMAN_CONF");
    const std::string storage = orvix::test::PeerEnv("ORVIX_TEST_PODMAN_STORAGE_CONF");
    ASSERT_FALSE(conf.empty() || storage.empty());
    std::vector<std::string> argv = {"/usr/bin/podman",
                                     "run",
                                     "--rm",
                                     "--runtime",
                                     "runc",
                                     "--network=none",
                                     "--pid=host",
                                     "--ulimit",
                                     "nofile=20000:20000",
                                     "--ulimit",
                                     "nproc=32768:32768",
                                     "-v",
                                     dir.string() + ":" + dir.string()};
    // Under the sanitizers the service inside needs the run's options (the leak suppressions; under
    // ThreadSanitizer, that the Firebird client's own locks, which it does not instrument, are not
    // judged).
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (std::getenv(name) != nullptr) argv.insert(argv.end(), {"--env", name});
    argv.insert(argv.end(), {"--rootfs", "/:O", "/bin/sh", (dir / "run.sh").string()});
    SpawnedProgram container(argv, dir / "container.txt",
                             {"CONTAINERS_CONF=" + conf, "CONTAINERS_STORAGE_CONF=" + storage});
    ASSERT_TRUE(container.Running());

    auto ready = notify.Receive(180000);
    ASSERT_TRUE(ready) << container.Output() << ReadFile(dir / "install.txt");
    const size_t threads_at_ready = ThreadCount(ready->pid);
    EXPECT_EQ(ready->bytes, "READY=1");
    // From the process the container's shell became (setpriv, then the service, by exec), which
    // runs as the account --install created.
    EXPECT_EQ(std::to_string(ready->pid),
              orvix::test::ReadFile(dir / "pid").substr(0, ReadFile(dir / "pid").find('\n')));
    EXPECT_EQ(ProcField(ready->pid, "comm", ""), "orvix-worker");
    const std::string uid = ReadFile(dir / "uid").substr(0, ReadFile(dir / "uid").find('\n'));
    EXPECT_NE(uid, "0");
    EXPECT_EQ(std::to_string(ready->uid), uid);
    // Real uid, the first of the line's four.
    EXPECT_EQ(ProcField(ready->pid, "status", "Uid:\t"), uid);
    EXPECT_EQ(ProcField(ready->pid, "status", "NoNewPrivs:\t"), "1");
    // The main thread, the control thread and the scheduler's.
    EXPECT_GE(threads_at_ready, 3u);

    auto stop_at = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(ready->pid, SIGTERM), 0);
    auto stopping = notify.Receive(orvix::testing::kWaitMs);
    ASSERT_TRUE(stopping) << container.Output();
    EXPECT_EQ(stopping->bytes, "STOPPING=1");
    EXPECT_EQ(stopping->pid, ready->pid);
    // The service ends within the unit's TimeoutStopSec. The container's end after it is podman's
    // tearing down, whose time a busy machine decides: that is only waited for.
    EXPECT_TRUE(orvix::testing::WaitUntil([&] {
        const std::string state = ProcField(ready->pid, "status", "State:\t");
        return state.empty() || state[0] == 'Z';
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - stop_at, 20s);
    EXPECT_EQ(container.Wait(orvix::testing::kWaitMs), 0) << container.Output();
    EXPECT_FALSE(notify.Receive(0));
    const std::string out = container.Output();
    EXPECT_NE(out.find("Katalog roboczy: /var/lib/orvix/"), std::string::npos) << out;
    EXPECT_NE(out.find("Zatrzymanie usługi"), std::string::npos) << out;

    // The installation: the account made unless the machine the container copies has it, the
    // default unit as the golden file has it, the second instance's the same with its name,
    // configuration and folders, then removed; root refused.
    const std::string install = ReadFile(dir / "install.txt");
    EXPECT_EQ(install.find("System account orvix created\n") != std::string::npos, !had_account) << install;
    const std::string golden = ReadFile(orvix::test::SourcePath("tests/golden/orvix-worker.service"));
    EXPECT_TRUE(orvix::test::MatchesGolden("orvix-worker.service", ReadFile(dir / "units" / "Orvix.service")));
    std::string second = golden;
    auto replace = [&](const std::string& from, const std::string& to) {
        auto at = second.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        second.replace(at, from.size(), to);
    };
    replace("Description=Orvix\n", "Description=Drugi\n");
    replace("--config \"/opt/orvix/Worker.ini\"", "--config \"/opt/orvix/drugi/Worker.ini\"");
    replace("UMask=0027\n", "UMask=0027\nReadWritePaths=-\"/srv/drugi/\"\nReadWritePaths=-\"/srv/dane\"\n");
    const std::string installed_second = ReadFile(dir / "Drugi.service");
    EXPECT_EQ(installed_second, second) << orvix::test::UnifiedDiff(second, installed_second);
    EXPECT_FALSE(fs::exists(dir / "units" / "Drugi.service"));
    EXPECT_EQ(ReadFile(dir / "root.rc"), "1\n");
    EXPECT_NE(ReadFile(dir / "root.txt").find("Refused: the service never runs as root (uid 0)."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "root-units"));
    // The account lived in the container alone.
    EXPECT_EQ(getpwnam("orvix") != nullptr, had_account);
}
