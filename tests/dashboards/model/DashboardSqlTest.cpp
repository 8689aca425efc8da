// The SQL source runner, option lists and the row-permission globals on a Firebird test database
// whose connection is registered for the calling thread, as the user-tool task registers it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "ai/data/SQLPrivileges.h"
#include "dashboards/model/DashboardDefU.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/db/Database.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "service/config/IBUtils.h"
#include "service/config/KontekstOperatoraU.h"
#include "tests/dashboards/DashDatabaseTest.h"
#include "tests/dashboards/DashScript.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::dashboards {
namespace {

using test::ModuleOf;
using test::RunScript;

using testing::ExecSql;

// The cases feed SQL text and named parameters to RunSourceSql, which uses the database registered
// for the calling thread and returns JSON, timing and error text in a SourceRun instead of
// raising. Two other tests run scripts, one that builds dashboards and one that prints permission
// clauses. SetUpTestSuite fills the database once and the tests only read those rows, so they do
// not depend on one another's order. The dialect 3 test registers its own database for a while and
// has to put db_ back before it ends.
class DashboardSql : public test::DashboardDatabaseTest {
protected:
    // GoogleTest calls this once before the first test of the suite, so a changed row changes the
    // expected JSON of several tests. Row 2 leaves KWOTA, B, M, DUZE and S unset, which gives the
    // nulls in the numeric case. Operator 7 belongs to group 3, whose rights k1 and k6 decide the
    // tab and permission results further down.
    static void SetUpTestSuite() {
        OpenDatabase("dashboards");
        for (const char* sql : {
                 "CREATE TABLE DASH_T (ID INTEGER, NAZWA VARCHAR(20), DATA TIMESTAMP, KWOTA NUMERIC(15,2), "
                 "B BLOB SUB_TYPE 0, M BLOB SUB_TYPE 1, DUZE NUMERIC(18,0), S SMALLINT)",
                 "INSERT INTO DASH_T (ID, NAZWA, DATA, KWOTA, B, M, DUZE, S) VALUES (1, 'Alfa', '2025-01-31', 12.50, "
                 "'xyz', 'opis', -9000000000, -3)",
                 "INSERT INTO DASH_T (ID, NAZWA, DATA) VALUES (2, NULL, '2025-02-01 08:30:00')",
                 "INSERT INTO GRUPYUPRAWNIEN (ID, NAZWA, PRAWADOSTEPU) VALUES (3, 'Handlowcy', 'k1,k6,')",
                 "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) "
                 "VALUES (7, 'Jan', 'Nowak', 3, 'ai0,')",
             })
            ExecSql(*db_, sql);
    }
};

// The whole JSON text is compared, not a parsed form, so column order, spacing and number format
// are part of the contract. For example 12.50 comes out as 12.5, and a timestamp at midnight is
// written as the date alone while 08:30 keeps its time.
TEST_F(DashboardSql, JsonTablesByteForByte) {
    struct Case {
        const char* name;
        const char* sql;
        SqlParams params;
        std::string json;
    };
    // Two cases share this head because a result with no rows must still describe its columns: the
    // same three columns are followed by "[]" instead of the two rows.
    const std::string head3 =
        "{\"columns\":[{\"name\":\"ID\",\"type\":\"number\"},{\"name\":\"NAZWA\",\"type\":\"text\"},{\"name\":"
        "\"DATA\",\"type\":\"date\"}],\"rows\":";
    // Follow " 2025-03-31 " given as data_do: the name matches :DATA_DO in spite of its case, the
    // blanks are cut, and 23:59:59 is added because the parameter ends in _DO and the value has no
    // time. For the STATUS block a blank drops the condition and counts both rows, while "0"
    // counts as a value, keeps ID = 0 and finds none.
    const Case kCases[] = {
        {"the two-row example",
         "SELECT ID, NAZWA, DATA FROM DASH_T ORDER BY ID",
         {},
         head3 + "[[1,\"Alfa\",\"2025-01-31\"],[2,null,\"2025-02-01 08:30:00\"]]}"},
        {"no rows", "SELECT ID, NAZWA, DATA FROM DASH_T WHERE ID < 0", {}, head3 + "[]}"},
        {"numeric, blobs, big and small integers",
         "SELECT KWOTA, B, M, DUZE, S FROM DASH_T ORDER BY ID",
         {},
         "{\"columns\":[{\"name\":\"KWOTA\",\"type\":\"number\"},{\"name\":\"B\",\"type\":\"binary\"},{\"name\":"
         "\"M\",\"type\":\"text\"},{\"name\":\"DUZE\",\"type\":\"number\"},{\"name\":\"S\",\"type\":\"number\"}],"
         "\"rows\":[[12.5,null,\"opis\",-9000000000,-3],[null,null,null,null,null]]}"},
        {"end of day for _DO",
         "SELECT CAST(:DATA_DO AS TIMESTAMP) AS D FROM RDB$DATABASE",
         {{"data_do", " 2025-03-31 "}},
         "{\"columns\":[{\"name\":\"D\",\"type\":\"date\"}],\"rows\":[[\"2025-03-31 23:59:59\"]]}"},
        {"end of day for _DO1",
         "SELECT CAST(:OKRES_DO1 AS TIMESTAMP) AS D FROM RDB$DATABASE",
         {{"OKRES_DO1", "2025-03-31"}},
         "{\"columns\":[{\"name\":\"D\",\"type\":\"date\"}],\"rows\":[[\"2025-03-31 23:59:59\"]]}"},
        {"midnight for _OD",
         "SELECT CAST(:DATA_OD AS TIMESTAMP) AS D FROM RDB$DATABASE",
         {{"DATA_OD", "2025-03-31"}},
         "{\"columns\":[{\"name\":\"D\",\"type\":\"date\"}],\"rows\":[[\"2025-03-31\"]]}"},
        {"a given time stays",
         "SELECT CAST(:DATA_DO AS TIMESTAMP) AS D FROM RDB$DATABASE",
         {{"DATA_DO", "2025-03-31 10:00"}},
         "{\"columns\":[{\"name\":\"D\",\"type\":\"date\"}],\"rows\":[[\"2025-03-31 10:00:00\"]]}"},
        {"empty value is NULL",
         "SELECT CAST(:DATA_DO AS TIMESTAMP) AS D FROM RDB$DATABASE",
         {{"DATA_DO", "  "}},
         "{\"columns\":[{\"name\":\"D\",\"type\":\"date\"}],\"rows\":[[null]]}"},
        {"text trimmed",
         "SELECT ID FROM DASH_T WHERE NAZWA = :N",
         {{"N", "  Alfa "}},
         "{\"columns\":[{\"name\":\"ID\",\"type\":\"number\"}],\"rows\":[[1]]}"},
        {"STATUS block dropped when blank",
         "SELECT COUNT(*) AS N FROM DASH_T WHERE 1=1 /*IF STATUS*/ AND ID = :STATUS /*END*/",
         {{"STATUS", " "}},
         "{\"columns\":[{\"name\":\"N\",\"type\":\"number\"}],\"rows\":[[2]]}"},
        {"STATUS block kept for 0",
         "SELECT COUNT(*) AS N FROM DASH_T WHERE 1=1 /*IF STATUS*/ AND ID = :STATUS /*END*/",
         {{"STATUS", "0"}},
         "{\"columns\":[{\"name\":\"N\",\"type\":\"number\"}],\"rows\":[[0]]}"},
    };
    // The durations differ from run to run, so just their shape is checked. The match covers the
    // full string, so a fourth part or another order than sql, fetch, json fails.
    const std::regex timing("sql;dur=[0-9]+, fetch;dur=[0-9]+, json;dur=[0-9]+");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A failed run does not throw. The error is therefore compared first, so that a wrong JSON
        // text is reported together with the database's message that explains it.
        SourceRun run = RunSourceSql(c.sql, c.params, nullptr);
        EXPECT_EQ("", run.error);
        EXPECT_EQ(c.json, run.json);
        EXPECT_TRUE(std::regex_match(run.timing, timing)) << run.timing;
    }
}

// A failed run must leave both json and timing empty, so that a caller can tell it by the error
// text alone and never meets half a result.
TEST_F(DashboardSql, ErrorsBecomeTheErrorText) {
    struct Case {
        const char* name;
        const char* sql;
        SqlParams params;
        std::string error;  // UTF-8; a prefix for the database's own messages
    };
    // The first case is refused because a date parameter is read year first, so 31.03.2025 does
    // not get as far as the database. The second fails on the block markers in the SQL text, and
    // the third fails in Firebird itself.
    const Case kCases[] = {
        {"date in Polish form",
         "SELECT CAST(:DATA_DO AS TIMESTAMP) AS D FROM RDB$DATABASE",
         {{"DATA_DO", "31.03.2025"}},
         "Parametr :DATA_DO – niepoprawna data „31.03.2025” (oczekiwano RRRR-MM-DD)."},
        {"unclosed block", "SELECT 1 FROM RDB$DATABASE /*IF X*/", {}, "Brak /*END*/ dla /*IF X*/ w SQL."},
        {"bad SQL", "SELECT NOPE FROM DASH_T", {}, "Dynamic SQL Error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SourceRun run = RunSourceSql(c.sql, c.params, nullptr);
        EXPECT_EQ("", run.json);
        EXPECT_EQ("", run.timing);
        // The text is converted before it is cut, since the length is counted in UTF-8 bytes: the
        // dash in the first message takes three bytes there but one in Windows-1250. Cutting to
        // the expected length leaves out the details that Firebird adds after its first words.
        EXPECT_EQ(c.error, Win1250ToUtf8(run.error).substr(0, c.error.size())) << run.error;
    }
    // A thread without a registered connection, as the Pascal-script task runs.
    SourceRun unregistered;
    // The registration made for the test's own thread does not reach this new one. Joining at once
    // keeps the captured reference valid and makes sure the result is written before it is read
    // below.
    std::thread([&] { unregistered = RunSourceSql("SELECT 1 FROM RDB$DATABASE", {}, nullptr); }).join();
    EXPECT_EQ("Brak połączenia z bazą dla wątku obsługi pulpitu.", Win1250ToUtf8(unregistered.error));
}

// The CRM's database is dialect 1, which has no TIME type and whose DATE is a timestamp: a
// dialect-3 database of the test's own shows a TIME column typed "text" and a DATE parameter
// bound at midnight (the end-of-day rule is for timestamps only).
TEST_F(DashboardSql, Dialect3TimeColumnsAreTextAndDatesStayWhole) {
    const std::string path = testing::UniquePath("dash-dialect3");
    db::Database d3(path);
    d3.Params().user_name = "SYSDBA";
    // The dialect has to be chosen before CreateDatabase, because Firebird gives a new database
    // the dialect it is created under. Set later, it would leave T3 without its TIME column.
    d3.SetSqlDialect(3);
    db::CreateOptions options;
    options.forced_writes = false;
    d3.CreateDatabase(options);
    // The destructor drops the database on every way out of the test, also when an exception
    // leaves it. The guard is declared after d3, so it is destroyed first and still finds a live
    // object behind its reference.
    struct Drop {
        db::Database& db;
        ~Drop() { db.DropDatabase(); }
    } drop{d3};
    ExecSql(d3, "CREATE TABLE T3 (ID INTEGER, GODZ TIME, DZIEN DATE, CHWILA TIMESTAMP)");
    ExecSql(d3, "INSERT INTO T3 VALUES (1, '08:30:15', '2025-03-04', '2025-03-04 08:30:15')");
    ExecSql(d3, "INSERT INTO T3 VALUES (2, NULL, NULL, NULL)");
    // RunSourceSql takes no database argument, so this registration is what sends the cases below
    // to d3 instead of the suite's database.
    IBThreadDB_Register(&d3);
    struct Case {
        const char* name;
        const char* sql;
        SqlParams params;
        std::string json;
    };
    // The last case shows the end-of-day rule at work: CHWILA is 08:30:15 on 2025-03-04, so a
    // bound at midnight would count 0 rows, and 23:59:59 counts 1. The second row has NULL there
    // and does not satisfy the comparison.
    const Case kCases[] = {
        {"time, date and timestamp columns",
         "SELECT GODZ, DZIEN, CHWILA FROM T3 ORDER BY ID",
         {},
         "{\"columns\":[{\"name\":\"GODZ\",\"type\":\"text\"},{\"name\":\"DZIEN\",\"type\":\"date\"},"
         "{\"name\":\"CHWILA\",\"type\":\"date\"}],\"rows\":[[\"08:30:15\",\"2025-03-04\","
         "\"2025-03-04 08:30:15\"],[null,null,null]]}"},
        {"a DATE parameter ending in _DO stays at midnight",
         "SELECT CAST(:DATA_DO AS DATE) AS D FROM RDB$DATABASE",
         {{"DATA_DO", "2025-03-04"}},
         "{\"columns\":[{\"name\":\"D\",\"type\":\"date\"}],\"rows\":[[\"2025-03-04\"]]}"},
        {"a TIMESTAMP parameter ending in _DO takes the whole day",
         "SELECT COUNT(*) AS N FROM T3 WHERE CHWILA <= :DATA_DO",
         {{"DATA_DO", "2025-03-04"}},
         "{\"columns\":[{\"name\":\"N\",\"type\":\"number\"}],\"rows\":[[1]]}"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SourceRun run = RunSourceSql(c.sql, c.params, nullptr);
        EXPECT_EQ("", run.error);
        EXPECT_EQ(c.json, run.json);
    }
    // d3 is a local object, so the thread must not keep pointing at it after the test. Without
    // this line a later test on the same thread would run its SQL through a destroyed database.
    IBThreadDB_Register(db_);
}

// Option lists read with every parameter NULL; tabs shown by the rights of the dashboard's operator.
TEST_F(DashboardSql, OptionListsAndRights) {
    script::Engine e;
    e.RegisterModules();
    // RunScript returns what the script printed, with run-time errors in the same text, so ""
    // means it ran through silently. With :TYP NULL the COALESCE gives -1 and ID <> -1 keeps both
    // rows. The IF TYP block has to be dropped as well, since its AND 1=0 would empty the list.
    ASSERT_EQ("", RunScript(e,
                            "var D: TDashboard; T: TDashboardTab; begin D := Dashboard('Opcje'); D.SetOperator(7);"
                            " D.AddSourceSQL('lista', 'SELECT ID, NAZWA FROM DASH_T WHERE ID <> "
                            "COALESCE(CAST(:TYP AS INTEGER), -1) /*IF TYP*/ AND 1=0 /*END*/ ORDER BY ID');"
                            " D.AddSourceSQL('nazwy', 'SELECT ID FROM DASH_T ORDER BY ID');"
                            " D.AddFilter(fkSelect, 'a').SetOptionsFrom('lista');"
                            " D.AddFilter(fkSelect, 'b').SetOptionsFrom('nazwy');"
                            " D.AddFilter(fkSelect, 'c').SetOptionsFrom('lista', 'NAZWA', 'ID');"
                            " T := D.AddTab('Widoczna'); T.SetRight('k1'); T.AddKpi('K').SetFixedValue(1);"
                            " D.AddTab('Ukryta').SetRight('zz'); end."));
    auto& module = ModuleOf(e);
    TDashboard& d = *module.Dashboards().front();
    // This step runs the option sources and has to come before WriteDefinitionJson, which puts the
    // lists it loaded into the JSON.
    PrepareDashboardBuild(d);
    const std::string json = WriteDefinitionJson(d);
    // Without column names the first column is the value and the second the label. The NULL name
    // in row 2 becomes an empty label, not the word null.
    EXPECT_NE(std::string::npos,
              json.find("{\"key\":\"a\",\"type\":\"select\",\"options\":[[\"1\",\"Alfa\"],[\"2\",\"\"]]"))
        << json;
    // A source with a single column serves as both value and label, hence the doubled "1" and "2".
    EXPECT_NE(std::string::npos,
              json.find("{\"key\":\"b\",\"type\":\"select\",\"options\":[[\"1\",\"1\"],[\"2\",\"2\"]]"))
        << json;
    // Named columns turn the pair round: NAZWA is now the value and ID the label, so row 2 has an
    // empty value.
    EXPECT_NE(std::string::npos,
              json.find("{\"key\":\"c\",\"type\":\"select\",\"options\":[[\"Alfa\",\"1\"],[\"\",\"2\"]]"))
        << json;
    // Operator 7 holds k1 through group 3, so the first tab stays. The right zz is in neither the
    // group's list nor the operator's own, and that tab is left out altogether, title included.
    EXPECT_NE(std::string::npos, json.find("\"tabs\":[{\"title\":\"Widoczna\""));
    EXPECT_EQ(std::string::npos, json.find("Ukryta"));
    // The second build reuses the lists.
    PrepareDashboardBuild(d);
    // Were the lists appended to on a repeated build, filter b would show four pairs instead of
    // two and the texts would differ.
    EXPECT_EQ(json, WriteDefinitionJson(d));

    // A source that fails names the filter and the source.
    script::Engine f;
    f.RegisterModules();
    // The script itself succeeds although the SQL names an unknown column, because adding a source
    // does not run it. The error appears in PrepareDashboardBuild below.
    ASSERT_EQ("", RunScript(f,
                            "var D: TDashboard; begin D := Dashboard('X'); D.AddSourceSQL('zla', 'SELECT NOPE FROM "
                            "DASH_T'); D.AddFilter(fkSelect, 'a').SetOptionsFrom('zla'); D.AddTab('T'); end."));
    auto& bad = ModuleOf(f);
    try {
        PrepareDashboardBuild(*bad.Dashboards().front());
        FAIL() << "no error";
    } catch (const Exception& ex) {
        const std::string expected = "Filtr „a”, źródło „zla”: Dynamic SQL Error";
        EXPECT_EQ(expected, Win1250ToUtf8(ex.Message()).substr(0, expected.size()));
    }
    // The flag stays false after a failure, so an interrupted load does not pass for a finished
    // one.
    EXPECT_FALSE(bad.Dashboards().front()->options_loaded);
}

// The expected clauses come from SQLPrivileges directly, and the script functions have to print
// the same text, so the two routes cannot drift apart.
TEST_F(DashboardSql, PermissionGlobalsFollowTheRowRules) {
    IKontekstOperatoraPtr seven = UtworzKontekstOperatora(7);
    IKontekstOperatoraPtr nobody = UtworzKontekstOperatora(-1);
    const std::string contractor = "(" + std::string(SQLPrivileges::Where(25, *seven, "KH", 0)) + ")";
    const std::string contractor_nobody = "(" + std::string(SQLPrivileges::Where(25, *nobody, "KH", 0)) + ")";
    // The literal anchors the comparison: without it the test would still pass if SQLPrivileges
    // and the script functions were wrong in the same way. The outer parentheses are what the
    // script functions put round a clause.
    ASSERT_EQ("((KH.IDMANAGERA = 7 OR KH.IDMANAGERA <= 0))", contractor);
    ASSERT_EQ("", std::string(SQLPrivileges::Where(24, *seven, "X", 0)));  // k6: no restriction
    const std::string joins = SQLPrivileges::WhereJoins(4, *seven, "FH", 0, "");

    script::Engine e;
    e.RegisterModules();
    const std::string out =
        RunScript(e,
                  "var D: TDashboard; begin"
                  " WriteLn(PermissionWhere(25, 'KH', prRegister, 7));"
                  " WriteLn(PermissionWhere(24, 'X', prRegister, 7));"
                  " WriteLn(PermissionWhere(25, 'KH'));"
                  " WriteLn(PermissionWhere(25, 'KH', 0, -4));"
                  " WriteLn('[' + PermissionJoins(4, 'FH', '', 0, 7) + ']');"
                  " D := Dashboard('P'); WriteLn(D.OperatorId); D.SetOperator(7); WriteLn(D.OperatorId);"
                  " WriteLn(D.PermissionWhere(25, 'KH')); WriteLn('[' + D.PermissionJoins(4, 'FH') + ']');"
                  " WriteLn(PermissionWhere(99, 'X', 0, 7)); end.");
    // An unrestricted table prints (1=1), so the result can still follow an AND. A call without an
    // operator and one with -4 both give the clause of operator -1. The dashboard's own functions
    // use -1 until SetOperator(7). Table 99 has no rule, so the script ends there with an error
    // after RUN:.
    EXPECT_EQ(contractor + "\n(1=1)\n" + contractor_nobody + "\n" + contractor_nobody + "\n[" + joins + "]\n-1\n7\n" +
                  contractor + "\n[" + joins + "]\nRUN: " +
                  Win1250ToUtf8("SQLPrivileges.Where: brak zdefiniowanej reguły uprawnień dla tabeli o Id=99."_w),
              out);
}

}  // namespace
}  // namespace orvix::dashboards
