/*
 * Labels a connection in the database and registers it as a session, runs a per-database check on
 * connections, and starts or ends transactions whether or not they are timed ones. InitConnection
 * makes two independent attempts, each in its own transaction, and logs a failure, whereas
 * CheckNewConnection closes the connection and lets the error through. The checks sit in one
 * process-wide map guarded by a mutex. StartTrans, CommitTrans and RollbackTrans test Active()
 * first, so ending an idle transaction does nothing but return false.
 */
#include "service/config/DBSession.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <random>

#include "platform/db/Statement.h"
#include "platform/service/EventLog.h"
#include "platform/service/ServiceHost.h"
#include "service/config/uTransLogManager.h"
#include "service/helpers/FileUtils.h"

namespace orvix {

AnsiString ExecutableVersion() { return GetVersionString(); }

namespace {

AnsiString Left(const AnsiString& text, size_t n) { return text.size() <= n ? text : text.substr(0, n); }

// Strips the directory and the last extension: "/opt/a/worker.x.bin" gives "worker.x". A name
// whose only dot comes first, such as ".worker", is kept whole, since cutting there would leave
// nothing.
AnsiString ExecutableBaseName() {
    std::string path = ExecutablePath();
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

const std::string& ServiceProcessToken() {
    // The static is filled once, on the first call, even when several threads call together, so
    // the whole process shares one token.
    static const std::string token = [] {
        std::random_device random;
        std::string text;
        for (int i = 0; i < 4; ++i) {
            // Eight hex digits and the terminating zero. The padding keeps the token at 32
            // characters: a draw of 0x1f becomes "0000001f".
            char part[9];
            std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
            text += part;
        }
        return text;
    }();
    return token;
}

void InitConnection(db::Database& database, const AnsiString& application_name, const TConfig& config) {
    AnsiString app = application_name.empty() ? ExecutableBaseName() : application_name;
    try {
        // A USER_SESSION variable belongs to the attachment, so the label outlasts this read-only
        // transaction.
        db::Transaction tr(database, db::Transaction::ReadCommitted(true));  // rolls back when left unfinished
        tr.StartTransaction();
        db::Statement q(database, tr,
                        "SELECT RDB$SET_CONTEXT('USER_SESSION', 'ORVIX_WORKER_PROCESS', :TOKEN) FROM RDB$DATABASE");
        q.ParamByName("TOKEN").SetString(ServiceProcessToken());
        q.ExecQuery();
        q.Close();
        tr.Commit();
    } catch (const std::exception&) {
        // The error stops here, so the registration below is still tried without the label.
        LogSwallowed("InitConnection " + app + " (ORVIX_WORKER_PROCESS)");
    }
    try {
        db::Transaction tr(database, db::Transaction::ReadCommitted(false));  // rolls back when left unfinished
        tr.StartTransaction();
        // Bound values: the names come from the host and the configuration.
        db::Statement q(database, tr,
                        "SELECT ORESULT, OMESSAGE FROM SP_INITCONNECTION(:AVERSION, :ACOMPUTER, :AAPPLICATION, 0)");
        // Left cuts the version to 30 characters and both names to 80; an 85-character computer
        // name loses its last 5.
        q.ParamByName("AVERSION").SetString(Left(ExecutableVersion(), 30));
        q.ParamByName("ACOMPUTER").SetString(Left(config.COMPUTERNAME, 80));
        q.ParamByName("AAPPLICATION").SetString(Left(app, 80));
        q.ExecQuery();
        q.Close();
        tr.Commit();
    } catch (const std::exception&) {
        // Registering a session never fails the connection.
        LogSwallowed("InitConnection " + app);
    }
}

namespace {

struct NewConnectionChecks {
    std::mutex mutex;
    // Shared ownership lets a check that is already running outlive its removal from the map.
    std::map<std::string, std::shared_ptr<const NewConnectionCheck>> by_database;
};

NewConnectionChecks& Checks() {
    static NewConnectionChecks* checks = new NewConnectionChecks;  // workers may connect during exit
    return *checks;
}

}  // namespace

void SetNewConnectionCheck(const std::string& database_name, std::shared_ptr<const NewConnectionCheck> check) {
    std::lock_guard lock(Checks().mutex);
    // A null check removes the entry, so a stored pointer is never null and CheckNewConnection can
    // call it untested.
    if (check)
        Checks().by_database[database_name] = std::move(check);
    else
        Checks().by_database.erase(database_name);
}

void RemoveNewConnectionCheck(const std::string& database_name, const NewConnectionCheck* check) {
    std::lock_guard lock(Checks().mutex);
    auto it = Checks().by_database.find(database_name);
    // Compared by address, so an owner whose check has since been replaced cannot remove its
    // successor.
    if (it != Checks().by_database.end() && it->second.get() == check) Checks().by_database.erase(it);
}

void CheckNewConnection(db::Database& connection) {
    std::shared_ptr<const NewConnectionCheck> check;
    {
        std::lock_guard lock(Checks().mutex);
        auto it = Checks().by_database.find(connection.DatabaseName());
        if (it == Checks().by_database.end()) return;
        // The copy lets the check run without the lock: it may itself set or remove checks, and a
        // slow one does not hold up other threads.
        check = it->second;
    }
    try {
        (*check)(connection);
    } catch (...) {
        connection.ForceClose();
        throw;
    }
}

namespace {

// A timed transaction starts, commits and rolls back through its own timed operations, so that
// the transaction log sees them with the caller's description.
void Start(db::Transaction& transaction, const AnsiString& description) {
    if (auto* timed = dynamic_cast<TTimedTransaction*>(&transaction))
        timed->TimedStart(description);
    else
        transaction.StartTransaction();
}

void Commit(db::Transaction& transaction, const AnsiString& description) {
    if (auto* timed = dynamic_cast<TTimedTransaction*>(&transaction))
        timed->TimedCommit(description);
    else
        transaction.Commit();
}

void Rollback(db::Transaction& transaction, const AnsiString& description) {
    if (auto* timed = dynamic_cast<TTimedTransaction*>(&transaction))
        timed->TimedRollback(description);
    else
        transaction.Rollback();
}

}  // namespace

int StartTrans(db::Transaction& transaction, const AnsiString& description, int mode) {
    // An idle transaction is started whatever the mode. With an active one, modes other than 1 and
    // 2 leave it running.
    if (!transaction.Active()) {
        Start(transaction, description);
        return 1;
    }
    if (mode == 1) {
        Commit(transaction, description);
        Start(transaction, description);
    } else if (mode == 2) {
        Rollback(transaction, description);
        Start(transaction, description);
    }
    return 0;
}

bool CommitTrans(db::Transaction& transaction, const AnsiString& description) {
    if (!transaction.Active()) return false;
    Commit(transaction, description);
    return true;
}

bool RollbackTrans(db::Transaction& transaction, const AnsiString& description) {
    if (!transaction.Active()) return false;
    Rollback(transaction, description);
    return true;
}

}  // namespace orvix
