#include "tests/support/DbTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tools/orvix-mkdb/MakeDb.h"

extern char** environ;

namespace orvix::testing {

namespace fs = std::filesystem;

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

const ServerInfo& Server() {
    static const ServerInfo info = [] {
        ServerInfo s;
        const char* pw = std::getenv("ORVIX_TEST_SYSDBA_PASSWORD");
        s.sysdba_password = pw && *pw ? pw : "masterkey";
        return s;
    }();
    return info;
}

bool ServerPortOpen() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(Server().port));
    inet_pton(AF_INET, Server().host.c_str(), &addr.sin_addr);
    bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return open;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output, int timeout_ms) {
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[4096];
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipefd[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n <= 0) break;
        if (output) output->append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

namespace {

std::string ServerDir() {
    // The server runs as user firebird: the folder and the files in it must be open to it.
    static const std::string dir = [] {
        std::string d = "/tmp/orvix-tests-server";
        std::error_code ec;
        fs::create_directories(d, ec);
        chmod(d.c_str(), 01777);
        return d;
    }();
    return dir;
}

}  // namespace

ServerDatabase::ServerDatabase(const std::string& tag, const std::string& reader_user) {
    std::string file = fs::path(UniquePath(tag)).filename().string();
    path_ = ServerDir() + "/" + file;
    name_ = Server().host + ":" + path_;
    if (reader_user == "planer") {
        fs::copy_file(TemplateDatabasePath(), path_, fs::copy_options::overwrite_existing);
    } else {
        // Built embedded (quicker than through the server), then handed to the server.
        std::string local = UniquePath(tag + "-build");
        mkdb::Options options;
        options.database = local;
        options.reader_user = reader_user;
        options.forced_writes = false;
        options.replace = true;
        mkdb::MakeDatabase(options);
        fs::copy_file(local, path_, fs::copy_options::overwrite_existing);
        fs::remove(local);
    }
    chmod(path_.c_str(), 0666);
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
    p.password = password.empty() ? Server().sysdba_password : std::move(password);
    auto database = std::make_unique<db::Database>(name_, p);
    database->Connect();
    return database;
}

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
    if (!events_.WaitArmed(std::chrono::seconds(10))) throw db::EDatabaseError("Event registration not answered");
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
        calls.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                         q.Fields(3).AsInteger()});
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

}  // namespace orvix::testing
