// The database functions of the script function library, called from scripts through the
// library's dispatcher over a real printout engine and an embedded database: readers, statements
// and scripts in the script's and in their own transactions, plans, generators, record numbers,
// locks, files from the database and the modification log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/Files.h"

using namespace orvix;
using namespace orvix::printouts;
namespace fs = std::filesystem;

namespace {

struct DbScriptCase {
    const char* name;
    const char* body;      // statements of the main block, UTF-8
    std::string expected;  // what it writes, UTF-8
};

class DatabaseFunctionsTest : public orvix::printouts::test::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        other_ = File().Connect();
        library_ = ScriptHost(engine_);
    }
    void TearDown() override {
        library_.reset();
        other_.reset();
        LibraryFixture::TearDown();
    }
    // A new engine and library over the parameters as they are now in the database.
    void Reopen() {
        library_.reset();
        dm_.reset();
        params_ = std::make_unique<TParametry>(ParametryDefinitions());
        params_->BindService(DB(), 0);
        dm_ = std::make_unique<TWydrukiDM>(DB(), *params_, dir_.path.string());
        engine_.Clear();
        library_ = ScriptHost(engine_);
    }
    // Runs the body and returns its output (UTF-8), or the compile or run error after it.
    std::string Run(const std::string& body_utf8) {
        const std::string text =
            "var s, t, e: String; b: Boolean; v, w: Variant; i, n: Integer; x: Double;\n"
            "begin\n" +
            body_utf8 + "\nend.";
        std::string out;
        engine_.SetOutput([&](std::string_view s) { out += s; });
        if (!engine_.Compile(Utf8ToWin1250(text))) return "COMPILE: " + Win1250ToUtf8(engine_.error().message);
        if (!engine_.Execute()) return Win1250ToUtf8(out) + "RUN: " + Win1250ToUtf8(engine_.error().message);
        return Win1250ToUtf8(out);
    }
    void Check(std::span<const DbScriptCase> cases) {
        for (const DbScriptCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.expected, Run(c.body));
        }
    }
    // Through a second attachment: what other sessions see.
    std::string OtherValue(const std::string& sql) {
        db::Transaction tr(*other_, db::Transaction::ReadCommitted(true));
        tr.StartTransaction();
        db::Statement st(*other_, tr, sql);
        st.ExecQuery();
        std::string value = st.Eof() ? "<no row>" : st.Fields(0).AsString();
        st.Close();
        tr.Commit();
        return value;
    }
    void OtherSql(const std::string& sql) { orvix::testing::ExecSql(*other_, sql); }

    script::Engine engine_;
    std::unique_ptr<TReportHelper> library_;
    std::unique_ptr<db::Database> other_;
};

TEST_F(DatabaseFunctionsTest, ReadersOfTheFirstRow) {
    const DbScriptCase kCases[] = {
        {"integer of a row", "WriteLn(GetIntResult('SELECT 42 FROM RDB$DATABASE'));", "42\n"},
        {"integer without a row", "WriteLn(GetIntResult('SELECT 1 FROM RDB$DATABASE WHERE 1=0', 7));", "7\n"},
        {"integer default default", "WriteLn(GetIntResult('SELECT 1 FROM RDB$DATABASE WHERE 1=0'));", "0\n"},
        {"integer of NULL", "WriteLn(GetIntResult('SELECT CAST(NULL AS INTEGER) FROM RDB$DATABASE', 7));", "0\n"},
        {"text of a row", "WriteLn(GetStrResult('SELECT ''zółw'' FROM RDB$DATABASE'));", "zółw\n"},
        {"text without a row", "WriteLn(GetStrResult('SELECT ''a'' FROM RDB$DATABASE WHERE 1=0', 'brak'));", "brak\n"},
        {"text of NULL", "WriteLn('[' + GetStrResult('SELECT NULL FROM RDB$DATABASE', 'brak') + ']');", "[]\n"},
        {"real of a row", "WriteLn(FloatToStr(GetFloatResult('SELECT 2.5 FROM RDB$DATABASE') * 2));", "5\n"},
        {"real without a row", "WriteLn(FloatToStr(GetFloatResult('SELECT 1 FROM RDB$DATABASE WHERE 1=0', 1.5)));",
         "1.5\n"},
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
        if (c.expected == "RUN: ")
            EXPECT_NE(std::string::npos, out.find("NIE_MA_TAKIEJ")) << out;
        else
            EXPECT_EQ(c.expected, out);
    }
}

TEST_F(DatabaseFunctionsTest, TheSameTextIsPreparedOnce) {
    EXPECT_EQ("3 3\n", Run("WriteLn(GetIntResult('SELECT 3 FROM RDB$DATABASE'), ' ',\n"
                           "        GetIntResult('  SELECT 3 FROM RDB$DATABASE '#13#10));"));
    EXPECT_EQ(1u, dm_->IBQuery("SELECT 3 FROM RDB$DATABASE").PrepareCount());
    EXPECT_EQ("4\n", Run("WriteLn(GetIntResult('SELECT 4 FROM RDB$DATABASE'));"));
    EXPECT_EQ(3u, dm_->IBQuery("SELECT 3 FROM RDB$DATABASE").PrepareCount());
}

TEST_F(DatabaseFunctionsTest, DataRows) {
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
    EXPECT_EQ("<no row>", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9101"));
    EXPECT_EQ("TRUE\n", Run("CommitTrans('zapis'); WriteLn(GetTrans = 0);"));
    EXPECT_EQ("a", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9101"));

    // Rolled back: gone for the script too.
    EXPECT_EQ("0\n", Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9102, ''b'')', False);\n"
                         "RollbackTrans('wycofanie');\n"
                         "WriteLn(GetIntResult('SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9102'));"));
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9102"));

    // StartTrans commits what runs and starts anew.
    Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9103, ''c'')', False); StartTrans('nowa');");
    EXPECT_EQ("c", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9103"));
    EXPECT_EQ("TRUE\n", Run("WriteLn(GetTrans <> 0);"));

    // Freeing the engine rolls back what the script left open.
    Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9104, ''d'')', False);");
    Reopen();
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9104"));
}

TEST_F(DatabaseFunctionsTest, OwnTransactionStatementsAndRowCounts) {
    // Committed at once, while the script's transaction stays open and holds its own row.
    EXPECT_EQ("TRUE 1\n",
              Run("ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9201, ''x'')', False);\n"
                  "b := ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9202, ''a'')', True);\n"
                  "WriteLn(b, ' ', ExecSql2('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9203, ''b'')', True));"));
    EXPECT_EQ("2", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID IN (9201, 9202, 9203)"));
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
    EXPECT_EQ("TRUE\n", Run("WriteLn(ExecSql('UPDATE SLOWNIK SET TYP = 6 WHERE ID = 9203', True));"));
    EXPECT_EQ("6", OtherValue("SELECT TYP FROM SLOWNIK WHERE ID = 9203"));
}

TEST_F(DatabaseFunctionsTest, SqlScripts) {
    EXPECT_EQ("TRUE\n",
              Run("WriteLn(ExecScript(\n"
                  "  'SET TERM ^ ;'#13#10 +\n"
                  "  'EXECUTE BLOCK AS BEGIN INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9301, ''a;b''); END^'#13#10 +\n"
                  "  'SET TERM ; ^'#13#10 +\n"
                  "  'INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9302, ''c'');', True));"));
    EXPECT_EQ("a;b", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9301"));
    EXPECT_EQ("c", OtherValue("SELECT NAZWA FROM SLOWNIK WHERE ID = 9302"));

    // A failing script: False, nothing raised, nothing of it committed.
    EXPECT_EQ("FALSE\n", Run("WriteLn(ExecScript('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9303, ''d'');'#13#10 +\n"
                             "  'INSERT INTO NIE_MA_TAKIEJ VALUES (1);', True));"));
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9303"));

    // In the script's transaction: seen by the script, by nobody else until the commit.
    EXPECT_EQ("TRUE 1\n", Run("b := ExecScript('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9304, ''e'');', False);\n"
                              "WriteLn(b, ' ', GetIntResult('SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9304'));"));
    EXPECT_EQ("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9304"));
    Run("CommitTrans('skrypt');");
    EXPECT_EQ("1", OtherValue("SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9304"));
}

TEST_F(DatabaseFunctionsTest, Plans) {
    EXPECT_EQ("PLAN (SLOWNIK NATURAL)|\n",
              Run("e := ''; s := GetSQLPlan('SELECT NAZWA FROM SLOWNIK', e); WriteLn(s, '|', e);"));
    EXPECT_EQ(
        "|Serwer nie zwrócił planu (zapytanie nie czyta tabel albo to polecenie bez planu, np. EXECUTE "
        "PROCEDURE).\n",
        Run("s := GetSQLPlan('EXECUTE BLOCK AS BEGIN END', e); WriteLn(s, '|', e);"));
    const std::string error = Run("s := GetSQLPlan('SELECT X FROM NIE_MA_TAKIEJ', e); WriteLn('[', s, ']', e);");
    EXPECT_EQ(0u, error.find("[]")) << error;
    EXPECT_NE(std::string::npos, error.find("NIE_MA_TAKIEJ")) << error;
    // Prepared, never run.
    EXPECT_EQ("PLAN (SLOWNIK NATURAL)\n", Run("e := 'bez zmian'; WriteLn(GetSQLPlan('DELETE FROM SLOWNIK', e));"));
    EXPECT_NE("0", OtherValue("SELECT COUNT(*) FROM SLOWNIK"));
}

TEST_F(DatabaseFunctionsTest, GeneratorsAndTheDatabasesIdentity) {
    OtherSql("SET GENERATOR NR_WYSYLKI TO 40");
    OtherSql("SET GENERATOR BAZA_ID TO 77");
    OtherSql("SET GENERATOR BAZA_TYP TO 2");
    OtherSql("SET GENERATOR BAZA_NR TO 3");
    Reopen();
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
    EXPECT_EQ("45", OtherValue("SELECT GEN_ID(NR_WYSYLKI, 0) - 1 FROM RDB$DATABASE"));

    // Read once: a later change of the generators is not seen by this engine.
    OtherSql("SET GENERATOR BAZA_ID TO 78");
    OtherSql("SET GENERATOR BAZA_TYP TO 0");
    EXPECT_EQ("77 2 FALSE\n", Run("WriteLn(BAZA_ID, ' ', BAZA_TYP, ' ', BazaGlowna);"));

    TConfig config;
    config.DBHOST = "db.example:";
    config.DBPATH = "/srv/crm/";
    config.DBFILE = "ORVIX.FDB";
    config.MAKER_DATABASE_ID = 78;
    Reopen();
    dm_->SetConfig(&config);
    EXPECT_EQ("78 TRUE producent jeden db.example:/srv/crm/ORVIX.FDB\n",
              Run("WriteLn(BAZA_ID, ' ', JestBazaProducenta, ' ', GetUser('klient;producent'), ' ', GetUser('jeden'), "
                  "' ', OrvixBazaDanych);"));
    config.MAKER_DATABASE_ID = 77;
    EXPECT_EQ("FALSE klient\n", Run("WriteLn(JestBazaProducenta, ' ', GetUser('klient;producent'));"));
    OtherSql("SET GENERATOR BAZA_ID TO 0");
    OtherSql("SET GENERATOR BAZA_NR TO 0");
}

TEST_F(DatabaseFunctionsTest, ParametersColoursAndTheWorkingFolder) {
    OtherSql(
        "INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER) VALUES "
        "('C_KNF_KOLOR_FORM_DIALOG', -1, -1, 255)");
    Reopen();
    const DbScriptCase kCases[] = {
        {"colours as integers",
         "i := KOLOR_FORM_DODAWANIA; n := KOLOR_FORM_SLOWNIKOW; WriteLn(i, ' ', n, ' ', KOLOR_FORM_DIALOG + 1);",
         "13890275 11524090 256\n"},
        {"a parameter as text", "s := WartoscParametru('C_KNF_ZAMOWIENIA_ILOSC_FORMAT'); WriteLn(s);", ",0.0000\n"},
        {"unknown parameter", "WartoscParametru('C_KNF_NIE_MA');", "RUN: Nie odnaleziono parametru \"C_KNF_NIE_MA\""},
        {"working folder", "WriteLn(TempDir);", dir_.path.string() + "/\n"},
    };
    Check(kCases);
    OtherSql("DELETE FROM PARAMETRY WHERE NAME = 'C_KNF_KOLOR_FORM_DIALOG'");
}

}  // namespace
