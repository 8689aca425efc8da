// The orvix-worker executable against a database on the Firebird server, under faults an
// administrator meets: the process killed outright in the middle of a task.
#include <signal.h>

#include <fstream>

#include "platform/db/Statement.h"
#include "platform/process/ProcessList.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/SystemUtils.h"
#include "service/module/TaskTypes.h"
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

// A script task writes and reads files of the basic classes by CRM paths on a mapped drive and a
// mapped share: each lands in its mapped folder, where FileExists finds it, and nothing in the
// service's working folder.
TEST_F(ServiceProcessTest, ScriptFilesOfTheBasicClassesGoThroughThePathMap) {
    const std::filesystem::path drive = dir_ / "dysk-x", share = dir_ / "udzial", work = dir_ / "praca";
    for (const auto& p : {drive, share, work}) std::filesystem::create_directories(p);
    std::ofstream(ini_, std::ios::app | std::ios::binary)
        << "[PATHMAP]\nX:\\=" << drive.string() << "\n\\\\serwer\\udzial=" << share.string() << "\n";
    const std::string body =
        "var L: TStringList; M: TMemoryStream; F: TFileStream; I: TIniFile; P, S: String; k: Integer;\n"
        "begin\n"
        "  for k := 0 to 1 do begin\n"
        "    if k = 0 then P := 'X:\\raporty\\' else P := '\\\\serwer\\udzial\\raporty\\';\n"
        "    ForceDirectories(P);\n"
        "    L := TStringList.Create; L.Add('wiersz'); L.SaveToFile(P + 'lista.csv');\n"
        "    L.Clear; L.LoadFromFile(P + 'lista.csv');\n"
        "    M := TMemoryStream.Create; L.SaveToStream(M); M.SaveToFile(P + 'kopia.bin');\n"
        "    M.LoadFromFile(P + 'kopia.bin'); M.Free;\n"
        "    F := TFileStream.Create(P + 'plik.txt', fmCreate); L.SaveToStream(F); F.Free;\n"
        "    F := TFileStream.Create(P + 'plik.txt', fmOpenRead); F.Free; L.Free;\n"
        "    I := TIniFile.Create(P + 'ustawienia.ini'); I.WriteString('A', 'B', 'c'); I.Free;\n"
        "    S := S + IntToStr(Ord(FileExists(P + 'lista.csv')) + Ord(FileExists(P + 'kopia.bin')) +\n"
        "      Ord(FileExists(P + 'plik.txt')) + Ord(FileExists(P + 'ustawienia.ini')));\n"
        "  end;\n"
        "  WORKER_INFO := S;\n"
        "end.";
    InsertTask({.id = 82, .typ = kTypSkryptPascal, .name = "Pliki", .parameters = body});
    StartService("pathmap", work);
    PostEvent("RUN_ZWZADANIE_82");
    ASSERT_TRUE(WaitLogRow(82, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ("44", FindLogRow(82, AsString("Zakończono powodzeniem ["_w)).infoful);
    for (const auto& root : {drive / "raporty", share / "raporty"})
        for (const char* file : {"lista.csv", "kopia.bin", "plik.txt", "ustawienia.ini"})
            EXPECT_TRUE(std::filesystem::exists(root / file)) << root / file;
    EXPECT_TRUE(std::filesystem::is_empty(work));
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find('\\') == std::string::npos && name.find(':') == std::string::npos) << name;
    }
}
