// The script runner on a real database: splitting at the terminator, and what its error and
// per-statement handlers decide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::db {
namespace {

TEST(ParseScript, SplitsAtTheTerminatorOutsideStringsAndComments) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> texts;
        const char* error;
    };
    const Case kCases[] = {
        {"plain",
         "SELECT 1 FROM RDB$DATABASE;\nSELECT 2 FROM RDB$DATABASE;",
         {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"},
         ""},
        {"last without terminator", "A;\nB", {"A", "B"}, ""},
        {"terminator in string and comments",
         "SELECT ';' /* ; */ FROM X -- ;\n;",
         {"SELECT ';' /* ; */ FROM X -- ;"},
         ""},
        {"set term",
         "SET TERM ^ ;\nCREATE P AS BEGIN X; END^\nSET TERM ; ^\nC;",
         {"SET TERM ^", "CREATE P AS BEGIN X; END", "SET TERM ;", "C"},
         ""},
        {"unterminated string", "A;\nSELECT 'x;", {"A"}, "Unterminated string"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScriptParseResult parsed = ParseScript(c.script);
        std::vector<std::string> texts;
        for (const auto& s : parsed.statements) texts.push_back(s.text);
        EXPECT_EQ(c.texts, texts);
        EXPECT_EQ(c.error, parsed.error);
    }
}

class ScriptRunnerTest : public testing::EmbeddedDatabaseTest {
protected:
    void SetUp() override {
        EmbeddedDatabaseTest::SetUp();
        testing::ExecSql(DB(), "CREATE TABLE T (ID INTEGER)");
    }
    int64_t Count() {
        Transaction tr(DB());
        tr.StartTransaction();
        int64_t n = ScalarInt64(DB(), tr, "SELECT COUNT(*) FROM T");
        tr.Commit();
        return n;
    }
};

constexpr const char* kFailsAtSecond =
    "INSERT INTO T VALUES (1);\nINSERT INTO NOPE VALUES (2);\nINSERT INTO T VALUES (3);";

TEST_F(ScriptRunnerTest, ErrorHandlerDecidesWhetherTheRunGoesOn) {
    struct Case {
        const char* name;
        bool go_on;
        int executed;
        int64_t rows;
    };
    const Case kCases[] = {{"stop at the failing statement", false, 1, 1}, {"go on", true, 2, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        testing::ExecSql(DB(), "DELETE FROM T");
        Transaction tr(DB());
        ScriptRunner runner(DB(), tr);
        std::vector<ScriptError> errors;
        std::vector<int> after;
        runner.on_error = [&](const ScriptError& e) {
            errors.push_back(e);
            return c.go_on;
        };
        runner.on_statement = [&](const ScriptStatement&, int index) { after.push_back(index); };
        EXPECT_EQ(c.executed, runner.Execute(kFailsAtSecond));
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(1, errors[0].statement_index);
        EXPECT_EQ(2, errors[0].line);
        EXPECT_NE(std::string::npos, errors[0].message.find("NOPE"));
        const std::vector<int> expected_after = c.go_on ? std::vector<int>{0, 2} : std::vector<int>{0};
        EXPECT_EQ(expected_after, after);
        ASSERT_TRUE(tr.Active());  // the caller commits
        tr.Commit();
        EXPECT_EQ(c.rows, Count());
    }
}

TEST_F(ScriptRunnerTest, WithoutHandlerTheErrorIsRaisedWithItsLine) {
    Transaction tr(DB());
    ScriptRunner runner(DB(), tr);
    try {
        runner.Execute(kFailsAtSecond);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string::npos, e.Message().find("\r\nLine 2: INSERT INTO NOPE")) << e.Message();
    }
}

TEST_F(ScriptRunnerTest, StatementHandlerExceptionStopsTheRunAndDefinitionsStayCommitted) {
    Transaction tr(DB());
    ScriptRunner runner(DB(), tr);
    runner.on_statement = [](const ScriptStatement& s, int) {
        if (s.text.rfind("CREATE", 0) == 0) throw std::runtime_error("stop");
    };
    EXPECT_THROW(runner.Execute("INSERT INTO T VALUES (1);\nCREATE TABLE U (ID INTEGER);\nINSERT INTO T VALUES (2);"),
                 std::runtime_error);
    tr.Rollback();
    EXPECT_EQ(0, Count());
    Transaction check(DB());
    check.StartTransaction();
    EXPECT_EQ(1, ScalarInt64(DB(), check, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'"));
    check.Commit();
}

}  // namespace
}  // namespace orvix::db
