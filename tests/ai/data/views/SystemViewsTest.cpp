#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewSystem.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class SystemViews : public ViewsSuite {
protected:
    // The rows of a query as the data tools give them: a result code comes without padding.
    std::string Line(const std::string& view, const IKontekstOperatora& context, const std::string& json) {
        return QueryLine(view, context, json);
    }

    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        // A, B and C may open the operator register; its row rule decides what they see.
        ExecSql(*database,
                "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || 'a3,' WHERE ID IN (101, 102, 103)");
    }
};

TEST_F(SystemViews, EachViewNeedsItsRight) {
    struct Case {
        const char* view;
        const char* right;
    };
    const Case cases[] = {{"polaczenia", "a49"}, {"sesje", "a34"},          {"operator", "a3"},
                          {"zwzadania", "a23"},  {"zwharmonogramy", "a23"}, {"zwlog", "a24"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        TAIDataView* view = catalogue->FindView(c.view);
        ASSERT_NE(nullptr, view);
        TestContext without(101, {"a2", "a5"}), with(101, {c.right});
        EXPECT_FALSE(view->IsAccessible(&without));
        EXPECT_TRUE(view->IsAccessible(&with));
    }
    // The service's own tables export with their view right; the operator register with a2 only.
    TestContext log(101, {"a24"}), register_only(101, {"a3"}), all_operators(101, {"a3", "a2"});
    EXPECT_TRUE(catalogue->FindView("zwlog")->CanExport(&log));
    EXPECT_FALSE(catalogue->FindView("operator")->CanExport(&register_only));
    EXPECT_TRUE(catalogue->FindView("operator")->CanExport(&all_operators));
}

TEST_F(SystemViews, OperatorRowRule) {
    EXPECT_EQ("(1 = 0)", OperatorPermissionWhere(33, TestContext(0, {"a2"}), "O", 0));
    EXPECT_EQ("(1 = 0)", OperatorPermissionWhere(33, TestContext(-1, {"a2"}), "O", 0));
    EXPECT_EQ("(1 = 1)", OperatorPermissionWhere(33, TestContext(102, {"a2"}), "O", 0));
    EXPECT_EQ("(O.ID = 102)", OperatorPermissionWhere(33, TestContext(102, {"a3"}), "O", 0));
    const std::string seeded =
        R"({"columns":["ID"],"filters":[{"column":"ID","op":"in","values":["101","102","103","104"]}],"sort":[{"column":"ID"}]})";
    EXPECT_EQ("ID=101", QueryLine("operator", *Operator(101), seeded));
    EXPECT_EQ("ID=102", QueryLine("operator", *Operator(102), seeded));
    EXPECT_EQ("ID=103", QueryLine("operator", *Operator(103), seeded));
    EXPECT_EQ("ID=101 ID=102 ID=103 ID=104", QueryLine("operator", *Operator(104), seeded));
    EXPECT_EQ("", QueryLine("operator", TestContext(0, {"a3", "a2"}), seeded));
}

TEST_F(SystemViews, OperatorsOfAGroupAndTheirSessions) {
    // A logged in an hour ago and is still active; B's session is a day old and closed.
    Exec(
        "INSERT INTO SESJE (ID, IDOPERATORA, POCZATEK, AKTYWNA, KONIEC) VALUES "
        "(39060, 101, CURRENT_TIMESTAMP - 1.0 / 24, CURRENT_TIMESTAMP - 1.0 / 1440, NULL)");
    Exec(
        "INSERT INTO SESJE (ID, IDOPERATORA, POCZATEK, AKTYWNA, KONIEC) VALUES "
        "(39061, 102, CURRENT_TIMESTAMP - 1, CURRENT_TIMESTAMP - 1, CURRENT_TIMESTAMP - 0.9)");
    TestContext admin(104, {"*"});
    EXPECT_EQ(
        "ID=101; OPERATOR=Anna Nowak; GRUPYUZYTKOWNIKOW=Grupa A1, Grupa A2; LICZBAPODWLADNYCH=1; "
        "PODWLADNI=Bogdan Kowal; SESJEAKTYWNE=1",
        QueryLine("operator", admin,
                  R"({"columns":["ID","OPERATOR","GRUPYUZYTKOWNIKOW","LICZBAPODWLADNYCH","PODWLADNI","SESJEAKTYWNE"],)"
                  R"("filters":[{"column":"GRUPYUZYTKOWNIKOW","op":"contains","values":["Grupa A1"]}]})"));
    EXPECT_EQ("ID=102; SESJEAKTYWNE=0",
              QueryLine("operator", admin,
                        R"({"columns":["ID","SESJEAKTYWNE"],"filters":[{"column":"ID","op":"eq","values":["102"]},)"
                        R"({"column":"OSTLOGOWANIE","op":"gte","values":["2000-01-01"]}]})"));
}

TEST_F(SystemViews, SessionActiveNowThresholds) {
    // This copy: 2 min 15 s; another copy (ids above 10 500 000 with another number): about 15 min.
    struct Row {
        int id;
        const char* activity_minutes_ago;
        const char* end;
    };
    const Row rows[] = {{39070, "1", "NULL"},
                        {39071, "5", "NULL"},
                        {11000070, "10", "NULL"},
                        {11000071, "20", "NULL"},
                        {39072, "1", "CURRENT_TIMESTAMP"}};
    for (const Row& r : rows)
        Exec("INSERT INTO SESJE (ID, IDOPERATORA, POCZATEK, AKTYWNA, KONIEC, ETHERNET) VALUES (" +
             std::to_string(r.id) + ", 103, CURRENT_TIMESTAMP - 1.0 / 24, CURRENT_TIMESTAMP - " +
             r.activity_minutes_ago + ".0 / 1440, " + r.end + ", 'ANDROID')");
    EXPECT_EQ(
        "ID=39070; AKTYWNATERAZ=1; ZRODLO=MOBILNA ID=39071; AKTYWNATERAZ=0; ZRODLO=MOBILNA ID=39072; "
        "AKTYWNATERAZ=0; ZRODLO=MOBILNA ID=11000070; AKTYWNATERAZ=1; ZRODLO=MOBILNA ID=11000071; "
        "AKTYWNATERAZ=0; ZRODLO=MOBILNA",
        Line(
            "sesje", TestContext(101, {"a34"}),
            R"({"columns":["ID","AKTYWNATERAZ","ZRODLO"],"filters":[{"column":"IDOPERATORA","op":"eq","values":["103"]}],)"
            R"("sort":[{"column":"ID"}]})"));
}

TEST_F(SystemViews, ConnectionVersions) {
    // 39030 an older version; 39033 no version given; 39034 its application has no current version (and
    // no end: its hours run to now).
    EXPECT_EQ(
        "ID=39030; NIEAKTUALNA=1; WERSJAAKTUALNA=1.1; OTWARTE=0; CZASGODZIN=2 ID=39033; NIEAKTUALNA=0; "
        "WERSJAAKTUALNA=1.1; OTWARTE=0; CZASGODZIN=1,5 ID=39034; NIEAKTUALNA=0; OTWARTE=1; CZASGODZIN=? ID=39035; "
        "NIEAKTUALNA=0; WERSJAAKTUALNA=1.1; OTWARTE=0; CZASGODZIN=0,5",
        std::regex_replace(
            QueryLine(
                "polaczenia", TestContext(101, {"a49"}),
                R"({"columns":["ID","NIEAKTUALNA","WERSJAAKTUALNA","OTWARTE","CZASGODZIN"],)"
                R"("filters":[{"column":"ID","op":"gte","values":["39030"]},{"column":"ID","op":"lte","values":["39035"]}],)"
                R"("sort":[{"column":"ID"}]})"),
            std::regex("OTWARTE=1; CZASGODZIN=[0-9,]+"), "OTWARTE=1; CZASGODZIN=?"));
}

TEST_F(SystemViews, ScheduleDaysAndMinutes) {
    EXPECT_EQ(
        "ID=39001; DNIOPIS=PN WT SR CZ PT SO ND; INTERWAL=30.12.1899 01:00:00; INTERWALMIN=60; LICZBAZADAN=1; "
        "ZADANIA=Import faktur "
        "ID=39002; DNIOPIS=PN ND; INTERWAL=31.12.1899; INTERWALMIN=1440; LICZBAZADAN=1; ZADANIA=Backup nocny "
        "ID=39003; INTERWAL=30.12.1899 00:30:00; INTERWALMIN=30; LICZBAZADAN=0",
        QueryLine("zwharmonogramy", TestContext(101, {"a23"}),
                  R"({"columns":["ID","DNIOPIS","INTERWAL","INTERWALMIN","LICZBAZADAN","ZADANIA"],)"
                  R"("filters":[{"column":"ID","op":"gte","values":["39000"]}],"sort":[{"column":"ID"}]})"));
}

TEST_F(SystemViews, ResultsOfTheServiceLog) {
    // The result comes from the closing message; the entry of another copy names no task.
    EXPECT_EQ(
        "ID=39020; WYNIK=BLAD; TABAZA=1; ZADANIE=Import faktur; ZADANIETYP=3; IDZADANIA=39011 "
        "ID=39021; TABAZA=1; IDZADANIA=0 "
        "ID=39022; WYNIK=OK; TABAZA=1; ZADANIE=Backup nocny; ZADANIETYP=2; IDZADANIA=39010 "
        "ID=39023; WYNIK=OSTRZEZENIE; TABAZA=1; ZADANIE=Import faktur; ZADANIETYP=3; IDZADANIA=39011 "
        "ID=39024; WYNIK=TIMEOUT; TABAZA=1; ZADANIE=Eksport cen; ZADANIETYP=6; IDZADANIA=39012 "
        "ID=39025; WYNIK=ZATRZYMANE; TABAZA=1; ZADANIE=Eksport cen; ZADANIETYP=6; IDZADANIA=39012 "
        "ID=11000001; WYNIK=BLAD; TABAZA=0; IDZADANIA=39011",
        Line("zwlog", TestContext(101, {"a24"}),
             R"({"columns":["ID","WYNIK","TABAZA","ZADANIE","ZADANIETYP","IDZADANIA"],)"
             R"("filters":[{"column":"ID","op":"gte","values":["39020"]}],"sort":[{"column":"ID"}]})"));
    // Failed runs of one day, counted (the other copy's too).
    EXPECT_EQ(
        "COUNTROWS=3",
        Line(
            "zwlog", TestContext(101, {"a24"}),
            R"({"columns":[],"aggregates":[{"func":"count"}],"filters":[)"
            R"({"column":"DATA","op":"gte","values":["2026-03-02"]},{"column":"DATA","op":"lt","values":["2026-03-03"]},)"
            R"({"column":"WYNIK","op":"in","values":["BLAD","TIMEOUT"]}]})"));
    // The last run of each task, with its schedule and the task run after it.
    EXPECT_EQ(
        "ID=39010; OSTATNIWYNIK=OK; HARMONOGRAM=Noc 2:00 ID=39011; OSTATNIWYNIK=BLAD; HARMONOGRAM=Co godzinę; "
        "NASTEPNE=Backup nocny ID=39012; OSTATNIWYNIK=TIMEOUT",
        Line("zwzadania", TestContext(101, {"a23"}),
             R"({"columns":["ID","OSTATNIWYNIK","HARMONOGRAM","NASTEPNE"],)"
             R"("filters":[{"column":"ID","op":"gte","values":["39000"]}],"sort":[{"column":"ID"}]})"));
}

}  // namespace
}  // namespace orvix::testing
