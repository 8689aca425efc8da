#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewFaktury.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

constexpr const char* kNoMoney = "VAT, RABATNETTO, RABATVAT, ZAOKRAGL, WARTOPAKWYD, WARTOPAKZWR";

class FakturyViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        // Three sales of 100.00 to contractor 2: paid 99.96; paid 99.90 and marked settled; paid 99.90.
        for (const char* row :
             {"(700, 7, 'FV/7', 99.96, 0)", "(701, 8, 'FV/8', 99.90, 1)", "(702, 9, 'FV/9', 99.90, 0)"})
            ExecSql(*database, std::string("INSERT INTO FAKHEAD (ID, NUMER, NUMER_STR, WPLATA, ROZLICZONO, IDTYPU, "
                                           "IDKONTRAHENTA, IDOPERATORA, NETTO, ") +
                                   kNoMoney + ") VALUES " + std::string(row).substr(0, std::string(row).size() - 1) +
                                   ", 2, 2, 102, 100, 0, 0, 0, 0, 0, 0)");
        // Items: bought at 100 and sold at 200; a value correction (quantity 0); a zero purchase price.
        for (const char* row : {"(710, 700, 124, 1, 200, 0, 100, 23, 2)", "(711, 700, 124, 0, 15, 5, 3, 23, 2)",
                                "(712, 700, 123, 2, 50, 0, 0, 23, 2)", "(713, 701, 123, 1, 10, 0, 5, 8, 2)",
                                "(714, 702, 123, 1, 10, 0, 5, 8, 2)"})
            ExecSql(*database, std::string("INSERT INTO FAKDETAIL (ID, IDHEAD, IDTOWARU, ILOSC, CENANETTO, RABATNETTO, "
                                           "ZAKUPNETTO, VAT, IDTYPU) VALUES ") +
                                   row);
        for (const char* row : {"(720, 700, 99.96)", "(721, 701, 99.90)", "(722, 702, 99.90)"})
            ExecSql(*database, std::string("INSERT INTO FAKWPLATY (ID, IDHEAD, KWOTA, IDTYPU, IDOPERATORA) VALUES ") +
                                   std::string(row).substr(0, std::string(row).size() - 1) + ", 2, 102)");
    }

    // The settled column of the three sales in one view, as "id=value" items.
    std::string Settled(const std::string& view, const IKontekstOperatora& context, const std::string& id_key) {
        std::string out;
        for (const std::string& row :
             Query(view, context,
                   R"({"columns":[")" + id_key +
                       R"(","ROZLICZONA"],"filters":[{"column":"IDKONTRAHENTA","op":"eq","values":["2"]},)"
                       R"({"column":")" +
                       id_key + R"(","op":"gte","values":["700"]}],"sort":[{"column":")" + id_key + R"("}]})"))
            out += (out.empty() ? "" : " ") + row;
        return out;
    }
};

TEST_F(FakturyViews, RowRulesOfTheSeededOperators) {
    // A sees her own and B's (subordinate) documents and her group's; B his own; C her own.
    ExpectRowRules({
        {"fakhead", 101, "10,11,12,13,700,701,702"},
        {"fakhead", 102, "11,700,701,702"},
        {"fakhead", 103, "13"},
        {"fakhead", 104, "10,11,12,13,700,701,702"},
        {"fakdetail", 101, "20,21,22,710,711,712,713,714"},
        {"fakdetail", 102, "21,710,711,712,713,714"},
        {"fakdetail", 103, "22"},
        {"fakdetail", 104, "20,21,22,710,711,712,713,714"},
        {"fakwplaty", 101, "40,41,720,721,722"},
        {"fakwplaty", 102, "41,720,721,722"},
        {"fakwplaty", 103, ""},
        {"fakwplaty", 104, "40,41,720,721,722"},
    });
}

TEST_F(FakturyViews, SettledWithinTheTolerance) {
    struct Case {
        const char* tolerance;
        const char* text;
        const char* fakhead;
        const char* fakdetail;
        const char* fakwplaty;
    };
    const Case cases[] = {
        {"5", "0.05", "ID=700; ROZLICZONA=1 ID=701; ROZLICZONA=1 ID=702; ROZLICZONA=0",
         "ID=710; ROZLICZONA=1 ID=711; ROZLICZONA=1 ID=712; ROZLICZONA=1 ID=713; ROZLICZONA=0 ID=714; ROZLICZONA=0",
         "ID=720; ROZLICZONA=1 ID=721; ROZLICZONA=0 ID=722; ROZLICZONA=0"},
        {"-5", "0.00", "ID=700; ROZLICZONA=0 ID=701; ROZLICZONA=1 ID=702; ROZLICZONA=0",
         "ID=710; ROZLICZONA=0 ID=711; ROZLICZONA=0 ID=712; ROZLICZONA=0 ID=713; ROZLICZONA=0 ID=714; ROZLICZONA=0",
         "ID=720; ROZLICZONA=0 ID=721; ROZLICZONA=0 ID=722; ROZLICZONA=0"},
        {"pięć", "0.00", "ID=700; ROZLICZONA=0 ID=701; ROZLICZONA=1 ID=702; ROZLICZONA=0",
         "ID=710; ROZLICZONA=0 ID=711; ROZLICZONA=0 ID=712; ROZLICZONA=0 ID=713; ROZLICZONA=0 ID=714; ROZLICZONA=0",
         "ID=720; ROZLICZONA=0 ID=721; ROZLICZONA=0 ID=722; ROZLICZONA=0"},
        {"150", "1.50", "ID=700; ROZLICZONA=1 ID=701; ROZLICZONA=1 ID=702; ROZLICZONA=1",
         "ID=710; ROZLICZONA=1 ID=711; ROZLICZONA=1 ID=712; ROZLICZONA=1 ID=713; ROZLICZONA=1 ID=714; ROZLICZONA=1",
         "ID=720; ROZLICZONA=1 ID=721; ROZLICZONA=1 ID=722; ROZLICZONA=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        catalogue = FreshCatalogue();
        TestContext context(104, {"*"}, {}, {}, {{"C_KNF_FAKTURY_TOLERANCJA_ROZLICZENIA", Utf8ToWin1250(c.tolerance)}});
        EXPECT_EQ(c.text, TolerancjaRozliczeniaText(context));
        EXPECT_EQ(c.fakhead, Settled("fakhead", context, "ID"));
        EXPECT_EQ(c.fakdetail, Settled("fakdetail", context, "ID"));
        EXPECT_EQ(c.fakwplaty, Settled("fakwplaty", context, "ID"));
        // The description tells the model the tolerance in force.
        EXPECT_NE(std::string::npos,
                  catalogue->FindView("fakhead")
                      ->FindColumn("ROZLICZONA")
                      ->description.find("(aktualnie " + std::string(c.text) + Utf8ToWin1250(" zł)")));
    }
}

TEST_F(FakturyViews, MarginByTheInstallationsMode) {
    struct Case {
        const char* mode;
        const char* rows;
    };
    // 710: bought at 100, sold at 200; 711: a value correction, whose cost is 0 but whose
    // mark-up denominator counts the quantity 0 as one piece; 712: nothing paid for the goods.
    const Case cases[] = {
        {"0",
         "ID=710; MARZA=100; MIANOWNIKMARZY=100 ID=711; MARZA=333,333333333333; MIANOWNIKMARZY=3 ID=712; MARZA=100; "
         "MIANOWNIKMARZY=0"},
        {"1",
         "ID=710; MARZA=50; MIANOWNIKMARZY=200 ID=711; MARZA=100; MIANOWNIKMARZY=10 ID=712; MARZA=100; "
         "MIANOWNIKMARZY=100"},
        {"2",
         "ID=710; MARZA=100; MIANOWNIKMARZY=100 ID=711; MARZA=333,333333333333; MIANOWNIKMARZY=3 ID=712; MARZA=100; "
         "MIANOWNIKMARZY=0"},
        {"x",
         "ID=710; MARZA=100; MIANOWNIKMARZY=100 ID=711; MARZA=333,333333333333; MIANOWNIKMARZY=3 ID=712; MARZA=100; "
         "MIANOWNIKMARZY=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        catalogue = FreshCatalogue();
        TestContext context(104, {"*"}, {}, {}, {{"C_KNF_FAKTURY_SPOSOB_OBL_MARZY", c.mode}});
        EXPECT_EQ(
            c.rows,
            QueryLine(
                "fakdetail", context,
                R"({"columns":["ID","MARZA","MIANOWNIKMARZY"],"filters":[{"column":"IDHEAD","op":"eq","values":["700"]}],"sort":[{"column":"ID"}]})"));
    }
}

TEST_F(FakturyViews, ItemValuesAndTheValueCorrection) {
    TestContext admin(104, {"*"});
    EXPECT_EQ((std::vector<std::string>{
                  "ID=710; CENA=200; WARTOSCNETTO=200; WARTOSCVAT=46; WARTOSCBRUTTO=246; KOSZT=100; ZYSK=100; "
                  "LINK=orvix://4/700; NUMER=FV/7",
                  "ID=711; CENA=10; WARTOSCNETTO=10; WARTOSCVAT=2,3; WARTOSCBRUTTO=12,3; KOSZT=0; ZYSK=10; "
                  "LINK=orvix://4/700; NUMER=FV/7",
              }),
              Query("fakdetail", admin,
                    R"({"columns":["ID","CENA","WARTOSCNETTO","WARTOSCVAT","WARTOSCBRUTTO","KOSZT","ZYSK","LINK"],)"
                    R"("filters":[{"column":"ID","op":"in","values":["710","711"]}],"sort":[{"column":"ID"}]})"));
}

TEST_F(FakturyViews, DaysOverdueCountFromTheDatabaseClock) {
    TestContext admin(104, {"*"});
    // Due ten days before the database's today: 702 still owes 0.10, 701 is marked settled; 700
    // has no due date.
    Exec("UPDATE FAKHEAD SET TERMINZAPLATY = CAST('TODAY' AS TIMESTAMP) - 10 WHERE ID IN (701, 702)");
    EXPECT_EQ(
        (std::vector<std::string>{"ID=700", "ID=701", "ID=702; DNIPRZETERMINOWANIA=10"}),
        Query(
            "fakhead", admin,
            R"({"columns":["ID","DNIPRZETERMINOWANIA"],"filters":[{"column":"ID","op":"gte","values":["700"]}],"sort":[{"column":"ID"}]})"));
}

TEST_F(FakturyViews, CostAndPriceColumnsNeedTheirRights) {
    struct Case {
        const char* view;
        const char* key;
        const char* right;
    };
    const Case cases[] = {
        {"fakhead", "KOSZT", "f25"},
        {"fakhead", "ZYSK", "f25"},
        {"fakdetail", "ZAKUPNETTO", "f25"},
        {"fakdetail", "KOSZT", "f25"},
        {"fakdetail", "ZYSK", "f25"},
        {"fakdetail", "ZYSKJEDNOSTKOWY", "f25"},
        {"fakdetail", "MARZA", "f25"},
        {"fakdetail", "MIANOWNIKMARZY", "f25"},
        {"fakwplaty", "FAKTURAKOSZT", "f25"},
        {"fakwplaty", "FAKTURAZYSK", "f25"},
        {"fakwplaty", "ZYSKPROPORCJONALNY", "f25"},
        {"fakwplaty", "KOSZTPROPORCJONALNY", "f25"},
        {"fakdetail", "CENANETTO", "f58"},
        {"fakdetail", "RABATNETTO", "f58"},
        {"fakdetail", "CENA", "f58"},
        {"fakdetail", "WARTOSCRABATU", "f58"},
        {"fakdetail", "WARTOSCNETTO", "f58"},
        {"fakdetail", "WARTOSCVAT", "f58"},
        {"fakdetail", "WARTOSCBRUTTO", "f58"},
    };
    const std::vector<std::string> views = {"f11", "f12", "f8", "f30", "f31"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + "." + c.key);
        std::vector<std::string> with_right = views, other_right = views;
        with_right.push_back(c.right);
        other_right.push_back(std::string(c.right) == "f25" ? "f58" : "f25");
        const std::string query = R"({"columns":["ID",")" + std::string(c.key) + R"("],"limit":1})";
        std::vector<std::string> allowed = Query(c.view, TestContext(101, with_right), query);
        std::vector<std::string> refused = Query(c.view, TestContext(101, other_right), query);
        ASSERT_EQ(1u, allowed.size());
        ASSERT_EQ(1u, refused.size());
        EXPECT_EQ(0u, allowed[0].find("ID=")) << allowed[0];
        EXPECT_EQ(0u, refused[0].find("error: ")) << refused[0];
    }
}

TEST_F(FakturyViews, SearchColumnsAreContainsOnly) {
    TestContext admin(104, {"*"});
    // The customer's name and a stem of the goods' name: the seed's item 21 and two of 700.
    EXPECT_EQ((std::vector<std::string>{"ID=21", "ID=710", "ID=711"}),
              Query("fakdetail", admin,
                    R"({"columns":["ID"],"filters":[{"column":"SZUKAJKONTRAHENTA","op":"contains","values":["Beta"]},)"
                    R"({"column":"SZUKAJTOWAR","op":"contains","values":["akrętk"]}],"sort":[{"column":"ID"}]})"));
    for (const char* key : {"SZUKAJKONTRAHENTA", "SZUKAJTOWAR"}) {
        SCOPED_TRACE(key);
        std::vector<std::string> eq = Query(
            "fakdetail", admin,
            R"({"columns":["ID"],"filters":[{"column":")" + std::string(key) + R"(","op":"eq","values":["x"]}]})");
        ASSERT_EQ(1u, eq.size());
        EXPECT_EQ(0u, eq[0].find("error: ")) << eq[0];
        std::vector<std::string> select = Query("fakdetail", admin, R"({"columns":[")" + std::string(key) + R"("]})");
        ASSERT_EQ(1u, select.size());
        EXPECT_EQ(0u, select[0].find("error: ")) << select[0];
    }
}

TEST_F(FakturyViews, SalesPerCustomerAndUnsettledInvoices) {
    TestContext context(104, {"*"}, {}, {}, {{"C_KNF_FAKTURY_TOLERANCJA_ROZLICZENIA", "5"}});
    // Contractor 2's items of 700 to 702: 200 + 10 + 100 + 10 + 10.
    EXPECT_EQ(
        std::vector<std::string>{"IDKONTRAHENTA=2; SUMWARTOSCNETTO=330"},
        Query(
            "fakdetail", context,
            R"({"columns":["IDKONTRAHENTA"],"aggregates":[{"func":"sum","column":"WARTOSCNETTO"}],)"
            R"("filters":[{"column":"IDKONTRAHENTA","op":"eq","values":["2"]},{"column":"IDTYPU","op":"eq","values":["2"]}]})"));
    // Unsettled at 5 grosze: only 702.
    EXPECT_EQ(
        std::vector<std::string>{"IDKONTRAHENTA=2; COUNTROWS=1"},
        Query(
            "fakhead", context,
            R"({"columns":["IDKONTRAHENTA"],"aggregates":[{"func":"count"}],)"
            R"("filters":[{"column":"ROZLICZONA","op":"eq","values":["0"]},{"column":"ID","op":"gte","values":["700"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
