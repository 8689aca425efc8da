#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewZamowienia.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class ZamowieniaViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        ExecSql(*database, "INSERT INTO SLOWNIK (ID, NAZWA, INFOINTEGER) VALUES (530, '23%', 23)");
        // 800 an offer priced net, bought for 100 and sold for 200, in a currency at 4.5; 801 an
        // order priced gross with no course; 802 sold at a loss; 803 a credit with no cost; 804
        // sold at cost; 805 deleted.
        for (const char* row : {"(800, 0, 0, 200, 0, 46, 100, 4.5, 1, -3, 0)", "(801, 1, 1, 100, 0, 23, 0, 4, 0, 0, 0)",
                                "(802, 0, 0, 50, 0, 0, 80, 1, 1, 0, 0)", "(803, 1, 0, -10, 0, 0, 0, 1, 1, 0, 0)",
                                "(804, 2, 0, 70, 0, 0, 70, 1, 1, 0, 0)", "(805, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1)"})
            ExecSql(*database,
                    std::string("INSERT INTO ZAMHEAD (ID, STATUS, CENARODZAJ, NETTO, RABAT, VAT, ZAKUPNETTO, "
                                "KURSL, KURSM, RABATWAL, USUNIETY, IDKONTRAHENTA, IDOPERATORA) VALUES ") +
                        std::string(row).substr(0, std::string(row).size() - 1) + ", 2, 104)");
        // 10.01 x 3 at 5 % off; a line without a VAT rate; a gross-priced line; a cancelled line; a
        // line of the deleted document.
        for (const char* row :
             {"(810, 800, 123, 3, 10.01, NULL, -0.05, 530, 5, 0)", "(811, 800, 124, 1, 20, NULL, 0, NULL, 0, 0)",
              "(812, 801, 123, 2, 10, 12.3, -0.1, 530, 0, 0)", "(813, 800, 124, 1, 99, NULL, 0, 530, 0, 1)",
              "(814, 805, 124, 1, 1, NULL, 0, NULL, 0, 0)"})
            ExecSql(*database, std::string("INSERT INTO ZAMDETAIL (ID, IDHEAD, IDTOWARU, ILOSC, CENANETTO, CENABRUTTO, "
                                           "RABATPROC, IDVAT, ZAKUPNETTO, ANULOWANY) VALUES ") +
                                   row);
    }
};

TEST_F(ZamowieniaViews, RowRulesOfTheSeededOperators) {
    // A: her own 60 and 61 of her group 502; B: 62 by the record's grant; C: her own 61 to 63.
    ExpectRowRules({
        {"zamhead", 101, "60,61"},
        {"zamhead", 102, "62"},
        {"zamhead", 103, "61,62,63"},
        {"zamhead", 104, "60,61,62,63,800,801,802,803,804"},
        {"zamdetail", 101, "65"},
        {"zamdetail", 102, ""},
        {"zamdetail", 103, "66"},
        // Neither the cancelled line 813 nor the line of the deleted 805.
        {"zamdetail", 104, "65,66,810,811,812"},
    });
}

TEST_F(ZamowieniaViews, LineValuesAfterTheDiscount) {
    TestContext admin(104, {"*"});
    EXPECT_EQ((std::vector<std::string>{
                  "ID=810; CENA=9,51; WARTOSCNETTO=28,53; WARTOSCNETTOPRZEDRABATEM=30,03; WARTOSCRABATU=1,5; "
                  "WARTOSCVAT=6,56; WARTOSCBRUTTO=35,09; RABATPROC=5; LINK=orvix://52/800",
                  "ID=811; CENA=20; WARTOSCNETTO=20; WARTOSCNETTOPRZEDRABATEM=20; WARTOSCRABATU=0; WARTOSCVAT=0; "
                  "WARTOSCBRUTTO=20; RABATPROC=0; LINK=orvix://52/800",
                  "ID=812; CENA=9; WARTOSCNETTO=18; WARTOSCNETTOPRZEDRABATEM=20; WARTOSCRABATU=2; WARTOSCVAT=4,14; "
                  "WARTOSCBRUTTO=22,14; RABATPROC=10; LINK=orvix://52/801",
              }),
              Query("zamdetail", admin,
                    R"({"columns":["ID","CENA","WARTOSCNETTO","WARTOSCNETTOPRZEDRABATEM","WARTOSCRABATU","WARTOSCVAT",)"
                    R"("WARTOSCBRUTTO","RABATPROC","LINK"],"filters":[{"column":"ID","op":"gte","values":["800"]}],)"
                    R"("sort":[{"column":"ID"}]})"));
}

TEST_F(ZamowieniaViews, HeaderCourseAndDiscounts) {
    TestContext admin(104, {"*"});
    // No course without a denominator; discounts stored negative show positive.
    EXPECT_EQ(
        (std::vector<std::string>{"ID=800; KURS=4,5; RABATWAL=3; NETTO=200; BRUTTO=246",
                                  "ID=801; RABATWAL=0; NETTO=100; BRUTTO=123"}),
        Query(
            "zamhead", admin,
            R"({"columns":["ID","KURS","RABATWAL","NETTO","BRUTTO"],"filters":[{"column":"ID","op":"in","values":["800","801"]}],"sort":[{"column":"ID"}]})"));
}

TEST_F(ZamowieniaViews, MarginByTheInstallationsMode) {
    struct Case {
        const char* mode;
        const char* rows;
    };
    // 800: cost 100, net 200; 802: a loss; 803: a credit without cost; 804: no profit.
    const Case cases[] = {
        {"0",
         "ID=800; MARZA=100; MIANOWNIKMARZY=100 ID=802; MARZA=-37,5; MIANOWNIKMARZY=80 ID=803; MARZA=-100; "
         "MIANOWNIKMARZY=0 ID=804; MARZA=0; MIANOWNIKMARZY=70"},
        {"1",
         "ID=800; MARZA=50; MIANOWNIKMARZY=200 ID=802; MARZA=-60; MIANOWNIKMARZY=50 ID=803; MARZA=-100; "
         "MIANOWNIKMARZY=-10 ID=804; MARZA=0; MIANOWNIKMARZY=70"},
        {"2",
         "ID=800; MARZA=100; MIANOWNIKMARZY=100 ID=802; MARZA=-37,5; MIANOWNIKMARZY=80 ID=803; MARZA=-100; "
         "MIANOWNIKMARZY=0 ID=804; MARZA=0; MIANOWNIKMARZY=70"},
        {"x",
         "ID=800; MARZA=100; MIANOWNIKMARZY=100 ID=802; MARZA=-37,5; MIANOWNIKMARZY=80 ID=803; MARZA=-100; "
         "MIANOWNIKMARZY=0 ID=804; MARZA=0; MIANOWNIKMARZY=70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        catalogue = FreshCatalogue();
        TestContext context(104, {"*"}, {}, {}, {{"C_KNF_FAKTURY_SPOSOB_OBL_MARZY", c.mode}});
        EXPECT_EQ(
            c.rows,
            QueryLine(
                "zamhead", context,
                R"({"columns":["ID","MARZA","MIANOWNIKMARZY"],"filters":[{"column":"ID","op":"in","values":["800","802","803","804"]}],"sort":[{"column":"ID"}]})"));
    }
    // The SQL of both views follows the same formula; a line without cost but with profit: +100.
    EXPECT_EQ(
        "(CASE WHEN (N - C) = 0 THEN 0 WHEN C = 0 THEN (CASE WHEN (N - C) > 0 THEN 100 ELSE -100 END) ELSE 100 * "
        "(N - C) / ABS(C) END)",
        MarzaSQL("C", "N", 0));
    TestContext mode0(104, {"*"});
    EXPECT_EQ(
        std::vector<std::string>{"ID=812; MARZA=100; MIANOWNIKMARZY=0"},
        Query("zamdetail", mode0,
              R"({"columns":["ID","MARZA","MIANOWNIKMARZY"],"filters":[{"column":"ID","op":"eq","values":["812"]}]})"));
}

TEST_F(ZamowieniaViews, CostColumnsNeedZ24) {
    for (const char* view : {"zamhead", "zamdetail"})
        for (const char* key : {"ZAKUPNETTO", "ZYSK", "MARZA", "MIANOWNIKMARZY", "KOSZT"}) {
            if (std::string(view) == "zamhead" && std::string(key) == "KOSZT") continue;
            SCOPED_TRACE(std::string(view) + "." + key);
            const std::string query = R"({"columns":["ID",")" + std::string(key) + R"("],"limit":1})";
            std::vector<std::string> allowed = Query(view, TestContext(104, {"z33", "z34", "z24", "z30"}), query);
            std::vector<std::string> refused = Query(view, TestContext(104, {"z33", "z34", "z30"}), query);
            ASSERT_EQ(1u, allowed.size());
            ASSERT_EQ(1u, refused.size());
            EXPECT_EQ(0u, allowed[0].find("ID=")) << allowed[0];
            EXPECT_EQ(0u, refused[0].find("error: ")) << refused[0];
        }
}

TEST_F(ZamowieniaViews, OpenOffersPerCustomer) {
    TestContext admin(104, {"*"});
    // Offers (status 0) of contractor 2 not deleted: 800 and 802 (805 is deleted); the seed's
    // documents have no status set.
    EXPECT_EQ(
        std::vector<std::string>{"IDKONTRAHENTA=2; COUNTROWS=2; SUMNETTO=250"},
        Query(
            "zamhead", admin,
            R"({"columns":["IDKONTRAHENTA"],"aggregates":[{"func":"count"},{"func":"sum","column":"NETTO"}],)"
            R"("filters":[{"column":"STATUS","op":"eq","values":["0"]},{"column":"ID","op":"gte","values":["800"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
