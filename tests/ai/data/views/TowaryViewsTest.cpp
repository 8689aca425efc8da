#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class TowaryViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        // Goods under their minimum: 125 warns (bit 0 of OPCJE), 126 does not, 127 has no minimum
        // and nothing in stock, 128 is deleted.
        for (const char* row :
             {"(125, 'Wkręt', 'WKRET', 2, 5, 1, 0, 4.5)", "(126, 'Podkładka', 'PODKL', 2, 5, 0, 0, 1)",
              "(127, 'Nit', 'NIT', 0, NULL, 1, 0, 2)", "(128, 'Stary', 'STARY', 0, 1, 1, 1, 3)"})
            ExecSql(*database, Utf8ToWin1250(std::string("INSERT INTO TOWARY (ID, NAZWA, SKROTNAZWY, ILOSC, STANMIN, "
                                                         "OPCJE, USUNIETY, CENAZAKUPU) VALUES ") +
                                             row));
        // Stock in warehouses 1, 3 and 7, of deleted goods, and in a warehouse with no dictionary row.
        for (const char* row :
             {"(112, 125, 3, 10)", "(113, 125, 7, 4)", "(114, 126, 1, 6)", "(115, 128, 3, 1)", "(116, 126, 9, 2)"})
            ExecSql(*database, std::string("INSERT INTO STANYMAG (ID, IDTOWARU, IDMAGAZYNU, ILOSC) VALUES ") + row);
    }
};

TEST_F(TowaryViews, RowRulesOfTheSeededOperators) {
    for (int op : {101, 102, 103, 104}) {
        SCOPED_TRACE(op);
        // No row rule narrows the goods register; stock rows need their warehouse and goods rows.
        EXPECT_EQ("123,124,125,126,127", Visible("towary", *Operator(op)));
        EXPECT_EQ("110,111,112,113,114", Visible("stanymag", *Operator(op)));
    }
}

TEST_F(TowaryViews, StockOfTheOperatorsWarehouses) {
    struct Case {
        const char* setting;
        const char* ids;
    };
    const Case cases[] = {
        {"", "110,111,112,113,114"},
        {"3,7", "112,113"},
        {" 7 ", "113"},
        // A list that is not all integers admits no warehouse rather than reaching the SQL.
        {"3,7) OR (1=1", ""},
        {"3,x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TestContext context(103, {"m8"}, {}, {}, {{"C_KNF_TOWARY_DOSTEP_DO_MAGAZYNOW", c.setting}});
        EXPECT_EQ(c.ids, Visible("stanymag", context));
    }
}

TEST_F(TowaryViews, MinimumStockWarning) {
    TestContext admin(104, {"*"});
    EXPECT_EQ((std::vector<std::string>{"ID=123; JESTSTANMIN=0", "ID=124; JESTSTANMIN=0", "ID=125; JESTSTANMIN=1",
                                        "ID=126; JESTSTANMIN=0", "ID=127; JESTSTANMIN=1"}),
              Query("towary", admin, R"({"columns":["ID","JESTSTANMIN"],"sort":[{"column":"ID"}]})"));
}

TEST_F(TowaryViews, PurchasePricesNeedM18) {
    TestContext with(104, {"m8", "m18"}), without(104, {"m8"});
    const std::string select =
        R"({"columns":["ID","CENAZAKUPU"],"filters":[{"column":"ID","op":"eq","values":["125"]}]})";
    EXPECT_EQ(std::vector<std::string>{"ID=125; CENAZAKUPU=4,5"}, Query("towary", with, select));
    for (const char* key : {"CENAZAKUPU", "WARTOSCZAKUPU"}) {
        SCOPED_TRACE(key);
        std::vector<std::string> rows = Query(
            "towary", without,
            std::string(R"({"columns":["ID"],"filters":[{"column":")") + key + R"(","op":"gt","values":["0"]}]})");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(0u, rows[0].find("error: ")) << rows[0];
    }
}

TEST_F(TowaryViews, StockPerWarehouse) {
    TestContext admin(104, {"*"});
    // Seed: goods 123 has 5 in warehouse 1 and 7 in 2; 125 10 in 3 and 4 in 7; 126 6 in 1.
    EXPECT_EQ(
        (std::vector<std::string>{"MAGAZYN=MAGAZYN DRUGI; SUMILOSC=7", "MAGAZYN=MAGAZYN GŁÓWNY; SUMILOSC=11",
                                  "MAGAZYN=MAGAZYN SIÓDMY; SUMILOSC=4", "MAGAZYN=MAGAZYN TRZECI; SUMILOSC=10"}),
        Query(
            "stanymag", admin,
            R"({"columns":["MAGAZYN"],"aggregates":[{"func":"sum","column":"ILOSC"}],"sort":[{"column":"MAGAZYN"}]})"));
    // A stock row links to its goods.
    EXPECT_EQ(
        std::vector<std::string>{"LINK=orvix://42/125; TOWARNAZWA=Wkręt"},
        Query("stanymag", admin, R"({"columns":["LINK"],"filters":[{"column":"ID","op":"eq","values":["112"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
