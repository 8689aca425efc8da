// The database functions of the script function library, called from scripts through the
// library's dispatcher over a real printout engine and an embedded database: readers, statements
// and scripts in the script's and in their own transactions, plans, generators, record numbers,
// locks, files from the database and the modification log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "service/config/IBUtils.h"
#include "service/config/StringReplacerUnit.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/RecordSeed.h"

using namespace orvix;
using namespace orvix::printouts;
using orvix::testing::FakeClock;
namespace fs = std::filesystem;

namespace {

using DbScriptCase = orvix::printouts::test::LibraryCase;

// Runs short Pascal scripts against the database function library and compares what they print
// with the expected text. The script side works through dm_ and its transaction, which stays open
// from one Run to the next until a script ends it or dm_ is replaced. A second attachment, other_,
// prepares rows and reads results back, so a value seen there has been committed. Parameters are
// loaded when params_ is built, so a test that changes them in the database calls Reopen before
// its next script.
class DatabaseFunctionsTest : public orvix::printouts::test::LibraryFixture {
protected:
    // The base fixture is set up first because File() and the database behind it come from there.
    // Only then can the second attachment connect and the library be built around engine_.
    void SetUp() override {
        LibraryFixture::SetUp();
        other_ = File().Connect();
        library_ = ScriptHost(engine_);
    }
    void TearDown() override {
        // The script's objects go before the library and the printout engine they may work on.
        engine_.Clear();
        library_.reset();
        // The second attachment is closed before the base fixture takes down what it set up. Left
        // to the destructors, these members would still be alive during the base TearDown.
        other_.reset();
        LibraryFixture::TearDown();
    }
    // A new engine and library over the parameters as they are now in the database.
    void Reopen() {
        // Releases in the same order as TearDown: script objects, then the library, then dm_. The
        // old dm_ was built over the old *params_, so it has to be gone before params_ is
        // replaced. Anything set on the old dm_, such as a clock or a configuration, is lost and
        // must be set again by the test.
        engine_.Clear();
        library_.reset();
        dm_.reset();
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        // The parameters are bound to the database before the new dm_ is built over them, so dm_
        // starts with the current rows.
        params_->BindService(DB(), 0);
        dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
        library_ = ScriptHost(engine_);
    }
    // Runs the body and returns its output (UTF-8), or the compile or run error after it.
    std::string Run(const std::string& body_utf8) {
        // Every body shares this one list of variables, so a case can use s, t, e, b, v, w, i, n
        // and x without declaring them. A script that needs other types calls RunScript with its
        // own list.
        return orvix::printouts::test::RunScript(
            engine_, "var s, t, e: String; b: Boolean; v, w: Variant; i, n: Integer; x: Double;", body_utf8);
    }
    void Check(std::span<const DbScriptCase> cases) {
        // The declarations must stay the same as in Run, because the tests move bodies freely
        // between the two.
        orvix::printouts::test::CheckScripts(
            engine_, "var s, t, e: String; b: Boolean; v, w: Variant; i, n: Integer; x: Double;", cases);
    }
    // Through a second attachment: what other sessions see.
    std::string OtherValue(const std::string& sql) {
        // Each call opens its own transaction, so it sees what was committed up to this moment and
        // not an older state of the data.
        db::Transaction tr(*other_);
        tr.StartTransaction();
        db::Statement st(*other_, tr, sql);
        st.ExecQuery();
        // The marker keeps a missing row apart from a row whose value is NULL or an empty text.
        // The value is copied out before the statement is closed.
        std::string value = st.Eof() ? "<no row>" : st.Fields(0).AsString();
        st.Close();
        tr.Commit();
        return value;
    }
    // Going through other_ leaves the script's open transaction untouched, whatever the statement
    // does.
    void OtherSql(const std::string& sql) { orvix::testing::ExecSql(*other_, sql); }
    // A statement with the blob parameter :B, committed.
    void OtherBlob(const std::string& sql, const std::string& blob) {
        db::Transaction tr(*other_);
        tr.StartTransaction();
        db::Statement st(*other_, tr, sql);
        // Binding the bytes as a parameter avoids writing them into the SQL text, where a zero
        // byte or an apostrophe could not stand as it is.
        st.ParamByName("B").SetBlob(blob);
        st.ExecQuery();
        tr.Commit();
    }

    script::Engine engine_;
    std::unique_ptr<TReportHelper> library_;
    std::unique_ptr<db::Database> other_;
};

TEST_F(DatabaseFunctionsTest, ReadersOfTheFirstRow) {
    // The default applies only when there is no row. A row holding NULL ignores it: GetIntResult
    // with default 7 gives 0, and GetStrResult with default 'brak' gives an empty text. GetValues
    // reports the missing row by False and sets the variant to NULL, even if it held 5 before. Its
    // array starts at 0, so three columns have the high bound 2.
    const DbScriptCase kCases[] = {
        {"integer of a row", "WriteLn(GetIntResult('SELECT 42 FROM RDB$DATABASE'));", "42\n"},
        {"integer without a row", "WriteLn(GetIntResult('SELECT 1 FROM RDB$DATABASE WHERE 1=0', 7));", "7\n"},
        {"integer default default", "WriteLn(GetIntResult('SELECT 1 FROM RDB$DATABASE WHERE 1=0'));", "0\n"},
        {"integer of NULL", "WriteLn(GetIntResult('SELECT CAST(NULL AS INTEGER) FROM RDB$DATABASE', 7));", "0\n"},
        {"text of a row", "WriteLn(GetStrResult('SELECT ''zółw'' FROM RDB$DATABASE'));", "zółw\n"},
        {"text without a row", "WriteLn(GetStrResult('SELECT ''a'' FROM RDB$DATABASE WHERE 1=0', 'brak'));", "brak\n"},
        {"text of NULL", "WriteLn('[' + GetStrResult('SELECT NULL FROM RDB$DATABASE', 'brak') + ']');", "[]\n"},
        {"real of a row", "WriteLn(FloatToStr(GetFloatResult('SELECT 2.5 FROM RDB$DATABASE') * 2));", "5\n"},
        {"real without a row", "WriteLn(FloatToStr(GetFloatResult('SELECT 1 FROM RDB$DATABASE WHERE 1=0', 1.5) * 2));",
         "3\n"},
        {"values of a row",
         "b := GetValues('SELECT 1, ''a'', NULL FROM RDB$DATABASE', v);\n"
         "WriteLn(b, ' ', VarArrayHighBound(v, 1), ' ', v[0], ' ', v[1], ' ', VarIsNull(v[2]));",
         "TRUE 2 1 a TRUE\n"},
        {"values without a row",
         "v := 5; b := GetValues('SELECT 1 FROM RDB$DATABASE WHERE 1=0', v); WriteLn(b, ' ', VarIsNull(v));",
         "FALSE TRUE\n"},
        {"an error reaches the script", "GetIntResult('SELECT X FROM NIE_MA_TAKIEJ');", "RUN: "},
    };
    for (const DbScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = Run(c.body);
        // The expected text "RUN: " is a marker here, not the whole output. The server's wording
        // is left open and only the table name from its message has to appear.
        if (c.expected == "RUN: ")
            EXPECT_NE(std::string::npos, out.find("NIE_MA_TAKIEJ")) << out;
        else
            EXPECT_EQ(c.expected, out);
    }
}

// The spaces and the line break around the second query do not make it a different text, so both
// calls share one preparation.
TEST_F(DatabaseFunctionsTest, TheSameTextIsPreparedOnce) {
    EXPECT_EQ("3 3\n", Run("WriteLn(GetIntResult('SELECT 3 FROM RDB$DATABASE'), ' ',\n"
                           "        GetIntResult('  SELECT 3 FROM RDB$DATABASE '#13#10));"));
    // IBQuery is asked for the same trimmed text and so hands back the prepared query without
    // adding to its count.
    EXPECT_EQ(1u, dm_->IBQuery("SELECT 3 FROM RDB$DATABASE").PrepareCount());
    EXPECT_EQ("4\n", Run("WriteLn(GetIntResult('SELECT 4 FROM RDB$DATABASE'));"));
    // The count behaves like that of one query object which remembers its last text: SELECT 3 is
    // the first preparation, SELECT 4 the second, and asking for SELECT 3 again here the third. A
    // change that kept one query per text would alter this number.
    EXPECT_EQ(3u, dm_->IBQuery("SELECT 3 FROM RDB$DATABASE").PrepareCount());
}

TEST_F(DatabaseFunctionsTest, DataRows) {
    // The array is indexed by row, then column, both from 0: one row of three columns has the high
    // bounds 0 and 2, and 200 rows end at index 199. Without rows the variant becomes NULL and not
    // an empty array. In the last case the third argument True means the script's transaction,
    // which sees row 9001, while False reads outside it and finds nothing. For ExecSql the flag
    // has the opposite sense: False is the script's transaction.
    const DbScriptCase kCases[] = {
        {"no rows",
         "v := 1; n := GetDataRows('SELECT 1 FROM RDB$DATABASE WHERE 1=0', v); WriteLn(n, ' ', VarIsNull(v));",
         "0 TRUE\n"},
        {"NULL cells",
         "n := GetDataRows('SELECT 1, NULL, ''b'' FROM RDB$DATABASE', v, False);\n"
         "WriteLn(n, ' ', VarArrayDimCount(v), ' ', VarArrayHighBound(v, 1), ' ', VarArrayHighBound(v, 2), ' ',\n"
         "        v[0, 0], ' ', VarIsNull(v[0, 1]), ' ', v[0, 2]);",
         "1 2 0 2 1 TRUE b\n"},
        {"200 rows",
         "n := GetDataRows('WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL '\n"
         "  + 'SELECT N + 1 FROM R WHERE N < 200) SELECT N, N * 2 FROM R ORDER BY N', v);\n"
         "WriteLn(n, ' ', VarArrayHighBound(v, 1), ' ', v[0, 0], ' ', v[199, 0], ' ', v[199, 1]);",
         "200 199 1 200 400\n"},
        {"a script's own two-dimensional array keeps its bounds",
         "v := VarArrayCreate([0, 1, 0, 2], varVariant); w := v;\n"
         "WriteLn(VarArrayDimCount(w), ' ', VarArrayHighBound(w, 1), ' ', VarArrayHighBound(w, 2));",
         "2 1 2\n"},
        {"uncommitted rows only in the script's transaction",
         "ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9001, ''x'')', False);\n"
         "WriteLn(GetDataRows('SELECT ID FROM SLOWNIK WHERE ID = 9001', v, True), ' ',\n"
         "        GetDataRows('SELECT ID FROM SLOWNIK WHERE ID = 9001', w, False), ' ', VarIsNull(w));\n"
         "RollbackTrans('test');",
         "1 0 TRUE\n"},
    };
    Check(kCases);
}

TEST_F(DatabaseFunctionsTest, StatementsInTheScriptsTransactionWaitForItsCommit) {
    EXPECT_EQ("TRUE TRUE\n", Run("b := ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9101, ''a'')', False);\n"
                                 "WriteLn(b, ' ', GetTrans <> 0);"));
    // The insert succeeded inside the script's transaction, but another session must not see it
    // yet.
    EXPECT_EQ("<no row>", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9101"));
    // This is a separate script run, and it commits the row of the run before. The open
    // transaction therefore belongs to dm_ and not to a single run.
    EXPECT_EQ("TRUE\n", Run("CommitTrans('zapis'); WriteLn(GetTrans = 0);"));
    EXPECT_EQ("a", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9101"));

    // Rolled back: gone for the script too.
    EXPECT_EQ("0\n", Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9102, ''b'')', False);\n"
                         "RollbackTrans('wycofanie');\n"
                         "WriteLn(GetIntResult('SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9102'));"));
    // The count read by the script already came after the rollback. The other session confirms
    // that the row was not committed on the way.
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9102"));

    // StartTrans commits what runs and starts anew.
    Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9103, ''c'')', False); StartTrans('nowa');");
    // StartTrans was called with an insert pending, and the row is visible here without any
    // CommitTrans.
    EXPECT_EQ("c", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9103"));
    // The transaction opened by StartTrans outlives that run too, and the next insert goes into
    // it.
    EXPECT_EQ("TRUE\n", Run("WriteLn(GetTrans <> 0);"));

    // Freeing the engine rolls back what the script left open.
    Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9104, ''d'')', False);");
    // Reopen clears the script's objects and destroys dm_ while row 9104 is still uncommitted.
    // Nothing on that path may commit it.
    Reopen();
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9104"));
}

// GetTrans is a TIBTransaction on the printout engine's connection: the script's queries run in it
// and see its uncommitted rows, and committing it is CommitTrans; a transaction of the script's
// own may work on that connection too, but the connection is not the script's to close.
TEST_F(DatabaseFunctionsTest, GetTransIsATransactionTheScriptsQueriesRunIn) {
    // This script declares typed objects, so it bypasses Run and its fixed variable list. GetTrans
    // returns a number that the script casts to TIBTransaction, and 0 means that no transaction is
    // open.
    const std::string out = orvix::printouts::test::RunScript(engine_, "var T, T2: TIBTransaction; Q: TIBQuery;", R"(
ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9251, ''g'')', False);
T := TIBTransaction(GetTrans);
Q := TIBQuery.Create(nil);
Q.Transaction := T;
Q.SQL.Text := 'SELECT NAZWA FROM SLOWNIK WHERE ID = :ID';
Q.ParamByName('ID').AsInteger := 9251;
Q.Open;
WriteLn(Q.Fields[0].AsString, ' ', T.InTransaction, ' ', Q.Database = T.DefaultDatabase);
T.Commit;
WriteLn(Q.Active, ' ', GetTrans = 0);
T2 := TIBTransaction.Create(nil);
T2.DefaultDatabase := T.DefaultDatabase;
Q.Transaction := T2;
Q.Open;
WriteLn(Q.Fields[0].AsString, ' ', T2.InTransaction);
T2.Free;
try T.DefaultDatabase.Close; except on E: Exception do WriteLn(E.ClassName); end;
Q.Free;
T.Free;)");
    // The first line shows the uncommitted row read through the script's transaction and the
    // shared database object. The second shows that T.Commit closed the query and brought GetTrans
    // to 0. The third reads the row again in the script's own T2, and the last is the exception
    // class raised when the script tries to close the connection.
    EXPECT_EQ("g TRUE TRUE\nFALSE TRUE\ng TRUE\nEIBClientError\n", out);
    // T.Commit was a real commit, the same as CommitTrans, so the row has reached the other
    // session.
    EXPECT_EQ("g", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9251"));
    // The script freed its reference, not the engine's transaction: GetTrans works on.
    EXPECT_EQ("TRUE\n", Run("StartTrans('dalej'); WriteLn(GetTrans <> 0); RollbackTrans('koniec');"));
}

TEST_F(DatabaseFunctionsTest, OwnTransactionStatementsAndRowCounts) {
    // Committed at once, while the script's transaction stays open and holds its own row.
    EXPECT_EQ("TRUE 1\n",
              Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9201, ''x'')', False);\n"
                  "b := ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9202, ''a'')', True);\n"
                  "WriteLn(b, ' ', ExecSql2('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9203, ''b'')', True));"));
    // Of the three inserts only 9202 and 9203 ran with True, in their own transactions. Row 9201
    // still waits in the script's transaction, so the other session counts two.
    EXPECT_EQ("2", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID IN (9201, 9202, 9203)"));
    // The cases depend on their order. The update commits TYP = 5 for 9202 and 9203. The delete
    // then counts 3, because the script's transaction sees its own row 9201 as well as the two
    // rows committed after it began. Its rollback undoes the delete and also drops 9201, which was
    // never committed. In the last case i keeps 7, because the exception leaves the statement
    // before the assignment.
    const DbScriptCase kCases[] = {
        {"rows updated", "WriteLn(ExecSql2('UPDATE SLOWNIK SET TYP = 5 WHERE ID IN (9202, 9203)', True));", "2\n"},
        {"rows deleted in the script's transaction",
         "WriteLn(ExecSql2('DELETE FROM SLOWNIK WHERE ID IN (9201, 9202, 9203)', False)); RollbackTrans('x');", "3\n"},
        {"no row changed", "WriteLn(ExecSql2('UPDATE SLOWNIK SET TYP = 5 WHERE ID = -1', True));", "0\n"},
        {"an error is raised and nothing assigned",
         "i := 7;\n"
         "try i := ExecSql2('UPDATE NIE_MA_TAKIEJ SET X = 1', True); except WriteLn('błąd'); end;\n"
         "try b := ExecSql('INSERT INTO SLOWNIK (ID) VALUES (9202)', True); except WriteLn('klucz'); end;\n"
         "WriteLn(i);",
         "błąd\nklucz\n7\n"},
    };
    Check(kCases);
    // The failed own-transaction statement left nothing for the next one to commit.
    EXPECT_EQ("5", OtherValue("SELECT TYP FROM SLOWNIK WHERE ID = 9202"));
    // A further statement in its own transaction must still work after the two failures above, and
    // must commit its own change.
    EXPECT_EQ("TRUE\n", Run("WriteLn(ExecSql('UPDATE SLOWNIK SET TYP = 6 WHERE ID = 9203', True));"));
    EXPECT_EQ("6", OtherValue("SELECT TYP FROM SLOWNIK WHERE ID = 9203"));
}

TEST_F(DatabaseFunctionsTest, SqlScripts) {
    // The block holds semicolons both as statement ends and inside the text 'a;b', so it can only
    // run whole if SET TERM really switches the terminator to ^. The second SET TERM switches
    // back, and the last insert ends with a plain semicolon again.
    EXPECT_EQ("TRUE\n",
              Run("WriteLn(ExecScript(\n"
                  "  'SET TERM ^ ;'#13#10 +\n"
                  "  'EXECUTE BLOCK AS BEGIN INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9301, ''a;b''); END^'#13#10 +\n"
                  "  'SET TERM ; ^'#13#10 +\n"
                  "  'INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9302, ''c'');', True));"));
    // The semicolon inside the value has survived the splitting of the script.
    EXPECT_EQ("a;b", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9301"));
    EXPECT_EQ("c", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9302"));

    // A failing script: False, nothing raised, nothing of it committed.
    EXPECT_EQ("FALSE\n", Run("WriteLn(ExecScript('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9303, ''d'');'#13#10 +\n"
                             "  'INSERT INTO NIE_MA_TAKIEJ VALUES (1);', True));"));
    // The first insert was valid and ran before the failing one, so a count of 0 shows that a
    // script run with True commits as a whole or not at all. Unlike ExecSql, ExecScript reports
    // the failure by its result and raises nothing.
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9303"));

    // In the script's transaction: seen by the script, by nobody else until the commit.
    EXPECT_EQ("TRUE 1\n", Run("b := ExecScript('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9304, ''e'');', False);\n"
                              "WriteLn(b, ' ', GetIntResult('SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9304'));"));
    // With False the script's statements join the open transaction, so the row counted by the
    // script just now is hidden from the other session.
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9304"));
    Run("CommitTrans('skrypt');");
    // CommitTrans came in a later run and still covered the row that ExecScript had inserted.
    EXPECT_EQ("1", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9304"));
}

TEST_F(DatabaseFunctionsTest, Plans) {
    // The plan is the result and the second argument carries the message, which stays empty on
    // success.
    EXPECT_EQ("PLAN (SLOWNIK NATURAL)|\n",
              Run("e := ''; s := GetSQLPlan('SELECT NAZWA FROM SLOWNIK', e); WriteLn(s, '|', e);"));
    // A statement without a plan is not raised as an error. The result is empty and the reason is
    // given in e.
    EXPECT_EQ(
        "|Serwer nie zwrócił planu (zapytanie nie czyta tabel albo to polecenie bez planu, np. EXECUTE "
        "PROCEDURE).\n",
        Run("s := GetSQLPlan('EXECUTE BLOCK AS BEGIN END', e); WriteLn(s, '|', e);"));
    const std::string error = Run("s := GetSQLPlan('SELECT X FROM NIE_MA_TAKIEJ', e); WriteLn('[', s, ']', e);");
    // The output starts with the empty plan in brackets and the server's message follows it, so an
    // invalid statement reaches the script through e and not as an exception.
    EXPECT_EQ(0u, error.find("[]")) << error;
    EXPECT_NE(std::string::npos, error.find("NIE_MA_TAKIEJ")) << error;
    // Prepared, never run.
    EXPECT_EQ("PLAN (SLOWNIK NATURAL)\n", Run("e := 'bez zmian'; WriteLn(GetSQLPlan('DELETE FROM SLOWNIK', e));"));
    // The plan was asked for a DELETE without a condition, so rows still being there shows that
    // asking for a plan leaves the table alone.
    EXPECT_NE("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK"));
}

TEST_F(DatabaseFunctionsTest, GeneratorsAndTheDatabasesIdentity) {
    // The known start value 40 makes the numbers of the first two cases predictable.
    OtherSql("SET GENERATOR NR_WYSYLKI TO 40");
    OtherSql("SET GENERATOR BAZA_ID TO 77");
    OtherSql("SET GENERATOR BAZA_TYP TO 2");
    OtherSql("SET GENERATOR BAZA_NR TO 3");
    // The identity is read once per dm_, so a new one is needed to pick up 77, 2 and 3.
    Reopen();
    // The cases build on each other. Without a step GEN_ID only reads, giving 40; a step of 5
    // gives 45, also with the name in lower case; the next read still gives 45, and
    // WydajNumerWysylki takes 46. Firebird takes no parameter in place of a generator name, so the
    // name has to be part of the SQL text. The blank name, the one of 33 characters and the one
    // carrying more SQL are refused with the library's own message.
    const DbScriptCase kCases[] = {
        {"value and step", "WriteLn(GEN_ID('NR_WYSYLKI'), ' ', GEN_ID('nr_wysylki', 5), ' ', GEN_ID('NR_WYSYLKI'));",
         "40 45 45\n"},
        {"next shipment number", "WydajNumerWysylki(i); WriteLn(i);", "46\n"},
        {"unknown generator", "GEN_ID('NIE_MA_TAKIEGO', 1);", "RUN: "},
        {"statement as a name", "GEN_ID('NR_WYSYLKI, 1) FROM RDB$DATABASE; --', 1);",
         "RUN: Nieprawidłowa nazwa generatora \"NR_WYSYLKI, 1) FROM RDB$DATABASE; --\""},
        {"name too long", "GEN_ID('G23456789012345678901234567890123', 1);",
         "RUN: Nieprawidłowa nazwa generatora \"G23456789012345678901234567890123\""},
        {"blank name", "GEN_ID('', 1);", "RUN: Nieprawidłowa nazwa generatora \"\""},
        {"identity", "WriteLn(BAZA_ID, ' ', BAZA_TYP, ' ', BAZA_NR, ' ', BazaGlowna);", "77 2 3 FALSE\n"},
        {"no maker's database without configuration",
         "WriteLn(JestBazaProducenta, ' ', GetUser('klient;producent'), ' ', GetUser('jeden'), ' [', OrvixBazaDanych, "
         "']');",
         "FALSE klient jeden []\n"},
    };
    for (const DbScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = Run(c.body);
        if (c.expected == "RUN: ")
            EXPECT_NE(std::string::npos, out.find("NIE_MA_TAKIEGO")) << out;
        else
            EXPECT_EQ(c.expected, out);
    }
    // The generator stands at 46, so the expression gives 45. The refused names, one of which
    // begins with NR_WYSYLKI, have not moved it.
    EXPECT_EQ("45", OtherValue("SELECT GEN_ID(NR_WYSYLKI, 0) - 1 FROM RDB$DATABASE"));

    // Read once: a later change of the generators is not seen by this engine.
    OtherSql("SET GENERATOR BAZA_ID TO 78");
    // BAZA_TYP changes as well, yet the next script still prints the old 77 and 2, because both
    // values were kept from the first read.
    OtherSql("SET GENERATOR BAZA_TYP TO 0");
    EXPECT_EQ("77 2 FALSE\n", Run("WriteLn(BAZA_ID, ' ', BAZA_TYP, ' ', BazaGlowna);"));

    TConfig config;
    config.DBHOST = "db.example:";
    config.DBPATH = "/srv/crm/";
    config.DBFILE = "ORVIX.FDB";
    config.MAKER_DATABASE_ID = 78;
    // The new dm_ reads BAZA_ID as 78. It starts without a configuration, so SetConfig has to
    // follow Reopen.
    Reopen();
    dm_->SetConfig(&config);
    // JestBazaProducenta is TRUE because BAZA_ID equals MAKER_DATABASE_ID, and GetUser then takes
    // the part after the semicolon. A text without a semicolon is returned whole. The database
    // name is host, path and file joined with nothing added, so the colon and the slash must come
    // from the configuration.
    EXPECT_EQ("78 TRUE producent jeden db.example:/srv/crm/ORVIX.FDB\n",
              Run("WriteLn(BAZA_ID, ' ', JestBazaProducenta, ' ', GetUser('klient;producent'), ' ', GetUser('jeden'), "
                  "' ', OrvixBazaDanych);"));
    // Only the caller's object is changed, with no new SetConfig, and the next script already sees
    // it. The configuration is thus read at each call, while BAZA_ID stays at the 78 read before;
    // 78 and 77 differ, so the first part of the text is chosen.
    config.MAKER_DATABASE_ID = 77;
    EXPECT_EQ("FALSE klient\n", Run("WriteLn(JestBazaProducenta, ' ', GetUser('klient;producent'));"));
    // BAZA_TYP is already 0 from the change above, so only the other two identity generators are
    // put back.
    OtherSql("SET GENERATOR BAZA_ID TO 0");
    OtherSql("SET GENERATOR BAZA_NR TO 0");
}

TEST_F(DatabaseFunctionsTest, ParametersColoursAndTheWorkingFolder) {
    OtherSql(
        "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER) VALUES "
        "('C_KNF_KOLOR_FORM_DIALOG', -1, -1, 255)");
    // The row was inserted after params_ had been loaded, so without this the colour 255 would not
    // be seen.
    Reopen();
    // Adding 1 to the stored 255 gives 256, which shows that the colour is a number and not a
    // text. The other colours and the quantity format have no row inserted here. TempDir ends with
    // a slash although dm_ was given the folder without one, so scripts can append a file name
    // directly.
    const DbScriptCase kCases[] = {
        {"colours as integers",
         "i := KOLOR_FORM_DODAWANIA; n := KOLOR_FORM_SLOWNIKOW; WriteLn(i, ' ', n, ' ', KOLOR_FORM_DIALOG + 1);",
         "13890275 11524090 256\n"},
        {"a parameter as text", "s := WartoscParametru('C_KNF_ZAMOWIENIA_ILOSC_FORMAT'); WriteLn(s);", ",0.0000\n"},
        {"unknown parameter", "WartoscParametru('C_KNF_NIE_MA');", "RUN: Nie odnaleziono parametru \"C_KNF_NIE_MA\""},
        {"working folder", "WriteLn(TempDir);", dir_.path.string() + "/\n"},
    };
    Check(kCases);
    // The row is removed from the database, but the params_ already loaded keep its value until
    // the next Reopen.
    OtherSql("DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_KOLOR_FORM_DIALOG'");
}

TEST_F(DatabaseFunctionsTest, RecordNumbersSkipTakenTexts) {
    struct Format {
        const char* parameter;
        const char* format;  // UTF-8
    };
    // Together the formats cover the plain number, the numbers padded to three and six digits, and
    // the parts of the date. $LP$ is there to show that it becomes an empty text.
    const Format kFormats[] = {
        {"C_KNF_ZADANIA_FORMAT_NUMERACJI", "Z/$ZNR$/$YYYY$"},
        {"C_KNF_INWES_FORMAT_NUMERACJI", "P-$PRNR$-$MM$"},
        {"C_KNF_NUMERACJA_KORESPONDENCJI", "K/$NR$/$LP$$DD$"},
        {"C_KNF_ZAMHEAD_ZK_FORMAT_NUMERACJI", "$ZKNR3$|$ZKNR6$|$ZKNR$/$YY$"},
        {"C_KNF_NUMERACJA_DOKUMENTOW", "D/$NR$"},
    };
    for (const Format& f : kFormats)
        OtherSql(std::string("INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) VALUES ('") +
                 f.parameter + "', -1, -1, '" + Utf8ToWin1250(f.format) + "')");
    for (const char* generator : {"NR_ZADANIA", "NR_INWESTYCJI", "NR_KORESPONDENCJI", "NR_DOKUMENTU"})
        OtherSql(std::string("SET GENERATOR ") + generator + " TO 0");
    // Starting at 8 makes the order number pass from 9 to 10, so the padded forms change from 009
    // to 010 and from 000009 to 000010.
    OtherSql("SET GENERATOR NR_ZAMOWIENIA TO 8");
    // Taken texts; the deleted ones do not count.
    OtherSql("INSERT INTO ZADANIA (ID, TEMAT, NUMERSTR, USUNIETY) VALUES (9501, 'a', 'Z/1/2026', 0)");
    OtherSql("INSERT INTO ZADANIA (ID, TEMAT, NUMERSTR, USUNIETY) VALUES (9502, 'b', 'Z/2/2026', 1)");
    OtherSql("INSERT INTO INWESTYCJA (ID, NAZWA, NUMERSTR, USUNIETY) VALUES (9503, 'a', 'P-1-03', 0)");
    OtherSql("INSERT INTO INWESTYCJA (ID, NAZWA, NUMERSTR, USUNIETY) VALUES (9504, 'b', 'P-2-03', 0)");
    OtherSql("INSERT INTO KORESPONDENCJADZIENNIK (ID, NR, USUNIETY) VALUES (9505, 'K/1/07', 0)");
    OtherSql("INSERT INTO ZAMHEAD (ID, NUMERSTR, USUNIETY) VALUES (9506, '009|000009|9/26', 0)");
    OtherSql("INSERT INTO DOKUMENTY (ID, NR, USUNIETY) VALUES (9507, 'D/1', 0)");
    Reopen();
    // The fixed date decides the texts: 2026 for $YYYY$, 26 for $YY$, 03 for $MM$ and 07 for $DD$.
    // The taken texts inserted above were written to match it.
    FakeClock clock(EncodeDateTime(2026, 3, 7, 14, 5, 9, 0));
    dm_->SetClock(&clock);
    // Each call steps the generator and tries again while the finished text belongs to a record
    // that is not deleted. For tasks 1 gives Z/1/2026, which is taken, and 2 gives Z/2/2026, whose
    // only owner is deleted, so 2 is returned. Projects skip 1 and 2 and return 3, and orders skip
    // 9. Documents return D/1 although it is taken. The last case continues from 2, takes 3 and
    // then 4.
    const DbScriptCase kCases[] = {
        {"task", "WydajNumerZadania(i, s); WriteLn(i, ' ', s);", "2 Z/2/2026\n"},
        {"project", "WydajNumerProjektu(i, s); WriteLn(i, ' ', s);", "3 P-3-03\n"},
        {"correspondence, $LP$ empty", "WydajNumerKorespondencji(i, s); WriteLn(i, ' ', s);", "2 K/2/07\n"},
        {"order, padded", "WydajNumerZamowienia(i, s); WriteLn(i, ' ', s);", "10 010|000010|10/26\n"},
        {"document, never checked", "WydajNumerDokumentu(i, s); WriteLn(i, ' ', s);", "1 D/1\n"},
        {"each call takes the next", "WydajNumerZadania(i, s); WydajNumerZadania(i, s); WriteLn(i, ' ', s);",
         "4 Z/4/2026\n"},
    };
    Check(kCases);

    // Without the marker nothing is checked, even a taken text; an apostrophe in the text is a
    // value like any other.
    OtherSql("UPDATE PARAMETRY SET WARTSTRING = 'Z/$MM$' WHERE NAME = 'C_KNF_ZADANIA_FORMAT_NUMERACJI'");
    OtherSql("UPDATE PARAMETRY SET WARTSTRING = 'O''$PRNR$' WHERE NAME = 'C_KNF_INWES_FORMAT_NUMERACJI'");
    OtherSql("INSERT INTO ZADANIA (ID, TEMAT, NUMERSTR, USUNIETY) VALUES (9508, 'c', 'Z/03', 0)");
    OtherSql("INSERT INTO INWESTYCJA (ID, NAZWA, NUMERSTR, USUNIETY) VALUES (9509, 'c', 'O''4', 0)");
    // A generator value of 0 leaves the placeholder as it is.
    OtherSql("SET GENERATOR NR_DOKUMENTU TO -1");
    Reopen();
    // Reopen made a new dm_, which no longer has the fixed clock.
    dm_->SetClock(&clock);
    // The generators go on from the cases above. The task number moves from 4 to 5 and the taken
    // Z/03 is accepted, since with no number in the text another try would give the same text
    // again. The project first tries O'4, which is taken, and so returns O'5. The document
    // generator steps from -1 to 0, and its $NR$ stays in the text.
    const DbScriptCase kMore[] = {
        {"no marker", "WydajNumerZadania(i, s); WriteLn(i, ' ', s);", "5 Z/03\n"},
        {"apostrophe", "WydajNumerProjektu(i, s); WriteLn(i, ' ', s);", "5 O'5\n"},
        {"zero", "WydajNumerDokumentu(i, s); WriteLn(i, ' ', s);", "0 D/$NR$\n"},
    };
    Check(kMore);
    // The pattern stops before the last letter, so it covers the names with NUMERACJI as well as
    // those with NUMERACJA, and so all five rows inserted above.
    OtherSql("DELETE FROM PARAMETRY WHERE NAME LIKE 'C_KNF_%NUMERACJ%'");
}

TEST_F(DatabaseFunctionsTest, Locks) {
    OtherSql("INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (9610, 'Jan', 'Nowak')");
    // The three sessions differ in what is known of the holder: 9620 has an operator, 9621 has
    // none, and 9622 has an operator but has already ended.
    OtherSql("INSERT INTO SESJE (ID, IDOPERATORA, IP) VALUES (9620, 9610, 'stanowisko 1')");
    OtherSql("INSERT INTO SESJE (ID, IP) VALUES (9621, 'bez operatora')");
    OtherSql("INSERT INTO SESJE (ID, IDOPERATORA, KONIEC) VALUES (9622, 9610, '2026-01-01')");
    OtherSql(
        "INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI, DATA) VALUES "
        "(9601, 5, 200, 9620, '2026-03-07 14:05:09')");
    OtherSql(
        "INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI, DATA) VALUES "
        "(9602, 101, 1, 9620, '2026-03-07 14:05:09')");
    OtherSql(
        "INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI, DATA) VALUES "
        "(9603, 5, 201, 9621, '2026-03-07 14:05:09')");
    OtherSql(
        "INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI, DATA) VALUES "
        "(9604, 5, 202, 9622, '2026-03-07 14:05:09')");
    const TDateTime taken = EncodeDateTime(2026, 3, 7, 14, 5, 9, 0);
    // The date and time go through the same formatting functions and are then converted to UTF-8,
    // so the expected messages do not depend on one fixed date format.
    const std::string when = Win1250ToUtf8(" w dniu " + DateToStr(taken) + " o " + TimeToStr(taken));
    // A refused lock returns False, sets the id to -1 and explains itself in s. The message names
    // the operator if the session has one and otherwise gives only the date and time. Object type
    // 101 gets a wording of its own. JestBlokada finds the lock on 202 although its session has
    // ended, and 203 has no lock at all.
    const DbScriptCase kCases[] = {
        {"taken", "b := ZalozBlokade(5, 300, i, s); WriteLn(b, ' ', i > 0, ' [', s, ']');", "TRUE TRUE []\n"},
        {"held by an operator", "b := ZalozBlokade(5, 200, i, s); WriteLn(b, ' ', i, ' ', s);",
         "FALSE -1 Pozycja zablokowana do edycji przez:\r\nJan Nowak" + when + "\n"},
        {"the report editor", "b := ZalozBlokade(101, 1, i, s); WriteLn(b, ' ', s);",
         "FALSE Edytor wydruków jest w tej chwili używany przez innego operatora.\r\n\r\n(Blokada założona przez "
         "Jan Nowak" +
             when + ")\n"},
        {"held without an operator", "b := ZalozBlokade(5, 201, i, s); WriteLn(b, ' ', s);",
         "FALSE Pozycja zablokowana do edycji" + when + "\n"},
        {"tests", "WriteLn(JestBlokada(5, 200), ' ', JestBlokada(5, 202), ' ', JestBlokada(5, 203));",
         "TRUE TRUE FALSE\n"},
    };
    Check(kCases);
    // The script never called CommitTrans, yet the other session finds the row. The lock is
    // committed at once, since it could not hold other sessions back otherwise.
    const std::string id = OtherValue("SELECT IDBLOKADY FROM BLOKADY WHERE TYPOBIEKTU = 5 AND IDOBIEKTU = 300");
    EXPECT_EQ("0", OtherValue("SELECT IDSESJI FROM BLOKADY WHERE IDBLOKADY = " + id));
    // A second request for the same object is refused even though the same script holds the lock.
    EXPECT_EQ("TRUE FALSE\n", Run("WriteLn(JestBlokada(5, 300), ' ', ZalozBlokade(5, 300, i, s));"));
    // The ids 0 and -3 raise nothing, so a script may pass on an id it never received. The removal
    // is visible to the other session without a commit, just like the lock itself.
    EXPECT_EQ("FALSE\n",
              Run("UsunBlokade(" + id + "); UsunBlokade(0); UsunBlokade(-3); WriteLn(JestBlokada(5, 300));"));
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM BLOKADY WHERE IDBLOKADY = " + id));

    // A lock that cannot be written (another session's uncommitted row holds the next id) is a
    // refused lock.
    const std::string next = OtherValue("SELECT GEN_ID(BLOKADY_ID, 0) + 1 FROM RDB$DATABASE");
    db::Transaction holder(*other_);
    holder.StartTransaction();
    db::Statement insert(*other_, holder,
                         "INSERT INTO BLOKADY (IDBLOKADY, TYPOBIEKTU, IDOBIEKTU) VALUES (" + next + ", 6, 1)");
    // The row is left uncommitted and keeps its key occupied. It locks object (6, 1) while the
    // script asks for (7, 1), so the refusal below can come only from the failed write. No holder
    // can be found for that object, which is why the message names nobody.
    insert.ExecQuery();
    EXPECT_EQ("FALSE Pozycja zablokowana do edycji przez innego operatora\n",
              Run("b := ZalozBlokade(7, 1, i, s); WriteLn(b, ' ', s);"));
    // The row has to be rolled back before the next request, so that no pending key of this
    // session can stand in the way.
    holder.Rollback();
    EXPECT_EQ("TRUE\n", Run("WriteLn(ZalozBlokade(7, 2, i, s));"));
    OtherSql("DELETE FROM BLOKADY");
}

TEST_F(DatabaseFunctionsTest, ModificationLogAndRecordTests) {
    EXPECT_EQ("", Run("DodajModyfikacje(12, 345, 2, 7); CommitTrans('log');"));
    // The arguments 12, 345, 2 and 7 are the table number, the record id, the action type and the
    // operator, while the query lists the action first. The entry date differs from run to run, so
    // it is reduced to 1 for being filled in.
    EXPECT_EQ("2|12|345|7|1",
              OtherValue("SELECT TYPAKCJI || '|' || NRTABELI || '|' || IDWTABELI || '|' || IDOPERATORA || '|' || "
                         "IIF(DATAWPISU IS NULL, 0, 1) FROM MODYFIKACJE WHERE IDWTABELI = 345"));
    OtherSql("INSERT INTO SLOWNIK (ID, TYP, NAZWA) VALUES (9801, 3, 'x')");
    OtherSql("INSERT INTO SLOWNIK (ID, TYP, NAZWA) VALUES (9802, 3, 'y')");
    // The function returns a value and not a yes or no: the field of the first matching row, which
    // is ID unless a third argument names another, or 0 if no row matches. Two rows have TYP = 3
    // and the lower id is returned. A blank condition is left out of the query, so it accepts any
    // row.
    const DbScriptCase kCases[] = {
        {"first id", "WriteLn(IstniejeRekord('SLOWNIK', 'TYP = 3'));", "9801\n"},
        {"another field", "WriteLn(IstniejeRekord('SLOWNIK', 'ID = 9802', 'TYP'));", "3\n"},
        {"blank condition", "WriteLn(IstniejeRekord('SLOWNIK', '  ') > 0);", "TRUE\n"},
        {"no row", "WriteLn(IstniejeRekord('SLOWNIK', 'TYP = -77'));", "0\n"},
        // Blank table or field: no statement runs, so a condition that cannot run raises nothing.
        {"blank table", "WriteLn(IstniejeRekord('  ', 'TO NIE JEST SQL'));", "0\n"},
        {"blank field", "WriteLn(IstniejeRekord('SLOWNIK', 'TO NIE JEST SQL', ''));", "0\n"},
        {"an error reaches the script", "IstniejeRekord('SLOWNIK', 'TO NIE JEST SQL');", "RUN: "},
    };
    for (const DbScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = Run(c.body);
        // Only the start of the output is compared, because the text after it comes from the
        // server.
        if (c.expected == "RUN: ")
            EXPECT_EQ(0u, out.find("RUN: ")) << out;
        else
            EXPECT_EQ(c.expected, out);
    }
}

TEST_F(DatabaseFunctionsTest, DocumentsAndAttachmentsWrittenToAFolder) {
    std::string bytes = "%PDF";
    // The cast wraps after 255, so the 300 steps cover all 256 byte values, including zero, and
    // repeat the first 44.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i);  // every byte value
    // The stored names hold a Windows path, a relative path with backslashes and one with slashes.
    // Only the part after the last separator of either kind may be used for the file in the target
    // folder.
    OtherBlob("INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (9701, 'C:\\Dokumenty\\umowa.pdf', :B)", bytes);
    OtherBlob("INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (9702, '..\\..\\wyjscie.txt', :B)", "w");
    OtherBlob("INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (9703, '../../wyjscie2.txt', :B)", "w2");
    OtherBlob("INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (9711, 'zal.txt', :B, 0)", "zal");
    const fs::path linked = dir_.path / "zrodlo" / "link.txt";
    fs::create_directories(linked.parent_path());
    orvix::test::WriteFile(linked, "linked");
    // For type 1 the name is the path of an existing file, whose content is copied. The blob holds
    // a different text, so reading the wrong source would show.
    OtherBlob(
        "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (9712, '" + linked.string() + "', :B, 1)",
        "ignored");
    // Type 2 points to document 9701 and has no content of its own. The file takes the document's
    // name umowa.pdf and not the attachment's name x.
    OtherSql("INSERT INTO ZALACZNIKI (ID, NAZWA, IDDOKUMENTUZAL, TYPZALACZNIKA) VALUES (9713, 'x', 9701, 2)");
    const fs::path out = dir_.path / "out";
    fs::create_directories(out);
    const std::string folder = out.string();
    // On success s receives the full path, with a single slash whether or not the folder was
    // passed with one at its end. A missing record gives False and leaves s as it was, while a
    // file that cannot be created gives False and puts the reason in s. The document attachment
    // writes umowa.pdf a second time, so an existing file is no obstacle.
    const DbScriptCase kCases[] = {
        {"document", "b := ZapiszDokument(9701, s, False, '" + folder + "'); WriteLn(b, ' ', s);",
         "TRUE " + folder + "/umowa.pdf\n"},
        {"missing document",
         "s := 'bez zmian'; b := ZapiszDokument(-5, s, True, '" + folder + "'); WriteLn(b, ' ', s);",
         "FALSE bez zmian\n"},
        {"hostile name", "b := ZapiszDokument(9702, s, False, '" + folder + "/'); WriteLn(b, ' ', s);",
         "TRUE " + folder + "/wyjscie.txt\n"},
        {"hostile name, slashes", "b := ZapiszDokument(9703, s, False, '" + folder + "'); WriteLn(b, ' ', s);",
         "TRUE " + folder + "/wyjscie2.txt\n"},
        {"stored attachment", "b := ZapiszZalacznik(9711, s, False, '" + folder + "'); WriteLn(b, ' ', s);",
         "TRUE " + folder + "/zal.txt\n"},
        {"linked attachment", "b := ZapiszZalacznik(9712, s, False, '" + folder + "'); WriteLn(b, ' ', s);",
         "TRUE " + folder + "/link.txt\n"},
        {"document attachment", "s := ''; b := ZapiszZalacznik(9713, s, False, '" + folder + "'); WriteLn(b, ' ', s);",
         "TRUE " + folder + "/umowa.pdf\n"},
        {"missing attachment",
         "s := 'bez zmian'; b := ZapiszZalacznik(1, s, False, '" + folder + "'); WriteLn(b, ' ', s);",
         "FALSE bez zmian\n"},
        {"folder missing", "b := ZapiszDokument(9701, s, False, '" + folder + "/brak'); WriteLn(b, ' ', s);",
         "FALSE Nie można utworzyć pliku \"" + folder + "/brak/umowa.pdf\": No such file or directory\n"},
    };
    Check(kCases);
    // Comparing inside EXPECT_TRUE keeps the binary content out of the message if the test fails.
    EXPECT_TRUE(bytes == orvix::test::ReadFile(out / "umowa.pdf"));
    EXPECT_EQ("w", orvix::test::ReadFile(out / "wyjscie.txt"));
    EXPECT_EQ("w2", orvix::test::ReadFile(out / "wyjscie2.txt"));
    EXPECT_EQ("zal", orvix::test::ReadFile(out / "zal.txt"));
    EXPECT_EQ("linked", orvix::test::ReadFile(out / "link.txt"));
    // One file is looked for a level above the target folder and the other two levels above it,
    // the place where ../../ would lead.
    EXPECT_FALSE(fs::exists(dir_.path / "wyjscie.txt"));
    EXPECT_FALSE(fs::exists(dir_.path.parent_path() / "wyjscie2.txt"));
}

TEST_F(DatabaseFunctionsTest, BlobsToFilesAndEveryMessage) {
    std::string bytes;
    // The 70000 bytes are more than the 65535 that one Firebird blob segment can hold, so the
    // content has to be gathered from several reads. Multiplying by 7 still runs through all 256
    // byte values.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
    OtherBlob("INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (9751, 'b.bin', :B)", bytes);
    const std::string file = (dir_.path / "blob.bin").string();
    const std::string other = (dir_.path / "inny.bin").string();
    // The script task registers no database for its thread.
    EXPECT_EQ(
        "FALSE Brak aktywnego połączenia z bazą danych\n",
        Run("b := ZapiszBlob('SELECT PLIK FROM DOKUMENTY WHERE ID = 9751', '" + file + "', e); WriteLn(b, ' ', e);"));

    // ZapiszBlob takes its connection from what is registered for the current thread and not from
    // dm_, which is why the call above failed with dm_ in place.
    IBThreadDB_Register(&DB());
    EXPECT_EQ("TRUE []\n", Run("b := ZapiszBlob('SELECT PLIK FROM DOKUMENTY WHERE ID = 9751', '" + file +
                               "', e); WriteLn(b, ' [', e, ']');"));
    // A mismatch prints only the size of the file, which is enough to tell a truncated copy from a
    // wrong one.
    EXPECT_TRUE(bytes == orvix::test::ReadFile(file)) << orvix::test::ReadFile(file).size();
    const DbScriptCase kCases[] = {
        {"blank SQL", "b := ZapiszBlob('  ', '" + other + "', e); WriteLn(b, ' ', e);",
         "FALSE Nieprawidłowe zapytanie (puste)\n"},
        {"blank name", "b := ZapiszBlob('SELECT PLIK FROM DOKUMENTY', ' ', e); WriteLn(b, ' ', e);",
         "FALSE Nieprawidłowa nazwa pliku (pusta)\n"},
        {"no row",
         "b := ZapiszBlob('SELECT PLIK FROM DOKUMENTY WHERE ID = -1', '" + other + "', e); WriteLn(b, ' ', e);",
         "FALSE Zapytanie nie zwróciło żadnych danych\n"},
        {"not a blob",
         "b := ZapiszBlob('SELECT NAZWAPLIKU FROM DOKUMENTY WHERE ID = 9751', '" + other + "', e); WriteLn(b, ' ', e);",
         "FALSE Nieprawidłowy typ (448) kolumny \"NAZWAPLIKU\" (niebinarny)\n"},
    };
    for (const DbScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for every case, so each call meets an old file at its target.
        orvix::test::WriteFile(other, "stary");
        EXPECT_EQ(c.expected, Run(c.body));
    }
    // A file already there goes before the query runs.
    EXPECT_FALSE(fs::exists(other));
    const std::string error =
        Run("b := ZapiszBlob('SELECT PLIK FROM NIE_MA_TAKIEJ', '" + other + "', e); WriteLn(b, ' ', e);");
    // The exception of the query is caught and returned in e behind a fixed introduction, so only
    // that introduction and the table name are compared.
    EXPECT_EQ(0u, error.find("FALSE W czasie pobierania danych wystąpił błąd: \"")) << error;
    EXPECT_NE(std::string::npos, error.find("NIE_MA_TAKIEJ")) << error;

    const fs::path locked = dir_.path / "niezmienny.bin";
    orvix::test::WriteFile(locked, "stary");
    // An immutable file cannot be deleted even by root, which makes the failed removal repeatable.
    // Setting the flag needs rights and a file system that supports it, so this part runs only if
    // the command succeeds.
    if (std::system(("chattr +i '" + locked.string() + "' 2>/dev/null").c_str()) == 0) {
        EXPECT_EQ("FALSE Nie udało się usunąć pliku \"" + locked.string() +
                      "\", sprawdź czy nie jest używany przez inną aplikację\n",
                  Run("b := ZapiszBlob('SELECT PLIK FROM DOKUMENTY WHERE ID = 9751', '" + locked.string() +
                      "', e); WriteLn(b, ' ', e);"));
        // The flag has to be taken off again, or the temporary folder could not be removed.
        EXPECT_EQ(0, std::system(("chattr -i '" + locked.string() + "'").c_str()));
        EXPECT_EQ("stary", orvix::test::ReadFile(locked));
    } else {
        std::cout << "chattr +i is not available here: the undeletable file is not tried\n";
    }
    // The checks above use EXPECT and not ASSERT, so a failed one does not skip this line and
    // leave the database registered for the thread.
    IBThreadDB_Unregister();
}

// A mask naming every placeholder of the list, one "name=[value]" line each (the line list's
// lines separated by " | " so that each order line stays one line).
std::string MaskOf(std::span<const TSRInfo> tokens, std::string_view separator) {
    // The label is the token without its first and last character, so $#NUMER$ gives
    // "#NUMER=[$#NUMER$]". Without the surrounding dollar signs the label is no placeholder and
    // stays readable beside the value. The separator goes only between entries, so the mask does
    // not end with one.
    std::string mask;
    for (const TSRInfo& info : tokens) {
        if (!mask.empty()) mask += separator;
        mask += std::string(info.token.substr(1, info.token.size() - 2)) + "=[" + std::string(info.token) + "]";
    }
    return mask;
}

// A Pascal string literal of a Windows-1250 text, line breaks as #13#10.
std::string PascalLiteral(const std::string& text) {
    // A line break closes the quoted part, adds the character code and opens a new part: the text
    // a, CR, LF, b becomes 'a'#13''#10'b'. An apostrophe is doubled as Pascal requires.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "''";
        else if (c == '\r')
            out += "'#13'";
        else if (c == '\n')
            out += "'#10'";
        else
            out += c;
    }
    return out + "'";
}

TEST_F(DatabaseFunctionsTest, TaskAndOrderMasks) {
    orvix::testing::SeedTaskRecords([this](const std::string& sql) { OtherSql(sql); });
    orvix::testing::SeedOrderRecords([this](const std::string& sql) { OtherSql(sql); });
    OtherSql(
        "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) VALUES "
        "('C_KNF_ZAMOWIENIA_ILOSC_FORMAT', -1, -1, '0.00')");
    // The quantity format just inserted has to be loaded before the order mask is filled in.
    Reopen();
    // The sizes are asserted first, so a placeholder added or removed stops the test here before
    // the golden files are compared. Those files hold one entry for each placeholder and have to
    // change together with these numbers.
    ASSERT_EQ(70u, TaskTemplateTokens().size());
    ASSERT_EQ(83u, OrderTemplateTokens().size());
    ASSERT_EQ(27u, OrderItemTokens().size());

    // The tokens are Windows-1250 and Run expects UTF-8, so the finished literal is converted as a
    // whole.
    const std::string task = Run("WriteLn(ZadanieStringReplace(70, " +
                                 Win1250ToUtf8(PascalLiteral(MaskOf(TaskTemplateTokens(), "\r\n"))) + "));");
    // The labels contain "#" without a dollar sign before it, so any "$#" still in the output is a
    // placeholder that was not replaced.
    EXPECT_EQ(std::string::npos, task.find("$#")) << task;
    EXPECT_TRUE(orvix::test::MatchesGolden("scriptlib/task_mask.txt", task));

    // Lines end with CR LF and the whole is trimmed on the right: the last line's white space goes.
    const std::string line_mask = MaskOf(OrderItemTokens(), " | ") + "  \t";
    const std::string order = Run("WriteLn(ZamowienieStringReplace(90, " +
                                  Win1250ToUtf8(PascalLiteral(MaskOf(OrderTemplateTokens(), "\r\n") + "\r\nKONIEC")) +
                                  ", " + Win1250ToUtf8(PascalLiteral(line_mask)) + "));");
    EXPECT_EQ(std::string::npos, order.find("$#")) << order;
    EXPECT_NE(std::string::npos, order.find("  \t\r\n#POZYCJA_LP=[2]")) << order;
    EXPECT_TRUE(orvix::test::MatchesGolden("scriptlib/order_mask.txt", order));

    const DbScriptCase kCases[] = {
        {"unknown task", "WriteLn('[', ZadanieStringReplace(-1, '$#NUMER$'), ']');", "[]\n"},
        {"unknown order", "WriteLn('[', ZamowienieStringReplace(-1, '$#ZAMOWIENIE_NUMER$', 'x'), ']');", "[]\n"},
        {"task without an executor", "WriteLn('[', ZadanieStringReplace(73, 'x'), ']');", "[]\n"},
        {"order without lines", "WriteLn('[', ZamowienieStringReplace(90, 'a$SPECYFIKACJA$b', '$#POZYCJA_LP$ '), ']');",
         "[a1 \r\n2 \r\n5b]\n"},
        {"stage by default", "WriteLn(ZadanieStringReplace(70, '$#ETAP$'));", "Montaz\n"},
    };
    Check(kCases);
    // The stage column follows the setting.
    OtherSql(
        "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTSTRING) VALUES "
        "('C_KNF_PROJEKTY_ETAP_KOLUMNA', -1, -1, 'I.NUMERSTR || '' / '' || IES1.NAZWA')");
    Reopen();
    // The project number P/1 and the stage Montaz are joined by the text ' / ' from the
    // expression.
    EXPECT_EQ("P/1 / Montaz\n", Run("WriteLn(ZadanieStringReplace(70, '$#ETAP$'));"));
    OtherSql("DELETE FROM PARAMETRY WHERE NAME IN ('C_KNF_PROJEKTY_ETAP_KOLUMNA', 'C_KNF_ZAMOWIENIA_ILOSC_FORMAT')");
}

}  // namespace
