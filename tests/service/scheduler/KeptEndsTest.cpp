// The ends of runs the service keeps while its database is away, and a service process that dies
// while it keeps them: what the next start writes, and that it writes each once.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "service/module/KeptEnds.h"
#include "service/module/TaskTypes.h"
#include "tests/support/FreezableRelay.h"
#include "tests/support/ServiceProcess.h"

using namespace orvix;
using namespace orvix::testing;

namespace kept_ends_test {

size_t RecordsIn(const std::filesystem::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().filename().string().find(".~") == std::string::npos ? 1 : 0;
    return n;
}

size_t RowsStartingWith(const std::vector<ZwlogRow>& rows, const std::string& prefix) {
    size_t n = 0;
    for (const auto& row : rows) n += row.info.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The service process on a Firebird server of the test's own, which the test stops and starts.
class KeptEndsProcessTest : public ServiceProcessFixture {
protected:
    void SetUp() override {
        if (ServerPortOpen()) server_of_own_ = std::make_unique<PrivateServer>();
        ServiceProcessFixture::SetUp();
    }
    void TearDown() override {
        ServiceProcessFixture::TearDown();
        // A throwaway server: killed rather than stopped, whose orderly shutdown takes many seconds.
        if (server_of_own_) server_of_own_->Kill();
        server_of_own_.reset();
    }
    const ServerInfo& DatabaseServer() override { return server_of_own_->Info(); }
    bool WaitOutput(const std::string& text) {
        return WaitUntil([&] { return service_->Output().find(text) != std::string::npos; });
    }
    // Task `id` waits for its gate file; its follow-up is `id` + 1.
    std::string InsertGatedRun(int id) {
        const std::string gate = (dir_ / ("gate" + std::to_string(id))).string();
        InsertTask({.id = id,
                    .typ = kTypSkryptPascal,
                    .name = "Nocne",
                    .parameters = "begin while not FileExists('" + gate + "') do Sleep(20); end.",
                    .next = id + 1});
        InsertTask({.id = id + 1, .typ = kTypSkryptPascal, .name = "Po", .parameters = "begin end."});
        return gate;
    }

    std::unique_ptr<PrivateServer> server_of_own_;
};

}  // namespace kept_ends_test

using namespace kept_ends_test;

TEST_F(KeptEndsProcessTest, EndsKeptWhenTheServiceIsKilledAreWrittenOnceAtItsNextStart) {
    const std::string gate = (dir_ / "gate").string();
    InsertTask({.id = 1,
                .typ = kTypSkryptPascal,
                .name = "Nocne",
                .parameters = "begin while not FileExists('" + gate + "') do Sleep(20); end.",
                .next = 2});
    InsertTask({.id = 2, .typ = kTypSkryptPascal, .name = "Po", .parameters = "begin end."});
    StartService("first");
    PostEvent("RUN_ZWZADANIE_1");
    ASSERT_TRUE(WaitUntil([&] { return Status(1) == 2; })) << service_->Output();

    // The run ends while the database is away: its result and the scheduler's end are kept.
    conn_.reset();
    server_of_own_->Stop();
    std::ofstream(gate) << "1";
    ASSERT_TRUE(
        WaitOutput("Brak połączenia z bazą danych, zachowano do zapisania po jego przywróceniu: "
                   "zakończenie zadania \"Nocne\" (ID 1)"))
        << service_->Output();
    service_->Signal(SIGKILL);
    ASSERT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));

    server_of_own_->Start();
    conn_ = server_->Connect();
    StartService("second");
    const std::string own = Utf8ToWin1250("Zakończono powodzeniem");
    ASSERT_TRUE(WaitLogRow(1, own)) << service_->Output();
    // The follow-up's start was kept with the end: it runs now.
    ASSERT_TRUE(WaitLogRow(2, own)) << service_->Output();
    EXPECT_TRUE(WaitUntil([&] { return RecordsIn(dir_ / ".orvix-ends") == 0; }));
    const std::vector<ZwlogRow> rows = Log(1);
    EXPECT_EQ(1u, RowsStartingWith(rows, own));
    EXPECT_EQ(0u, RowsStartingWith(rows, Utf8ToWin1250("Przerwanie pracy zadania")));
    EXPECT_EQ(own, Message(1));
    EXPECT_EQ(0, Status(1));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE ID = 1 AND OSTATNIKONIEC IS NOT NULL"));
    EXPECT_EQ(1u, RowsStartingWith(Log(2), own));
    EXPECT_NE(std::string::npos,
              service_->Output().find("Zapisano zakończenie zachowane przez proces usługi, który przestał działać: "
                                      "zakończenie zadania \"Nocne\" (ID 1)"))
        << service_->Output();
}

// The run a killed service kept the end of is closed meanwhile by a start of the same computer name
// in another working folder (it took the run for interrupted). The next start in the first folder
// finds the run closed: the kept end is dropped, with one line, and its follow-up does not start.
TEST_F(KeptEndsProcessTest, AKeptEndWhoseRunAnotherStartClosedMeanwhileIsDropped) {
    const std::string gate = InsertGatedRun(1);
    StartService("first");
    PostEvent("RUN_ZWZADANIE_1");
    ASSERT_TRUE(WaitUntil([&] { return Status(1) == 2; })) << service_->Output();
    conn_.reset();
    server_of_own_->Stop();
    std::ofstream(gate) << "1";
    // The run's result and the scheduler's end are written down.
    ASSERT_TRUE(WaitUntil([&] { return RecordsIn(dir_ / ".orvix-ends") == 2; })) << service_->Output();
    service_->Signal(SIGKILL);
    ASSERT_EQ(128 + SIGKILL, service_->Wait(10000));
    server_of_own_->Start();
    conn_ = server_->Connect();

    const std::string interrupted = Utf8ToWin1250("Przerwanie pracy zadania");
    {
        ServiceProcess other(IniInFolder("reczny"), dir_ / "other.txt");
        ASSERT_TRUE(WaitLogRow(1, interrupted)) << other.Output();
        other.Signal(SIGTERM);
        ASSERT_EQ(0, other.Wait(30000)) << other.Output();
    }
    StartService("again");
    const std::string dropped =
        "Nie zapisano zakończenia zachowanego przez proces usługi, który przestał działać: wynik zadania \"Nocne\" (ID "
        "1), zakończenie zadania \"Nocne\" (ID 1): uruchomienie zadania z ";
    ASSERT_TRUE(WaitOutput(dropped)) << service_->Output();
    EXPECT_TRUE(WaitUntil([&] { return RecordsIn(dir_ / ".orvix-ends") == 0; }));
    const std::string output = service_->Output();
    EXPECT_EQ(output.find(dropped), output.rfind(dropped));
    EXPECT_NE(std::string::npos, output.find("zostało już zamknięte w bazie danych (stan zadania: Przerwanie pracy "
                                             "zadania)"))
        << output;
    const std::vector<ZwlogRow> rows = Log(1);
    EXPECT_EQ(1u, RowsStartingWith(rows, interrupted));
    EXPECT_EQ(0u, RowsStartingWith(rows, Utf8ToWin1250("Zakończono")));
    EXPECT_EQ(0, Status(1));
    EXPECT_EQ(interrupted, Message(1));
    // The follow-up's start went with the dropped end; an interrupted run starts none.
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'EVENT' AND ARGS = 'RUN_ZWZADANIE_2'"));
    EXPECT_TRUE(Log(2).empty());
}

// A run ends while the link to the server hangs (frozen: no error, no answer). Its end's write is
// given up at DBTIMEOUT and kept, written down in the working folder at once; when the link is back
// it is written once, and so it is after a kill -9 meanwhile, by the next start.
TEST_F(KeptEndsProcessTest, AnEndWrittenWhileTheLinkHangsIsKeptWithinTheBoundAndWrittenOnce) {
    constexpr int kBound = 3;  // DBTIMEOUT
    FreezableRelay relay(server_of_own_->Info().port);
    WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", server_->Path(),
             "DBTIMEOUT=" + std::to_string(kBound) + "\n");
    struct Case {
        const char* name;
        int task;
        bool killed;
    };
    const Case kCases[] = {{"the link comes back", 1, false}, {"the service is killed meanwhile", 3, true}};
    std::string gates[2];
    for (int i = 0; i < 2; ++i) gates[i] = InsertGatedRun(kCases[i].task);
    const std::string own = Utf8ToWin1250("Zakończono powodzeniem");
    StartService("first");
    for (int i = 0; i < 2; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.task));
        ASSERT_TRUE(WaitUntil([&] { return Status(c.task) == 2; })) << service_->Output();

        relay.Freeze();
        const auto frozen = std::chrono::steady_clock::now();
        std::ofstream(gates[i]) << "1";
        // Kept within the bound and a little: a wait far past it fails here.
        ASSERT_TRUE(WaitUntil([&] { return RecordsIn(dir_ / ".orvix-ends") == 2; }, (kBound + 20) * 1000))
            << service_->Output();
        std::fprintf(stderr, "%s: the end written down %.2f s after the link froze\n", c.name,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - frozen).count());
        if (c.killed) {
            service_->Signal(SIGKILL);
            ASSERT_EQ(128 + SIGKILL, service_->Wait(10000));
            relay.Thaw();
            StartService("after the kill");
        } else {
            relay.Thaw();
        }
        ASSERT_TRUE(WaitLogRow(c.task, own)) << service_->Output();
        ASSERT_TRUE(WaitLogRow(c.task + 1, own)) << service_->Output();
        EXPECT_TRUE(WaitUntil([&] { return RecordsIn(dir_ / ".orvix-ends") == 0; })) << service_->Output();
        EXPECT_TRUE(WaitUntil([&] { return Status(c.task) == 0; }));
        EXPECT_EQ(1u, RowsStartingWith(Log(c.task), own));
        EXPECT_EQ(0u, RowsStartingWith(Log(c.task), Utf8ToWin1250("Przerwanie")));
        EXPECT_EQ(own, Message(c.task));
        EXPECT_EQ(1u, RowsStartingWith(Log(c.task + 1), own));
        // The follow-up has ended too: the next script may start.
        EXPECT_TRUE(WaitUntil([&] { return Status(c.task + 1) == 0; }));
    }
}

namespace kept_ends_test {

// Records as a process that died left them, written by the scheduler that starts next.
class DeadProcessEndsTest : public SchedulerOnServerTest {
protected:
    void SetUp() override {
        SchedulerOnServerTest::SetUp();
        if (IsSkipped()) return;
        config_.ini_file = ini_;
        ASSERT_TRUE(ReadWorkerIni(config_));
    }
    void Keep(TKeptEnd end) {
        // A process that has ended, whose pid runs another process now: this one, which started later.
        end.pid = ::getpid();
        end.process_start = 1;
        end.serial = ++serial_;
        std::string error;
        ASSERT_TRUE(SaveKeptEnd(config_, end, &error)) << error;
    }
    int64_t Notices(const std::string& subject) {
        return Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'SP_DODAJWIADOMOSC' AND ARGS CONTAINING '" +
                      subject + "'");
    }

    TConfig config_;
    uint64_t serial_ = 0;
};

}  // namespace kept_ends_test

// A process that dies between a write of a kept end and the record that tells it was made: the write
// under way is made again only when the database shows it is not made (a ZWLOG row), never when it
// cannot tell (a notice, an event); a state is made again.
TEST_F(DeadProcessEndsTest, AWriteUnderWayWhenTheProcessDiedIsMadeOnlyIfItIsNotMadeYet) {
    InsertTask({.id = 1, .name = "Nocne"});
    InsertTask({.id = 3, .name = "Inne"});
    InsertTask({.id = 4, .name = "Trzecie"});
    const TDateTime at = clock_->Now() - 1.0 / 24;
    const std::string row = Utf8ToWin1250("Zakończono powodzeniem [00:00:01.000]");
    // Task 1: its row was made, the record did not learn it.
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA) VALUES "
                        "(GEN_ID(ZWLOG_ID, 1), 1, :DATA, :INFO, '', 0, 4, -1)");
        q.ParamByName("DATA").SetDateTime(at);
        q.ParamByName("INFO").SetString(row);
        q.ExecQuery();
        tr.Commit();
    }
    auto result = [&](int task_id, bool begun) {
        TKeptEnd end;
        end.what = "wynik zadania " + std::to_string(task_id);
        end.failure = TKeptEnd::Failure::kReport;
        end.task_id = task_id;
        end.begun = begun;
        end.steps.push_back({0, TEndWrite::Log(task_id, row, "info", kLogInfo, -1, at)});
        end.steps.push_back({0, TEndWrite::State(task_id, 3, Utf8ToWin1250("Zakończono powodzeniem"), at)});
        end.steps.push_back({0, TEndWrite::Message(0, "Informacja-" + std::to_string(task_id), "info")});
        return end;
    };
    Keep(result(1, true));
    // Task 3: its row was under way and not made.
    Keep(result(3, true));
    // Task 4: its row and state were made, its notice under way: not sent again.
    TKeptEnd notice;
    notice.what = "wynik zadania 4";
    notice.task_id = 4;
    notice.begun = true;
    notice.steps.push_back({0, TEndWrite::Message(0, "Informacja-4", "info")});
    notice.steps.push_back({1, TEndWrite::State(4, 0, "", at)});
    Keep(notice);
    ASSERT_EQ(3u, RecordsIn(dir_ / ".orvix-ends"));

    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitUntil([&] { return RecordsIn(dir_ / ".orvix-ends") == 0; }));
    for (int task_id : {1, 3}) {
        SCOPED_TRACE(task_id);
        EXPECT_EQ(1u, RowsStartingWith(Log(task_id), row));
        EXPECT_EQ(Utf8ToWin1250("Zakończono powodzeniem"),
                  ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)));
        EXPECT_EQ(1, Notices("Informacja-" + std::to_string(task_id)));
    }
    EXPECT_EQ(0, Notices("Informacja-4"));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE ID = 4 AND OSTATNIKONIEC IS NOT NULL"));
    // None of them was left running: no run was closed as interrupted.
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE INFO STARTING WITH 'Przerwanie'"));
}

// What lies in the folder of kept ends is taken only as the service made it: its own folder, its own
// regular files, never through a link; anything else is passed over and named in the log.
TEST_F(DeadProcessEndsTest, OnlyTheServicesOwnRecordsInItsOwnFolderAreWritten) {
    namespace fs = std::filesystem;
    InsertTask({.id = 1, .name = "Nocne"});
    const fs::path folder = dir_ / ".orvix-ends";
    const fs::path elsewhere = dir_ / "elsewhere";
    TKeptEnd end;
    end.what = "wynik zadania 1";
    end.task_id = 1;
    end.steps.push_back({0, TEndWrite::Log(1, "Obcy zapis", "", kLogInfo, -1, clock_->Now())});
    Keep(end);
    ASSERT_EQ(1u, RecordsIn(folder));
    const fs::path record = fs::directory_iterator(folder)->path();
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool taken = false;
    };
    const Case kCases[] = {
        {"the folder a link to one with a record",
         [&] {
             fs::rename(folder, elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         }},
        {"a record that is a link",
         [&] {
             fs::create_directory(elsewhere);
             fs::rename(record, elsewhere / "record");
             fs::create_symlink(elsewhere / "record", record);
         }},
        {"a record of another account", [&] { ASSERT_EQ(0, ::chown(record.c_str(), 54321, 54321)); }},
        {"a folder others may write to",
         [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all); }},
        // Last: the record is written and goes.
        {"as the service made it", [] {}, true},
    };
    std::string original;
    {
        std::ifstream in(record, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove_all(elsewhere, ec);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(record, std::ios::binary) << original;
        c.plant();
        sink_ = std::make_shared<MemorySink>();
        StartScheduler();
        ASSERT_TRUE(WaitLoaded());
        EXPECT_EQ(c.taken ? 1u : 0u, RowsStartingWith(Log(1), "Obcy zapis"));
        EXPECT_EQ(c.taken ? 0u : 1u,
                  EventLogCount(Utf8ToWin1250("Pominięto zachowane zakończenie, które nie jest plikiem usługi: ")));
        StopScheduler();
    }
}

// What lies in the folder of kept ends and is no record the service takes (garbled, cut short, too
// large, another account's, a link) is set aside once, into a subfolder of the folder, with one
// warning naming where it went: a later start does not meet it again.
TEST_F(DeadProcessEndsTest, WhatIsNotTakenIsSetAsideOnceWithOneWarning) {
    namespace fs = std::filesystem;
    InsertTask({.id = 1, .name = "Nocne"});
    TKeptEnd end;
    end.what = "wynik zadania 1";
    end.task_id = 1;
    end.steps.push_back({0, TEndWrite::Log(1, "Obcy zapis", "", kLogInfo, -1, clock_->Now())});
    Keep(end);
    const fs::path folder = dir_ / ".orvix-ends";
    ASSERT_EQ(1u, RecordsIn(folder));
    std::string whole;
    {
        std::ifstream in(fs::directory_iterator(folder)->path(), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    const fs::path elsewhere = dir_ / "elsewhere";
    std::ofstream(elsewhere, std::ios::binary) << whole;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* reason;
    };
    const Case kCases[] = {
        {"garbled", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "pid=x\n\x01\x02"; },
         "not a whole record"},
        {"cut short",
         [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << whole.substr(0, whole.size() / 2); },
         "not a whole record"},
        {"over 1 MiB",
         [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << whole << std::string(1 << 20, '#'); },
         "larger than 1048576 bytes"},
        {"another account's",
         [&](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << whole;
             ASSERT_EQ(0, ::chown(p.c_str(), 54321, 54321));
         },
         "a file of another account (uid 54321)"},
        {"a link", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, "a symbolic link"},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) kCases[i].plant(folder / ("planted" + std::to_string(i)));
    const std::string prefix = Utf8ToWin1250("Pominięto zachowane zakończenie, które nie jest plikiem usługi: ");

    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(1u, RowsStartingWith(Log(1), "Obcy zapis"));
    EXPECT_EQ(std::size(kCases), EventLogCount(prefix));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        const std::string name = "planted" + std::to_string(i);
        EXPECT_EQ(1u, EventLogCount(prefix + (folder / name).string() + " (" + kCases[i].reason +
                                    Utf8ToWin1250("); odłożono je do ") + (folder / "set-aside" / name).string()));
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "set-aside" / name)));
    }
    // The link was moved itself: what it named is where it was.
    EXPECT_TRUE(fs::is_symlink(folder / "set-aside" / "planted4"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(elsewhere)));
    StopScheduler();

    sink_ = std::make_shared<MemorySink>();
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(0u, EventLogCount(prefix));
    EXPECT_EQ(1u, RowsStartingWith(Log(1), "Obcy zapis"));
}
