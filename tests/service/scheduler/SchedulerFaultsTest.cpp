// The scheduler against a Firebird server of its own that is stopped, killed or cut off while the
// service runs: what an administrator meets when the server restarts or the link fails.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PassDM.h"
#include "tests/support/FreezableRelay.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/Spawned.h"

using namespace orvix;
using namespace orvix::testing;

namespace scheduler_faults_test {

// The bound on the service's waits for the server through a frozen link. Everything before the
// freeze and after the thaw goes through the same bound: a server on a busy machine (its commits
// waiting for a full disk queue) must not use it up, so it is not the shortest that would do.
constexpr int kDbTimeoutSeconds = 10;
const std::string kDbTimeoutLine = "DBTIMEOUT=" + std::to_string(kDbTimeoutSeconds) + "\n";

// The scheduler on a server of the test's own, which the test stops and starts.
class SchedulerOnOwnServerTest : public SchedulerOnServerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        server_ = std::make_unique<PrivateServer>();
        Prepare(server_->Info());
    }
    void TearDown() override {
        StopScheduler();
        conn_.reset();
        database_.reset();
        // A throwaway server: killed rather than stopped, whose orderly shutdown takes many seconds.
        if (server_) server_->Kill();
        server_.reset();
        SchedulerTest::TearDown();
    }

    std::unique_ptr<PrivateServer> server_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace scheduler_faults_test

using namespace scheduler_faults_test;

TEST_F(SchedulerOnOwnServerTest, EventsAreRegisteredAgainWhenTheServerComesBack) {
    InsertTask({.id = 1, .parameters = "result=0"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventLog(Utf8ToWin1250("Podłączenie do bazy")));

    // Events delivered and registered anew as usual are no loss.
    {
        EventRecorder replies(*conn_, {"ZWPING_REPLY"});
        PostEvent("ZWPING");
        ASSERT_TRUE(replies.WaitFor("ZWPING_REPLY"));
    }
    ASSERT_TRUE(WaitPasses());
    EXPECT_EQ(0u, EventLogCount(Utf8ToWin1250("Utracono połączenie zdarzeń z bazą danych")));

    // No task is due while the server is away; only the event connection can notice.
    conn_.reset();
    server_->Kill();
    EXPECT_TRUE(WaitEventLog(Utf8ToWin1250("Utracono połączenie zdarzeń z bazą danych")));
    // Tried while the server is away: the first failure is logged with its reason, once.
    EXPECT_TRUE(WaitEventLog(Utf8ToWin1250("Ponowna rejestracja zdarzeń bazy danych nieudana")));
    server_->Start();
    const auto back = std::chrono::steady_clock::now();
    Reconnect();
    ASSERT_TRUE(WaitUntil([&] { return sink_->Count(Utf8ToWin1250("Ponowna rejestracja zdarzeń bazy danych")) == 1; }));
    EXPECT_EQ(1u, EventLogCount(Utf8ToWin1250("Ponowna rejestracja zdarzeń bazy danych nieudana")));

    // A client's request posted now starts its task.
    PostEvent("RUN_ZWZADANIE_1");
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    std::fprintf(stderr, "first RUN_ start %.2f s after the server's return\n", SecondsSince(back));
    EXPECT_TRUE(WaitLogRow(1, Utf8ToWin1250("Zakończono powodzeniem")));
    // The registration was dropped and made anew, and the task log says so.
    int registrations = 0;
    for (const auto& row : Log(0)) registrations += row.infoful == Utf8ToWin1250("Rejestracja Eventów") ? 1 : 0;
    EXPECT_EQ(2, registrations);
}

TEST_F(SchedulerOnOwnServerTest, StartThatCannotReconnectIsReportedAndStartsNothing) {
    InsertTask({.id = 5, .name = "Rano", .parameters = "result=0", .first_run_offset = 60.0 / 86400});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // The scheduler's connections die with the server, and its port stays closed: nothing can
    // reach the database until the server is back.
    conn_.reset();
    server_->Kill();
    Advance(55);
    EXPECT_TRUE(WaitUntil([&] { return EventLogCount("Uruchom (5.1) \r\n") == 1; }));
    EXPECT_EQ(0, ProbeStarts());
    EXPECT_EQ(1u, EventLogCount("Uruchom (5."));  // the start went no further
    server_->Start();
    Reconnect();
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE ID = 5 AND OSTATNISTART IS NOT NULL"));
}

TEST_F(SchedulerOnServerTest, AFrozenLinkIsGivenUpWithinTheBoundAndTheSchedulerGoesOn) {
    FreezableRelay relay(database_->Host().port);
    // The service reaches the server through the relay, with a bound on its waits.
    WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", database_->Path(), kDbTimeoutLine);
    InsertTask({.id = 1, .name = "Po zamrożeniu", .parameters = "result=0"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    const std::string not_answering =
        Utf8ToWin1250("Brak odpowiedzi bazy danych przez " + std::to_string(kDbTimeoutSeconds) + " s");
    auto start_failures = [&] { return EventLogCount("Uruchom (1.1) \r\n"); };

    relay.Freeze();
    const auto frozen = std::chrono::steady_clock::now();
    // The start tests the connection first: that call never gets its answer.
    RequestStart(1);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount(not_answering) == 1; }));
    std::fprintf(stderr, "\"not answering\" logged %.2f s after the link froze\n", SecondsSince(frozen));
    EXPECT_TRUE(WaitUntil([&] { return start_failures() == 1; }));
    // The scheduler goes on with its passes while the link stays frozen, and a new connection
    // through it is given up as well: the start that needed it is logged.
    EXPECT_TRUE(WaitPasses());
    RequestStart(1);
    EXPECT_TRUE(WaitUntil([&] { return start_failures() == 2; }));
    EXPECT_EQ(0, ProbeStarts());

    // Back again. The claim's connection was lost with the link: until it is made anew a start is
    // refused (a connection made meanwhile could be another service's by then); after that the next
    // start connects anew and runs.
    relay.Thaw();
    ASSERT_TRUE(WaitUntil([&] {
        return EventLogCount(Utf8ToWin1250("Połączenie z bazą danych, którym usługa zajmuje nazwę komputera TESTHOST "
                                           "zostało utracone i nawiązane ponownie")) >= 1;
    }));
    RequestStart(1);
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    EXPECT_TRUE(WaitLogRow(1, Utf8ToWin1250("Zakończono powodzeniem")));
}

TEST_F(SchedulerTest, AHostThatAcceptsAndNeverAnswersIsGivenUpWithinTheBound) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    FreezableRelay relay(Server().port);
    relay.Freeze();
    WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", file_->Path(), kDbTimeoutLine);
    const auto started = std::chrono::steady_clock::now();
    StartScheduler();
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount(Utf8ToWin1250("Błąd połączenia, następna proba: ")) == 1; }));
    std::fprintf(stderr, "first connection failure logged %.2f s after the start\n", SecondsSince(started));
    // The scheduler is not stuck: it goes on with its passes, waiting for the next attempt.
    EXPECT_TRUE(WaitPasses());
    EXPECT_EQ(0, scheduler_->LoadCount());
}

TEST_F(SchedulerTest, AFailedConnectionThroughTheServerTellsWhyThePasswordCouldNotBeRead) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    // The reader's failure is the real cause; the login with the default password that follows
    // is refused by the server for a reason of its own.
    const std::string not_a_database = (dir_ / "notes.fdb").string();
    std::ofstream(not_a_database) << std::string(65536, 'x');  // longer than a header page
    struct Case {
        const char* name;
        std::string path;
        const char* reason;  // in the reader's error
    };
    const Case kCases[] = {
        {"missing file", (dir_ / "missing.fdb").string(), "I/O error"},
        {"not a database", not_a_database, "not a valid database"},
    };
    // The reader login exists on the server, as in a real installation.
    ServerDatabase any_database("reader");
    TSecrets secrets;
    EnsureServerLogin(any_database, secrets.reader_user, secrets.reader_password);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto events = std::make_shared<MemorySink>();
        EventLog::Instance().AddSink(events);
        PassDM().Reset();
        WriteIni(Server().Address() + ":", c.path);
        StartScheduler();
        std::string line;
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& entry : events->Entries())
                if (entry.text.rfind("ThMainThread.Polacz", 0) == 0) line = entry.text;
            return !line.empty();
        }));
        EXPECT_NE(std::string::npos, line.find(Utf8ToWin1250("odczyt hasła nieudany: "))) << line;
        EXPECT_NE(std::string::npos, line.find(c.reason)) << line;
        StopScheduler();
        EventLog::Instance().RemoveSink(events);
    }
}

TEST_F(SchedulerTest, WithoutADatabaseSectionNoDatabaseIsConfigured) {
    std::ofstream(ini_, std::ios::binary) << "[WORKER]\nNAME=OrvixTest\nCOMPUTERNAME=TESTHOST\n";
    auto events = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(events);
    StartScheduler();
    EXPECT_TRUE(WaitUntil([&] {
        return sink_->Count(Utf8ToWin1250(
                   "Nie skonfigurowano bazy danych: brak DBPATH i DBFILE w sekcji [DB] pliku konfiguracji")) > 0;
    }));
    ASSERT_TRUE(WaitPasses());
    EventLog::Instance().RemoveSink(events);
    // Nothing was opened: no file named after the default host.
    for (const auto& entry : events->Entries())
        EXPECT_EQ(std::string::npos, entry.text.find("ThMainThread.Polacz")) << entry.text;
    EXPECT_EQ(0, scheduler_->LoadCount());
}

namespace scheduler_faults_test {

// A probe that waits for the test before it ends with a warning; its follow-up is task 2.
constexpr int kTask = 1;

class RunEndTest : public SchedulerOnOwnServerTest {
protected:
    void InsertRunAndFollowUp() { InsertRunWithFollowUp("Nocne", "deaf=1;result=3;warn=uwaga", 2); }
    void StartRun() {
        StartScheduler();
        ASSERT_TRUE(WaitLoaded());
        RequestStart(kTask);
        ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
        ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 1") == 2; }));
    }
    // The run's own end, written once: its row, its state, its notice and its follow-up's start.
    void ExpectOwnEnd() {
        const std::string result = Utf8ToWin1250("Zakończono z ostrzeżeniem");
        ASSERT_TRUE(WaitLogRow(kTask, result));
        ExpectEndedWithFollowUp();
        size_t rows = 0;
        for (const auto& row : Log(kTask)) {
            rows += row.info.rfind(result, 0) == 0 ? 1 : 0;
            EXPECT_EQ(std::string::npos, row.info.find(Utf8ToWin1250("Wyjątek systemowy"))) << row.info;
        }
        EXPECT_EQ(1u, rows);
        EXPECT_EQ(kLogWarning, FindLogRow(kTask, result).typlog);
        EXPECT_EQ(result, ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 1"));
        EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'SP_DODAJWIADOMOSC' AND ARGS CONTAINING "
                            "'Ostrze'"));
    }
};

}  // namespace scheduler_faults_test

TEST_F(RunEndTest, ARunThatEndsWhileTheServerIsAwayIsWrittenOnceItIsBack) {
    InsertRunAndFollowUp();
    StartRun();
    conn_.reset();
    server_->Stop();
    // The run ends with the database away: its end is kept, and the log says so.
    ReleaseDeafModules();
    EXPECT_TRUE(
        WaitEventLog(Utf8ToWin1250("Brak połączenia z bazą danych, zachowano do zapisania po jego przywróceniu: "
                                   "wynik zadania \"Nocne\" (ID 1)")));
    EXPECT_TRUE(
        WaitEventLog(Utf8ToWin1250("Brak połączenia z bazą danych, zachowano do zapisania po jego przywróceniu: "
                                   "zakończenie zadania \"Nocne\" (ID 1)")));
    EXPECT_FALSE(scheduler_->TaskRunning(kTask));
    EXPECT_EQ(2u, scheduler_->KeptEnds());  // the worker's result, then the scheduler's end
    server_->Start();
    Reconnect();
    ExpectOwnEnd();
    EXPECT_TRUE(WaitEventLog(
        Utf8ToWin1250("Po przywróceniu połączenia z bazą danych zapisano: zakończenie zadania \"Nocne\" (ID 1)")));
    EXPECT_EQ(0u, scheduler_->KeptEnds());
}

// A working folder whose folder of kept ends is not the service's own (here a link): the ends are kept
// in memory alone, which the log says once for each, however often the database is tried meanwhile.
TEST_F(RunEndTest, EndsThatCannotBeWrittenDownAreNamedOnceAndWrittenWhenTheServerIsBack) {
    const std::filesystem::path elsewhere = dir_ / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, dir_ / ".orvix-ends");
    InsertRunAndFollowUp();
    StartRun();
    conn_.reset();
    server_->Stop();
    ReleaseDeafModules();
    const std::string not_written_down = Utf8ToWin1250("Nie zapisano w katalogu roboczym zachowanego zakończenia: ");
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount(not_written_down) == 2; }));
    // A second and more of passes: the database is tried again meanwhile.
    ASSERT_TRUE(scheduler_->WaitPasses(30, kWaitMs));
    EXPECT_EQ(2u, EventLogCount(not_written_down));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    server_->Start();
    Reconnect();
    ExpectOwnEnd();
}

TEST_F(RunEndTest, ARunThatEndsAfterTheServerCameBackWritesItsOwnResult) {
    InsertRunAndFollowUp();
    StartRun();
    conn_.reset();
    server_->Kill();
    server_->Start();
    Reconnect();
    // The run's connection died with the server: its end goes on a new one.
    ReleaseDeafModules();
    ExpectOwnEnd();
    EXPECT_EQ(0u, EventLogCount(Utf8ToWin1250("Brak połączenia z bazą danych, zachowano")));
}

TEST_F(SchedulerOnServerTest, AnImportKilledTwiceLeavesTheNextEndWritten) {
    RegisterProbeModule(kTypImport);
    InsertTask({.id = 135, .typ = kTypImport, .name = "Import", .parameters = "deaf=1"});
    InsertRunWithFollowUp("Obok", "deaf=1;result=0");
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(135);
    RequestStart(1);
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 2; }));
    // The second stop request kills the import, which drops the scheduler's connection.
    RequestStop(135);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 135") == 1; }));
    RequestStop(135);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(TerminateThread): 135") == 1; }));
    EXPECT_EQ(Utf8ToWin1250("Zakończenie pracy zadania (TimeOut)"),
              ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 135"));
    ReleaseDeafModules();
    ASSERT_TRUE(WaitLogRow(1, Utf8ToWin1250("Zakończono powodzeniem")));
    ExpectEndedWithFollowUp();
}

TEST_F(SchedulerOnServerTest, TheSchedulersAttachmentDeletedFromOutsideIsMadeAnewForTheNextEnd) {
    InsertRunWithFollowUp("Obok", "deaf=1;result=0");
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(1);
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    const std::string main_attachment =
        "SELECT MAX(CONNECTION_ID) FROM TEST_CALLS WHERE NAME = 'SP_INITCONNECTION' AND ARGS CONTAINING 'SRV - MAIN'";
    const int64_t first = Scalar(main_attachment);
    Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(first));
    ReleaseDeafModules();
    ASSERT_TRUE(WaitLogRow(1, Utf8ToWin1250("Zakończono powodzeniem")));
    ExpectEndedWithFollowUp();
    // A new main connection, registered as such.
    EXPECT_GT(Scalar(main_attachment), first);
}

// A run that ends inside its time limit while the link to the server is frozen past the limit and
// its grace: its end waits for the server, and stays its own end, the only one.
TEST_F(SchedulerOnServerTest, ARunEndedInsideItsLimitKeepsItsOwnEndWhenItsWriteWaitsPastTheLimit) {
    FreezableRelay relay(database_->Host().port);
    WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", database_->Path(), kDbTimeoutLine);
    InsertTask({.id = 1, .name = "W limicie", .parameters = "deaf=1;result=0", .timeout = 1});
    std::mutex made_mutex;
    std::shared_ptr<thWokerBase> made;
    make_worker_ = [&](thWokerBase::Params params) {
        std::shared_ptr<thWokerBase> worker = thWokerBase::Create(std::move(params));
        std::lock_guard lock(made_mutex);
        made = worker;
        return worker;
    };
    auto worker = [&] {
        std::lock_guard lock(made_mutex);
        return made;
    };
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(1);
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 1") == 2; }));

    relay.Freeze();
    // The work ends 30 s into the run; its end cannot reach the server.
    Advance(30);
    ReleaseDeafModules();
    ASSERT_TRUE(WaitUntil([&] { return worker() && worker()->StopTime() > 0; }));
    // Past the limit, then past its grace: the time-limit stop and the forced end would be due.
    Advance(40);
    ASSERT_TRUE(WaitPasses());
    Advance(25);
    ASSERT_TRUE(WaitPasses());
    relay.Thaw();

    const std::string own = Utf8ToWin1250("Zakończono powodzeniem");
    ASSERT_TRUE(WaitLogRow(1, own));
    // The run is let go and nothing of it waits any more: what is written is all there is.
    ASSERT_TRUE(WaitUntil([&] { return !scheduler_->TaskRunning(1) && scheduler_->KeptEnds() == 0; }));
    size_t ends = 0;
    for (const auto& row : Log(1)) ends += row.info.rfind(Utf8ToWin1250("Zakończ"), 0) == 0 ? 1 : 0;
    EXPECT_EQ(1u, ends);
    EXPECT_EQ(0, FindLogRow(1, Utf8ToWin1250("Zakończenie pracy zadania")).id);
    EXPECT_EQ(own, ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 1"));
    EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): 1"));
    EXPECT_TRUE(WaitEnded(1));
    EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 1"));
}

// The forced end of an import drops the scheduler's main connection on purpose. The claim on the
// computer name is held by an attachment of its own: a second service started meanwhile is refused
// and closes none of the first's runs.
TEST_F(SchedulerOnServerTest, AfterAnImportsForcedEndASecondServiceIsStillRefused) {
    RegisterProbeModule(kTypImport);
    InsertTask({.id = 135, .typ = kTypImport, .name = "Import", .parameters = "deaf=1"});
    InsertRunWithFollowUp("Obok", "deaf=1;result=0");
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(135);
    RequestStart(1);
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 2; }));
    RequestStop(135);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 135") == 1; }));
    RequestStop(135);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(TerminateThread): 135") == 1; }));
    const int64_t main_attachment = Scalar(
        "SELECT MAX(CONNECTION_ID) FROM TEST_CALLS WHERE NAME = 'SP_INITCONNECTION' AND ARGS CONTAINING 'SRV - MAIN'");
    ASSERT_TRUE(WaitUntil([&] {
        return Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                      std::to_string(main_attachment)) == 0;
    }));

    test::SpawnedProgram second({ORVIX_WORKER_EXE, "--config", ini_, "--foreground"}, dir_ / "second.txt");
    ASSERT_EQ(1, second.Wait(kWaitMs)) << second.Output();
    const std::string output = second.Output();
    EXPECT_NE(std::string::npos, output.find("Usługa komputera TESTHOST już działa na tej bazie danych: proces " +
                                             std::to_string(::getpid())))
        << output;
    EXPECT_EQ(2, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 1"));
    EXPECT_TRUE(Log(1).empty());

    ReleaseDeafModules();
    ExpectEndedWithFollowUp();
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE INFO STARTING WITH 'Przerwanie'"));
}

// A tool that ends idle attachments deletes the event connection alone (it is always idle) while
// the main one lives: the service makes it anew and hears its clients again, and a reload meanwhile
// loads the list instead of failing on every pass.
TEST_F(SchedulerOnServerTest, TheEventConnectionDeletedAloneIsMadeAnewAndReloadsGoOn) {
    InsertTask({.id = 5, .name = "Po przeladowaniu", .parameters = "result=0"});
    InsertTask({.id = 6, .name = "Przez event", .parameters = "result=0"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    auto event_attachment = [&] {
        return Scalar(
            "SELECT MAX(CONNECTION_ID) FROM TEST_CALLS WHERE NAME = 'SP_INITCONNECTION' AND ARGS CONTAINING "
            "'SRV - EVENT'");
    };
    auto registrations = [&] {
        size_t n = 0;
        for (const auto& row : Log(0)) n += row.infoful == Utf8ToWin1250("Rejestracja Eventów") ? 1 : 0;
        return n;
    };

    // Heard again with no reload.
    const int64_t first = event_attachment();
    const size_t registered = registrations();
    Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(first));
    ASSERT_TRUE(WaitUntil([&] { return registrations() > registered; }));
    EXPECT_GT(event_attachment(), first);
    PostEvent("RUN_ZWZADANIE_6");
    ASSERT_TRUE(WaitLogRow(6, Utf8ToWin1250("Zakończono powodzeniem")));

    // Deleted again just before the hourly reload: the reload loads the list, once.
    const int64_t second = event_attachment();
    Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(second));
    Advance(3601);
    ASSERT_TRUE(WaitLoaded(2));
    ASSERT_TRUE(WaitPasses(10));
    EXPECT_EQ(0u, EventLogCount("Sprawdzenie/"));
    EXPECT_EQ(2, scheduler_->LoadCount());
    EXPECT_GT(event_attachment(), second);
    PostEvent("RUN_ZWZADANIE_5");
    EXPECT_TRUE(WaitLogRow(5, Utf8ToWin1250("Zakończono powodzeniem")));
}

// A reload that keeps failing past its connection (the task query, here on a schedule table whose
// column an upgrade renamed) logs its error once and is tried again after growing pauses, not on
// every pass; once the query works again a later attempt loads the list.
TEST_F(SchedulerTest, AReloadThatKeepsFailingIsLoggedOnceAndTriedAgainLater) {
    InsertTask({.id = 5});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    Sql("ALTER TABLE ZWHARMONOGRAMY ALTER COLUMN DNITYGODNIA TO DNI_TYGODNIA");
    Advance(3601);  // every pass from now on asks for the hourly reload
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Sprawdzenie/3\r\n") == 1; }));
    ASSERT_TRUE(WaitPasses(30));
    EXPECT_EQ(1u, EventLogCount("Sprawdzenie/"));
    EXPECT_EQ(1, scheduler_->LoadCount());
    Sql("ALTER TABLE ZWHARMONOGRAMY ALTER COLUMN DNI_TYGODNIA TO DNITYGODNIA");
    ASSERT_TRUE(WaitLoaded(2));
    EXPECT_EQ(1u, EventLogCount("Sprawdzenie/"));
}
