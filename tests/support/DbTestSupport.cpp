#include "tests/support/DbTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tools/orvix-mkdb/MakeDb.h"

namespace orvix::testing {

namespace fs = std::filesystem;

namespace {
// After the last test the client library is shut down, so that its threads have ended before the
// program exits: LeakSanitizer's exit-time check stops every thread and can crash on one that is
// ending at that moment.
class FirebirdClientShutdown : public ::testing::Environment {
public:
    void TearDown() override { db::ShutdownClient(); }
};
[[maybe_unused]] ::testing::Environment* const kClientShutdown =
    ::testing::AddGlobalTestEnvironment(new FirebirdClientShutdown);
}  // namespace

std::string TemplateDatabasePath() { return ORVIX_TEST_TEMPLATE_DB; }
std::string DbPeerPath() { return ORVIX_TEST_DBPEER; }

std::string ScratchDir() {
    static const std::string dir = [] {
        std::string d = "/tmp/orvix-tests-" + std::to_string(getuid());
        std::error_code ec;
        fs::create_directories(d, ec);
        return d;
    }();
    return dir;
}

std::string UniquePath(const std::string& tag, const std::string& extension) {
    static std::atomic<int> counter{0};
    std::string test;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    return ScratchDir() + "/" + tag + "-" + (test.empty() ? "suite" : test.substr(0, 80)) + "-" +
           std::to_string(getpid()) + "-" + std::to_string(counter++) + extension;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

namespace {

// KEY=VALUE lines of an instance.env file; what is missing stays as it was.
void ReadInstanceEnv(const std::string& file, ServerInfo& info) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "ORVIX_TEST_FB_PORT") info.port = std::atoi(value.c_str());
        if (key == "ORVIX_TEST_SYSDBA_PASSWORD") info.sysdba_password = value;
    }
}

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

const ServerInfo& Server() {
    static const ServerInfo info = [] {
        ServerInfo s;
        if (std::string peers = EnvOrEmpty("ORVIX_PEERS_DIR"); !peers.empty())
            ReadInstanceEnv(peers + "/firebird/instance.env", s);
        if (std::string port = EnvOrEmpty("ORVIX_TEST_FB_PORT"); !port.empty()) s.port = std::atoi(port.c_str());
        if (std::string pw = EnvOrEmpty("ORVIX_TEST_SYSDBA_PASSWORD"); !pw.empty()) s.sysdba_password = pw;
        return s;
    }();
    return info;
}

std::string ServerMissingText() {
    if (Server().port == 0)
        return "No test Firebird server: set ORVIX_PEERS_DIR and run scripts/test-peers.sh start "
               "(./test.sh does both)";
    return "The test Firebird server on " + Server().Address() + " does not answer";
}

bool PortOpen(const ServerInfo& server) {
    if (server.port <= 0 || server.port > 65535) return false;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port));
    inet_pton(AF_INET, server.host.c_str(), &addr.sin_addr);
    bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return open;
}

bool ServerPortOpen() { return PortOpen(Server()); }

// ---- TempDatabase ----

TempDatabase::TempDatabase(const std::string& tag) : path_(UniquePath(tag)) {
    fs::copy_file(TemplateDatabasePath(), path_, fs::copy_options::overwrite_existing);
}

TempDatabase::~TempDatabase() {
    std::error_code ec;
    fs::remove(path_, ec);
}

std::unique_ptr<db::Database> TempDatabase::Connect(const std::string& user) const {
    db::DatabaseParams p;
    p.user_name = user;
    p.password = "masterkey";
    auto database = std::make_unique<db::Database>(path_, p);
    database->Connect();
    return database;
}

// ---- ServerDatabase ----

ServerDatabase::ServerDatabase(const std::string& tag, const std::string& reader_user, const ServerInfo& server)
    : server_(server), path_(UniquePath(tag)), name_(server.DatabaseName(path_)) {
    // The private server runs as the user of the tests, so the files need no other owner.
    if (reader_user == "planer") {
        fs::copy_file(TemplateDatabasePath(), path_, fs::copy_options::overwrite_existing);
    } else {
        mkdb::Options options;  // built embedded: quicker than through the server
        options.database = path_;
        options.reader_user = reader_user;
        options.forced_writes = false;
        options.replace = true;
        mkdb::MakeDatabase(options);
    }
}

ServerDatabase::~ServerDatabase() {
    try {
        auto database = Connect();
        database->DropDatabase();
    } catch (const db::EDatabaseError&) {
        // Still attached elsewhere or the server is gone: the file goes anyway.
    }
    std::error_code ec;
    fs::remove(path_, ec);
}

std::unique_ptr<db::Database> ServerDatabase::Connect(const std::string& user, std::string password) const {
    db::DatabaseParams p;
    p.user_name = user;
    p.password = password.empty() ? server_.sysdba_password : std::move(password);
    auto database = std::make_unique<db::Database>(name_, p);
    database->Connect();
    return database;
}

// ---- PrivateServer ----

PrivateServer::PrivateServer() {
    // Under the run's peers folder when there is one, so that scripts/test-peers.sh stop ends an
    // instance a killed test left running.
    std::string peers = EnvOrEmpty("ORVIX_PEERS_DIR");
    std::string parent = peers.empty() ? ScratchDir() : peers + "/firebird-instances";
    fs::create_directories(parent);
    std::string pattern = parent + "/fb-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot make a folder in " + parent);
    root_ = pattern + "/root";
    try {
        Start();
    } catch (...) {
        std::error_code ec;
        fs::remove_all(pattern, ec);
        throw;
    }
}

PrivateServer::~PrivateServer() {
    try {
        Stop();
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
        return;  // a server that may still run keeps its folder
    }
    std::error_code ec;
    fs::remove_all(fs::path(root_).parent_path(), ec);
}

void PrivateServer::RunScript(const std::string& action) {
    std::string output;
    // The script bounds its own waits (a start can take a minute on a loaded machine); this bound
    // only catches a script that hangs.
    int rc = RunProgram({ORVIX_FIREBIRD_PRIVATE_SCRIPT, action, root_}, &output, 600000);
    if (rc != 0)
        throw std::runtime_error("firebird-private.sh " + action + " " + root_ + " failed (" + std::to_string(rc) +
                                 "): " + output);
}

void PrivateServer::Start() {
    RunScript("start");
    ServerInfo info;
    ReadInstanceEnv(root_ + "/instance.env", info);
    if (info.port == 0 || info.sysdba_password.empty())
        throw std::runtime_error("No port or password in " + root_ + "/instance.env");
    info_ = info;
}

void PrivateServer::Stop() { RunScript("stop"); }

void PrivateServer::Kill() { RunScript("kill"); }

// ---- Fixtures ----

void EmbeddedDatabaseTest::SetUp() {
    file_ = std::make_unique<TempDatabase>("emb");
    database_ = file_->Connect();
}

void EmbeddedDatabaseTest::TearDown() {
    database_.reset();
    file_.reset();
}

TempDatabase* EmbeddedDatabaseSuite::file_ = nullptr;

void EmbeddedDatabaseSuite::SetUpTestSuite() { file_ = new TempDatabase("suite"); }

void EmbeddedDatabaseSuite::TearDownTestSuite() {
    delete file_;
    file_ = nullptr;
}

void EmbeddedDatabaseSuite::SetUp() { database_ = file_->Connect(); }

void EmbeddedDatabaseSuite::TearDown() { database_.reset(); }

void ServerDatabaseTest::SetUp() {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    file_ = std::make_unique<ServerDatabase>("srv");
    database_ = file_->Connect();
}

void ServerDatabaseTest::TearDown() {
    database_.reset();
    file_.reset();
}

// ---- EventRecorder ----

EventRecorder::EventRecorder(db::Database& database, std::vector<std::string> names) : events_(database) {
    events_.SetNames(std::move(names));
    events_.SetCallback([this](const std::string& name, unsigned count) {
        std::lock_guard lock(mutex_);
        counts_[name] += count;
        changed_.notify_all();
    });
    events_.RegisterEvents();
    if (!events_.WaitArmed(std::chrono::milliseconds(kWaitMs)))
        throw db::EDatabaseError("Event registration not answered");
}

EventRecorder::~EventRecorder() { events_.UnregisterEvents(); }

bool EventRecorder::WaitFor(const std::string& name, unsigned times, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return counts_[name] >= times; });
}

unsigned EventRecorder::Count(const std::string& name) {
    std::lock_guard lock(mutex_);
    return counts_[name];
}

std::map<std::string, unsigned> EventRecorder::Counts() {
    std::lock_guard lock(mutex_);
    return counts_;
}

// ---- Rows ----

std::vector<ZwlogRow> ReadZwlog(db::Database& database, std::optional<int> task_id) {
    db::Transaction t(database, db::Transaction::ReadCommitted(true));
    t.StartTransaction();
    db::Statement q(database, t,
                    "SELECT ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA FROM ZWLOG" +
                        std::string(task_id ? " WHERE IDZADANIA = :IDZADANIA" : "") + " ORDER BY ID");
    if (task_id) q.ParamByName("IDZADANIA").SetInteger(*task_id);
    std::vector<ZwlogRow> rows;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        ZwlogRow r;
        r.id = q.Fields(0).AsInteger();
        r.task_id = q.Fields(1).AsInteger();
        r.data = q.Fields(2).AsDateTime();
        r.info = q.Fields(3).AsString();
        r.infoful = q.Fields(4).AsString();
        r.param1 = q.Fields(5).AsInteger();
        r.typlog = q.Fields(6).AsInteger();
        r.run_id = q.Fields(7).AsInteger();
        rows.push_back(std::move(r));
    }
    q.Close();
    t.Commit();
    return rows;
}

std::vector<TestCall> ReadTestCalls(db::Database& database, const std::string& name) {
    db::Transaction t(database, db::Transaction::ReadCommitted(true));
    t.StartTransaction();
    db::Statement q(database, t,
                    "SELECT NAME, ARGS, USER_NAME, CONNECTION_ID FROM TEST_CALLS" +
                        std::string(name.empty() ? "" : " WHERE NAME = :NAME") + " ORDER BY ID");
    if (!name.empty()) q.ParamByName("NAME").SetString(name);
    std::vector<TestCall> calls;
    for (q.ExecQuery(); !q.Eof(); q.Next())
        calls.push_back(
            {q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsInteger()});
    q.Close();
    t.Commit();
    return calls;
}

void EnsureServerLogin(const ServerDatabase& database, const std::string& user, const std::string& password) {
    auto admin = database.Connect();
    std::string quoted = "'";
    for (char c : password) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'";
    // Test processes running in parallel update the same security database: retry on a conflict.
    for (int attempt = 0;; ++attempt) {
        try {
            ExecSql(*admin, "CREATE OR ALTER USER " + user + " PASSWORD " + quoted + " USING PLUGIN Srp");
            return;
        } catch (const db::EDatabaseError&) {
            if (attempt >= 20) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * attempt));
        }
    }
}

void ExecSql(db::Database& database, const std::string& sql) {
    db::Transaction t(database);
    t.StartTransaction();
    db::Statement q(database, t, sql);
    q.ExecQuery();
    q.Close();
    t.Commit();
}

int64_t Scalar(db::Database& database, const std::string& sql, int64_t if_no_row) {
    db::Transaction t(database);
    t.StartTransaction();
    const int64_t value = db::ScalarInt64(database, t, sql, if_no_row);
    t.Commit();
    return value;
}

std::string RowText(db::Database& database, const std::string& sql) {
    db::Transaction t(database);
    t.StartTransaction();
    db::Statement q(database, t, sql);
    q.ExecQuery();
    std::string text = q.Eof() ? "<none>" : "";
    for (int i = 0; !q.Eof() && i < q.FieldCount(); ++i)
        text += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
    q.Close();
    t.Commit();
    return text;
}

void ExecSqlScript(db::Database& database, const std::string& script) {
    std::istringstream lines(script);
    std::string line, statement;
    while (std::getline(lines, line)) {
        if (line.rfind("--", 0) == 0 || line.empty()) continue;
        statement += line;
        if (statement.back() == ';') {
            statement.pop_back();
            ExecSql(database, statement);
            statement.clear();
        }
    }
}

}  // namespace orvix::testing
