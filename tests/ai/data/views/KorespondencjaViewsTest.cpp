#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewKorespondencja.h"
#include "tests/ai/data/views/ViewsTestSupport.h"

namespace orvix::testing {
namespace {

class KorespondencjaViews : public ViewsSuite {};

TEST_F(KorespondencjaViews, RowRulesOfTheSeededOperators) {
    // Correspondence: A her own, and B's as his superior (also the rows addressed to him); B his
    // own; C her own and the rows addressed to her. 38114 has a deleted header, 38115 none at all.
    // Messages: only the operator's own, sent or received; the administrator has none.
    ExpectRowRules({
        {"korespondencja", 101, "155,156,38111,38112,38113"},
        {"korespondencja", 102, "156,38111,38112,38113"},
        {"korespondencja", 103, "155,156,157,38112"},
        {"korespondencja", 104, "155,156,157,38111,38112,38113"},
        {"wiadomoschead", 101, "38121,38122,38123"},
        {"wiadomoschead", 102, "38121,38122,38124"},
        {"wiadomoschead", 103, "38124"},
        {"wiadomoschead", 104, ""},
    });
    for (int nobody : {0, -1}) {
        SCOPED_TRACE(nobody);
        TestContext context(nobody, {"*"});
        EXPECT_EQ("(1 = 0)", WiadomosciOperatoraWhere(45, context, "WH", 0));
        EXPECT_EQ("", Visible("wiadomoschead", context));
    }
    TestContext twelve(12);
    EXPECT_EQ("(WH.IDNADAWCY = 12 OR WH.IDADRESATA = 12)", WiadomosciOperatoraWhere(45, twelve, "WH", 0));
}

TEST_F(KorespondencjaViews, OneMessageToThreeFirms) {
    TestContext admin(104, {"*"});
    const std::string filter = R"("filters":[{"column":"IDKORESPONDENCJI","op":"eq","values":["38101"]}])";
    EXPECT_EQ(
        "ID=38111; KONTRAHENTSKROTNAZWY=ALFA; TEMAT=Zapytanie; TRESC=Pytanie o oferte "
        "ID=38112; KONTRAHENTSKROTNAZWY=BETA; TEMAT=Zapytanie "
        "ID=38113; KONTRAHENTSKROTNAZWY=DELTA; TEMAT=Zapytanie",
        QueryLine(
            "korespondencja", admin,
            R"({"columns":["ID","KONTRAHENTSKROTNAZWY","TEMAT","TRESC"],)" + filter + R"(,"sort":[{"column":"ID"}]})"));
    EXPECT_EQ(
        "COUNTIDKORESPONDENCJI=1",
        QueryLine("korespondencja", admin,
                  R"({"aggregates":[{"func":"count","column":"IDKORESPONDENCJI","distinct":true}],)" + filter + "}"));
    EXPECT_EQ("COUNTROWS=3", QueryLine("korespondencja", admin, R"({"aggregates":[{"func":"count"}],)" + filter + "}"));
    // The internal addressee filters but never returns.
    EXPECT_EQ("155,157,38112", [&] {
        std::string ids;
        for (const std::string& row :
             Query("korespondencja", admin,
                   R"({"columns":["ID"],"filters":[{"column":"IDADRESATFIRMA","op":"eq","values":["103"]}],)"
                   R"("sort":[{"column":"ID"}]})"))
            ids += (ids.empty() ? "" : ",") + row.substr(3);
        return ids;
    }());
    std::vector<std::string> selected = Query("korespondencja", admin, R"({"columns":["ID","IDADRESATFIRMA"]})");
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(0u, selected[0].find("error: ")) << selected[0];
    // The links open the journal rows.
    EXPECT_EQ("LINK=orvix://27/38113; NR=K/38113",
              QueryLine("korespondencja", admin,
                        R"({"columns":["LINK"],"filters":[{"column":"ID","op":"eq","values":["38113"]}]})"));
}

TEST_F(KorespondencjaViews, MessagesReadSentAndFromTheSystem) {
    auto a = Operator(101);
    const std::string columns = R"({"columns":["ID","NADAWCA","IDNADAWCY","ADRESAT","DATAODCZYTU","PRZECZYTANA"],)"
                                R"("sort":[{"column":"ID"}]})";
    // The placeholder read date shows empty and unread; the system is the sender -1.
    EXPECT_EQ((std::vector<std::string>{
                  "ID=38121; NADAWCA=Anna Nowak; IDNADAWCY=101; ADRESAT=Bogdan Kowal; PRZECZYTANA=0",
                  "ID=38122; NADAWCA=Bogdan Kowal; IDNADAWCY=102; ADRESAT=Anna Nowak; DATAODCZYTU=02.03.2025 "
                  "09:00:00; PRZECZYTANA=1",
                  "ID=38123; NADAWCA=Orvix CRM; IDNADAWCY=-1; ADRESAT=Anna Nowak; PRZECZYTANA=0",
              }),
              Query("wiadomoschead", *a, columns));
    // Unread messages addressed to A.
    EXPECT_EQ("ID=38123; TEMAT=Termin zadania",
              QueryLine("wiadomoschead", *a,
                        R"({"columns":["ID","TEMAT"],"filters":[{"column":"IDADRESATA","op":"eq","values":["101"]},)"
                        R"({"column":"PRZECZYTANA","op":"eq","values":["0"]}]})"));
    // The body cannot be grouped; export needs no right.
    std::vector<std::string> grouped =
        Query("wiadomoschead", *a, R"({"columns":["TRESC"],"aggregates":[{"func":"count"}]})");
    ASSERT_EQ(1u, grouped.size());
    EXPECT_EQ(0u, grouped[0].find("error: ")) << grouped[0];
    TestContext no_rights(102);
    EXPECT_TRUE(catalogue->FindView("wiadomoschead")->CanExport(&no_rights));
    EXPECT_FALSE(catalogue->FindView("korespondencja")->CanExport(&no_rights));
}

}  // namespace
}  // namespace orvix::testing
