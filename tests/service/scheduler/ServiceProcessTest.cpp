// The orvix-worker executable against a database on the Firebird server, under faults an
// administrator meets: the process killed outright in the middle of a task.
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessList.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "service/helpers/SystemUtils.h"
#include "service/module/LockRecords.h"
#include "service/module/TaskTypes.h"
#include "tests/support/FreezableRelay.h"
#include "tests/support/Program.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TmpfsMount.h"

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
    // The console task 92, whose program writes its pid to dir_/pids and stays; RunStayingTask
    // starts it and gives that pid.
    void InsertStayingTask() {
        InsertTask({.id = 92,
                    .typ = kTypAplikacjaKonsoli,
                    .name = "Zostaje",
                    .parameters = std::string(ORVIX_FAKE_CONSOLE) + "$stay " + (dir_ / "pids").string()});
    }
    pid_t RunStayingTask() {
        PostEvent("RUN_ZWZADANIE_92");
        pid_t program = 0;
        EXPECT_TRUE(WaitUntil([&] {
            std::ifstream in(dir_ / "pids");
            return static_cast<bool>(in >> program);
        })) << service_->Output();
        return program;
    }
    // The next service's working folder.
    void SetWorkingFolder(const std::filesystem::path& folder) {
        std::string ini = test::ReadFile(ini_);
        const std::string dir_line = "DIR=" + dir_.string() + "\n";
        ASSERT_NE(std::string::npos, ini.find(dir_line));
        ini.replace(ini.find(dir_line), dir_line.size(), "DIR=" + folder.string() + "\n");
        std::ofstream(ini_, std::ios::binary | std::ios::trunc) << ini;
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
    ASSERT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));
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
        ASSERT_EQ(0, service_->Wait(kWaitMs));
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

// A script that nests a JSON tree 300 000 levels deep and writes it: the run ends with the writer's
// error, its tree is freed with the task's engine, and the service runs the next task.
TEST_F(ServiceProcessTest, AScriptNestingAJsonTreeThreeHundredThousandDeepEndsInAnErrorAndTheServiceRunsOn) {
    InsertTask({.id = 85,
                .typ = kTypSkryptPascal,
                .name = "Głęboki",
                .parameters =
                    "var root, cur, n: TlkJSONlist; i: Integer;\n"
                    "begin\n"
                    "  root := TlkJSONlist.Create; cur := root;\n"
                    "  for i := 1 to 300000 do begin n := TlkJSONlist.Create; cur.AddObject(n); cur := n; end;\n"
                    "  WORKER_INFO := root.AsString;\n"
                    "end."});
    InsertTask(
        {.id = 86, .typ = kTypSkryptPascal, .name = "Następny", .parameters = "begin WORKER_INFO := 'dalej'; end."});
    StartService("deep");
    PostEvent("RUN_ZWZADANIE_85");
    ASSERT_TRUE(WaitLogRow(85, AsString("Zakończono z błędem ["_w), 120000)) << service_->Output();
    EXPECT_EQ(AsString("BŁĘDY/OSTRZEŻENIA:\r\nNie można zapisać wartości JSON: przekroczona maksymalna głębokość "
                       "zagnieżdżenia (512).\r\n\r\n"_w),
              FindLogRow(85, AsString("Zakończono z błędem ["_w)).infoful);
    ASSERT_TRUE(WaitUntil([&] { return Status(85) == 0; })) << service_->Output();
    PostEvent("RUN_ZWZADANIE_86");
    ASSERT_TRUE(WaitLogRow(86, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ("dalej", FindLogRow(86, AsString("Zakończono powodzeniem ["_w)).infoful);
    EXPECT_TRUE(service_->Running());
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
    InsertStayingTask();
    StartService("first");
    const pid_t program = RunStayingTask();
    ASSERT_GT(program, 0);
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
    ASSERT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));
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

// The unit and a run by hand have different working folders: the programs a killed service of this
// computer name and database left are ended by the next one whatever its folder; those of another
// computer name are not.
TEST_F(ServiceProcessTest, ProgramsOfAKilledServiceAreEndedByAServiceWithAnotherWorkingFolder) {
    const std::string other_file = (dir_ / "inne-pids").string();
    InsertStayingTask();
    StartService("first");
    const pid_t program = RunStayingTask();
    ASSERT_GT(program, 0);
    // The same program run under another computer name's mark: not this service's to end.
    std::unique_ptr<ChildProcess> foreign;
    {
        const pid_t first_pid = service_->Pid();
        ProcessStat stat;
        ASSERT_TRUE(ReadProcessStat(first_pid, stat));
        TConfig other;
        other.ini_file = ini_;
        ASSERT_TRUE(ReadWorkerIni(other));
        other.COMPUTERNAME = "INNYHOST";
        // NAME=pid.start.rest as the first service would have marked it.
        const std::string made = RunProgramMark(other, 92);
        const size_t eq = made.find('='), first_dot = made.find('.', eq), second_dot = made.find('.', first_dot + 1);
        const std::string mark = made.substr(0, eq + 1) + std::to_string(first_pid) + "." +
                                 std::to_string(stat.start_ticks) + made.substr(second_dot);
        foreign = ChildProcess::Spawn({ORVIX_FAKE_CONSOLE, "stay", other_file},
                                      SpawnOptions{.extra_environment = {mark}, .std_out = StdStream::Null});
    }
    ASSERT_TRUE(WaitUntil([&] {
        pid_t pid = 0;
        std::ifstream in(other_file);
        return static_cast<bool>(in >> pid);
    }));
    struct Cleanup {
        pid_t pid;
        ~Cleanup() {
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } cleanup{program};
    const pid_t first_pid = service_->Pid();
    service_->Signal(SIGKILL);
    ASSERT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));

    const std::filesystem::path other_dir = dir_ / "inny";
    std::filesystem::create_directory(other_dir);
    SetWorkingFolder(other_dir);
    StartService("second");
    ProcessStat stat;
    EXPECT_TRUE(WaitUntil([&] { return !ReadProcessStat(program, stat) || stat.state == 'Z'; }));
    const std::string output = service_->Output();
    EXPECT_NE(std::string::npos, output.find("Katalog roboczy: " + other_dir.string())) << output;
    EXPECT_NE(std::string::npos,
              output.find("Zakończono program orvix-fake-console (PID " + std::to_string(program) +
                          ", zadanie nr 92) uruchomiony przez proces usługi nr " + std::to_string(first_pid)))
        << output;
    EXPECT_TRUE(ReadProcessStat(foreign->Pid(), stat) && stat.state != 'Z');
    EXPECT_EQ(std::string::npos, output.find("(PID " + std::to_string(foreign->Pid()))) << output;
    ASSERT_TRUE(WaitLogRow(92, AsString("Przerwanie pracy zadania"_w), 10000)) << output;
}

namespace service_process_test {

constexpr const char* kInNamespace = "ORVIX_TEST_IN_PID_NAMESPACE";

// Tests that plant records naming processes the service must not kill: run only inside the PID and
// mount namespace of their own that ServiceProcessNamespaces starts them in, where this test
// program is process 1 (which a kill from inside never reaches), so that a record that did kill
// ends no process of the machine, and a tmpfs mounted there is the test's alone.
class ServiceInAPidNamespace : public ServiceProcessTest {
protected:
    void SetUp() override {
        if (std::getenv(kInNamespace) == nullptr)
            GTEST_SKIP() << "runs inside the PID namespace ServiceProcessNamespaces starts it in";
        ServiceProcessTest::SetUp();
    }
    void TearDown() override {
        ServiceProcessTest::TearDown();
        for (pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    enum class Victim { kOwnGroup, kSessionLeader, kNobody };
    // A `sleep` of the kind asked, once it runs the program.
    pid_t StartVictim(Victim kind) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (kind == Victim::kSessionLeader ? ::setsid() < 0 : ::setpgid(0, 0) != 0) ::_exit(126);
            if (kind == Victim::kNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                            ::setresuid(65534, 65534, 65534) != 0))
                ::_exit(126);
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) started_.push_back(pid);
        EXPECT_TRUE(WaitUntil([&] { return ExecutableName(pid) == "sleep"; })) << pid;
        return pid;
    }
    static bool Alive(pid_t pid) {
        ProcessStat stat;
        return ReadProcessStat(pid, stat) && stat.state != 'Z';
    }
    static unsigned long long StartOf(pid_t pid) {
        ProcessStat stat;
        return ReadProcessStat(pid, stat) ? stat.start_ticks : 0;
    }
    // A record as the service writes it, of the service process `service` (pid and start).
    static std::string Record(pid_t group, pid_t service, unsigned long long service_start,
                              const std::string& program = "") {
        return "group=" + std::to_string(group) + "\ngroup_start=" + std::to_string(StartOf(group)) +
               "\ntask=92\nends_with_run=1\nprogram=" + (program.empty() ? ExecutableName(group) : program) +
               "\npid=" + std::to_string(service) + "\nstart=" + std::to_string(service_start) + "\n";
    }
    std::filesystem::path Records() const { return dir_ / ".orvix-processes"; }
    size_t RecordCount() const {
        size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Records(), ec))
            n += entry.path().filename().string().find(".~") == std::string::npos ? 1 : 0;
        return n;
    }

    // Starts the first service, runs the console task that stays, kills the service outright and
    // gives its program's pid; *service and *service_start name the dead service.
    pid_t ProgramOfAKilledService(pid_t* service, unsigned long long* service_start) {
        InsertStayingTask();
        StartService("first");
        if (HasFatalFailure()) return 0;
        const pid_t program = RunStayingTask();
        if (program > 0) started_.push_back(program);
        EXPECT_TRUE(WaitUntil([&] { return RecordCount() == 1; }));
        *service = service_->Pid();
        *service_start = StartOf(*service);
        service_->Signal(SIGKILL);
        EXPECT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));
        EXPECT_TRUE(Alive(program));
        return program;
    }
    bool Logged(const std::string& text) {
        return WaitUntil([&] { return service_->Output().find(text) != std::string::npos; });
    }

    std::vector<pid_t> started_;
};

}  // namespace service_process_test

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
    // Starts services of TESTHOST on that configuration, as the unit starts a refused one again, until
    // one loads its list: that one. The refusals' output goes to *refusals.
    std::unique_ptr<ServiceProcess> StartUntilOneRuns(const std::string& ini, const std::string& tag,
                                                      std::string* refusals) {
        const size_t loads = Loads();
        for (int attempt = 0;; ++attempt) {
            auto service = std::make_unique<ServiceProcess>(ini, dir_ / (tag + std::to_string(attempt) + ".txt"));
            int code = -1;
            WaitUntil([&] { return Loads() > loads || (code = service->Wait(0)) != -1; });
            if (Loads() > loads) return service;
            *refusals += service->Output();
            EXPECT_EQ(1, code) << service->Output();
            if (code != 1 || attempt > 200) {
                ADD_FAILURE() << "no start ran";
                return service;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the unit's pause
        }
    }
};

}  // namespace service_process_test

// A record in the service's own records folder still names only a program the service started:
// never group 1 (a kill of every process), a session leader, another account's process; a record
// that is a link, or a file of another account, is not read at all. The program a killed service
// left is ended all the same.
TEST_F(ServiceInAPidNamespace, RecordsOfProcessesTheServiceNeverStartedEndNothing) {
    pid_t first = 0;
    unsigned long long first_start = 0;
    const pid_t program = ProgramOfAKilledService(&first, &first_start);
    ASSERT_GT(program, 0);
    const pid_t leader = StartVictim(Victim::kSessionLeader);
    const pid_t nobody = StartVictim(Victim::kNobody);
    const pid_t linked = StartVictim(Victim::kOwnGroup);
    const pid_t foreign_record = StartVictim(Victim::kOwnGroup);
    ASSERT_EQ(1, ::getpid());
    auto plant = [&](pid_t group) {
        const std::filesystem::path file = Records() / (std::to_string(first) + "-" + std::to_string(group));
        std::ofstream(file) << Record(group, first, first_start);
        return file;
    };
    for (pid_t group : {pid_t{1}, leader, nobody}) plant(group);
    const std::filesystem::path elsewhere = dir_ / "gdzie-indziej";
    {
        std::ofstream(elsewhere) << Record(linked, first, first_start);
        std::filesystem::create_symlink(elsewhere, Records() / (std::to_string(first) + "-" + std::to_string(linked)));
    }
    ASSERT_EQ(0, ::chown(plant(foreign_record).c_str(), 65534, 65534));

    StartService("second");
    const std::string named = "Zakończono program orvix-fake-console (PID " + std::to_string(program) +
                              ", zadanie nr 92) uruchomiony przez proces usługi nr " + std::to_string(first);
    EXPECT_TRUE(Logged(named)) << service_->Output();
    EXPECT_TRUE(WaitUntil([&] { return !Alive(program); }));
    auto refused = [&](pid_t group, const std::string& program_name, const std::string& reason) {
        return Logged("Nie zakończono programu " + program_name + " (PID " + std::to_string(group) +
                      ", zadanie nr 92) z rekordu procesu usługi nr " + std::to_string(first) + ": " + reason +
                      "; rekord usunięto");
    };
    EXPECT_TRUE(refused(1, ExecutableName(1), "rekord wskazuje grupę procesów nr 1")) << service_->Output();
    EXPECT_TRUE(refused(leader, "sleep", "proces jest przywódcą sesji, a nie programem uruchomionym przez usługę"))
        << service_->Output();
    EXPECT_TRUE(refused(nobody, "sleep", "proces należy do innego konta (uid 65534)")) << service_->Output();
    for (pid_t victim : {leader, nobody, linked, foreign_record}) EXPECT_TRUE(Alive(victim)) << victim;
    // The link and the other account's file are left as they were, unread.
    EXPECT_EQ(2u, RecordCount());
    EXPECT_EQ(std::string::npos, service_->Output().find("(PID " + std::to_string(linked))) << service_->Output();
    EXPECT_EQ(std::string::npos, service_->Output().find("(PID " + std::to_string(foreign_record)))
        << service_->Output();
}

// A kill that the system refuses is no end: logged as a failure, its record kept for the next
// start, which ends the program.
TEST_F(ServiceInAPidNamespace, AKillTheSystemRefusesIsLoggedAsAFailureAndItsRecordKept) {
    pid_t first = 0;
    unsigned long long first_start = 0;
    const pid_t program = ProgramOfAKilledService(&first, &first_start);
    ASSERT_GT(program, 0);
    // The second service under a filter that makes every kill of a process group fail with EPERM,
    // as a security module may: the thread that starts it passes its filter on to it.
    std::thread([&] {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_kill, 0, 3),
            // The low half of the first argument: a negative pid names a group.
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x80000000u, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program_filter = {static_cast<unsigned short>(std::size(filter)), filter};
        ASSERT_EQ(0, ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program_filter));
        StartService("second");
    }).join();
    ASSERT_TRUE(service_ && service_->Running());
    EXPECT_TRUE(Logged("Nie udało się zakończyć programu orvix-fake-console (PID " + std::to_string(program) +
                       ", zadanie nr 92) uruchomionego przez proces usługi nr " + std::to_string(first) + ": [" +
                       std::to_string(EPERM) +
                       "] Operation not permitted; rekord pozostaje do następnego "
                       "uruchomienia usługi"))
        << service_->Output();
    EXPECT_EQ(std::string::npos, service_->Output().find("Zakończono program orvix-fake-console"))
        << service_->Output();
    EXPECT_TRUE(Alive(program));
    EXPECT_EQ(1u, RecordCount());

    service_.reset();
    StartService("third");
    EXPECT_TRUE(Logged("Zakończono program orvix-fake-console (PID " + std::to_string(program) + ", zadanie nr 92)"))
        << service_->Output();
    EXPECT_TRUE(WaitUntil([&] { return !Alive(program); }));
    EXPECT_EQ(0u, RecordCount());
}

// A link where the records folder goes is neither read nor written through: the records it leads
// to end nothing, a program's record is not written there, and the log says both.
TEST_F(ServiceInAPidNamespace, ALinkAtTheRecordsFolderIsNeitherReadNorWrittenThrough) {
    const std::filesystem::path elsewhere = dir_ / "gdzie-indziej";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, Records());
    const pid_t victim = StartVictim(Victim::kOwnGroup);
    // Names a dead process of this account as its service.
    auto child = ChildProcess::Spawn({"/bin/true"});
    ASSERT_TRUE(child->Wait(kWaitMs));
    const pid_t dead = child->Pid();
    child.reset();
    std::ofstream(elsewhere / (std::to_string(dead) + "-" + std::to_string(victim))) << Record(victim, dead, 1);

    InsertStayingTask();
    StartService("first");
    EXPECT_TRUE(Logged("Nie użyto rekordów programów z " + Records().string() + " (" + Records().string() +
                       " is a symbolic link, not a folder of the service's own): ich programy nie zostały zakończone"))
        << service_->Output();
    const pid_t program = RunStayingTask();
    ASSERT_GT(program, 0);
    started_.push_back(program);
    EXPECT_TRUE(Logged("Nie zapisano rekordu programu orvix-fake-console (PID " + std::to_string(program) +
                       ", zadanie nr 92) w " + Records().string() + " (" + Records().string() +
                       " is a symbolic link, not a folder of the service's own): jeśli usługa przestanie działać"))
        << service_->Output();
    EXPECT_TRUE(Alive(victim));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(elsewhere)) ++files;
    EXPECT_EQ(1u, files);
}

// A working folder with no room left: the program runs, and the log says that its record is missing
// and what a crash would then leave.
TEST_F(ServiceInAPidNamespace, AProgramsRecordThatAFullWorkingFolderCannotHoldIsWarnedOf) {
    const std::filesystem::path full = dir_ / "pelny";
    std::filesystem::create_directory(full);
    test::TmpfsMount volume(full, "64k");
    ASSERT_TRUE(volume.Mounted()) << volume.Error();
    std::filesystem::create_directory(full / ".orvix-processes");
    std::filesystem::permissions(full / ".orvix-processes", std::filesystem::perms::owner_all);
    std::string error;
    ASSERT_TRUE(volume.FillTo("zapelnienie", 0, &error)) << error;
    SetWorkingFolder(full);
    InsertStayingTask();
    StartService("first");
    const pid_t program = RunStayingTask();
    ASSERT_GT(program, 0);
    started_.push_back(program);
    EXPECT_TRUE(Logged("Nie zapisano rekordu programu orvix-fake-console (PID " + std::to_string(program) +
                       ", zadanie nr 92) w " + (full / ".orvix-processes").string() + " (cannot write "))
        << service_->Output();
    EXPECT_TRUE(
        Logged("No space left on device): jeśli usługa przestanie działać w czasie pracy zadania (koniec "
               "procesu, awaria), program będzie działał dalej i następne uruchomienie usługi go nie "
               "zakończy"))
        << service_->Output();
    EXPECT_TRUE(Alive(program));
    service_.reset();
}

// The tests above, each in a PID namespace of its own (and a mount namespace: a private /proc).
TEST(ServiceProcessNamespaces, RecordTestsRunInAPidNamespaceOfTheirOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace of its own needs root";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const char* test : {"RecordsOfProcessesTheServiceNeverStartedEndNothing",
                             "AKillTheSystemRefusesIsLoggedAsAFailureAndItsRecordKept",
                             "ALinkAtTheRecordsFolderIsNeitherReadNorWrittenThrough",
                             "AProgramsRecordThatAFullWorkingFolderCannotHoldIsWarnedOf"}) {
        std::string output;
        const int code = test::RunProgram(
            {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "--", "/usr/bin/env",
             std::string(kInNamespace) + "=1", self, std::string("--gtest_filter=ServiceInAPidNamespace.") + test},
            &output, 300000);
        EXPECT_EQ(0, code) << test << "\n" << output;
        EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test.")) << test << "\n" << output;
    }
}

// A service whose host died without closing its link (here: the link frozen, then the process
// killed) leaves its attachments on the server for as long as the server keeps a dead link. Its claim
// must not keep the next start of its computer name out: on this machine its process is looked at,
// elsewhere its heartbeat is watched for its bound (three times DBTIMEOUT). The next start deletes its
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
        // Three times the first service's DBTIMEOUT below.
        {"on another machine", "inny-komputer", "jej znak życia nie zmienił się przez 30 s"},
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
        // The service's waits through the relay before the freeze must not run out on a busy machine.
        WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", server_->Path(), "DBTIMEOUT=10\n");
        StartService(std::string("first ") + c.name, {}, c.host);
        StartGateTask(61);
        const pid_t first = service_->Pid();
        relay.Freeze();
        service_->Signal(SIGKILL);
        ASSERT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));
        // The link never closed: the server keeps the dead process's attachments, its statement runs on.
        ASSERT_GT(AttachmentsOf(first), 0);
        ASSERT_TRUE(WaitAtGate());

        WriteIni(DirectHost(), server_->Path());
        std::string refusals;
        service_ = StartUntilOneRuns(ini_, std::string("next ") + c.name, &refusals);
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
        ASSERT_EQ(0, service_->Wait(kWaitMs)) << service_->Output();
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
    ASSERT_EQ(0, service_->Wait(kWaitMs));
    StartService("again");
    Sql("DELETE FROM ZWLOG WHERE IDZADANIA = 81");
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_TRUE(forger->TestConnected());
}

// Claims made by hand through the service's own login, each as a service elsewhere or here would
// leave it: a live one keeps the start out, a dead one is cleared and its runs closed. Elsewhere only
// a heartbeat that changes is life, whatever time it tells: one that lies in the server's future (a
// clock set back) and is not renewed keeps no start out past its bound, and a renewed one keeps it out
// whatever time it tells.
TEST_F(ServiceClaimTest, AClaimOfTheServicesLoginIsJudgedByItsHeartbeatOrItsProcess) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    struct Case {
        const char* name;
        std::string host;
        int beat_s;         // its heartbeat that many seconds from the server's now
        bool has_beat;      // false: no heartbeat (a service of an older version)
        bool renewed;       // renewed every second, as a living service does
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
    constexpr int kBoundS = 3;  // how long a start watches the heartbeat
    const Case kCases[] = {
        {"elsewhere, an hour ahead, not renewed", "INNY", 3600, true, false, "x y 1", 4242, false,
         "jej znak życia nie zmienił się przez 3 s"},
        {"elsewhere, a minute ahead, not renewed", "INNY", 60, true, false, "x y 1", 4242, false,
         "jej znak życia nie zmienił się przez 3 s"},
        {"elsewhere, not renewed", "INNY", 0, true, false, "x y 1", 4242, false,
         "jej znak życia nie zmienił się przez 3 s"},
        {"elsewhere, renewed each second", "INNY", 0, true, true, "x y 1", 4242, true,
         "jej znak życia zmienił się w czasie sprawdzania (granica 3 s)"},
        {"elsewhere, an hour ahead, renewed each second", "INNY", 3600, true, true, "x y 1", 4242, true,
         "jej znak życia zmienił się w czasie sprawdzania (granica 3 s)"},
        {"elsewhere, no heartbeat", "INNY", 0, false, false, "", 4242, true, "bez znaku życia"},
        {"here, process alive, heartbeat not renewed", host, -3600, true, false,
         here_place + std::to_string(self.start_ticks), ::getpid(), true, "jej proces działa na tym komputerze"},
        {"here, another process of that pid", host, 0, true, true, here_place + std::to_string(self.start_ticks + 1),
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
            {"ORVIX_WORKER_BOUND", std::to_string(kBoundS * 1000)},
            {"ORVIX_WORKER_CLAIMED", ServerTime(-7200)},
            {"ORVIX_WORKER", "TESTHOST"},
        };
        if (c.has_beat) labels["ORVIX_WORKER_BEAT"] = ServerTime(c.beat_s);
        Label(*other, labels);
        // The hand-made service's own thread: it renews the heartbeat with the time it tells.
        std::atomic<bool> renewing = c.renewed;
        std::thread renewer([&] {
            try {
                while (renewing) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    Label(*other,
                          {{"ORVIX_WORKER_BEAT", RowText(*other, "SELECT CAST(DATEADD(" + std::to_string(c.beat_s) +
                                                                     " SECOND TO CURRENT_TIMESTAMP) AS VARCHAR(30)) "
                                                                     "FROM RDB$DATABASE")}});
                }
            } catch (const db::EDatabaseError&) {
                // Its attachment was deleted by a start that took it for dead.
            }
        });
        struct StopRenewing {
            std::atomic<bool>& renewing;
            std::thread& renewer;
            ~StopRenewing() {
                renewing = false;
                renewer.join();
            }
        } stop_renewing{renewing, renewer};
        const auto started_at = std::chrono::steady_clock::now();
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
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
            std::fprintf(stderr, "%s: run closed %.1f s after the start\n", c.name, seconds);
            // Elsewhere the heartbeat was watched for the whole bound before the claim counted as dead.
            if (c.host != host) {
                EXPECT_GE(seconds, kBoundS);
            }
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
            EXPECT_EQ(0, started.Wait(kWaitMs)) << started.Output();
        }
    }
}

namespace service_process_test {

// Two services of one computer name, the first as on another machine (a UTS namespace of its own)
// reaching the database through a link that can freeze. The tasks write down their runs themselves,
// each run's start in a transaction of its own, so that a run whose attachment was deleted still
// counts: which process ran which task, and from when to when.
class ServiceTakeoverTest : public ServiceClaimTest {
protected:
    static constexpr const char* kFirstHost = "host-a";
    void SetUp() override {
        ServiceClaimTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Sql("CREATE TABLE PRZEBIEGI (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, ZADANIE INTEGER, "
            "PID INTEGER, POCZATEK TIMESTAMP, KONIEC TIMESTAMP)");
        InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = RecordedRun(61, true)});
        InsertTask({.id = 81, .typ = kTypZapytanieSQL, .name = "Krótkie", .parameters = RecordedRun(81, false)});
    }
    // How the first service is cut off: its link frozen, or its process stopped.
    enum class Cut { kFrozenLink, kStoppedProcess };
    struct CutCase {
        const char* name;
        Cut cut;
    };
    static constexpr CutCase kCuts[] = {{"link frozen", Cut::kFrozenLink}, {"process stopped", Cut::kStoppedProcess}};
    static void CutOff(Cut cut, FreezableRelay& relay, pid_t first) {
        if (cut == Cut::kFrozenLink)
            relay.Freeze();
        else
            ASSERT_EQ(0, ::kill(first, SIGSTOP));
    }
    static void LetBack(Cut cut, FreezableRelay& relay, pid_t first) {
        if (cut == Cut::kFrozenLink)
            relay.Thaw();
        else
            ASSERT_EQ(0, ::kill(first, SIGCONT));
    }
    // Another host name needs a UTS namespace, which only root may make.
    static bool OtherHostsPossible() {
        if (std::system("/usr/bin/unshare --uts /bin/true 2>/dev/null") == 0) return true;
        if (InCi()) ADD_FAILURE() << "no UTS namespace can be made (CI=true)";
        return false;
    }
    // A SQL task that writes down its run, waiting at the gate in between when asked.
    static std::string RecordedRun(int task_id, bool at_gate) {
        std::string block =
            "EXECUTE BLOCK AS DECLARE N INTEGER = 0; DECLARE R INTEGER; BEGIN IN AUTONOMOUS TRANSACTION DO INSERT "
            "INTO PRZEBIEGI (ZADANIE, PID, POCZATEK) VALUES (" +
            std::to_string(task_id) +
            ", RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PID'), CURRENT_TIMESTAMP) RETURNING ID INTO :R; ";
        if (at_gate) block += "WHILE (N = 0) DO SELECT COUNT(*) FROM BRAMKA INTO :N; ";
        block += "IN AUTONOMOUS TRANSACTION DO UPDATE PRZEBIEGI SET KONIEC = CURRENT_TIMESTAMP WHERE ID = :R; END";
        return "SET TERM ^ ;\n" + block + "^\nSET TERM ; ^\n";
    }
    // The first service's configuration: through the link, with a bound of three times its DBTIMEOUT on
    // its heartbeat (12 s by default).
    void FirstIni(const FreezableRelay& relay, int db_timeout) {
        WriteIni("127.0.0.1/" + std::to_string(relay.Port()) + ":", server_->Path(),
                 "DBTIMEOUT=" + std::to_string(db_timeout) + "\n");
    }
    // The second's: straight to the server, a working folder of its own. Its own bound is the usual
    // one: its deletion of the first's attachments must not be cut short on a busy server (that
    // deletion would then be made without the line that tells of it).
    std::string SecondIni() {
        WriteIni(DirectHost(), server_->Path(), "DBTIMEOUT=10\n");
        return OtherFolderIni();
    }
    void StartFirst(const FreezableRelay& relay, const std::string& tag, int db_timeout = 4) {
        Sql("DELETE FROM PRZEBIEGI");
        Sql("DELETE FROM BRAMKA");
        Sql("DELETE FROM ZWLOG");
        Sql("UPDATE ZWZADANIA SET STATUS = 0");
        FirstIni(relay, db_timeout);
        StartService(tag, {}, kFirstHost);
        if (HasFatalFailure()) return;
        StartGateTask(61);
        if (HasFatalFailure()) return;
        RunShortTask(1);
    }
    // Asks for a run of task 81 and waits until that many runs have ended, the last one whole (its
    // task's state too).
    void RunShortTask(size_t ends) {
        PostEvent("RUN_ZWZADANIE_81");
        ASSERT_TRUE(WaitUntil([&] { return Ends(81) == ends && Status(81) == 0; })) << service_->Output();
    }

    struct Run {
        int task_id = 0;
        int64_t pid = 0;
        TDateTime from = 0, to = 0;  // to: 0 while it has not written its end
    };
    std::vector<Run> Runs() {
        std::vector<Run> runs;
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, "SELECT ZADANIE, PID, POCZATEK, KONIEC FROM PRZEBIEGI ORDER BY ID");
        for (q.ExecQuery(); !q.Eof(); q.Next())
            runs.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInt64(), q.Fields(2).AsDateTime(),
                            q.Fields(3).IsNull() ? 0 : q.Fields(3).AsDateTime()});
        q.Close();
        tr.Commit();
        return runs;
    }
    static bool EndsARun(const std::string& info) {
        for (const char* start : {"Zakończono", "Zatrzymanie zadania lub usługi", "Przekroczono czas oczekiwania",
                                  "Przerwanie pracy zadania", "Wyjątek systemowy", "Zakończenie pracy zadania"})
            if (info.rfind(AsString(Utf8ToWin1250(start)), 0) == 0) return true;
        return false;
    }
    size_t Ends(int task_id) {
        size_t n = 0;
        for (const ZwlogRow& row : Log(task_id)) n += EndsARun(row.info) ? 1 : 0;
        return n;
    }
    // Runs of one task that two processes had at one time. A run that wrote no end of its own lasted
    // until its task's first end row after its start (the row that closed it), or lasts still.
    std::vector<std::string> Overlaps() {
        const std::vector<Run> runs = Runs();
        auto end_of = [&](const Run& run) {
            if (run.to > 0) return run.to;
            for (const ZwlogRow& row : Log(run.task_id))
                if (EndsARun(row.info) && row.data >= run.from) return row.data;
            return TDateTime(1e9);
        };
        std::vector<std::string> overlaps;
        for (size_t i = 0; i < runs.size(); ++i)
            for (size_t j = i + 1; j < runs.size(); ++j)
                if (runs[i].task_id == runs[j].task_id && runs[i].pid != runs[j].pid &&
                    runs[i].from < end_of(runs[j]) && runs[j].from < end_of(runs[i]))
                    overlaps.push_back("task " + std::to_string(runs[i].task_id) + ": processes " +
                                       std::to_string(runs[i].pid) + " and " + std::to_string(runs[j].pid));
        return overlaps;
    }
    // Every run has one end row, and none is had by two processes at once.
    void ExpectOneEndPerRunAndNoOverlap() {
        std::map<int, size_t> runs;
        for (const Run& run : Runs()) ++runs[run.task_id];
        for (const auto& [task_id, count] : runs) EXPECT_EQ(count, Ends(task_id)) << "task " << task_id;
        EXPECT_EQ(std::vector<std::string>{}, Overlaps());
    }
    size_t RunsOf(pid_t pid) {
        size_t n = 0;
        for (const Run& run : Runs()) n += run.pid == pid ? 1 : 0;
        return n;
    }
};

double SecondsAfter(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace service_process_test

// The first service elsewhere is cut off past its bound (its link frozen, or its process stopped): a
// start of its computer name takes it for dead, takes the name, deletes its attachments and closes its
// run. When the first comes back it finds the name taken: it starts nothing, not even the task due
// meanwhile, writes no end over the run the other closed, says why, naming the other by the server's
// records, and exits with 69. The other goes on.
TEST_F(ServiceTakeoverTest, AServiceCutOffPastTheBoundGivesWayWhenItComesBack) {
    if (!OtherHostsPossible()) return;
    InsertStayingTask();
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        FreezableRelay relay(server_->Host().port);
        // A stopped process finds, when it runs again, the run that fell due meanwhile still to be
        // started: a task due on a whole minute at least 25 s after the first's start, which it must not
        // start once it is back.
        Sql("DELETE FROM ZWZADANIA WHERE ID = 84");
        Sql("DELETE FROM ZWHARMONOGRAMY WHERE ID = 84");
        const TDateTime due = c.cut == Cut::kStoppedProcess ? ObetnijDoMinuty(orvix::Now() + 25.0 / 86400) + 1.0 / 1440
                                                            : orvix::Now() + 1;
        clock_->Set(orvix::Now());
        InsertTask({.id = 84,
                    .typ = kTypZapytanieSQL,
                    .name = "W czasie odcięcia",
                    .parameters = RecordedRun(84, false),
                    .first_run_offset = due - clock_->Now() + 1.0 / 86400});  // within the minute
        StartFirst(relay, std::string("first ") + c.name);
        ASSERT_FALSE(HasFatalFailure());
        const pid_t first = service_->Pid();
        // A program of the first's runs, which runs on while the first is cut off.
        std::filesystem::remove(dir_ / "pids");
        const pid_t program = RunStayingTask();
        ASSERT_GT(program, 0);
        struct Cleanup {
            pid_t pid;
            ~Cleanup() { ::kill(pid, SIGKILL); }
        } cleanup{program};
        CutOff(c.cut, relay, first);
        ASSERT_FALSE(HasFatalFailure());
        const TDateTime cut_at = orvix::Now();

        // Started as its unit starts it: again after each refusal.
        std::string refusals;
        const std::unique_ptr<ServiceProcess> started =
            StartUntilOneRuns(SecondIni(), std::string("second ") + c.name, &refusals);
        ServiceProcess& second = *started;
        ASSERT_TRUE(second.Running()) << refusals;
        ASSERT_TRUE(WaitEventsArmed()) << second.Output();
        ASSERT_TRUE(WaitLogRow(61, AsString("Przerwanie pracy zadania"_w))) << second.Output();
        EXPECT_NE(std::string::npos, second.Output().find("Usługa komputera TESTHOST przestała działać na tej bazie "
                                                          "danych: proces " +
                                                          std::to_string(first) + " na HOST-A"))
            << second.Output() << refusals;
        EXPECT_NE(std::string::npos, second.Output().find("jej znak życia nie zmienił się przez 12 s"))
            << second.Output();
        RunShortTask(2);
        // Back a moment after the task fell due, while the first would still start it (it starts a run
        // up to 20 s late).
        const bool due_while_cut = c.cut == Cut::kStoppedProcess && orvix::Now() < due;
        if (due_while_cut)
            WaitUntil([&] { return orvix::Now() > due + 1.0 / 86400; });
        else if (c.cut == Cut::kStoppedProcess)
            std::fprintf(stderr, "%s: the takeover came after the task fell due\n", c.name);

        const auto back = std::chrono::steady_clock::now();
        LetBack(c.cut, relay, first);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(kGaveWayExitCode, service_->Wait(kWaitMs)) << service_->Output();
        std::fprintf(stderr, "%s: the first service ended %.1f s after it came back\n", c.name, SecondsAfter(back));
        const std::string output = service_->Output();
        EXPECT_NE(std::string::npos,
                  output.find("Usługa komputera TESTHOST straciła połączenie z bazą danych, którym zajmowała nazwę "
                              "komputera, a tymczasem zajęła ją inna usługa: proces " +
                              std::to_string(second.Pid()) + " na " + HostComputerName()))
            << output;
        EXPECT_NE(std::string::npos, output.find("według serwera bazy danych: użytkownik SYSDBA, program ")) << output;
        EXPECT_NE(std::string::npos, output.find("kończy pracę z kodem 69")) << output;
        // Started again, as its unit does after a failure: refused while the second lives.
        {
            ServiceProcess again(ini_, dir_ / (std::string("again ") + c.name + ".txt"), {}, kFirstHost);
            EXPECT_EQ(1, again.Wait(kWaitMs)) << again.Output();
            EXPECT_NE(std::string::npos, again.Output().find("Usługa komputera TESTHOST już działa na tej bazie "
                                                             "danych: proces " +
                                                             std::to_string(second.Pid())))
                << again.Output();
        }
        // It ended its run's program, whose run the second closed.
        ProcessStat stat;
        EXPECT_TRUE(WaitUntil([&] { return !ReadProcessStat(program, stat) || stat.state == 'Z'; }));
        ASSERT_EQ(1u, Log(92).size());
        EXPECT_EQ(AsString("Przerwanie pracy zadania"_w), Log(92)[0].info);

        // The first started nothing after the cut, and wrote no end over the run the second closed.
        OpenGate();
        for (const Run& run : Runs()) {
            if (run.pid == first) {
                EXPECT_LT(run.from, cut_at) << "task " << run.task_id;
            }
        }
        EXPECT_LE(2u, RunsOf(first));
        ASSERT_EQ(1u, Log(61).size());
        EXPECT_EQ(AsString("Przerwanie pracy zadania"_w), Log(61)[0].info);
        if (due_while_cut) {
            EXPECT_TRUE(WaitUntil([&] { return Ends(84) == 1; })) << second.Output();
        }

        // The second goes on.
        RunShortTask(3);
        EXPECT_TRUE(second.Running());
        ExpectOneEndPerRunAndNoOverlap();
        second.Signal(SIGTERM);
        EXPECT_EQ(0, second.Wait(15000)) << second.Output();
        service_.reset();
    }
}

// A cut shorter than the bound changes nothing: the start meanwhile sees the first's heartbeat change
// once it is back and gives way, and the first goes on with its run and its tasks.
TEST_F(ServiceTakeoverTest, ACutShorterThanTheBoundKeepsTheSecondStartOut) {
    if (!OtherHostsPossible()) return;
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        FreezableRelay relay(server_->Host().port);
        // A bound of 30 s: the cut ends as soon as the second has seen the first's claim, and the first's
        // heartbeat, made anew after the cut, must come within the bound however busy the machine is.
        StartFirst(relay, std::string("first ") + c.name, 10);
        ASSERT_FALSE(HasFatalFailure());
        const pid_t first = service_->Pid();
        CutOff(c.cut, relay, first);
        ASSERT_FALSE(HasFatalFailure());

        ServiceProcess second(SecondIni(), dir_ / (std::string("second ") + c.name + ".txt"));
        // The start watches the first's heartbeat: back now, within the bound.
        int code = -1;
        ASSERT_TRUE(WaitUntil([&] {
            return second.Output().find("Usługa komputera TESTHOST może już działać na tej bazie danych: proces " +
                                        std::to_string(first)) != std::string::npos ||
                   (code = second.Wait(0)) != -1;
        })) << second.Output();
        LetBack(c.cut, relay, first);
        ASSERT_FALSE(HasFatalFailure());
        if (code == -1) code = second.Wait(kWaitMs);
        EXPECT_EQ(1, code) << second.Output();
        EXPECT_NE(std::string::npos, second.Output().find("Usługa komputera TESTHOST już działa na tej bazie danych: "
                                                          "proces " +
                                                          std::to_string(first) + " na HOST-A"))
            << second.Output();

        // The first goes on: its run ends as its own, and it runs its tasks.
        EXPECT_EQ(2, Status(61));
        EXPECT_TRUE(Log(61).empty());
        OpenGate();
        ASSERT_TRUE(WaitLogRow(61, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
        RunShortTask(2);
        EXPECT_EQ(3u, RunsOf(first));
        EXPECT_TRUE(service_->Running());
        EXPECT_EQ(std::string::npos, service_->Output().find("zajęła ją inna usługa")) << service_->Output();
        ExpectOneEndPerRunAndNoOverlap();
        service_->Signal(SIGTERM);
        EXPECT_EQ(0, service_->Wait(15000)) << service_->Output();
        service_.reset();
    }
}

// A start that cannot make its claim (here an ON CONNECT trigger refuses a third attachment of the
// service's process, as a limit on connections would) runs nothing beside a service it cannot see: it
// loads no task, says why once, tries again after growing pauses, and runs once the trigger is gone.
TEST_F(ServiceClaimTest, AStartThatCannotMakeItsClaimLoadsNoTaskUntilItCan) {
    InsertTask({.id = 81, .typ = kTypSkryptPascal, .name = "Skrypt", .parameters = "begin end."});
    Sql("CREATE TABLE PROBY (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY)");
    Sql("CREATE EXCEPTION LIMIT_POLACZEN 'limit polaczen'");
    Sql("CREATE TRIGGER LIMIT_POLACZEN ON CONNECT AS BEGIN IF ((SELECT MON$REMOTE_PROCESS FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION) CONTAINING 'orvix-worker' AND (SELECT COUNT(*) FROM "
        "MON$ATTACHMENTS A JOIN MON$ATTACHMENTS B ON B.MON$REMOTE_PID = A.MON$REMOTE_PID AND B.MON$USER = "
        "A.MON$USER WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION) > 2) THEN BEGIN IN AUTONOMOUS TRANSACTION DO "
        "INSERT INTO PROBY DEFAULT VALUES; EXCEPTION LIMIT_POLACZEN; END END");
    ServiceProcess started(ini_, dir_ / "started.txt");
    // Refused three times: at once, and after pauses of 1 and 2 s.
    int code = -1;
    ASSERT_TRUE(WaitUntil([&] { return Scalar("SELECT COUNT(*) FROM PROBY") >= 3 || (code = started.Wait(0)) != -1; }))
        << started.Output();
    ASSERT_EQ(-1, code) << started.Output();
    const std::string why =
        "Nie można zająć nazwy komputera TESTHOST na tej bazie danych ani sprawdzić, czy działa tu inna usługa o tej "
        "nazwie: zadania nie zostaną wczytane do czasu, aż to się uda";
    auto times = [&](const std::string& text) {
        const std::string output = started.Output();
        size_t n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1u, times(why)) << started.Output();
    EXPECT_NE(0u, times("limit polaczen")) << started.Output();  // the server's reason with it
    EXPECT_EQ(0u, Loads());

    Sql("DROP TRIGGER LIMIT_POLACZEN");
    ASSERT_TRUE(WaitUntil([&] { return Loads() == 1; })) << started.Output();
    ASSERT_TRUE(WaitEventsArmed()) << started.Output();
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, AsString("Zakończono powodzeniem ["_w))) << started.Output();
    EXPECT_EQ(1u, times(why)) << started.Output();
    started.Signal(SIGTERM);
    EXPECT_EQ(0, started.Wait(15000)) << started.Output();
}

// A claim of another computer name forged through the service's own login with the process token of a
// live service: the start of that computer name takes the claim for dead and deletes its attachment, but
// none of the live service's, whose run goes on and ends as its own.
TEST_F(ServiceClaimTest, AClaimForgedWithALiveServicesTokenGetsNoneOfItsAttachmentsDeleted) {
    InsertTask({.id = 61, .typ = kTypZapytanieSQL, .name = "Długie", .parameters = GateScript(false)});
    StartService("first");
    StartGateTask(61);
    int64_t claim_attachment = 0;
    const std::string token = ClaimLabels(&claim_attachment)["ORVIX_WORKER_PROCESS"];
    ASSERT_FALSE(token.empty());
    const int64_t attachments = AttachmentsOf(service_->Pid());
    auto forger = server_->Connect();
    const int64_t forged = forger->ConnectionId();
    Label(*forger, {{"ORVIX_WORKER_HOST", "INNY"},
                    {"ORVIX_WORKER_PID", "4242"},
                    {"ORVIX_WORKER_NAME", "Inny"},
                    {"ORVIX_WORKER_DIR", "/srv/inny"},
                    {"ORVIX_WORKER_PLACE", "x y 1"},
                    {"ORVIX_WORKER_BOUND", "1000"},
                    {"ORVIX_WORKER_CLAIMED", ServerTime(-7200)},
                    {"ORVIX_WORKER_BEAT", ServerTime(-60)},
                    {"ORVIX_WORKER_PROCESS", token},
                    {"ORVIX_WORKER", "INNYHOST"}});

    std::string ini = test::ReadFile(OtherFolderIni());
    ini.replace(ini.find("COMPUTERNAME=TESTHOST"), std::string("COMPUTERNAME=TESTHOST").size(),
                "COMPUTERNAME=INNYHOST");
    const std::string other_ini = (dir_ / "reczny" / "Worker.ini").string();
    std::ofstream(other_ini, std::ios::binary | std::ios::trunc) << ini;
    const size_t loads = Loads();
    ServiceProcess other(other_ini, dir_ / "other.txt");
    ASSERT_TRUE(WaitUntil([&] { return Loads() > loads; })) << other.Output();
    const std::string output = other.Output();
    EXPECT_NE(std::string::npos, output.find("Usługa komputera INNYHOST przestała działać na tej bazie danych: proces "
                                             "4242 na INNY"))
        << output;
    EXPECT_NE(std::string::npos, output.find("Usunięto jej połączenia z bazą danych: 1 (tylko to połączenie: jej "
                                             "znacznik procesu nosi też zajęcie nazwy komputera TESTHOST proces " +
                                             std::to_string(service_->Pid())))
        << output;
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(forged)));
    // The live service lost nothing: its run goes on and ends as its own.
    EXPECT_EQ(attachments, AttachmentsOf(service_->Pid()));
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                        std::to_string(claim_attachment)));
    OpenGate();
    ASSERT_TRUE(WaitLogRow(61, AsString("Zakończono powodzeniem ["_w))) << service_->Output();
    EXPECT_EQ(1u, Log(61).size());
    EXPECT_EQ(std::string::npos, service_->Output().find("zostało utracone")) << service_->Output();
    other.Signal(SIGTERM);
    EXPECT_EQ(0, other.Wait(15000)) << other.Output();
}
