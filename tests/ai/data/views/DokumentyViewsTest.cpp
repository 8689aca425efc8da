#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ai/data/views/AIToolsDataViewDokumenty.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/views/ViewsTestSupport.h"
#include "tests/support/Golden.h"

namespace orvix::testing {
namespace {

class DokumentyViews : public ViewsSuite {
protected:
    std::string Ids(const std::string& view, const IKontekstOperatora& context) {
        std::string ids;
        for (
            const std::string& row : Query(
                view, context,
                R"({"columns":["ID"],"filters":[{"column":"ID","op":"gte","values":["39000"]}],"sort":[{"column":"ID"}]})"))
            ids += (ids.empty() ? "" : ",") + row.substr(3);
        return ids;
    }
};

TEST_F(DokumentyViews, DocumentRowRule) {
    // 39100 private of A; 39101 and 39104 of B; 39102 of C shared with B; 39103 of C shared with
    // A's group; 39106 and 39107 of the administrator.
    struct Case {
        const char* name;
        TestContext context;
        const char* ids;
    };
    const Case cases[] = {
        {"A", TestContext(101), "39100,39103"},
        {"A with q1", TestContext(101, {"q1"}), "39100,39101,39102,39103,39104,39106,39107"},
        {"B", TestContext(102), "39101,39102,39104"},
        {"B with q1", TestContext(102, {"q1"}), "39101,39102,39103,39104,39106,39107"},
        {"C", TestContext(103), "39102,39103"},
        {"administrator", TestContext(104, {"*"}), "39101,39102,39103,39104,39106,39107"},
        {"no operator", TestContext(0, {"q1"}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids, Ids("dokumenty", c.context));
    }
    EXPECT_EQ("(1 = 0)", DokumentyPermissionWhere(1, TestContext(-5, {"q1"}), "D", 0));
}

TEST_F(DokumentyViews, VersionsValidityAndFileSize) {
    // 39101 has the newer 39104 (whose own newer version is deleted); a validity before 1901 is no
    // limit (39106), a past one ends the document (39107).
    EXPECT_EQ(
        "ID=39101; NOWSZAWERSJA=1; AKTUALNY=1; ROZMIARPLIKU=11; WERSJA=1 ID=39104; NOWSZAWERSJA=0; AKTUALNY=1; "
        "ROZMIARPLIKU=11; WERSJA=2 ID=39106; NOWSZAWERSJA=0; AKTUALNY=1 ID=39107; NOWSZAWERSJA=0; AKTUALNY=0; "
        "DATAWAZNOSCI=31.12.2020",
        QueryLine("dokumenty", TestContext(104, {"*"}),
                  R"({"columns":["ID","NOWSZAWERSJA","AKTUALNY","ROZMIARPLIKU","WERSJA","DATAWAZNOSCI"],)"
                  R"("filters":[{"column":"ID","op":"in","values":["39101","39104","39106","39107"]}],)"
                  R"("sort":[{"column":"ID"}]})"));
}

TEST_F(DokumentyViews, AttachmentRowRule) {
    // 39200 a file on contractor 1; 39201 A's private document on contractor 4; 39202 a file of the
    // private task 53 (A orders it, C does it); 39203 only on an installation; 39204 a link on
    // contractor 2; 39205 B's public document and 39206 a file, both on task 51.
    ExpectRowRules({
        {"zalaczniki", 101, "39200,39201,39202,39204,39206"},
        {"zalaczniki", 102, "39204"},
        {"zalaczniki", 103, "39202"},
        // a5: every attachment, but not the private document nor the private task's file.
        {"zalaczniki", 104, "39200,39203,39204,39205,39206"},
    });
    EXPECT_EQ("39200,39203,39204,39205,39206", Ids("zalaczniki", TestContext(102, {"a5"})));
    EXPECT_EQ("", Ids("zalaczniki", TestContext(0, {"a5"})));
    // Without a5 an attachment of an installation alone shows exactly with se1.
    auto split = [](const std::string& ids) {
        std::set<std::string> out;
        for (size_t start = 0; start < ids.size();) {
            size_t comma = std::min(ids.find(',', start), ids.size());
            out.insert(ids.substr(start, comma - start));
            start = comma + 1;
        }
        return out;
    };
    std::set<std::string> without = split(Ids("zalaczniki", TestContext(104)));
    std::set<std::string> with = split(Ids("zalaczniki", TestContext(104, {"se1"})));
    EXPECT_EQ(0u, without.count("39203"));
    without.insert("39203");
    EXPECT_EQ(without, with);
}

TEST_F(DokumentyViews, AttachmentRuleSQL) {
    // k2 (all contractors) and m8 (goods: no rule) reduce their parent tests to the field; the
    // others stay subqueries with the joins their rules need.
    std::string sql;
    struct Case {
        const char* name;
        TestContext context;
    };
    const Case cases[] = {
        {"contractors and goods without a rule", TestContext(101, {"k2", "m8", "p2", "p5"})},
        {"every parent kind", TestContext(101, {"z33", "se1", "se5", "se10", "zas0", "ks0"}, {"102"}, {"501"})},
        {"a5", TestContext(101, {"a5"})},
        {"no operator", TestContext(0, {"a5"})},
    };
    for (const Case& c : cases)
        sql +=
            std::string("-- ") + c.name + "\n" + Win1250ToUtf8(ZalacznikiPermissionWhere(48, c.context, "Z", 0)) + "\n";
    EXPECT_TRUE(test::MatchesGolden("ai_data_zalaczniki_rule.txt", sql));
}

TEST_F(DokumentyViews, AttachmentsOfATask) {
    // The register document's file for type 2, the stored file for type 0; sizes of both.
    EXPECT_EQ(
        "ID=39205; TYP=2; IDDOKUMENTU=39101; NAZWAPLIKU=regulamin.txt; ROZMIAR=11 ID=39206; TYP=0; "
        "NAZWAPLIKU=zdjecie.txt; ROZMIAR=7",
        QueryLine("zalaczniki", TestContext(104, {"*"}),
                  R"({"columns":["ID","TYP","IDDOKUMENTU","NAZWAPLIKU","ROZMIAR","SCIEZKALINKU"],)"
                  R"("filters":[{"column":"IDZADANIA","op":"eq","values":["51"]}],"sort":[{"column":"ID"}]})"));
    EXPECT_EQ(
        "ID=39204; TYP=1; NAZWAPLIKU=C:\\Dokumenty\\cennik.txt; SCIEZKALINKU=C:\\Dokumenty\\cennik.txt; "
        "KONTRAHENTPELNANAZWA=Beta Handel; KONTRAHENT=Beta Handel",
        QueryLine("zalaczniki", TestContext(104, {"*"}),
                  R"({"columns":["ID","TYP","NAZWAPLIKU","SCIEZKALINKU","KONTRAHENTPELNANAZWA","KONTRAHENT"],)"
                  R"("filters":[{"column":"ID","op":"eq","values":["39204"]}]})"));
}

}  // namespace
}  // namespace orvix::testing
