// orvix-script --database: the script sees the dashboards and the script API, and the database's
// connection is registered for its thread, so a dashboard's row rules read the database's rows.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/Database.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using testing::ExecSql;
using testing::RunProgram;
using testing::TempDatabase;

// Starts the orvix-script tool as a child process for each row of a table and compares its exit
// code and the beginning of its output. Before that the test fills a temporary database, closes
// its own connection and writes two scripts, which the rows then combine with different options.
// The scripts print what the permission rules return, so the output shows whether the tool's
// thread had a connection.
TEST(ScriptTool, DatabaseFormRegistersTheConnectionForTheScript) {
    TempDatabase file("scripttool");
    {
        auto db = file.Connect();
        ExecSql(*db, "INSERT INTO GRUPYUPRAWNIEN (ID, NAZWA, PRAWADOSTEPU) VALUES (3, 'Handlowcy', 'k1,k6,')");
        ExecSql(*db,
                "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, IDGRUPYUPRAWNIEN, PRAWADOSTEPU) "
                "VALUES (7, 'Jan', 'Nowak', 3, 'ai0,')");
    }  // embedded: the tool's process opens the file only when no other process has it open
    ::orvix::test::TempDir dir("orvix-script-db");
    // X is not declared in the script: it comes from --var, and the tool prints its final value,
    // so abc comes back as abc!. The script is a single line, so the column in an expected error
    // message counts from its start and moves when the text before it is edited.
    const std::string ok = dir.Write("ok.pas",
                                     "var D: TDashboard; begin"
                                     " WriteLn(PermissionWhere(25, 'KH', prRegister, 7));"
                                     " D := Dashboard('Sprzedaz');"
                                     " D.AddSourceSQL('klienci', 'SELECT ID FROM KONTRAHENT WHERE ' +"
                                     "   PermissionWhere(25, 'KH', 0, 7));"
                                     " D.SetOperator(7); WriteLn(D.PermissionWhere(24, 'X'));"
                                     " WriteLn(D.PermissionWhere(25, 'KH')); X := X + '!'; end.");
    const std::string bad_rule = dir.Write("rule.pas", "begin WriteLn(PermissionWhere(99, 'X', 0, 7)); end.");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string output;  // standard output, then standard error, as the tool prints them: UTF-8
    };
    const std::string rule = "((KH.IDMANAGERA = 7 OR KH.IDMANAGERA <= 0))";
    // The exit codes differ by stage: 0 for a finished run, 1 for a script that does not compile,
    // 2 for an error while running or opening the database, and 64 for a refused command line.
    const Case kCases[] = {
        {"row rules read over the registered connection",
         {ok, "--var", "X=abc", "--database", file.Path()},
         0,
         rule + "\n(1=1)\n" + rule + "\nX=abc!\n"},
        {"the options in any order",
         {ok, "--database", file.Path(), "--user", "SYSDBA", "--var", "X=1"},
         0,
         rule + "\n(1=1)\n" + rule + "\nX=1!\n"},
        {"an error of the rules ends the run",
         {bad_rule, "--database", file.Path()},
         2,
         bad_rule + "(1,14) Exception: SQLPrivileges.Where: brak zdefiniowanej reguły uprawnień dla tabeli o Id=99.\n"},
        {"a database that cannot be opened", {ok, "--database", (dir.path / "brak.fdb").string()}, 2, "orvix-script: "},
        {"no password on the command line",
         {ok, "--database", file.Path(), "--password", "x"},
         64,
         "orvix-script: the password is never given on the command line\n"},
        {"the bare tool has no dashboards", {ok}, 1, ok + "(1,18) Error: Unknown type: \"TDashboard\"\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {ORVIX_SCRIPT_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(c.exit_code, RunProgram(argv, &out)) << out;
        // Only the beginning is compared, because the text after "orvix-script: " for a database
        // that cannot be opened is not fixed here. Output shorter than expected still fails.
        EXPECT_EQ(c.output, out.substr(0, c.output.size())) << out;
    }
}

}  // namespace
}  // namespace orvix::dashboards
