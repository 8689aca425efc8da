// orvix-script --database as an administrator runs it: SIGINT and SIGTERM stop the script at its
// next line as a task's stop does and end the program (exit code 3), leaving only what the script
// committed; the first signal cancels a statement the script waits in, a second one ends the program
// also while the script waits on the database; the in-memory table's own connection reads the
// database given on the command line, whatever database the configuration names.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Database.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/SlowPictures.h"
#include "tests/support/Spawned.h"
#include "tests/support/TempDir.h"
#include "tests/support/TricklingTerminal.h"
#include "tests/support/WaitUntil.h"

namespace orvix::testing {
namespace {

namespace fs = std::filesystem;
using test::SpawnedProgram;
using test::TempDir;

// A script that writes `marker` once it runs `work`, which never ends by itself.
std::string Looping(const fs::path& marker, const std::string& before, const std::string& work) {
    return "var M: TMemDataSet; I: Integer; begin " + before + " SaveStringToFile('" + marker.string() + "', 'x'); " +
           work + " end.";
}

TEST(ScriptToolDatabase, StopSignalEndsTheScriptAtItsNextLine) {
    struct Case {
        const char* name;
        int signal;
        const char* before;  // what the script does before its endless loop
    };
    const Case kCases[] = {
        {"SIGINT", SIGINT, ""},
        {"SIGTERM", SIGTERM, ""},
        // The in-memory table's connection is the process's second attachment.
        {"SIGINT after a connection of the script's own", SIGINT,
         "M := TMemDataSet.Create; M.LoadFromSQL('SELECT COUNT(*) N FROM PARAMETRY'); M.Free;"},
        {"SIGTERM in a wait of the library", SIGTERM, "Sleep(100000);"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDatabase db("script-stop");
        TempDir dir("orvix-script-stop");
        const fs::path marker = dir.path / "running";
        const bool sleeps = std::string(c.before).rfind("Sleep", 0) == 0;
        // The Sleep case writes its marker first: the signal then comes while it waits.
        const std::string script = sleeps ? Looping(marker, "", std::string(c.before) + " while True do I := I + 1;")
                                          : Looping(marker, c.before, "while True do I := I + 1;");
        SpawnedProgram program({ORVIX_SCRIPT_TOOL, dir.Write("loop.pas", script), "--database", db.Path()},
                               dir.path / "output.txt");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); })) << program.Output();
        program.Signal(c.signal);
        EXPECT_EQ(3, program.Wait(kWaitMs)) << program.Output();
        const std::string output = program.Output();
        EXPECT_NE(std::string::npos, output.find(") Stopped: ")) << output;
        EXPECT_NE(std::string::npos,
                  output.find(std::string("orvix-script: stopped by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM")))
            << output;
    }
}

// The program ends at once after the stop: what the script changed in its open transaction is
// rolled back, what it committed stays.
TEST(ScriptToolDatabase, StopLeavesOnlyWhatTheScriptCommitted) {
    TempDatabase db("script-stop-rollback");
    TempDir dir("orvix-script-stop-rollback");
    const fs::path marker = dir.path / "running";
    auto insert = [](int id, const char* name) {
        return "ExecSql('INSERT INTO PARAMETRY (ID, NAME, WARTSTRING) VALUES (" + std::to_string(id) + ", ''" + name +
               "'', ''x'')', False);";
    };
    const std::string script = Looping(marker,
                                       "StartTrans('a'); " + insert(990011, "COMMITTED") +
                                           " CommitTrans('a'); StartTrans('b'); " + insert(990012, "LEFT_OPEN"),
                                       "while True do I := I + 1;");
    SpawnedProgram program({ORVIX_SCRIPT_TOOL, dir.Write("open.pas", script), "--database", db.Path()},
                           dir.path / "output.txt");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); })) << program.Output();
    program.Signal(SIGINT);
    ASSERT_EQ(3, program.Wait(kWaitMs)) << program.Output();
    auto connection = db.Connect();
    EXPECT_EQ("COMMITTED", RowText(*connection, "SELECT LIST(NAME) FROM PARAMETRY WHERE ID IN (990011, 990012)"));
}

// A signal in the program's first moments, while it loads and before the run has begun, stops it as
// one during the run does: exit code 3, said on standard error, never the signal's own end.
TEST(ScriptToolDatabase, StopSignalAtTheStartEndsWithTheStopsExitCode) {
    TempDatabase db("script-early-stop");
    TempDir dir("orvix-script-early-stop");
    const std::string script =
        dir.Write("early.pas", "var I: Integer; begin WriteLn('start'); while True do I := I + 1; end.");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        SpawnedProgram program({ORVIX_SCRIPT_TOOL, script, "--database", db.Path()}, dir.path / "output.txt");
        // Once the program's own code runs (its image loaded: under a sanitizer on a busy machine the
        // loader alone can take longer than the wait below), a twentieth of a second.
        ASSERT_TRUE(WaitUntil([&] {
            std::error_code ec;
            const std::string proc = "/proc/" + std::to_string(program.Pid());
            const fs::path exe = fs::read_symlink(proc + "/exe", ec);
            if (ec || exe.filename().string().rfind("orvix-script", 0) != 0) return false;
            std::ifstream status(proc + "/status");
            const uint64_t stop_signals = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigBlk:", 0) == 0)
                    return (std::stoull(line.substr(7), nullptr, 16) & stop_signals) == stop_signals;
            return false;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        program.Signal(signal);
        EXPECT_EQ(3, program.Wait(kWaitMs)) << program.Output();
        EXPECT_NE(std::string::npos, program.Output().find(signal == SIGTERM ? "orvix-script: stopped by SIGTERM"
                                                                             : "orvix-script: stopped by SIGINT"))
            << program.Output();
    }
}

TEST(ScriptToolDatabase, SecondSignalEndsTheProgramInALongStatement) {
    TempDatabase db("script-second-stop");
    TempDir dir("orvix-script-second-stop");
    const fs::path marker = dir.path / "running";
    // The statement holds the script's thread far longer than the test waits: the second signal
    // ends the program at once, before the first one's cancel.
    const std::string script = Looping(
        marker, "",
        "ExecSql('EXECUTE BLOCK AS DECLARE N DOUBLE PRECISION = 0; BEGIN WHILE (N < 1E12) DO N = N + 1; END', True);");
    SpawnedProgram program({ORVIX_SCRIPT_TOOL, dir.Write("long.pas", script), "--database", db.Path()},
                           dir.path / "output.txt");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); })) << program.Output();
    program.Signal(SIGINT);
    program.Signal(SIGTERM);
    EXPECT_EQ(3, program.Wait(kWaitMs)) << program.Output();
}

// A picture that takes long to decode does not hold the stop: the decoding hears it. What the
// program does after the signal is measured in processor time against a decoding run to its end,
// so that a loaded machine cannot pass a stop that waits for the decoding, nor fail one that doesn't.
TEST(ScriptToolDatabase, StopSignalEndsTheDecodingOfAPicture) {
    for (const char* name : {"wolny.jpg", "wolny.png"}) {
        SCOPED_TRACE(name);
        TempDatabase db("script-stop-picture");
        TempDir dir("orvix-script-stop-picture");
        const fs::path marker = dir.path / "running";
        const std::string picture =
            dir.Write(name, std::string(name).ends_with(".png") ? test::SlowPng() : test::SlowJpeg());
        const std::string script = "var P: TPicture; begin P := TPicture.Create; SaveStringToFile('" + marker.string() +
                                   "', 'x'); P.LoadFromFile('" + picture + "'); WriteLn(P.Bitmap.Width); end.";
        const std::string file = dir.Write("picture.pas", script);
        SpawnedProgram whole({ORVIX_SCRIPT_TOOL, file, "--database", db.Path()}, dir.path / "whole.txt");
        ASSERT_NE(-1, whole.Wait(kWaitMs)) << whole.Output();
        const int64_t decoding_ms = whole.CpuMs();
        fs::remove(marker);
        SpawnedProgram program({ORVIX_SCRIPT_TOOL, file, "--database", db.Path()}, dir.path / "output.txt");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); })) << program.Output();
        const int64_t at_signal_ms = program.CpuMs();
        program.Signal(SIGTERM);
        EXPECT_EQ(3, program.Wait(kWaitMs)) << program.Output();
        EXPECT_NE(std::string::npos, program.Output().find("orvix-script: stopped by SIGTERM")) << program.Output();
        EXPECT_LT(program.CpuMs() - at_signal_ms, decoding_ms / 2)
            << "the whole run took " << decoding_ms << " ms of processor time";
    }
}

// A read of the library that never ends by itself (a terminal that gives a byte at a time) does not
// hold the stop: SIGTERM ends the read, the script at its next line and the program (exit code 3).
TEST(ScriptToolDatabase, StopSignalEndsAReadOfTheLibrary) {
    TempDatabase db("script-stop-read");
    TempDir dir("orvix-script-stop-read");
    test::TricklingTerminal terminal;
    ASSERT_TRUE(terminal.Ready());
    const std::string script = "var s: String; begin s := LoadStringFromFile('" + terminal.Path().string() +
                               "'); WriteLn('read ', Length(s)); end.";
    SpawnedProgram program({ORVIX_SCRIPT_TOOL, dir.Write("read.pas", script), "--database", db.Path()},
                           dir.path / "output.txt");
    ASSERT_TRUE(WaitUntil([&] { return terminal.Taken() >= 3; })) << program.Output();
    program.Signal(SIGTERM);
    EXPECT_EQ(3, program.Wait(kWaitMs)) << program.Output();
    const std::string output = program.Output();
    EXPECT_NE(std::string::npos, output.find("orvix-script: stopped by SIGTERM")) << output;
    EXPECT_EQ(std::string::npos, output.find("read ")) << output;
}

// A script that draws past its bitmap's edges and then fails ends with its error, and what it wrote
// before is there.
TEST(ScriptToolDatabase, OutputBeforeAnErrorIsKept) {
    TempDatabase db("script-error-output");
    TempDir dir("orvix-script-error-output");
    const std::string script =
        "var B: TBitmap; begin WriteLn('przed rysowaniem'); B := TBitmap.Create; B.Width := 200; B.Height := 100; "
        "B.Canvas.FillRect(Rect(250, 30, 300, 40)); B.Canvas.FillRect(Rect(-50, 10, -10, 20)); "
        "B.Canvas.Rectangle(250, 30, 300, 40); B.Canvas.Pen.Width := 3; B.Canvas.Rectangle(150, 10, 250, 20); "
        "B.Canvas.Pen.Width := 4; B.Canvas.MoveTo(0, 50); B.Canvas.LineTo(400, 50); "
        "WriteLn('po rysowaniu'); raise Exception.Create('koniec'); end.";
    std::string output;
    EXPECT_EQ(2, RunProgram({ORVIX_SCRIPT_TOOL, dir.Write("error.pas", script), "--database", db.Path()}, &output))
        << output;
    EXPECT_EQ(0u, output.rfind("przed rysowaniem\npo rysowaniu\n", 0)) << output;
    EXPECT_NE(std::string::npos, output.find("Exception: koniec")) << output;
}

// The verdict a script sets, as a task takes it: printed after the run on standard error when set,
// and the exit code its kind names (0 success, 4 warning, 5 time limit, 3 stopped, 2 error).
TEST(ScriptToolDatabase, VerdictOfTheScriptIsPrintedAndGivesTheExitCode) {
    struct Case {
        const char* body;
        int code;
        const char* printed;  // standard error after the script's output
    };
    const Case kCases[] = {
        {"", 0, ""},
        {"WORKER_INFO := 'Wysłano 3 raporty';", 0,
         "orvix-script: WORKER_RESULT=0 (success)\norvix-script: WORKER_INFO=Wysłano 3 raporty\n"},
        {"WORKER_RESULT := WORKER_RESULT_WARNING; WORKER_INFO := 'Brak danych za marzec';", 4,
         "orvix-script: WORKER_RESULT=1 (warning)\norvix-script: WORKER_INFO=Brak danych za marzec\n"},
        {"WORKER_RESULT := WORKER_RESULT_ERROR; WORKER_INFO := 'Plik nie istnieje';", 2,
         "orvix-script: WORKER_RESULT=2 (error)\norvix-script: WORKER_INFO=Plik nie istnieje\n"},
        {"WORKER_RESULT := -1;", 2, "orvix-script: WORKER_RESULT=-1 (error)\n"},
        {"WORKER_RESULT := 3; WORKER_INFO := 'nie pokazywany przez zadanie';", 5,
         "orvix-script: WORKER_RESULT=3 (time limit)\norvix-script: WORKER_INFO=nie pokazywany przez zadanie\n"},
        {"WORKER_RESULT := 4;", 3, "orvix-script: WORKER_RESULT=4 (stopped)\n"},
    };
    TempDatabase db("script-verdict");
    TempDir dir("orvix-script-verdict");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.body);
        const std::string script =
            dir.Write("verdict.pas", std::string("begin WriteLn('raport'); ") + c.body + " end.");
        std::string output;
        EXPECT_EQ(c.code, RunProgram({ORVIX_SCRIPT_TOOL, script, "--database", db.Path()}, &output)) << output;
        EXPECT_EQ("raport\n" + std::string(c.printed), output);
    }
}

// The first signal cancels the statement the script waits in, on a connection of its own or on the
// task's, and the program ends (exit code 3) with what the script wrote before it on its output. On a
// database of the run's server, where the test sees the statement running.
TEST(ScriptToolDatabase, FirstSignalCancelsTheStatementTheScriptWaitsIn) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    struct Case {
        const char* name;
        int signal;
        const char* tag;  // marks the statement in MON$STATEMENTS
        std::string call;
    };
    const Case kCases[] = {
        {"SIGINT, a query of the script's own TIBDatabase", SIGINT, "zapytanie-wlasne",
         "D := TIBDatabase.Create(nil); T := TIBTransaction.Create(nil); Q := TIBQuery.Create(nil); "
         "D.DefaultTransaction := T; Q.Database := D; Q.SQL.Text := 'SELECT COUNT(*) FROM RDB$FIELDS A, "
         "RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D /* zapytanie-wlasne */'; Q.Open;"},
        {"SIGTERM, ExecSql on the task's connection", SIGTERM, "zapytanie-zadania",
         "ExecSql('EXECUTE BLOCK AS DECLARE N DOUBLE PRECISION = 0; BEGIN /* zapytanie-zadania */ "
         "WHILE (N < 1E12) DO N = N + 1; END', True);"},
    };
    ServerDatabase db("script-cancel");
    auto monitor = db.Connect();
    TempDir dir("orvix-script-cancel");
    const std::string password_file = dir.Write("haslo", Server().sysdba_password + "\n");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto statements = [&](bool running_only) {
            return Scalar(*monitor,
                          "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                          "MON$SQL_TEXT CONTAINING '" +
                              std::string(c.tag) + "'" + (running_only ? " AND MON$STATE = 1" : ""));
        };
        const std::string script = dir.Write(
            "cancel.pas", "var D: TIBDatabase; T: TIBTransaction; Q: TIBQuery; begin WriteLn('przed zapytaniem'); " +
                              c.call + " WriteLn('po zapytaniu'); end.");
        SpawnedProgram program(
            {ORVIX_SCRIPT_TOOL, script, "--database", db.Name(), "--user", "SYSDBA", "--password-file", password_file},
            dir.path / "output.txt");
        ASSERT_TRUE(WaitUntil([&] { return statements(true) == 1; })) << program.Output();
        program.Signal(c.signal);
        // The statement would run for hours: only its cancel ends the program in time.
        EXPECT_EQ(3, program.Wait(kWaitMs)) << program.Output();
        const std::string output = program.Output();
        EXPECT_NE(std::string::npos, output.find("przed zapytaniem\n")) << output;
        EXPECT_EQ(std::string::npos, output.find("po zapytaniu")) << output;
        EXPECT_NE(std::string::npos,
                  output.find(std::string("orvix-script: stopped by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM")))
            << output;
        EXPECT_TRUE(WaitUntil([&] { return statements(false) == 0; }));
    }
}

// LoadFromSQL and LoadFromDataBase('') open the database of --database with the reader login,
// with a configuration that names another database and without any configuration.
TEST(ScriptToolDatabase, InMemoryTableReadsTheDatabaseGiven) {
    TempDatabase db("script-memtable");
    {
        auto connection = db.Connect();
        ExecSql(*connection,
                "INSERT INTO PARAMETRY (ID, NAME, WARTSTRING) VALUES (990001, 'SCRIPT_TOOL_PROBE', 'z bazy DB')");
    }
    TempDir dir("orvix-script-memtable");
    const std::string other_ini =
        dir.Write("Worker.ini", "[DB]\nDBHOST=\nDBPATH=\nDBFILE=" + (dir.path / "inna.fdb").string() +
                                    "\nDIR=" + dir.path.string() + "\n");
    const std::string query = "'SELECT WARTSTRING FROM PARAMETRY WHERE NAME = ''SCRIPT_TOOL_PROBE'''";
    struct Case {
        const char* name;
        std::string load;
        bool with_config;
    };
    const Case kCases[] = {
        {"LoadFromSQL, another database configured", "M.LoadFromSQL(" + query + ")", true},
        {"LoadFromDataBase(''), another database configured", "M.LoadFromDataBase('', " + query + ")", true},
        {"LoadFromSQL without a configuration", "M.LoadFromSQL(" + query + ")", false},
        {"LoadFromDataBase('') without a configuration", "M.LoadFromDataBase('', " + query + ")", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string script = dir.Write("load.pas", "var M: TMemDataSet; begin M := TMemDataSet.Create; " +
                                                             c.load + "; WriteLn(M.FieldAsString['WARTSTRING']); end.");
        std::vector<std::string> argv = {ORVIX_SCRIPT_TOOL, script, "--database", db.Path()};
        if (c.with_config) argv.insert(argv.end(), {"--config", other_ini});
        std::string output;
        EXPECT_EQ(0, RunProgram(argv, &output)) << output;
        EXPECT_EQ("z bazy DB\n", output);
    }
}

}  // namespace
}  // namespace orvix::testing
