// The orvix-worker executable as a process of its own, against a database on the Firebird
// server that the test reaches at the same time: the fixture of the tests that kill, stop and
// restart the real service. The test's target defines ORVIX_WORKER_EXE.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "tests/support/Files.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/Spawned.h"

namespace orvix::testing {

// The service in the foreground, as an installed unit runs it; started in another current folder
// than the test's when one is given, and with another host name (in a UTS namespace of its own, as
// on another machine) when one is given.
class ServiceProcess : public test::SpawnedProgram {
public:
    ServiceProcess(const std::string& ini, const std::filesystem::path& output,
                   const std::filesystem::path& current_folder = {}, const std::string& host_name = {})
        : SpawnedProgram(Arguments(ini, current_folder, host_name), output) {}

private:
    static std::vector<std::string> Arguments(const std::string& ini, const std::filesystem::path& current_folder,
                                              const std::string& host_name) {
        std::vector<std::string> argv = {ORVIX_WORKER_EXE, "--config", ini, "--foreground"};
        if (!current_folder.empty()) argv.insert(argv.begin(), {"/usr/bin/env", "-C", current_folder.string()});
        // The same process all along: unshare and the shell exec what follows.
        if (!host_name.empty())
            argv.insert(argv.begin(), {"/usr/bin/unshare", "--uts", "--", "/bin/sh", "-c",
                                       "hostname \"$0\" && exec \"$@\"", host_name});
        return argv;
    }
};

// The scheduler fixture's helpers on a database of the Firebird server, which a service process
// and the test reach at the same time. The task tables and the service's logins are ready; the
// service reads the server's SYSDBA password from PARAMETRY.
class ServiceProcessFixture : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        if (!ServerPortOpen()) {
            if (InCi()) FAIL() << "Firebird server not listening (CI=true)";
            GTEST_SKIP() << "Firebird server not listening";
        }
        server_ = std::make_unique<ServerDatabase>("svc-proc", "planer", DatabaseServer());
        conn_ = server_->Connect();
        TSecrets secrets;
        EnsureServerLogin(*server_, secrets.reader_user, secrets.reader_password);
        {
            db::Transaction tr(*conn_);
            tr.StartTransaction();
            db::Statement q(*conn_, tr,
                            "INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) VALUES (9100, "
                            "'C_KNF_SYSDBA_PASSWORD', :V, -1, GEN_ID(BAZA_NR, 0))");
            q.ParamByName("V").SetString(DatabaseServer().sysdba_password);
            q.ExecQuery();
            tr.Commit();
        }
        Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
            "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
        // The host part as the fixture names the server ("127.0.0.1:" or with a port).
        WriteIni(server_->Name().substr(0, server_->Name().size() - server_->Path().size()), server_->Path());
    }
    void TearDown() override {
        if (server_) {
            BeforeServiceEnds();
            service_.reset();
            conn_.reset();
            WaitUntil([&] { return ServerAttachments() == 0; }, 20000);
        }
        SchedulerTest::TearDown();
        server_.reset();
    }
    // What must happen before a still running service is killed at the test's end.
    virtual void BeforeServiceEnds() {}
    // The server of the database: the run's, unless a test has one of its own.
    virtual const ServerInfo& DatabaseServer() { return Server(); }

    // Attachments to the database other than the test's own.
    int64_t ServerAttachments() {
        if (!conn_) conn_ = server_->Connect();
        return Scalar(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
            "MON$SYSTEM_FLAG = 0");
    }

    // Starts the service and waits until its task list is loaded and its events answer.
    void StartService(const std::string& tag, const std::filesystem::path& current_folder = {},
                      const std::string& host_name = {}) {
        size_t loads = Loads();
        service_ = std::make_unique<ServiceProcess>(ini_, dir_ / (tag + ".txt"), current_folder, host_name);
        ASSERT_TRUE(service_->Running());
        ASSERT_TRUE(WaitUntil([&] { return Loads() > loads; })) << service_->Output();
        ASSERT_TRUE(WaitEventsArmed()) << service_->Output();
    }
    // The task list loads the services wrote to ZWLOG.
    size_t Loads() {
        size_t n = 0;
        for (const auto& row : Log(0)) n += row.info == std::string("Pobrano listę zadań"_w) ? 1 : 0;
        return n;
    }
    std::string Message(int task_id) {
        return ScalarText("SELECT OSTATNIKOMUNIKAT FROM ZWZADANIA WHERE ID = " + std::to_string(task_id));
    }
    int64_t Status(int task_id) { return Scalar("SELECT STATUS FROM ZWZADANIA WHERE ID = " + std::to_string(task_id)); }
    // The same configuration with working folder `folder` (under the test's), as a hand run beside the
    // unit, and computer name `computer` when one is given: its path.
    std::string IniInFolder(const std::string& folder, const std::string& computer = {}) {
        const std::filesystem::path dir = dir_ / folder;
        std::filesystem::create_directories(dir);
        std::string ini = test::ReadFile(ini_);
        const std::string dir_line = "DIR=" + dir_.string() + "\n";
        ini.replace(ini.find(dir_line), dir_line.size(), "DIR=" + dir.string() + "\n");
        if (!computer.empty()) {
            const std::string name_line = "COMPUTERNAME=TESTHOST\n";
            ini.replace(ini.find(name_line), name_line.size(), "COMPUTERNAME=" + computer + "\n");
        }
        const std::string path = (dir / "Worker.ini").string();
        std::ofstream(path, std::ios::binary) << ini;
        return path;
    }

    std::unique_ptr<ServerDatabase> server_;
    std::unique_ptr<ServiceProcess> service_;
};

}  // namespace orvix::testing
