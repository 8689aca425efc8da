/*
 * Runs the scheduler on its own thread against a test database and judges it by what it leaves
 * there: log rows, task states, notices and recorded procedure calls, plus lines of the event log.
 * A typical test inserts tasks, starts the scheduler, waits for the list to load, then raises a
 * database event or posts a request and waits for the outcome. Settings such as probe modules,
 * generators and the worker factory go in before the start. Because scheduler, workers and test
 * run side by side, outcomes are polled for, and an absence is checked after a later sign that the
 * work is over. Schedules and time limits follow the fixture's clock, which the tests move with
 * Advance instead of sleeping.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/messages/Messages.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/DebugLog.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "service/scheduler/Lista.h"
#include "tests/support/SchedulerFixture.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

// Gives the text as a std::string, so that it can be joined with + and compared with column
// values. Texts with Polish letters go through _w first; plain ASCII texts are passed as they are,
// since their bytes are the same in UTF-8 and Windows-1250.
std::string W(std::string_view text) { return std::string(text); }

// Matches args_part anywhere in the recorded arguments, so a short part also counts longer ones:
// "RUN_ZWZADANIE_9" would count "RUN_ZWZADANIE_90" as well. Counts grow over a test, so callers
// compare with an earlier count or with a lower bound.
size_t CountCalls(db::Database& db, const std::string& name, const std::string& args_part) {
    size_t n = 0;
    for (const auto& call : ReadTestCalls(db, name)) n += call.args.find(args_part) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace

// Prepares a log with more old rows than one connection may purge, then checks the traces of a
// single connect: sessions, log rows, event log line, purge and ping reply.
TEST_F(SchedulerTest, ConnectRegistersSessionsLogsPurgesAndAnswersPing) {
    // Old rows: 50005 ordinary ones and one connection entry, all older than a year.
    {
        // The rows have to be committed before the scheduler starts, or its own connection would
        // not see them and the purge would find nothing.
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr);
        q.SetParamCheck(false);
        q.SetSQL(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 50005) DO BEGIN "
            "INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, TYPLOG) VALUES (GEN_ID(ZWLOG_ID, 1), 0, "
            "CURRENT_TIMESTAMP - 400 - :I / 100000.0, 'stary', 4); I = I + 1; END END");
        q.ExecQuery();
        tr.Commit();
    }
    // At 500 days this is the oldest row of the table, so a purge that goes by age alone would
    // take it first.
    Sql(
        W("INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, TYPLOG) VALUES (GEN_ID(ZWLOG_ID, 1), 0, "
          "CURRENT_TIMESTAMP - 500, 'Połączono z bazą danych ', 3)"_w));
    InsertTask({.id = 3});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(1, scheduler_->TaskCount());

    // The sessions carry the program's version, as the build gave it.
    const std::string version = ORVIX_EXPECTED_VERSION;
    // Four parts separated by dots, so three dots plus one. An empty or shortened version fails
    // here, before it is used in the comparisons below.
    ASSERT_EQ(4u, std::count(version.begin(), version.end(), '.') + 1u);
    for (const char* session : {"MAIN", "EVENT", "CONFIG"}) {
        SCOPED_TRACE(session);
        size_t calls = 0;
        // The whole argument text is compared, not a part of it, so a wrong version, host, session
        // name or last field leaves the count at 0, and a session opened twice makes it 2.
        for (const auto& call : ReadTestCalls(*conn_, "SP_INITCONNECTION"))
            calls += call.args == version + "|TESTHOST|ORVIX SRV - " + session + "|0";
        EXPECT_EQ(1u, calls);
    }
    // No client has sent a ping yet, so this reply comes from the connect itself. The number is
    // left open here and the later check counts from a fresh baseline.
    EXPECT_GE(CountCalls(*conn_, "EVENT", "ZWPING_REPLY"), 1u);

    ZwlogRow registering = FindLogRow(0, W("Łączenie z bazą danych "_w));
    EXPECT_EQ(3, registering.typlog);
    EXPECT_EQ(W("Rejestracja Eventów"_w), registering.infoful);
    // The entry inserted above has the same text and type but was given no long text, so the
    // checks of infoful below can hold only for the row of this connect.
    ZwlogRow connected = FindLogRow(0, W("Połączono z bazą danych "_w));
    EXPECT_EQ(3, connected.typlog);
    EXPECT_EQ(0, connected.run_id);
    EXPECT_NE(std::string::npos,
              connected.infoful.find("\r\nWersja=" + version + "\r\nSerwer=TESTHOST\r\nService=OrvixTest"));
    // Position 0 means that the long text begins with this part; the check before it accepts its
    // part at any position.
    EXPECT_EQ(0u, connected.infoful.find("Baza danych=" + file_->Path() + "\r\nAplikacja="));
    EXPECT_EQ(1u, EventLogCount(W("Podłączenie do bazy: "_w) + file_->Path()));

    // At most 50000 old rows per connection, the oldest first; the connection entry stays.
    EXPECT_EQ(5, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE INFO = 'stary'"));
    // Of 50005 ordinary rows 50000 went and 5 stay. Past 450 days there was just the connection
    // entry, so a count of 1 shows that the purge left it alone.
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE DATA < CURRENT_TIMESTAMP - 450"));

    // A ping from a client is answered.
    size_t replies = CountCalls(*conn_, "EVENT", "ZWPING_REPLY");
    // The recorder has to listen before the ping is posted, otherwise a quick reply could pass
    // unseen.
    EventRecorder recorder(*conn_, {"ZWPING_REPLY"});
    PostEvent("ZWPING");
    EXPECT_TRUE(recorder.WaitFor("ZWPING_REPLY"));
    EXPECT_EQ(replies + 1, CountCalls(*conn_, "EVENT", "ZWPING_REPLY"));
}

// Cuts the scheduler's two attachments from outside and follows the reconnect through the log, the
// new attachment number and two tasks: one requested directly, one through the newly registered
// events.
TEST_F(SchedulerTest, LostEventConnectionIsUnregisteredLoggedAndRegisteredAgain) {
    InsertTask({.id = 5, .name = "Po utracie"});
    InsertTask({.id = 6, .name = "Przez event"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    // There is no early exit, so the last matching call wins: after a reconnect the same lambda
    // gives the new attachment. The bars around the name match the whole field, and 0 means that
    // the session never connected.
    auto attachment = [&](const std::string& session) {
        int id = 0;
        for (const auto& call : ReadTestCalls(*conn_, "SP_INITCONNECTION"))
            if (call.args.find("|" + session + "|") != std::string::npos) id = call.connection_id;
        return id;
    };
    const int main_id = attachment("ORVIX SRV - MAIN");
    const int event_id = attachment("ORVIX SRV - EVENT");
    ASSERT_NE(0, main_id);
    ASSERT_NE(0, event_id);
    const std::vector<ZwlogRow> before = Log(0);
    // Marks the end of the log before the loss. Rows with a higher id belong to the reconnect,
    // which keeps the first connect's "Rejestracja Eventów" out of the comparison.
    const int last_row = before.empty() ? 0 : before.back().id;

    // Both connections go while the events are registered: the event connection is only looked at
    // when the main one has to be opened again.
    Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID IN (" + std::to_string(main_id) + ", " +
        std::to_string(event_id) + ")");
    RequestStart(5);  // a start checks the connection first
    // Read afresh at each call, because the rows appear one after the other while the scheduler
    // reconnects.
    auto connecting_rows = [&] {
        std::vector<std::string> texts;
        for (const auto& row : Log(0))
            if (row.id > last_row && row.info.rfind(W("Łączenie z bazą danych"_w), 0) == 0)
                texts.push_back(row.infoful);
        return texts;
    };
    ASSERT_TRUE(WaitUntil([&] { return connecting_rows().size() >= 2; }));
    // The order counts: the old registration is given up before the new one is made. Comparing
    // whole vectors also rules out a third connecting row.
    EXPECT_EQ((std::vector<std::string>{W("Wyrejestrowanie Eventów"_w), W("Rejestracja Eventów"_w)}),
              connecting_rows());
    EXPECT_NE(event_id, attachment("ORVIX SRV - EVENT"));
    // The request that met the lost connection is not lost with it: the task still runs once the
    // connection is back.
    ASSERT_TRUE(WaitLogRow(5, W("Zakończono powodzeniem"_w)));

    // The new registration answers a client's start request.
    PostEvent("RUN_ZWZADANIE_6");
    EXPECT_TRUE(WaitLogRow(6, W("Zakończono powodzeniem"_w)));
}

TEST_F(SchedulerTest, ScheduledRunsFollowTheClockAndSkipLateOnes) {
    // Times are in days: 60.0 / 86400 is one minute and 1.0 / 24 one hour.
    InsertTask({.id = 4, .parameters = "result=0", .first_run_offset = 60.0 / 86400, .interval = 1.0 / 24});
    // The scheduler stamps a start on its own thread, so after its passes the stamp tells
    // whether a start was made.
    auto last_start = [&] { return ScalarText("SELECT OSTATNISTART FROM ZWZADANIA WHERE ID = 4"); };
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // An absence proves something only after the scheduler has had its chance, so its passes are
    // awaited before the empty stamp is checked.
    ASSERT_TRUE(WaitPasses());
    EXPECT_EQ("", last_start());  // not due yet
    EXPECT_EQ(0, ProbeStarts());
    Advance(55);
    ASSERT_TRUE(WaitLogRow(4, W("Zakończono powodzeniem ["_w)));
    EXPECT_EQ(1, ProbeStarts());
    // The state is polled for because it need not be written together with the log row awaited
    // above.
    EXPECT_TRUE(WaitUntil([&] { return Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 4") == 0; }));
    const std::string first_start = last_start();
    // An empty stamp would make the comparisons below pass or fail for the wrong reason.
    ASSERT_NE("", first_start);
    // The next run is an hour later; a pass 25 s after it skips it and moves on.
    Advance(3600 + 25);
    // Without these passes the unchanged stamp could simply mean that the scheduler had not looked
    // at the moved clock yet.
    ASSERT_TRUE(WaitPasses());
    EXPECT_EQ(first_start, last_start());
    EXPECT_EQ(1, ProbeStarts());
    // The two moves add up to 7200 s, exactly two intervals after the first run. The plan
    // therefore has to advance by whole hours from the planned time: counted from the late pass,
    // the next run would still be 25 s away and the wait would fail.
    Advance(3600 - 25);
    EXPECT_TRUE(WaitUntil([&] { return ProbeStarts() == 2; }));
    EXPECT_NE(first_start, last_start());
}

// Three tasks come due at the same moment and each is refused for a different reason; then they
// are started by events, where just the exclusion still counts.
TEST_F(SchedulerTest, DayMaskBreakWindowAndExclusionsRefuseScheduledStarts) {
    std::ofstream(dir_ / "debug.txt") << "";
    // The day bit and the break window are worked out from the planned start, not from the present
    // moment, so they still fit when the minute in between crosses midnight.
    TDateTime planned = ObetnijDoMinuty(clock_->Now() + 60.0 / 86400);
    int today_bit = DayOfWeek(planned);
    // The whole part of a TDateTime is the date and the fraction the time of day, 0.5 being noon.
    double time_of_day = planned - static_cast<int64_t>(planned);
    // 254 has bits 1 to 7 set, one for each day. Clearing the planned day's bit leaves the others
    // allowed: for day 3 it is 254 & ~8 = 246.
    InsertTask({.id = 11,
                .name = "Dni",
                .parameters = "result=0",
                .first_run_offset = 60.0 / 86400,
                .days = 254 & ~(1 << today_bit)});
    // The window reaches 0.01 day, or 14.4 minutes, to both sides of the planned time, so a small
    // shift of the start does not leave it.
    InsertTask({.id = 12,
                .name = "Przerwa",
                .parameters = "result=0",
                .first_run_offset = 60.0 / 86400,
                .break_from = time_of_day - 0.01,
                .break_to = time_of_day + 0.01});
    InsertTask({.id = 13, .name = "Blokada", .parameters = "loop=1"});
    // The list names an id that no task here has, and a space after the comma; the running task 13
    // must be found all the same.
    InsertTask({.id = 14,
                .name = "Wykluczone",
                .parameters = "result=0",
                .exclusions = "99, 13",
                .first_run_offset = 60.0 / 86400});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_13");
    // The blocking task must be running before the clock moves, or task 14 would come due with
    // nothing to exclude it.
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    Advance(55);
    EXPECT_TRUE(WaitLogRow(11, W("Zadanie \"Dni\" nie zostało uruchomione ze względu na dzień tygodnia"_w)));
    EXPECT_TRUE(WaitLogRow(12, W("Zadanie \"Przerwa\" nie zostało uruchomione ze względu na porę dnia."_w)));
    EXPECT_TRUE(WaitLogRow(14, W("Zadanie \"Wykluczone\" nie może być uruchomione gdyż jest uruchomione zadanie "
                                 "\"Blokada\"."_w)));
    EXPECT_EQ(4, FindLogRow(11, "Zadanie").typlog);
    // Still just the blocking task: the three refusals are in the log by now, and none of them was
    // followed by a start.
    EXPECT_EQ(1, ProbeStarts());

    // Started by its event, the day and break tests do not apply; exclusions still do.
    PostEvent("RUN_ZWZADANIE_11");
    PostEvent("RUN_ZWZADANIE_12");
    // The blocking task's start plus those of 11 and 12, both refused a moment ago by the
    // schedule.
    EXPECT_TRUE(WaitUntil([&] { return ProbeStarts() == 3; }));
    PostEvent("KILL_ZWZADANIE_13");
    EXPECT_TRUE(WaitLogRow(13, W("Zatrzymanie zadania lub usługi ["_w)));
    // Task 14 is requested only after the scheduler has marked 13 as ended; a request sent sooner
    // could still be refused because of it.
    EXPECT_TRUE(WaitEnded(13));
    PostEvent("RUN_ZWZADANIE_14");
    EXPECT_TRUE(WaitUntil([&] { return ProbeStarts() == 4; }));
}

// Shows the rule with two script tasks: the second is refused while the first loops and runs after
// its end. Two SQL tasks are the counterexample, running at the same time.
TEST_F(SchedulerTest, OneTaskPerTypeForImportExportScriptAndTools) {
    for (TaskType typ : {kTypImport, kTypEksport, kTypSkryptPascal, kTypNarzedziaUzytkownika}) RegisterProbeModule(typ);
    InsertTask({.id = 21, .typ = kTypSkryptPascal, .name = "Skrypt A", .parameters = "loop=1"});
    InsertTask({.id = 22, .typ = kTypSkryptPascal, .name = "Skrypt B", .parameters = "result=0", .notifications = 2});
    InsertTask({.id = 23, .typ = kTypZapytanieSQL, .name = "SQL A", .parameters = "loop=1"});
    InsertTask({.id = 24, .typ = kTypZapytanieSQL, .name = "SQL B", .parameters = "result=0"});
    RegisterProbeModule(kTypZapytanieSQL);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_21");
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    PostEvent("RUN_ZWZADANIE_22");
    ASSERT_TRUE(WaitLogRow(22, W("Jest już uruchomione zadanie: \"Skrypt A\""_w)));
    EXPECT_EQ(W("Jest już uruchomione zadanie: \"Skrypt A\" typu: \"Skrypt języka Pascal\", nie można uruchomić "
                "ponownie."_w),
              FindLogRow(22, W("Jest"_w)).info);
    // A refusal of this kind is logged as a warning, which is why task 22 has the warnings bit set
    // (notifications = 2) and a notice is expected below.
    EXPECT_EQ(2, FindLogRow(22, W("Jest"_w)).typlog);
    // Warnings notice (bit 1) to the administrators' group.
    EXPECT_TRUE(WaitUntil([&] {
        return Scalar(
                   "SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDGRUPY = 7 AND TEMAT STARTING WITH "
                   "'Informacja o zadaniu: Skrypt B ['") == 1;
    }));
    // Other types run side by side.
    PostEvent("RUN_ZWZADANIE_23");
    PostEvent("RUN_ZWZADANIE_24");
    // SQL B reaches its end while SQL A is still looping, which it could not do if the type
    // allowed one task at a time.
    EXPECT_TRUE(WaitLogRow(24, W("Zakończono powodzeniem"_w)));
    PostEvent("KILL_ZWZADANIE_21");
    EXPECT_TRUE(WaitLogRow(21, W("Zatrzymanie zadania lub usługi"_w)));
    // The type is free again only when the run has been marked as ended; the log row alone comes
    // too early for the next request.
    EXPECT_TRUE(WaitEnded(21));
    PostEvent("RUN_ZWZADANIE_22");
    EXPECT_TRUE(WaitLogRow(22, W("Zakończono powodzeniem"_w)));
    PostEvent("KILL_ZWZADANIE_23");
}

TEST_F(SchedulerTest, MainDatabaseOnlyTypeIsRefusedInAReplica) {
    // Set before the start, so that the scheduler finds the database to be a replica from its
    // first connect on.
    Sql("SET GENERATOR BAZA_TYP TO 1");
    RegisterProbeModule(kTypImport);
    InsertTask({.id = 31, .typ = kTypImport, .name = "Import", .notifications = 1});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_31");
    ASSERT_TRUE(WaitLogRow(31, W("Zadanie \"Import\" może być uruchomione tylko w bazie głównej."_w)));
    // Logged as an error, not as a warning like the refusals of tasks already running; so the
    // errors bit (notifications = 1) is the one that brings the notice with priority 1 below.
    EXPECT_EQ(1, FindLogRow(31, "Zadanie").typlog);
    EXPECT_EQ(0, ProbeStarts());
    EXPECT_TRUE(WaitUntil(
        [&] { return Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDGRUPY = 7 AND PRIORYTET = 1") == 1; }));
}

// Two looping tasks are requested a second time. They differ in notification bit 3, which
// suppresses the refusal row but not the refusal.
TEST_F(SchedulerTest, DuplicateStartIsRefusedUnlessNoticeBitIsSet) {
    InsertTask({.id = 41, .name = "Pętla", .parameters = "loop=1"});
    // 8 is bit 3 alone.
    InsertTask({.id = 42, .name = "Cicha", .parameters = "loop=1", .notifications = 8});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_41");
    PostEvent("RUN_ZWZADANIE_42");
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 2; }));
    // The second requests go straight to the scheduler, so that its passes show they were taken.
    RequestStart(41);
    RequestStart(42);
    // Task 42 leaves no trace to wait for, so completed passes are the sign that both requests
    // were handled.
    ASSERT_TRUE(WaitPasses(2));
    EXPECT_EQ(W("Zadanie \"Pętla\" jest już uruchomione, nie można uruchomić ponownie."_w),
              FindLogRow(41, "Zadanie").info);
    EXPECT_EQ(2, FindLogRow(41, "Zadanie").typlog);
    // FindLogRow gives a row with id 0 when nothing matches; this is how the tests check that a
    // row is missing.
    EXPECT_EQ(0, FindLogRow(42, "Zadanie").id);
    // An id with no task item of this computer starts nothing and writes nothing.
    const size_t rows = ReadZwlog(*conn_).size();
    RequestStart(777);
    ASSERT_TRUE(WaitPasses(2));
    // Compares the whole log and not just task 777, so a row written under another id would be
    // noticed too.
    EXPECT_EQ(rows, ReadZwlog(*conn_).size());
    EXPECT_EQ(2u, scheduler_->RunningWorkers());
    EXPECT_EQ(2, ProbeStarts());
}

// The worker factory fails once. The scheduler has to report the error and must not leave the task
// marked as running, or the second request would be refused.
TEST_F(SchedulerTest, WorkerThatCannotBeCreatedIsReportedAndTheTaskRunsLater) {
    InsertTask({.id = 43, .name = "Nowy"});
    // Atomic because the factory is called outside the test's own thread.
    std::atomic<int> failures{1};
    make_worker_ = [&failures](thWokerBase::Params params) {
        // fetch_sub returns the value before the subtraction: the first call sees 1 and throws,
        // the second sees 0 and creates the worker, as does any later one.
        if (failures.fetch_sub(1) > 0) throw Exception("no worker for the test");
        return thWokerBase::Create(std::move(params));
    };
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_43");
    // The real error, with the start's step, instead of an "already running" refusal.
    ASSERT_TRUE(
        WaitUntil([&] { return EventLogCount("Uruchom (43.9) Nowy\r\nException\r\nno worker for the test") == 1; }));
    PostEvent("RUN_ZWZADANIE_43");
    EXPECT_TRUE(WaitLogRow(43, W("Zakończono powodzeniem"_w)));
    // No refusal beginning with "Zadanie": the failed start did not count as a running task.
    EXPECT_EQ(0, FindLogRow(43, "Zadanie").id);
    EXPECT_EQ(1, ProbeStarts());
}

// A stop request that reaches a run before its work begins: the module neither connects nor works,
// nothing is written for the run, it ends with result 1 and the scheduler marks the task ended.
TEST_F(SchedulerTest, StopBeforeTheWorkEndsTheRunWithResultOneAndNoRow) {
    // All three notice bits are set and the module would have something to report, so the missing
    // row and notices checked at the end come from the early stop and not from the settings.
    InsertTask({.id = 44, .name = "Wstrzymane", .parameters = "info=zrobione", .notifications = 7});
    // The workers' messages pass through this relay on their way to the scheduler, which shows
    // the result the run ended with.
    std::atomic<ThreadId> relay_id{0}, scheduler_id{0};
    // -1 is no result code, so it shows that no end message has passed yet.
    std::atomic<intptr_t> ended_with{-1};
    std::atomic<bool> relay_stop{false};
    std::thread relay([&] {
        // Called before the id is published: as soon as the id is known messages may be posted to
        // this thread, and they need a queue to land in.
        CurrentThreadQueue();
        relay_id = CurrentThreadId();
        ThreadMessage msg;
        while (!relay_stop) {
            // The wait gives up after 50 ms, so that relay_stop is noticed even when no message
            // arrives.
            if (!CurrentThreadQueue().Wait(msg, 50)) continue;
            // The end message carries the run's result in lparam. It is noted before the message
            // is passed on, so the value is in place once the scheduler has marked the task as
            // ended.
            if (msg.message == kWmWorkerEnded) ended_with = msg.lparam;
            PostThreadMessage(scheduler_id, msg.message, msg.wparam, msg.lparam);
        }
    });
    // Ends the relay on every way out, including the early return of a failed ASSERT; destroying a
    // std::thread that is still joinable would terminate the whole program. It is declared after
    // the thread and the flag and is therefore destroyed before them.
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joined() {
            stop = true;
            thread.join();
        }
    } joined{relay_stop, relay};
    // The factory below copies the id into the worker's parameters; a 0 taken too early would send
    // the messages nowhere useful.
    ASSERT_TRUE(WaitUntil([&] { return relay_id != 0; }));
    make_worker_ = [&](thWokerBase::Params params) {
        // The worker reports to the relay as if it were the scheduler.
        params.scheduler = relay_id;
        auto worker = thWokerBase::Create(std::move(params));
        worker->Terminate();  // asked to stop before the scheduler lets it run
        return worker;
    };
    StartScheduler();
    // Must be set before the task is requested, because the relay forwards the workers' messages
    // to this id.
    scheduler_id = scheduler_->Id();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(44);
    // Once the end is marked the run can add nothing more, so the checks for missing traces below
    // are final.
    EXPECT_TRUE(WaitEnded(44));
    EXPECT_EQ(1, ended_with.load());
    EXPECT_EQ(0, ProbeStarts());
    EXPECT_TRUE(Log(44).empty());
    EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 44"));
    // COALESCE makes a NULL and an empty message equal, as either means that no state text was
    // written.
    EXPECT_EQ("", ScalarText("SELECT COALESCE(OSTATNIKOMUNIKAT, '') FROM ZWZADANIA WHERE ID = 44"));
    // No task session was registered, so the run ended before it connected.
    EXPECT_EQ(0u, CountCalls(*conn_, "SP_INITCONNECTION", "ORVIX SRV - TASK"));
    EXPECT_EQ(0u, ReadTestCalls(*conn_, "SP_DODAJWIADOMOSC").size());
}

// The list starts empty, so the task count and the start of task 51 can only come from the reload.
TEST_F(SchedulerTest, ScheduleEventReloadsTheList) {
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(0, scheduler_->TaskCount());
    InsertTask({.id = 51, .name = "Nowe"});
    PostEvent("ZWHARMONOGRAM");
    // Waits for the second load; the first one already satisfies a plain WaitLoaded.
    ASSERT_TRUE(WaitLoaded(2));
    EXPECT_EQ(1, scheduler_->TaskCount());
    ZwlogRow row = FindLogRow(0, W("Pobrano listę zadań"_w));
    EXPECT_EQ(4, row.typlog);
    EXPECT_NE(std::string::npos, row.infoful.find(" Nowe"));
    // The new task's own events are registered with the reload.
    PostEvent("RUN_ZWZADANIE_51");
    EXPECT_TRUE(WaitLogRow(51, W("Zakończono powodzeniem"_w)));
}

TEST_F(SchedulerTest, ResultsWriteTheirRowsStatesAndNotices) {
    // One row for each result code: the beginning of the log row, its type (4 information, 2
    // warning, 1 error) and the text left in the task's last message, which lacks the bracketed
    // duration.
    struct Case {
        int result;
        const char* info_utf8;
        int typlog;
        const char* message_utf8;
    };
    const Case kCases[] = {
        {0, "Zakończono powodzeniem [", 4, "Zakończono powodzeniem"},
        {1, "Zakończono z błędem [", 1, "Zakończono z błędem"},
        {2, "Zatrzymanie zadania lub usługi [", 2, "Zatrzymanie zadania lub usługi"},
        {3, "Zakończono z ostrzeżeniem [", 2, "Zakończono z ostrzeżeniem"},
        {4, "Przekroczono czas oczekiwania (5 minut) [", 2, "Przekroczono czas oczekiwania (5 minut)"},
    };
    // The id is 60 plus the result, so result 4 belongs to task 64. Every task reports an info, a
    // warning, an error and progress 40, which leaves the result code as the difference between
    // the runs.
    for (const auto& c : kCases)
        InsertTask({.id = 60 + c.result,
                    .name = "Wynik " + std::to_string(c.result),
                    .parameters = "result=" + std::to_string(c.result) + ";info=I" + ";warn=W;err=E;progress=40",
                    .notifications = 7,
                    .timeout = 5});
    InsertTask({.id = 70, .parameters = "badconfig=1", .notifications = 0});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        int id = 60 + c.result;
        PostEvent("RUN_ZWZADANIE_" + std::to_string(id));
        ASSERT_TRUE(WaitLogRow(id, Utf8ToWin1250(c.info_utf8)));
        ZwlogRow row = FindLogRow(id, Utf8ToWin1250(c.info_utf8));
        EXPECT_EQ(c.typlog, row.typlog);
        EXPECT_EQ(-1, row.run_id);
        // The row ends with the bracket that closes the duration. The duration varies, so just its
        // two ends are checked.
        EXPECT_EQ(']', row.info.back());
        // Errors come first and warnings after them, whatever the result code, and the long text
        // starts with this block.
        EXPECT_EQ(0u, row.infoful.find(W("BŁĘDY/OSTRZEŻENIA:\r\nE\r\n\r\nOSTRZEŻENIA:\r\nW"_w)));
        // The calls add up over the cases: after the run with result 0 at least one task session
        // is expected, after result 4 at least five.
        EXPECT_TRUE(WaitUntil([&] {
            return Scalar(
                       "SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'SP_INITCONNECTION' AND ARGS LIKE "
                       "'%ORVIX SRV - TASK%'") >= c.result + 1;
        }));
        // Three notices: info, warnings, errors (the last one with priority 1).
        EXPECT_TRUE(WaitUntil([&] {
            return Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDGRUPY = 7 AND TEMAT CONTAINING '\"Wynik " +
                          std::to_string(c.result) + "\"'") == 3;
        }));
        EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE PRIORYTET = 1 AND TEMAT CONTAINING '\"Wynik " +
                            std::to_string(c.result) + "\"'"));
        // After the end message the scheduler marks the run ended: state 0.
        EXPECT_TRUE(WaitUntil([&] {
            return Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE OSTATNIKONIEC IS NOT NULL AND ID = " +
                          std::to_string(id)) == 1;
        }));
        EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = " + std::to_string(id)));
        // The state text is read after the end has been stamped, so it is the final message and
        // not the one set at the start.
        EXPECT_EQ(Utf8ToWin1250(c.message_utf8),
                  ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = " + std::to_string(id)));
    }
    // Five runs report progress 40 at least once each; a run may report it more often, hence the
    // lower bound.
    EXPECT_GE(CountCalls(*conn_, "SP_ZWZADANIA_POSTEP", "|40|0|1"), 5u);
    // A result of 4 adds its three warning lines.
    EXPECT_NE(std::string::npos, FindLogRow(64, "Przekroczono").infoful.find(W("Ustawiony limit czasu: 5 minut"_w)));

    PostEvent("RUN_ZWZADANIE_70");
    // This task has no notice bits and a configuration the module rejects; it gets a warning row
    // of its own, with the module's explanation as the long text.
    ASSERT_TRUE(WaitLogRow(70, "Nieprawidlowa konfiguracja zadania \"Zadanie\""));
    EXPECT_EQ("probe: bad configuration", FindLogRow(70, "Nieprawidlowa").infoful);
    EXPECT_EQ(2, FindLogRow(70, "Nieprawidlowa").typlog);
}

// Every run produces an info, a warning and an error, so all three notices are possible and the
// bit mask alone decides which are sent. Bit 3 by itself sends none.
TEST_F(SchedulerTest, EachNotificationBitSendsItsOwnNotice) {
    struct Case {
        int id;
        int notifications;
        std::vector<std::string> subjects;  // the beginnings of the notices sent, in order
    };
    const Case kCases[] = {
        {81, 0b0001, {W("Błąd podczas wykonywania zadania:"_w)}},
        {82, 0b0010, {W("Ostrzeżenia przy działania zadania:"_w)}},
        {83, 0b0100, {"Informacja o zadaniu:"}},
        {84, 0b1000, {}},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id,
                    .name = "Bity " + std::to_string(c.id),
                    .parameters = "result=3;info=I;warn=W;err=E",
                    .notifications = c.notifications});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.notifications);
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.id));
        // The notices are counted once the run has been marked as ended, so the list is complete
        // and a surplus notice would show up.
        ASSERT_TRUE(WaitEnded(c.id));
        std::vector<std::string> subjects;
        // A new transaction for each case, started after the wait, so that it reads the notices
        // committed by then.
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "SELECT TEMAT FROM WIADOMOSCHEAD WHERE TEMAT CONTAINING '\"Bity " + std::to_string(c.id) +
                            "\"' ORDER BY ID");
        for (q.ExecQuery(); !q.Eof(); q.Next()) subjects.push_back(q.Fields(0).AsString());
        tr.Commit();
        // ASSERT and not EXPECT, because the loop below indexes both lists by the same i.
        ASSERT_EQ(c.subjects.size(), subjects.size());
        // rfind with position 0 looks at the start of the text only, which makes it a prefix test.
        for (size_t i = 0; i < subjects.size(); ++i) EXPECT_EQ(0u, subjects[i].rfind(c.subjects[i], 0)) << subjects[i];
    }
}

// 7 is outside the codes 0 to 4, so no result text exists for it. The notices depend on the
// reported texts and the bits and are sent regardless.
TEST_F(SchedulerTest, ResultOutsideTheCodesWritesNoRowButSendsTheNotices) {
    InsertTask({.id = 69, .name = "Wynik 7", .parameters = "result=7;info=I;warn=W;err=E", .notifications = 7});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_69");
    ASSERT_TRUE(WaitEnded(69));
    // Info, warnings and errors, the last with priority 1.
    EXPECT_TRUE(WaitUntil([&] {
        return Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDGRUPY = 7 AND TEMAT CONTAINING '\"Wynik 7\"'") == 3;
    }));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE PRIORYTET = 1 AND TEMAT CONTAINING '\"Wynik 7\"'"));
    EXPECT_TRUE(Log(69).empty());  // no result row
    // The message set at the start stays, since no result text replaced it.
    EXPECT_EQ("Uruchomienie zadania", ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 69"));
}

// Runs one task for each result code, all pointing to task 90, and looks both at the raised event
// and at the run it causes.
TEST_F(SchedulerTest, FollowUpStartsOnlyAfterSuccessWarningOrTimeLimit) {
    struct Case {
        int result;
        bool follows;
    };
    const Case kCases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, true}};
    InsertTask({.id = 90, .name = "Następne", .parameters = "result=0"});
    // Ids 80 to 84, the last digit being the result.
    for (const auto& c : kCases)
        InsertTask({.id = 80 + c.result, .parameters = "result=" + std::to_string(c.result), .next = 90});
    // Only -1 means no follow-up: a follow-up id of 0 is raised as any other.
    InsertTask({.id = 89, .parameters = "result=0", .next = 0});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // Follow-up runs expected so far. It grows by one for results 0, 3 and 4, so it ends at 3.
    size_t runs = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        size_t before = CountCalls(*conn_, "EVENT", "RUN_ZWZADANIE_90");
        PostEvent("RUN_ZWZADANIE_" + std::to_string(80 + c.result));
        ASSERT_TRUE(WaitUntil([&] {
            return Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE OSTATNIKONIEC IS NOT NULL AND ID = " +
                          std::to_string(80 + c.result)) == 1;
        }));
        if (c.follows) {
            ++runs;
            EXPECT_TRUE(WaitUntil([&] { return CountCalls(*conn_, "EVENT", "RUN_ZWZADANIE_90") == before + 1; }));
        } else {
            // The end is stamped in the same handling that would raise the follow-up: once the
            // pass that stamped it is over, the follow-up was raised or never will be.
            ASSERT_TRUE(WaitPasses(1));
            EXPECT_EQ(before, CountCalls(*conn_, "EVENT", "RUN_ZWZADANIE_90"));
        }
        // Waits until task 90 has finished as often as it was raised. Besides checking the count,
        // this keeps a follow-up from still running when the next case raises it, which would be
        // refused as already running.
        EXPECT_TRUE(WaitUntil([&] {
            size_t done = 0;
            for (const auto& row : Log(90)) done += row.info.rfind(W("Zakończono powodzeniem"_w), 0) == 0;
            return done == runs;
        }));
    }
    // Compares the whole event name, unlike CountCalls, so that only the event for id 0 is
    // counted.
    auto raised = [&](const std::string& name) {
        const auto calls = ReadTestCalls(*conn_, "EVENT");
        return std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.args == name; });
    };
    PostEvent("RUN_ZWZADANIE_89");
    EXPECT_TRUE(WaitUntil([&] { return raised("RUN_ZWZADANIE_0") == 1; }));
}

// A worker's report that the scheduler's pause takes just as the stop comes is written with the rest:
// here the stop follows the report at once, while the scheduler sleeps in its pause between passes.
TEST_F(SchedulerTest, AReportTakenJustAsTheStopComesIsWritten) {
    InsertTask({.id = 103, .name = "Raport"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // Lets the scheduler finish its passes, so that the report meets it in the pause and not in
    // the work after loading.
    ASSERT_TRUE(WaitPasses());
    // A thread message carries just two numbers, so the text travels as a global atom and the
    // atom's number is posted in its place.
    const Atom atom = GlobalAddAtom("raport przed zatrzymaniem");
    ASSERT_TRUE(
        PostThreadMessage(scheduler_->Id(), kWmWorkerError, atom, static_cast<intptr_t>(PackTaskWorker(103, 0))));
    scheduler_->Terminate();
    ASSERT_TRUE(scheduler_->WaitFor(kWaitMs));
    // The scheduler is gone before its folder and the log are examined, and a new one can be
    // started if needed.
    scheduler_.reset();
    // Written at the stop; on a machine so slow that the stop's bound passed first, kept in the working
    // folder for the next start. Dropped, it is in neither.
    std::error_code none;
    // is_empty returns false on an error too, for instance when the folder does not exist. The
    // check of none, evaluated after the call, keeps such a case from being taken for a folder
    // with reports in it.
    if (!std::filesystem::is_empty(dir_ / ".orvix-ends", none) && !none) {
        StartScheduler();
        ASSERT_TRUE(WaitLoaded());
        ASSERT_TRUE(WaitLogRow(103, W("Wyjątek systemowy"_w)));
    }
    const std::vector<ZwlogRow> rows = Log(103);
    // Exactly one row: the report was neither dropped nor written both at the stop and at the next
    // start.
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(W("Wyjątek systemowy"_w), rows[0].info);
    EXPECT_EQ("raport przed zatrzymaniem", rows[0].infoful);
}

// Two failures on the worker's side, a type without a module and an exception thrown by a module,
// must end the same way: an error row with the details, an end stamp and a notice.
TEST_F(SchedulerTest, UnknownTypeAndModuleErrorsBecomeSystemErrorRows) {
    // The cast puts a number into the task that has no module, which the error text then names.
    InsertTask({.id = 101, .typ = static_cast<TaskType>(12), .name = "Nieznane"});
    InsertTask({.id = 102, .name = "Wyjątek", .parameters = "throw=coś poszło źle"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_101");
    ASSERT_TRUE(WaitLogRow(101, W("Wyjątek systemowy"_w)));
    ZwlogRow row = FindLogRow(101, W("Wyjątek systemowy"_w));
    EXPECT_EQ(1, row.typlog);
    EXPECT_EQ(0, row.run_id);
    EXPECT_NE(std::string::npos, row.infoful.find(W("Nieznany typ (12) zadania (sprawdź czy plik usługi "
                                                    "\"Orvix_SRV.exe\" jest aktualny)."_w)));
    EXPECT_EQ(1u, EventLogCount("Thread \"Nieznane\" execute"));
    EXPECT_TRUE(WaitUntil(
        [&] { return Scalar("SELECT COUNT(*) FROM ZWZADANIA WHERE OSTATNIKONIEC IS NOT NULL AND ID = 101") == 1; }));

    PostEvent("RUN_ZWZADANIE_102");
    ASSERT_TRUE(WaitLogRow(102, W("Wyjątek systemowy"_w)));
    row = FindLogRow(102, W("Wyjątek systemowy"_w));
    // The long text is built from the thread's name, the exception class, the last step reached
    // and the exception's own message, in that order. The step shows that the failure came after
    // the start had been recorded.
    EXPECT_EQ("Thread \"" + W("Wyjątek"_w) + "\" execute\r\nException\r\nafter UaktualnijWykonanieZadania()\r\n" +
                  Utf8ToWin1250("coś poszło źle"),
              row.infoful);
    // One notice from each of the two tasks, so the count over the whole test is 2.
    EXPECT_TRUE(WaitUntil(
        [&] { return Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDGRUPY = 7 AND PRIORYTET = 1") == 2; }));
}

// connectfail gives the number of refused attempts. With 1 the retry succeeds and the run ends
// normally; with 2 the retry fails as well and the error becomes the run's outcome, with no third
// attempt.
TEST_F(SchedulerTest, FailedConnectionIsRetriedOnceAfterAForceClose) {
    struct Case {
        int id;
        const char* parameters;
        const char* row_prefix;  // UTF-8
        const char* infoful;     // for the failed run; UTF-8
    };
    const Case kCases[] = {
        {111, "connectfail=1", "Zakończono powodzeniem", nullptr},
        {112, "connectfail=2", "Wyjątek systemowy",
         "Thread \"Połączenie\" execute\r\nException\r\nbefore connect 3\r\nprobe: connection refused"},
    };
    for (const auto& c : kCases) InsertTask({.id = c.id, .name = "Połączenie", .parameters = c.parameters});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.parameters);
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.id));
        ASSERT_TRUE(WaitLogRow(c.id, Utf8ToWin1250(c.row_prefix)));
        // A null infoful marks the case that succeeds and has no error text to compare.
        if (c.infoful) {
            EXPECT_EQ(Utf8ToWin1250(c.infoful), FindLogRow(c.id, Utf8ToWin1250(c.row_prefix)).infoful);
        }
    }
}

TEST_F(SchedulerTest, TimeLimitEndsALoopingModuleWithResultFour) {
    InsertTask({.id = 111, .name = "Limit", .parameters = "loop=1", .timeout = 1});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_111");
    // The run has to begin before the clock moves, or the 61 s would not count towards its time
    // limit.
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    Advance(61);
    // The duration in the row comes from the same clock: 61 s after the start reads 00:01:01.
    ASSERT_TRUE(WaitLogRow(111, W("Przekroczono czas oczekiwania (1 minuta) [00:01:01."_w)));
    EXPECT_EQ(1u, EventLogCount("Kill(Terminate): 111"));
    // The module obeys the stop request, so the forced end is not needed.
    EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): 111"));
}

// Whatever module it is, a run the stop request or its time limit reached is never a success or a
// warning: a module that ends its last wait after the stop and reports 0 or 3 ends stopped (no
// follow-up) or past its limit (its follow-up starts); an error stays an error.
TEST_F(SchedulerTest, AModuleEndingItsLastWaitAfterTheStopEndsStoppedOrPastItsLimit) {
    // The result reported by the module is in parameters; result is the beginning of the row
    // expected after the stop or the limit has overridden it.
    struct Case {
        const char* name;
        int id;
        const char* parameters;
        bool time_limit;  // else a stop request
        const char* result;
        bool follows;
    };
    const Case kCases[] = {
        {"success after a stop request", 131, "deaf=1;result=0", false, "Zatrzymanie zadania lub usługi [", false},
        {"warning after a stop request", 132, "deaf=1;result=3;warn=uwaga", false, "Zatrzymanie zadania lub usługi [",
         false},
        {"error after a stop request", 133, "deaf=1;result=1;err=blad", false, "Zakończono z błędem [", false},
        {"success past the time limit", 134, "deaf=1;result=0", true, "Przekroczono czas oczekiwania (1 minuta) [",
         true},
    };
    InsertTask({.id = 190, .name = "Następne", .parameters = "result=0"});
    // All cases have the same limit of one minute, but the clock is moved in the last one only, so
    // the earlier runs end by the stop request and not by the limit.
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .name = c.name, .parameters = c.parameters, .next = 190, .timeout = 1});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts the count of probe starts anew, so that waiting for one start refers to this
        // case's run.
        ResetProbeState();
        const size_t before = CountCalls(*conn_, "EVENT", "RUN_ZWZADANIE_190");
        RequestStart(c.id);
        ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
        if (c.time_limit)
            Advance(61);
        else
            RequestStop(c.id);
        // The module may finish only after the stop has reached the run. Released sooner, it would
        // end as an ordinary success or warning and the case would test nothing.
        ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): " + std::to_string(c.id)) == 1; }));
        ReleaseDeafModules();
        ASSERT_TRUE(WaitLogRow(c.id, Utf8ToWin1250(c.result)));
        EXPECT_EQ(0, FindLogRow(c.id, W("Zakończono powodzeniem"_w)).id);
        EXPECT_EQ(0, FindLogRow(c.id, W("Zakończono z ostrzeżeniem"_w)).id);
        ASSERT_TRUE(WaitEnded(c.id));
        // Also needed where no follow-up is expected: one raised late would otherwise escape the
        // count below.
        ASSERT_TRUE(WaitPasses(1));  // the end's handling, follow-up included, is over
        EXPECT_EQ(before + (c.follows ? 1 : 0), CountCalls(*conn_, "EVENT", "RUN_ZWZADANIE_190"));
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(c.id)));
    }
}

// Moves the clock in two steps: past the limit, where the module is asked to stop, and 20 s
// further, where it is ended by force. Then it checks that the scheduler still works and that the
// module's late result is ignored.
TEST_F(SchedulerTest, ModuleIgnoringStopIsKilledTwentySecondsLater) {
    InsertTask({.id = 121, .name = "Głuche", .parameters = "deaf=1", .notifications = 2, .timeout = 1});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_121");
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1; }));
    // Connection numbers grow, so the highest one belongs to the task just started. It is kept to
    // check later that exactly this attachment disappears.
    int64_t attachment = Scalar(
        "SELECT MAX(CONNECTION_ID) FROM TEST_CALLS WHERE NAME = 'SP_INITCONNECTION' AND ARGS LIKE '%SRV - TASK%'");
    ASSERT_GT(attachment, 0);
    EXPECT_EQ(1,
              Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(attachment)));
    Advance(61);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 121") == 1; }));
    // Exceeding the limit must not lead to the forced end at once; with the clock standing still,
    // another check of the limits leaves the run alone.
    ASSERT_TRUE(WaitPasses());  // time limits checked again with the same clock
    EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): 121"));
    Advance(20);
    ASSERT_TRUE(WaitLogRow(121, W("Zakończenie pracy zadania (TimeOut)"_w)));
    ZwlogRow row = FindLogRow(121, W("Zakończenie pracy zadania (TimeOut)"_w));
    EXPECT_EQ(2, row.typlog);
    EXPECT_EQ(11, row.run_id);
    EXPECT_NE(std::string::npos, row.infoful.find("\r\nUstawiony timeout: 1 minuta"));
    // The state follows the row in a transaction of its own; the last line ends the kill.
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(TerminateThread): 121") == 1; }));
    EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 121"));
    EXPECT_EQ(W("Zakończenie pracy zadania (TimeOut)"_w),
              ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 121"));
    EXPECT_EQ(0,
              Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(attachment)));
    EXPECT_EQ(0u, scheduler_->RunningWorkers());

    // The scheduler goes on; the released module's late report is dropped.
    ReleaseDeafModules();
    // Waits until the released thread has really ended, so that its late report has been sent
    // before the log of task 121 is examined below.
    EXPECT_TRUE(thWokerBase::WaitForAllThreads(10000));
    InsertTask({.id = 122, .parameters = "result=0"});
    PostEvent("ZWHARMONOGRAM");
    ASSERT_TRUE(WaitLoaded(2));
    PostEvent("RUN_ZWZADANIE_122");
    EXPECT_TRUE(WaitLogRow(122, W("Zakończono powodzeniem"_w)));
    // Result rows begin with "Zakończono", the row of the forced end with "Zakończenie", so any
    // match here would be the late report.
    for (const auto& r : Log(121)) EXPECT_EQ(std::string::npos, r.info.find(W("Zakończono"_w))) << r.info;
}

// The first KILL asks the run to stop, which a blocked statement cannot notice; the second ends it
// by force. Doing it twice shows that the task can be started again afterwards.
TEST_F(SchedulerTest, SecondKillRequestEndsABlockedStatementAtOnce) {
    InsertTask({.id = 131, .name = "Zapytanie", .parameters = "block=1"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // Joins the recorded sessions with the attachments that exist now, so finished sessions do not
    // count and 0 means that no task is connected.
    auto task_attachments = [&] {
        return Scalar(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS A JOIN TEST_CALLS T ON T.CONNECTION_ID = "
            "A.MON$ATTACHMENT_ID WHERE T.ARGS LIKE '%SRV - TASK%'");
    };
    // Each run blocks in its statement; two KILLs end it, the second one within seconds.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        PostEvent("RUN_ZWZADANIE_131");
        ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == run && task_attachments() == 1; }));
        PostEvent("KILL_ZWZADANIE_131");
        // The event log keeps the lines of the earlier run, so the expected number equals the
        // run's number.
        ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 131") == static_cast<size_t>(run); }));
        if (run == 1) {
            // While the stopped run still runs, the task counts as running: no second run starts.
            PostEvent("RUN_ZWZADANIE_131");
            EXPECT_TRUE(WaitLogRow(131, "Zadanie \"Zapytanie\" jest"));
        }
        // Counted before the second KILL, because the first run's closing row is still in the log
        // during the second run.
        size_t closing_rows = 0;
        for (const auto& r : Log(131)) closing_rows += r.info == W("Zakończenie pracy zadania"_w) ? 1 : 0;
        // Measured in real time, since the fixture's clock does not move while the statement is
        // being cancelled.
        auto second_kill = std::chrono::steady_clock::now();
        PostEvent("KILL_ZWZADANIE_131");
        ASSERT_TRUE(WaitUntil([&] {
            size_t rows = 0;
            for (const auto& r : Log(131)) rows += r.info == W("Zakończenie pracy zadania"_w) ? 1 : 0;
            return rows == closing_rows + 1;
        }));
        ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(TerminateThread): 131") == static_cast<size_t>(run); }));
        EXPECT_TRUE(thWokerBase::WaitForAllThreads(kWaitMs));  // the cancelled statement let the thread unwind
        // Uncancelled, the statement runs for many minutes; the bound leaves room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - second_kill, std::chrono::seconds(30));
        ZwlogRow row = FindLogRow(131, W("Zakończenie pracy zadania"_w));
        EXPECT_EQ(4, row.typlog);
        EXPECT_EQ(-1, row.run_id);
        EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 131"));
        EXPECT_EQ(0, task_attachments());
        EXPECT_EQ(0u, scheduler_->RunningWorkers());
    }
}

// The module holds its connection and ignores the stop, so the attachment is gone at the end only
// if the kill removed it.
TEST_F(SchedulerTest, KilledImportLosesItsAttachmentBeforeTheMainConnectionIsDropped) {
    RegisterProbeModule(kTypImport);
    InsertTask({.id = 135, .typ = kTypImport, .name = "Import", .parameters = "deaf=1"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    auto task_attachments = [&] {
        return Scalar(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS A JOIN TEST_CALLS T ON T.CONNECTION_ID = "
            "A.MON$ATTACHMENT_ID WHERE T.ARGS LIKE '%SRV - TASK%'");
    };
    PostEvent("RUN_ZWZADANIE_135");
    // The module ignores stop requests and holds its attachment: only the kill removes it.
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 1 && task_attachments() == 1; }));
    PostEvent("KILL_ZWZADANIE_135");
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 135") == 1; }));
    PostEvent("KILL_ZWZADANIE_135");
    // This line is the last one of the kill, so the attachment and the state can be checked
    // without further polling.
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(TerminateThread): 135") == 1; }));
    EXPECT_EQ(0, task_attachments());
    // An import's kill always ends in the time-limit state, also after a stop request.
    EXPECT_EQ(W("Zakończenie pracy zadania (TimeOut)"_w),
              ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = 135"));
    // The killed module's thread is still waiting inside the probe; it has to be let go so that it
    // can end within this test.
    ReleaseDeafModules();
    EXPECT_TRUE(thWokerBase::WaitForAllThreads(5000));
}

TEST_F(SchedulerTest, ServiceStopsCleanlyWithTasksRunning) {
    InsertTask({.id = 141, .parameters = "loop=1"});
    InsertTask({.id = 142, .parameters = "loop=1"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    PostEvent("RUN_ZWZADANIE_141");
    PostEvent("RUN_ZWZADANIE_142");
    ASSERT_TRUE(WaitUntil([&] { return ProbeStarts() == 2; }));
    StopScheduler();
    // The stop waits for the workers, so none is left when StopScheduler returns.
    EXPECT_EQ(0, thWokerBase::LiveThreads());
    // No worker used up the stop's wait (which a loaded machine stretches, so no clock is read).
    EXPECT_EQ(0u, EventLogCount(W("Timeout podczas zatrzymywania wątku"_w)));
    // The scheduler is already gone, so the row must have been written before the stop ended; a
    // short wait is enough.
    EXPECT_TRUE(WaitLogRow(141, W("Zatrzymanie zadania lub usługi"_w), 1000));
}

TEST_F(SchedulerTest, LostDatabaseIsRetriedEveryMinuteUntilItIsBack) {
    std::string moved = file_->Path() + ".away";
    // The test's own connection has to be closed as well, or the database file would still be open
    // when it is renamed.
    conn_.reset();
    std::filesystem::rename(file_->Path(), moved);
    StartScheduler();
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount(W("Błąd połączenia, następna proba: "_w)) == 1; }));
    // The clock stands still until Advance, so the time of the next attempt is known exactly: now
    // plus 1.0 / 1440 of a day, one minute.
    std::string expected = W("Błąd połączenia, następna proba: "_w) + DefaultDateTimeText(clock_->Now() + 1.0 / 1440);
    EXPECT_EQ(1u, EventLogCount(expected));
    ASSERT_TRUE(WaitPasses());
    EXPECT_EQ(1u, EventLogCount(W("Błąd połączenia"_w)));  // nothing more before the minute is up
    // One second past the minute, so the second attempt is due; the file is still away and the
    // attempt fails as the first did.
    Advance(61);
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount(W("Błąd połączenia"_w)) == 2; }));
    // The file is back before the clock moves again, so the third attempt finds it.
    std::filesystem::rename(moved, file_->Path());
    conn_ = file_->Connect();
    Advance(61);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_NE(0, FindLogRow(0, W("Połączono z bazą danych "_w)).id);
}
