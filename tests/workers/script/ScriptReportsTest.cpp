// A script task (type 7) that keeps one TIBQuery for its reports, as administrators write them: each
// report gives the query new SQL and opens it, and every report has its rows in the run's info.
#include <string>

#include "platform/rtl/Win1250.h"
#include "service/module/TaskTypes.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/TaskModules.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

class ScriptTaskReports : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterTaskModules();
    }
};

// The script never closes the query between reports. Report reads from the current row until Eof
// and leaves Q there, so each later report depends on the new SQL and reopening to get rows. The
// last one changes the SQL by Clear and Add and opens through Active instead of Open.
TEST_F(ScriptTaskReports, EveryReportOfAReusedQueryHasItsRows) {
    // The ids fix the order of the first report, which sorts by ID and not by name.
    Sql(std::string("INSERT INTO TOWARY (ID, NAZWA) VALUES (1, 'Śruba')"_w));
    Sql(std::string("INSERT INTO TOWARY (ID, NAZWA) VALUES (2, 'Nakrętka')"_w));
    const std::string script =
        "var DB: TIBDatabase; T: TIBTransaction; Q: TIBQuery; Info: String;\n"
        "function Report(const Title: String): String;\n"
        "begin\n"
        "  Result := Title + ':';\n"
        "  while not Q.Eof do begin Result := Result + ' ' + Q.Fields[0].AsString; Q.Next; end;\n"
        "end;\n"
        "begin\n"
        "  DB := TIBDatabase.Create(nil); DB.LoginPrompt := False;\n"
        "  T := TIBTransaction.Create(nil); T.DefaultDatabase := DB;\n"
        "  Q := TIBQuery.Create(nil); Q.Database := DB; Q.Transaction := T;\n"
        "  Q.SQL.Text := 'SELECT NAZWA FROM TOWARY ORDER BY ID'; Q.Open;\n"
        "  Info := Report('towary');\n"
        "  Q.SQL.Text := 'SELECT NAZWA FROM ZWZADANIA WHERE ID = 1'; Q.Open;\n"
        "  Info := Info + '; ' + Report('zadania');\n"
        "  Q.SQL.Clear; Q.SQL.Add('SELECT COUNT(*) FROM TOWARY'); Q.Active := True;\n"
        "  WORKER_INFO := Info + '; ' + Report('liczba');\n"
        "end.";
    // The second report reads this very row: ID 1 gives the name Raporty.
    InsertTask({.id = 1, .typ = kTypSkryptPascal, .name = "Raporty", .parameters = script});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // The run is started by a database event, which would be missed if posted before the scheduler
    // listens for it.
    ASSERT_TRUE(WaitEventsArmed());
    PostEvent("RUN_ZWZADANIE_1");
    const std::string success = "Zakończono powodzeniem ["_w.data();
    ASSERT_TRUE(WaitLogRow(1, success)) << Win1250ToUtf8(FindLogRow(1, "").infoful);
    EXPECT_TRUE(WaitEnded(1));
    // Report puts a space before each value, so two rows give "towary: Śruba Nakrętka"; a query
    // left at Eof would give a bare "zadania:".
    EXPECT_EQ(std::string("towary: Śruba Nakrętka; zadania: Raporty; liczba: 2"_w), FindLogRow(1, success).infoful);
}

}  // namespace
