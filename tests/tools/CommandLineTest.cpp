// The programs' command lines: --help prints the usage on standard output and ends with 0,
// --version the build's version; a bad command line is said on standard error with the program's
// usage exit code, and the help names every option and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using orvix::ChildProcess;

struct ToolRun {
    int exit_code = -1;
    std::string out, err;
};

ToolRun RunTool(const std::vector<std::string>& argv) {
    auto child = ChildProcess::Spawn(argv);
    ToolRun run;
    if (!child->Wait(120000)) return run;
    child->ReadPipes();
    run.exit_code = child->ExitCode();
    run.out = child->TakeOutput();
    run.err = child->TakeError();
    return run;
}

struct Program {
    const char* name;
    const char* exe;
    int usage_code;                    // the exit code of a bad command line
    std::vector<std::string> options;  // each explained on a line of its own in --help
};

const Program kPrograms[] = {
    {"orvix-worker",
     ORVIX_WORKER_EXE,
     2,
     {"--config", "--foreground", "--for", "--install", "--uninstall", "--unit-dir", "--user", "--silent", "--help",
      "--version"}},
    {"orvix-script",
     ORVIX_SCRIPT_TOOL,
     64,
     {"--var", "--database", "--config", "--user", "--password-file", "--help", "--version"}},
    {"orvix-mkdb",
     ORVIX_MKDB_EXE,
     2,
     {"--user", "--password", "--extra", "--schema-dir", "--reader-user", "--reader-password", "--no-reader-login",
      "--replace", "--no-forced-writes", "--page-size", "--quiet", "--help", "--version"}},
    {"orvix-print",
     ORVIX_PRINT_TOOL,
     64,
     {"--database", "--user", "--password-file", "--var", "--subject", "--time-limit", "--help", "--version"}},
};

}  // namespace

TEST(ToolCommandLine, HelpExplainsEachOptionAndTheExitCodes) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const ToolRun run = RunTool({p.exe, "--help"});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("usage:"), std::string::npos) << run.out;
        for (const auto& option : p.options)
            EXPECT_NE(run.out.find("\n  " + option + " "), std::string::npos) << option << " unexplained\n" << run.out;
        EXPECT_NE(run.out.find("exit codes:\n  0   "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\n  " + std::to_string(p.usage_code) + "  "), std::string::npos) << run.out;
    }
}

TEST(ToolCommandLine, VersionIsTheBuildsVersion) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const ToolRun run = RunTool({p.exe, "--version"});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, std::string(p.name) + " " + ORVIX_EXPECTED_VERSION + "\n");
        EXPECT_EQ(run.err, "");
    }
}

// Wherever --help stands it is answered, and the rest of the line is not acted on.
TEST(ToolCommandLine, HelpAfterOtherArgumentsIsStillHelp) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
    };
    const Case kCases[] = {
        {"orvix-worker after --install", {ORVIX_WORKER_EXE, "--install", "--help"}},
        {"orvix-script after its file", {ORVIX_SCRIPT_TOOL, "/nonexistent/a.pas", "--help"}},
        {"orvix-script after the database form", {ORVIX_SCRIPT_TOOL, "a.pas", "--database", "x.fdb", "--help"}},
        {"orvix-mkdb after the database", {ORVIX_MKDB_EXE, "/nonexistent/x.fdb", "--help"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(c.argv);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find("exit codes:"), std::string::npos) << run.out;
    }
}

// A mistake is said on standard error, with the reason, and nothing is written to standard output.
TEST(ToolCommandLine, BadCommandLinesSayWhyOnStandardError) {
    orvix::test::TempDir dir("orvix-cli");
    const std::string script = dir.Write("a.pas", "begin end.\n");
    const std::string declares = dir.Write("limit.pas", "var LIMIT: Integer; begin WriteLn(LIMIT); end.\n");
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        int exit_code;
        std::string error;
    };
    const Case kCases[] = {
        {"orvix-worker: an unknown option", {ORVIX_WORKER_EXE, "--bogus"}, 2, "orvix-worker: unknown option: --bogus"},
        {"orvix-worker: a value missing", {ORVIX_WORKER_EXE, "--config"}, 2, "orvix-worker: --config needs a value"},
        {"orvix-script: no file", {ORVIX_SCRIPT_TOOL}, 64, "orvix-script: no script file"},
        {"orvix-script: an option in the file's place",
         {ORVIX_SCRIPT_TOOL, "--var", "X=1", script},
         64,
         "orvix-script: the script file comes first, not --var"},
        {"orvix-script: an unknown option",
         {ORVIX_SCRIPT_TOOL, script, "--bogus"},
         64,
         "orvix-script: unknown option --bogus"},
        {"orvix-script: --var without its value",
         {ORVIX_SCRIPT_TOOL, script, "--var"},
         64,
         "orvix-script: --var needs a value: NAME=VALUE, or NAME"},
        {"orvix-script --database: --var without its value",
         {ORVIX_SCRIPT_TOOL, script, "--database", "x.fdb", "--var"},
         64,
         "orvix-script: --var needs a value"},
        {"orvix-script --database: an unknown option last",
         {ORVIX_SCRIPT_TOOL, script, "--database", "x.fdb", "--bogus"},
         64,
         "orvix-script: unknown option --bogus"},
        {"orvix-script: --var a value the script's own variable cannot hold",
         {ORVIX_SCRIPT_TOOL, declares, "--var", "LIMIT=dużo"},
         64,
         "orvix-script: --var LIMIT: the script's variable LIMIT cannot hold \"dużo\""},
        {"orvix-script: a file that is not there",
         {ORVIX_SCRIPT_TOOL, (dir.path / "brak.pas").string()},
         66,
         "orvix-script: cannot open " + (dir.path / "brak.pas").string() + ": No such file or directory"},
        {"orvix-script: a folder for the file",
         {ORVIX_SCRIPT_TOOL, dir.path.string()},
         66,
         "orvix-script: cannot open " + dir.path.string() + ": Is a directory"},
        {"orvix-mkdb: nothing", {ORVIX_MKDB_EXE}, 2, "orvix-mkdb: no database named"},
        {"orvix-mkdb: an unknown option", {ORVIX_MKDB_EXE, "--version2"}, 2, "orvix-mkdb: unknown option --version2"},
        {"orvix-mkdb: a value missing", {ORVIX_MKDB_EXE, "x.fdb", "--user"}, 2, "orvix-mkdb: --user needs a value"},
        {"orvix-mkdb: two databases",
         {ORVIX_MKDB_EXE, "a.fdb", "b.fdb"},
         2,
         "orvix-mkdb: one database at a time: b.fdb after a.fdb"},
        {"orvix-print: an unknown option",
         {ORVIX_PRINT_TOOL, "--bogus", "1"},
         64,
         "orvix-print: unknown option --bogus"},
        {"orvix-print: an unknown option last",
         {ORVIX_PRINT_TOOL, "--bogus"},
         64,
         "orvix-print: unknown option --bogus"},
        {"orvix-print: a value missing", {ORVIX_PRINT_TOOL, "--out"}, 64, "orvix-print: --out needs a value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(c.argv);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.error + "\n", 0), 0u) << run.err;
    }
}

// --var gives a value only to a variable, and only one its type holds as given (a Variant would
// wrap a number into a narrower integer; digits are read exactly, not through a double; a date or
// time is an ISO text): anything else is refused before the run.
TEST(ToolCommandLine, ScriptVarRefusesWhatNoVariableTakes) {
    orvix::test::TempDir dir("orvix-cli");
    const std::string script = dir.Write("typy.pas",
                                         "const STALA = 5;\n"
                                         "type TRekord = Integer;\n"
                                         "var N: Integer; W: Word; B: Byte; L: Int64; Z: 1..10; D: TDateTime;\n"
                                         "procedure Krok; begin end;\n"
                                         "begin WriteLn('ran'); end.\n");
    struct Case {
        std::string var;
        std::string error;    // empty: the run goes ahead
        std::string printed;  // the variable after the run, when it reads otherwise than given
    };
    const std::string cannot = "orvix-script: --var ";
    const auto no_date = [&](const std::string& value) {
        return cannot + "D: the script's variable D cannot hold \"" + value + "\"";
    };
    const Case kCases[] = {
        {"N=99999999999", cannot + "N: the script's variable N cannot hold \"99999999999\""},
        {"N=-2147483649", cannot + "N: the script's variable N cannot hold \"-2147483649\""},
        {"W=70000", cannot + "W: the script's variable W cannot hold \"70000\""},
        {"B=-1", cannot + "B: the script's variable B cannot hold \"-1\""},
        {"B=256", cannot + "B: the script's variable B cannot hold \"256\""},
        {"Z=11", cannot + "Z: the script's variable Z cannot hold \"11\""},
        {"L=99999999999999999999", cannot + "L: the script's variable L cannot hold \"99999999999999999999\""},
        {"L=-9223372036854775809", cannot + "L: the script's variable L cannot hold \"-9223372036854775809\""},
        {"L=9223372036854775808", cannot + "L: the script's variable L cannot hold \"9223372036854775808\""},
        {"D=01.05.2024", no_date("01.05.2024")},
        {"D=45413", no_date("45413")},
        {"D=2024-02-30", no_date("2024-02-30")},
        {"D=2024-5-1", no_date("2024-5-1")},
        {"D=2024-05-01T24:00", no_date("2024-05-01T24:00")},
        {"D=2024-05-01T10:30:00Z", no_date("2024-05-01T10:30:00Z")},
        {"D=2024-05-01T10:30:00+02:00", no_date("2024-05-01T10:30:00+02:00")},
        {"D=2024-05-01T10:30:00.1234", no_date("2024-05-01T10:30:00.1234")},
        {"D=2024-05-01x10:30", no_date("2024-05-01x10:30")},
        {"D=", no_date("")},
        {"STALA=7", cannot + "STALA: \"STALA\" is a constant, not a variable"},
        {"Krok=1", cannot + "Krok: \"Krok\" is a routine, not a variable"},
        {"TRekord=1", cannot + "TRekord: \"TRekord\" is a type, not a variable"},
        {"Length=3", cannot + "Length: \"Length\" is a routine, not a variable"},
        {"IntToStr=3", cannot + "IntToStr: \"IntToStr\" is a routine, not a variable"},
        {"WriteLn", cannot + "WriteLn: \"WriteLn\" is a routine, not a variable"},
        {"TStringList=1", cannot + "TStringList: \"TStringList\" is a type, not a variable"},
        {"begin=1", cannot + "begin: \"begin\" is a reserved word"},
        {"=5", cannot + ": \"\" is no identifier"},
        {"A B=1", cannot + "A B: \"A B\" is no identifier"},
        {"1X=1", cannot + "1X: \"1X\" is no identifier"},
        {"N=2147483647", ""},
        {"N=-2147483648", ""},
        {"W=65535", ""},
        {"B=255", ""},
        {"Z=10", ""},
        {"L=9000000000", ""},
        {"L=-9223372036854775808", ""},
        {"L=9223372036854775807", ""},
        {"D=2024-05-01", "", "D=01.05.2024"},
        {"D=2024-05-01T10:30:15", "", "D=01.05.2024 10:30:15"},
        {"D=2024-05-01 10:30", "", "D=01.05.2024 10:30:00"},
        {"D=2024-05-01T10:30:15.5", "", "D=01.05.2024 10:30:15"},
        {"D=1899-12-29T06:00", "", "D=29.12.1899 06:00:00"},
        {"D=10:30", "", "D=30.12.1899 10:30:00"},
        {"Inny=abc", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.var);
        const ToolRun run = RunTool({ORVIX_SCRIPT_TOOL, script, "--var", c.var});
        if (c.error.empty()) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(run.out, "ran\n" + (c.printed.empty() ? c.var : c.printed) + "\n");
            continue;
        }
        EXPECT_EQ(run.exit_code, 64) << run.out << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.error + "\n");
    }
}

// Firebird makes a database only with one of its page sizes and rounds any other number to one of
// them: a size that is not one is refused before anything is made.
TEST(ToolCommandLine, MkdbTakesOnlyFirebirdsPageSizes) {
    orvix::test::TempDir dir("orvix-cli");
    const std::string database = (dir.path / "strony.fdb").string();
    for (const std::string size : {"abc", "1000", "8191", "+8192", "8192k", "65536", ""}) {
        SCOPED_TRACE(size);
        const ToolRun run = RunTool({ORVIX_MKDB_EXE, database, "--page-size", size});
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_EQ(
            run.err.rfind("orvix-mkdb: --page-size " + size + ": the page size is 4096, 8192, 16384 or 32768\n", 0), 0u)
            << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

// orvix-script runs its --database form through orvix-script-db beside it; without that program the
// refusal says which program could not run, under the tool's own name.
TEST(ToolCommandLine, ScriptToolWithoutItsDatabaseProgramSaysSo) {
    orvix::test::TempDir dir("orvix-cli");
    const std::filesystem::path alone = dir.path / "orvix-script";
    std::filesystem::copy_file(ORVIX_SCRIPT_TOOL, alone);
    const std::string script = dir.Write("a.pas", "begin end.\n");
    const ToolRun run = RunTool({alone.string(), script, "--database", "x.fdb"});
    EXPECT_EQ(run.exit_code, 69);
    EXPECT_EQ(run.err,
              "orvix-script: cannot run " + (dir.path / "orvix-script-db").string() + ": No such file or directory\n");
}
