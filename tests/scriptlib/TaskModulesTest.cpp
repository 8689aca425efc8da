// The script task (type 7) and the tool task (type 9) run by the scheduler on a real database:
// started by RUN_ZWZADANIE_<id>, stopped by KILL_ZWZADANIE_<id> or by the time limit on the fake
// clock, each ending with its ZWLOG rows.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/lookups/BirLookup.h"
#include "scriptlib/lookups/Geocoder.h"
#include "service/config/IBUtils.h"
#include "service/helpers/WebCodecs.h"
#include "tests/scriptlib/FakeHttpServer.h"
#include "tests/support/Files.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/DataModulePascalScript.h"
#include "workers/DataModuleWydrukiNarzedzia.h"
#include "workers/TaskModules.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

const std::string kSuccess = "Zakończono powodzeniem ["_w.data();
const std::string kError = "Zakończono z błędem ["_w.data();
const std::string kWarning = "Zakończono z ostrzeżeniem ["_w.data();
const std::string kStopped = "Zatrzymanie zadania lub usługi ["_w.data();
const std::string kTimeLimit = "Przekroczono czas oczekiwania"_w.data();
const std::string kBadConfig = "Nieprawidlowa konfiguracja zadania";

struct TaskCase {
    const char* name;
    int id;
    const char* text;    // UTF-8
    std::string prefix;  // the closing row
    const char* full;    // UTF-8, what the row's full text holds (or begins with, when begins)
    bool begins = false;
};

class TaskModules : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterTaskModules();
    }
    void Run(int task_id) { PostEvent("RUN_ZWZADANIE_" + std::to_string(task_id)); }
    void Start() {
        StartScheduler();
        ASSERT_TRUE(WaitLoaded());
        ASSERT_TRUE(WaitEventsArmed());
    }
    std::string Dump(int task_id) {
        std::string text;
        for (const auto& row : Log(task_id)) text += Win1250ToUtf8(row.info + " | " + row.infoful) + "\n";
        return text;
    }
    // Runs the task and returns its closing row (the one that starts with `prefix`).
    ZwlogRow RunTo(int task_id, const std::string& prefix) {
        Run(task_id);
        EXPECT_TRUE(WaitLogRow(task_id, prefix)) << Dump(task_id);
        EXPECT_TRUE(WaitEnded(task_id));
        return FindLogRow(task_id, prefix);
    }
    // Runs the case's task and checks its closing row; texts a script marked "ukryte" never show.
    void RunCase(const TaskCase& c) {
        SCOPED_TRACE(c.name);
        ZwlogRow row = RunTo(c.id, c.prefix);
        if (c.begins)
            EXPECT_EQ(0u, row.infoful.find(Utf8ToWin1250(c.full))) << Win1250ToUtf8(row.infoful);
        else
            EXPECT_EQ(Utf8ToWin1250(c.full), row.infoful);
        EXPECT_EQ(std::string::npos, row.infoful.find("ukryte"));
    }
    // A script that leaves a file behind once it runs, then loops until it is stopped.
    std::string LoopingScript(int task_id) {
        return "with TMemoryStream.Create do try SaveToFile('" + Marker(task_id) +
               "'); finally Free; end; while True do ; end.";
    }
    std::string Marker(int task_id) { return (dir_ / ("running-" + std::to_string(task_id))).string(); }
    bool WaitRunning(int task_id) {
        return WaitUntil([&] { return std::filesystem::exists(Marker(task_id)); });
    }
};

TEST_F(TaskModules, ScriptTaskMapsWorkerResultAndReportsItsFailures) {
    const TaskCase kCases[] = {
        {"result untouched", 1, "begin end.", kSuccess, ""},
        {"info of a success", 2, "begin WORKER_INFO := 'gotowe: ' + IntToStr(WYDRUK_WORKER); end.", kSuccess,
         "gotowe: 1"},
        {"warning", 3, "begin WORKER_RESULT := WORKER_RESULT_WARNING; WORKER_INFO := 'uwaga'; end.", kWarning,
         "OSTRZEŻENIA:\r\nuwaga\r\n\r\n"},
        {"error constant", 4, "begin WORKER_RESULT := WORKER_RESULT_ERROR; WORKER_INFO := 'zły wynik'; end.", kError,
         "BŁĘDY/OSTRZEŻENIA:\r\nzły wynik\r\n\r\n"},
        {"five is an error", 5, "begin WORKER_RESULT := 5; WORKER_INFO := 'pięć'; end.", kError,
         "BŁĘDY/OSTRZEŻENIA:\r\npięć\r\n\r\n"},
        {"minus one is an error", 6, "begin WORKER_RESULT := -1; WORKER_INFO := 'minus'; end.", kError,
         "BŁĘDY/OSTRZEŻENIA:\r\nminus\r\n\r\n"},
        {"three is the time limit, info dropped", 7, "begin WORKER_RESULT := 3; WORKER_INFO := 'ukryte'; end.",
         kTimeLimit, "OSTRZEŻENIA:\r\nZadanie zostało zakończone z uwagi na ustawiony limit czasu", true},
        {"four is stopped, info dropped", 8, "begin WORKER_RESULT := 4; WORKER_INFO := 'ukryte'; end.", kStopped, ""},
        {"empty text", 9, "", kBadConfig, "Nie wprowadzono treści skryptu"},
        {"compile error", 10, "begin\n  x := ;\nend.", kError, "BŁĘDY/OSTRZEŻENIA:\r\n", true},
        {"run-time exception", 11, "begin WORKER_INFO := 'przed'; raise Exception.Create('bum'); end.", kError,
         "BŁĘDY/OSTRZEŻENIA:\r\nbum\r\n\r\n"},
        {"a catalogue function answers", 12,
         "var id: Integer; begin id := 5; if not WybierzKontrahenta(id) then WORKER_INFO := IntToStr(id); end.",
         kSuccess, "-1"},
        {"the registry lookup without its key", 13,
         "var s: String; begin if not PobierzRaportZBIR('1', 0, s) then WORKER_INFO := s; end.", kSuccess,
         "Aby korzystać z funkcji uzupełnij parametr \"Klucz użytkownika usługi BIR\"!"},
        {"the script API's starting values", 14,
         "begin WORKER_INFO := WORKER_INFO + IntToStr(WORKER_RESULT) + ' ' + IntToStr(WYDRUK_WORKER) + ' ' +"
         " IntToStr(WYSLIJ_IDKONTRAHENTA) + ' ' + IntToStr(WYSLIJ_IDTYPAKCJI) + ' ' +"
         " BoolToStr(VarIsNull(WYSLIJ_SERYJNI_IDKONTAKTU_UDW), True) + ' ' + IntToStr(T_SEJF); end.",
         kSuccess, "0 1 -1 -1 True 137"},
        {"mail through the mailboxes of the task's operator", 15,
         "var e: String; begin if not WyslijEmail3(77, 'Jan', 'jan@example.com', 'T', 'T', '', e, 3, 'x@y.pl') then "
         "WORKER_INFO := e; end.",
         kSuccess,
         "Aby wysyłać/odbierać wiadomości e-mail należy uzupełnić w danych operatora parametry skrzynki pocztowej "
         "(adres e-mail, adres serwera POP3/SMTP, login i hasło)"},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypSkryptPascal, .name = c.name, .parameters = c.text});
    Start();
    for (const auto& c : kCases) RunCase(c);
    // The compile error carries the engine's message and where it stands.
    ZwlogRow compile = FindLogRow(10, kError);
    EXPECT_NE(std::string::npos, compile.infoful.find(" [2:")) << Win1250ToUtf8(compile.infoful);
}

// The page classes of the printouts made, used and freed by a task's script; their pages written
// into the service's working folder, the Polish text in UTF-8.
TEST_F(TaskModules, ScriptTaskWritesMapPagesWithThePageClasses) {
    const std::string folder = dir_.string() + "/";
    const std::string script =
        "var h: THTMLBuilder; m: TLeafletMap; m2: TLeafletMap2; begin\n"
        "h := THTMLBuilder.Create; h.P('Zażółć <gęślą>');\n"
        "WORKER_INFO := BoolToStr(h.SaveToFile('" +
        folder +
        "strona.html'), True);\n"
        "m := TLeafletMap.Create; m.AddMarker(52.2, 21.0); m.AddMarker(52.2, 21.0); m.Key := 'k';\n"
        "WORKER_INFO := WORKER_INFO + ' ' + IntToStr(m.MergedMarkersCount); m.Execute('" +
        folder +
        "mapa1.html');\n"
        "m2 := TLeafletMap2.Create;\n"
        "m2.AddMarkerId(52.2, 21.0, 25, 7, m2.GetIcon(255, 0, 'A-1'), 'Auta', 'Kontrahent Łódź');\n"
        "WORKER_INFO := WORKER_INFO + ' ' + m2.SaveToFile('" +
        folder +
        "mapa2.html');\n"
        "h.Free; m.Free; m2.Free; end.";
    InsertTask({.id = 31, .typ = kTypSkryptPascal, .name = "Mapa", .parameters = script});
    Start();
    ZwlogRow row = RunTo(31, kSuccess);
    EXPECT_EQ("True 1 " + folder + "mapa2.html", row.infoful) << Dump(31);
    EXPECT_NE(std::string::npos, orvix::test::ReadFile(dir_ / "strona.html").find("<p>Zażółć &lt;gęślą&gt;</p>"));
    EXPECT_NE(std::string::npos, orvix::test::ReadFile(dir_ / "mapa1.html").find("L.mapquest.key = 'k';"));
    const std::string page2 = orvix::test::ReadFile(dir_ / "mapa2.html");
    EXPECT_NE(std::string::npos, page2.find("var ico_0_255_0_100_A1=marker({primaryColor: '#FF0000'"));
    EXPECT_NE(std::string::npos, page2.find(".bindTooltip('Kontrahent Łódź')"));
    EXPECT_NE(std::string::npos, page2.find("data[25][7] = {id:7, pos:[52.200000,21.000000], extra:{}};"));
}

TEST_F(TaskModules, ScriptTaskEndsAnEndlessLoopOnStopAndAtTheTimeLimit) {
    struct StopCase {
        const char* name;
        int id;
        int timeout;     // minutes
        double advance;  // seconds the clock moves before the stop request; the limit stops by itself
        bool kill;
        std::string prefix;
    };
    const StopCase kCases[] = {
        {"stop request", 21, 0, 0, true, kStopped},
        {"time limit", 22, 1, 61, false, kTimeLimit + " (1 minuta) ["},
        {"no limit, stopped after an hour", 23, 0, 3600, true, kStopped},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id,
                    .typ = kTypSkryptPascal,
                    .name = c.name,
                    .parameters = "begin WORKER_INFO := 'w pętli'; " + LoopingScript(c.id),
                    .timeout = c.timeout});
    Start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Run(c.id);
        ASSERT_TRUE(WaitRunning(c.id)) << Dump(c.id);
        Advance(c.advance);
        if (c.kill) PostEvent("KILL_ZWZADANIE_" + std::to_string(c.id));
        ASSERT_TRUE(WaitLogRow(c.id, c.prefix)) << Dump(c.id);
        EXPECT_TRUE(WaitEnded(c.id));
        // The loop ended by itself at its next line: no forced end was needed.
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(c.id)));
        EXPECT_EQ(std::string::npos, FindLogRow(c.id, c.prefix).infoful.find(std::string("w pętli"_w)));
    }
}

// The per-thread registry as code inside a tool sees it, and after the run.
std::atomic<int> g_inside{-1};
std::atomic<int> g_after{-1};
std::atomic<int64_t> g_report_connection{-2};
std::atomic<int64_t> g_module_connection{-3};

class ProbeTool : public TdmWydrukiNarzedziowe {
public:
    explicit ProbeTool(const TModuleArgs& args) : TdmWydrukiNarzedziowe(args) {
        auto library = Wydruki()->ScriptRegistration();
        Wydruki()->SetScriptRegistration([this, library](script::Engine& e) {
            library(e);
            e.AddFunction("function ProbeThreadDb : Integer", [this](script::Call& c) {
                db::Database* registered = IBThreadDB_Get();
                c.result = int32_t{registered == &BazaDanych() ? 1 : registered ? 2 : 0};
                g_inside = c.result.AsInteger();
                g_report_connection = GetConnectionId();
                g_module_connection = ConnectionId();
            });
        });
    }
    void AfterWork() override { g_after = IBThreadDB_Get() ? 1 : 0; }
};

TEST_F(TaskModules, ToolTaskMapsItsScriptsResultAndRegistersTheConnectionForTheRun) {
    std::ofstream(dir_ / "debug.txt") << "";
    RegisterTaskModule(kTypNarzedziaUzytkownika,
                       [](const TModuleArgs& args) { return std::make_unique<ProbeTool>(args); });
    InsertTool(700, "begin WORKER_RESULT := 7; WORKER_INFO := 'ukryte'; end.");
    InsertTool(701, "begin WORKER_RESULT := -1; WORKER_INFO := 'ukryte'; end.");
    InsertTool(702, "begin WORKER_RESULT := 1; WORKER_INFO := 'uwaga narzędzia'; end.");
    InsertTool(703, "begin WORKER_RESULT := 2; WORKER_INFO := 'błąd narzędzia'; end.");
    InsertTool(704, "begin Report.Terminated := True; end.");
    InsertTool(705, "begin WORKER_RESULT := 4; WORKER_INFO := 'ukryte'; end.");
    InsertTool(706, "begin WORKER_INFO := IntToStr(ProbeThreadDb) + ' ' + IntToStr(WYDRUK_WORKER); end.");
    InsertTool(707, "begin " + LoopingScript(10));
    const TaskCase kCases[] = {
        {"seven is an error without text", 1, "", kError, ""},
        {"minus one is an error without text", 2, "", kError, ""},
        {"warning with text", 3, "", kWarning, "OSTRZEŻENIA:\r\nuwaga narzędzia\r\n\r\n"},
        {"error with text", 4, "", kError, "BŁĘDY/OSTRZEŻENIA:\r\nbłąd narzędzia\r\n\r\n"},
        {"terminated report is a success", 5, "", kSuccess, ""},
        {"four is stopped", 6, "", kStopped, ""},
        {"registry inside the tool", 7, "", kSuccess, "1 1"},
        {"no tool chosen", 8, "", kBadConfig, "Nie wybrano narzędzia."},
        {"missing template", 9, "", kError,
         "BŁĘDY/OSTRZEŻENIA:\r\nW czasie przygotowania wydruku wystąpił problem:", true},
    };
    const int kOptions[] = {700, 701, 702, 703, 704, 705, 706, 0, 999};
    for (size_t i = 0; i < std::size(kCases); ++i)
        InsertTask({.id = kCases[i].id, .typ = kTypNarzedziaUzytkownika, .name = kCases[i].name});
    InsertTask({.id = 10, .typ = kTypNarzedziaUzytkownika, .name = "pętla"});
    for (size_t i = 0; i < std::size(kOptions); ++i)
        Sql("UPDATE ZWZADANIA SET OPCJE = " + std::to_string(kOptions[i]) +
            " WHERE ID = " + std::to_string(kCases[i].id));
    Sql("UPDATE ZWZADANIA SET OPCJE = 707 WHERE ID = 10");
    Start();
    for (const auto& c : kCases) RunCase(c);
    // Inside the tool the thread's database is the task's connection, and the report's attachment
    // (the one the kill path removes) is that connection's; after the run the thread has none.
    EXPECT_EQ(1, g_inside.load());
    EXPECT_EQ(0, g_after.load());
    EXPECT_GT(g_module_connection.load(), 0);
    EXPECT_EQ(g_module_connection.load(), g_report_connection.load());

    // A tool stopped in an endless loop ends by its line check.
    Run(10);
    ASSERT_TRUE(WaitRunning(10)) << Dump(10);
    PostEvent("KILL_ZWZADANIE_10");
    ASSERT_TRUE(WaitLogRow(10, kStopped)) << Dump(10);
    EXPECT_TRUE(WaitEnded(10));
    EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): 10"));

    // The debug file of the tool runs.
    std::string debug;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().filename().string().rfind("debug_Narzedzia_", 0) == 0)
            debug += orvix::test::ReadFile(entry.path());
    for (const char* line :
         {"TdmWydrukiNarzedziowe.DoWork 1 \"registry inside the tool\"", "UruchomWydruk 1", "UruchomWydruk 2",
          "UruchomWydruk 3", "UruchomWydruk 4", "UruchomWydruk 5", "TdmWydrukiNarzedziowe.DoWork 2",
          "TdmWydrukiNarzedziowe.DoWork 3", "UruchomWydruk 6: \"W czasie przygotowania wydruku"})
        EXPECT_NE(std::string::npos, debug.find(line)) << line;
}

// A tool's script reaches the components of its print owner, the printout engine, by name; no
// look-up stops the script, whatever it is given.
TEST_F(TaskModules, ToolScriptFindsThePrintOwnersComponents) {
    InsertTool(720,
               "var c, d: TComponent; v: Variant; s: String; begin "
               "c := FindComponent(GetPrintOwner, 'IBQuery'); d := FindComponent(GetPrintOwner, 'ibquery'); "
               "if c = nil then s := 'brak' else s := 'jest'; if c = d then s := s + ' ten sam'; "
               "v := FindComponent(GetPrintOwner, 'NieMa'); if not VarIsNull(v) then if v = nil then s := s + ' nil'; "
               "v := FindComponent(12345, 'IBQuery'); if VarIsNull(v) then s := s + ' Null'; "
               "WORKER_INFO := s; end.");
    InsertTask({.id = 20, .typ = kTypNarzedziaUzytkownika, .name = "właściciel wydruku"});
    Sql("UPDATE ZWZADANIA SET OPCJE = 720 WHERE ID = 20");
    Start();
    RunCase({"the print owner's components", 20, "", kSuccess, "jest ten sam nil Null"});
}

// The components found are the classes that stand for them: the tool's own report (whose Name reads
// the report's own state), a query on the engine's transaction the script runs it in.
TEST_F(TaskModules, ToolScriptUsesThePrintOwnersComponentsAsTheirClasses) {
    InsertTool(721,
               "var q: TIBQuery; t: TIBTransaction; r: TfrxReport; s: String; begin "
               "r := TfrxReport(FindComponent(GetPrintOwner, 'frxReport')); "
               "if r = Report then s := 'raport ' + r.ClassName + ' [' + r.Name + ']'; "
               "t := TIBTransaction(FindComponent(GetPrintOwner, 'IBDBT')); "
               "q := TIBQuery(FindComponent(GetPrintOwner, 'IBQuery')); "
               "q.SQL.Text := 'SELECT ID FROM ZWZADANIA WHERE ID = 21'; q.Open; "
               "s := s + ' ' + q.Name + ' ' + q.Transaction.Name + ' ' + IntToStr(q.Fields[0].AsInteger); "
               "if q.Transaction = t then s := s + ' IBDBT'; q.Close; "
               "WORKER_INFO := s; end.");
    InsertTask({.id = 21, .typ = kTypNarzedziaUzytkownika, .name = "komponenty właściciela"});
    Sql("UPDATE ZWZADANIA SET OPCJE = 721 WHERE ID = 21");
    Start();
    RunCase({"the print owner's components as their classes", 21, "", kSuccess,
             "raport TfrxReport [] IBQuery IBDBT 21 IBDBT"});
}

TEST_F(TaskModules, ScriptTransactionsEndWithTheRunAndBlobsNeedTheToolsConnection) {
    const TaskCase kCases[] = {
        {"never committed", 30,
         "begin ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9901, ''x'')', False);\n"
         "WORKER_INFO := IntToStr(GetIntResult('SELECT COUNT(*) FROM SLOWNIK WHERE ID = 9901')); end.",
         kSuccess, "1"},
        {"committed", 31,
         "begin ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9902, ''y'')', False); CommitTrans('zapis'); end.",
         kSuccess, ""},
        {"own transaction, then an error", 32,
         "begin ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9903, ''z'')', True);\n"
         "ExecSql('INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9904, ''z'')', False); GetIntResult('SELECT X FROM "
         "NIE_MA'); "
         "end.",
         kError, "BŁĘDY/OSTRZEŻENIA:\r\n", true},
        {"no connection for blobs", 33,
         "var e: String; begin if not ZapiszBlob('SELECT PLIK FROM DOKUMENTY', 'x.bin', e) then WORKER_INFO := e; end.",
         kSuccess, "Brak aktywnego połączenia z bazą danych"},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypSkryptPascal, .name = c.name, .parameters = c.text});

    // The tool writes a blob through the connection registered for its run.
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 31) % 256);
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement st(*conn_, tr, "INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (9905, 'b.bin', :B)");
        st.ParamByName("B").SetBlob(bytes);
        st.ExecQuery();
        tr.Commit();
    }
    const std::string file = (dir_ / "narzedzie.bin").string();
    InsertTool(710, "var e: String; begin if ZapiszBlob('SELECT PLIK FROM DOKUMENTY WHERE ID = 9905', '" + file +
                        "', e) then WORKER_INFO := 'zapisano' else begin WORKER_RESULT := 2; WORKER_INFO := e; end; "
                        "end.");
    InsertTask({.id = 34, .typ = kTypNarzedziaUzytkownika, .name = "blob"});
    Sql("UPDATE ZWZADANIA SET OPCJE = 710 WHERE ID = 34");
    Start();
    for (const auto& c : kCases) RunCase(c);
    // The run's own work stays; what the script left in its transaction goes with the run.
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM SLOWNIK WHERE ID IN (9901, 9904)"));
    EXPECT_EQ(2, Scalar("SELECT COUNT(*) FROM SLOWNIK WHERE ID IN (9902, 9903)"));

    RunCase({"tool", 34, "", kSuccess, "zapisano"});
    EXPECT_TRUE(bytes == orvix::test::ReadFile(file)) << orvix::test::ReadFile(file).size();
}

// A script waiting in Sleep or in ShellExecuteWait ends soon after a stop request or at the time
// limit, by itself (no forced end), and the waited program's whole group goes with it.
TEST_F(TaskModules, AWaitingScriptEndsSoonAfterAStopOrAtTheTimeLimit) {
    struct Case {
        const char* name;
        int id;
        bool program;  // ShellExecuteWait of a program whose own child sleeps; else Sleep(60000)
        int timeout;   // minutes; a limit is reached by moving the clock, no limit by a stop request
        std::string prefix;
    };
    const Case kCases[] = {
        {"Sleep, stop request", 41, false, 0, kStopped},
        {"Sleep, time limit", 42, false, 1, kTimeLimit + " (1 minuta) ["},
        {"ShellExecuteWait, stop request", 43, true, 0, kStopped},
        {"ShellExecuteWait, time limit", 44, true, 1, kTimeLimit + " (1 minuta) ["},
    };
    const auto pid_file = [&](int id) { return (dir_ / ("wnuk-" + std::to_string(id) + ".pid")).string(); };
    for (const auto& c : kCases) {
        std::string wait = "Sleep(60000);";
        if (c.program) {
            const std::filesystem::path program = dir_ / ("czeka-" + std::to_string(c.id) + ".sh");
            orvix::test::WriteFile(program, "#!/bin/sh\nsleep 600 &\necho $! > '" + pid_file(c.id) + ".tmp'\nmv '" +
                                                pid_file(c.id) + ".tmp' '" + pid_file(c.id) + "'\nwait\n");
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
            wait = "ShellExecuteWait('" + program.string() + "');";
        }
        InsertTask({.id = c.id,
                    .typ = kTypSkryptPascal,
                    .name = c.name,
                    .parameters = "begin WORKER_INFO := 'czeka'; with TMemoryStream.Create do try SaveToFile('" +
                                  Marker(c.id) + "'); finally Free; end;\n" + wait + "\nWORKER_INFO := 'ukryte'; end.",
                    .timeout = c.timeout});
    }
    Start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Run(c.id);
        ASSERT_TRUE(WaitRunning(c.id)) << Dump(c.id);
        if (c.program) {
            ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pid_file(c.id)); })) << Dump(c.id);
        }
        const auto stopped_at = std::chrono::steady_clock::now();
        if (c.timeout > 0)
            Advance(61);
        else
            RequestStop(c.id);
        ASSERT_TRUE(WaitLogRow(c.id, c.prefix)) << Dump(c.id);
        const auto took = std::chrono::steady_clock::now() - stopped_at;
        // Far below the minute the script would wait, even on a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(15))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_TRUE(WaitEnded(c.id));
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(c.id)));
        EXPECT_EQ(std::string::npos, FindLogRow(c.id, c.prefix).infoful.find("ukryte"));
        if (!c.program) continue;
        // The program's own child went with its group (gone, or a zombie waiting for its reaper).
        const pid_t grandchild = std::stoi(orvix::test::ReadFile(pid_file(c.id)));
        EXPECT_TRUE(WaitUntil([&] {
            std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
            std::string pid, name, state;
            return !(stat >> pid >> name >> state) || state == "Z";
        }));
    }
}

// A script waiting in a connection of its own (here on a record another transaction holds) sees
// no stop between its lines: the stop cancels what runs there, and the script ends as stopped
// with nothing of its work left.
TEST_F(TaskModules, AScriptWaitingInItsOwnConnectionEndsOnAStopOrAtTheTimeLimit) {
    struct Case {
        const char* name;
        int id;
        int timeout;  // minutes; a limit is reached by moving the clock, no limit by a stop request
        std::string prefix;
    };
    const Case kCases[] = {
        {"stop request", 45, 0, kStopped},
        {"time limit", 46, 1, kTimeLimit + " (1 minuta) ["},
    };
    // As a quoted literal of the script.
    const std::string update = "UPDATE SLOWNIK SET NAZWA = ''skrypt'' WHERE ID = 9950";
    for (const auto& c : kCases)
        InsertTask({.id = c.id,
                    .typ = kTypSkryptPascal,
                    .name = c.name,
                    .parameters = "var D: TIBDatabase; T: TIBTransaction; Q: TIBSQL;\n"
                                  "begin D := TIBDatabase.Create(nil); T := TIBTransaction.Create(nil);\n"
                                  "Q := TIBSQL.Create(nil);\n"
                                  "try D.DefaultTransaction := T; D.Open; T.StartTransaction;\n"
                                  "Q.Database := D; Q.Transaction := T; Q.SQL.Text := '" +
                                  update +
                                  "';\n"
                                  "Q.ExecQuery; T.Commit; WORKER_INFO := 'ukryte';\n"
                                  "finally Q.Free; T.Free; D.Free; end; end.",
                    .timeout = c.timeout});
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (9950, 'przed')");
    // The record stays locked by this transaction while the tasks run.
    db::Transaction holder(*conn_);
    holder.StartTransaction();
    {
        db::Statement lock(*conn_, holder, "UPDATE SLOWNIK SET NAZWA = 'test' WHERE ID = 9950");
        lock.ExecQuery();
    }
    const std::string statements =
        "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT "
        "CONTAINING 'skrypt'";
    Start();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Run(c.id);
        ASSERT_TRUE(WaitUntil([&] { return Scalar(statements + " AND MON$STATE > 0") == 1; })) << Dump(c.id);
        if (c.timeout > 0)
            Advance(61);
        else
            RequestStop(c.id);
        ASSERT_TRUE(WaitLogRow(c.id, c.prefix)) << Dump(c.id);
        EXPECT_TRUE(WaitEnded(c.id));
        EXPECT_EQ(0u, EventLogCount("Kill(TerminateThread): " + std::to_string(c.id)));
        EXPECT_EQ(std::string::npos, FindLogRow(c.id, c.prefix).infoful.find("ukryte"));
        // The script's connection went with its run: nothing of it waits for the record any more.
        EXPECT_TRUE(WaitUntil([&] { return Scalar(statements) == 0; }));
    }
    holder.Rollback();
    EXPECT_EQ("przed", ScalarText("SELECT NAZWA FROM SLOWNIK WHERE ID = 9950"));
}

// Progress goes to the task's row from a tool's run (the engine knows the task), never from a
// script task's (its engine ran no print for a task).
TEST_F(TaskModules, WorkerPostepWritesFromAToolRunOnly) {
    Sql("DELETE FROM TEST_CALLS");
    InsertTask({.id = 51,
                .typ = kTypSkryptPascal,
                .name = "skrypt",
                .parameters = "begin WORKER_POSTEP(50, True); WORKER_POSTEP(60, True, True, False); "
                              "WORKER_POSTEP(0, True); WORKER_INFO := 'gotowe'; end."});
    InsertTool(720, "begin WORKER_POSTEP(40, True); WORKER_INFO := 'gotowe'; end.");
    InsertTask({.id = 52, .typ = kTypNarzedziaUzytkownika, .name = "narzędzie"});
    Sql("UPDATE ZWZADANIA SET OPCJE = 720 WHERE ID = 52");
    Start();
    RunCase({"script task", 51, "", kSuccess, "gotowe"});
    RunCase({"tool task", 52, "", kSuccess, "gotowe"});
    std::vector<std::string> rows;
    for (const auto& call : ReadTestCalls(*conn_, "SP_ZWZADANIA_POSTEP")) rows.push_back(call.args);
    EXPECT_EQ((std::vector<std::string>{"52|40|0|1"}), rows);
}

// The keys of the geocoder and the business registry reach no log and no output of a task that
// uses them and fails: the task's log rows, the event log, the files of its folder.
TEST_F(TaskModules, LookupKeysReachNoLogOrOutput) {
    using orvix::printouts::test::FakeHttpServer;
    using orvix::printouts::test::FakeReply;
    const std::string geocoder_key = "TAJNY+KLUCZ/MQ";
    const std::string bir_key = "BIRKLUCZ0123456789AB";
    FakeHttpServer provider, registry;
    // A provider's error page that repeats the request, key and all.
    provider.Answer([](const orvix::printouts::test::FakeRequest& r) { return FakeReply("<p>" + r.target + "</p>"); });
    registry.Answer([](const orvix::printouts::test::FakeRequest&) {
        FakeReply reply("<html>awaria</html>");
        reply.status = 500;
        return reply;
    });
    const printouts::GeocoderSettings saved_geocoder = printouts::GetGeocoderSettings();
    const printouts::BirSettings saved_bir = printouts::GetBirSettings();
    printouts::SetGeocoderSettings({provider.Url("/geocoding/v1/address"), provider.Url("/v1/geocode/search")});
    printouts::SetBirSettings({registry.Url("/wsBIR/UslugaBIRzewnPubl.svc")});
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9101, 'C_KNF_MAPS_GEOCODING_PROVIDER', 0, -1, -1)");
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9102, 'C_KNF_MAPS_MAPQUESTAPI_KEY', '" +
        geocoder_key + "', -1, -1)");
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) VALUES (9103, 'C_KNF_BIR_KEY', '" +
        bir_key + "', -1, -1)");
    InsertTask({.id = 61,
                .typ = kTypSkryptPascal,
                .name = "klucze",
                .parameters = "var m, s: String; la, ln: Real; begin\n"
                              "Geocode('', 'Łódź', 'Długa', '', '', '', m, la, ln);\n"
                              "PobierzRaportZBIR('5260250274', 0, s);\n"
                              "WORKER_RESULT := WORKER_RESULT_WARNING; WORKER_INFO := m + ' | ' + s; end."});
    Start();
    RunCase(
        {"lookups that fail", 61, "", kWarning,
         "OSTRZEŻENIA:\r\nBłąd parsowania odpowiedzi: \"<p>/geocoding/v1/address?thumbMaps=false&maxResults=1&key=***&",
         true});
    printouts::SetGeocoderSettings(saved_geocoder);
    printouts::SetBirSettings(saved_bir);
    // Both services were asked, with their keys.
    ASSERT_EQ(1u, provider.Requests().size());
    EXPECT_NE(std::string::npos, provider.Targets()[0].find("key=" + URLEncodeUTF8(geocoder_key) + "&"));
    ASSERT_EQ(1u, registry.Requests().size());
    EXPECT_NE(std::string::npos, registry.Requests()[0].body.find(bir_key));

    std::string seen;
    for (const auto& row : Log(61)) seen += row.info + "\n" + row.infoful + "\n";
    for (const auto& entry : sink_->Entries()) seen += entry.text + "\n";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
        if (entry.is_regular_file()) seen += orvix::test::ReadFile(entry.path()) + "\n";
    // The failures were logged, the repeated request with its key masked.
    EXPECT_NE(std::string::npos, seen.find("key=***&country=POLSKA")) << Win1250ToUtf8(seen);
    EXPECT_NE(std::string::npos, seen.find("W czasie logowania wystąpił błąd!"_w.data())) << Win1250ToUtf8(seen);
    for (const std::string& secret : {geocoder_key, URLEncodeUTF8(geocoder_key), bir_key})
        EXPECT_EQ(std::string::npos, seen.find(secret)) << secret << " in:\n" << Win1250ToUtf8(seen);
}

}  // namespace
