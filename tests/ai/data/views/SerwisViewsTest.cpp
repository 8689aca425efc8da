#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewSerwis.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class SerwisViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        // A and B hold the three registers' rights, C none.
        auto database = SuiteFile().Connect();
        ExecSql(
            *database,
            "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || 'se1,se5,se10,' WHERE ID IN (101, 102)");
    }

    // The query run again when the database's day changed meanwhile (a run across midnight).
    std::string OnOneDay(const std::vector<std::string>& updates, const std::string& view, const std::string& json) {
        TestContext admin(104, {"*"});
        std::string line;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string today = DatabaseToday();
            for (const std::string& sql : updates) Exec(sql);
            line = QueryLine(view, admin, json);
            if (today == DatabaseToday()) break;
        }
        return line;
    }
};

TEST_F(SerwisViews, OnlyTheRegistersRightsGate) {
    // No row rules: whoever holds the right sees every row. A device whose goods (38972) or whose
    // installation's payer (38973) do not exist is not listed; its installation 38952 is.
    ExpectRowRules({
        {"instalacje", 101, "38951,38952"},
        {"instalacje", 102, "38951,38952"},
        {"instalacje", 103, "no access"},
        {"instalacje", 104, "38951,38952"},
        {"urzadzenia", 101, "38971,38974"},
        {"urzadzenia", 102, "38971,38974"},
        {"urzadzenia", 103, "no access"},
        {"urzadzenia", 104, "38971,38974"},
        {"przeglady", 101, "38981,38982,38983"},
        {"przeglady", 102, "38981,38982,38983"},
        {"przeglady", 103, "no access"},
        {"przeglady", 104, "38981,38982,38983"},
    });
    struct Case {
        std::vector<std::string> rights;
        const char* instalacje;
        const char* urzadzenia;
        const char* przeglady;
    };
    const Case cases[] = {
        {{"se1"}, "38951,38952", "no access", "no access"},
        {{"se5"}, "no access", "38971,38974", "no access"},
        {{"se10"}, "no access", "no access", "38981,38982,38983"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights[0]);
        TestContext context(103, c.rights);
        EXPECT_EQ(c.instalacje, Visible("instalacje", context));
        EXPECT_EQ(c.urzadzenia, Visible("urzadzenia", context));
        EXPECT_EQ(c.przeglady, Visible("przeglady", context));
    }
}

TEST_F(SerwisViews, ColumnRightsOfTheLastServiceAndTheDeviceCount) {
    const std::string json = R"({"columns":["ID","OSTATNIPRZEGLAD","LICZBAURZADZEN"],"sort":[{"column":"ID"}]})";
    TestContext both(103, {"se1", "se5", "se10"});
    EXPECT_EQ("ID=38951; OSTATNIPRZEGLAD=10.02.2025 10:00:00; LICZBAURZADZEN=3 ID=38952; LICZBAURZADZEN=1",
              QueryLine("instalacje", both, json));
    for (const std::vector<std::string>& rights :
         {std::vector<std::string>{"se1", "se5"}, std::vector<std::string>{"se1", "se10"}}) {
        TestContext context(103, rights);
        std::vector<std::string> rows = Query("instalacje", context, json);
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(0u, rows[0].find("error: ")) << rows[0];
    }
    TestContext devices(103, {"se5"}), with_services(103, {"se5", "se10"});
    const std::string last =
        R"({"columns":["ID","OSTATNIPRZEGLAD"],"filters":[{"column":"ID","op":"eq","values":["38971"]}]})";
    EXPECT_EQ(0u, QueryLine("urzadzenia", devices, last).find("error: "));
    // The last service of the device, also of its earlier data.
    EXPECT_EQ("ID=38971; OSTATNIPRZEGLAD=10.02.2025 10:00:00", QueryLine("urzadzenia", with_services, last));
}

TEST_F(SerwisViews, DaysToTheInspection) {
    EXPECT_EQ(
        "(CASE WHEN U.TERMINPRZEGLADU >= '1901-01-01' THEN CAST(U.TERMINPRZEGLADU - CAST('TODAY' AS TIMESTAMP) "
        "AS INTEGER) END)",
        AIDataDaysToDateSQL("U.TERMINPRZEGLADU"));
    const std::string json = R"({"columns":["ID","DNIDOTERMINU"],"sort":[{"column":"ID"}]})";
    EXPECT_EQ("ID=38951; DNIDOTERMINU=0 ID=38952; DNIDOTERMINU=-1",
              OnOneDay({"UPDATE INSTALACJE SET TERMINPRZEGLADU = 'TODAY' WHERE ID = 38951",
                        "UPDATE INSTALACJE SET TERMINPRZEGLADU = 'YESTERDAY' WHERE ID = 38952"},
                       "instalacje", json));
    EXPECT_EQ("ID=38951 ID=38952", OnOneDay({"UPDATE INSTALACJE SET TERMINPRZEGLADU = '1899-12-30' WHERE ID = 38951",
                                             "UPDATE INSTALACJE SET TERMINPRZEGLADU = NULL WHERE ID = 38952"},
                                            "instalacje", json));
    // Devices due for inspection in the next 30 days.
    EXPECT_EQ("ID=38971; NAZWA=KOCIOŁ 1; DNIDOTERMINU=10",
              OnOneDay({"UPDATE URZADZENIA SET TERMINPRZEGLADU = CAST('TODAY' AS TIMESTAMP) + 10 WHERE ID = 38961",
                        "UPDATE URZADZENIA SET TERMINPRZEGLADU = CAST('TODAY' AS TIMESTAMP) + 45 WHERE ID = 38964"},
                       "urzadzenia",
                       R"({"columns":["ID","NAZWA","DNIDOTERMINU"],"filters":[)"
                       R"({"column":"DNIDOTERMINU","op":"gte","values":["0"]},)"
                       R"({"column":"DNIDOTERMINU","op":"lte","values":["30"]},)"
                       R"({"column":"ARC","op":"eq","values":["0"]}]})"));
}

TEST_F(SerwisViews, ServicesOfTheInstallationAndOfEarlierData) {
    TestContext admin(104, {"*"});
    EXPECT_EQ((std::vector<std::string>{
                  "ID=38981; OKRESOWY=1; DOTYCZYURZADZENIA=0; AKTUALNE=1; CZASGODZIN=1,5; LINK=orvix://63/38981; "
                  "TYPSERWISU=PRZEGLĄD",
                  "ID=38982; OKRESOWY=0; DOTYCZYURZADZENIA=1; AKTUALNE=1; CZASGODZIN=0,5; LINK=orvix://63/38982; "
                  "TYPSERWISU=NAPRAWA",
                  "ID=38983; OKRESOWY=1; DOTYCZYURZADZENIA=1; AKTUALNE=0; CZASGODZIN=1; LINK=orvix://63/38983; "
                  "TYPSERWISU=PRZEGLĄD",
              }),
              Query("przeglady", admin,
                    R"({"columns":["ID","OKRESOWY","DOTYCZYURZADZENIA","AKTUALNE","CZASGODZIN","LINK"],)"
                    R"("sort":[{"column":"ID"}]})"));
}

TEST_F(SerwisViews, ContractorInAnyRole) {
    TestContext admin(104, {"*"});
    struct Case {
        const char* id;
        const char* rows;
    };
    // ALFA pays for 38951, BETA receives it, DELTA is linked to 38952.
    const Case cases[] = {{"1", "ID=38951"}, {"2", "ID=38951"}, {"4", "ID=38952"}, {"5", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.rows, QueryLine("instalacje", admin,
                                    std::string(R"({"columns":["ID"],"filters":[{"column":"IDKONTRAHENTADOWOLNEGO",)"
                                                R"("op":"eq","values":[")") +
                                        c.id + R"("]}]})"));
    }
    for (const char* json :
         {R"({"columns":["ID"],"filters":[{"column":"IDKONTRAHENTADOWOLNEGO","op":"in","values":["1","4"]}]})",
          R"({"columns":["ID","IDKONTRAHENTADOWOLNEGO"]})"}) {
        SCOPED_TRACE(json);
        std::vector<std::string> rows = Query("instalacje", admin, json);
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(0u, rows[0].find("error: ")) << rows[0];
    }
    // The devices of DELTA's installation are not listed (its payer does not exist).
    EXPECT_EQ(
        "",
        QueryLine("urzadzenia", admin,
                  R"({"columns":["ID"],"filters":[{"column":"IDKONTRAHENTADOWOLNEGO","op":"eq","values":["4"]}]})"));
}

TEST_F(SerwisViews, LabelsOfTheInstallation) {
    const std::string base = "Data badania TUV urządzenia. Puste = nie wpisano.";
    struct Case {
        const char* label;  // nullptr: the default
        std::string description;
    };
    const Case cases[] = {
        {nullptr, "W programie: \"TUV\" - tak nazywaj to pole w odpowiedzi. " + base},
        {"Badanie UDT", "W programie: \"Badanie UDT\" - tak nazywaj to pole w odpowiedzi. " + base},
        {"  ", base + " W tej instalacji to pole jest wyłączone (ukryte w programie) - zwykle puste."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label == nullptr ? "default" : c.label);
        catalogue = FreshCatalogue();
        std::map<std::string, std::string> params;
        if (c.label != nullptr) params["C_KNF_SERWIS_TUV_LBL"] = c.label;
        TestContext admin(104, {"*"}, {}, {}, params);
        TAIDataView& view = *catalogue->FindView("urzadzenia");
        view.EnsurePrepared(admin);
        EXPECT_EQ(Utf8ToWin1250(c.description), view.FindColumn("TUV")->description);
        EXPECT_EQ("TUV", view.FindColumn("TUV")->caption);
    }
    TestContext admin(104, {"*"});
    try {
        UstawOpisSerwisu(*catalogue->FindView("urzadzenia"), admin, "BRAK", "C_KNF_SERWIS_TUV_LBL");
        ADD_FAILURE() << "no exception";
    } catch (const EAIDataView& e) {
        EXPECT_EQ("UstawOpisSerwisu: widok \"urzadzenia\" nie ma kolumny \"BRAK\".", std::string(e.Message()));
    }
}

}  // namespace
}  // namespace orvix::testing
