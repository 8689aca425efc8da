// The export task with a real export program (tests/workers/programs/fakes/FakeExport.cpp) reporting
// over the socket it inherits; silence limits on the scheduler's fake clock.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/workers/programs/ProgramTaskFixture.h"
#include "workers/DataModuleEksport.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

const std::string kFakeExport = ORVIX_FAKE_EXPORT;

class ExportTask : public ProgramTasks {
protected:
    void SetUp() override {
        ProgramTasks::SetUp();
        RegisterDataModuleEksport();
    }
    void TearDown() override {
        // Programs told to refuse the stop are ended here.
        for (int task_id : ctl_tasks_)
            for (const auto& line : CtlLog(task_id))
                if (line.rfind("pid ", 0) == 0) ::kill(std::stoi(line.substr(4)), SIGKILL);
        ProgramTasks::TearDown();
    }
    std::filesystem::path Ctl(int task_id) { return dir_ / ("ctl" + std::to_string(task_id)); }
    // An export task whose configuration row runs the fake with the script.
    void InsertExport(int task_id, int config_id, const std::string& app, const std::string& script,
                      const std::string& events = "", int timeout = 0) {
        std::filesystem::create_directories(Ctl(task_id));
        ctl_tasks_.push_back(task_id);
        InsertTask(
            {.id = task_id, .typ = kTypEksport, .name = "eksport " + std::to_string(task_id), .timeout = timeout});
        Sql("UPDATE ZWZADANIA SET OPCJE = " + std::to_string(config_id) + " WHERE ID = " + std::to_string(task_id));
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO EKSPKONF (ID, APPNAME, APPPARAMS, EVENT2) VALUES (:ID, :APP, :PAR, :EV)");
        q.ParamByName("ID").SetInteger(config_id);
        q.ParamByName("APP").SetString(app);
        q.ParamByName("PAR").SetString("-CTL=" + Ctl(task_id).string() + " \"-SCRIPT=" + script + "\"");
        q.ParamByName("EV").SetString(events);
        q.ExecQuery();
        tr.Commit();
    }
    std::vector<std::string> CtlLog(int task_id) {
        std::vector<std::string> lines;
        std::ifstream in(Ctl(task_id) / "log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    size_t CtlCount(int task_id, const std::string& line) {
        auto lines = CtlLog(task_id);
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    std::vector<std::string> Replies(int task_id) {
        std::vector<std::string> replies;
        for (const auto& line : CtlLog(task_id))
            if (line.rfind("reply ", 0) == 0) replies.push_back(line.substr(6));
        return replies;
    }
    bool WaitReplies(int task_id, size_t count) {
        return WaitUntil([&] { return Replies(task_id).size() >= count; });
    }
    std::vector<std::string> Events() {
        std::vector<std::string> names;
        for (const auto& call : ReadTestCalls(*conn_, "EVENT"))
            if (call.args.rfind("EKS_", 0) == 0) names.push_back(call.args);
        return names;
    }
    std::vector<int> ctl_tasks_;
};

TEST_F(ExportTask, ProgramReportsEndWithTheResultItsCodeGives) {
    struct Case {
        const char* name;
        int id;
        std::string app;
        std::string script;
        std::string row;  // Windows-1250
        std::vector<std::string> in_full;
        std::vector<std::string> replies;
    };
    const std::string x255(255, 'x');
    const Case kCases[] = {
        {"success, other kinds and a short record",
         1,
         kFakeExport,
         "h:2.1,i:Wyeksportowano 3,k:3,k:9,s,l,E:0",
         W("Zakończono powodzeniem ["),
         {"Wersja aplikacji: 2.1\r\nWyeksportowano 3\r\n" + x255},
         {"1", "1", "1", "0", "0", "1", "1"}},
        {"end code 1 without a warning record",
         2,
         kFakeExport,
         "h:2.1,E:1",
         W("Zakończono z ostrzeżeniem ["),
         {"Wersja aplikacji: 2.1"},
         {"1", "1"}},
        {"warning and end code 0",
         3,
         kFakeExport,
         "h:2.1,w:Uwaga,E:0",
         W("Zakończono powodzeniem ["),
         {W("OSTRZEŻENIA:\r\nUwaga")},
         {"1", "1", "1"}},
        {"error and end code 2",
         4,
         kFakeExport,
         "h:2.1,e:Brak pliku,E:2",
         W("Zakończono z błędem ["),
         {W("BŁĘDY/OSTRZEŻENIA:\r\nBrak pliku")},
         {"1", "1", "1"}},
        {"program missing",
         5,
         "/nonexistent/eksport",
         "E:0",
         W("Zakończono z błędem ["),
         {W("Błąd podczas uruchomienia aplikacji (nie znaleziono pliku \"/nonexistent/eksport\")")},
         {}},
    };
    for (const auto& c : kCases) InsertExport(c.id, 100 + c.id, c.app, c.script, c.id == 1 ? " EKS_A , EKS_B" : "");
    InsertTask({.id = 6, .typ = kTypEksport, .name = "no row"});
    Sql("UPDATE ZWZADANIA SET OPCJE = 999 WHERE ID = 6");
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ExpectParts(RunToRow(c.id, c.row), c.in_full);
        EXPECT_TRUE(WaitUntil([&] { return Replies(c.id) == c.replies; })) << ::testing::PrintToString(Replies(c.id));
        EXPECT_EQ(0u, CtlCount(c.id, "stop"));
        EXPECT_TRUE(WaitEnded(c.id));
    }
    const std::filesystem::path db(file_->Path());
    EXPECT_EQ(1u, CtlCount(1, "args -DBHOST=|-DBPATH=" + db.parent_path().string() +
                                  "/|-DBFILE=" + db.filename().string() + "|-ID=101|-HANDLE=3|-CTL=" + Ctl(1).string() +
                                  "|-SCRIPT=h:2.1,i:Wyeksportowano 3,k:3,k:9,s,l,E:0"));
    EXPECT_EQ((std::vector<std::string>{"EKS_A", "EKS_B"}), Events());

    Run(6);
    ASSERT_TRUE(WaitLogRow(6, W("Zakończono z błędem [")));
    EXPECT_NE(std::string::npos, FindLogRow(6, W("Zakończono z błędem ["))
                                     .infoful.find("Nie znaleziono konfiguracji eksportu (EKSPKONF.ID=999)"));
}

TEST_F(ExportTask, SilenceLimitsStopAndTimeLimit) {
    struct Case {
        const char* name;
        int id;
        std::string script;
        int timeout;           // minutes
        size_t hello_replies;  // answers to wait for before the clock moves
        double advance;        // seconds; 0: a stop request instead
        std::string row;
        std::string error;  // Windows-1250; empty: none
        size_t stops;       // stop messages the program got
    };
    const Case kCases[] = {
        {"no hello for 60 s", 11, "r", 0, 0, 61, W("Zakończono z błędem ["),
         W("Przekroczono limit czasu oczekiwania (61s) na odpowiedź od aplikacji zewnętrznej"), 0},
        {"silent after hello for 600 s", 12, "h:2.1,r", 0, 1, 601, W("Zakończono z błędem ["),
         W("Przekroczono limit czasu oczekiwania (601s) na odpowiedź od aplikacji zewnętrznej"), 1},
        {"crash after hello", 13, "h:2.1,c", 0, 1, 601, W("Zakończono z błędem ["),
         W("Przekroczono limit czasu oczekiwania (601s)"), 0},
        {"stop request", 14, "h:2.1,q", 0, 1, 0, W("Zatrzymanie zadania lub usługi ["), "", 1},
        {"time limit, program refuses to stop", 15, "h:2.1,r", 1, 1, 61,
         W("Przekroczono czas oczekiwania (1 minuta) ["), "", 2},
    };
    std::ofstream(dir_ / "debug.txt") << "1";
    for (const auto& c : kCases)
        InsertExport(c.id, 100 + c.id, kFakeExport, c.script, "EKS_" + std::to_string(c.id), c.timeout);
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RemoveDebugFiles("debug_EKSPORT_");
        Run(c.id);
        // The supervision loop has begun: its silence is counted from the clock's now.
        ASSERT_TRUE(WaitDebugLine("debug_EKSPORT_", "before while"));
        ASSERT_TRUE(WaitReplies(c.id, c.hello_replies));
        if (c.advance > 0)
            Advance(c.advance);
        else
            PostEvent("KILL_ZWZADANIE_" + std::to_string(c.id));
        ASSERT_TRUE(WaitLogRow(c.id, c.row));
        ZwlogRow row = FindLogRow(c.id, c.row);
        if (!c.error.empty()) {
            EXPECT_NE(std::string::npos, row.infoful.find(c.error)) << Win1250ToUtf8(row.infoful);
        }
        EXPECT_TRUE(WaitUntil([&] { return CtlCount(c.id, "stop") == c.stops; })) << CtlCount(c.id, "stop");
        EXPECT_TRUE(WaitEnded(c.id));
    }
    // The events go only after runs that were not stopped.
    EXPECT_EQ((std::vector<std::string>{"EKS_11", "EKS_12", "EKS_13"}), Events());
}

TEST_F(ExportTask, RecordsEveryNineMinutesKeepTheRunAlive) {
    InsertExport(21, 121, kFakeExport, "h:2.1,g,i:po 9 minutach,g,i:znowu,g,E:0");
    StartAndArm();
    Run(21);
    ASSERT_TRUE(WaitReplies(21, 1));
    for (int step = 1; step <= 3; ++step) {
        Advance(540);
        std::ofstream(Ctl(21) / ("go" + std::to_string(step))) << "";
        ASSERT_TRUE(WaitReplies(21, static_cast<size_t>(step) + 1));
    }
    ASSERT_TRUE(WaitLogRow(21, W("Zakończono powodzeniem [")));
    EXPECT_NE(std::string::npos, FindLogRow(21, W("Zakończono powodzeniem [")).infoful.find("po 9 minutach\r\nznowu"));
}

}  // namespace
