// A script task (type 7) or a tool task (type 9) whose script waits in a long query of a connection
// of its own (its TIBDatabase) when the stop request, the time limit or the service's stop comes, on
// a database of the run's Firebird server. The stop cancels the query; the run then ends as a stopped
// run (result 2) or a run past its time limit (result 4), as a script that only loops does, whether a
// line of the script runs after the cancelled call (a try ... finally) or none does; its state is
// closed and nothing of it runs on.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/Win1250.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/TricklingTerminal.h"
#include "workers/TaskModules.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

const std::string kStopped = "Zatrzymanie zadania lub usługi"_w.data();
const std::string kTimeLimit = "Przekroczono czas oczekiwania (1 minuta)"_w.data();
const std::string kSuccess = "Zakończono powodzeniem"_w.data();
const std::string kError = "Zakończono z błędem"_w.data();
const std::string kInterrupted = "Przerwanie pracy zadania"_w.data();

// A query that runs for hours unless cancelled, marked for MON$STATEMENTS by the task's id.
std::string LongQuery(int task_id) {
    return "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D /* zadanie-" +
           std::to_string(task_id) + " */";
}

// The script: its own connection (the task's database, its own attachment) opens the long query.
// With line_after the call stands in a try ... finally, whose part runs after the cancelled call;
// without it nothing of the script runs after it. WORKER_INFO is never reached.
std::string WaitingScript(int task_id, bool line_after) {
    const std::string prepare =
        "var D: TIBDatabase; T: TIBTransaction; Q: TIBQuery;\n"
        "begin D := TIBDatabase.Create(nil); T := TIBTransaction.Create(nil); Q := TIBQuery.Create(nil);\n"
        "D.DefaultTransaction := T; Q.Database := D; Q.SQL.Text := '" +
        LongQuery(task_id) + "';\n";
    if (line_after) return prepare + "try Q.Open; WORKER_INFO := 'ukryte'; finally Q.Free; T.Free; D.Free; end; end.";
    return prepare + "Q.Open; WORKER_INFO := 'ukryte'; end.";
}

class ScriptTaskStop : public SchedulerOnServerTest {
protected:
    void SetUp() override {
        SchedulerOnServerTest::SetUp();
        RegisterTaskModules();
    }
    // A script task (type 7) running the script, or a tool task (type 9) whose tool runs it.
    void InsertScriptTask(int id, TaskType typ, const std::string& script, const std::string& name, int timeout,
                          int next = -1) {
        if (typ == kTypNarzedziaUzytkownika) InsertTool(id, script);
        InsertTask({.id = id,
                    .typ = typ,
                    .name = name,
                    .parameters = typ == kTypNarzedziaUzytkownika ? std::string() : script,
                    .next = next,
                    .timeout = timeout});
        if (typ == kTypNarzedziaUzytkownika) Sql("UPDATE ZWZADANIA SET OPCJE = ID WHERE ID = " + std::to_string(id));
    }
    void InsertWaitingTask(int id, TaskType typ, bool line_after, int timeout = 0) {
        InsertScriptTask(id, typ, WaitingScript(id, line_after), "czeka w zapytaniu", timeout);
    }
    // Starts the run; once it is where the stop must meet it (in_place), stops it by a request or by
    // its time limit, and expects its end as `prefix`'s.
    void StopRunAndExpect(int id, bool time_limit, const std::string& prefix, const std::function<bool()>& in_place) {
        RequestStart(id);
        ASSERT_TRUE(in_place()) << Rows(id);
        if (time_limit)
            Advance(61);
        else
            RequestStop(id);
        ASSERT_TRUE(WaitLogRow(id, prefix + " [")) << Rows(id);
        EXPECT_TRUE(WaitEnded(id));
        ExpectEndedAs(id, prefix);
    }
    // Statements of the task's query on the server: all of them, or those running.
    int64_t QueryStatements(int task_id, bool running_only = false) {
        return Scalar(
            "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
            "MON$SQL_TEXT CONTAINING 'zadanie-" +
            std::to_string(task_id) + "'" + (running_only ? " AND MON$STATE = 1" : ""));
    }
    bool WaitQueryRunning(int task_id) {
        return WaitUntil([&] { return QueryStatements(task_id, true) == 1; });
    }
    // The script marks that it has come to its last line, a long Sleep, by a file of DIR.
    std::string SleepingScript(int task_id, int sleep_ms) {
        return "begin SaveStringToFile('" + SleepMark(task_id).string() + "', 'x', False); Sleep(" +
               std::to_string(sleep_ms) + "); end.";
    }
    std::filesystem::path SleepMark(int task_id) { return dir_ / ("w-" + std::to_string(task_id)); }
    bool WaitInSleep(int task_id) {
        return WaitUntil([&] { return std::filesystem::exists(SleepMark(task_id)); });
    }
    static int FollowUp(int task_id) { return task_id + 100; }
    int64_t FollowUpsAsked(int task_id) {
        return Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'EVENT' AND ARGS = 'RUN_ZWZADANIE_" +
                      std::to_string(FollowUp(task_id)) + "'");
    }
    std::string Rows(int task_id) {
        std::string text;
        for (const auto& row : Log(task_id)) text += Win1250ToUtf8(row.info + " | " + row.infoful) + "\n";
        return text;
    }
    // The run's closing row is `prefix`'s and no error row came before it; the task's state
    // message is the same text, nothing the script would have said after the call is reported,
    // no forced end was needed and the query is gone from the server.
    void ExpectEndedAs(int task_id, const std::string& prefix) {
        EXPECT_EQ(0, FindLogRow(task_id, kError).id) << Rows(task_id);
        EXPECT_EQ(std::string::npos, FindLogRow(task_id, prefix).infoful.find("ukryte"));
        EXPECT_EQ(prefix, ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)));
        EXPECT_EQ(0, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)));
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(task_id)));
        EXPECT_TRUE(WaitUntil([&] { return QueryStatements(task_id) == 0; }));
    }
};

TEST_F(ScriptTaskStop, AStopOrTheTimeLimitInTheScriptsOwnQueryEndsTheRunAsSuch) {
    struct Case {
        const char* name;
        int id;
        TaskType typ;
        bool line_after;  // a try ... finally around the call
        bool time_limit;  // the limit passes; else a stop request
        std::string prefix;
    };
    const Case kCases[] = {
        {"script, stop request, no line after the call", 61, kTypSkryptPascal, false, false, kStopped},
        {"script, stop request, a finally after the call", 62, kTypSkryptPascal, true, false, kStopped},
        {"script, time limit, no line after the call", 63, kTypSkryptPascal, false, true, kTimeLimit},
        {"script, time limit, a finally after the call", 64, kTypSkryptPascal, true, true, kTimeLimit},
        {"tool, stop request, no line after the call", 65, kTypNarzedziaUzytkownika, false, false, kStopped},
        {"tool, time limit, no line after the call", 66, kTypNarzedziaUzytkownika, false, true, kTimeLimit},
    };
    for (const Case& c : kCases) InsertWaitingTask(c.id, c.typ, c.line_after, c.time_limit ? 1 : 0);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StopRunAndExpect(c.id, c.time_limit, c.prefix, [&] { return WaitQueryRunning(c.id); });
        if (HasFatalFailure()) return;
    }
}

// A script that ends in a long Sleep: the stop request, the time limit or the service's stop cuts the
// Sleep short and no line runs after it, yet the run is stopped (2, no follow-up) or past its limit
// (4, whose follow-up starts as after any run past its limit), never a success.
TEST_F(ScriptTaskStop, AStopOrTheTimeLimitInTheLastSleepEndsTheRunAsSuch) {
    struct Case {
        const char* name;
        int id;
        TaskType typ;
        bool time_limit;  // else a stop request
        std::string prefix;
    };
    const Case kCases[] = {
        {"script, stop request", 81, kTypSkryptPascal, false, kStopped},
        {"script, time limit", 82, kTypSkryptPascal, true, kTimeLimit},
        {"tool, stop request", 83, kTypNarzedziaUzytkownika, false, kStopped},
        {"tool, time limit", 84, kTypNarzedziaUzytkownika, true, kTimeLimit},
    };
    for (const Case& c : kCases)
        InsertScriptTask(c.id, c.typ, SleepingScript(c.id, c.time_limit ? 90000 : 30000), "czeka w Sleep",
                         c.time_limit ? 1 : 0, FollowUp(c.id));
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StopRunAndExpect(c.id, c.time_limit, c.prefix, [&] { return WaitInSleep(c.id); });
        if (HasFatalFailure()) return;
        EXPECT_EQ(0, FindLogRow(c.id, kSuccess).id) << Rows(c.id);
        ASSERT_TRUE(WaitPasses());  // the end's handling, follow-up included, is over
        EXPECT_EQ(c.time_limit ? 1 : 0, FollowUpsAsked(c.id));
    }
}

// A script that reads a terminal giving a byte at a time, a read of the library that never ends by
// itself: the stop request ends the read, and the run ends as stopped with no forced end, its thread
// not left blocked behind it.
TEST_F(ScriptTaskStop, AStopInAReadOfTheLibraryEndsTheRunAsStopped) {
    test::TricklingTerminal terminal;
    ASSERT_TRUE(terminal.Ready());
    InsertScriptTask(86, kTypSkryptPascal,
                     "var s: String; begin s := LoadStringFromFile('" + terminal.Path().string() +
                         "'); WORKER_INFO := 'ukryte'; end.",
                     "czyta terminal", 0);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    StopRunAndExpect(86, false, kStopped, [&] { return WaitUntil([&] { return terminal.Taken() >= 3; }); });
    EXPECT_TRUE(WaitUntil([] { return thWokerBase::LiveThreads() == 0; }));
}

TEST_F(ScriptTaskStop, AServiceStopInTheLastSleepEndsTheRunAsStopped) {
    InsertScriptTask(85, kTypSkryptPascal, SleepingScript(85, 30000), "czeka w Sleep", 0, FollowUp(85));
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(85);
    ASSERT_TRUE(WaitInSleep(85)) << Rows(85);
    StopScheduler();
    EXPECT_EQ(0, thWokerBase::LiveThreads());
    EXPECT_NE(0, FindLogRow(85, kStopped + " [").id) << Rows(85);
    ExpectEndedAs(85, kStopped);
    EXPECT_EQ(0, FollowUpsAsked(85));
}

// The service's stop cancels the query as well: the run writes its stop row and closes its state,
// so the next start of the service finds no run of this one left open.
TEST_F(ScriptTaskStop, AServiceStopLeavesNoRunOpen) {
    InsertWaitingTask(70, kTypSkryptPascal, false);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    RequestStart(70);
    ASSERT_TRUE(WaitQueryRunning(70)) << Rows(70);
    StopScheduler();
    EXPECT_EQ(0, thWokerBase::LiveThreads());
    EXPECT_NE(0, FindLogRow(70, kStopped + " [").id) << Rows(70);
    ExpectEndedAs(70, kStopped);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(0, FindLogRow(70, kInterrupted).id) << Rows(70);
}

}  // namespace
