// GoogleTest support for database tests: a fresh embedded CRM database per test or per suite (a copy
// of a template built once per build from tests/schema), a fresh database on the local Firebird
// server for tests between processes, logins or events, and helpers to wait for database events and
// to read ZWLOG and TEST_CALLS rows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Events.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/Program.h"
#include "tests/support/WaitUntil.h"

namespace orvix::testing {

using test::RunProgram;

// The template database (embedded file) made by orvix-mkdb at build time.
std::string TemplateDatabasePath();
// A folder for this test process's files, removed by nobody (under /tmp).
std::string ScratchDir();
// A new file name in ScratchDir() that no other test process uses.
std::string UniquePath(const std::string& tag, const std::string& extension = ".fdb");

// The executable of the second-process helper (orvix-test-dbpeer).
std::string DbPeerPath();

// The Firebird server of the test run: a private instance (scripts/firebird-private.sh) on
// 127.0.0.1 and a port of its own. Port and password come from $ORVIX_TEST_FB_PORT and
// $ORVIX_TEST_SYSDBA_PASSWORD, or else from $ORVIX_PEERS_DIR/firebird/instance.env, which
// scripts/test-peers.sh writes. Without either there is no server: tests never fall back to a
// server of the machine.
struct ServerInfo {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: no server configured
    std::string sysdba_password;
    // "127.0.0.1/PORT": what goes before the colon of a database name or of "service_mgr".
    std::string Address() const { return host + "/" + std::to_string(port); }
    // The name of a database file on this server.
    std::string DatabaseName(const std::string& path) const { return Address() + ":" + path; }
};
const ServerInfo& Server();
// Something accepts connections on the server's port.
bool PortOpen(const ServerInfo& server);
bool ServerPortOpen();
// In a test body: skips with a clear message when the run's server is not running, except in CI
// (CI=true), where a missing server fails the test.
#define ORVIX_REQUIRE_FIREBIRD_SERVER()                                                    \
    do {                                                                                   \
        if (!::orvix::testing::ServerPortOpen()) {                                         \
            if (::orvix::testing::InCi()) FAIL() << ::orvix::testing::ServerMissingText(); \
            GTEST_SKIP() << ::orvix::testing::ServerMissingText();                         \
        }                                                                                  \
    } while (0)
std::string ServerMissingText();
bool InCi();

// A fresh embedded database file: a copy of the template, deleted at destruction.
class TempDatabase {
public:
    explicit TempDatabase(const std::string& tag = "db");
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;
    const std::string& Path() const { return path_; }
    // A new connection as SYSDBA (or the given user; embedded: no password is checked).
    std::unique_ptr<db::Database> Connect(const std::string& user = "SYSDBA") const;

private:
    std::string path_;
};

// A fresh database on a server (the run's unless another is given): the template copied to a new
// file, reached as "127.0.0.1/PORT:/path". Dropped at destruction. With a reader login other than
// the template's ("planer"), the database is built from the schema with that login's grants instead.
class ServerDatabase {
public:
    explicit ServerDatabase(const std::string& tag = "srv", const std::string& reader_user = "planer",
                            const ServerInfo& server = Server());
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    const std::string& Path() const { return path_; }  // the file as the server sees it
    const std::string& Name() const { return name_; }  // "127.0.0.1/PORT:" + path
    const ServerInfo& Host() const { return server_; }
    std::unique_ptr<db::Database> Connect(const std::string& user = "SYSDBA", std::string password = {}) const;

private:
    ServerInfo server_;
    std::string path_;
    std::string name_;
};

// A Firebird server of one test, apart from the run's: its own folder, port and password
// (scripts/firebird-private.sh), for tests that stop and start "the server". Started by the
// constructor (which raises std::runtime_error when it does not answer); Stop and Start keep the
// port, the password and the databases. The destructor stops it and removes its folder.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Both wait until the server answers (Start) or is gone (Stop); raise std::runtime_error.
    void Start();
    void Stop();
    // Ends the server at once (SIGKILL), as a crash or a power cut would: its clients' connections
    // break without a goodbye. Start brings it back.
    void Kill();
    const ServerInfo& Info() const { return info_; }
    const std::string& Root() const { return root_; }

private:
    void RunScript(const std::string& action);

    std::string root_;
    ServerInfo info_;
};

// A fresh embedded database for each test.
class EmbeddedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    db::Database& DB() { return *database_; }
    const TempDatabase& File() { return *file_; }

private:
    std::unique_ptr<TempDatabase> file_;
    std::unique_ptr<db::Database> database_;
};

// One embedded database for a whole test suite (derive a suite class from it), with a connection
// of its own for each test. For suites whose tests only read, or clean up after themselves.
class EmbeddedDatabaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    db::Database& DB() { return *database_; }
    static const TempDatabase& File() { return *file_; }

private:
    static TempDatabase* file_;
    std::unique_ptr<db::Database> database_;
};

// A fresh server database for each test; skipped (outside CI) when the server is not running.
class ServerDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    db::Database& DB() { return *database_; }
    const ServerDatabase& File() { return *file_; }

private:
    std::unique_ptr<ServerDatabase> file_;
    std::unique_ptr<db::Database> database_;
};

// Listens for events on a connection and lets a test wait for them; constructed armed (see
// Events::WaitArmed), so that every post after it is counted.
class EventRecorder {
public:
    EventRecorder(db::Database& database, std::vector<std::string> names);
    ~EventRecorder();
    // True once the event has been delivered at least `times` times in all.
    bool WaitFor(const std::string& name, unsigned times = 1,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(kWaitMs));
    unsigned Count(const std::string& name);
    std::map<std::string, unsigned> Counts();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, unsigned> counts_;
    db::Events events_;
};

struct ZwlogRow {
    int id = 0;
    int task_id = 0;
    TDateTime data = 0;
    std::string info;
    std::string infoful;
    int param1 = 0;
    int typlog = 0;
    int run_id = 0;
};
// ZWLOG rows in ID order, all or those of one task.
std::vector<ZwlogRow> ReadZwlog(db::Database& database, std::optional<int> task_id = std::nullopt);

struct TestCall {
    std::string name;
    std::string args;
    std::string user_name;
    int connection_id = 0;
};
// The recorded procedure calls in order, all or those of one procedure.
std::vector<TestCall> ReadTestCalls(db::Database& database, const std::string& name = {});

// Runs one statement in its own committed transaction (test setup).
void ExecSql(db::Database& database, const std::string& sql);
// Reads of a query's first row, each in a committed transaction of its own.
// The first column as an integer, `if_no_row` when there is no row.
int64_t Scalar(db::Database& database, const std::string& sql, int64_t if_no_row = 0);
// The columns as text joined by "|", a null as "<null>"; "<none>" when there is no row.
std::string RowText(db::Database& database, const std::string& sql);
// Runs a seed script statement by statement: a statement ends with ';' at a line's end, and lines
// that start with "--" or are empty are left out.
void ExecSqlScript(db::Database& database, const std::string& script);

// Creates the server login, or sets its password (logins live in the server's security database).
void EnsureServerLogin(const ServerDatabase& database, const std::string& user, const std::string& password);

}  // namespace orvix::testing
