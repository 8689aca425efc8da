#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class KSeFViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        // The parties as the documents name them; 100 is matched with contractor 1 in the register.
        ExecSql(*database,
                "UPDATE KSEF SET IDKONTRAHENTA = 1, KUPUJACYNAZWA = 'Kupiec z XML', KUPUJACYIDENTVALUE = '1112223344' "
                "WHERE ID = 100");
        ExecSql(*database,
                "UPDATE KSEF SET SPRZEDAWCANAZWA = 'Dostawca z XML', SPRZEDAWCANIP = '555-666-77-88' WHERE ID = 101");
        ExecSql(*database, "UPDATE KSEF SET SPRZEDAWCANAZWA = 'Inny', KUPUJACYNAZWA = 'Inny' WHERE ID = 102");
        ExecSql(*database,
                "UPDATE KSEF SET KUPUJACYNAZWA = 'Kupiec 4', KUPUJACYIDENTVALUE = '9998887766' WHERE ID = 103");
    }
};

TEST_F(KSeFViews, RowRulesOfTheSeededOperators) {
    // A holds ks12 and ks4 (sales only): her own 100 and 103 of her group; B and C hold no kind.
    ExpectRowRules({{"ksef", 101, "100,103"}, {"ksef", 102, ""}, {"ksef", 103, ""}, {"ksef", 104, "100,101,102,103"}});
}

TEST_F(KSeFViews, DocumentKindsAndHiddenDocuments) {
    struct Case {
        std::vector<std::string> rights;
        const char* ids;
    };
    // ks3 opens every operator's documents; the kinds 2, 1 and 0 need ks4, ks5 and ks6; 102 is
    // hidden (ks7).
    const Case cases[] = {
        {{"ks0", "ks3"}, ""},
        {{"ks0", "ks3", "ks4"}, "100,103"},
        {{"ks0", "ks3", "ks5"}, "101"},
        {{"ks0", "ks3", "ks6"}, ""},
        {{"ks0", "ks3", "ks6", "ks7"}, "102"},
        {{"ks0", "ks3", "ks4", "ks5", "ks6"}, "100,101,103"},
        {{"ks0", "ks3", "ks4", "ks5", "ks6", "ks7"}, "100,101,102,103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rights));
        TestContext context(103, c.rights);
        EXPECT_EQ(c.ids, Visible("ksef", context));
    }
    // Filtering the hidden mark does not pass the rule.
    TestContext without_ks7(103, {"ks0", "ks3", "ks4", "ks5", "ks6"});
    EXPECT_TRUE(
        Query("ksef", without_ks7, R"({"columns":["ID"],"filters":[{"column":"UKRYTY","op":"eq","values":["1"]}]})")
            .empty());
}

TEST_F(KSeFViews, PartiesFromTheRegisterOrFromTheDocument) {
    TestContext admin(104, {"*"});
    // A matched contractor wins; otherwise the buyer of a sale, the seller of a purchase, nothing
    // for another kind.
    EXPECT_EQ(
        (std::vector<std::string>{
            "ID=100; KONTRAHENTPELNANAZWA=ALFA SPÓŁKA Z O.O.; KONTRAHENTNIP=1234567890",
            "ID=101; KONTRAHENTPELNANAZWA=Dostawca z XML; KONTRAHENTNIP=555-666-77-88",
            "ID=102",
            "ID=103; KONTRAHENTPELNANAZWA=Kupiec 4; KONTRAHENTNIP=9998887766",
        }),
        Query("ksef", admin, R"({"columns":["ID","KONTRAHENTPELNANAZWA","KONTRAHENTNIP"],"sort":[{"column":"ID"}]})"));
    // The NIP filter compares simplified numbers; the old key reads the same column.
    EXPECT_EQ(std::vector<std::string>{"ID=101"},
              Query("ksef", admin,
                    R"({"columns":["ID"],"filters":[{"column":"KONTRAHENT_NIP","op":"eq","values":["5556667788"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
