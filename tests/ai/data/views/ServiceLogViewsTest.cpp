// The service's task views read what the service itself writes: an SQL task run through the
// scheduler (RUN_ZWZADANIE_<id>) shows in zwlog with its result and in zwzadania with its last run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataExec.h"
#include "ai/data/AIDataQuery.h"
#include "ai/data/AIDataViewHelpers.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/TestViews.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/DataModuleSQL.h"

namespace orvix::testing {
namespace {

class ServiceLogViews : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterDataModuleSQL();
        catalogue.SetGlobalPrepareProc(AIDataPrepareNames);
        TAIDataCatalogueState state;
        EnsureViewsRegistered(catalogue, AIDataViewUnits(), state);
    }

    // The rows of the view for the columns, filtered by one column equal to a value; "KEY=value"
    // items joined with "; " as the data tools give them, rows joined with " ".
    std::string Rows(const std::string& code, const std::vector<std::string>& columns, const std::string& key,
                     const std::string& value) {
        TAIDataView* view = catalogue.FindView(code);
        TestContext admin(104, {"*"});
        TStringList list;
        for (const std::string& column : columns) list.Add(column);
        std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
        std::vector<TAIDataAggItem> aggregates;
        std::vector<TAIDataHavingItem> having;
        std::vector<TAIDataSortItem> sort;
        AnsiString error;
        std::unique_ptr<TlkJSONbase> tree = TlkJSON::ParseJsonUtf8(R"({"filters":[{"column":")" + key +
                                                                   R"(","op":"eq","values":[")" + value + R"("]}]})");
        EXPECT_TRUE(AIDataReadFilters(static_cast<const TlkJSONobject*>(tree.get()), filters, error));
        IBThreadDB_Register(conn_.get());
        auto compiled = view->CompileQuery(list, filters, sort, 100, 0, admin, error, "", aggregates, having, "");
        std::vector<TStringList> rows;
        bool ok = compiled && AIDataExecQuery(*compiled, rows, error);
        IBThreadDB_Unregister();
        if (!ok) return "error: " + Win1250ToUtf8(error);
        std::string out;
        for (const TStringList& row : rows) {
            std::string text;
            for (int i = 0; i < row.Count(); ++i) text += (i > 0 ? "; " : "") + Win1250ToUtf8(row[i]);
            out += (out.empty() ? "" : " ") + text;
        }
        return out;
    }

    TAIDataViewRegistry catalogue;
};

TEST_F(ServiceLogViews, AnSQLTaskRunThroughTheScheduler) {
    InsertTask(
        {.id = 5, .typ = kTypZapytanieSQL, .name = "Demo SQL", .parameters = "SELECT COUNT(*) FROM RDB$DATABASE;"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    PostEvent("RUN_ZWZADANIE_5");
    ASSERT_TRUE(WaitLogRow(5, std::string("Zakończono powodzeniem ["_w)));
    ASSERT_TRUE(WaitEnded(5));

    // The run's closing entry, classified from its message; the service's own entries name no task.
    EXPECT_EQ("WYNIK=OK; TABAZA=1; ZADANIE=Demo SQL; ZADANIETYP=5",
              Rows("zwlog", {"WYNIK", "TABAZA", "ZADANIE", "ZADANIETYP"}, "WYNIK", "OK"));
    std::string service = Rows("zwlog", {"IDZADANIA", "ZADANIE"}, "IDZADANIA", "0");
    EXPECT_EQ(std::string::npos, service.find("ZADANIE=")) << service;
    // The task's last run.
    EXPECT_EQ("NAZWA=Demo SQL; TYP=5; OSTATNIWYNIK=OK; STATUS=0",
              Rows("zwzadania", {"NAZWA", "TYP", "OSTATNIWYNIK", "STATUS"}, "ID", "5"));
    std::string ended = Rows("zwzadania", {"OSTATNIKONIEC"}, "ID", "5");
    EXPECT_EQ(0u, ended.find("OSTATNIKONIEC=")) << ended;
}

}  // namespace
}  // namespace orvix::testing
