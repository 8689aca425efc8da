#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/data/SQLPrivileges.h"
#include "ai/data/views/AIToolsDataViewProjekty.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class ProjektyViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        // The goods and contractors of projects need their view rights.
        auto database = SuiteFile().Connect();
        ExecSql(
            *database,
            "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || 'p21,p30,' WHERE ID IN (101, 102, 103)");
    }

    std::string Ids(const std::vector<std::string>& rows) {
        std::string ids;
        for (const std::string& row : rows) ids += (ids.empty() ? "" : ",") + row.substr(row.find('=') + 1);
        return ids;
    }
};

TEST_F(ProjektyViews, RowRulesOfTheSeededOperators) {
    // Projects: only those of a type in the dictionary (120 to 122 and 38605 have none); A leads
    // 38601 and manages a stage of C's 38603. Stages: never those of the archived 38602, while the
    // goods and contractor links of it stay. A link of a contractor is hidden when the contractor
    // is, though its project is visible: B's 38852 with C's GAMMA.
    ExpectRowRules({
        {"projekty", 101, "38601,38603"},
        {"projekty", 102, "38602"},
        {"projekty", 103, "38603,38604"},
        {"projekty", 104, "38601,38602,38603,38604,38606"},
        {"etapy", 101, "130,131,38702,38703"},
        {"etapy", 102, "131,38703"},
        {"etapy", 103, "130,38702"},
        {"etapy", 104, "130,131,38702,38703"},
        {"inwestycjatowary", 101, "38801,38803"},
        {"inwestycjatowary", 102, "38802"},
        {"inwestycjatowary", 103, "38803"},
        {"inwestycjatowary", 104, "38801,38802,38803"},
        {"grupyinwestycji", 101, "38851,38854"},
        {"grupyinwestycji", 102, "38853"},
        {"grupyinwestycji", 103, "38854"},
        {"grupyinwestycji", 104, "38851,38852,38853,38854"},
    });
    TestContext c(103);
    EXPECT_EQ("(" + SQLPrivileges::Where(21, c, "I", 0) + ") AND (" + SQLPrivileges::Where(25, c, "K", 0) + ")",
              GrupyInwestycjiWhere(13, c, "GI", 0));
}

TEST_F(ProjektyViews, KindStatusAndProgress) {
    TestContext admin(104, {"*"});
    // Type bits: 1 a project, 2 an opportunity, 3 and none both. Results: none or 0 open, marked 1
    // success, 0 failure, 5 unmarked (empty). 38601 is finished commercially and still running in
    // service; negative progress shows as 0.
    EXPECT_EQ((std::vector<std::string>{
                  "ID=38601; JESTPROJEKTEM=1; JESTSZANSA=0; STATUSSZANSY=0; ZAKONCZONY=1; WTRAKCIE=1; POSTEP=100; "
                  "POSTEPSERWISOWY=50",
                  "ID=38602; JESTPROJEKTEM=0; JESTSZANSA=1; STATUSSZANSY=1; ZAKONCZONY=0; WTRAKCIE=1; POSTEP=30; "
                  "POSTEPSERWISOWY=0",
                  "ID=38603; JESTPROJEKTEM=1; JESTSZANSA=1; STATUSSZANSY=0; ZAKONCZONY=0; WTRAKCIE=1; POSTEP=0; "
                  "POSTEPSERWISOWY=0",
                  "ID=38604; JESTPROJEKTEM=1; JESTSZANSA=1; ZAKONCZONY=1; WTRAKCIE=0; POSTEP=0; POSTEPSERWISOWY=100",
                  "ID=38606; JESTPROJEKTEM=1; JESTSZANSA=0; STATUSSZANSY=2; ZAKONCZONY=0; WTRAKCIE=1; POSTEP=0; "
                  "POSTEPSERWISOWY=0",
              }),
              Query("projekty", admin,
                    R"({"columns":["ID","JESTPROJEKTEM","JESTSZANSA","STATUSSZANSY","ZAKONCZONY","WTRAKCIE",)"
                    R"("POSTEP","POSTEPSERWISOWY"],"sort":[{"column":"ID"}]})"));
}

TEST_F(ProjektyViews, ContractorSearchAcrossLinks) {
    TestContext admin(104, {"*"});
    // GAMMA is linked to 38602 and 38603, the main contractor of neither.
    EXPECT_EQ("38602,38603", Ids(Query("projekty", admin,
                                       R"({"columns":["ID"],"filters":[{"column":"SZUKAJKONTRAHENTA","op":"contains",)"
                                       R"("values":["gamma"]}],"sort":[{"column":"ID"}]})")));
    EXPECT_EQ("", Ids(Query("projekty", admin,
                            R"({"columns":["ID"],"filters":[{"column":"IDKONTRAHENTA","op":"eq","values":["3"]}]})")));
    for (const char* key : {"SZUKAJKONTRAHENTA", "SZUKAJOSOBY"}) {
        SCOPED_TRACE(key);
        std::vector<std::string> rows = Query(
            "projekty", admin,
            std::string(R"({"columns":["ID"],"filters":[{"column":")") + key + R"(","op":"eq","values":["x"]}]})");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(0u, rows[0].find("error: ")) << rows[0];
        // Not among the default columns.
        for (const std::string& row :
             Query("projekty", admin, R"({"filters":[{"column":"ID","op":"eq","values":["38601"]}]})"))
            EXPECT_EQ(std::string::npos, row.find(std::string(key) + "=")) << row;
    }
}

TEST_F(ProjektyViews, StagesOfAParticipantAndTheirSegments) {
    TestContext admin(104, {"*"});
    // A manages 38702 and belongs to group A2, permitted on 130; B is permitted on 38703 and
    // manages 131.
    EXPECT_EQ("130,38702", Ids(Query("etapy", admin,
                                     R"({"columns":["ID"],"filters":[{"column":"IDUCZESTNIKA","op":"eq",)"
                                     R"("values":["101"]}],"sort":[{"column":"ID"}]})")));
    EXPECT_EQ("131,38703", Ids(Query("etapy", admin,
                                     R"({"columns":["ID"],"filters":[{"column":"IDUCZESTNIKA","op":"eq",)"
                                     R"("values":["102"]}],"sort":[{"column":"ID"}]})")));
    // The stage's own segment, else the default one of its name.
    EXPECT_EQ(
        "ID=38702; IDSEGMENTU=38033; SEGMENT=LEJEK B; NUMERETAPU=P/38603/1 "
        "ID=38703; IDSEGMENTU=38032; SEGMENT=LEJEK A; NUMERETAPU=P/38601/2",
        QueryLine("etapy", admin,
                  R"({"columns":["ID","IDSEGMENTU","SEGMENT","NUMERETAPU"],)"
                  R"("filters":[{"column":"ID","op":"gte","values":["38700"]}],"sort":[{"column":"ID"}]})"));
}

TEST_F(ProjektyViews, LinksOfArchivedProjectsAndTheStageColumn) {
    struct Case {
        const char* setting;
        const char* etap;
    };
    // A blank template keeps the stage name; another one replaces the column's SQL.
    const Case cases[] = {
        {"", "MONTAŻ"}, {"IES1.NAZWA", "MONTAŻ"}, {"I.NUMERSTR || ' ' || IES1.NAZWA", "P/38602 MONTAŻ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        catalogue = FreshCatalogue();
        TestContext admin(104, {"*"}, {}, {}, {{"C_KNF_PROJEKTY_ETAP_KOLUMNA", c.setting}});
        EXPECT_EQ("ID=38802; PROJEKTARC=1; ETAP=" + std::string(c.etap),
                  QueryLine("inwestycjatowary", admin,
                            R"({"columns":["ID","PROJEKTARC","ETAP"],"filters":[{"column":"IDINWESTYCJI","op":"eq",)"
                            R"("values":["38602"]}]})"));
        EXPECT_EQ("ID=38852; PROJEKTARC=1; ETAP=" + std::string(c.etap),
                  QueryLine("grupyinwestycji", admin,
                            R"({"columns":["ID","PROJEKTARC","ETAP"],"filters":[{"column":"ID","op":"eq",)"
                            R"("values":["38852"]}]})"));
    }
    EXPECT_EQ("(IES1.NAZWA)", FreshCatalogue()->FindView("inwestycjatowary")->FindColumn("ETAP")->sql);
    // A contractor link opens its project.
    TestContext admin(104, {"*"});
    EXPECT_EQ("LINK=orvix://21/38601; KONTRAHENTSKROTNAZWY=ALFA",
              QueryLine("grupyinwestycji", admin,
                        R"({"columns":["LINK"],"filters":[{"column":"ID","op":"eq","values":["38851"]}]})"));
}

TEST_F(ProjektyViews, ValueAndPurchasePriceRights) {
    struct Case {
        const char* view;
        const char* key;
        const char* right;
    };
    const Case cases[] = {{"projekty", "WARTOSC", "p13"},
                          {"projekty", "WARTOSCWAZNA", "p13"},
                          {"etapy", "WARTOSC", "p13"},
                          {"inwestycjatowary", "TOWARCENAZAKUPU", "m18"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + "." + c.key);
        const std::string json = std::string(R"({"columns":["ID",")") + c.key + R"("],"limit":1})";
        TestContext with(104, {"p2", "p5", "p21", c.right}), without(104, {"p2", "p5", "p21"});
        std::vector<std::string> allowed = Query(c.view, with, json), refused = Query(c.view, without, json);
        ASSERT_EQ(1u, allowed.size());
        EXPECT_EQ(std::string::npos, allowed[0].find("error: ")) << allowed[0];
        ASSERT_EQ(1u, refused.size());
        EXPECT_EQ(0u, refused[0].find("error: ")) << refused[0];
    }
}

}  // namespace
}  // namespace orvix::testing
