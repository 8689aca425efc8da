// The SQL-script runner: splitting (terminators, SET TERM, comments, strings holding the terminator,
// line numbers), script commands (COMMIT, ROLLBACK, SET AUTODDL, SET SQL DIALECT, SET NAMES) and
// errors, against a real database.
#include <gtest/gtest.h>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using Kind = ScriptStatement::Kind;

TEST(ScriptParse, SplitsAsIsqlDoes) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> texts;
    };
    const Case kCases[] = {
        {"plain", "SELECT 1 FROM A; SELECT 2 FROM B;", {"SELECT 1 FROM A", "SELECT 2 FROM B"}},
        {"last without terminator", "A;\n  B  ", {"A", "B"}},
        {"blank and empty statements", " ; ;\n\nA;;", {"A"}},
        {"terminator in strings",
         "INSERT INTO T VALUES ('a;b', \"c;d\", 'it''s;');X;",
         {"INSERT INTO T VALUES ('a;b', \"c;d\", 'it''s;')", "X"}},
        {"terminator in comments", "A /* ; */ B -- ;\n C; D;", {"A /* ; */ B -- ;\n C", "D"}},
        {"comments before a statement are dropped", "-- note;\n/* block; */\nA; -- trailing\n", {"A"}},
        {"set term",
         "SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X; Y; END^\nSET TERM ; ^\nZ;",
         {"SET TERM ^", "CREATE PROCEDURE P AS BEGIN X; Y; END", "SET TERM ;", "Z"}},
        {"multi-character terminator",
         "set term !! ;\nA; B!!\nC!!\nset term ; !!\nD;",
         {"set term !!", "A; B", "C", "set term ;", "D"}},
        {"terminator right after a string", "SELECT 'x';SELECT 'y'", {"SELECT 'x'", "SELECT 'y'"}},
        {"comment-only script", "/* nothing */ -- at all\n", {}},
        {"q-strings",
         "INSERT INTO T VALUES (q'{a;b'c}', Q'[;]', q'!x;'!', EQ'x');Y; SELECT q'<a>b;>' FROM R;",
         {"INSERT INTO T VALUES (q'{a;b'c}', Q'[;]', q'!x;'!', EQ'x')", "Y", "SELECT q'<a>b;>' FROM R"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScriptParseResult r = ParseScript(c.script);
        EXPECT_EQ(r.error, "");
        std::vector<std::string> texts;
        for (const auto& s : r.statements) texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(ScriptParse, CommandsAndLineNumbers) {
    ScriptParseResult r = ParseScript(
        "COMMIT;\n"
        "commit work;\n"
        "ROLLBACK;\n"
        "COMMIT RETAIN;\n"
        "ROLLBACK TO SAVEPOINT S1;\n"
        "SET AUTODDL OFF;\n"
        "SET SQL DIALECT 3;\n"
        "SET NAMES WIN1250;\n"
        "SET STATS ON;\n"
        "SET STATISTICS INDEX IX;\n"
        "SET GENERATOR G TO 5;\n");
    ASSERT_EQ(r.statements.size(), 11u);
    const std::pair<Kind, const char*> kExpected[] = {
        {Kind::Commit, ""},
        {Kind::Commit, ""},
        {Kind::Rollback, ""},
        {Kind::Commit, "RETAIN"},
        {Kind::Sql, ""},
        {Kind::SetAutoDDL, "OFF"},
        {Kind::SetSqlDialect, "3"},
        {Kind::SetNames, "WIN1250"},
        {Kind::Ignored, ""},
        {Kind::Sql, ""},
        {Kind::Sql, ""},
    };
    for (size_t i = 0; i < r.statements.size(); ++i) {
        SCOPED_TRACE(r.statements[i].text);
        EXPECT_EQ(r.statements[i].kind, kExpected[i].first);
        EXPECT_EQ(r.statements[i].argument, kExpected[i].second);
        EXPECT_EQ(r.statements[i].line, static_cast<int>(i) + 1);
    }
}

TEST(ScriptParse, UnterminatedStringAndCommentAreParseErrors) {
    ScriptParseResult r = ParseScript("A;\nB;\nINSERT INTO T VALUES ('open;\nC;");
    EXPECT_EQ(r.error, "Unterminated string");
    EXPECT_EQ(r.error_line, 3);
    EXPECT_EQ(r.statements.size(), 2u);
    r = ParseScript("A;\n/* never closed");
    EXPECT_EQ(r.error, "Unterminated comment");
    EXPECT_EQ(r.error_line, 2);
    r = ParseScript("SET TERM ;");
    EXPECT_FALSE(r.error.empty());
}

namespace {

int64_t Count(Database& db, const std::string& sql) {
    Transaction t(db);
    t.StartTransaction();
    return ScalarInt64(db, t, sql);
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, ScriptRunsDdlPsqlAndDataWithCallbacks) {
    const char* script = R"(
/* A table, a procedure using ":" variables, data with a terminator inside a string. */
CREATE TABLE T_SCRIPT (ID INTEGER NOT NULL, NAZWA VARCHAR(40));
INSERT INTO T_SCRIPT VALUES (1, 'a;b');  -- the ; inside the string stays
SET TERM ^ ;
CREATE PROCEDURE P_SCRIPT (A INTEGER) RETURNS (B INTEGER) AS
BEGIN
  B = :A * 2; /* ; inside a comment */
  SUSPEND;
END^
SET TERM ; ^
INSERT INTO T_SCRIPT SELECT B, 'from p' FROM P_SCRIPT(21);
)";
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    std::vector<int> lines;
    runner.on_statement = [&](const ScriptStatement& s, int) { lines.push_back(s.line); };
    EXPECT_EQ(runner.Execute(script), 6);
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 6, 11, 12}));
    EXPECT_TRUE(t.Active());  // left for the caller to commit
    t.Commit();
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM T_SCRIPT WHERE NAZWA = 'a;b'"), 1);
    EXPECT_EQ(Count(DB(), "SELECT ID FROM T_SCRIPT WHERE NAZWA = 'from p'"), 42);
}

TEST_F(EmbeddedDatabaseTest, ScriptCommitAndRollbackStatements) {
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    runner.Execute(
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('committed');\n"
        "COMMIT;\n"
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('rolled back');\n"
        "ROLLBACK;\n"
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('pending');\n");
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK"), 1);  // another transaction sees only the commit
    t.Rollback();
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK WHERE NAZWA = 'committed'"), 1);
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK"), 1);
}

TEST_F(EmbeddedDatabaseTest, ScriptAutoDdlCommitsDefinitionsAtOnce) {
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    runner.Execute("CREATE TABLE T_AUTO (ID INTEGER); INSERT INTO T_AUTO VALUES (1);");
    t.Rollback();  // the data goes, the table stays
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM T_AUTO"), 0);

    runner.Execute("SET AUTODDL OFF; CREATE TABLE T_MANUAL (ID INTEGER);");
    EXPECT_FALSE(runner.AutoDDL());
    t.Rollback();
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T_MANUAL'"), 0);
}

TEST_F(EmbeddedDatabaseTest, ScriptDialectAndNames) {
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    runner.Execute(
        "SET NAMES WIN1250;\n"
        "INSERT INTO SLOWNIK (NAZWA) VALUES (\"dialect 1 string\");\n"
        "SET SQL DIALECT 3;\n"
        "INSERT INTO \"SLOWNIK\" (\"NAZWA\") VALUES ('dialect 3 name');\n");
    t.Commit();
    EXPECT_EQ(DB().SqlDialect(), 1);  // the script's dialect does not outlive its statements
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK"), 2);
    EXPECT_THROW(runner.Execute("SET NAMES UTF8;"), EDatabaseError);
}

TEST_F(EmbeddedDatabaseTest, ScriptErrorsStopOrContinueAsTheHandlerSays) {
    const char* script =
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('one');\n"
        "INSERT INTO NO_SUCH_TABLE VALUES (1);\n"
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('two');\n";
    {
        Transaction t(DB());
        ScriptRunner runner(DB(), t);
        try {
            runner.Execute(script);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.SQLCode(), -204);
            EXPECT_NE(e.Message().find("NO_SUCH_TABLE"), std::string::npos);
            EXPECT_NE(e.Message().find("Line 2"), std::string::npos) << e.Message();
        }
        t.Rollback();
    }
    {
        Transaction t(DB());
        ScriptRunner runner(DB(), t);
        std::vector<ScriptError> errors;
        runner.on_error = [&](const ScriptError& e) {
            errors.push_back(e);
            return false;  // stop here
        };
        EXPECT_EQ(runner.Execute(script), 1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].line, 2);
        EXPECT_EQ(errors[0].statement_index, 1);
        EXPECT_EQ(errors[0].sql, "INSERT INTO NO_SUCH_TABLE VALUES (1)");
        EXPECT_FALSE(errors[0].parse_error);
        t.Commit();
        EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK"), 1);
    }
    {
        Transaction t(DB());
        ScriptRunner runner(DB(), t);
        runner.on_error = [](const ScriptError&) { return true; };  // go on
        EXPECT_EQ(runner.Execute(script), 2);
        t.Commit();
        EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK"), 3);
    }
}

TEST_F(EmbeddedDatabaseTest, ScriptParseErrorRunsWhatCameBefore) {
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    ScriptError seen;
    runner.on_error = [&](const ScriptError& e) {
        seen = e;
        return false;
    };
    runner.Execute("INSERT INTO SLOWNIK (NAZWA) VALUES ('before');\nINSERT INTO SLOWNIK (NAZWA) VALUES ('open);\n");
    EXPECT_TRUE(seen.parse_error);
    EXPECT_EQ(seen.line, 2);
    t.Commit();
    EXPECT_EQ(Count(DB(), "SELECT COUNT(*) FROM SLOWNIK"), 1);
}

TEST_F(EmbeddedDatabaseTest, ScriptStopFromTheStatementCallback) {
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    int seen = 0;
    runner.on_statement = [&](const ScriptStatement&, int index) {
        ++seen;
        if (index == 1) throw orvix::Exception("TERMINATED");
    };
    try {
        runner.Execute(
            "INSERT INTO SLOWNIK (NAZWA) VALUES ('1'); INSERT INTO SLOWNIK (NAZWA) VALUES ('2');"
            "INSERT INTO SLOWNIK (NAZWA) VALUES ('3');");
        FAIL();
    } catch (const orvix::Exception& e) {
        EXPECT_EQ(e.Message(), "TERMINATED");
    }
    EXPECT_EQ(seen, 2);
    t.Rollback();
}

TEST_F(EmbeddedDatabaseTest, ScriptRefusesWhatItCannotRun) {
    Transaction t(DB());
    ScriptRunner runner(DB(), t);
    EXPECT_THROW(runner.Execute("CREATE DATABASE 'x.fdb';"), EDatabaseError);
    EXPECT_THROW(runner.Execute("SET TRANSACTION READ ONLY;"), EDatabaseError);
}
