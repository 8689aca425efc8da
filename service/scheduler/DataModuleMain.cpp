/*
 * Runs the scheduler's side of the database: one main connection for queries and a second one that
 * listens for database events. An incoming event is translated to a thread message and posted to
 * the scheduler thread, so the event thread does no work of its own. Connect checks both
 * connections, rebuilds what is dead, and after a reconnect also purges old log rows and answers a
 * ping. The remaining methods serve recovery: they remove lock rows left by ended runs and list
 * the tasks this server's rows still show in status 1 or 2.
 */
#include "service/scheduler/DataModuleMain.h"

#include <utility>

#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/service/EventLog.h"
#include "platform/service/ServiceHost.h"
#include "service/config/DBSession.h"
#include "service/module/WorkerServices.h"
#include "service/scheduler/MainThread.h"

namespace orvix {

// Two names must match exactly; the other two are prefixes followed by a task id, so
// "RUN_ZWZADANIE_42" gives kWmStartTask with wparam 42 and lparam 1. An unknown name or an id that
// does not parse returns false and leaves message untouched.
bool EventToMessage(const std::string& name, ThreadMessage& message) {
    static constexpr std::string_view kRun = "RUN_ZWZADANIE_";
    static constexpr std::string_view kKill = "KILL_ZWZADANIE_";
    if (name == "ZWHARMONOGRAM") {
        message = {kWmReload, 1, 0};
        return true;
    }
    if (name == "ZWPING") {
        message = {kWmPing, 0, 0};
        return true;
    }
    int32_t id = 0;
    if (name.rfind(kRun, 0) == 0) {
        if (!TryStrToInt(std::string_view(name).substr(kRun.size()), id)) return false;
        // The cast through uint32_t stops a negative id from being sign-extended into the high
        // half of wparam: -1 becomes 0x00000000FFFFFFFF. The high 32 bits therefore stay 0.
        message = {kWmStartTask, static_cast<uintptr_t>(static_cast<uint32_t>(id)), 1};
        return true;
    }
    if (name.rfind(kKill, 0) == 0) {
        if (!TryStrToInt(std::string_view(name).substr(kKill.size()), id)) return false;
        message = {kWmStopTask, static_cast<uintptr_t>(static_cast<uint32_t>(id)), 0};
        return true;
    }
    return false;
}

TdmMain::TdmMain(const TModuleArgs& args) : TdmBase(args), events_(std::make_unique<db::Events>(event_db_)) {
    events_->SetCallback([this](const std::string& name, unsigned) { HarmonogramEEventAlert(name); });
}

// The order matters: the callback captures this and events_ works on event_db_, so the
// registrations go first, then the events object, and the connection last.
TdmMain::~TdmMain() {
    events_->UnregisterEvents(true);
    events_.reset();
    event_db_.ForceClose();
}

// Call before Connect registers the events, since an alert can arrive on the event thread from
// then on and is posted to scheduler_id_. The destructor does not delete the scheduler.
void TdmMain::SetScheduler(ThreadId scheduler_id, ThMainThread* scheduler) {
    scheduler_id_ = scheduler_id;
    scheduler_ = scheduler;
}

void TdmMain::HarmonogramEEventAlert(const std::string& name) {
    // Runs on the event thread: only a message is posted, all work stays on the scheduler.
    ThreadMessage message;
    if (EventToMessage(name, message))
        PostThreadMessage(scheduler_id_, message.message, message.wparam, message.lparam);
}

// Without a scheduler the text is dropped.
void TdmMain::Log(const AnsiString& text, EventType kind) {
    if (scheduler_) scheduler_->Log(text, kind);
}

void TdmMain::WriteConnectionLog(const AnsiString& text, const AnsiString& full_text) {
    ZapiszLog(0, text, full_text, 0, kLogDebug, 0);
}

bool TdmMain::EventConnectionAlive() {
    if (events_->Lost() || !event_db_.Connected()) return false;
    // Read before the test: a failed test force-closes the connection, which drops the
    // registrations with it.
    const bool registered = events_->Registered();
    if (event_db_.TestConnected()) return true;
    // Accumulates rather than assigns: a later check that finds nothing registered must not erase
    // the note that registrations were lost. Connect consumes it.
    events_dropped_ = events_dropped_ || registered;
    return false;
}

// Returns true at once when both connections answer, so the purge, the log rows and the ping reply
// happen only after a reconnect. When only the main connection was lost, the event connection and
// its registrations are left as they are.
bool TdmMain::Connect() {
    const bool main_alive = BazaDanych().Connected() && BazaDanych().TestConnected();
    // The event connection is checked like the main one: lost alone, it would leave the service
    // deaf to every client's request and its registrations failing at each reload.
    const bool events_alive = EventConnectionAlive();
    if (main_alive && events_alive) return true;
    // The main connection comes first because the event connection copies its database name and
    // parameters. On failure events_dropped_ stays set for the next attempt.
    if (!TdmBase::Connect()) return false;
    const bool registered = events_->Registered() || std::exchange(events_dropped_, false);
    if (!events_alive) {
        if (registered) {
            WriteConnectionLog(std::string("Łączenie z bazą danych "_w), std::string("Wyrejestrowanie Eventów"_w));
            // Forced: the connection is dead, so the engine is not asked and nothing can fail.
            events_->UnregisterEvents(true);
        }
        event_db_.ForceClose();
        event_db_.SetDatabaseName(BazaDanych().DatabaseName());
        event_db_.Params() = BazaDanych().Params();
        event_db_.SetSqlDialect(1);
        event_db_.Connect();
        InitConnection(event_db_, "ORVIX SRV - EVENT", Config());
        for (const char* name : {"ZWHARMONOGRAM", "ZWPING"}) {
            bool present = false;
            // The name list can outlive a lost connection, so a name is added only when absent; a
            // reconnect would otherwise list it twice.
            for (const auto& n : events_->Names()) present = present || n == name;
            if (!present) events_->AddName(name);
        }
        events_->RegisterEvents();
        WriteConnectionLog(std::string("Łączenie z bazą danych "_w), std::string("Rejestracja Eventów"_w));
    }
    Log(std::string("Podłączenie do bazy: "_w) + BazaDanych().DatabaseName(), EventType::Success);
    PurgeOldLogs();
    AnsiString full = "Baza danych=" + BazaDanych().DatabaseName() + "\r\nAplikacja=" + ExecutablePath() +
                      "\r\nWersja=" + ExecutableVersion() + "\r\nSerwer=" + Config().COMPUTERNAME +
                      "\r\nService=" + Config().NAME;
    WriteConnectionLog(std::string("Połączono z bazą danych "_w), full);
    PingReply();
    return true;
}

// An unfinished transaction rolls back when it goes out of scope, also on the way to a catch.
void TdmMain::PurgeOldLogs() noexcept {
    // One pass deletes at most 50000 rows, oldest first, and a larger backlog shrinks with each
    // reconnect. Rows with a NULL INFO fail the <> test and stay. Errors are only logged, so the
    // purge cannot make Connect fail.
    try {
        db::Transaction tr(BazaDanych());
        tr.StartTransaction();
        db::Statement q(BazaDanych(), tr,
                        std::string("DELETE FROM ZWLOG WHERE DATA < CURRENT_TIMESTAMP - 365 AND INFO <> "
                                    "'Połączono z bazą danych' ORDER BY DATA ROWS 50000"_w));
        q.ExecQuery();
        tr.Commit();
    } catch (const std::exception&) {
        LogSwallowed("TdmMain.PurgeOldLogs");
    }
}

void TdmMain::PingReply() noexcept {
    try {
        db::Transaction tr(BazaDanych());
        StartTransaction(tr, 0);
        db::Statement q(BazaDanych(), tr, "execute procedure EVENT('ZWPING_REPLY')");
        q.ExecQuery();
        // Firebird delivers an event posted in a transaction only once that transaction commits.
        tr.Commit();
    } catch (const std::exception&) {
        LogSwallowed("TdmMain.PingReply");
    }
}

// The record lock a forcibly ended worker's module held.
bool TdmMain::UsunBlokade(int lock_id) noexcept {
    // The lock's own record is forgotten only after the database delete succeeded; a false result
    // or an exception keeps it.
    try {
        if (!orvix::UsunBlokade(BazaDanych(), lock_id)) return false;
        ForgetLock(Config(), lock_id);
        return true;
    } catch (const std::exception&) {
        LogSwallowed("TdmMain.UsunBlokade(" + std::to_string(lock_id) + ")");
        return false;
    }
}

std::vector<TLockRecord> TdmMain::ReleaseLocksOfDeadRuns(std::string* untrusted) {
    std::vector<TLockRecord> released;
    for (TLockRecord& record : LocksOfDeadRuns(Config(), untrusted)) {
        // Only the row the record was written for: a lock id now on another session's row (a
        // desktop user's), or on another object, is not the dead run's.
        int64_t deleted = 0;
        // Each lock has its own transaction, so a failed delete neither undoes the earlier ones
        // nor stops the later ones.
        try {
            db::Transaction tr(BazaDanych());
            StartTransaction(tr, 0);
            db::Statement q(BazaDanych(), tr,
                            "DELETE FROM BLOKADY WHERE IDBLOKADY = :ID AND TYPOBIEKTU = :TYP AND IDOBIEKTU = :OBIEKT "
                            "AND IDSESJI IS NOT DISTINCT FROM :SESJA");
            q.ParamByName("ID").SetInteger(record.lock_id);
            q.ParamByName("TYP").SetInteger(record.object_type);
            q.ParamByName("OBIEKT").SetInteger(record.object_id);
            // A record without a session must match a row whose IDSESJI is NULL. IS NOT DISTINCT
            // FROM treats two NULLs as equal, where = would match nothing.
            if (record.session)
                q.ParamByName("SESJA").SetInteger(*record.session);
            else
                q.ParamByName("SESJA").SetNull();
            q.ExecQuery();
            deleted = q.RowsAffected();
            tr.Commit();
        } catch (const std::exception&) {
            // A lock that cannot be deleted now keeps its record for the next start.
            LogSwallowed("TdmMain.ReleaseLocksOfDeadRuns(" + std::to_string(record.lock_id) + ")");
            continue;
        }
        // The record is dropped even when no row matched, as there is nothing left to release;
        // only locks really deleted are returned. This must precede the move, which empties the
        // record.
        ForgetLockRecord(record);
        if (deleted > 0) released.push_back(std::move(record));
    }
    return released;
}

std::vector<TdmMain::RunningTask> TdmMain::RunningTasks() {
    db::Transaction tr(BazaDanych(), db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    db::Statement q(BazaDanych(), tr,
                    "SELECT ID, NAZWA, POWIADAMIANIE, OSTATNISTART FROM ZWZADANIA WHERE SERWER = :SERWER AND STATUS "
                    "IN (1, 2) ORDER BY ID");
    q.ParamByName("SERWER").SetString(Config().COMPUTERNAME);
    std::vector<RunningTask> tasks;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        RunningTask task;
        task.task_id = q.FieldByName("ID").AsInteger();
        task.name = q.FieldByName("NAZWA").AsString();
        task.notifications = q.FieldByName("POWIADAMIANIE").AsInteger();
        // A task without a start time gets 0, the value RunStart of a worker also uses for no
        // recorded start.
        task.started = q.FieldByName("OSTATNISTART").IsNull() ? 0 : q.FieldByName("OSTATNISTART").AsDateTime();
        tasks.push_back(std::move(task));
    }
    q.Close();
    tr.Commit();
    return tasks;
}

}  // namespace orvix
