#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewMagazyn.h"
#include "tests/ai/data/views/ViewsTestSupport.h"

namespace orvix::testing {
namespace {

class MagazynViews : public ViewsSuite {
protected:
    std::string Ids(const std::string& view, const IKontekstOperatora& context) {
        std::string ids;
        for (
            const std::string& row : Query(
                view, context,
                R"({"columns":["ID"],"filters":[{"column":"ID","op":"gte","values":["39000"]}],"sort":[{"column":"ID"}]})"))
            ids += (ids.empty() ? "" : ",") + row.substr(row.find('=') + 1);
        return ids;
    }
    static TestContext Warehouses(int id, std::vector<std::string> rights, const std::string& list) {
        return TestContext(id, std::move(rights), {}, {}, {{"C_KNF_DOKUMENTYM_DOSTEP_DO_MAGAZYNOW", list}});
    }
};

TEST_F(MagazynViews, DocumentRowRule) {
    // 39400 WZ to Beta (B manages it) from warehouse 3; 39401 PZ from ALFA (A manages it) into 7;
    // 39402 MW with C as the employee; 39403 MP on a stage C manages; 39404 WZ to Beta from 1. The
    // administrator entered all of them.
    struct Case {
        const char* name;
        TestContext context;
        const char* ids;
    };
    const Case cases[] = {
        {"no operator", TestContext(0, {"mg5", "mg1"}), ""},
        {"A: the contractor's manager", TestContext(101, {"mg5"}), "39401"},
        {"B: the contractor's manager", TestContext(102, {"mg5"}), "39400,39404"},
        {"C: a transfer through the employee and the stage", TestContext(103, {"mg5"}), "39402,39403"},
        {"the entering operator", TestContext(104, {"mg5"}), "39400,39401,39402,39403,39404"},
        {"mg1 with an empty list", Warehouses(101, {"mg5", "mg1"}, ""), "39400,39401,39402,39403,39404"},
        {"mg1 with warehouses 3 and 7", Warehouses(101, {"mg5", "mg1"}, " 3,7 "), "39400,39401"},
        {"a list that is no list", Warehouses(101, {"mg5", "mg1"}, "3) OR (1 = 1"), ""},
        {"own documents in warehouse 1 only", Warehouses(102, {"mg5"}, "1"), "39404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids, Ids("maghead", c.context));
    }
    EXPECT_EQ("((1 = 1) AND MH.IDMAGAZYNU IN (3,7))",
              MagazynPermissionWhere(79, Warehouses(101, {"mg1"}, "3,7"), "X", 0));
    EXPECT_EQ("((1 = 1) AND (1 = 0))", MagazynPermissionWhere(79, Warehouses(101, {"mg1"}, "3; DROP"), "X", 0));
    EXPECT_EQ(
        "(MH.IDPRACOWNIKA = 7 OR MH.IDOPERATORA = 7 OR K.IDMANAGERA = 7 OR I.IDMANAGERA = 7 OR IE.IDMANAGERA = 7)",
        MagazynPermissionWhere(80, TestContext(7, {"mg5"}), "MD", 0));
}

TEST_F(MagazynViews, ItemsNeedTheDocumentRegisterToo) {
    EXPECT_EQ("", Ids("magdetail", TestContext(101, {"mg4", "mg1"})));
    EXPECT_EQ("no access", Visible("magdetail", TestContext(101, {"mg5", "mg1"})));
    // The item of the deleted document 39405 is not listed.
    EXPECT_EQ("39410,39411,39412,39413,39414", Ids("magdetail", TestContext(101, {"mg4", "mg5", "mg1"})));
    EXPECT_EQ("39410,39411,39413", Ids("magdetail", TestContext(102, {"mg4", "mg5"})));
}

TEST_F(MagazynViews, NumbersTypesAndDirections) {
    TestContext admin(104, {"*"});
    std::string line = QueryLine(
        "maghead", admin,
        R"({"columns":["ID","NUMER","TYP","KIERUNEK","BRUTTO","KONTRAHENTSKROTNAZWY","MAGAZYN"],)"
        R"("filters":[{"column":"ID","op":"in","values":["39400","39401","39402"]}],"sort":[{"column":"ID"}]})");
    EXPECT_EQ(
        "ID=39400; NUMER=WZ/1/2026; TYP=WZ; KIERUNEK=ROZCHOD; BRUTTO=123; KONTRAHENTSKROTNAZWY=BETA; "
        "MAGAZYN=MAGAZYN TRZECI ID=39401; NUMER=2; TYP=PZ; KIERUNEK=PRZYCHOD; BRUTTO=246; "
        "KONTRAHENTSKROTNAZWY=ALFA; MAGAZYN=MAGAZYN SIÓDMY ID=39402; NUMER=MW/3; TYP=MW; KIERUNEK=ROZCHOD; "
        "BRUTTO=0; MAGAZYN=MAGAZYN GŁÓWNY",
        std::regex_replace(line, std::regex(" +;"), ";"));
}

TEST_F(MagazynViews, GoodsIssuedToACustomerOnWZ) {
    // Beta received 3 + 1 of the screws on two WZ documents; the deleted WZ/6 does not count.
    EXPECT_EQ(
        "COUNTROWS=2; SUMILOSC=4; SUMWARTOSCNETTO=110",
        QueryLine("magdetail", TestContext(104, {"*"}),
                  R"({"columns":[],"aggregates":[{"func":"count"},{"func":"sum","column":"ILOSC"},)"
                  R"({"func":"sum","column":"WARTOSCNETTO"}],"filters":[)"
                  R"({"column":"IDKONTRAHENTA","op":"eq","values":["2"]},{"column":"TYP","op":"eq","values":["WZ"]},)"
                  R"({"column":"IDTOWARU","op":"eq","values":["123"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
