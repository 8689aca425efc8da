// A connection to a Firebird database, the layer's counterpart of IBX's TIBDatabase.
// The name is used as given: a plain path opens the file in-process (embedded engine),
// "host:path" or "inet://host/path" goes through the server. One thread uses a connection
// at a time; only CancelOperation may be called from another thread.
// The name, user name, password and role are the program's Windows-1250 text; the client library
// gets them in UTF-8, so a file name with Polish letters opens whatever the process's locale.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace orvix::db {

class Transaction;
class Statement;
class Events;
namespace detail {
struct RawHandles;
}

// The connection parameters of IBX's Params list ("user_name=...", "password=...", ...).
struct DatabaseParams {
    std::string user_name;
    std::string password;
    std::string lc_ctype = "WIN1250";
    std::string sql_role_name;
    // Seconds a connection through a server may take to be made (a host that accepts and never
    // answers); 0: the client library's own, which waits for ever.
    int connect_timeout = 0;

    // Sets one parameter from an IBX-style line "name=value" (names as IBX writes them, with or
    // without the "isc_dpb_" prefix): user_name, password, lc_ctype, sql_role_name. An unknown
    // name raises EDatabaseError.
    void SetLine(std::string_view line);
    void Set(std::string_view name, std::string value);
    static DatabaseParams FromLines(const std::vector<std::string>& lines);
};

struct CreateOptions {
    int page_size = 8192;
    std::string default_charset = "WIN1250";
    // Synchronous writes: on in production, off for throw-away test databases.
    bool forced_writes = true;
};

class Database {
public:
    Database() = default;
    explicit Database(std::string database_name, DatabaseParams params = {});
    ~Database();  // disconnects; a failing disconnect is force-closed, never raised
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // DBHOST + DBPATH + DBFILE joined exactly as written, as the configuration file gives them.
    static std::string BuildName(std::string_view host, std::string_view path, std::string_view file);
    // True when the name goes through a server ("host:path", "inet://", "\\host\path"), false for a
    // plain local path, which the embedded engine opens. A drive letter ("C:\x") is not a host.
    static bool IsRemoteName(std::string_view database_name);

    void SetDatabaseName(std::string name);
    const std::string& DatabaseName() const { return name_; }
    DatabaseParams& Params() { return params_; }
    const DatabaseParams& Params() const { return params_; }
    // SQL dialect for prepare and execute (1 unless set), and for CreateDatabase.
    int SqlDialect() const { return dialect_; }
    void SetSqlDialect(int dialect) { dialect_ = dialect; }

    // Attaches; raises EDatabaseError (missing file, wrong password, unreachable server ...).
    void Connect();
    // Creates the database with dialect SqlDialect() and options, and leaves it connected.
    void CreateDatabase(const CreateOptions& options = {});
    // Ends every active transaction of this connection with a rollback, frees its statements,
    // cancels its event registrations and detaches. Detach errors are raised (the connection is
    // closed anyway).
    void Disconnect();
    // For a broken connection: like Disconnect, but never raises and asks the server nothing but
    // the detach (transactions and statements are just forgotten). The handle is dropped whatever
    // happens.
    void ForceClose() noexcept;
    // Drops (deletes) the connected database.
    void DropDatabase();

    // A handle is held (IBX's Connected).
    bool Connected() const noexcept { return handle_.load() != 0; }
    // A live round trip to the engine; a connection that fails it is force-closed and gives false.
    bool TestConnected() noexcept;
    // CURRENT_CONNECTION of this attachment (MON$ATTACHMENT_ID), read once per attachment.
    int64_t ConnectionId();
    // Cancels the statement running on this connection (fb_cancel_operation); callable from any
    // thread. The running call then fails with gds::kCancelled. False when nothing could be sent.
    // Over the network (Firebird 3) a cancel that meets a request the owning thread is just
    // sending can leave that request unanswered and the thread waiting for ever; to stop a
    // thread that keeps issuing statements, cancel them from another connection instead
    // (DELETE FROM MON$STATEMENTS).
    bool CancelOperation() noexcept;
    // Breaks the connection's link to the server at once (fb_cancel_abort), so that a call waiting
    // for an answer that never comes fails now; callable from any thread. The connection is then
    // dead: TestConnected fails and the owner connects anew. False when nothing was done.
    bool AbortConnection() noexcept;

private:
    // The raw attachment handle stays inside this layer.
    unsigned int* HandlePtr() { return &raw_handle_; }
    friend struct detail::RawHandles;
    friend class Transaction;
    friend class Statement;
    friend class Events;
    void Register(Transaction* t);
    void Unregister(Transaction* t);
    void Register(Statement* s);
    void Unregister(Statement* s);
    void Register(Events* e);
    void Unregister(Events* e);
    // Ends transactions, statements and event registrations before a detach; errors are swallowed
    // when forced.
    void ReleaseChildren(bool forced);
    void Adopt(Firebird::IAttachment* attachment);
    void Forget() noexcept;

    std::string name_;
    DatabaseParams params_;
    int dialect_ = 1;
    // Attached through the object API (events need it); the C API works on the legacy handle of
    // the same attachment. The API writes through a pointer to the handle, so the plain copy is
    // what it sees; handle_ mirrors it for CancelOperation on other threads.
    Firebird::IAttachment* attachment_ = nullptr;
    unsigned int raw_handle_ = 0;
    std::atomic<unsigned int> handle_{0};
    int64_t connection_id_ = -1;

    std::mutex children_mutex_;
    std::vector<Transaction*> transactions_;
    std::vector<Statement*> statements_;
    std::vector<Events*> events_;
};

// Closes every attachment the process still holds and stops the client library's threads. Called
// once when a program is done with databases, so that nothing of Firebird's still runs while the
// program exits. Waits at most timeout_ms; false when the library reported a failure.
bool ShutdownClient(unsigned timeout_ms = 10000) noexcept;

}  // namespace orvix::db
