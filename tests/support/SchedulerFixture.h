// A scheduler thread on a fake clock over a fresh CRM database, with the probe task module; the
// fixture of the scheduler's tests and of the task modules' tests that run through it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/module/WorkerThread.h"
#include "service/scheduler/MainThread.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProbeModule.h"
#include "tests/support/WaitUntil.h"

namespace orvix::testing {

struct TaskRow {
    int id = 1;
    TaskType typ = kProbeType;
    std::string name = "Zadanie";  // UTF-8 here, Windows-1250 in the row
    std::string parameters;
    int notifications = 0;
    int next = -1;
    int timeout = 0;
    std::string exclusions;
    std::string server = "TESTHOST";
    // Schedule: first run relative to the clock's now (days), interval (days), days mask, break.
    double first_run_offset = 1.0;  // far ahead: runs only on request
    double interval = 1.0;
    int days = 254;
    double break_from = 0, break_to = 0;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Worker.ini for the database (DBHOST empty: embedded, or the server's "127.0.0.1/PORT:").
    // db_lines: more lines of section DB ("KEY=value\n").
    void WriteIni(const std::string& host, const std::string& full_path, const std::string& db_lines = "");
    void StartScheduler();
    void StopScheduler();
    void InsertTask(const TaskRow& task);
    // A user tool (a WYDRUKI row) whose report runs `script` (UTF-8; in an XML attribute, so without
    // double quotes), for a task of type 9 whose OPCJE is `id`.
    void InsertTool(int id, const std::string& script);
    void Sql(const std::string& sql) { ExecSql(*conn_, sql); }
    int64_t Scalar(const std::string& sql) { return testing::Scalar(*conn_, sql, -999); }
    std::string ScalarText(const std::string& sql);
    void PostEvent(const std::string& name);
    std::vector<ZwlogRow> Log(int task_id) { return ReadZwlog(*conn_, task_id); }
    bool WaitLogRow(int task_id, const std::string& info_prefix, int timeout_ms = kWaitMs);
    ZwlogRow FindLogRow(int task_id, const std::string& info_prefix);
    // The list has been loaded that often and the pass that loaded it has ended (its log row
    // is written).
    bool WaitLoaded(int loads = 1);
    // The scheduler has ended that many more passes. Three after a change of the clock or a
    // posted request: the first may have begun before, the second scans with the new clock or
    // takes the request, the third handles the start request a scan posted to itself. Only
    // after them does "nothing started" mean something.
    bool WaitPasses(int passes = 3) { return scheduler_ && scheduler_->WaitPasses(passes, kWaitMs); }
    // A client's start request (from an event) posted to the scheduler directly, for tests that
    // then wait for passes: a database event reaches it at a time nobody can wait for.
    void RequestStart(int task_id) { ASSERT_TRUE(PostThreadMessage(scheduler_->Id(), WM_USER + 2, task_id, 1)); }
    // A client's stop request posted to the scheduler directly, for tests that time the stop.
    void RequestStop(int task_id) { ASSERT_TRUE(PostThreadMessage(scheduler_->Id(), kWmStopTask, task_id, 0)); }
    // The scheduler's event registration has passed its first (absorbed) answer: an event posted
    // before that is lost. Proven by a ZWPING answered; the task events share its block while the
    // list has at most six tasks.
    bool WaitEventsArmed(int timeout_ms = kWaitMs);
    // The scheduler has handled the run's end (its state "ended" is written).
    bool WaitEnded(int task_id);
    size_t EventLogCount(const std::string& prefix);
    void Advance(double seconds) { clock_->AdvanceSeconds(seconds); }

    std::unique_ptr<TempDatabase> file_;
    std::unique_ptr<db::Database> conn_;
    std::shared_ptr<FakeClock> clock_;
    std::shared_ptr<MemorySink> sink_;
    std::filesystem::path dir_;
    std::string ini_;
    std::unique_ptr<ThMainThread> scheduler_;
    // Set before StartScheduler: how the scheduler makes its workers.
    std::function<std::shared_ptr<thWokerBase>(thWokerBase::Params)> make_worker_;
};

// The same scheduler on a fresh database of a Firebird server (the run's, unless a test prepares
// another): the service's reader login on the server and the administrator's password in
// PARAMETRY, as a service that reaches its database through a server finds them. The helpers
// (InsertTask, Sql, Log ...) work on that database. Skipped (outside CI) without the run's server.
class SchedulerOnServerTest : public SchedulerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void Prepare(const ServerInfo& server);
    void Reconnect() { conn_ = database_->Connect(); }
    // Task 1 waits for the test (ReleaseDeafModules) before it ends; its follow-up is task 2.
    void InsertRunWithFollowUp(const std::string& name, const std::string& parameters, int notifications = 0) {
        InsertTask({.id = 1, .name = name, .parameters = parameters, .notifications = notifications, .next = 2});
        InsertTask({.id = 2, .name = "Po", .parameters = "result=0"});
    }
    // Task 1's end as the scheduler writes it: the ended state, no failed step, the follow-up's start
    // asked for once.
    void ExpectEndedWithFollowUp() {
        ASSERT_TRUE(WaitEnded(1));
        EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 1"));
        EXPECT_TRUE(WaitUntil([&] {
            return Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'EVENT' AND ARGS = 'RUN_ZWZADANIE_2'") == 1;
        }));
        EXPECT_EQ(0u, EventLogCount(Utf8ToWin1250("Zakończ (IdZadania=")));
    }
    bool WaitEventLog(const std::string& prefix, int timeout_ms = kWaitMs) {
        return WaitUntil([&] { return EventLogCount(prefix) > 0; }, timeout_ms);
    }

    std::unique_ptr<ServerDatabase> database_;
};

}  // namespace orvix::testing
