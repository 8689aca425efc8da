// The import task with a real import program (tests/workers/programs/fakes/FakeImport.cpp, copied into
// the working folder under a program's file name): its window and the worker's are named
// sockets; the watchdog and the stop wait on the scheduler's fake clock.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/messages/ProgramChannel.h"
#include "platform/process/ChildProcess.h"
#include "service/module/LockRecords.h"
#include "tests/workers/programs/ProgramTaskFixture.h"
#include "workers/DataModuleImport.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

const std::string kFakeImport = ORVIX_FAKE_IMPORT;
constexpr int kProgramType = 5;

class ImportTask : public ProgramTasks {
protected:
    // The real-time waits of the task, where the program has work to do first (start and open its
    // window, answer a message, end once closed or killed) as long as a busy machine may make it
    // take; a program that does its part ends each wait at once. The search's pause and the short
    // wait for an answer to the close request, which a hung program never gives, stay as they are.
    static TdmImport::Timing Generous() {
        TdmImport::Timing timing;
        timing.find_tries = kWaitMs / timing.find_pause_ms;
        timing.send_timeout_ms = kWaitMs;
        return timing;
    }
    void SetUp() override {
        ProgramTasks::SetUp();
        RegisterDataModuleImport();
        TdmImport::SetTiming(Generous());
        program_ = dir_ / ImportProgram(kProgramType)->file_name;
        std::ofstream(dir_ / "debug.txt") << "1";
        std::filesystem::copy_file(kFakeImport, program_);
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("debug_IMPORT_", 0) != 0 && name.rfind("fake-import-", 0) != 0) continue;
                std::fprintf(stderr, "--- %s\n%s\n", name.c_str(), test::ReadFile(entry.path()).c_str());
            }
        for (int config_id : configs_)
            for (const auto& line : FakeLog(config_id)) {
                if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
                if (line.rfind("forked ", 0) == 0) ::kill(std::stoi(line.substr(7)), SIGKILL);
            }
        TdmImport::SetTiming(TdmImport::Timing());
        ProgramTasks::TearDown();
    }
    void InsertImport(int task_id, int config_id, const std::string& script, int timeout = 0,
                      int program_type = kProgramType) {
        configs_.push_back(config_id);
        InsertTask({.id = task_id,
                    .typ = kTypImport,
                    .name = "import " + std::to_string(task_id),
                    .parameters = "parametry importu",
                    .timeout = timeout});
        Sql("UPDATE ZWZADANIA SET OPCJE = " + std::to_string(config_id) + " WHERE ID = " + std::to_string(task_id));
        Sql("INSERT INTO KONFIMPORT (IDKONFIMPORT, TYPPROGRAMU, IDODDZIALU, AKTYWNY, SERWER) VALUES (" +
            std::to_string(config_id) + ", " + std::to_string(program_type) + ", 1, 1, 'TESTHOST')");
        // The texts travel as the atoms carried them: in Windows-1250.
        std::ofstream(dir_ / ("fake-import-" + std::to_string(config_id) + ".script")) << W(script) << "\n";
    }
    std::vector<std::string> FakeLog(int config_id) {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / ("fake-import-" + std::to_string(config_id) + ".log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool Logged(int config_id, const std::string& prefix) {
        auto lines = FakeLog(config_id);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    size_t LoggedCount(int config_id, const std::string& prefix) {
        auto lines = FakeLog(config_id);
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    bool WaitLogged(int config_id, const std::string& prefix) {
        return WaitUntil([&] { return Logged(config_id, prefix); });
    }
    std::filesystem::path program_;
    std::vector<int> configs_;
};

TEST_F(ImportTask, DialogueEndsWithTheResultsOfItsMessages) {
    struct Case {
        const char* name;
        int id;
        std::string script;
        int program_type;
        std::string row;                   // Windows-1250
        std::vector<std::string> in_full;  // Windows-1250
        std::vector<std::string> not_in_full;
    };
    const Case kCases[] = {
        {"information, progress, end",
         1,
         "m:Wczytano 10,p,n,c,R:0",
         kProgramType,
         W("Zakończono powodzeniem ["),
         {"Przebieg importu:\r\nparametry importu\r\nWczytano 10"},
         {"ODRZUTY"}},
        {"rejected records and a lock",
         2,
         "L:77,o:Odrzucono A,m:koniec,o:Odrzucono B,R:0",
         kProgramType,
         W("Zakończono z ostrzeżeniem ["),
         {W("OSTRZEŻENIA:\r\nODRZUTY\r\nOdrzucono A\r\nOdrzucono B")},
         {}},
        {"end with the failure flag", 3, "R:1", kProgramType, W("Zakończono z błędem ["), {}, {}},
        {"error text",
         4,
         "L:78,b:Brak pliku FK",
         kProgramType,
         W("Zakończono z błędem ["),
         {W("BŁĘDY/OSTRZEŻENIA:\r\nBrak pliku FK")},
         {}},
        {"another import runs",
         5,
         "t,R:0",
         kProgramType,
         W("Zakończono z błędem ["),
         {W("Trwa inny import (jeśli nie - użyj funkcji \"Porządkowanie bazy danych\", sprawdź czy proces importu "
            "(XV*) się nie zawiesił oraz czy plik XV* nie jest zablokowany).")},
         {}},
        {"text of 255 characters",
         6,
         "x,R:0",
         kProgramType,
         W("Zakończono powodzeniem ["),
         {std::string(255, 'y')},
         {}},
        {"program type outside the table",
         8,
         "R:0",
         99,
         W("Zakończono z błędem ["),
         {"Nieznany program importu (TYPPROGRAMU=99)"},
         {}},
    };
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (77, 1, 1)");
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (78, 1, 2)");
    for (const auto& c : kCases) InsertImport(c.id, 200 + c.id, c.script, 0, c.program_type);
    InsertTask({.id = 9, .typ = kTypImport, .name = "no row"});
    Sql("UPDATE ZWZADANIA SET OPCJE = 999 WHERE ID = 9");
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string full = RunToRow(c.id, c.row);
        ExpectParts(full, c.in_full, c.not_in_full);
        EXPECT_TRUE(WaitEnded(c.id));
        if (c.program_type != kProgramType) continue;
        const int config = 200 + c.id;
        EXPECT_EQ(1u, LoggedCount(config, "args -trofek|-DBHOST=|-DBPATH=")) << Win1250ToUtf8(full);
        EXPECT_TRUE(Logged(config, "ini " + std::to_string(config)));
        EXPECT_TRUE(Logged(config, "start 550 "));
        // The end is taken and the program closed.
        EXPECT_TRUE(WaitLogged(config, "close"));
        EXPECT_TRUE(Logged(config, "ack"));
    }
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    Run(9);
    ASSERT_TRUE(WaitLogRow(9, W("Zakończono z błędem [")));
}

TEST_F(ImportTask, ForcedEndClosesTheProgramAndFreesTheLock) {
    // The close request is answered whenever a busy machine lets the program run: a short wait for
    // the answer would end the program unasked, as it ends a hung one.
    TdmImport::Timing timing = Generous();
    timing.close_timeout_ms = kWaitMs;
    TdmImport::SetTiming(timing);
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (81, 1, 1)");
    InsertImport(41, 241, "L:81,g");
    StartAndArm();
    Run(41);
    ASSERT_TRUE(WaitDebugLine("debug_IMPORT_", "before while"));
    PostEvent("KILL_ZWZADANIE_41");
    ASSERT_TRUE(WaitLogged(241, "stop"));
    PostEvent("KILL_ZWZADANIE_41");  // the program does not react: the second request ends the run
    ASSERT_TRUE(WaitLogRow(41, W("Zakończenie pracy zadania")));
    EXPECT_TRUE(WaitLogged(241, "wmclose"));
    pid_t pid = 0;
    for (const auto& line : FakeLog(241))
        if (line.rfind("pid ", 0) == 0) pid = std::stoi(line.substr(4));
    EXPECT_TRUE(WaitUntil([&] { return Gone(pid); })) << pid;
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    Advance(11);  // the abandoned run's own wait for the program ends
}

// The lock the program took is written down in the working folder while the run holds it, so that
// a process killed outright leaves a trace the next start releases; a lock let go leaves none.
TEST_F(ImportTask, LockIsRecordedWhileHeldAndTheRecordOfADeadProcessIsReleasedAtTheStart) {
    const std::filesystem::path records = dir_ / ".orvix-locks";
    auto recorded = [&] {
        std::vector<std::string> texts;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(records, ec)) {
            std::ifstream in(entry.path());
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    };
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (82, 1, 1)");
    InsertImport(42, 242, "L:82,g");
    StartAndArm();
    Run(42);
    ASSERT_TRUE(WaitDebugLine("debug_IMPORT_", "before while"));
    std::vector<std::string> held = recorded();
    ASSERT_EQ(1u, held.size());
    EXPECT_NE(std::string::npos, held[0].find("lock=82\ntask=42\n")) << held[0];
    PostEvent("KILL_ZWZADANIE_42");
    ASSERT_TRUE(WaitLogged(242, "stop"));
    PostEvent("KILL_ZWZADANIE_42");
    ASSERT_TRUE(WaitLogRow(42, W("Zakończenie pracy zadania")));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    EXPECT_TRUE(recorded().empty());
    Advance(11);  // the abandoned run's own wait for the program ends
    StopScheduler();

    // What a process killed while holding lock 83 leaves: its record names a process that has
    // ended. The record of a process still running (this one) and one of another database stay.
    auto child = ChildProcess::Spawn({"/bin/true"});
    ASSERT_TRUE(child->Wait(kWaitMs));
    const pid_t dead = child->Pid();
    child.reset();
    TConfig config;
    config.ini_file = ini_;
    ASSERT_TRUE(ReadWorkerIni(config));
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (83, 1, 1)");
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (84, 1, 2)");
    ASSERT_TRUE(RecordLock(config, 83, 43, 1, 1, std::nullopt));
    ASSERT_TRUE(RecordLock(config, 84, 44, 1, 2, std::nullopt));
    TConfig other = config;
    other.DBFILE = "inna.fdb";
    ASSERT_TRUE(RecordLock(other, 85, 45, 0, 0, std::nullopt));
    // Records of the dead process that name rows it never held: a desktop session's lock (session
    // 7), a row of another object, and, in a file of another account, a row exactly as recorded.
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI) VALUES (86, 26, 9, 7)");
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI) VALUES (87, 26, 10, -1)");
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI) VALUES (88, 26, 11, -1)");
    ASSERT_TRUE(RecordLock(config, 86, 46, 26, 9, -1));
    ASSERT_TRUE(RecordLock(config, 87, 47, 26, 99, -1));
    ASSERT_TRUE(RecordLock(config, 88, 48, 26, 11, -1));
    auto as_dead = [&](int lock) {
        const std::filesystem::path own = records / (std::to_string(::getpid()) + "-" + std::to_string(lock));
        std::string text;
        {
            std::ifstream in(own);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string pid_line = "pid=" + std::to_string(::getpid()) + "\n";
        EXPECT_NE(std::string::npos, text.find(pid_line)) << text;
        text.replace(text.find(pid_line), pid_line.size(), "pid=" + std::to_string(dead) + "\n");
        const std::filesystem::path planted = records / (std::to_string(dead) + "-" + std::to_string(lock));
        std::ofstream(planted) << text;
        std::filesystem::remove(own);
        return planted;
    };
    for (int lock : {83, 86, 87}) as_dead(lock);
    // Only root can give a file to another account.
    const bool root = ::geteuid() == 0;
    std::filesystem::path foreign;
    if (root) {
        foreign = as_dead(88);
        ASSERT_EQ(0, ::chown(foreign.c_str(), 65534, 65534));
    } else {
        ForgetLock(config, 88);
    }

    StartAndArm();
    ASSERT_TRUE(WaitLogRow(43, W("Zwolnienie blokady przerwanego zadania")));
    const ZwlogRow row = FindLogRow(43, W("Zwolnienie blokady przerwanego zadania"));
    EXPECT_EQ(kLogWarning, row.typlog);
    EXPECT_EQ(W("Blokada nr 83 (typ obiektu 1, id 1) pozostawiona przez proces usługi, który przestał działać w "
                "czasie pracy zadania, została zwolniona przy ponownym uruchomieniu usługi."),
              row.infoful);
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY WHERE IDBLOKADY = 83"));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM BLOKADY WHERE IDBLOKADY = 84"));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM BLOKADY WHERE IDBLOKADY = 86 AND IDSESJI = 7"));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM BLOKADY WHERE IDBLOKADY = 87"));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM BLOKADY WHERE IDBLOKADY = 88"));
    for (int task : {44, 46, 47, 48}) EXPECT_TRUE(Log(task).empty()) << task;
    // Left: the live process's, the other database's and the other account's; the two that named
    // rows not theirs are gone with nothing released.
    EXPECT_EQ(root ? 3u : 2u, recorded().size());
    ForgetLock(config, 84);
    ForgetLock(other, 85);
    if (root) std::filesystem::remove(foreign);
}

TEST_F(ImportTask, WindowOpenedSecondsAfterTheStartIsFound) {
    // The window opens 2.5 s after the start, later than the product's own search of 3 s would
    // wait for it; the fixture's search waits as long as a busy machine may need.
    InsertImport(31, 231, "d:2500,m:późno,R:0");
    StartAndArm();
    ExpectParts(RunToRow(31, W("Zakończono powodzeniem [")), {W("późno")});
    EXPECT_EQ(1u, LoggedCount(231, "pid "));
}

TEST_F(ImportTask, RunningProgramIsFoundAndOnlyItIsHeard) {
    InsertImport(11, 211, "g,R:0");
    std::unique_ptr<ChildProcess> running = ChildProcess::Spawn(
        {program_.string(), "-trofek", "-ID=211"},
        SpawnOptions{.working_dir = dir_.string(), .std_out = StdStream::Null, .std_err = StdStream::Null});
    ASSERT_TRUE(WaitLogged(211, "window"));
    StartAndArm();
    Run(11);
    ASSERT_TRUE(WaitLogged(211, "connected"));
    // Another process of the same user on the worker's window: its end message is refused.
    std::string hwnd;
    for (const auto& line : FakeLog(211))
        if (line.rfind("start 550 ", 0) == 0) hwnd = line.substr(10);
    const int intruder = ConnectNamedSocket(WorkerWindowPath(dir_.string(), std::stoull(hwnd)));
    ASSERT_GE(intruder, 0);
    const ProgramFrameBytes end = EncodeProgramFrame({WM_USER + 101, 1, 0, ""});
    SendPacket(intruder, end.data(), end.size());
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Komunikat do okna importu od obcego procesu") == 1; }));
    ::close(intruder);
    std::ofstream(dir_ / "go1") << "";
    ASSERT_TRUE(WaitLogRow(11, W("Zakończono powodzeniem [")));
    EXPECT_EQ(1u, LoggedCount(211, "pid "));  // not started again
    EXPECT_TRUE(running->Wait(kWaitMs));      // closed at the end
}

TEST_F(ImportTask, WatchdogStopAndTimeLimit) {
    struct Step {
        const char* after;  // a line of the program's log to wait for first; empty: none
        double seconds;     // the clock moves on that far
    };
    struct Case {
        const char* name;
        int id;
        std::string script;
        int timeout;  // minutes
        bool kill;    // a stop request once the import runs
        std::vector<Step> steps;
        std::string row;
        std::vector<std::string> in_full;  // Windows-1250
        bool program_ends;
    };
    const Case kCases[] = {
        {"watchdog, program closes, its extra process is ended",
         21,
         "F,g",
         0,
         false,
         {{"forked", 1801}},
         W("Zakończono z błędem ["),
         {W("Przekroczono limit czasu na odpowiedź od programu importującego\r\n"),
          W(") wątek wewnętrzny - brak odpowiedzi od programu importującego"),
          W("Usunięto dodatkowo 1 proces importu")},
         true},
        {"watchdog, hung program is ended",
         22,
         "H,g",
         0,
         false,
         {{"", 1801}},
         W("Zakończono z błędem ["),
         {W(") wątek wewnętrzny - brak odpowiedzi od programu importującego")},
         true},
        {"stop, program ends the import", 23, "S,L:79,g", 0, true, {}, W("Zatrzymanie zadania lub usługi ["), {}, true},
        {"stop, program deaf to it",
         24,
         "L:80,g",
         0,
         true,
         {{"stop", 11}},
         W("Zatrzymanie zadania lub usługi ["),
         {},
         false},
        {"time limit, program deaf to it",
         25,
         "g",
         1,
         false,
         {{"", 61}, {"stop", 11}},
         W("Przekroczono czas oczekiwania (1 minuta) ["),
         {W(") wątek wewnętrzny")},
         true},
    };
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (79, 1, 1)");
    Sql("INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (80, 1, 2)");
    for (const auto& c : kCases) InsertImport(c.id, 200 + c.id, c.script, c.timeout);
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const int config = 200 + c.id;
        RemoveDebugFiles("debug_IMPORT_");
        Run(c.id);
        // The watchdog counts from the loop's start on the clock.
        ASSERT_TRUE(WaitDebugLine("debug_IMPORT_", "before while"));
        if (c.kill) PostEvent("KILL_ZWZADANIE_" + std::to_string(c.id));
        for (const auto& step : c.steps) {
            if (*step.after) {
                ASSERT_TRUE(WaitLogged(config, step.after));
            }
            Advance(step.seconds);
        }
        ASSERT_TRUE(WaitLogRow(c.id, c.row));
        const std::string full = FindLogRow(c.id, c.row).infoful;
        ExpectParts(full, c.in_full);
        EXPECT_TRUE(WaitEnded(c.id));
        if (c.program_ends) {
            pid_t pid = 0;
            for (const auto& line : FakeLog(config))
                if (line.rfind("pid ", 0) == 0) pid = std::stoi(line.substr(4));
            EXPECT_TRUE(WaitUntil([&] { return Gone(pid); })) << pid;
        }
    }
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
}

}  // namespace
