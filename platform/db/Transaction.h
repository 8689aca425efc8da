// A transaction on one database, the counterpart of IBX's TIBTransaction. Its parameters are the
// words IBX takes ("read_committed", "rec_version", "nowait", "read", ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix::db {

class Database;
class Statement;
namespace detail {
struct RawHandles;
}

class Transaction {
public:
    // The parameters every short transaction of the service uses: read_committed, rec_version,
    // nowait, plus "read" for read-only work.
    static std::vector<std::string> ReadCommitted(bool read_only = false);

    // Without parameters the transaction is ReadCommitted(false).
    explicit Transaction(Database& database);
    // Words: concurrency, consistency, read_committed, rec_version, no_rec_version, wait, nowait,
    // read, write, no_auto_undo, ignore_limbo, autocommit, lock_timeout=N; an "isc_tpb_" prefix is
    // accepted. An unknown word raises EDatabaseError when the transaction starts.
    Transaction(Database& database, std::vector<std::string> params);
    // An active transaction is rolled back (errors swallowed). Virtual: the service's timed
    // transaction is one, and its helpers tell it apart.
    virtual ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const std::vector<std::string>& Params() const { return params_; }

    void StartTransaction();  // raises when already active
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    bool Active() const noexcept { return raw_handle_ != 0; }
    bool InTransaction() const noexcept { return Active(); }

    // The server's number of the active transaction (CURRENT_TRANSACTION); raises when inactive.
    int64_t TransactionId();

private:
    // The raw transaction handle stays inside this layer.
    unsigned int* HandlePtr() { return &raw_handle_; }
    friend struct detail::RawHandles;
    friend class Database;
    friend class Statement;
    void Register(Statement* s);
    void Unregister(Statement* s);
    void CloseCursors();
    // The connection went away: forget the handle without a call.
    void Invalidate() noexcept;
    std::string BuildTpb() const;

    Database* database_;
    std::vector<std::string> params_;
    unsigned int raw_handle_ = 0;
    std::vector<Statement*> statements_;
};

}  // namespace orvix::db
