// The orvix-worker executable as a process: options, signals, install and uninstall.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Spawned.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WaitUntil.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace daemon_test {

using orvix::test::SpawnedProgram;

// The service executable with these arguments, its output in a file.
std::unique_ptr<SpawnedProgram> Spawn(const std::vector<std::string>& args, const fs::path& out,
                                      const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {ORVIX_WORKER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    auto d = std::make_unique<SpawnedProgram>(argv, out, env);
    EXPECT_TRUE(d->Running());
    return d;
}

int Wait(const std::unique_ptr<SpawnedProgram>& d) { return d->Wait(orvix::testing::kWaitMs); }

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
    std::string out = d->Output();
    EXPECT_EQ(Occurrences(out,
                          "Nie można wczytać pliku konfiguracyjnego /nonexistent/Worker.ini: No such file or "
                          "directory"),
              1u)
        << out;
    EXPECT_EQ(Occurrences(out, "Zatrzymanie usługi"), 1u) << out;
}

TEST_F(DaemonTest, SigtermRunsTheStopSequenceAndExitsInTime) {
    std::ofstream(dir_ / "Worker.ini") << "[DB]\nDIR=" << dir_.string() << "\n[WORKER]\nNAME=OrvixSig\n";
    auto d = Spawn({"--config", (dir_ / "Worker.ini").string(), "--foreground"}, dir_ / "out.txt");
    // Signalled once the scheduler runs, so that the stop has a scheduler to end.
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return d->Output().find("Katalog roboczy") != std::string::npos; }));
    auto stop_at = std::chrono::steady_clock::now();
    d->Signal(SIGTERM);
    EXPECT_EQ(Wait(d), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stop_at, 11s);
    std::string out = d->Output();
    EXPECT_NE(out.find("OrvixSig [information] Zatrzymanie usługi"), std::string::npos) << out;
}

TEST_F(DaemonTest, InstallWritesAUnitNamedAfterTheServiceAndUninstallRemovesIt) {
    std::ofstream(dir_ / "Worker.ini") << "[DB]\nDBFILE=/srv/crm.fdb\n[WORKER]\nNAME=Orvix Dwa\n";
    std::string ini = (dir_ / "Worker.ini").string();
    fs::path units = dir_ / "units";
    // An account that exists on every Debian machine: the default one is made only in a container.
    auto d =
        Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", "daemon"}, dir_ / "install.txt");
    ASSERT_EQ(Wait(d), 0) << d->Output();
    EXPECT_NE(d->Output().find("installed"), std::string::npos);
    std::string unit = ReadFile(units / "Orvix\\x20Dwa.service");
    EXPECT_NE(unit.find("Description=Orvix Dwa\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find(std::string("ExecStart=\"") + ORVIX_WORKER_EXE + "\" --config \"" + ini + "\""),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("Restart=on-failure"), std::string::npos);
    EXPECT_NE(unit.find("\nUser=daemon\nGroup=daemon\n"), std::string::npos) << unit;
    EXPECT_EQ(unit.find("ReadWritePaths="), std::string::npos) << unit;  // no DIR, no PATHMAP

    d = Spawn({"--uninstall", "--silent", "--config", ini, "--unit-dir", units.string()}, dir_ / "uninstall.txt");
    EXPECT_EQ(Wait(d), 0);
    EXPECT_EQ(d->Output(), "");
    EXPECT_FALSE(fs::exists(units / "Orvix\\x20Dwa.service"));

    d = Spawn({"--uninstall", "--config", ini, "--unit-dir", units.string()}, dir_ / "again.txt");
    EXPECT_EQ(Wait(d), 1);  // nothing to remove is an error, not a silent success
}

TEST_F(DaemonTest, BadOptionsAreRefusedWithUsage) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--bogus"}, {"--config"}, {"--for", "abc"}, {"--install", "--uninstall"}}) {
        auto d = Spawn(args, dir_ / "out.txt");
        EXPECT_EQ(Wait(d), 2);
        EXPECT_NE(d->Output().find("usage:"), std::string::npos);
    }
}

TEST_F(DaemonTest, InstallRefusesAnAccountOfUidZero) {
    std::string ini = temp_.Write("Worker.ini", "[DB]\nDBFILE=/srv/crm.fdb\n[WORKER]\nNAME=OrvixRoot\n");
    fs::path units = dir_ / "units";
    for (const char* user : {"root", "0"}) {
        SCOPED_TRACE(user);
        auto d =
            Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", user}, dir_ / "install.txt");
        EXPECT_EQ(Wait(d), 1);
        EXPECT_NE(d->Output().find("Refused: the service never runs as root (uid 0). Name its own system account "
                                   "with --user, or leave --user out for the account \"orvix\"."),
                  std::string::npos)
            << d->Output();
        EXPECT_FALSE(fs::exists(units / "OrvixRoot.service"));
    }
}

// The default account is created by useradd with an argument vector; a useradd of the test's on
// PATH records the vector (and creates nothing, so the install then stops).
TEST_F(DaemonTest, InstallCreatesTheMissingDefaultAccountThroughUseradd) {
    if (getpwnam("orvix") != nullptr) GTEST_SKIP() << "this machine has an account \"orvix\"";
    std::string ini = temp_.Write("Worker.ini", "[DB]\nDBFILE=/srv/crm.fdb\n[WORKER]\nNAME=OrvixKonto\n");
    fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    orvix::test::WriteFile(bin / "useradd", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                (dir_ / "argv").string() + "\"\nexit ${USERADD_EXIT:-0}\n");
    fs::permissions(bin / "useradd", fs::perms::owner_all);
    fs::path units = dir_ / "units";
    const std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
    auto d = Spawn({"--install", "--config", ini, "--unit-dir", units.string()}, dir_ / "install.txt", {path});
    EXPECT_EQ(Wait(d), 1);
    EXPECT_EQ(ReadFile(dir_ / "argv"),
              "--system\n--user-group\n--home-dir\n/var/lib/orvix\n--shell\n/usr/sbin/nologin\norvix\n");
    EXPECT_NE(d->Output().find("Cannot create the account orvix: it is still missing after useradd"), std::string::npos)
        << d->Output();
    EXPECT_FALSE(fs::exists(units / "OrvixKonto.service"));

    d = Spawn({"--install", "--config", ini, "--unit-dir", units.string()}, dir_ / "failed.txt",
              {path, "USERADD_EXIT=9"});
    EXPECT_EQ(Wait(d), 1);
    EXPECT_NE(d->Output().find("Cannot create the account orvix: useradd ended with 9"), std::string::npos)
        << d->Output();

    // An account named with --user is never created.
    fs::remove(dir_ / "argv");
    d = Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", "orvix-brak"}, dir_ / "named.txt",
              {path});
    EXPECT_EQ(Wait(d), 1);
    EXPECT_NE(d->Output().find("The account orvix-brak does not exist"), std::string::npos) << d->Output();
    EXPECT_FALSE(fs::exists(dir_ / "argv"));
    EXPECT_FALSE(fs::exists(units));
}

TEST_F(DaemonTest, InstallWarnsWhenOthersCanReadTheConfiguration) {
    std::string ini = temp_.Write("Worker.ini", "[DB]\nDBFILE=/srv/crm.fdb\n[WORKER]\nNAME=OrvixPrawa\n");
    fs::path units = dir_ / "units";
    struct Case {
        mode_t mode;
        bool warned;
    };
    for (const Case& c : {Case{0644, true}, Case{0640, false}, Case{0600, false}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(chmod(ini.c_str(), c.mode), 0);
        auto d = Spawn({"--install", "--silent", "--config", ini, "--unit-dir", units.string(), "--user", "daemon"},
                       dir_ / "install.txt");
        EXPECT_EQ(Wait(d), 0) << d->Output();
        EXPECT_EQ(d->Output().find("Warning: " + ini +
                                   " can be read by every user of this machine and may hold passwords; make it "
                                   "root's, readable by the service's group alone: chown root:daemon " +
                                   ini + "; chmod 0640 " + ini + "\n") != std::string::npos,
                  c.warned)
            << d->Output();
        EXPECT_TRUE(fs::exists(units / "OrvixPrawa.service"));
    }
}

// DIR written in the file and the PATHMAP folders are opened for writing; a refused PATHMAP entry
// is not, and a blank or a quote in a folder stays inside its word.
TEST_F(DaemonTest, InstallOpensTheConfiguredFoldersForWriting) {
    std::string ini = temp_.Write("Worker.ini",
                                  "[DB]\nDBFILE=/srv/crm.fdb\nDIR=/srv/orvix praca/\n[WORKER]\nNAME=OrvixFoldery\n"
                                  "[PATHMAP]\n"
                                  "C:\\Dane=/srv/dane\n\\\\serwer\\udzial=/mnt/udział \"x\"\nD:\\Zle=wzgledna\n");
    fs::path units = dir_ / "units";
    auto d =
        Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", "daemon"}, dir_ / "install.txt");
    ASSERT_EQ(Wait(d), 0) << d->Output();
    std::string unit = ReadFile(units / "OrvixFoldery.service");
    EXPECT_NE(unit.find("UMask=0027\n"
                        "ReadWritePaths=-\"/srv/orvix praca/\"\n"
                        "ReadWritePaths=-\"/srv/dane\"\n"
                        "ReadWritePaths=-\"/mnt/udział \\\"x\\\"\"\n"
                        "NoNewPrivileges=yes\n"),
              std::string::npos)
        << unit;
    EXPECT_EQ(Occurrences(unit, "ReadWritePaths="), 3u) << unit;
}

// Two processes on one Worker.ini would take the same tasks at once: the second start refuses,
// naming the first, and ends with a failure code; so does a start under the name in another case, as
// a service manager compares names without case. The lock goes with the process that held it, also
// when it is killed outright; installing is no start and is not kept back.
TEST_F(DaemonTest, ASecondStartOnTheSameConfigurationIsRefused) {
    auto config = [&](const std::string& name) {
        return temp_.Write(name + ".ini",
                           "[DB]\nDBFILE=/srv/crm.fdb\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=" + name + "\n");
    };
    const std::string ini = config("OrvixRaz");
    const fs::path lock_file = dir_ / ".orvix-orvixraz.pid";
    auto first = Spawn({"--config", ini, "--foreground"}, dir_ / "first.txt");
    const std::string first_pid = std::to_string(first->Pid());
    // Its scheduler runs, so it holds the lock, which it takes before it starts anything.
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return first->Output().find("Katalog roboczy") != std::string::npos; }))
        << first->Output();
    EXPECT_EQ(ReadFile(lock_file), first_pid + "\n");

    for (const std::string name : {"OrvixRaz", "ORVIXRAZ", "orvixRAZ"}) {
        SCOPED_TRACE(name);
        auto second = Spawn({"--config", config(name), "--foreground"}, dir_ / "second.txt");
        EXPECT_EQ(Wait(second), 1);
        EXPECT_NE(second->Output().find(name + " [error] Usługa " + name + " już działa w katalogu roboczym " +
                                        dir_.string() + " (PID " + first_pid + "): to uruchomienie odrzucono"),
                  std::string::npos)
            << second->Output();
        EXPECT_EQ(second->Output().find("Katalog roboczy"), std::string::npos) << second->Output();
    }

    auto install =
        Spawn({"--install", "--silent", "--config", ini, "--unit-dir", (dir_ / "units").string(), "--user", "daemon"},
              dir_ / "install.txt");
    EXPECT_EQ(Wait(install), 0) << install->Output();

    first->Signal(SIGKILL);
    EXPECT_EQ(Wait(first), 128 + SIGKILL);
    auto third = Spawn({"--config", ini, "--foreground", "--for", "0"}, dir_ / "third.txt");
    EXPECT_EQ(Wait(third), 0) << third->Output();
    EXPECT_EQ(third->Output().find("już działa"), std::string::npos) << third->Output();
}

// A working folder that cannot hold the lock file (missing, read-only) keeps no service from
// running: the service says why and goes on.
TEST_F(DaemonTest, AFolderThatCannotHoldTheInstanceLockIsAWarning) {
    fs::create_directories(dir_ / "ro");
    orvix::test::TmpfsMount read_only(dir_ / "ro", "64k", "ro");
    ASSERT_TRUE(read_only.Mounted()) << read_only.Error();
    struct Case {
        const char* name;
        fs::path folder;
        const char* reason;
    };
    const Case kCases[] = {
        {"missing", dir_ / "brak", "No such file or directory"},
        {"read-only", dir_ / "ro", "Read-only file system"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string ini =
            temp_.Write("Worker.ini", "[DB]\nDIR=" + c.folder.string() + "\n[WORKER]\nNAME=OrvixBez\n");
        auto d = Spawn({"--config", ini, "--foreground", "--for", "0"}, dir_ / "out.txt");
        EXPECT_EQ(Wait(d), 0) << d->Output();
        EXPECT_NE(d->Output().find("OrvixBez [warning] Nie można założyć blokady instancji " + c.folder.string() +
                                   "/.orvix-orvixbez.pid (" + c.reason +
                                   "): drugie uruchomienie z tą konfiguracją nie zostanie powstrzymane"),
                  std::string::npos)
            << d->Output();
    }
}

// Something planted at the lock's path (a link, a folder, a fifo) would let every start run beside
// the others: such a start is refused, as when the lock is held.
TEST_F(DaemonTest, ALockPathThatCannotBeLockedRefusesTheStart) {
    const std::string ini =
        temp_.Write("Worker.ini", "[DB]\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=OrvixPodlozony\n");
    const fs::path lock_file = dir_ / ".orvix-orvixpodlozony.pid";
    struct Case {
        const char* name;
        void (*plant)(const fs::path& lock_file, const fs::path& elsewhere);
        const char* reason;
    };
    const Case kCases[] = {
        {"a link to a file elsewhere",
         [](const fs::path& lock_file, const fs::path& elsewhere) {
             std::ofstream(elsewhere) << "";
             fs::create_symlink(elsewhere, lock_file);
         },
         "Too many levels of symbolic links"},
        {"a dangling link",
         [](const fs::path& lock_file, const fs::path& elsewhere) { fs::create_symlink(elsewhere, lock_file); },
         "Too many levels of symbolic links"},
        {"a folder", [](const fs::path& lock_file, const fs::path&) { fs::create_directory(lock_file); },
         "Is a directory"},
        {"a fifo", [](const fs::path& lock_file, const fs::path&) { ASSERT_EQ(0, ::mkfifo(lock_file.c_str(), 0644)); },
         "not a regular file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.plant(lock_file, dir_ / "gdzie-indziej");
        for (int start = 0; start < 2; ++start) {
            auto d = Spawn({"--config", ini, "--foreground", "--for", "0"}, dir_ / "out.txt");
            EXPECT_EQ(Wait(d), 1) << d->Output();
            EXPECT_NE(
                d->Output().find("OrvixPodlozony [error] Nie można założyć blokady instancji " + lock_file.string() +
                                 " (" + c.reason + "): uruchomienie odrzucono, bo drugie mogłoby działać równolegle"),
                std::string::npos)
                << d->Output();
            EXPECT_EQ(d->Output().find("Katalog roboczy"), std::string::npos) << d->Output();
        }
        fs::remove(lock_file);
        fs::remove(dir_ / "gdzie-indziej");
    }
}

// A lock file of another account, held, names whatever pid that account wrote in it: the refusal
// names the account, never that pid.
TEST_F(DaemonTest, ALockFileOfAnotherAccountNamesNoPid) {
    const std::string ini = temp_.Write("Worker.ini", "[DB]\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=OrvixObcy\n");
    const fs::path lock_file = dir_ / ".orvix-orvixobcy.pid";
    std::ofstream(lock_file) << "1\n";
    ASSERT_EQ(0, ::chown(lock_file.c_str(), 65534, 65534));
    // Held by the test itself, as by any process of that account.
    const int held = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
    auto d = Spawn({"--config", ini, "--foreground", "--for", "0"}, dir_ / "out.txt");
    EXPECT_EQ(Wait(d), 1) << d->Output();
    EXPECT_NE(
        d->Output().find("OrvixObcy [error] Blokadę instancji " + lock_file.string() + " trzyma proces innego konta (" +
                         getpwuid(65534)->pw_name + "): uruchomienie odrzucono"),
        std::string::npos)
        << d->Output();
    EXPECT_EQ(d->Output().find("PID 1"), std::string::npos) << d->Output();
    ::close(held);
}

// A lock file of another account in a working folder others may write is not the service's own:
// that account could delete it while the lock is held, and a second start would lock a new file
// beside the first. Held or not, readable or writable by the service, such a start is refused and
// the file left as it was.
TEST_F(DaemonTest, AnUnheldLockFileOfAnotherAccountIsRefused) {
    const std::string ini = temp_.Write("Worker.ini", "[DB]\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=OrvixCudzy\n");
    const fs::path lock_file = dir_ / ".orvix-orvixcudzy.pid";
    for (const mode_t mode : {0644, 0666}) {
        SCOPED_TRACE(mode);
        std::ofstream(lock_file) << "12345\n";
        ASSERT_EQ(0, ::chown(lock_file.c_str(), 65534, 65534));
        ASSERT_EQ(0, ::chmod(lock_file.c_str(), mode));
        auto d = Spawn({"--config", ini, "--foreground", "--for", "0"}, dir_ / "out.txt");
        EXPECT_EQ(Wait(d), 1) << d->Output();
        EXPECT_NE(d->Output().find("OrvixCudzy [error] Plik blokady instancji " + lock_file.string() +
                                   " należy do innego konta (" + getpwuid(65534)->pw_name +
                                   "), które mogłoby go usunąć i wpuścić drugie uruchomienie: uruchomienie "
                                   "odrzucono. Usuń ten plik; usługa założy własny"),
                  std::string::npos)
            << d->Output();
        EXPECT_EQ(d->Output().find("Katalog roboczy"), std::string::npos) << d->Output();
        struct stat st {};
        ASSERT_EQ(0, ::stat(lock_file.c_str(), &st));
        EXPECT_EQ(65534u, st.st_uid);
        EXPECT_EQ("12345\n", ReadFile(lock_file));
        fs::remove(lock_file);
    }
    // Once the file is gone, the service makes its own and runs.
    auto d = Spawn({"--config", ini, "--foreground", "--for", "0"}, dir_ / "out.txt");
    EXPECT_EQ(Wait(d), 0) << d->Output();
}

// nobody and nogroup belong to many daemons at once: a service run by them could reach their files
// and they the service's.
TEST_F(DaemonTest, InstallRefusesAccountsSharedByManyDaemons) {
    std::string ini = temp_.Write("Worker.ini", "[DB]\nDBFILE=/srv/crm.fdb\n[WORKER]\nNAME=OrvixWspolne\n");
    fs::path units = dir_ / "units";
    struct Case {
        const char* user;
        const char* group;  // its primary group
    };
    for (const Case& c : {Case{"nobody", "nogroup"}, Case{"_apt", "nogroup"}}) {
        SCOPED_TRACE(c.user);
        if (getpwnam(c.user) == nullptr) continue;  // not every machine has _apt
        auto d =
            Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", c.user}, dir_ / "install.txt");
        EXPECT_EQ(Wait(d), 1);
        EXPECT_NE(d->Output().find(std::string("Refused: the account ") + c.user + " (group " + c.group +
                                   ") is shared by many daemons, which could then reach the service's files and "
                                   "it theirs. Name its own system account with --user, or leave --user out for "
                                   "the account \"orvix\"."),
                  std::string::npos)
            << d->Output();
        EXPECT_FALSE(fs::exists(units / "OrvixWspolne.service"));
    }
}

// A unit on a configuration that cannot serve would start a service that never runs a task: the
// install fails with the reason on the terminal and writes no unit. The tests run as root, which
// reads any file whatever its mode, so an unreadable file is a folder in its place.
TEST_F(DaemonTest, InstallRefusesAConfigurationThatCannotServe) {
    const fs::path folder = dir_ / "folder.ini";
    fs::create_directories(folder);
    struct Case {
        const char* name;
        std::string config;
        std::string reason;
    };
    const std::string missing = (dir_ / "NoSuch.ini").string();
    const std::string garbage = temp_.Write("garbage.ini", std::string("\x7f"
                                                                       "ELF\x02\x01\x01\0\0\0\0",
                                                                       12));
    const std::string no_database = temp_.Write("Worker.ini", "[DB]\nDBHOST=127.0.0.1:\n[WORKER]\nNAME=OrvixPusty\n");
    const Case kCases[] = {
        {"a missing file", missing,
         "Nie można wczytać pliku konfiguracyjnego " + missing + ": No such file or directory"},
        {"a folder in its place", folder.string(),
         "Nie można wczytać pliku konfiguracyjnego " + folder.string() + ": Is a directory"},
        {"a binary file", garbage, "Nie można wczytać pliku konfiguracyjnego " + garbage + ": NUL byte in line 1"},
        {"no database named", no_database,
         "Plik konfiguracyjny " + no_database + " nie wskazuje bazy danych: DBPATH i DBFILE w sekcji [DB] są puste"},
    };
    const fs::path units = dir_ / "units";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto d = Spawn({"--install", "--config", c.config, "--unit-dir", units.string(), "--user", "daemon"},
                       dir_ / "install.txt");
        EXPECT_EQ(Wait(d), 1) << d->Output();
        EXPECT_NE(d->Output().find("Cannot install the service: " + c.reason + "\n"), std::string::npos) << d->Output();
        EXPECT_EQ(d->Output().find("installed"), std::string::npos) << d->Output();
        EXPECT_FALSE(fs::exists(units)) << "a unit written";
    }
    // A whole database name written in DBHOST names one.
    const std::string in_host =
        temp_.Write("host.ini", "[DB]\nDBHOST=127.0.0.1:/srv/crm.fdb\n[WORKER]\nNAME=OrvixHost\n");
    auto d = Spawn({"--install", "--silent", "--config", in_host, "--unit-dir", units.string(), "--user", "daemon"},
                   dir_ / "host.txt");
    EXPECT_EQ(Wait(d), 0) << d->Output();
    EXPECT_TRUE(fs::exists(units / "OrvixHost.service"));
}

// SIGHUP reloads nothing and must not restart the time of --for either: HUPs coming more often
// than that time still end the run once it has passed since the start.
TEST_F(DaemonTest, SighupNeitherStopsTheServiceNorRestartsTheRunForTime) {
    const std::string ini = temp_.Write("Worker.ini", "[DB]\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=OrvixHup\n");
    const auto started = std::chrono::steady_clock::now();
    auto d = Spawn({"--config", ini, "--foreground", "--for", "3"}, dir_ / "out.txt");
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return d->Output().find("Katalog roboczy") != std::string::npos; }))
        << d->Output();
    int code = -1;
    // A HUP every half second: without a deadline of its own, the run would never end.
    while (std::chrono::steady_clock::now() - started < 60s && (code = d->Wait(500)) == -1) d->Signal(SIGHUP);
    EXPECT_EQ(code, 0) << d->Output();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(Occurrences(d->Output(), "OrvixHup [information] Zatrzymanie usługi"), 1u) << d->Output();
}

// The unit never runs the service as root; by hand, a run as root is told what it leaves behind.
TEST_F(DaemonTest, ARunAsRootWarnsAndOneAsAnotherAccountDoesNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "not run as root";
    const std::string warning = "orvix-worker: warning: running as root.";
    const std::string ini = temp_.Write("Worker.ini", "[DB]\nDBFILE=/srv/crm.fdb\n[WORKER]\nNAME=OrvixRoot\n");
    auto d = Spawn({"--config", "/nonexistent/Worker.ini", "--for", "0"}, dir_ / "root.txt");
    EXPECT_EQ(Wait(d), 0) << d->Output();
    EXPECT_EQ(Occurrences(d->Output(), warning), 1u) << d->Output();

    // Installing needs root: no warning there.
    d = Spawn({"--install", "--config", ini, "--unit-dir", (dir_ / "units").string(), "--user", "daemon"},
              dir_ / "install.txt");
    EXPECT_EQ(Wait(d), 0) << d->Output();
    EXPECT_EQ(d->Output().find(warning), std::string::npos) << d->Output();

    // The account the unit names (here daemon, uid 1, as setpriv makes it).
    const passwd* account = getpwnam("daemon");
    ASSERT_NE(account, nullptr);
    const std::string uid = std::to_string(account->pw_uid), gid = std::to_string(account->pw_gid);
    std::vector<std::string> env = {"FIREBIRD", "FIREBIRD_LOCK"};
    if (std::getenv("LSAN_OPTIONS") != nullptr) env.insert(env.end(), {"LSAN_OPTIONS", "ASAN_OPTIONS=detect_leaks=0"});
    auto as_account = std::make_unique<orvix::test::SpawnedProgram>(
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid", uid, "--regid", gid, "--clear-groups", ORVIX_WORKER_EXE,
                                 "--config", "/nonexistent/Worker.ini", "--for", "0"},
        dir_ / "account.txt", env);
    EXPECT_EQ(Wait(as_account), 0) << as_account->Output();
    EXPECT_EQ(as_account->Output().find(warning), std::string::npos) << as_account->Output();
}

namespace daemon_test {

struct TerminalRun {
    int exit_code = -1;
    std::string shown;  // what the terminal got, its line ends as written
};

// The service with its standard error on a terminal (a pseudo-terminal whose other end the test
// reads), as when an administrator starts it by hand, and its standard output discarded.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
    TerminalRun run;
    int terminal = -1, program_side = -1;
    if (::openpty(&terminal, &program_side, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return run;
    }
    termios mode{};
    ::tcgetattr(program_side, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // "\n" stays "\n"
    ::tcsetattr(program_side, TCSANOW, &mode);
    std::vector<std::string> argv = {ORVIX_WORKER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, program_side, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, terminal);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(program_side);
    if (spawned == 0) {
        // Until the program and everything that inherited the terminal have closed it (EIO).
        char buffer[4096];
        for (;;) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 60000) <= 0) break;
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            run.shown.append(buffer, static_cast<size_t>(got));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(terminal);
    return run;
}

}  // namespace daemon_test

// Started by hand without --foreground, the service logs to syslog; what is wrong with its
// configuration is told on the terminal as well, and only on a terminal. The service still runs.
TEST_F(DaemonTest, ConfigurationProblemsAreToldOnTheTerminal) {
    const std::string missing = (dir_ / "NoSuch.ini").string();
    const std::string mistyped = temp_.Write(
        "Worker.ini", "[DB]\nDBHOST=\nDBFLIE=/srv/crm.fdb\nDIR=" + dir_.string() + "\n[WORKER]\nNAME=OrvixLiterowka\n");
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> told;
    };
    const Case kCases[] = {
        {"a wrong --config path",
         missing,
         {"orvix-worker: error: Nie można wczytać pliku konfiguracyjnego " + missing +
          ": No such file or directory (the service runs on without a database)\n"}},
        {"a mistyped key",
         mistyped,
         {"orvix-worker: warning: Plik konfiguracyjny " + mistyped +
              " zawiera sekcje lub klucze, których usługa nie zna, i pomija je: [DB] DBFLIE (czy chodzi o DBFILE?)\n",
          "orvix-worker: error: Plik konfiguracyjny " + mistyped +
              " nie wskazuje bazy danych: DBPATH i DBFILE w sekcji [DB] są puste (the service runs on without a "
              "database)\n"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TerminalRun run = RunOnTerminal({"--config", c.config, "--for", "0"});
        EXPECT_EQ(run.exit_code, 0) << run.shown;
        size_t at = 0;
        for (const std::string& line : c.told) {
            at = run.shown.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\nnot after the lines before in:\n" << run.shown;
        }
        // Not a terminal (a file, the journal): the log alone has it.
        auto d = Spawn({"--config", c.config, "--for", "0"}, dir_ / "out.txt");
        EXPECT_EQ(Wait(d), 0);
        EXPECT_EQ(d->Output().find(c.config), std::string::npos) << d->Output();
    }
}

// The unit's sandbox hides /tmp (a private one) and the home folders: a configuration, database,
// working folder or program there works by hand and not under the unit, so --install names each.
// A database a server opens is the server's business.
TEST_F(DaemonTest, InstallWarnsOfPathsTheUnitCannotReach) {
    const fs::path units = dir_ / "units";
    const std::string hidden_tmp =
        "which the unit's PrivateTmp=yes gives the service an empty /tmp of its own: the "
        "installed service will not find it there.";
    const std::string ini = temp_.Write("Worker.ini", "[DB]\nDBHOST=\nDBPATH=" + dir_.string() +
                                                          "/\nDBFILE=demo.fdb\nDIR=/home/orvix/praca/\n"
                                                          "[WORKER]\nNAME=OrvixTmp\n");
    auto d =
        Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", "daemon"}, dir_ / "install.txt");
    ASSERT_EQ(Wait(d), 0) << d->Output();
    const std::string out = d->Output();
    EXPECT_NE(out.find("Warning: the configuration " + ini + " is under /tmp, " + hidden_tmp), std::string::npos)
        << out;
    EXPECT_NE(out.find("Warning: the database " + dir_.string() + "/demo.fdb is under /tmp, " + hidden_tmp),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Warning: the folder /home/orvix/praca/ is under /home, which the unit's ProtectHome=yes "
                       "keeps home folders out of the service's reach"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(units / "OrvixTmp.service"));

    const std::string server = temp_.Write("Worker.ini", "[DB]\nDBHOST=127.0.0.1:\nDBPATH=" + dir_.string() +
                                                             "/\nDBFILE=demo.fdb\n[WORKER]\nNAME=OrvixSerwer\n");
    d = Spawn({"--install", "--config", server, "--unit-dir", units.string(), "--user", "daemon"}, dir_ / "server.txt");
    ASSERT_EQ(Wait(d), 0) << d->Output();
    EXPECT_EQ(d->Output().find("the database"), std::string::npos) << d->Output();
}

// --install tells what the configuration holds that the service does not know, names the service in
// UTF-8 whatever its letters, and reports a systemctl that fails to enable the unit as a failure.
TEST_F(DaemonTest, InstallNamesUnknownKeysSpeaksUtf8AndReportsAFailedEnable) {
    if (!fs::exists("/usr/bin/bwrap")) FAIL() << "bubblewrap (bwrap) is missing: scripts/install-deps.sh installs it";
    const std::string ini = temp_.Write("Worker.ini",
                                        "[DB]\nDBFILE=/srv/crm.fdb\nDBTIMOUT=60\n"
                                        "[WORKER]\nNAME=Usługa Łódź\n");
    const fs::path units = dir_ / "units";
    auto d =
        Spawn({"--install", "--config", ini, "--unit-dir", units.string(), "--user", "daemon"}, dir_ / "install.txt");
    ASSERT_EQ(Wait(d), 0) << d->Output();
    EXPECT_NE(d->Output().find("Warning: Plik konfiguracyjny " + ini +
                               " zawiera sekcje lub klucze, których usługa nie zna, i pomija je: [DB] DBTIMOUT (czy "
                               "chodzi o DBTIMEOUT?)\n"),
              std::string::npos)
        << d->Output();
    // The unit's file name keeps to the characters systemd takes; the texts for people do not.
    ASSERT_TRUE(fs::is_directory(units));
    const fs::path unit = fs::directory_iterator(units)->path();
    EXPECT_NE(d->Output().find("Service Usługa Łódź installed: " + unit.string()), std::string::npos) << d->Output();
    EXPECT_NE(ReadFile(unit).find("Description=Usługa Łódź\n"), std::string::npos);

    // A machine that systemd runs (in a view of this one) whose systemctl cannot enable the unit.
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    orvix::test::WriteFile(bin / "systemctl",
                           "#!/bin/sh\n[ \"$1\" = enable ] || exit 0\n"
                           "echo \"Failed to enable unit: $2 is masked.\" >&2\nexit 1\n");
    fs::permissions(bin / "systemctl", fs::perms::owner_all);
    std::vector<std::string> argv = {"/usr/bin/bwrap"};
    for (const auto& a : orvix::test::BwrapRootWithoutTmp()) argv.push_back(a);
    const std::string exe_dir = fs::path(ORVIX_WORKER_EXE).parent_path().string();
    argv.insert(
        argv.end(),
        {"--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp", "--tmpfs", "/run", "--dir", "/run/systemd/system",
         // The program itself and the sanitizers' suppressions, wherever the trees are (/tmp too).
         "--ro-bind", exe_dir, exe_dir, "--ro-bind", orvix::test::SourcePath("scripts"),
         orvix::test::SourcePath("scripts"), "--bind", dir_.string(), dir_.string(), "--unshare-ipc", "--unshare-net",
         "--die-with-parent", "--setenv", "PATH", bin.string() + ":/usr/sbin:/usr/bin:/sbin:/bin", ORVIX_WORKER_EXE,
         "--install", "--config", ini, "--unit-dir", units.string(), "--user", "daemon"});
    auto enable = std::make_unique<SpawnedProgram>(argv, dir_ / "enable.txt");
    EXPECT_EQ(Wait(enable), 1) << enable->Output();
    EXPECT_NE(enable->Output().find("Failed to enable unit: " + unit.filename().string() +
                                    " is masked.\nService Usługa Łódź is not installed: " + unit.string() +
                                    " is written, but systemctl enable ended with 1\n"),
              std::string::npos)
        << enable->Output();
    EXPECT_EQ(enable->Output().find("Łódź installed"), std::string::npos) << enable->Output();
}
