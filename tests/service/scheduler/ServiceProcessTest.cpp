// The orvix-worker executable against a database on the Firebird server, under faults an
// administrator meets: the process killed outright in the middle of a task.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "tests/support/Files.h"
#include "tests/support/SchedulerFixture.h"

extern char** environ;

using namespace orvix;
using namespace orvix::testing;

namespace service_process_test {

std::string AsString(std::string_view text) { return std::string(text); }

// One orvix-worker process with its console output in a file; killed at destruction if it
// still runs.
class ServiceProcess {
public:
    ServiceProcess(const std::string& ini, const std::filesystem::path& output) : output_(output) {
        std::vector<std::string> argv = {ORVIX_WORKER_EXE, "--config", ini, "--foreground"};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServiceProcess() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        Wait(10000);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool Running() const { return pid_ != 0; }
    void Signal(int sig) {
        if (pid_ != 0) ::kill(pid_, sig);
    }
    // The exit code, 128 + the signal of a killed process, -1 when it has not ended in time.
    int Wait(int timeout_ms) {
        int status = 0;
        if (pid_ == 0 || !WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms)) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Output() const { return test::ReadFile(output_); }

private:
    pid_t pid_ = 0;
    std::filesystem::path output_;
};

// The scheduler fixture's helpers on a database of the Firebird server, which a service process
// and the test reach at the same time. The task tables, the SQL tasks' gate and the service's
// logins are ready; the service reads the server's SYSDBA password from PARAMETRY.
class ServiceProcessTest : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        if (!ServerPortOpen()) {
            if (InCi()) FAIL() << "Firebird server not listening (CI=true)";
            GTEST_SKIP() << "Firebird server not listening";
        }
        server_ = std::make_unique<ServerDatabase>("svc-proc");
        conn_ = server_->Connect();
        TSecrets secrets;
        EnsureServerLogin(*server_, secrets.reader_user, secrets.reader_password);
        {
            db::Transaction tr(*conn_);
            tr.StartTransaction();
            db::Statement q(*conn_, tr,
                            "INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) VALUES (9100, "
                            "'C_KNF_SYSDBA_PASSWORD', :V, -1, GEN_ID(BAZA_NR, 0))");
            q.ParamByName("V").SetString(Server().sysdba_password);
            q.ExecQuery();
            tr.Commit();
        }
        Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
            "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
        Sql("CREATE TABLE WYNIKI (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
        Sql("CREATE TABLE BRAMKA (ID INTEGER)");
        // The host part as the fixture names the server ("127.0.0.1:" or with a port).
        WriteIni(server_->Name().substr(0, server_->Name().size() - server_->Path().size()), server_->Path());
    }
    void TearDown() override {
        if (server_) {
            // A statement the killed process left running ends at the open gate.
            if (conn_) OpenGate();
            service_.reset();
            conn_.reset();
            WaitUntil([&] { return ServerAttachments() == 0; }, 20000);
        }
        SchedulerTest::TearDown();
        server_.reset();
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
    // Attachments to the database other than the test's own.
    int64_t ServerAttachments() {
        if (!conn_) conn_ = server_->Connect();
        return Scalar(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
            "MON$SYSTEM_FLAG = 0");
    }

    // Starts the service and waits until its task list is loaded and its events answer.
    void StartService(const std::string& tag) {
        size_t loads = Loads();
        service_ = std::make_unique<ServiceProcess>(ini_, dir_ / (tag + ".txt"));
        ASSERT_TRUE(service_->Running());
        ASSERT_TRUE(WaitUntil([&] { return Loads() > loads; })) << service_->Output();
        ASSERT_TRUE(WaitEventsArmed()) << service_->Output();
    }
    // The task list loads the services wrote to ZWLOG.
    size_t Loads() {
        size_t n = 0;
        for (const auto& row : Log(0)) n += row.info == AsString("Pobrano listę zadań"_w) ? 1 : 0;
        return n;
    }
    void StartGateTask(int task_id) {
        PostEvent("RUN_ZWZADANIE_" + std::to_string(task_id));
        ASSERT_TRUE(WaitAtGate()) << service_->Output();
        ASSERT_EQ(2, Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)));
    }
    std::string Message(int task_id) {
        return ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = " + std::to_string(task_id));
    }
    int64_t Status(int task_id) { return Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)); }

    std::unique_ptr<ServerDatabase> server_;
    std::unique_ptr<ServiceProcess> service_;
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
