#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/data/AIDataQuery.h"
#include "ai/data/views/AIToolsDataViewZadania.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Golden.h"

namespace orvix::testing {
namespace {

class ZadaniaViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        // The registers of work and of the tasks' goods need their view rights.
        auto database = SuiteFile().Connect();
        ExecSql(
            *database,
            "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || 'zp1,zt1,' WHERE ID IN (101, 102, 103)");
    }

    // The SQL and parameters the compiler makes of a query.
    std::string CompiledText(const std::string& view, const IKontekstOperatora& context, const std::string& json) {
        std::unique_ptr<TlkJSONbase> tree = TlkJSON::ParseJsonUtf8(json);
        std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
        AnsiString error;
        EXPECT_TRUE(AIDataReadFilters(tree.get(), filters, error)) << error;
        TStringList columns;
        columns.Add("ID");
        auto compiled =
            catalogue->FindView(view)->CompileQuery(columns, filters, {}, 10, 0, context, error, "", {}, {}, "");
        if (!compiled) return "error: " + Win1250ToUtf8(error);
        std::string text = "-- sql\n" + Win1250ToUtf8(compiled->sql) + "\n-- params\n";
        for (const auto& p : compiled->params)
            text += p.name + " " + std::to_string(p.field_type) + " " + Win1250ToUtf8(p.value) + "\n";
        return text;
    }
};

TEST_F(ZadaniaViews, RowRulesOfTheSeededOperators) {
    // Tasks: private ones only for their ordering and executing operators (50 is B's, 53 ordered by
    // A for C), whatever the rights; 38303 is deleted. Work and goods lines follow their task and
    // never show a deleted task's lines (38402, 38503). Notes: only the operator's own.
    ExpectRowRules({
        {"zadania", 101, "51,52,53,38301,38302,38304,38305,38306"},
        {"zadania", 102, "50,38301"},
        {"zadania", 103, "52,53,38301,38306"},
        {"zadania", 104, "51,52,38301,38302,38304,38305,38306"},
        {"zadaniaprace", 101, "95,97,38403"},
        {"zadaniaprace", 102, "96,97"},
        {"zadaniaprace", 103, "38401"},
        {"zadaniaprace", 104, "95,97,38401,38403"},
        {"zadaniatowary", 101, "38501,38502"},
        {"zadaniatowary", 102, "38504"},
        {"zadaniatowary", 103, "38502"},
        {"zadaniatowary", 104, "38501,38502"},
        {"notatki", 101, "38201"},
        {"notatki", 102, "38202"},
        {"notatki", 103, ""},
        {"notatki", 104, ""},
    });
    TestContext without(103);
    EXPECT_EQ("no access", Visible("zadaniaprace", without));
    EXPECT_EQ("no access", Visible("zadaniatowary", without));
    // The task rule of an operator who sees tasks through their stage and project names those
    // joins; the goods lines have them too.
    TestContext linked(103, {"zt1", "d15"});
    EXPECT_EQ("38502", Visible("zadaniatowary", linked));
}

TEST_F(ZadaniaViews, NotesRule) {
    TestContext twelve(12), nobody(0), negative(-1);
    EXPECT_EQ("(N.IDOPERATORA = 12)", NotatkiOperatoraWhere(31, twelve, "N", 0));
    EXPECT_EQ("(1 = 0)", NotatkiOperatoraWhere(31, nobody, "N", 0));
    EXPECT_EQ("(1 = 0)", NotatkiOperatoraWhere(31, negative, "N", 0));
    EXPECT_EQ("", Visible("notatki", nobody));
    // The title is the first line.
    auto a = Operator(101);
    EXPECT_EQ("ID=38201; PIERWSZALINIA=Zadzwonić do Alfy",
              QueryLine("notatki", *a, R"({"columns":["ID","PIERWSZALINIA"]})"));
}

TEST_F(ZadaniaViews, ExecutorPredicate) {
    TestContext admin(104, {"*"});
    // One bound value for each of the three marks.
    EXPECT_TRUE(test::MatchesGolden(
        "ai_data_views_executor.txt",
        CompiledText("zadania", admin, R"({"filters":[{"column":"IDWYKONAWCY","op":"eq","values":["7"]}]})")));
    for (const char* op : {"contains", "ne", "in"}) {
        SCOPED_TRACE(op);
        std::vector<std::string> rows =
            Query("zadania", admin,
                  std::string(R"({"columns":["ID"],"filters":[{"column":"IDWYKONAWCY","op":")") + op +
                      R"(","values":["7"]}]})");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(0u, rows[0].find("error: ")) << rows[0];
    }
    std::vector<std::string> selected = Query("zadania", admin, R"({"columns":["ID","IDWYKONAWCY"]})");
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(0u, selected[0].find("error: ")) << selected[0];
    // A's open tasks: her own 51 and 38305, 52 of her group A1 and 38306 of A2; 38302 is done,
    // 38304 postponed.
    auto a = Operator(101);
    EXPECT_EQ(
        "ID=51; ZLECENIOBIORCA=Anna Nowak ID=52; ZLECENIOBIORCA=Celina Lis; ZLECENIOBIORCY=Grupa A1 "
        "ID=38305; ZLECENIOBIORCA=Anna Nowak ID=38306; ZLECENIOBIORCA=Celina Lis; ZLECENIOBIORCY=Grupa A2",
        QueryLine("zadania", *a,
                  R"({"columns":["ID","ZLECENIOBIORCA","ZLECENIOBIORCY"],"filters":[)"
                  R"({"column":"IDWYKONAWCY","op":"eq","values":["101"]},)"
                  R"({"column":"UKONCZONO","op":"lt","values":["100"]},)"
                  R"({"column":"STATUS","op":"ne","values":["3"]}],"sort":[{"column":"ID"}]})"));
    // B is assigned to 38301 directly.
    EXPECT_EQ("ID=38301; ZLECENIOBIORCY=Bogdan Kowal",
              QueryLine("zadania", admin,
                        R"({"columns":["ID","ZLECENIOBIORCY"],"filters":[)"
                        R"({"column":"IDWYKONAWCY","op":"eq","values":["102"]}]})"));
}

TEST_F(ZadaniaViews, WorkValuesAndTheirRights) {
    TestContext admin(104, {"*"});
    // No time gives an efficiency of 0; an entry not to be settled is worth 0 to settle.
    EXPECT_EQ(
        "ID=38401; EFEKTYWNOSC=0; FAKTWARTOSC=0; ROZLWARTOSC=0; ROZLWARTOSCROZL=0; WARTOSCNETTO=0; KOSZT=0; ZYSK=0 "
        "ID=38403; EFEKTYWNOSC=66,6666666666667; FAKTWARTOSC=180; ROZLWARTOSC=120; ROZLWARTOSCROZL=0; "
        "WARTOSCNETTO=30; KOSZT=20; ZYSK=10",
        QueryLine("zadaniaprace", admin,
                  R"({"columns":["ID","EFEKTYWNOSC","FAKTWARTOSC","ROZLWARTOSC","ROZLWARTOSCROZL",)"
                  R"("WARTOSCNETTO","KOSZT","ZYSK"],"filters":[{"column":"ID","op":"gte","values":["38400"]}],)"
                  R"("sort":[{"column":"ID"}]})"));
    struct Case {
        const char* view;
        const char* key;
        const char* right;
    };
    const Case cases[] = {
        {"zadaniaprace", "STAWKA", "zp10"},      {"zadaniaprace", "FAKTWARTOSC", "zp10"},
        {"zadaniaprace", "ROZLWARTOSC", "zp10"}, {"zadaniaprace", "ROZLWARTOSCROZL", "zp10"},
        {"zadaniaprace", "ZAKUPNETTO", "zp11"},  {"zadaniaprace", "KOSZT", "zp11"},
        {"zadaniaprace", "ZYSK", "zp11"},        {"zadaniatowary", "ZAKUPNETTO", "zt5"},
        {"zadaniatowary", "KOSZT", "zt5"},       {"zadaniatowary", "ZYSK", "zt5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + "." + c.key);
        const std::string json = std::string(R"({"columns":["ID",")") + c.key + R"("],"limit":1})";
        TestContext with(104, {"zp1", "zp2", "zt1", "d2", c.right}), without(104, {"zp1", "zp2", "zt1", "d2"});
        std::vector<std::string> allowed = Query(c.view, with, json), refused = Query(c.view, without, json);
        ASSERT_EQ(1u, allowed.size());
        EXPECT_EQ(std::string::npos, allowed[0].find("error: ")) << allowed[0];
        ASSERT_EQ(1u, refused.size());
        EXPECT_EQ(0u, refused[0].find("error: ")) << refused[0];
    }
}

TEST_F(ZadaniaViews, GoodsLinesOfTasks) {
    TestContext admin(104, {"*"});
    // Without a VAT rate the gross value is the net one; the link opens the line (type 119).
    EXPECT_EQ(
        "ID=38501; NAZWA=Śruby; WARTOSCNETTO=21; WARTOSCBRUTTO=21; KOSZT=14; ZYSK=7; FAKHEAD=FV/1; "
        "LINK=orvix://119/38501 "
        "ID=38502; NAZWA=Nakrętki; WARTOSCNETTO=100; WARTOSCBRUTTO=123; KOSZT=60; ZYSK=40; "
        "LINK=orvix://119/38502",
        QueryLine("zadaniatowary", admin,
                  R"({"columns":["ID","NAZWA","WARTOSCNETTO","WARTOSCBRUTTO","KOSZT","ZYSK","FAKHEAD","LINK"],)"
                  R"("sort":[{"column":"ID"}]})"));
}

}  // namespace
}  // namespace orvix::testing
