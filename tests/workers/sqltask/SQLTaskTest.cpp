// The SQL script task run by the scheduler on a real database: started by RUN_ZWZADANIE_<id>,
// stopped by KILL_ZWZADANIE_<id> or by its time limit on the fake clock.
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/DataModuleSQL.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

std::string W(std::string_view text) { return std::string(text); }

class SQLTask : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterDataModuleSQL();
        // Tables exist before the scheduler starts, so they are in its list of user tables.
        Sql("CREATE TABLE WYNIKI (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
        Sql("CREATE TABLE BRAMKA (ID INTEGER)");
        Sql("CREATE GENERATOR PO_BRAMCE");
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement fill(*conn_, tr);
        fill.SetParamCheck(false);
        fill.SetSQL(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 30) DO BEGIN "
            "INSERT INTO WYNIKI (ID, V) VALUES (:I, 0); I = I + 1; END END");
        fill.ExecQuery();
        tr.Commit();
    }
    void TearDown() override {
        OpenGate();  // a script still waiting at the gate must be able to end
        SchedulerTest::TearDown();
    }
    void OpenGate() { Sql("INSERT INTO BRAMKA (ID) VALUES (1)"); }
    void Run(int task_id) { PostEvent("RUN_ZWZADANIE_" + std::to_string(task_id)); }
    bool AtGate() {
        // Another attachment's running statement: this query's own text names the table too.
        return Scalar(
                   "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                   "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'FROM BRAMKA'") == 1;
    }
    bool WaitAtGate() {
        return WaitUntil([&] { return AtGate(); });
    }
    // Runs the task; once its run waits at the gate, stops it by a kill request or by its time
    // limit (minutes), and opens the gate once the run has been asked to stop.
    void StopAtGate(int task_id, int timeout) {
        Sql("DELETE FROM BRAMKA");
        Run(task_id);
        ASSERT_TRUE(WaitAtGate());
        if (timeout > 0)
            Advance(timeout * 60 + 1);
        else
            PostEvent("KILL_ZWZADANIE_" + std::to_string(task_id));
        ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): " + std::to_string(task_id)) == 1; }));
        OpenGate();
    }
    // The task's log rows, for failure messages.
    std::string Dump(int task_id) {
        std::string text;
        for (const auto& row : Log(task_id)) text += Win1250ToUtf8(row.info + " | " + row.infoful) + "\n";
        return text;
    }
    int64_t Rows(const std::string& where) { return Scalar("SELECT COUNT(*) FROM WYNIKI WHERE " + where); }
};

// A script as a client writes it: comments, a procedure between SET TERM, data statements.
constexpr const char* kProcedureScript =
    "/* porządki w wynikach */\n"
    "INSERT INTO WYNIKI (ID, V) VALUES (100, 1);\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE AKTUALIZUJ (DO_ID INTEGER) AS\n"
    "BEGIN\n"
    "  UPDATE WYNIKI SET V = 2 WHERE ID < :DO_ID; -- średnik w treści\n"
    "END^\n"
    "SET TERM ; ^\n"
    "EXECUTE PROCEDURE AKTUALIZUJ(12);\n"
    "DELETE FROM WYNIKI WHERE ID >= 8 AND ID < 30;\n";

TEST_F(SQLTask, ScriptReportsTimeAndOnlyItsOwnChangesWithPluralForms) {
    struct Case {
        const char* name;
        int id;
        const char* script;
        const char* info_start;  // UTF-8
        int64_t rows_after;
    };
    const Case kCases[] = {
        {"procedure and data statements", 1, kProcedureScript,
         "Czas wykonania skryptu: 0 ms\r\n\r\nZmiany w bazie:\r\n - WYNIKI: 1 wpis, 12 aktualizacji, 22 usunięcia\r\n"
         "\r\nStatystyki wykonania:\r\n - ",
         9},
        {"nothing changed", 2, "SELECT COUNT(*) FROM WYNIKI;\nSELECT ID FROM WYNIKI WHERE ID = 3",
         "Czas wykonania skryptu: 0 ms\r\n\r\n\r\nStatystyki wykonania:\r\n - ", 9},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypZapytanieSQL, .name = c.name, .parameters = c.script});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Run(c.id);
        ASSERT_TRUE(WaitLogRow(c.id, W("Zakończono powodzeniem ["_w))) << Dump(c.id);
        ZwlogRow row = FindLogRow(c.id, W("Zakończono powodzeniem ["_w));
        EXPECT_EQ(kLogInfo, row.typlog);
        EXPECT_EQ(0u, row.infoful.find(Utf8ToWin1250(c.info_start))) << Win1250ToUtf8(row.infoful);
        EXPECT_EQ(c.rows_after, Rows("1 = 1"));
        EXPECT_TRUE(WaitEnded(c.id));
    }
    ZwlogRow first = FindLogRow(1, W("Zakończono powodzeniem ["_w));
    EXPECT_NE(std::string::npos, first.infoful.find("\r\n - 1 inserts, 12 updates, 22 deletes\r\n - "));
    EXPECT_NE(std::string::npos, first.infoful.find(" index read, "));
    EXPECT_NE(std::string::npos, first.infoful.find("\r\n - delta memory "));
    EXPECT_EQ(8, Rows("V = 2"));  // ids 8..11 were updated, then deleted
    EXPECT_EQ(1, Rows("ID = 100 AND V = 1"));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'AKTUALIZUJ'"));
    ZwlogRow second = FindLogRow(2, W("Zakończono powodzeniem ["_w));
    EXPECT_EQ(std::string::npos, second.infoful.find("Zmiany w bazie:"));
    EXPECT_NE(std::string::npos, second.infoful.find(" - 0 inserts, 0 updates, 0 deletes\r\n"));
}

TEST_F(SQLTask, ErrorsEndWithResultOneAndTheServersMessage) {
    struct Case {
        const char* name;
        int id;
        const char* script;
        const char* error_start;   // UTF-8, the beginning of the errors in the log row
        const char* error_part;    // Firebird's own words
        int64_t committed_before;  // rows with ID 200 (the statement before the error)
    };
    const Case kCases[] = {
        {"syntax error", 11,
         "INSERT INTO WYNIKI (ID, V) VALUES (200, 0);\nSELEKT * FROM WYNIKI;\n"
         "INSERT INTO WYNIKI (ID, V) VALUES (201, 0);",
         "BŁĘDY/OSTRZEŻENIA:\r\nBłąd: Dynamic SQL Error", "Token unknown", 1},
        {"missing table", 12,
         "INSERT INTO WYNIKI (ID, V) VALUES (200, 0);\nDELETE FROM BRAK_TABELI;\n"
         "INSERT INTO WYNIKI (ID, V) VALUES (201, 0);",
         "BŁĘDY/OSTRZEŻENIA:\r\nBłąd: Dynamic SQL Error", "BRAK_TABELI", 1},
        {"unique key", 13,
         "INSERT INTO WYNIKI (ID, V) VALUES (200, 0);\nINSERT INTO WYNIKI (ID, V) VALUES (5, 0);\n"
         "INSERT INTO WYNIKI (ID, V) VALUES (201, 0);",
         "BŁĘDY/OSTRZEŻENIA:\r\nBłąd: violation of PRIMARY or UNIQUE KEY constraint", "\"WYNIKI\"", 1},
        {"unterminated string", 14, "INSERT INTO WYNIKI (ID, V) VALUES (200, 0);\nSELECT 'abc FROM WYNIKI;",
         "BŁĘDY/OSTRZEŻENIA:\r\nBłąd: Unterminated string", "Unterminated string", 1},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypZapytanieSQL, .name = c.name, .parameters = c.script});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM WYNIKI WHERE ID >= 200");
        Run(c.id);
        ASSERT_TRUE(WaitLogRow(c.id, W("Zakończono z błędem ["_w))) << Dump(c.id);
        ZwlogRow row = FindLogRow(c.id, W("Zakończono z błędem ["_w));
        EXPECT_EQ(kLogError, row.typlog);
        EXPECT_EQ(0u, row.infoful.find(Utf8ToWin1250(c.error_start))) << Win1250ToUtf8(row.infoful);
        EXPECT_NE(std::string::npos, row.infoful.find(c.error_part)) << Win1250ToUtf8(row.infoful);
        EXPECT_EQ(std::string::npos, row.infoful.find("Czas wykonania skryptu"));
        // What ran before the failing statement is committed; nothing after it ran.
        EXPECT_EQ(c.committed_before, Rows("ID = 200"));
        EXPECT_EQ(0, Rows("ID = 201"));
        EXPECT_TRUE(WaitEnded(c.id));
    }
}

TEST_F(SQLTask, EmptyScriptIsAConfigurationError) {
    InsertTask({.id = 21, .typ = kTypZapytanieSQL, .name = "Puste", .parameters = ""});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    Run(21);
    ASSERT_TRUE(WaitLogRow(21, "Nieprawidlowa konfiguracja zadania \"Puste\"")) << Dump(21);
    ZwlogRow row = FindLogRow(21, "Nieprawidlowa");
    EXPECT_EQ("Nie wprowadzono zapytania SQL", row.infoful);
    EXPECT_EQ(kLogWarning, row.typlog);
}

TEST_F(SQLTask, SingleStatementModeRunsTheWholeTextAsOneStatement) {
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9002, 'C_KNF_ORVIX_SRV_SQLSCRIPT_MODE', 1, -1, -1)");
    // ":X" is the block's own variable, not a parameter of the statement.
    InsertTask({.id = 31,
                .typ = kTypZapytanieSQL,
                .name = "Blok",
                .parameters = "EXECUTE BLOCK AS DECLARE X INTEGER = 2; BEGIN "
                              "INSERT INTO WYNIKI (ID, V) VALUES (300, :X); "
                              "INSERT INTO WYNIKI (ID, V) VALUES (301, :X); END"});
    InsertTask(
        {.id = 32,
         .typ = kTypZapytanieSQL,
         .name = "Dwa",
         .parameters = "INSERT INTO WYNIKI (ID, V) VALUES (302, 0); INSERT INTO WYNIKI (ID, V) VALUES (303, 0)"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    Run(31);
    ASSERT_TRUE(WaitLogRow(31, W("Zakończono powodzeniem ["_w))) << Dump(31);
    EXPECT_NE(std::string::npos,
              FindLogRow(31, W("Zakończono"_w))
                  .infoful.find(W("Zmiany w bazie:\r\n - WYNIKI: 2 wpisy, 0 aktualizacji, 0 usunięć\r\n"_w)));
    EXPECT_EQ(2, Rows("ID IN (300, 301) AND V = 2"));
    EXPECT_TRUE(WaitEnded(31));

    Run(32);
    ASSERT_TRUE(WaitLogRow(32, W("Zakończono z błędem ["_w))) << Dump(32);
    ZwlogRow row = FindLogRow(32, W("Zakończono z błędem ["_w));
    // The server's message as it is, without the script runner's prefix; all work rolled back.
    EXPECT_EQ(0u, row.infoful.find(W("BŁĘDY/OSTRZEŻENIA:\r\nDynamic SQL Error"_w))) << Win1250ToUtf8(row.infoful);
    EXPECT_NE(std::string::npos, row.infoful.find("Token unknown"));
    EXPECT_EQ(0, Rows("ID >= 302"));
}

TEST_F(SQLTask, StopBetweenStatementsRollsBackWithResultTwoOrFour) {
    struct Case {
        const char* name;
        int id;
        bool gate_last;            // the stop arrives while the last statement runs
        int timeout;               // minutes; the time limit ends the run instead of a kill request
        const char* result_start;  // UTF-8
        int typlog;
    };
    const Case kCases[] = {
        {"kill between statements", 41, false, 0, "Zatrzymanie zadania lub usługi [", kLogWarning},
        {"kill during the last statement", 42, true, 0, "Zatrzymanie zadania lub usługi [", kLogWarning},
        {"time limit between statements", 43, false, 1, "Przekroczono czas oczekiwania (1 minuta) [", kLogWarning},
    };
    // The gate statement waits until the test opens it (a SELECT run anew in each pass; a
    // subquery in the loop's condition would be evaluated once). The statement after it leaves a
    // trace that no rollback removes (a generator step).
    const std::string head = "INSERT INTO WYNIKI (ID, V) VALUES (500, 0);\nUPDATE WYNIKI SET V = 5;\nSET TERM ^ ;\n";
    const std::string gate =
        "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN WHILE (N = 0) DO SELECT COUNT(*) FROM BRAMKA INTO :N; END^\n";
    const std::string after = "SET TERM ; ^\nSELECT GEN_ID(PO_BRAMCE, 1) FROM RDB$DATABASE;\n";
    for (const auto& c : kCases)
        InsertTask({.id = c.id,
                    .typ = kTypZapytanieSQL,
                    .name = c.name,
                    .parameters = head + gate + (c.gate_last ? "" : after),
                    .timeout = c.timeout});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StopAtGate(c.id, c.timeout);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitLogRow(c.id, Utf8ToWin1250(c.result_start))) << Dump(c.id);
        ZwlogRow row = FindLogRow(c.id, Utf8ToWin1250(c.result_start));
        EXPECT_EQ(c.typlog, row.typlog);
        EXPECT_EQ(std::string::npos, row.infoful.find("Czas wykonania skryptu")) << Win1250ToUtf8(row.infoful);
        EXPECT_EQ(std::string::npos, row.infoful.find(W("Błąd"_w))) << Win1250ToUtf8(row.infoful);
        EXPECT_EQ(0, Rows("ID = 500 OR V = 5"));                                // rolled back
        EXPECT_EQ(0, Scalar("SELECT GEN_ID(PO_BRAMCE, 0) FROM RDB$DATABASE"));  // stopped before the next statement
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(c.id)));
        EXPECT_TRUE(WaitEnded(c.id));
    }
}

// In the single-statement mode the one statement is the run's last: a stop request or the time
// limit that comes while it runs (it ends when the gate opens) stops the run and commits nothing;
// only the run past its limit asks for its follow-up.
TEST_F(SQLTask, StopDuringTheSingleStatementRollsBackWithResultTwoOrFour) {
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9003, 'C_KNF_ORVIX_SRV_SQLSCRIPT_MODE', 1, -1, -1)");
    struct Case {
        const char* name;
        int id;
        int timeout;               // minutes; the time limit ends the run instead of a kill request
        const char* result_start;  // UTF-8
        int follow_ups;
    };
    const Case kCases[] = {
        {"kill", 45, 0, "Zatrzymanie zadania lub usługi [", 0},
        {"time limit", 46, 1, "Przekroczono czas oczekiwania (1 minuta) [", 1},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id,
                    .typ = kTypZapytanieSQL,
                    .name = c.name,
                    .parameters = "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN "
                                  "INSERT INTO WYNIKI (ID, V) VALUES (" +
                                  std::to_string(700 + c.id) +
                                  ", 0); WHILE (N = 0) DO SELECT COUNT(*) FROM BRAMKA INTO :N; END",
                    .next = c.id + 100,
                    .timeout = c.timeout});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StopAtGate(c.id, c.timeout);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitLogRow(c.id, Utf8ToWin1250(c.result_start))) << Dump(c.id);
        EXPECT_EQ(0, FindLogRow(c.id, W("Zakończono"_w)).id) << Dump(c.id);
        EXPECT_EQ(0, Rows("ID = " + std::to_string(700 + c.id)));  // rolled back
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(c.id)));
        ASSERT_TRUE(WaitEnded(c.id));
        ASSERT_TRUE(WaitPasses());  // the end's handling, follow-up included, is over
        EXPECT_EQ(c.follow_ups, Scalar("SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'EVENT' AND ARGS = "
                                       "'RUN_ZWZADANIE_" +
                                       std::to_string(c.id + 100) + "'"));
    }
}

TEST_F(SQLTask, ForcedStopCancelsTheRunningStatementAndCommitsNothing) {
    InsertTask({.id = 51,
                .typ = kTypZapytanieSQL,
                .name = "Długie",
                .parameters = "INSERT INTO WYNIKI (ID, V) VALUES (600, 0);\n"
                              "SELECT COUNT(*) FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D;\n"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    Run(51);
    ASSERT_TRUE(WaitUntil([&] {
        return Scalar(
                   "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                   "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'RDB$TYPES D'") == 1;
    }));
    PostEvent("KILL_ZWZADANIE_51");
    ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 51") == 1; }));
    PostEvent("KILL_ZWZADANIE_51");  // the second request cancels the statement
    ASSERT_TRUE(WaitLogRow(51, W("Zakończenie pracy zadania"_w))) << Dump(51);
    EXPECT_TRUE(thWokerBase::WaitForAllThreads(20000));
    EXPECT_EQ(0, Rows("ID = 600"));
    for (const auto& row : Log(51)) EXPECT_EQ(std::string::npos, row.info.find(W("Zakończono"_w))) << row.info;
}

// Each run of a RUN/KILL/KILL loop ends with its closing row and state, whatever the moment the
// first stop request meets it: while the worker connects, or at the long statement, which only the
// second request ends (by force). A run the request meets before the worker begins does no work
// and writes no row: its last state is the end of the run.
TEST_F(SQLTask, EveryRunOfARunKillKillLoopEndsWithItsRowAndState) {
    struct Timing {
        const char* name;
        bool stop_with_start;  // the first stop request in the start's own transaction
        bool force_at_once;    // the second request right after the first, not once the run settled
    };
    const Timing kTimings[] = {
        {"stop with the start, force once settled", true, false},
        {"stop right after the start, force once settled", false, false},
        {"stop with the start, force at once", true, true},
        {"stop right after the start, force at once", false, true},
    };
    constexpr int kRuns = 60;
    // Every state written to the task and every log row of it, in the order they were written.
    Sql("CREATE TABLE RUN_TRACE (ID INTEGER, KIND CHAR(1), STATUS INTEGER, TEXT VARCHAR(250))");
    Sql("CREATE GENERATOR RUN_TRACE_ID");
    Sql("CREATE TRIGGER ZWZADANIA_TRACE FOR ZWZADANIA AFTER UPDATE AS BEGIN IF (NEW.ID = 81) THEN INSERT INTO "
        "RUN_TRACE VALUES (GEN_ID(RUN_TRACE_ID, 1), 'S', NEW.STATUS, NEW.OSTATNIKOMUNIKAT); END");
    Sql("CREATE TRIGGER ZWLOG_TRACE FOR ZWLOG AFTER INSERT AS BEGIN IF (NEW.IDZADANIA = 81) THEN INSERT INTO "
        "RUN_TRACE VALUES (GEN_ID(RUN_TRACE_ID, 1), 'L', NEW.TYPLOG, NEW.INFO); END");
    InsertTask({.id = 81,
                .typ = kTypZapytanieSQL,
                .name = "Pętla",
                .parameters = "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN WHILE (N = 0) DO "
                              "SELECT COUNT(*) FROM BRAMKA INTO :N; END^\nSET TERM ; ^\n"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    // The scheduler lets the worker go before it writes the run's closing state: both are waited for.
    auto ended = [&] {
        return scheduler_->RunningWorkers() == 0 && thWokerBase::LiveThreads() == 0 &&
               Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = 81") == 0;
    };
    for (int run = 0; run < kRuns; ++run) {
        const Timing& timing = kTimings[run % std::size(kTimings)];
        SCOPED_TRACE(std::to_string(run) + ": " + timing.name);
        if (timing.stop_with_start) {
            Sql("EXECUTE BLOCK AS BEGIN EXECUTE PROCEDURE EVENT('RUN_ZWZADANIE_81'); "
                "EXECUTE PROCEDURE EVENT('KILL_ZWZADANIE_81'); END");
        } else {
            PostEvent("RUN_ZWZADANIE_81");
            PostEvent("KILL_ZWZADANIE_81");
        }
        // Two requests posted together would arrive as one: the second follows the first's handling.
        ASSERT_TRUE(WaitUntil([&] { return EventLogCount("Kill(Terminate): 81") == static_cast<size_t>(run + 1); }));
        // Settled: ended by itself, or waiting in its statement for the forced end.
        if (!timing.force_at_once) {
            ASSERT_TRUE(WaitUntil([&] { return ended() || AtGate(); }));
        }
        PostEvent("KILL_ZWZADANIE_81");
        ASSERT_TRUE(WaitUntil(ended));
    }

    struct Trace {
        char kind;
        int64_t status;
        std::string text;
    };
    std::vector<std::vector<Trace>> runs;  // split where a run is marked started
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, "SELECT KIND, STATUS, TEXT FROM RUN_TRACE ORDER BY ID");
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            Trace t{q.Fields(0).AsString().at(0), q.Fields(1).AsInteger(), q.Fields(2).AsString()};
            if (t.kind == 'S' && t.status == 1) runs.emplace_back();
            if (!runs.empty()) runs.back().push_back(t);
        }
        q.Close();
        tr.Commit();
    }
    ASSERT_EQ(static_cast<size_t>(kRuns), runs.size());
    const std::string stopped = W("Zatrzymanie zadania lub usługi"_w);  // the run's own stop
    const std::string killed = W("Zakończenie pracy zadania"_w);        // the forced end
    int by_stop = 0, by_kill = 0, before_work = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        std::string story;
        bool stop_row = false, kill_row = false, rows = false, running = false;
        for (const auto& t : runs[i]) {
            story += std::string(1, t.kind) + " " + std::to_string(t.status) + " " + Win1250ToUtf8(t.text) + "\n";
            stop_row = stop_row || (t.kind == 'L' && t.text.rfind(stopped + " [", 0) == 0);
            kill_row = kill_row || (t.kind == 'L' && t.text == killed);
            rows = rows || t.kind == 'L';
            running = running || (t.kind == 'S' && t.status == 2);
        }
        // No row at all: stopped before the work, which then never began.
        EXPECT_TRUE(stop_row || kill_row || (!rows && !running)) << story;
        by_stop += stop_row ? 1 : 0;
        by_kill += kill_row ? 1 : 0;
        before_work += rows ? 0 : 1;
        const Trace* last_state = nullptr;
        for (const auto& t : runs[i])
            if (t.kind == 'S') last_state = &t;
        ASSERT_NE(nullptr, last_state);
        EXPECT_EQ(0, last_state->status) << story;
        EXPECT_TRUE(last_state->text == stopped || last_state->text == killed || (!rows && last_state->text.empty()))
            << story;
    }
    std::printf("runs closed by their own stop row: %d, by the forced end's row: %d, stopped before the work: %d\n",
                by_stop, by_kill, before_work);
}

}  // namespace
