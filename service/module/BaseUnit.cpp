/*
 * Gives a task module its database link, its parameters and the writes that record a run: log
 * rows, task state, progress, events and messages. Connect opens the link, and BindParameters then
 * needs it to read the database numbers. Writes that open a WriteBound share one watchdog, which
 * breaks a link that keeps them waiting too long. Log and state writes first ask RunTakesEnd
 * whether the run is still theirs to write, and on a lock conflict RunRowBusy decides about
 * another try. Failures of these writes are thrown on with more text, while progress and ScalarSQL
 * swallow theirs.
 */
#include "service/module/BaseUnit.h"

#include <cstring>
#include <thread>
#include <typeinfo>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "service/config/DBSession.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "service/config/StaleSQLU.h"
#include "service/helpers/DebugLog.h"
#include "service/module/DbWatchdog.h"
#include "service/module/TaskReport.h"
#include "service/module/WorkerThread.h"

namespace orvix {

namespace {

AnsiString Left(const AnsiString& text, size_t n) { return text.size() <= n ? text : text.substr(0, n); }

// A column as the database component's variant: scaled numbers as doubles, dates as dates,
// texts and blobs as texts.
Variant FieldAsVariant(const db::Field& field) {
    // Null is answered before the type is looked at, so it stays distinct from zero and from an
    // empty text.
    if (field.IsNull()) return Variant::Null();
    switch (field.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
            // The server keeps a scaled number as an integer: 12.50 in a NUMERIC(9,2) column is
            // 1250 with scale -2. A nonzero scale therefore goes out as a double, which keeps the
            // fraction.
            return field.SqlScale() == 0 ? Variant(field.AsInteger()) : Variant(field.AsDouble());
        case db::sqltype::kInt64:
            return field.SqlScale() == 0 ? Variant(field.AsInt64()) : Variant(field.AsDouble());
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return Variant(field.AsDouble());
        case db::sqltype::kTimestamp:
        case db::sqltype::kDate:
        case db::sqltype::kTime:
            return Variant::FromDateTime(field.AsDateTime());
        case db::sqltype::kBoolean:
            return Variant(field.AsBoolean());
        default:
            return Variant(field.AsString());
    }
}

}  // namespace

bool IsPlainIdentifier(const AnsiString& name) { return IsSqlIdentifier(name); }

TdmBase::TdmBase(const TModuleArgs& args) : worker_(args.worker) {
    clock_ = args.clock ? args.clock : DefaultClock();
    // A failure in the setup is logged and not thrown, so the object can exist without parametry_;
    // BindParameters and AdminGroup test the pointer for that reason. The worker and the clock are
    // set before this block, since Log needs the worker.
    try {
        config_ = args.config;
        // -1 means not read yet; BindParameters replaces it and binds nothing while it is
        // negative.
        baza_typ_ = -1;
        parameters_bound_ = false;
        debug_ = FileExistsIn(config_.DIR, "debug.txt");
        notifications_ = args.notifications;
        tables_ = args.tables;
        database_.SetDatabaseName(DatabaseName(config_));
        SetConnectionParams();
        parametry_ = std::make_unique<TParametry>(ParametryDefinitions());
        parametry_->SetSelectSQL(std::string(TParametry::kServiceSelectSQL));
        parametry_->SetRegistryPrefix(std::string(TParametry::kServiceRegistryPrefix));
        connection_id_ = -1;
    } catch (const std::exception& e) {
        Log("Create \r\n" + ExceptionText(e), EventType::Error);
    }
}

TdmBase::~TdmBase() {
    // The marker file is looked for again here, while debug_ keeps what the constructor found, so
    // this trace can be switched on during the module's life.
    bool trace = DebugMarker();
    std::string trace_file = InDir(config_.DIR, "debug_service.log");
    try {
        if (trace) AppendDebugLine(trace_file, "Destroy 1");
        // The parameters may have been bound to database_, so they are released before the link is
        // closed.
        parametry_.reset();
        if (trace) AppendDebugLine(trace_file, "Destroy 2");
        Disconnect();
        if (trace) AppendDebugLine(trace_file, "Destroy 3");
    } catch (const std::exception& e) {
        if (trace) AppendDebugLine(trace_file, "Destroy 5" + ExceptionClassName(e) + " " + ExceptionText(e));
        LogSwallowed("TdmBase.Destroy");
    }
    if (trace) AppendDebugLine(trace_file, "Destroy 4");
}

void TdmBase::SetConnectionParams() {
    db::DatabaseParams& params = database_.Params();
    params.user_name = config_.DBUSER;
    params.password = config_.DBPASSWORD;
    params.lc_ctype = "WIN1250";
    // A module without a worker leaves the connect timeout as it stands.
    if (worker_) params.connect_timeout = config_.DBTIMEOUT;
    // In dialect 1 a DATE holds the time of day too and double quotes enclose strings, so SQL
    // written for dialect 3 can mean something else on this connection.
    database_.SetSqlDialect(1);
}

AnsiString TdmBase::SessionName() const { return "ORVIX SRV - TASK"; }

int TdmBase::TaskId() const { return worker_ ? worker_->IdZadania() : 0; }

bool TdmBase::Connect() {
    WriteBound bound(*this);
    // An open link that passes the test is kept as it is. In any other case the parameters and the
    // name are set again from config_ before the new connect.
    if (database_.Connected() && database_.TestConnected()) return true;
    SetConnectionParams();
    database_.SetDatabaseName(DatabaseName(config_));
    database_.Connect();
    // The cached number belonged to the previous connection; ConnectionId reads the new one when
    // it is next asked.
    connection_id_ = -1;
    InitConnection(database_, SessionName(), config_);
    CheckNewConnection(database_);
    return database_.TestConnected();
}

// Bounds may nest, and the outermost one alone arms the watchdog: with one inside another the
// depth goes 1, 2, 1, 0, so the inner one neither restarts the time nor ends it early.
TdmBase::WriteBound::WriteBound(TdmBase& module) : module_(module) {
    // The scheduler bounds its own module's waits pass by pass.
    if (!module_.worker_ || module_.write_bound_depth_++ > 0) return;
    // Made at the first bounded write and kept for later ones. The callback holds the address of
    // database_, so the watchdog must not outlive the module.
    if (!module_.write_watchdog_)
        // The link is broken: a statement waiting for an answer fails at once, and the server, once
        // it hears of it, ends the statement and rolls its transaction back.
        module_.write_watchdog_ = std::make_unique<DbWatchdog>(std::chrono::seconds(module_.config_.DBTIMEOUT),
                                                               [database = &module_.database_] {
                                                                   // The cancel is tried first and its answer dropped;
                                                                   // what the watchdog gets back is the outcome of
                                                                   // breaking the link.
                                                                   database->CancelOperation();
                                                                   return database->AbortConnection();
                                                               });
    module_.write_watchdog_->TakeFired();  // what an earlier write met is told by that write alone
    module_.write_watchdog_->Arm();
}

TdmBase::WriteBound::~WriteBound() {
    // Mirrors the constructor: without a worker the depth was never raised, so it must not be
    // lowered here either.
    if (!module_.worker_ || --module_.write_bound_depth_ > 0) return;
    module_.write_watchdog_->Disarm();
}

// Tells whether the bound ran out during the latest bounded write, and false when none has run
// yet. Ask before the next WriteBound opens, because its constructor takes the mark away.
bool TdmBase::WriteBoundPassed() { return write_watchdog_ && write_watchdog_->TakeFired(); }

bool TdmBase::LinkAlive() {
    // The test itself may wait on a dead link, so it runs under the same bound as a write.
    WriteBound bound(*this);
    return database_.Connected() && database_.TestConnected();
}

void TdmBase::Disconnect() noexcept {
    try {
        if (database_.Connected()) database_.Disconnect();
    } catch (const std::exception&) {
        LogSwallowed("TdmBase.Disconnect");
        database_.ForceClose();  // a broken connection: the handle goes anyway
    }
}

void TdmBase::ForceClose() noexcept { database_.ForceClose(); }

bool TdmBase::CancelOperation() noexcept { return database_.CancelOperation(); }

// Runs the derived module's DoWork. A stop replaces a success or a warning, while another result
// keeps its own cause; an exception from DoWork goes straight to the caller.
int TdmBase::Work() {
    const int result = DoWork();
    // A stop that came while the module's last wait ran (a script's last Sleep, a statement) ends
    // that wait as if its work were done; the run is stopped or past its limit all the same.
    if (worker_ && worker_->IsTerminating() && (result == kResultSuccess || result == kResultWarning))
        return worker_->StopResult();
    return result;
}

int TdmBase::ExecuteScript(const AnsiString&) {
    // typeid(*this) gives the class of the actual object, so the message names the module that has
    // no ExecuteScript of its own.
    throw Exception(std::string(typeid(*this).name()) + ".ExecuteScript: Abstract error");
}

void TdmBase::Log(const AnsiString& text, EventType kind) {
    if (worker_) worker_->Log(text, kind);
}

AnsiString TdmBase::DebugFileName() const {
    // The thread number in the name gives each running thread its own file, so the lines of tasks
    // working side by side do not mix.
    return "debug_" + std::to_string(worker_ ? worker_->ThreadIdNumber() : CurrentThreadId()) + ".log";
}

void TdmBase::Debug(const AnsiString& text) {
    if (debug_) AppendDebugLine(InDir(config_.DIR, DebugFileName()), text);
}

bool TdmBase::DebugMarker() const { return FileExistsIn(config_.DIR, "debug.txt"); }

AnsiString TdmBase::SystemErrorText(int code) {
    char buf[256];
    // This is the GNU strerror_r: it returns the text and may leave buf untouched, so the returned
    // pointer is what has to be read.
    const char* msg = strerror_r(code, buf, sizeof buf);
    return "[" + std::to_string(code) + "] " + Trim(msg ? msg : "");
}

// The mode says what to do with a transaction already open: 1 commits it, 2 rolls it back, and any
// other value leaves it alone and returns false, with nothing new started.
bool TdmBase::StartTransaction(db::Transaction& transaction, int mode) {
    if (transaction.Active()) {
        if (mode == 1)
            transaction.Commit();
        else if (mode == 2)
            transaction.Rollback();
        else
            return false;
    }
    transaction.StartTransaction();
    return true;
}

// False means there was no open transaction; a commit that fails throws.
bool TdmBase::CommitTransaction(db::Transaction& transaction) {
    if (!transaction.Active()) return false;
    transaction.Commit();
    return true;
}

// The test for an open transaction lets the catch blocks call this whatever step failed, even when
// the start itself did.
bool TdmBase::RollbackTransaction(db::Transaction& transaction) {
    if (!transaction.Active()) return false;
    transaction.Rollback();
    return true;
}

void TdmBase::BindParameters() {
    db::Transaction tr(database_, db::Transaction::ReadCommitted(true));
    tr.StartTransaction();
    // A step of 0 reads a generator without moving it, and RDB$DATABASE has exactly one row, so
    // the query yields one pair of numbers.
    db::Statement q(database_, tr, "SELECT GEN_ID(BAZA_NR, 0), GEN_ID(BAZA_TYP, 0) FROM RDB$DATABASE");
    q.ExecQuery();
    if (!q.Eof()) {
        baza_nr_ = static_cast<int>(q.Fields(0).AsInt64());
        baza_typ_ = static_cast<int>(q.Fields(1).AsInt64());
    }
    q.Close();
    tr.Commit();
    // The numbers are read at each call but the binding is done once. A negative number, or a
    // constructor that failed before making parametry_, leaves the parameters unbound.
    if (baza_nr_ >= 0 && baza_typ_ >= 0 && !parameters_bound_ && parametry_) {
        parametry_->BindService(database_, baza_nr_);
        parametry_->SetContextValue("IDOPERATORADOD", -1);
        parametry_->SetContextValue("IDOPERATORAMOD", -1);
        // Set last, so that a binding that throws is tried again at the next call.
        parameters_bound_ = true;
    }
}

int TdmBase::AdminGroup() {
    // Without bound parameters there is no value to ask for, and -1 stands for no group.
    if (!parameters_bound_ || !parametry_) return -1;
    return parametry_->GetValue("C_KNF_GRUPA_ADMIN").AsInteger();
}

// Writes one log row and its event in a single transaction, so a failure takes back both. False
// means that RunTakesEnd refused, with the reason in run_refusal_; errors are thrown, wrapped once
// by the inner handler and once more by the outer.
bool TdmBase::ZapiszLog(int task_id, const AnsiString& text, const AnsiString& full_text, int param, int kind,
                        int run_id, TDateTime at, const TRunEnd& run) {
    Debug("TdmBase.ZapiszLog 0");
    WriteBound bound(*this);
    // Taken before the loop, so all tries together share one span of patience.
    const auto since = std::chrono::steady_clock::now();
    try {
        for (;;) {
            db::Transaction tr(database_);
            StartTransaction(tr, 2);
            Debug("TdmBase.ZapiszLog 1");
            try {
                // With a guard set, the row lock taken in this check lasts until the commit below,
                // so no other transaction can change the task between the check and the insert.
                if (!RunTakesEnd(tr, task_id, run)) {
                    tr.Rollback();
                    return false;
                }
                // Generators stand outside transactions: a try that is rolled back leaves a gap in
                // the numbers, and the next try takes a new one.
                int64_t id = GEN_ID("ZWLOG_ID", 1, &tr);
                db::Statement q(
                    database_, tr,
                    "insert into ZWLOG\n(ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA)\n"
                    "values\n(:ID, :IDZADANIA, :DATA, :INFO, :INFOFUL, :PARAM1, :TYPLOG, \n:IDURUCHOMIENIA)");
                q.ParamByName("ID").SetInt64(id);
                q.ParamByName("IDZADANIA").SetInteger(task_id);
                // A time of zero or less stands for the present moment.
                q.ParamByName("DATA").SetDateTime(at > 0 ? at : clock_->Now());
                // INFO gets the first 250 characters; the longer text has its own column and is
                // not cut here.
                q.ParamByName("INFO").SetString(Left(text, 250));
                q.ParamByName("INFOFUL").SetString(full_text);
                q.ParamByName("PARAM1").SetInteger(param);
                q.ParamByName("TYPLOG").SetInteger(kind);
                q.ParamByName("IDURUCHOMIENIA").SetInteger(run_id);
                Debug("TdmBase.ZapiszLog 2");
                q.ExecQuery();
                Debug("TdmBase.ZapiszLog 3");
                db::Statement ev(database_, tr, "execute procedure EVENT('ZWLOG')");
                ev.ExecQuery();
                Debug("TdmBase.ZapiszLog 4");
                tr.Commit();
                Debug("TdmBase.ZapiszLog 5");
                return true;
            } catch (const std::exception& e) {
                Debug("TdmBase.ZapiszLog 6 \r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
                // The rollback comes before the wait in RunRowBusy, so this side holds no lock
                // while it sleeps. The next pass starts a fresh transaction, which sees what the
                // other one committed.
                RollbackTransaction(tr);
                if (RunRowBusy(e, run, since)) continue;
                throw Exception("ZapiszLog 1\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
            }
        }
    } catch (const std::exception& e) {
        Debug("TdmBase.ZapiszLog 7 \r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
        throw Exception("ZapiszLog 2\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
    }
}

// Builds the UPDATE from the kind: 0 stores the end time and no message, 1 the start time with a
// message, and the rest a message. Kind 3, for example, sets OSTATNIKOMUNIKAT, STATUS = 3 and
// POSTEP = 100. False means the run was refused, as in ZapiszLog.
bool TdmBase::UaktualnijWykonanieZadania(int kind, int task_id, const AnsiString& text, TDateTime at,
                                         const TRunEnd& run) {
    // Declared outside the loop so that both handlers can name the step reached: 4 in the message
    // means that the event call failed, after the UPDATE had run.
    int step = 0;
    WriteBound bound(*this);
    const auto since = std::chrono::steady_clock::now();
    try {
        for (;;) {
            db::Transaction tr(database_);
            try {
                step = 1;
                StartTransaction(tr, 2);
                if (!RunTakesEnd(tr, task_id, run)) {
                    tr.Rollback();
                    return false;
                }
                std::string sql = "UPDATE ZWZADANIA SET\n";
                bool message = kind != 0;
                if (kind == 0) sql += "OSTATNIKONIEC = :OSTATNIKONIEC,\n";
                if (message) sql += "OSTATNIKOMUNIKAT = :OSTATNIKOMUNIKAT,\n";
                if (kind == 1) sql += "OSTATNISTART = :OSTATNISTART,\n";
                int status = -1;
                // Kinds 0, 5 and 6 all end in status 0. RunTakesEnd relies on 1 and 2 being the
                // states of a run not yet closed, so a new kind has to fit that reading.
                switch (kind) {
                    case 0:
                        status = 0;
                        break;
                    case 1:
                        status = 1;
                        break;
                    case 2:
                        status = 2;
                        break;
                    case 3:
                        status = 3;
                        break;
                    case 5:
                    case 6:
                        status = 0;
                        break;
                    default:
                        break;  // 4 keeps the state
                }
                if (status >= 0) sql += "STATUS = " + std::to_string(status) + ",\n";
                // POSTEP is set for every kind and comes last, which lets each optional piece
                // before it end with a comma.
                sql += kind == 3 ? "POSTEP = 100\n" : "POSTEP = 0\n";
                sql += "WHERE ID = :OLD_ID";
                db::Statement q(database_, tr, sql);
                TDateTime now = at > 0 ? at : clock_->Now();
                // The conditions here must match those that built the text, since a parameter can
                // be set only if its name is in the SQL.
                if (kind == 0) q.ParamByName("OSTATNIKONIEC").SetDateTime(now);
                if (message) q.ParamByName("OSTATNIKOMUNIKAT").SetString(Left(text, 250));
                if (kind == 1) q.ParamByName("OSTATNISTART").SetDateTime(now);
                q.ParamByName("OLD_ID").SetInteger(task_id);
                step = 2;
                q.ExecQuery();
                step = 3;
                db::Statement ev(database_, tr, "execute procedure EVENT('ZWZADANIE')");
                step = 4;
                ev.ExecQuery();
                step = 5;
                tr.Commit();
                return true;
            } catch (const std::exception& e) {
                RollbackTransaction(tr);
                if (RunRowBusy(e, run, since)) continue;
                throw Exception("UaktualnijWykonanieZadania 1 (Krok=" + std::to_string(step) + ")\r\n" +
                                ExceptionClassName(e) + "\r\n" + ExceptionText(e));
            }
        }
    } catch (const std::exception& e) {
        throw Exception("UaktualnijWykonanieZadania 2 (Krok=" + std::to_string(step) + ")\r\n" + ExceptionClassName(e) +
                        "\r\n" + ExceptionText(e));
    }
}

namespace {

// The rows that close a run, as the service writes them: the worker's result (each result's name,
// the refused configuration), a system error, a kill's closing row and the close of a run a dead
// process left.
const std::string& ClosingRowTest() {
    // Built once, at the first call. Each text is matched as the beginning of INFO, so a changed
    // wording of a closing row must be changed here too. The texts go into the SQL between
    // apostrophes as they are and must not contain one.
    static const std::string test = [] {
        const std::string_view texts[] = {"Zakończono "_w,
                                          "Zatrzymanie zadania lub usługi"_w,
                                          "Przekroczono czas oczekiwania"_w,
                                          "Nieprawidlowa konfiguracja zadania "_w,
                                          "Wyjątek systemowy"_w,
                                          "Zakończenie pracy zadania"_w,
                                          "Przerwanie pracy zadania"_w};
        std::string sql;
        for (std::string_view text : texts)
            sql += (sql.empty() ? "" : " OR ") + ("INFO STARTING WITH '" + std::string(text) + "'");
        return sql;
    }();
    return test;
}

}  // namespace

// Decides inside the caller's transaction whether the run that began at run.started may still
// write. It refuses when the task row is gone, when the task was started again or, under the
// stricter guard, when the run is already closed; run_refusal_ then holds the reason. Without a
// guard or a start time nothing is checked.
bool TdmBase::RunTakesEnd(db::Transaction& tr, int task_id, const TRunEnd& run) {
    run_refusal_.clear();
    if (run.guard == RunGuard::kNone || run.started <= 0) return true;
    int status = -1;
    AnsiString message;
    bool same_run = false;
    {
        // WITH LOCK holds the task row until the caller's transaction ends. A conflict over it
        // comes out as a database error, which the caller's handler hands to RunRowBusy.
        db::Statement q(database_, tr,
                        "SELECT STATUS, OSTATNIKOMUNIKAT, OSTATNISTART FROM ZWZADANIA WHERE ID = :ID WITH LOCK");
        q.ParamByName("ID").SetInteger(task_id);
        q.ExecQuery();
        if (q.Eof()) {
            run_refusal_ = std::string("zadania nie ma już w bazie danych"_w);
            return false;
        }
        // A null state becomes -1, which the stricter guard below refuses like any state other
        // than 1 and 2.
        status = q.Fields(0).IsNull() ? -1 : q.Fields(0).AsInteger();
        message = q.Fields(1).AsString();
        // The start time identifies the run. Both stamps are compared as whole milliseconds,
        // because a time that has been through the database need not match to the last digit.
        same_run = !q.Fields(2).IsNull() && DateTimeToMSecs(q.Fields(2).AsDateTime()) == DateTimeToMSecs(run.started);
        if (!same_run)
            run_refusal_ = std::string("zadanie uruchomiono później ponownie ("_w) +
                           (q.Fields(2).IsNull() ? std::string("bez czasu uruchomienia")
                                                 : FormatStamp(q.Fields(2).AsDateTime(), '.')) +
                           ")";
        q.Close();
    }
    if (!same_run) return false;
    // This guard asks no more than that the task was not started again; the state and the log are
    // left out.
    if (run.guard == RunGuard::kSameRun) return true;
    if (status != 1 && status != 2) {
        run_refusal_ = "stan zadania: " + Trim(message);
        return false;
    }
    // The state alone does not settle it: the log row and the task state are written in separate
    // transactions, so a closing row can exist while the state is still 1 or 2. Rows up to the
    // start time belong to earlier runs and are left out.
    db::Statement closing(
        database_, tr,
        "SELECT FIRST 1 INFO FROM ZWLOG WHERE IDZADANIA = :ID AND DATA > :STARTED AND (" + ClosingRowTest() + ")");
    closing.ParamByName("ID").SetInteger(task_id);
    closing.ParamByName("STARTED").SetDateTime(run.started);
    closing.ExecQuery();
    const bool closed = !closing.Eof();
    if (closed)
        run_refusal_ =
            std::string("w dzienniku zadania jest już jego zakończenie: "_w) + Trim(closing.Fields(0).AsString());
    closing.Close();
    return !closed;
}

// Tells the caller to try again after a lock conflict, an update conflict or a deadlock. It needs
// the original exception: once wrapped in a plain Exception the error codes are gone, so it must
// be asked before the rethrow.
bool TdmBase::RunRowBusy(const std::exception& e, const TRunEnd& run, std::chrono::steady_clock::time_point since) {
    if (run.guard == RunGuard::kNone) return false;
    const auto* error = dynamic_cast<const db::EDatabaseError*>(&e);
    if (!error || !(error->HasGdsCode(db::gds::kLockConflict) || error->HasGdsCode(db::gds::kUpdateConflict) ||
                    error->HasGdsCode(db::gds::kDeadlock)))
        return false;
    // Within half the bound on a write: the other's transaction is one short write as well.
    const auto patience = std::chrono::milliseconds(std::min(10000, config_.DBTIMEOUT * 500));
    // DBTIMEOUT counts seconds: 10 gives a patience of 5000 ms, while 30 would give 15000 and is
    // held at 10000.
    if (std::chrono::steady_clock::now() - since >= patience) return false;
    // A short pause keeps the retries from spinning while the other transaction finishes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

// Posts each name of a comma-separated list within one transaction, so a failure at one name takes
// back the earlier ones too.
void TdmBase::WyslijZdarzenia(const AnsiString& names_in) {
    WriteBound bound(*this);
    AnsiString names = Left(names_in, 255);
    db::Transaction tr(database_);
    try {
        StartTransaction(tr, 2);
        db::Statement q(database_, tr, "EXECUTE PROCEDURE EVENT(:NAZWA)");
        size_t pos = 0;
        // For "A,,B" the position goes 0, 2, 3, 5: the empty middle name is skipped and the last
        // is taken without a comma after it. At 5 the position is past the size of 4 and the loop
        // ends.
        while (pos <= names.size()) {
            size_t comma = names.find(',', pos);
            if (comma == std::string::npos) comma = names.size();
            AnsiString name = Trim(names.substr(pos, comma - pos));
            if (!name.empty()) {
                q.ParamByName("NAZWA").SetString(name);
                q.ExecQuery();
                // The same statement runs again for the next name, so it is closed between runs.
                q.Close();
            }
            pos = comma + 1;
        }
        tr.Commit();
    } catch (const std::exception& e) {
        RollbackTransaction(tr);
        throw Exception("ZapiszLog\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
    }
}

void TdmBase::UtworzWiadomosc(int group, int object_id, int priority, const AnsiString& subject,
                              const AnsiString& body) {
    WriteBound bound(*this);
    try {
        db::Transaction tr(database_);
        try {
            StartTransaction(tr, 2);
            // Read once, so the time in the text and the activation time are the same moment.
            TDateTime now = clock_->Now();
            // Pieces with Polish letters carry the _w suffix, which gives them in Windows-1250,
            // the character set of the connection; a new piece with such letters needs it too.
            AnsiString text = "Baza danych: " + database_.DatabaseName() + "\r\n" + std::string("Czas błędu: "_w) +
                              DefaultDateTimeText(now) + "\r\n" +
                              "Typ bazy: " + (baza_typ_ == 0 ? std::string("główna"_w) : std::string("replikowana")) +
                              "\r\n" + "Stacja: " + config_.COMPUTERNAME + "\r\n" + std::string(35, '_') + "\r\n" +
                              body;
            db::Statement q(database_, tr,
                            "EXECUTE PROCEDURE SP_DODAJWIADOMOSC(:AIDOPERATORA, :AIDTYPU, :AIDADRESATA, :AIDGRUPY, "
                            ":APRIORYTET, :ADATAAKTYWACJI, :AIDOBIEKTU, :ATEMAT, :ATRESC, :AIDTABELI, :AIDRODZAJU)");
            q.ParamByName("AIDOPERATORA").SetInteger(-1);
            q.ParamByName("AIDTYPU").SetInteger(1);
            q.ParamByName("AIDADRESATA").SetInteger(-1);
            q.ParamByName("AIDGRUPY").SetInteger(group);
            q.ParamByName("APRIORYTET").SetInteger(priority);
            q.ParamByName("ADATAAKTYWACJI").SetDateTime(now);
            q.ParamByName("AIDOBIEKTU").SetInteger(object_id);
            q.ParamByName("AIDTABELI").SetInteger(-1);
            q.ParamByName("AIDRODZAJU").SetInteger(0);
            q.ParamByName("ATEMAT").SetString(subject);
            q.ParamByName("ATRESC").SetString(text);
            q.ExecQuery();
            tr.Commit();
        } catch (const std::exception& e) {
            RollbackTransaction(tr);
            throw Exception("UtworzWiadomosc 1\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
        }
    } catch (const std::exception& e) {
        throw Exception("UtworzWiadomosc 2\r\n" + ExceptionClassName(e) + "\r\n" + ExceptionText(e));
    }
}

// Progress moves only upwards and, unless forced, is written at most once a second. After 40 is
// written, 35 and 40 are ignored even when forced, and 41 is ignored after 300 ms but written
// after 1000.
void TdmBase::UstawPostep(int percent, bool force) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (percent <= last_progress_) return;
    uint64_t tick = clock_->TickCount();
    if (!force && last_progress_tick_ != 0 && tick - last_progress_tick_ < 1000) return;
    // Remembered before the write, so a failed write is not repeated for the same percentage and
    // still counts for the one-second pause.
    last_progress_ = percent;
    last_progress_tick_ = tick;
    WriteBound bound(*this);
    try {
        db::Transaction tr(database_);  // rolls back when left unfinished
        StartTransaction(tr, 0);
        db::Statement q(database_, tr,
                        "EXECUTE PROCEDURE SP_ZWZADANIA_POSTEP(:AID, :APOSTEP, :AAUTONOMOUSTRANS, :AEVENT)");
        q.ParamByName("AID").SetInteger(TaskId());
        q.ParamByName("APOSTEP").SetInteger(percent);
        q.ParamByName("AAUTONOMOUSTRANS").SetInteger(0);
        q.ParamByName("AEVENT").SetInteger(1);
        q.ExecQuery();
        tr.Commit();
    } catch (const std::exception&) {
        // Progress is only information for the viewer, so a failed write is logged and the task
        // goes on.
        LogSwallowed("TdmBase.UstawPostep(" + std::to_string(percent) + ")");
    }
}

// Reads the first row as an array with one element for each column. Without a row it returns false
// and leaves values as they were.
bool TdmBase::GetValues(const AnsiString& sql, Variant& values, db::Transaction* transaction) {
    if (Trim(sql).empty()) throw Exception("TDM.GetValues: pusty SQL");
    auto read = [&](db::Transaction& tr) {
        db::Statement q(database_, tr, sql);
        q.ExecQuery();
        if (q.Eof()) return false;
        std::vector<Variant> row;
        row.reserve(static_cast<size_t>(q.FieldCount()));
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(FieldAsVariant(q.Fields(i)));
        q.Close();
        values = Variant::ArrayOf(std::move(row));
        return true;
    };
    // A transaction passed in stays open and remains the caller's to end; otherwise the read gets
    // one of its own.
    if (transaction) return read(*transaction);
    return IBInTransaction(&database_, true, read);
}

int64_t TdmBase::GEN_ID(int object_type, int64_t step, db::Transaction* transaction) {
    return GEN_ID(GetDBInfoByIndex(object_type).GEN, step, transaction);
}

int64_t TdmBase::GEN_ID(const AnsiString& generator, int64_t step, db::Transaction* transaction) {
    if (Trim(generator).empty()) throw Exception("TdmBase.GEN_ID: pusta nazwa generatora");
    AnsiString name = Trim(generator);
    // A generator's name cannot be passed as a query parameter and has to be joined into the SQL,
    // so anything but a plain identifier is refused first.
    if (!IsPlainIdentifier(name))
        throw Exception(std::string("TdmBase.GEN_ID: nieprawidłowa nazwa generatora \""_w) + name + "\"");
    std::string sql = "SELECT GEN_ID(" + name + ", " + std::to_string(step) + ") FROM RDB$DATABASE";
    if (transaction) return db::ScalarInt64(database_, *transaction, sql, 0);
    // Step 0 only reads the generator, so it gets the same kind of transaction as the other pure
    // reads here; any other step moves it.
    db::Transaction tr(database_, db::Transaction::ReadCommitted(step == 0));
    tr.StartTransaction();
    try {
        int64_t value = db::ScalarInt64(database_, tr, sql, 0);
        tr.Commit();
        return value;
    } catch (...) {
        RollbackTransaction(tr);
        throw;
    }
}

// Returns if_none after an error as well, so a caller cannot tell a failed query from one without
// a value.
int64_t TdmBase::ScalarSQL(const AnsiString& sql, int64_t if_none) {
    try {
        db::Transaction tr(database_, db::Transaction::ReadCommitted(true));
        tr.StartTransaction();
        int64_t value = db::ScalarInt64(database_, tr, sql, if_none);
        tr.Commit();
        return value;
    } catch (const std::exception&) {
        LogSwallowed("TdmBase.ScalarSQL");
        return if_none;
    }
}

// Fills the list with entries of the form "number=name", ordered by number. An error is logged and
// not thrown, and the list then holds what was read before it.
void TdmBase::LoadTables(TTableList& tables) {
    tables.clear();
    try {
        db::Transaction tr(database_, db::Transaction::ReadCommitted(true));  // rolls back when left unfinished
        tr.StartTransaction();
        db::Statement q(database_, tr,
                        "SELECT \nRDB$RELATION_ID, RDB$RELATION_NAME\nFROM RDB$RELATIONS\n"
                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0\norder by 1");
        // System catalogue names come padded with blanks, hence the Trim; the part after "=" is
        // then the bare table name.
        for (q.ExecQuery(); !q.Eof(); q.Next())
            tables.push_back(std::to_string(q.Fields(0).AsInteger()) + "=" + Trim(q.Fields(1).AsString()));
        q.Close();
        tr.Commit();
    } catch (const std::exception&) {
        LogSwallowed("TdmBase.LoadTables");
    }
}

// Asks the database once and keeps the answer until Connect resets it; -1 means no number has been
// read yet.
int64_t TdmBase::ConnectionId() {
    if (connection_id_ < 0 && database_.Connected()) connection_id_ = database_.ConnectionId();
    return connection_id_;
}

}  // namespace orvix
