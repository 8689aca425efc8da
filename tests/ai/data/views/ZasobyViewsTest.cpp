#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class ZasobyViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        ExecSql(*database,
                "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || 'zas0,' WHERE ID IN (101, 102, 103)");
    }
};

TEST_F(ZasobyViews, RowRulesOfTheSeededOperators) {
    // Resources: every query joins the operators who wrote and changed them, so 70 to 72 (written
    // by nobody) are not listed; A sees B's as his superior, C her own archived car. Reservations:
    // the reserving operator's (and a subordinate's for A). Lines: both rules at once.
    ExpectRowRules({
        {"zasoby", 101, "38901,38903"},
        {"zasoby", 102, "38901,38903"},
        {"zasoby", 103, "38901,38902"},
        {"zasoby", 104, "38901,38902,38903"},
        {"zasobyrezerwacje", 101, "80,38911,38912,38914,38915,38916"},
        {"zasobyrezerwacje", 102, "38911,38912"},
        {"zasobyrezerwacje", 103, "81,38913"},
        {"zasobyrezerwacje", 104, "80,81,38911,38912,38913,38914,38915,38916"},
        {"zasobyrezerwacjedetail", 101, "85,38921,38922,38924,38925,38926,38927"},
        {"zasobyrezerwacjedetail", 102, "38921,38922,38927"},
        {"zasobyrezerwacjedetail", 103, "86,38923"},
        {"zasobyrezerwacjedetail", 104, "85,86,38921,38922,38923,38924,38925,38926,38927"},
    });
    TestContext without(103);
    EXPECT_EQ("no access", Visible("zasoby", without));
    EXPECT_EQ("no access", Visible("zasobyrezerwacjedetail", without));
}

TEST_F(ZasobyViews, CollisionsAndFreeCounts) {
    TestContext admin(104, {"*"});
    // 38921 and 38922 touch at 12:00 and do not collide; 38923 books 2 of 1; the cancelled 38924
    // has no collision state but its counts; 38925 overlaps an unapproved reservation, 38926 an
    // approved one.
    const std::vector<std::string> expected = {
        "ID=38921; PROCENT=100; KOLIZJA=0; DOSTEPNEZATWIERDZONE=1; DOSTEPNERAZEM=1",
        "ID=38922; PROCENT=100; KOLIZJA=0; DOSTEPNEZATWIERDZONE=1; DOSTEPNERAZEM=1",
        "ID=38923; PROCENT=200; KOLIZJA=3; DOSTEPNEZATWIERDZONE=1; DOSTEPNERAZEM=1",
        "ID=38924; PROCENT=100; DOSTEPNEZATWIERDZONE=0; DOSTEPNERAZEM=0",
        "ID=38925; PROCENT=100; KOLIZJA=1; DOSTEPNEZATWIERDZONE=1; DOSTEPNERAZEM=0",
        "ID=38926; PROCENT=100; KOLIZJA=2; DOSTEPNEZATWIERDZONE=0; DOSTEPNERAZEM=0",
        "ID=38927; PROCENT=100; KOLIZJA=0; DOSTEPNEZATWIERDZONE=1; DOSTEPNERAZEM=1",
    };
    EXPECT_EQ(expected,
              Query("zasobyrezerwacjedetail", admin,
                    R"({"columns":["ID","PROCENT","KOLIZJA","DOSTEPNEZATWIERDZONE","DOSTEPNERAZEM"],)"
                    R"("filters":[{"column":"ID","op":"gte","values":["38921"]}],"sort":[{"column":"ID"}]})"));
    // The same counts straight from the procedure.
    const std::string procedure =
        "FROM ZASOBYREZERWACJEDETAIL ZRD JOIN ZASOBYREZERWACJE ZR ON ZR.ID = ZRD.IDREZERWACJI "
        "LEFT JOIN SP_MAX_REZERWACJA(ZRD.IDZASOBU, ZR.ID, ZR.DATASTART, ZR.DATAKONIEC) P ON 1 = 1 "
        "WHERE ZRD.ID >= 38921 ORDER BY ZRD.ID";
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0, 1, 0, 1}), Ids("SELECT P.ODOSTEPNEZATWIERDZONE " + procedure));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0, 0, 0, 1}), Ids("SELECT P.ODOSTEPNECALKOWITE " + procedure));
    // A line opens its reservation.
    EXPECT_EQ("LINK=orvix://58/38911; ZASOB=Auto B2",
              QueryLine("zasobyrezerwacjedetail", admin,
                        R"({"columns":["LINK"],"filters":[{"column":"ID","op":"eq","values":["38927"]}]})"));
}

TEST_F(ZasobyViews, HoursBookedPerResourceInAMonth) {
    TestContext admin(104, {"*"});
    EXPECT_EQ("ZASOB=Auto B2; SUMGODZIN=2 ZASOB=Projektor; SUMGODZIN=8",
              QueryLine("zasobyrezerwacjedetail", admin,
                        R"({"columns":["ZASOB"],"aggregates":[{"func":"sum","column":"GODZIN"}],"filters":[)"
                        R"({"column":"DATASTART","op":"gte","values":["2025-03-01"]},)"
                        R"({"column":"DATASTART","op":"lt","values":["2025-04-01"]},)"
                        R"({"column":"STATUS","op":"ne","values":["2"]}],"sort":[{"column":"ZASOB"}]})"));
    // The reservations that book B's car.
    EXPECT_EQ(
        "ID=38911; ZASOBY=Projektor, Auto B2",
        QueryLine("zasobyrezerwacje", admin,
                  R"({"columns":["ID","ZASOBY"],"filters":[{"column":"IDZASOBU","op":"eq","values":["38903"]}]})"));
}

TEST_F(ZasobyViews, ProgressByTheDatabaseClock) {
    // Rows relative to the database clock, written just before the query: a zero-length one a day
    // ago, one running for an hour more after an hour, one starting tomorrow.
    Exec(
        "INSERT INTO ZASOBYREZERWACJE (ID, IDOPERATORA, DATASTART, DATAKONIEC, STATUS, USUNIETY) VALUES "
        "(38931, 104, CURRENT_TIMESTAMP - 1, CURRENT_TIMESTAMP - 1, 1, 0)");
    Exec(
        "INSERT INTO ZASOBYREZERWACJE (ID, IDOPERATORA, DATASTART, DATAKONIEC, STATUS, USUNIETY) VALUES "
        "(38932, 104, CURRENT_TIMESTAMP - 1.0 / 24, CURRENT_TIMESTAMP + 1.0 / 24, 1, 0)");
    Exec(
        "INSERT INTO ZASOBYREZERWACJE (ID, IDOPERATORA, DATASTART, DATAKONIEC, STATUS, USUNIETY) VALUES "
        "(38933, 104, CURRENT_TIMESTAMP + 1, CURRENT_TIMESTAMP + 2, 1, 0)");
    TestContext admin(104, {"*"});
    std::string line =
        QueryLine("zasobyrezerwacje", admin,
                  R"({"columns":["ID","POSTEP"],"filters":[{"column":"ID","op":"gte","values":["38931"]}],)"
                  R"("sort":[{"column":"ID"}]})");
    Exec("DELETE FROM ZASOBYREZERWACJE WHERE ID >= 38931");
    EXPECT_EQ("ID=38931; POSTEP=100 ID=38932; POSTEP=50 ID=38933; POSTEP=0", line);
}

}  // namespace
}  // namespace orvix::testing
