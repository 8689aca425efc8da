#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {
namespace {

class PlanyViews : public ViewsSuite {
protected:
    static void SetUpTestSuite() {
        ViewsSuite::SetUpTestSuite();
        auto database = SuiteFile().Connect();
        ExecSql(*database,
                "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || 'pl0,' WHERE ID IN (101, 102, 103)");
        for (const char* row : {"(39350, 'Sprzedaż')", "(39351, 'Mnożnik A')", "(39352, 'Nowi klienci')"})
            ExecSql(*database, Utf8ToWin1250(std::string("INSERT INTO SLOWNIK (ID, NAZWA) VALUES ") + row));
        // Thresholds: from 0 % x50, from 80 % x100, from 100 % x120.
        for (const char* row : {"(39360, 39351, 0, 50)", "(39361, 39351, 80, 100)", "(39362, 39351, 100, 120)"})
            ExecSql(*database,
                    std::string("INSERT INTO PLANY_MNOZNIKI (ID, IDMNOZNIKA, WARTOSC, MNOZNIK) VALUES ") + row);
        // 39310 A's plan at 90 % of its goal with a place condition; 39311 B's above the highest
        // threshold with an unknown function; 39312 a group plan of B and C; 39313 and 39314 A's
        // component plans, without a relation and short of its goal.
        const char* plans[] = {
            "(39310, 39350, 39301, 101, 900, 1000, 90, 100, 1, 39351, 0, 5000, 3, 2, 0)",
            "(39311, 39350, 39302, 102, 1300, 1000, 130, 100, 1, 39351, 0, 0, 0, 1, 7)",
            "(39312, 39350, 39303, -1, 125, 1000, 12.5, 100, 1, 0, 0, 0, 0, 1, 0)",
            "(39313, 39352, 39304, 101, 5, 10, 50, 40, 0, 0, 0, 0, 0, 1, 0)",
            "(39314, 39352, 39304, 101, 5, 10, 50, 80, 1, 0, 0, 0, 0, 1, 0)",
        };
        for (const char* row : plans)
            ExecSql(*database, std::string("INSERT INTO PLANY (ID, IDNAZWY, IDOKRESU, IDOPERATORA, LICZNIK, MIANOWNIK, "
                                           "REALIZACJA, CEL, IDRELACJI, IDMNOZNIKA, IDWSKAZNIKAM, PREMIA, MINLP, LP, "
                                           "IDFUNKCJIL) VALUES ") +
                                   row);
        ExecSql(*database, "INSERT INTO PLANY_OPERATORZY (ID, IDPLANU, IDOPERATORA) VALUES (39320, 39312, 103)");
        ExecSql(*database, "INSERT INTO PLANY_OPERATORZY (ID, IDPLANU, IDOPERATORA) VALUES (39321, 39312, 102)");
        // Conditions of 39310: 39313 (no relation: always credited, its realisation as the weight);
        // 39314 against its own goal 80 (not reached); 39314 as a multiplier against 40 (reached).
        for (const char* row :
             {"(39330, 39310, 39313, 0, 0, 0)", "(39331, 39310, 39314, 0, 0, 60)", "(39332, 39310, 39314, 1, 40, 110)"})
            ExecSql(*database,
                    std::string("INSERT INTO PLANY_WAGI (ID, IDPLANUHEAD, IDPLANU, TYP, CEL, WAGA) VALUES ") + row);
        for (const char* row : {"(39340, 39312, 0, 103, 100, 'FV/1')", "(39341, 39312, 0, 102, 50, 'FV/2')",
                                "(39342, 39312, 0, 103, 25, 'FV/3')", "(39343, 39312, 1, -1, 1000, 'Wartosc stala')",
                                "(39344, 39310, 0, 101, 900, 'FV/4')"})
            ExecSql(
                *database,
                std::string("INSERT INTO PLANY_POZYCJE (ID, IDPLANU, TYP, IDOPERATORA, WARTOSC, KOD) VALUES ") + row);
    }
    void SetUp() override {
        ViewsSuite::SetUp();
        // Periods against the database's today: ending today, starting tomorrow, starting today
        // (10 days), and long past.
        Exec("DELETE FROM PLANY_OKRESY WHERE ID >= 39300");
        for (const char* row : {"(39301, 'Kończy się dziś', T - 9, T)", "(39302, 'Od jutra', T + 1, T + 10)",
                                "(39303, 'Od dziś', T, T + 9)", "(39304, 'Miniony', T - 30, T - 20)"})
            Exec(std::regex_replace(std::string("INSERT INTO PLANY_OKRESY (ID, NAZWA, DATAOD, DATADO) VALUES ") + row,
                                    std::regex("\\bT\\b"), "CAST('TODAY' AS TIMESTAMP)"));
    }
    std::string Line(const std::string& view, const IKontekstOperatora& context, const std::string& json) {
        std::string line;
        for (std::string row : Query(view, context, json))
            line += (line.empty() ? "" : " ") + std::regex_replace(row, std::regex(" +(;|$)"), "$1");
        return line;
    }
    const std::string ours = R"("filters":[{"column":"ID","op":"gte","values":["39000"]}],"sort":[{"column":"ID"}])";
};

TEST_F(PlanyViews, RowRulesThroughThePlan) {
    // A: her plans and B's (her subordinate, pl7); B: his own; C holds no plan of her own and no
    // pl8 for the group plan.
    struct Case {
        const char* view;
        int op;
        const char* ids;
    };
    const Case cases[] = {
        {"plany", 101, "39310,39311,39313,39314"},
        {"plany", 102, "39311"},
        {"plany", 103, ""},
        {"plany", 104, "39310,39311,39312,39313,39314"},
        {"planypozycje", 101, "39344"},
        {"planypozycje", 102, ""},
        {"planypozycje", 104, "39340,39341,39342,39343,39344"},
        {"planywagi", 101, "39330,39331,39332"},
        {"planywagi", 102, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " as " + std::to_string(c.op));
        std::string ids;
        for (const std::string& row : Query(c.view, *Operator(c.op), R"({"columns":["ID"],)" + ours + "}"))
            ids += (ids.empty() ? "" : ",") + row.substr(3);
        EXPECT_EQ(c.ids, ids);
    }
    EXPECT_EQ("no access", Visible("plany", TestContext(104, {"pl1"})));
    EXPECT_EQ("no access", Visible("planymnozniki", TestContext(104, {"pl1"})));
}

TEST_F(PlanyViews, PeriodsAndThresholds) {
    EXPECT_EQ(
        "ID=39310; BIEZACY=1; UPLYNELOPROC=100; FUNKCJALICZNIKA=SUM; MNOZNIKPODSTAWA=REALIZACJA; NASTEPNYPROG=100; "
        "NASTEPNYMNOZNIK=120; DONASTEPNEGOPROGU=10; LICZNIKDOPROGU=100; BRAKUJELICZNIKA=100; REALIZACJADOCELU=90; "
        "WARUNEKPOZYCJI=2/3; RELACJA=>= "
        "ID=39311; BIEZACY=0; UPLYNELOPROC=0; MNOZNIKPODSTAWA=REALIZACJA; BRAKUJELICZNIKA=-300; REALIZACJADOCELU=130; "
        "RELACJA=>= "
        "ID=39312; BIEZACY=1; UPLYNELOPROC=10; FUNKCJALICZNIKA=SUM; MNOZNIKPODSTAWA=REALIZACJA; BRAKUJELICZNIKA=875; "
        "REALIZACJADOCELU=13; RELACJA=>= "
        "ID=39313; BIEZACY=0; UPLYNELOPROC=100; FUNKCJALICZNIKA=SUM; MNOZNIKPODSTAWA=REALIZACJA; "
        "REALIZACJADOCELU=125; RELACJA=ND "
        "ID=39314; BIEZACY=0; UPLYNELOPROC=100; FUNKCJALICZNIKA=SUM; MNOZNIKPODSTAWA=REALIZACJA; BRAKUJELICZNIKA=3; "
        "REALIZACJADOCELU=63; RELACJA=>=",
        Line("plany", TestContext(104, {"*"}),
             R"({"columns":["ID","BIEZACY","UPLYNELOPROC","FUNKCJALICZNIKA","MNOZNIKPODSTAWA","NASTEPNYPROG",)"
             R"("NASTEPNYMNOZNIK","DONASTEPNEGOPROGU","LICZNIKDOPROGU","BRAKUJELICZNIKA","REALIZACJADOCELU",)"
             R"("WARUNEKPOZYCJI","RELACJA"],)" +
                 ours + "}"));
}

TEST_F(PlanyViews, CreditedConditionsAndMultipliers) {
    EXPECT_EQ(
        "ID=39330; TYP=WARUNEK; RELACJA=ND; CEL=40; WAGA=50; ZALICZONY=1; ZALICZONAWAGA=50 "
        "ID=39331; TYP=WARUNEK; RELACJA=>=; CEL=80; WAGA=60; ZALICZONY=0; ZALICZONAWAGA=0 "
        "ID=39332; TYP=MNOZNIK; RELACJA=>=; CEL=40; WAGA=110; ZALICZONY=1; ZALICZONAWAGA=110",
        Line("planywagi", TestContext(104, {"*"}),
             R"({"columns":["ID","TYP","RELACJA","CEL","WAGA","ZALICZONY","ZALICZONAWAGA"],)" + ours + "}"));
    // The conditions' weight of one plan, as plany.WARUNKI sums it.
    EXPECT_EQ(
        "SUMZALICZONAWAGA=50",
        Line(
            "planywagi", TestContext(104, {"*"}),
            R"({"columns":[],"aggregates":[{"func":"sum","column":"ZALICZONAWAGA"}],"filters":[)"
            R"({"column":"IDPLANUHEAD","op":"eq","values":["39310"]},{"column":"TYP","op":"eq","values":["WARUNEK"]}]})"));
}

TEST_F(PlanyViews, AParticipantsPlansAndWhoContributed) {
    // C is on the group plan's list only; the membership column takes eq alone.
    EXPECT_EQ(
        "ID=39312; GRUPOWY=1; OPERATORZY=Celina Lis, Bogdan Kowal",
        Line("plany", TestContext(104, {"*"}),
             R"({"columns":["ID","GRUPOWY","OPERATORZY"],"filters":[{"column":"UCZESTNIK","op":"eq","values":["103"]},)"
             R"({"column":"ID","op":"gte","values":["39000"]}]})"));
    EXPECT_EQ(0u, Line("plany", TestContext(104, {"*"}),
                       R"({"columns":["ID"],"filters":[{"column":"IDUCZESTNIKA","op":"in","values":["103"]}]})")
                      .find("error: "));
    // The group plan's realisation per person: numerator items summed by operator.
    EXPECT_EQ(
        "IDOPERATORA=102; SUMWARTOSC=50 IDOPERATORA=103; SUMWARTOSC=125",
        Line("planypozycje", TestContext(104, {"*"}),
             R"({"columns":["IDOPERATORA"],"aggregates":[{"func":"sum","column":"WARTOSC"}],"filters":[)"
             R"({"column":"IDPLANU","op":"eq","values":["39312"]},{"column":"TYP","op":"eq","values":["LICZNIK"]}],)"
             R"("sort":[{"column":"IDOPERATORA"}]})"));
    EXPECT_EQ(
        "ID=39361; MNOZNIKNAZWA=Mnożnik A; WARTOSC=80; MNOZNIK=100",
        Line(
            "planymnozniki", TestContext(104, {"*"}),
            R"({"columns":["ID","MNOZNIKNAZWA","WARTOSC","MNOZNIK"],"filters":[{"column":"ID","op":"eq","values":["39361"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
