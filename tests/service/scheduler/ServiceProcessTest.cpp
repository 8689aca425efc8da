// The orvix-worker executable against a database on the Firebird server, under faults an
// administrator meets: the process killed outright in the middle of a task.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/process/ProcessList.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/SystemUtils.h"
#include "service/module/TaskTypes.h"
#include "tests/support/FreezableRelay.h"
#include "tests/support/ServiceProcess.h"

using namespace orvix;
using namespace orvix::testing;

namespace service_process_test {

std::string AsString(std::string_view text) { return std::string(text); }

// SQL tasks that wait at a gate the test opens.
class ServiceProcessTest : public ServiceProcessFixture {
protected:
    void SetUp() override {
        ServiceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Sql("CREATE TABLE WYNIKI (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
        Sql("CREATE TABLE BRAMKA (ID INTEGER)");
    }
    // A statement the killed process left running ends at the open gate.
    void BeforeServiceEnds() override {
        if (conn_) OpenGate();
    }

    // A SQL task that inserts a row and then waits at the gate, all in one EXECUTE BLOCK.
    static std::string GateScript(bool single_statement) {
        std::string block =
            "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN INSERT INTO WYNIKI (ID, V) VALUES (600, 0); "
            "WHILE (N = 0) DO SELECT COUNT(*) FROM BRAMKA INTO :N; END";
        return single_statement ? block : "SET TERM ^ ;\n" + block + "^\nSET TERM ; ^\n";
    }
    void OpenGate() { Sql("INSERT INTO BRAMKA (ID) VALUES (1)"); }
    bool WaitAtGate() {
        return WaitUntil([&] {
            return Scalar(
                       "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                       "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'FROM BRAMKA'") == 1;
        });
    }
    void StartGateTask(int task_id) {
        PostEvent("RUN_ZWZADANIE_" + std::to_string(task_id));
        ASSERT_TRUE(WaitAtGate()) << service_->Output();
        ASSERT_EQ(2, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)));
    }
};

}  // namespace service_process_test

using namespace service_process_test;

TEST_F(ServiceProcessTest, RunLeftRunningByAKilledProcessIsClosedAtTheNextStart) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    // Another computer's run, and a task of this computer that is not running: not touched.
    InsertTask(
        {.id = 62, .typ = kTypZapytanieSQL, .name = "Obce", .parameters = GateScript(false), .server = "INNYHOST"});
    InsertTask({.id = 63, .typ = kTypZapytanieSQL, .name = "Spokojne", .parameters = GateScript(false)});
    Sql("UPDATE ZWZADANIA SET STATUS = 2, OSTATNIKOMUNIKAT = 'Uruchomienie zadania' WHERE ID = 62");
    Sql("UPDATE ZWZADANIA SET STATUS = 0, OSTATNIKOMUNIKAT = 'Poprzedni' WHERE ID = 63");

    StartService("first");
    StartGateTask(61);
    service_->Signal(SIGKILL);
    ASSERT_EQ(128 + SIGKILL, service_->Wait(10000));
    // The server drops the dead process's attachments and rolls their work back; the run's
    // state stays as it was.
    ASSERT_TRUE(WaitUntil([&] { return ServerAttachments() == 0; }));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM WYNIKI"));
    EXPECT_EQ(2, Status(61));

    StartService("second");
    ASSERT_TRUE(WaitLogRow(61, AsString("Przerwanie pracy zadania"_w), 10000)) << service_->Output();
    ZwlogRow row = FindLogRow(61, AsString("Przerwanie pracy zadania"_w));
    EXPECT_EQ(kLogWarning, row.typlog);
    EXPECT_EQ(-1, row.run_id);
    EXPECT_EQ(0u, row.infoful.find(AsString("Usługa przestała działać w czasie pracy zadania"_w))) << row.infoful;
    EXPECT_NE(std::string::npos, row.infoful.find("\r\nUruchomienie zadania: 20")) << row.infoful;
    EXPECT_EQ(0, Status(61));
    EXPECT_EQ(AsString("Przerwanie pracy zadania"_w), Message(61));
    EXPECT_EQ(2, Status(62));
    EXPECT_EQ("Uruchomienie zadania", Message(62));
    EXPECT_EQ("Poprzedni", Message(63));
    EXPECT_TRUE(Log(62).empty());
    EXPECT_TRUE(Log(63).empty());

    // A later reload leaves the running runs of this process alone.
    StartGateTask(61);
    PostEvent("ZWHARMONOGRAM");
    ASSERT_TRUE(WaitUntil([&] { return Loads() == 3; })) << service_->Output();
    EXPECT_EQ(2, Status(61));
    size_t closed = 0;
    for (const auto& r : Log(61)) closed += r.info == AsString("Przerwanie pracy zadania"_w) ? 1 : 0;
    EXPECT_EQ(1u, closed);
}

TEST_F(ServiceProcessTest, StopDuringALongStatementCancelsItAndWritesTheStopRow) {
    struct Case {
        const char* name;
        int task_id;
        bool single_statement;  // the SQL task's mode: the whole text as one statement
    };
    const Case kCases[] = {
        {"script", 71, false},
        {"single statement", 72, true},
    };
    for (const auto& c : kCases)
        InsertTask(
            {.id = c.task_id, .typ = kTypZapytanieSQL, .name = c.name, .parameters = GateScript(c.single_statement)});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM PARAMETRY WHERE ID = 9002");
        Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) VALUES (9002, "
            "'C_KNF_ORVIX_SRV_SQLSCRIPT_MODE', " +
            std::string(c.single_statement ? "1" : "0") + ", -1, -1)");
        StartService(c.name);
        StartGateTask(c.task_id);
        service_->Signal(SIGTERM);
        ASSERT_EQ(0, service_->Wait(15000));
        // The process has ended: what it wrote is all there is.
        std::string output = service_->Output();
        EXPECT_EQ(std::string::npos, output.find("Timeout podczas zatrzymywania")) << output;
        ZwlogRow row = FindLogRow(c.task_id, AsString("Zatrzymanie zadania lub usługi ["_w));
        ASSERT_NE(0, row.id) << output;
        EXPECT_EQ(kLogWarning, row.typlog);
        EXPECT_EQ(0, Status(c.task_id));
        EXPECT_EQ(AsString("Zatrzymanie zadania lub usługi"_w), Message(c.task_id));
        EXPECT_EQ(0, ServerAttachments());
        EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM WYNIKI"));  // the run's work rolled back
    }
}

TEST_F(ServiceProcessTest, OrphanOfAConsoleTaskBecomesTheServicesChildAndAStopEndsIt) {
    const std::string pid_file = (dir_ / "pids").string();
    InsertTask({.id = 91,
                .typ = kTypAplikacjaKonsoli,
                .name = "Sierota",
                .parameters = std::string(ORVIX_FAKE_CONSOLE) + "$orphan " + pid_file});
    StartService("orphan");
    PostEvent("RUN_ZWZADANIE_91");
    std::vector<pid_t> pids;
    ASSERT_TRUE(WaitUntil([&] {
        std::ifstream in(pid_file);
        pids.clear();
        for (pid_t pid; in >> pid;) pids.push_back(pid);
        return pids.size() == 2;
    })) << service_->Output();
    struct Cleanup {
        const std::vector<pid_t>& pids;
        ~Cleanup() {
            for (pid_t pid : pids) ::kill(pid, SIGKILL);
        }
    } cleanup{pids};
    // The program's child ended: its own child, in a session of its own, went to the service
    // (the subreaper of what it starts), not to init.
    ProcessStat orphan;
    ASSERT_TRUE(ReadProcessStat(pids[1], orphan));
    EXPECT_EQ(service_->Pid(), orphan.ppid);
    EXPECT_EQ(pids[1], ::getsid(pids[1]));

    PostEvent("KILL_ZWZADANIE_91");
    ASSERT_TRUE(WaitLogRow(91, AsString("Zatrzymanie zadania lub usługi ["_w))) << service_->Output();
    // Both are gone, the orphan reaped by the service that adopted it.
    ProcessStat left;
    EXPECT_FALSE(ReadProcessStat(pids[0], left) && left.state != 'Z') << pids[0];
    EXPECT_TRUE(WaitUntil([&] { return !ReadProcessStat(pids[1], left); })) << pids[1] << " " << left.state;
}

// The registry values of the service's scripts live in its working folder: the service, started in
// another folder than this test's, reads the value this process wrote there, and this process reads
// the one the service's script wrote.
TEST_F(ServiceProcessTest, ScriptRegistryValuesLiveInTheWorkingFolder) {
    TConfig config;
    config.ini_file = ini_;
    ASSERT_TRUE(ReadWorkerIni(config));
    struct RestoreStore {
        std::filesystem::path saved = RegistryStore::Default().File();
        ~RestoreStore() { RegistryStore::SetDefaultPath(saved); }
    } restore;
    SetRegistryLocation(config);
    RegWriteStr("\\Software\\Orvix\\Test", "OdTestu", "z testu");
    InsertTask({.id = 81,
                .typ = kTypSkryptPascal,
                .name = "Rejestr",
                .parameters = "begin RegWriteStr('\\Software\\Orvix\\Test', 'OdUslugi', 'z uslugi'); "
                              "WORKER_INFO := RegReadStr('\\Software\\Orvix\\Test', 'OdTestu', 'brak'); end."});
    const std::filesystem::path elsewhere = dir_ / "gdzie-indziej";
    std::filesystem::create_directories(elsewhere);
    StartService("registry", elsewhere);
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ("z testu", FindLogRow(81, AsString("Zakończono powodzeniem ["_w)).infoful);
    EXPECT_EQ("z uslugi", RegReadStr("\\Software\\Orvix\\Test", "OdUslugi", "brak"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "orvix-registry.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The same configuration started once more by hand, with a working folder of its own (the unit's
// and a hand run's differ): the instance lock of the folder cannot see it, the database can.
TEST_F(ServiceProcessTest, ASecondServiceOfTheSameComputerNameIsRefusedAndTheFirstsRunGoesOn) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    StartService("first");
    StartGateTask(61);

    const std::filesystem::path other_dir = dir_ / "reczny";
    std::filesystem::create_directories(other_dir);
    std::string ini = test::ReadFile(ini_);
    const std::string dir_line = "DIR=" + dir_.string() + "\n";
    ini.replace(ini.find(dir_line), dir_line.size(), "DIR=" + other_dir.string() + "\n");
    const std::string other_ini = (other_dir / "Worker.ini").string();
    std::ofstream(other_ini, std::ios::binary) << ini;
    ServiceProcess second(other_ini, dir_ / "second.txt");
    ASSERT_EQ(1, second.Wait(kWaitMs)) << second.Output();
    const std::string output = second.Output();
    EXPECT_NE(std::string::npos, output.find("Usługa komputera TESTHOST już działa na tej bazie danych: proces " +
                                             std::to_string(service_->Pid())))
        << output;
    EXPECT_NE(std::string::npos, output.find("połączenie z bazą danych nr ")) << output;
    EXPECT_NE(std::string::npos,
              output.find("systemctl stop OrvixTest.service albo kill " + std::to_string(service_->Pid())))
        << output;

    // The first service's run was left alone and ends as its own.
    EXPECT_EQ(2, Status(61));
    EXPECT_TRUE(Log(61).empty());
    OpenGate();
    ASSERT_TRUE(WaitLogRow(61, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE INFO STARTING WITH 'Przerwanie'"));
    EXPECT_EQ(0, ::kill(service_->Pid(), 0));  // still running
}

// A service run by hand and killed outright leaves the programs of its runs running (no unit ends
// them with it): the next start ends them, names them, and closes their runs.
TEST_F(ServiceProcessTest, ProgramsOfAKilledServiceAreEndedAtTheNextStart) {
    const std::string pid_file = (dir_ / "pids").string();
    InsertTask({.id = 92,
                .typ = kTypAplikacjaKonsoli,
                .name = "Zostaje",
                .parameters = std::string(ORVIX_FAKE_CONSOLE) + "$stay " + pid_file});
    StartService("first");
    PostEvent("RUN_ZWZADANIE_92");
    pid_t program = 0;
    ASSERT_TRUE(WaitUntil([&] {
        std::ifstream in(pid_file);
        return static_cast<bool>(in >> program);
    })) << service_->Output();
    struct Cleanup {
        const pid_t& pid;
        ~Cleanup() {
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } cleanup{program};
    // Its record, whole (not the temporary file it is written under).
    auto records = [&] {
        size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / ".orvix-processes", ec))
            n += entry.path().filename().string().find(".~") == std::string::npos ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return records() == 1; }));
    const pid_t first_pid = service_->Pid();
    service_->Signal(SIGKILL);
    ASSERT_EQ(128 + SIGKILL, service_->Wait(10000));
    ProcessStat stat;
    ASSERT_TRUE(ReadProcessStat(program, stat) && stat.state != 'Z');

    StartService("second");
    EXPECT_TRUE(WaitUntil([&] { return !ReadProcessStat(program, stat) || stat.state == 'Z'; }));
    const std::string output = service_->Output();
    EXPECT_NE(std::string::npos,
              output.find("Zakończono program orvix-fake-console (PID " + std::to_string(program) +
                          ", zadanie nr 92) uruchomiony przez proces usługi nr " + std::to_string(first_pid)))
        << output;
    EXPECT_EQ(0u, records());
    ASSERT_TRUE(WaitLogRow(92, AsString("Przerwanie pracy zadania"_w), 10000)) << output;
}

namespace service_process_test {

// The claims services hold on their computer name, as the database shows them.
class ServiceClaimTest : public ServiceProcessTest {
protected:
    // The host part of the database's name as the fixture wrote it.
    std::string DirectHost() const {
        return server_->Name().substr(0, server_->Name().size() - server_->Path().size());
    }
    // The context variables of the attachment that claims TESTHOST other than the given ones.
    std::map<std::string, std::string> ClaimLabels(int64_t* attachment = nullptr) {
        std::map<std::string, std::string> labels;
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "SELECT V.MON$ATTACHMENT_ID, V.MON$VARIABLE_NAME, V.MON$VARIABLE_VALUE FROM "
                        "MON$CONTEXT_VARIABLES V JOIN MON$CONTEXT_VARIABLES S ON S.MON$ATTACHMENT_ID = "
                        "V.MON$ATTACHMENT_ID AND S.MON$VARIABLE_NAME = 'ORVIX_WORKER' AND S.MON$VARIABLE_VALUE = "
                        "'TESTHOST' JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = V.MON$ATTACHMENT_ID WHERE "
                        "A.MON$REMOTE_PID = :PID");
        q.ParamByName("PID").SetInt64(service_->Pid());
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            if (attachment) *attachment = q.Fields(0).AsInt64();
            labels[Trim(q.Fields(1).AsString())] = q.Fields(2).AsString();
        }
        q.Close();
        tr.Commit();
        return labels;
    }
    // Sets the labels on the connection's own attachment.
    static void Label(db::Database& database, const std::map<std::string, std::string>& labels) {
        db::Transaction tr(database);
        tr.StartTransaction();
        for (const auto& [name, value] : labels) {
            db::Statement q(database, tr, "SELECT RDB$SET_CONTEXT('USER_SESSION', :N, :V) FROM RDB$DATABASE");
            q.ParamByName("N").SetString(name);
            q.ParamByName("V").SetString(value);
            q.ExecQuery();
            q.Close();
        }
        tr.Commit();
    }
    // The server's time as the service writes it, that many seconds from now.
    std::string ServerTime(int seconds_from_now) {
        return Trim(ScalarText("SELECT CAST(DATEADD(" + std::to_string(seconds_from_now) +
                               " SECOND TO CURRENT_TIMESTAMP) AS VARCHAR(30)) FROM RDB$DATABASE"));
    }
    int64_t AttachmentsOf(pid_t pid) {
        return Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = " + std::to_string(pid));
    }
    int64_t MainAttachment() {
        return Scalar(
            "SELECT MAX(CONNECTION_ID) FROM TEST_CALLS WHERE NAME = 'SP_INITCONNECTION' AND ARGS CONTAINING "
            "'SRV - MAIN'");
    }
    // The same configuration with a working folder of its own, as a hand run beside the unit.
    std::string OtherFolderIni() {
        const std::filesystem::path other_dir = dir_ / "reczny";
        std::filesystem::create_directories(other_dir);
        std::string ini = test::ReadFile(ini_);
        const std::string dir_line = "DIR=" + dir_.string() + "\n";
        ini.replace(ini.find(dir_line), dir_line.size(), "DIR=" + other_dir.string() + "\n");
        const std::string other_ini = (other_dir / "Worker.ini").string();
        std::ofstream(other_ini, std::ios::binary) << ini;
        return other_ini;
    }
    // A second service of TESTHOST, which must give way to the running one: its output.
    std::string SecondIsRefused() {
        ServiceProcess second(OtherFolderIni(), dir_ / "second.txt");
        EXPECT_EQ(1, second.Wait(kWaitMs)) << second.Output();
        return second.Output();
    }
    // Starts services of TESTHOST, as the unit starts a refused one again, until one loads its list.
    // The refusals' output.
    std::string StartUntilOneRuns(const std::string& tag) {
        std::string refusals;
        const size_t loads = Loads();
        for (int attempt = 0;; ++attempt) {
            service_ = std::make_unique<ServiceProcess>(ini_, dir_ / (tag + std::to_string(attempt) + ".txt"));
            int code = -1;
            WaitUntil([&] { return Loads() > loads || (code = service_->Wait(0)) != -1; });
            if (Loads() > loads) return refusals;
            refusals += service_->Output();
            EXPECT_EQ(1, code) << service_->Output();
            if (code != 1 || attempt > 200) {
                ADD_FAILURE() << "no start ran";
                return refusals;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the unit's pause
        }
    }
};

}  // namespace service_process_test

// A service whose host died without closing its link (here: the link frozen, then the process
// killed) leaves its attachments on the server for as long as the server keeps a dead link. Its claim
// must not keep the next start of its computer name out: on this machine its process is looked at,
// elsewhere its heartbeat ages past its bound (three times DBTIMEOUT). The next start deletes its
// attachments, which ends the statement it left running, and closes its run.
TEST_F(ServiceClaimTest, AServiceKilledWhileItsLinkHungKeepsNoStartOut) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    struct Case {
        const char* name;
        const char* host;  // the first service's host name; empty: this machine's
        const char* why;
    };
    const Case kCases[] = {
        {"on this machine", "", "jej proces nie działa już na tym komputerze"},
        {"on another machine", "inny-komputer", "ostatni znak życia "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Another host name needs a UTS namespace, which only root may make.
        if (*c.host != '\0' && std::system("/usr/bin/unshare --uts /bin/true 2>/dev/null") != 0) {
            if (InCi()) ADD_FAILURE() << "no UTS namespace can be made (CI=true)";
            continue;
        }
        Sql("DELETE FROM ZWLOG WHERE IDZADANIA = 61");
        Sql("UPDATE ZWZADANIA SET STATUS = 0 WHERE ID = 61");
        FreezableRelay relay(server_->Host().port);
        WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", server_->Path(), "DBTIMEOUT=5\n");
        StartService(std::string("first ") + c.name, {}, c.host);
        StartGateTask(61);
        const pid_t first = service_->Pid();
        relay.Freeze();
        service_->Signal(SIGKILL);
        ASSERT_EQ(128 + SIGKILL, service_->Wait(10000));
        // The link never closed: the server keeps the dead process's attachments, its statement runs on.
        ASSERT_GT(AttachmentsOf(first), 0);
        ASSERT_TRUE(WaitAtGate());

        WriteIni(DirectHost(), server_->Path());
        const std::string refusals = StartUntilOneRuns(std::string("next ") + c.name);
        ASSERT_TRUE(WaitLogRow(61, AsString("Przerwanie pracy zadania"_w))) << service_->Output();
        EXPECT_EQ(0, Status(61));
        EXPECT_TRUE(WaitUntil([&] { return AttachmentsOf(first) == 0; }));
        EXPECT_TRUE(WaitUntil([&] {
            return Scalar(
                       "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> "
                       "CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'FROM BRAMKA'") == 0;
        }));
        const std::string output = service_->Output();
        EXPECT_NE(std::string::npos,
                  output.find("Usługa komputera TESTHOST przestała działać na tej bazie danych: proces " +
                              std::to_string(first)))
            << output;
        EXPECT_NE(std::string::npos, output.find(c.why)) << output;
        EXPECT_NE(std::string::npos, output.find("użytkownik SYSDBA")) << output;
        // Refused only while its heartbeat was young, each refusal naming it.
        if (!refusals.empty()) {
            EXPECT_NE(std::string::npos, refusals.find("proces " + std::to_string(first) + " na INNY-KOMPUTER"))
                << refusals;
            EXPECT_STREQ("on another machine", c.name) << refusals;
        }
        service_->Signal(SIGTERM);
        ASSERT_EQ(0, service_->Wait(15000)) << service_->Output();
    }
}

// The claim is held by an attachment of its own: while the first service's main connection is gone
// (deleted by a DBA, dropped on purpose by the forced end of an import) a second service of its
// computer name is still refused and closes none of its runs.
TEST_F(ServiceClaimTest, WithTheFirstsMainConnectionDeletedASecondServiceIsStillRefused) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    StartService("first");
    StartGateTask(61);
    const int64_t main_attachment = MainAttachment();
    Sql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(main_attachment));
    ASSERT_EQ(
        0, Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(main_attachment)));
    const std::string output = SecondIsRefused();
    EXPECT_NE(std::string::npos, output.find("Usługa komputera TESTHOST już działa na tej bazie danych: proces " +
                                             std::to_string(service_->Pid())))
        << output;
    EXPECT_EQ(2, Status(61));
    EXPECT_TRUE(Log(61).empty());
    // The first makes its main connection anew for the run's end, which is its own.
    OpenGate();
    ASSERT_TRUE(WaitLogRow(61, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM ZWLOG WHERE INFO STARTING WITH 'Przerwanie'"));
    EXPECT_EQ(0, ::kill(service_->Pid(), 0));
}

// Any login can set the same context variables on its own attachment, with an earlier claim time: a
// login of no rights that copies every label of the running service neither stops it nor keeps a
// restart out, while a real second service is still refused, named by what the server says of it.
TEST_F(ServiceClaimTest, ALoginWithoutRightsCopyingAServicesLabelsNeitherStopsItNorKeepsItOut) {
    InsertTask({.id = 81, .typ = kTypSkryptPascal, .name = "Skrypt", .parameters = "begin end."});
    StartService("first");
    int64_t claim_attachment = 0;
    std::map<std::string, std::string> labels = ClaimLabels(&claim_attachment);
    ASSERT_EQ("TESTHOST", labels["ORVIX_WORKER"]);
    ASSERT_EQ(std::to_string(service_->Pid()), labels["ORVIX_WORKER_PID"]);
    labels["ORVIX_WORKER_CLAIMED"] = "2000-01-01 00:00:00.0000";
    EnsureServerLogin(*server_, "OBCY", "obcy-haslo");
    auto forger = server_->Connect("OBCY", "obcy-haslo");
    Label(*forger, labels);
    EXPECT_THROW(orvix::testing::Scalar(*forger, "SELECT COUNT(*) FROM ZWZADANIA"), db::EDatabaseError);  // no rights

    // The running service reloads its list and goes on.
    const size_t loads = Loads();
    PostEvent("ZWHARMONOGRAM");
    ASSERT_TRUE(WaitUntil([&] { return Loads() > loads; })) << service_->Output();
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ(0, ::kill(service_->Pid(), 0));

    // A real second service is refused, told who the first is by the server.
    const std::string output = SecondIsRefused();
    EXPECT_NE(std::string::npos, output.find("Usługa komputera TESTHOST już działa na tej bazie danych: proces " +
                                             std::to_string(service_->Pid())))
        << output;
    EXPECT_NE(std::string::npos, output.find("połączenie z bazą danych nr " + std::to_string(claim_attachment)))
        << output;
    EXPECT_NE(std::string::npos, output.find("według serwera bazy danych: użytkownik SYSDBA, program ")) << output;
    EXPECT_NE(std::string::npos, output.find("orvix-worker (PID " + std::to_string(service_->Pid()) + ")")) << output;
    EXPECT_EQ(std::string::npos, output.find("OBCY")) << output;

    // Stopped and started again while the copy lives: the restart runs.
    service_->Signal(SIGTERM);
    ASSERT_EQ(0, service_->Wait(15000));
    StartService("again");
    Sql("DELETE FROM ZWLOG WHERE IDZADANIA = 81");
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_TRUE(forger->TestConnected());
}

// Claims made by hand through the service's own login, each as a service elsewhere or here would
// leave it: a live one keeps the start out, a dead one is cleared and its runs closed.
TEST_F(ServiceClaimTest, AClaimOfTheServicesLoginIsJudgedByItsHeartbeatOrItsProcess) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    struct Case {
        const char* name;
        std::string host;
        int beat_age_s;     // below 0: no heartbeat (a service of an older version)
        int bound_s;        // how old its heartbeat may be
        std::string place;  // where its process runs
        pid_t pid;
        bool alive;
        const char* why;
    };
    ProcessStat self;
    ASSERT_TRUE(ReadProcessStat(::getpid(), self));
    const std::string here_place = test::ReadFile("/proc/sys/kernel/random/boot_id").substr(0, 36) + " " +
                                   std::filesystem::read_symlink("/proc/self/ns/pid").string() + " ";
    const std::string host = HostComputerName();
    const Case kCases[] = {
        {"elsewhere, heartbeat young", "INNY", 2, 600, "x y 1", 4242, true, "(granica 600 s)"},
        {"elsewhere, heartbeat past its bound", "INNY", 60, 15, "x y 1", 4242, false, "(granica 15 s)"},
        {"elsewhere, no heartbeat", "INNY", -1, 15, "", 4242, true, "bez znaku życia"},
        {"here, process alive, heartbeat old", host, 3600, 15, here_place + std::to_string(self.start_ticks),
         ::getpid(), true, "jej proces działa na tym komputerze"},
        {"here, another process of that pid", host, 0, 600, here_place + std::to_string(self.start_ticks + 1),
         ::getpid(), false, "jej proces nie działa już na tym komputerze"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM ZWLOG WHERE IDZADANIA = 61");
        Sql("UPDATE ZWZADANIA SET STATUS = 2 WHERE ID = 61");
        auto other = server_->Connect();
        const int64_t other_attachment = other->ConnectionId();
        std::map<std::string, std::string> labels = {
            {"ORVIX_WORKER_HOST", c.host},
            {"ORVIX_WORKER_PID", std::to_string(c.pid)},
            {"ORVIX_WORKER_NAME", "OrvixTest"},
            {"ORVIX_WORKER_DIR", "/srv/inny"},
            {"ORVIX_WORKER_PLACE", c.place},
            {"ORVIX_WORKER_BOUND", std::to_string(c.bound_s * 1000)},
            {"ORVIX_WORKER_CLAIMED", ServerTime(-7200)},
            {"ORVIX_WORKER", "TESTHOST"},
        };
        if (c.beat_age_s >= 0) labels["ORVIX_WORKER_BEAT"] = ServerTime(-c.beat_age_s);
        Label(*other, labels);
        ServiceProcess started(ini_, dir_ / "started.txt");
        if (c.alive) {
            EXPECT_EQ(1, started.Wait(kWaitMs)) << started.Output();
            const std::string output = started.Output();
            EXPECT_NE(std::string::npos,
                      output.find("Usługa komputera TESTHOST już działa na tej bazie danych: proces " +
                                  std::to_string(c.pid) + " na " + c.host))
                << output;
            EXPECT_NE(std::string::npos, output.find(c.why)) << output;
            EXPECT_EQ(2, Status(61));
            EXPECT_TRUE(other->TestConnected());
        } else {
            ASSERT_TRUE(WaitLogRow(61, AsString("Przerwanie pracy zadania"_w))) << started.Output();
            EXPECT_TRUE(WaitUntil([&] {
                return Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                              std::to_string(other_attachment)) == 0;
            }));
            const std::string output = started.Output();
            EXPECT_NE(std::string::npos, output.find("przestała działać na tej bazie danych: proces " +
                                                     std::to_string(c.pid) + " na " + c.host))
                << output;
            EXPECT_NE(std::string::npos, output.find(c.why)) << output;
            started.Signal(SIGTERM);
            EXPECT_EQ(0, started.Wait(15000)) << started.Output();
        }
    }
}
