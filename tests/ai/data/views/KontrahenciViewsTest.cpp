#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/data/AIDataView.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class KontrahenciViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        // A contact of a contractor that does not exist; goods assigned to contractors 1 (twice,
        // one deleted), 2 and the deleted 5.
        ExecSql(*database, "INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, IMIE, NAZWISKO) VALUES (143, 99, 'Bez', 'Firmy')");
        ExecSql(*database,
                "UPDATE KONTRAHENT SET SPZ_NETTO = 1500.5, LIMITWARTOSC = 2000, ZAK_NETTO = 10, "
                "UWAGI = '" +
                    std::string(5000, 'u') + "' WHERE ID = 1");
        for (const char* row :
             {"(300, 1, 123, 9.5, 0)", "(301, 1, 124, 4, 1)", "(302, 2, 123, 11, 0)", "(303, 5, 124, 3, 0)"})
            ExecSql(*database, std::string("INSERT INTO KONTRAHENTTOWARY (ID, IDKONTRAHENTA, IDTOWARU, CENAK, "
                                           "USUNIETY) VALUES ") +
                                   row);
    }
};

TEST_F(KontrahenciViews, RowRulesOfTheSeededOperators) {
    // A leads contractor 1 and manages B (2); C leads 3 and 5 (deleted); 4 has no guardian. Contact
    // 142 belongs to the deleted 5, 143 to no contractor: nobody sees them.
    ExpectRowRules({
        {"kontakty", 101, "140,141"},
        {"kontakty", 102, ""},
        {"kontakty", 103, "141"},
        {"kontakty", 104, "140,141"},
        {"kontrahenci", 101, "1,2,3,4"},
        {"kontrahenci", 102, "2,4"},
        {"kontrahenci", 103, "3,4"},
        {"kontrahenci", 104, "1,2,3,4"},
        {"kontrahenttowary", 101, "300,302"},
        {"kontrahenttowary", 102, "302"},
        {"kontrahenttowary", 103, ""},
        {"kontrahenttowary", 104, "300,302"},
    });
}

TEST_F(KontrahenciViews, RightsThatLiftOrNarrowTheRowRule) {
    struct Case {
        const char* name;
        const char* view;
        std::vector<std::string> rights;
        std::map<std::string, std::string> params;
        const char* ids;
    };
    const Case cases[] = {
        {"k6: every contact of an existing contractor", "kontakty", {"k6"}, {}, "140,141"},
        {"k2 without a configured condition: every contractor", "kontrahenci", {"k2"}, {}, "1,2,3,4"},
        {"k2 with the configured condition only",
         "kontrahenci",
         {"k2"},
         {{"C_KNF_KONTRAH_SQL", "KH.IDMIASTO = 510"}},
         "1,4"},
        {"without k24 the goods of contractors are closed", "kontrahenttowary", {}, {}, "no access"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestContext context(103, c.rights, {}, {}, c.params);
        EXPECT_EQ(c.ids, Visible(c.view, context));
    }
}

TEST_F(KontrahenciViews, SalesColumnsNeedK20) {
    TestContext with(101, {"k20"}), without(101, {});
    for (const char* key : {"LIMITWARTOSC", "SPZNETTO", "SPZNIEROZLICZONEBRUTTO", "SPZPRZETERMINOWANEBRUTTO",
                            "SPZPRZETERMINOWANEMINDATA", "SPZPRZETERMINOWANEILOSC", "ZAK_NETTO"}) {
        SCOPED_TRACE(key);
        const std::string select = std::string("{\"columns\":[\"ID\",\"") + key +
                                   "\"],\"filters\":[{\"column\":\"ID\","
                                   "\"op\":\"eq\",\"values\":[\"1\"]}]}";
        const std::string filter = std::string("{\"columns\":[\"ID\"],\"filters\":[{\"column\":\"") + key +
                                   "\",\"op\":\"gte\",\"values\":[\"0\"]}]}";
        EXPECT_EQ(1u, Query("kontrahenci", with, select).size());
        EXPECT_EQ(0u, Query("kontrahenci", with, select)[0].find("ID=1"));
        for (const std::string& query : {select, filter}) {
            std::vector<std::string> rows = Query("kontrahenci", without, query);
            ASSERT_EQ(1u, rows.size());
            EXPECT_EQ(0u, rows[0].find("error: ")) << rows[0];
        }
    }
}

TEST_F(KontrahenciViews, OldKeysAndTheNameColumn) {
    TestContext admin(104, {"*"});
    // The old key reads the renamed column.
    EXPECT_EQ(std::vector<std::string>{"ID=1; SPZNETTO=1500,5"},
              Query("kontrahenci", admin,
                    R"({"columns":["ID","SPZ_NETTO"],"filters":[{"column":"ID","op":"eq","values":["1"]}]})"));
    // KONTRAHENT is the presentation-form name column here, not the catalogue's short-name alias.
    EXPECT_EQ(
        std::vector<std::string>{"KONTRAHENT=ALFA SPÓŁKA Z O.O.; KONTRAHENTSKROTNAZWY=ALFA"},
        Query(
            "kontrahenttowary", admin,
            R"({"columns":["KONTRAHENT","KONTRAHENTSKROTNAZWY"],"filters":[{"column":"ID","op":"eq","values":["300"]}]})"));
    // The goods link opens the assignment (type 100).
    EXPECT_EQ(std::vector<std::string>{"LINK=orvix://100/302; TOWARNAZWA=Śruba M8"},
              Query("kontrahenttowary", admin,
                    R"({"columns":["LINK"],"filters":[{"column":"IDKONTRAHENTA","op":"eq","values":["2"]}]})"));
}

TEST_F(KontrahenciViews, NotesAreCutToTheConfiguredLength) {
    struct Case {
        const char* setting;
        size_t length;
    };
    const Case cases[] = {{"20", 50}, {"10000", 4000}, {"700", 700}, {"abc", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        catalogue = FreshCatalogue();
        TestContext context(104, {"*"}, {}, {}, {{"C_KNF_AI_DATA_TEKST_MAX", c.setting}});
        std::vector<std::string> rows = Query(
            "kontrahenci", context, R"({"columns":["UWAGI"],"filters":[{"column":"ID","op":"eq","values":["1"]}]})");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ("UWAGI=" + std::string(c.length, 'u'), rows[0]);
    }
}

TEST_F(KontrahenciViews, SearchAcrossContractorsAndTheirGoods) {
    TestContext admin(104, {"*"});
    // The search column joins the city; the value is upper-cased for an upper-case column.
    EXPECT_EQ(
        (std::vector<std::string>{"ID=1", "ID=4"}),
        Query(
            "kontrahenci", admin,
            R"({"columns":["ID"],"filters":[{"column":"MIASTO","op":"contains","values":["kraków"]}],"sort":[{"column":"ID"}]})"));
    // Goods with an individual price per contractor: the average price per product.
    EXPECT_EQ(
        (std::vector<std::string>{"IDTOWARU=123; AVGCENAK=10,25"}),
        Query("kontrahenttowary", admin, R"({"columns":["IDTOWARU"],"aggregates":[{"func":"avg","column":"CENAK"}]})"));
}

}  // namespace
}  // namespace orvix::testing
