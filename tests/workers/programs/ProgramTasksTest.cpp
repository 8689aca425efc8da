// The program and console-application tasks run by the scheduler on a real database, with a real
// console program (tests/workers/programs/fakes) in a process group of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLine.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/PeakMemory.h"
#include "tests/workers/programs/ProgramTaskFixture.h"
#include "workers/ProgramTasks.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

TEST(ProgramTaskText, JobPiecesAndConfigurationCheck) {
    struct Case {
        const char* parameters;
        const char* path;
        const char* args;
        const char* folder;
    };
    const Case kCases[] = {
        {"/usr/bin/prog", "/usr/bin/prog", "", ""},
        {"/usr/bin/prog$-a -b$/tmp", "/usr/bin/prog", "-a -b", "/tmp"},
        {"$-a$/tmp", "", "-a", "/tmp"},
        {"prog$$", "prog", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.parameters);
        TExeKonf konf(c.parameters);
        EXPECT_EQ(c.path, konf.path);
        EXPECT_EQ(c.args, konf.parameters);
        EXPECT_EQ(c.folder, konf.folder);
        EXPECT_EQ("$", konf.separator);
    }
}

TEST(ProgramTaskText, PlaceholdersInOrderIgnoringCase) {
    struct Case {
        const char* host;
        const char* path;
        const char* parameters;
        const char* expanded;
    };
    const Case kCases[] = {
        {"serwer:", "/srv/bazy danych/", "%dbhost%%dbpath%", "serwer\"/srv/bazy danych/\""},
        {"127.0.0.1/3051:", "/srv/bazy/", "-h %DbHost% -p %dbpath%", "-h 127.0.0.1/3051 -p /srv/bazy/"},
        {"", "/srv/", "%DBFILE% %dbfile%", "crm.fdb crm.fdb"},
        {"h:", "/srv/", "id=%ZWZADANIA.ID%;%zwzadania.id%", "id=42;42"},
        {"h:", "/srv/", "%dbpath", "%dbpath"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.parameters);
        TConfig config;
        config.DBHOST = c.host;
        config.DBPATH = c.path;
        config.DBFILE = "crm.fdb";
        EXPECT_EQ(c.expanded, ExpandConsoleParameters(c.parameters, config, 42));
    }
}

TEST(ProgramTaskText, CommandLineSplitsWithoutAShell) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case kCases[] = {
        {"  -a   -b\t-c ", {"-a", "-b", "-c"}},
        {"\"C:\\Program Files\\x\" -p", {"C:\\Program Files\\x", "-p"}},
        {"-DBPATH=\"/srv/bazy danych/\" x", {"-DBPATH=/srv/bazy danych/", "x"}},
        {"\"\" a", {"", "a"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"; rm -rf / $(x) `y` | z", {";", "rm", "-rf", "/", "$(x)", "`y`", "|", "z"}},
        {"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.args, SplitCommandLine(c.line));
    }
}

TEST(ProgramTaskText, ConsoleOutputDecodedAcrossReads) {
    // "zażółć" in UTF-8, cut inside each multibyte sequence in turn.
    const std::string utf8 = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
    for (size_t cut = 0; cut <= utf8.size(); ++cut) {
        SCOPED_TRACE(cut);
        ConsoleTextDecoder decoder(kCodePageUtf8);
        std::string text = decoder.Feed(utf8.substr(0, cut));
        text += decoder.Feed(utf8.substr(cut));
        text += decoder.Finish();
        EXPECT_EQ(W("zażółć"), text);
    }
    ConsoleTextDecoder cp852(852);
    EXPECT_EQ(W("błąd"), cp852.Feed("b\x88\xa5"
                                    "d"));
    ConsoleTextDecoder broken(kCodePageUtf8);
    EXPECT_EQ("a", broken.Feed("a\xC5"));
    EXPECT_EQ("?", broken.Finish());
}

const std::string kFake = ORVIX_FAKE_CONSOLE;

// The console task's start error, by the step that failed, for a real start with this many
// descriptors left free: each pipe needs two.
TEST(ProgramTaskTextDeathTest, EachFailedStepOfAStartHasItsText) {
#if defined(ORVIX_ADDRESS_SANITIZER)
    // The sanitizers' own checks open descriptors: with none left they report errors of their own.
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    const struct {
        int free_fds;
        std::vector<std::string> argv;
        const char* text;  // UTF-8
    } kCases[] = {
        {0,
         {kFake, "print", "1", "0"},
         "Błąd w czasie otwierania strumienia odczytu / zapisu: \"[24] Too many open files\""},
        {2,
         {kFake, "print", "1", "0"},
         "Błąd w czasie otwierania strumienia odczytu / zapisu: \"[24] Too many open files\""},
        {-1, {"/nonexistent/program"}, "Błąd w czasie tworzenia procesu: \"[2] No such file or directory\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                std::vector<int> taken;
                if (c.free_fds >= 0) {
                    struct rlimit limit {};
                    ::getrlimit(RLIMIT_NOFILE, &limit);
                    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
                    ::setrlimit(RLIMIT_NOFILE, &limit);
                    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
                    for (int i = 0; i < c.free_fds; ++i) {
                        ::close(taken.back());
                        taken.pop_back();
                    }
                }
                std::string text = "(started)";
                try {
                    ChildProcess::Spawn(c.argv);
                } catch (const EProcessError& e) {
                    text = Win1250ToUtf8(ConsoleRunErrorText(e));
                }
                for (int fd : taken) ::close(fd);
                std::fprintf(stderr, "[%s]\n", text.c_str());
                std::_Exit(text == c.text ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ProgramTasks, ConsoleProgramOutputExitCodeAndMacros) {
    // 5000 bytes of CP852 with "ł" every ten bytes; "błąd" on the error output.
    std::string printed;
    for (int i = 0; i < 5000; ++i) printed.push_back(i % 50 == 49 ? '\n' : i % 10 == 0 ? '\xB3' : 'a');
    const std::string folder = (dir_ / "praca").string();
    std::filesystem::create_directories(folder);
    const std::filesystem::path db(file_->Path());
    struct Case {
        const char* name;
        int id;
        std::string parameters;
        std::string row;                   // Windows-1250
        std::vector<std::string> in_full;  // Windows-1250
        std::vector<std::string> not_in_full;
    };
    const Case kCases[] = {
        {"exit code 3 is a warning",
         1,
         kFake + "$print 5000 3",
         W("Zakończono z ostrzeżeniem ["),
         {W("OSTRZEŻENIA:\r\nbłąd\r\n\r\n") + kFake + " print 5000 3\r\n" + printed.substr(0, 4999)},
         {W("BŁĘDY")}},
        {"macros, quoted arguments, working folder",
         2,
         kFake + "$args %DBFILE% %zwzadania.id% \"a b\" %dbpath% ;`id`&&x$" + folder,
         W("Zakończono powodzeniem ["),
         {"[" + db.filename().string() + "][2][a b][" + db.parent_path().string() + "/][;`id`&&x]\ncwd=" + folder},
         {}},
        {"exit code 1 is an error",
         3,
         kFake + "$print 10 1",
         W("Zakończono z błędem ["),
         {W("BŁĘDY/OSTRZEŻENIA:\r\nbłąd\r\n")},
         {}},
        {"program missing",
         4,
         "/nonexistent/program$-x",
         W("Zakończono z błędem ["),
         {W("Błąd w czasie tworzenia procesu: \"[2] No such file or directory\"")},
         {}},
        {"no program path",
         5,
         "$-x",
         "Nieprawidlowa konfiguracja zadania \"no program path\"",
         {W("Nie podano ścieżki do pliku wykonywalnego")},
         {}},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypAplikacjaKonsoli, .name = c.name, .parameters = c.parameters});
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ExpectParts(RunToRow(c.id, c.row), c.in_full, c.not_in_full);
        EXPECT_TRUE(WaitEnded(c.id));
    }
}

TEST_F(ProgramTasks, StopEndsTheWholeProcessGroup) {
    struct Case {
        const char* name;
        int id;
        int timeout;  // minutes; the time limit stops the run instead of a kill request
        const char* row;
    };
    const Case kCases[] = {
        {"stop request", 11, 0, "Zatrzymanie zadania lub usługi ["},
        {"time limit", 12, 1, "Przekroczono czas oczekiwania (1 minuta) ["},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id,
                    .typ = kTypAplikacjaKonsoli,
                    .name = c.name,
                    .parameters = kFake + "$hang " + PidFile(c.id),
                    .timeout = c.timeout});
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Run(c.id);
        std::vector<pid_t> pids = WaitPids(c.id);
        ASSERT_EQ(2u, pids.size());
        if (c.timeout > 0)
            Advance(c.timeout * 60 + 1);
        else
            PostEvent("KILL_ZWZADANIE_" + std::to_string(c.id));
        ASSERT_TRUE(WaitLogRow(c.id, W(c.row)));
        ZwlogRow row = FindLogRow(c.id, W(c.row));
        EXPECT_NE(std::string::npos, row.infoful.find("started")) << Win1250ToUtf8(row.infoful);
        // The program ignores SIGTERM: it and its child went with the SIGKILL that followed.
        for (pid_t pid : pids) EXPECT_TRUE(WaitUntil([&] { return Gone(pid); })) << pid;
        EXPECT_TRUE(WaitEnded(c.id));
    }
}

TEST_F(ProgramTasks, StopEndsDescendantsThatLeftTheGroupAndLostTheirParent) {
    InsertTask(
        {.id = 13, .typ = kTypAplikacjaKonsoli, .name = "sierota", .parameters = kFake + "$orphan " + PidFile(13)});
    StartAndArm();
    Run(13);
    const std::vector<pid_t> pids = WaitPids(13);
    ASSERT_EQ(2u, pids.size());
    struct Cleanup {
        const std::vector<pid_t>& pids;
        ~Cleanup() {
            for (pid_t pid : pids) ::kill(pid, SIGKILL);
        }
    } cleanup{pids};
    // The grandchild runs in a session of its own, out of the program's group, and its parent is gone.
    EXPECT_EQ(pids[1], ::getsid(pids[1]));
    EXPECT_NE(::getpgid(pids[0]), ::getpgid(pids[1]));
    PostEvent("KILL_ZWZADANIE_13");
    ASSERT_TRUE(WaitLogRow(13, W("Zatrzymanie zadania lub usługi [")));
    // The row is written after the stop has ended them all.
    for (pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << pid;
    // Both died of the stop's SIGTERM, which reached the one outside the group too: not of the
    // SIGKILL that follows a refused SIGTERM after the grace, nor of the kill of an abandoned run.
    std::vector<pid_t> termed;
    std::ifstream term_file(PidFile(13) + ".term");
    for (pid_t pid; term_file >> pid;) termed.push_back(pid);
    std::sort(termed.begin(), termed.end());
    std::vector<pid_t> expected = pids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, termed);
    EXPECT_TRUE(WaitEnded(13));
    EXPECT_EQ(0, FindLogRow(13, W("Zakończenie pracy zadania")).id);
}

TEST_F(ProgramTasks, LongOutputKeepsItsFirstAndLastPartsWithinTheLimit) {
#if defined(ORVIX_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
    constexpr long long kBytes = 32LL << 20;  // the sanitizers' byte loops make 256 MB slow
#else
    constexpr long long kBytes = 256LL << 20;
#endif
    constexpr size_t kKept = 1024 * 1024;  // CONSOLE_OUTPUT_LIMIT's default, 1024 KB
    // The end of what the program writes, as it writes it: 64 KB blocks of numbered lines.
    std::string block;
    for (int line = 0; block.size() < 65536 - 64; ++line) block += "wiersz " + std::to_string(line) + " 0123456789\n";
    std::string last;
    for (long long n = 0, left = kBytes; left > 0; ++n) {
        last = "[" + std::to_string(n) + "]" + block;
        if (static_cast<long long>(last.size()) > left) last.resize(static_cast<size_t>(left));
        left -= static_cast<long long>(last.size());
    }
    InsertTask({.id = 14,
                .typ = kTypAplikacjaKonsoli,
                .name = "potok",
                .parameters = kFake + "$flood " + std::to_string(kBytes)});
    StartAndArm();
    PeakMemory peak;
    const std::string full = RunToRow(14, W("Zakończono powodzeniem ["));
    const size_t taken = peak.Bytes();
    // The figure in the XML report (--gtest_output=xml), for comparing runs.
    ::testing::Test::RecordProperty("peak_kb", std::to_string(taken >> 10));
    // Before, the whole output was collected: 256 MB of it took the process to over a gigabyte.
    EXPECT_LT(taken, size_t{64} << 20) << "peak above the start: " << (taken >> 20) << " MB";
    EXPECT_LT(full.size(), kKept + 4096);
    const std::string command = kFake + " flood " + std::to_string(kBytes) + "\r\n";
    const size_t head_at = full.find(command + "[0]wiersz 0 0123456789\nwiersz 1 ");
    ASSERT_NE(std::string::npos, head_at) << Win1250ToUtf8(full.substr(0, 300));
    const std::string omitted = W("\r\n[...] pominięto " + std::to_string(kBytes - static_cast<long long>(kKept)) +
                                  " bajtów wyjścia programu [...]\r\n");
    const size_t omitted_at = full.find(omitted);
    ASSERT_NE(std::string::npos, omitted_at) << Win1250ToUtf8(full.substr(0, 300));
    EXPECT_EQ(kKept / 2, omitted_at - head_at - command.size());
    // The tail reaches to the program's last byte.
    const std::string tail = full.substr(omitted_at + omitted.size(), kKept / 2);
    EXPECT_EQ(kKept / 2, tail.size());
    EXPECT_EQ(last.substr(last.size() - 200), tail.substr(tail.size() - 200));
    EXPECT_TRUE(WaitEnded(14));
}

TEST_F(ProgramTasks, ProgramTaskReturnsWhileTheProgramRuns) {
    InsertTask(
        {.id = 21, .typ = kTypUruchomienieProgramu, .name = "program", .parameters = kFake + "$stay " + PidFile(21)});
    InsertTask({.id = 22, .typ = kTypUruchomienieProgramu, .name = "missing", .parameters = "/nonexistent/program"});
    StartAndArm();
    Run(21);
    ASSERT_TRUE(WaitLogRow(21, W("Zakończono powodzeniem [")));
    EXPECT_NE(
        std::string::npos,
        FindLogRow(21, W("Zakończono powodzeniem [")).infoful.find(W("Uruchamianie aplikacji: ") + kFake + " stay "));
    std::vector<pid_t> pids = WaitPids(21);
    ASSERT_EQ(1u, pids.size());
    EXPECT_TRUE(WaitEnded(21));
    EXPECT_FALSE(Gone(pids[0])) << ProcState(pids[0]);  // still running after the task's end
    ::kill(pids[0], SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return Gone(pids[0]); }));

    Run(22);
    ASSERT_TRUE(WaitLogRow(22, W("Zakończono z błędem [")));
    EXPECT_NE(std::string::npos,
              FindLogRow(22, W("Zakończono z błędem ["))
                  .infoful.find(W("Błąd podczas uruchomienia programu: \"[2] No such file or directory\"")));
}

TEST_F(ProgramTasks, AWaitTheSystemRefusesEndsTheRunWithItsText) {
    InsertTask({.id = 31, .typ = kTypAplikacjaKonsoli, .name = "reaped", .parameters = kFake + "$print 10 0"});
    StartAndArm();
    // With SIGCHLD ignored the system reaps the program itself: waiting for it is refused.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(0, ::sigaction(SIGCHLD, &ignore, &saved));
    struct Restore {
        struct sigaction& saved;
        ~Restore() { ::sigaction(SIGCHLD, &saved, nullptr); }
    } restore{saved};
    const std::string full = RunToRow(31, W("Zakończono z błędem ["));
    ExpectParts(full,
                {W("BŁĘDY/OSTRZEŻENIA:\r\n"),
                 W("\r\nOczekiwanie na aplikację konsoli zakończyło się błędem: \"[10] No child processes\"\r\n")});
    EXPECT_TRUE(WaitEnded(31));
}

}  // namespace
