// IBX's database classes for scripts on the Firebird layer: TIBDatabase, TIBTransaction, the
// datasets TIBQuery and TIBStoredProc (TDataSet with TFields and TParams), TIBSQL (with
// TIBXSQLDA and TIBXSQLVAR) and TField and TParam. They behave as IBX does where a script can tell:
// datasets connect and start their transaction themselves, TIBSQL wants both ready; a dataset
// buffers the rows it has fetched (RecordCount counts them); a commit or rollback closes the
// datasets of its transaction. What a script leaves open goes when the engine's objects go: each
// transaction still active rolls back and each connection closes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DatabaseInfo.h"
#include "platform/db/Error.h"
#include "platform/db/RunConnections.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/ClassSupport.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

using script::Call;
using script::ClassBuilder;
using script::ClassInfo;
using script::Engine;
using script::Value;

constexpr const char* kDatabaseClass = "TIBDatabase";
constexpr const char* kTransactionClass = "TIBTransaction";

// A TStrings property (SQL, Params): the list lives with its owner; the script object standing
// for it is made again if the script freed it.
struct OwnedStrings {
    std::shared_ptr<TStringList> list = std::make_shared<TStringList>();
    Value object;
    Value Object(Engine& e) {
        if (!e.Native(object)) object = e.NewObject(*e.FindClass("TStringList"), list);
        return object;
    }
    void Release(Engine& e) {
        if (e.Native(object)) e.FreeObject(object);
    }
};

struct DatabaseData : std::enable_shared_from_this<DatabaseData> {
    DatabaseData() = default;
    DatabaseData(const DatabaseData&) = delete;
    DatabaseData& operator=(const DatabaseData&) = delete;
    // The connection leaves the run's list before it goes, so that no stop cancels a freed one.
    ~DatabaseData() {
        if (run_connections && own) run_connections->Remove(own.get());
    }

    Session* session = nullptr;
    std::unique_ptr<db::Database> own;  // made at the first connect, reused after a close
    db::Database* host = nullptr;       // the host's connection, never closed here
    // The task run's list, where its stop cancels what the connection runs; null outside a task.
    std::shared_ptr<db::RunConnections> run_connections;
    std::string name;
    OwnedStrings params;
    bool login_prompt = true;
    Value default_transaction;

    db::Database* Db() const { return host ? host : own.get(); }
    bool Connected() const {
        const db::Database* d = Db();
        return d && d->Connected();
    }
};

struct TransactionData : std::enable_shared_from_this<TransactionData> {
    OwnedStrings params;
    Value default_database;
    // The connection the transaction object was made on: kept as long as the transaction.
    std::shared_ptr<DatabaseData> bound;
    std::vector<std::string> bound_params;
    std::unique_ptr<db::Transaction> own;
    db::Transaction* host = nullptr;

    db::Transaction* Tr() const { return host ? host : own.get(); }
    bool Active() const {
        const db::Transaction* t = Tr();
        return t && t->Active();
    }
};

enum class DataSetKind { Query, StoredProc, Sql };

struct ParamSlot {
    std::string name;
    Variant value;
    bool output = false;
    Value object;
};

struct DataSetData : std::enable_shared_from_this<DataSetData> {
    DataSetKind kind = DataSetKind::Query;
    Value database, transaction;
    OwnedStrings sql;
    std::string parsed_sql;  // the text the parameters were taken from
    std::vector<ParamSlot> params;
    Value params_object;
    std::string proc_name;
    bool proc_params_read = false;

    // The statement keeps the connection and the transaction it runs on; it goes first.
    std::shared_ptr<DatabaseData> stmt_db;
    std::shared_ptr<TransactionData> stmt_tr;
    std::unique_ptr<db::Statement> stmt;
    std::string stmt_sql;

    bool open = false;
    std::vector<std::string> field_names;
    std::vector<std::vector<Variant>> rows;  // fetched so far (TIBSQL: the current row only)
    size_t current = 0;
    int64_t fetched = 0;
    bool bof = true, eof = true;
    std::vector<Value> field_objects;
    Value fields_object;
    int64_t rows_affected = -1;
};

namespace {

// What a TField, TParam or TIBXSQLVAR object stands for.
struct SlotRef {
    std::weak_ptr<DataSetData> dataset;
    bool param = false;
    size_t index = 0;
};

[[noreturn]] void ServerError(const db::EDatabaseError& e) {
    throw script::ScriptError(e.Message(), "EIBInterBaseError");
}

// Runs a handler's work with the Firebird layer's errors raised as IBX raises the server's.
template <class Fn>
auto Guard(Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const db::EDatabaseError& e) {
        ServerError(e);
    }
}

// ---- values of fields and parameters, converted as Delphi's TField converts them

Variant ColumnValue(const db::Field& f) {
    if (f.IsNull()) return Variant::Null();
    switch (f.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
            if (f.SqlScale() < 0) return Variant(f.AsDouble());
            return Variant(f.AsInteger());
        case db::sqltype::kInt64:
            if (f.SqlScale() < 0) return Variant(f.AsDouble());
            return Variant(f.AsInt64());
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return Variant(f.AsDouble());
        case db::sqltype::kTimestamp:
        case db::sqltype::kDate:
        case db::sqltype::kTime:
            return Variant::FromDateTime(f.AsDateTime());
        case db::sqltype::kBoolean:
            return Variant(f.AsBoolean());
        default:
            return Variant(f.AsString());
    }
}

std::vector<Variant> RowOf(const db::Statement& s) {
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(s.FieldCount()));
    for (int i = 0; i < s.FieldCount(); ++i) row.push_back(ColumnValue(s.Fields(i)));
    return row;
}

bool IsText(const Variant& v) { return v.VarType() == varString || v.VarType() == varOleStr; }

AnsiString AsString(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return {};
    if (v.VarType() == varBoolean) return v.AsBoolean() ? "True" : "False";
    return VarToStr(v);
}

int32_t AsInteger(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    if (IsText(v)) return StrToInt(Trim(VarToStr(v)));
    if (v.VarType() == varDouble || v.VarType() == varCurrency || v.VarType() == varDate)
        return static_cast<int32_t>(std::nearbyint(v.AsDouble()));  // halves to even, as Round
    return static_cast<int32_t>(v.AsInt64());
}

double AsFloat(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    if (IsText(v)) return StrToFloat(Trim(VarToStr(v)));
    return v.AsDouble();
}

TDateTime AsDateTime(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    if (IsText(v)) return StrToDateTime(Trim(VarToStr(v)));
    return v.AsDouble();
}

bool AsBoolean(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return false;
    if (IsText(v)) {
        const AnsiString s = VarToStr(v);
        return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
    }
    if (v.VarType() == varBoolean) return v.AsBoolean();
    return v.AsDouble() != 0;
}

double AsCurrency(const Variant& v) { return std::round(AsFloat(v) * 10000.0) / 10000.0; }

void Bind(db::Param& p, const Variant& v) {
    switch (v.VarType()) {
        case varEmpty:
        case varNull:
            p.SetNull();
            break;
        case varBoolean:
            p.SetInteger(v.AsBoolean() ? 1 : 0);
            break;
        case varInteger:
        case varInt64:
            p.SetInt64(v.AsInt64());
            break;
        case varDouble:
        case varCurrency:
            p.SetDouble(v.AsDouble());
            break;
        case varDate:
            p.SetDateTime(v.AsDouble());
            break;
        default:
            p.SetString(VarToStr(v));
    }
}

// ---- connections and transactions

Session& SessionOf(Engine& e) { return *static_cast<Session*>(e.Module(kStandardClassesModule)); }

DatabaseData* DatabaseOf(Engine& e, const Value& v) { return LiveNative<DatabaseData>(e, v, kDatabaseClass); }
TransactionData* TransactionOf(Engine& e, const Value& v) {
    return LiveNative<TransactionData>(e, v, kTransactionClass);
}

void CloseDataSet(Engine& e, DataSetData& ds);

// Closes the datasets whose statements run on the connection (or the transaction).
void CloseDataSetsOn(Engine& e, const DatabaseData* database, const TransactionData* transaction) {
    for (const auto& ds : SessionOf(e).LiveDataSets())
        if ((database && ds->stmt_db.get() == database) || (transaction && ds->stmt_tr.get() == transaction))
            CloseDataSet(e, *ds);
}

// The dialect a connection of IBX speaks: the client's 3, down to the database's own when that is
// lower (the CRM's database is of dialect 1), read from the database as IBX reads it on connect.
// A connection whose dialect cannot be read is given up.
int SpokenDialect(db::Database& database) {
    constexpr int kClientDialect = 3;
    try {
        return std::clamp(db::DatabaseInfo(database).DbSqlDialect(), 1, kClientDialect);
    } catch (const db::EDatabaseError& e) {
        database.ForceClose();
        ServerError(e);
    }
}

void Connect(Engine& e, DatabaseData& d) {
    if (d.Connected()) return;
    if (d.host) RaiseIBClient("Cannot perform operation -- DB is not open");
    const Session& session = SessionOf(e);
    std::string name = Trim(d.name);
    const bool host_database = session.has_host && (name.empty() || name == session.host.database_name);
    if (host_database) name = session.host.database_name;
    if (name.empty()) RaiseIBClient("Database name is missing");
    db::DatabaseParams params;
    Guard([&] {
        for (int i = 0; i < d.params.list->Count(); ++i)
            if (!Trim(d.params.list->Get(i)).empty()) params.SetLine(d.params.list->Get(i));
        return 0;
    });
    // No login dialog here: the service's own database takes the service's login, unless the
    // script's Params name a user of their own. Another database takes only what the Params give.
    if (host_database && params.user_name.empty()) {
        params.user_name = session.host.user_name;
        params.password = session.host.password;
        if (params.sql_role_name.empty()) params.sql_role_name = session.host.sql_role_name;
    }
    if (!d.own) {
        d.own = std::make_unique<db::Database>();
        // A script waiting here (a record lock, a long query) sees no stop between its lines.
        d.run_connections = db::ThreadRunConnections();
        if (d.run_connections) d.run_connections->Add(d.own.get());
    }
    d.own->SetDatabaseName(name);
    d.own->Params() = params;
    Guard([&] {
        d.own->Connect();
        return 0;
    });
    if (host_database) {
        d.own->SetSqlDialect(session.host.sql_dialect);
        return;
    }
    d.own->SetSqlDialect(SpokenDialect(*d.own));
}

void Disconnect(Engine& e, DatabaseData& d) {
    if (d.host) RaiseIBClient(std::string("Połączenia usługi z bazą danych nie zamyka skrypt."_w));
    if (!d.Connected()) return;
    CloseDataSetsOn(e, &d, nullptr);
    // The layer rolls back every transaction still active on the connection as it detaches.
    Guard([&] {
        d.own->Disconnect();
        return 0;
    });
}

// The transaction object on the connection its DefaultDatabase names, made again when that or its
// Params changed since (only while it is not active).
// A transaction without one takes the database of the dataset that starts it (`fallback`), as
// IBX lists a dataset's database in its transaction.
db::Transaction& Prepared(Engine& e, TransactionData& t, const Value& fallback) {
    if (t.host) return *t.host;
    DatabaseData* d = DatabaseOf(e, t.default_database);
    if (!d && DatabaseOf(e, fallback)) {
        t.default_database = fallback;
        d = DatabaseOf(e, fallback);
    }
    if (!d) RaiseIBClient("No databases are listed in transaction component");
    if (!d->Connected()) RaiseIBClient("Cannot perform operation -- DB is not open");
    std::vector<std::string> words;
    for (int i = 0; i < t.params.list->Count(); ++i)
        if (!Trim(t.params.list->Get(i)).empty()) words.push_back(Trim(t.params.list->Get(i)));
    if (!t.own || t.bound.get() != d || t.bound_params != words) {
        t.own.reset();
        t.bound = d->shared_from_this();
        t.bound_params = words;
        t.own = std::make_unique<db::Transaction>(*d->Db(), words);
    }
    return *t.own;
}

void StartTransaction(Engine& e, TransactionData& t, const Value& fallback = Value()) {
    if (t.Active()) RaiseIBClient("Transaction is active");
    db::Transaction& tr = Prepared(e, t, fallback);
    Guard([&] {
        tr.StartTransaction();
        return 0;
    });
}

enum class EndAction { Commit, Rollback, CommitRetaining, RollbackRetaining };

void EndTransaction(Engine& e, TransactionData& t, EndAction action) {
    if (!t.Active()) RaiseIBClient("Transaction is not active");
    if (action == EndAction::Commit || action == EndAction::Rollback) CloseDataSetsOn(e, nullptr, &t);
    Guard([&] {
        switch (action) {
            case EndAction::Commit:
                t.Tr()->Commit();
                break;
            case EndAction::Rollback:
                t.Tr()->Rollback();
                break;
            case EndAction::CommitRetaining:
                t.Tr()->CommitRetaining();
                break;
            case EndAction::RollbackRetaining:
                t.Tr()->RollbackRetaining();
                break;
        }
        return 0;
    });
}

// ---- datasets

bool IsQuoted(const std::string& name) { return name.size() >= 2 && name.front() == '"' && name.back() == '"'; }

void FreeFieldObjects(Engine& e, DataSetData& ds) {
    for (const Value& f : ds.field_objects)
        if (e.Native(f)) e.FreeObject(f);
    ds.field_objects.clear();
}

void CloseDataSet(Engine& e, DataSetData& ds) {
    if (ds.stmt) ds.stmt->Close();
    ds.open = false;
    ds.rows.clear();
    ds.field_names.clear();
    ds.current = 0;
    ds.fetched = 0;
    ds.bof = ds.eof = true;
    FreeFieldObjects(e, ds);
}

void DropStatement(Engine& e, DataSetData& ds) {
    CloseDataSet(e, ds);
    ds.stmt.reset();
    ds.stmt_tr.reset();
    ds.stmt_db.reset();
    ds.stmt_sql.clear();
}

// The parameters of the SQL text, made again when the script changed the text (values kept by
// name, as IBX keeps them); a changed text closes the dataset.
void SyncSql(Engine& e, DataSetData& ds) {
    if (ds.kind == DataSetKind::StoredProc) return;
    const std::string text = ds.sql.list->Text();
    if (text == ds.parsed_sql) return;
    DropStatement(e, ds);
    std::vector<ParamSlot> old = std::move(ds.params);
    for (ParamSlot& p : old)
        if (e.Native(p.object)) e.FreeObject(p.object);
    ds.params.clear();
    for (const std::string& name : db::Statement::ParamNames(text)) {
        ParamSlot slot;
        slot.name = name;
        for (const ParamSlot& p : old)
            if (AsciiSameText(p.name, name)) slot.value = p.value;
        ds.params.push_back(std::move(slot));
    }
    ds.parsed_sql = text;
}

struct Target {
    DatabaseData* database;
    Value database_object;
    TransactionData* transaction;
};

// The dataset's connection and transaction: IBX takes the transaction's DefaultDatabase for a
// missing Database and the database's DefaultTransaction for a missing Transaction.
Target Resolve(Engine& e, DataSetData& ds) {
    Value database = ds.database;
    TransactionData* t = TransactionOf(e, ds.transaction);
    if (!DatabaseOf(e, database) && t) database = t->default_database;
    DatabaseData* d = DatabaseOf(e, database);
    if (!d) RaiseIBClient("Database not assigned");
    if (!t) t = TransactionOf(e, d->default_transaction);
    if (!t) RaiseIBClient("Transaction not assigned");
    return {d, database, t};
}

// One transaction object works on one connection here (IBX's may span several).
[[noreturn]] void OtherDatabase() {
    RaiseIBClient(std::string("Transakcja działa na innym połączeniu niż baza danych zapytania (DefaultDatabase)."_w));
}

// Datasets (TIBQuery, TIBStoredProc) open the connection and start the transaction themselves;
// TIBSQL wants both ready.
Target Activate(Engine& e, DataSetData& ds) {
    Target t = Resolve(e, ds);
    if (ds.kind == DataSetKind::Sql) {
        if (!t.database->Connected()) RaiseIBClient("Cannot perform operation -- DB is not open");
        if (!t.transaction->Active()) RaiseIBClient("Transaction is not active");
    } else {
        Connect(e, *t.database);
        if (!t.transaction->Active()) StartTransaction(e, *t.transaction, t.database_object);
    }
    return t;
}

std::string StatementText(Engine& e, DataSetData& ds, bool select);

// The statement for the current text on the target, prepared; reused while nothing changed.
db::Statement& StatementFor(Engine& e, DataSetData& ds, const Target& t, bool select = true) {
    const std::string text = StatementText(e, ds, select);
    db::Database* database = t.database->Db();
    db::Transaction* transaction = &Prepared(e, *t.transaction, t.database_object);
    if (!t.transaction->bound || t.transaction->bound->Db() != database) OtherDatabase();
    if (ds.stmt && ds.stmt_sql == text && &ds.stmt->DB() == database && &ds.stmt->Trans() == transaction)
        return *ds.stmt;
    DropStatement(e, ds);
    ds.stmt = std::make_unique<db::Statement>(*database, *transaction, text);
    ds.stmt_db = t.database->shared_from_this();
    ds.stmt_tr = t.transaction->shared_from_this();
    ds.stmt_sql = text;
    return *ds.stmt;
}

void BindParams(DataSetData& ds, db::Statement& s) {
    for (const ParamSlot& p : ds.params)
        if (!p.output)
            if (db::Param* target = s.FindParam(p.name)) Bind(*target, p.value);
}

// Reads the procedure's parameters (inputs, then outputs) once its connection is there.
void ReadProcParams(Engine& e, DataSetData& ds) {
    if (ds.proc_params_read) return;
    if (Trim(ds.proc_name).empty()) RaiseIBClient("No Stored Procedure Name assigned");
    Target t = Activate(e, ds);
    std::string name = Trim(ds.proc_name);
    name = IsQuoted(name) ? name.substr(1, name.size() - 2) : AsciiUpperCase(name);
    db::Statement q(*t.database->Db(), *t.transaction->Tr(),
                    "SELECT RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE FROM RDB$PROCEDURE_PARAMETERS "
                    "WHERE RDB$PROCEDURE_NAME = :NAME ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER");
    q.ParamByName("NAME").SetString(name);
    std::vector<ParamSlot> fresh;
    Guard([&] {
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            ParamSlot slot;
            slot.name = TrimRight(q.Fields(0).AsString());
            slot.output = q.Fields(1).AsInteger() == 1;
            for (const ParamSlot& p : ds.params)
                if (AsciiSameText(p.name, slot.name)) slot.value = p.value;
            fresh.push_back(std::move(slot));
        }
        return 0;
    });
    for (ParamSlot& p : ds.params)
        if (e.Native(p.object)) e.FreeObject(p.object);
    ds.params = std::move(fresh);
    ds.proc_params_read = true;
}

std::string StatementText(Engine& e, DataSetData& ds, bool select) {
    if (ds.kind != DataSetKind::StoredProc) return ds.sql.list->Text();
    ReadProcParams(e, ds);
    std::string inputs;
    for (const ParamSlot& p : ds.params)
        if (!p.output) inputs += (inputs.empty() ? ":\"" : ", :\"") + p.name + "\"";
    const std::string name = Trim(ds.proc_name);
    const std::string call = inputs.empty() ? name : name + "(" + inputs + ")";
    return (select ? "SELECT * FROM " : "EXECUTE PROCEDURE ") + call;
}

void RequireOpen(const DataSetData& ds) {
    if (!ds.open) {
        if (ds.kind == DataSetKind::Sql) RaiseIBClient("IBSQL Closed");
        RaiseDatabase("Cannot perform this operation on a closed dataset");
    }
}

// Fetches one more row from the cursor; false at its end.
bool FetchMore(DataSetData& ds) {
    if (!ds.stmt || !ds.stmt->Open() || ds.stmt->Eof()) return false;
    Guard([&] {
        ds.stmt->Next();
        return 0;
    });
    if (ds.stmt->Eof()) return false;
    if (ds.kind == DataSetKind::Sql) ds.rows.clear();
    ds.rows.push_back(RowOf(*ds.stmt));
    ++ds.fetched;
    return true;
}

// The executed statement's cursor becomes the dataset's: its fields, and its first row fetched.
void TakeCursor(DataSetData& ds, const db::Statement& s) {
    ds.field_names.clear();
    for (int i = 0; i < s.FieldCount(); ++i) ds.field_names.push_back(s.Fields(i).Name());
    ds.field_objects.assign(ds.field_names.size(), Value());
    ds.rows.clear();
    ds.fetched = 0;
    if (!s.Eof()) {
        ds.rows.push_back(RowOf(s));
        ds.fetched = 1;
    }
    ds.current = 0;
    ds.open = true;
    ds.bof = true;
    ds.eof = ds.rows.empty();
}

void OpenCursor(Engine& e, DataSetData& ds) {
    if (ds.open) return;
    SyncSql(e, ds);
    if (ds.kind != DataSetKind::StoredProc && Trim(ds.sql.list->Text()).empty()) RaiseIBClient("Empty query");
    Target t = Activate(e, ds);
    db::Statement& s = StatementFor(e, ds, t);
    BindParams(ds, s);
    Guard([&] {
        s.ExecQuery();
        return 0;
    });
    if (s.FieldCount() == 0 || !s.Open()) {
        s.Close();
        RaiseIBClient("Cannot \"open\" a non-select statement. Use ExecQuery");
    }
    TakeCursor(ds, s);
}

// Runs a statement that returns no cursor (ExecSQL, ExecProc; TIBSQL's ExecQuery of one).
void Execute(Engine& e, DataSetData& ds, bool select_allowed) {
    SyncSql(e, ds);
    Target t = Activate(e, ds);
    db::Statement& s = StatementFor(e, ds, t, false);
    BindParams(ds, s);
    Guard([&] {
        s.ExecQuery();
        ds.rows_affected = s.RowsAffected();
        return 0;
    });
    if (ds.kind == DataSetKind::StoredProc) {
        // The outputs of the procedure's row become the output parameters.
        for (ParamSlot& p : ds.params)
            if (p.output)
                if (const db::Field* f = s.FindField(p.name)) p.value = ColumnValue(*f);
        s.Close();
        return;
    }
    if (s.Open() && s.FieldCount() > 0 && select_allowed) {
        TakeCursor(ds, s);
        return;
    }
    s.Close();
}

int FieldIndex(const DataSetData& ds, std::string_view name) {
    for (size_t i = 0; i < ds.field_names.size(); ++i)
        if (AsciiSameText(ds.field_names[i], name)) return static_cast<int>(i);
    return -1;
}

const Variant* CurrentValue(const DataSetData& ds, size_t index) {
    if (!ds.open || ds.rows.empty()) return nullptr;
    const std::vector<Variant>& row = ds.rows[ds.kind == DataSetKind::Sql ? 0 : ds.current];
    return index < row.size() ? &row[index] : nullptr;
}

// The script object of field i (TField, or TIBXSQLVAR for TIBSQL), one per field while open.
Value FieldObject(Engine& e, DataSetData& ds, size_t index) {
    if (index >= ds.field_objects.size()) return Value();
    Value& object = ds.field_objects[index];
    if (!e.Native(object)) {
        auto ref = std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), false, index});
        object = e.NewObject(*e.FindClass(ds.kind == DataSetKind::Sql ? "TIBXSQLVAR" : "TField"), ref);
    }
    return object;
}

Value ParamObject(Engine& e, DataSetData& ds, size_t index) {
    Value& object = ds.params[index].object;
    if (!e.Native(object)) {
        auto ref = std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), true, index});
        object = e.NewObject(*e.FindClass(ds.kind == DataSetKind::Sql ? "TIBXSQLVAR" : "TParam"), ref);
    }
    return object;
}

int ParamIndex(const DataSetData& ds, std::string_view name) {
    for (size_t i = 0; i < ds.params.size(); ++i)
        if (AsciiSameText(ds.params[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The parameters as the dataset offers them: TIBSQL's need its statement prepared, a stored
// procedure's are read from the database, a query's come from its text.
void ReadyParams(Engine& e, DataSetData& ds) {
    SyncSql(e, ds);
    if (ds.kind == DataSetKind::StoredProc) {
        ReadProcParams(e, ds);
    } else if (ds.kind == DataSetKind::Sql) {
        if (Trim(ds.sql.list->Text()).empty()) RaiseIBClient("Empty query");
        Target t = Activate(e, ds);
        db::Statement& s = StatementFor(e, ds, t);
        Guard([&] {
            s.Prepare();
            return 0;
        });
    }
}

Value ParamByName(Engine& e, DataSetData& ds, const std::string& name) {
    ReadyParams(e, ds);
    const int i = ParamIndex(ds, name);
    if (i < 0) {
        if (ds.kind == DataSetKind::Sql) RaiseIBClient("Field \"" + name + "\" not found");
        RaiseDatabase("Parameter '" + name + "' not found");
    }
    return ParamObject(e, ds, static_cast<size_t>(i));
}

DataSetData& DataSetOf(Call& c) { return Instance<DataSetData>(c); }
DataSetData& DataSetOf(Engine& e, const Value& v, const ClassInfo& cls) { return Instance<DataSetData>(e, v, cls); }

template <class Fn>
script::CallHandler H(Fn fn) {
    return [fn](Call& c) { Guard([&] { return fn(c); }); };
}
template <class Fn>
script::PropGetter G(Fn fn) {
    return [fn](Engine& e, const Value& v, const ClassInfo& cls, const std::string&) {
        return Guard([&] { return Variant(fn(e, v, cls)); });
    };
}
template <class Fn>
script::PropSetter S(Fn fn) {
    return [fn](Engine& e, const Value& v, const ClassInfo& cls, const std::string&, const Variant& value) {
        Guard([&] {
            fn(e, v, cls, value);
            return 0;
        });
    };
}

// ---- TField, TParam and TIBXSQLVAR: one value each

struct SlotAccess {
    std::shared_ptr<DataSetData> ds;
    const SlotRef* ref;
    Variant Get() const {
        if (ref->param) return ref->index < ds->params.size() ? ds->params[ref->index].value : Variant();
        const Variant* v = CurrentValue(*ds, ref->index);
        return v ? *v : Variant::Null();
    }
    void Set(const Variant& value) const {
        if (!ref->param) RaiseDatabase("Cannot modify a read-only dataset");
        if (ref->index < ds->params.size()) ds->params[ref->index].value = value;
    }
    std::string Name() const {
        if (ref->param) return ref->index < ds->params.size() ? ds->params[ref->index].name : std::string();
        return ref->index < ds->field_names.size() ? ds->field_names[ref->index] : std::string();
    }
};

SlotAccess Slot(Engine& e, const Value& v, const ClassInfo& cls) {
    const SlotRef& ref = Instance<SlotRef>(e, v, cls);
    std::shared_ptr<DataSetData> ds = ref.dataset.lock();
    if (!ds) throw script::ScriptError("Access violation", "EAccessViolation");
    return {std::move(ds), &ref};
}

void RegisterValueMembers(ClassBuilder cls, const char* name_property) {
    cls.Property(name_property, "String",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return Variant(Slot(e, v, c).Name()); }));
    cls.Property("AsString", "String",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsString(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(VarToStr(x)));
                 }));
    cls.Property("AsInteger", "Integer",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsInteger(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsInteger()));
                 }));
    cls.Property("AsFloat", "Double",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsFloat(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsDouble()));
                 }));
    cls.Property("AsCurrency", "Currency", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromCurrency(AsCurrency(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant::FromCurrency(x.AsDouble()));
                 }));
    cls.Property("AsDateTime", "TDateTime", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromDateTime(AsDateTime(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant::FromDateTime(x.AsDouble()));
                 }));
    cls.Property("AsBoolean", "Boolean",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsBoolean(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsBoolean()));
                 }));
    for (const char* variant_property : {"AsVariant", "Value"})
        cls.Property(variant_property, "Variant",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return Slot(e, v, c).Get(); }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) { Slot(e, v, c).Set(x); }));
    cls.Property("IsNull", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     const Variant value = Slot(e, v, c).Get();
                     return value.IsNull() || value.IsEmpty();
                 }));
}

// ---- the dataset members of TDataSet (TIBQuery, TIBStoredProc) and of TIBSQL

Value FieldByName(Engine& e, DataSetData& ds, const std::string& name) {
    SyncSql(e, ds);
    const int i = FieldIndex(ds, name);
    if (i < 0) {
        if (ds.kind == DataSetKind::Sql) RaiseIBClient("Field \"" + name + "\" not found");
        RaiseDatabase("Field '" + name + "' not found");
    }
    return FieldObject(e, ds, static_cast<size_t>(i));
}

void RegisterNavigation(ClassBuilder cls, bool dataset) {
    cls.Method("procedure Close", H([](Call& c) {
                   DataSetData& ds = DataSetOf(c);
                   SyncSql(c.engine, ds);
                   CloseDataSet(c.engine, ds);
               }));
    cls.Method("procedure Next", H([](Call& c) {
                   DataSetData& ds = DataSetOf(c);
                   SyncSql(c.engine, ds);
                   RequireOpen(ds);
                   if (ds.eof) return;
                   ds.bof = false;
                   if (ds.kind != DataSetKind::Sql && ds.current + 1 < ds.rows.size()) {
                       ++ds.current;
                   } else if (FetchMore(ds)) {
                       if (ds.kind != DataSetKind::Sql) ++ds.current;
                   } else {
                       ds.eof = true;
                   }
               }));
    cls.Property("Eof", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     SyncSql(e, ds);
                     return !ds.open || ds.eof;
                 }));
    cls.Property("Bof", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     SyncSql(e, ds);
                     return !ds.open || ds.bof;
                 }));
    cls.Method(dataset ? "function FieldByName(const FieldName: String): TField"
                       : "function FieldByName(const FieldName: String): TIBXSQLVAR",
               H([](Call& c) { c.result = ObjectVariant(FieldByName(c.engine, DataSetOf(c), c.args[0].AsString())); }));
    cls.Property("FieldCount", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     SyncSql(e, ds);
                     return static_cast<int32_t>(ds.field_names.size());
                 }));
    cls.Property("RecordCount", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     SyncSql(e, ds);
                     return static_cast<int32_t>(ds.open ? ds.fetched : 0);
                 }));
}

void SetDatabaseOf(Engine& e, DataSetData& ds, const Variant& x) {
    const Value object = ObjectArg(x);
    if (object.obj() != 0 && !DatabaseOf(e, object)) RaiseIBClient("Database not assigned");
    CloseDataSet(e, ds);
    ds.database = object;
    // IBX takes the database's DefaultTransaction when the dataset has none.
    if (DatabaseData* d = DatabaseOf(e, object); d && !TransactionOf(e, ds.transaction))
        ds.transaction = d->default_transaction;
}

void SetTransactionOf(Engine& e, DataSetData& ds, const Variant& x) {
    const Value object = ObjectArg(x);
    if (object.obj() != 0 && !TransactionOf(e, object)) RaiseIBClient("Transaction not assigned");
    CloseDataSet(e, ds);
    ds.transaction = object;
    if (TransactionData* t = TransactionOf(e, object); t && !DatabaseOf(e, ds.database))
        ds.database = t->default_database;
}

void RegisterConnectionMembers(ClassBuilder cls) {
    cls.Property("Database", kDatabaseClass, G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     return ObjectVariant(DatabaseOf(e, ds.database) ? ds.database : Value());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     SetDatabaseOf(e, DataSetOf(e, v, c), x);
                 }));
    cls.Property("Transaction", kTransactionClass, G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     return ObjectVariant(TransactionOf(e, ds.transaction) ? ds.transaction : Value());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     SetTransactionOf(e, DataSetOf(e, v, c), x);
                 }));
    cls.Property("RowsAffected", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return static_cast<int32_t>(DataSetOf(e, v, c).rows_affected);
                 }));
}

void RegisterSqlText(ClassBuilder cls) {
    cls.Property("SQL", "TStrings", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return ObjectVariant(DataSetOf(e, v, c).sql.Object(e));
                 }));
}

void AfterDataSet(Engine& e, const Value& instance, DataSetKind kind, Session& session) {
    auto ds = std::make_shared<DataSetData>();
    ds->kind = kind;
    session.datasets.push_back(ds);
    e.SetNative(instance, ds);
}

void BeforeDataSetFree(Engine& e, const Value& instance) {
    auto* ds = static_cast<DataSetData*>(e.Native(instance));
    if (!ds) return;
    DropStatement(e, *ds);
    for (ParamSlot& p : ds->params)
        if (e.Native(p.object)) e.FreeObject(p.object);
    for (const Value& sub : {ds->params_object, ds->fields_object})
        if (e.Native(sub)) e.FreeObject(sub);
    ds->sql.Release(e);
}

}  // namespace

Session::Session(Engine& engine) {
    RegisterDatabaseClasses(engine, *this);
    RegisterGraphicsClasses(engine);
    RegisterScreenOnlyClasses(engine);
}

std::vector<std::shared_ptr<DataSetData>> Session::LiveDataSets() {
    std::vector<std::shared_ptr<DataSetData>> live;
    std::erase_if(datasets, [](const std::weak_ptr<DataSetData>& w) { return w.expired(); });
    for (const auto& w : datasets)
        if (auto ds = w.lock()) live.push_back(std::move(ds));
    return live;
}

void RegisterDatabaseClasses(Engine& e, Session& session) {
    e.AddClass("EIBError", "EDatabaseError");
    e.AddClass("EIBClientError", "EIBError");
    e.AddClass("EIBInterBaseError", "EIBError");
    // Every class first: members name each other's classes as their types.
    for (auto [name, parent] : {std::pair{kDatabaseClass, "TComponent"},
                                {kTransactionClass, "TComponent"},
                                {"TField", "TComponent"},
                                {"TParam", "TPersistent"},
                                {"TIBXSQLVAR", "TObject"},
                                {"TFields", "TObject"},
                                {"TParams", "TPersistent"},
                                {"TIBXSQLDA", "TObject"},
                                {"TDataSet", "TComponent"},
                                {"TIBQuery", "TDataSet"},
                                {"TIBStoredProc", "TDataSet"},
                                {"TIBSQL", "TComponent"}})
        e.AddClass(name, parent);

    // ---- TIBDatabase
    auto database = e.AddClass(kDatabaseClass, "TComponent");
    database.AfterConstruction([&session](Engine& engine, const Value& instance) {
        auto d = std::make_shared<DatabaseData>();
        d->session = &session;
        engine.SetNative(instance, d);
    });
    database.BeforeFree([](Engine& engine, const Value& instance) {
        auto* d = static_cast<DatabaseData*>(engine.Native(instance));
        if (!d) return;
        if (!d->host)
            Guard([&] {
                try {
                    Disconnect(engine, *d);
                } catch (const script::ScriptError&) {
                    // A detach that failed: the handle goes anyway, as the object does.
                    LogSwallowed("TIBDatabase.Free: detach");
                    d->own->ForceClose();
                }
                return 0;
            });
        d->params.Release(engine);
    });
    auto db_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> DatabaseData& {
        return Instance<DatabaseData>(e2, v, c);
    };
    database.Property("DatabaseName", "String", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          DatabaseData& d = db_of(e2, v, c);
                          return d.host ? d.host->DatabaseName() : d.name;
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DatabaseData& d = db_of(e2, v, c);
                          if (d.Connected()) RaiseIBClient("Cannot perform operation -- DB is currently open");
                          d.name = VarToStr(x);
                      }));
    database.Property("Params", "TStrings", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          return ObjectVariant(db_of(e2, v, c).params.Object(e2));
                      }));
    database.Property("LoginPrompt", "Boolean", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          return db_of(e2, v, c).login_prompt;
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          db_of(e2, v, c).login_prompt = x.AsBoolean();
                      }));
    database.Property("Connected", "Boolean", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          return db_of(e2, v, c).Connected();
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DatabaseData& d = db_of(e2, v, c);
                          if (x.AsBoolean())
                              Connect(e2, d);
                          else
                              Disconnect(e2, d);
                      }));
    database.Method("procedure Open", H([](Call& c) { Connect(c.engine, Instance<DatabaseData>(c)); }));
    database.Method("procedure Close", H([](Call& c) { Disconnect(c.engine, Instance<DatabaseData>(c)); }));
    database.Property(
        "DefaultTransaction", kTransactionClass, G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
            DatabaseData& d = db_of(e2, v, c);
            return ObjectVariant(TransactionOf(e2, d.default_transaction) ? d.default_transaction : Value());
        }),
        S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
            DatabaseData& d = db_of(e2, v, c);
            const Value object = ObjectArg(x);
            TransactionData* t = TransactionOf(e2, object);
            if (object.obj() != 0 && !t) RaiseIBClient("Transaction not assigned");
            d.default_transaction = object;
            if (t && !DatabaseOf(e2, t->default_database)) t->default_database = v;
        }));

    // ---- TIBTransaction
    auto transaction = e.AddClass(kTransactionClass, "TComponent");
    transaction.AfterConstruction(
        [](Engine& engine, const Value& instance) { engine.SetNative(instance, std::make_shared<TransactionData>()); });
    transaction.BeforeFree([](Engine& engine, const Value& instance) {
        auto* t = static_cast<TransactionData*>(engine.Native(instance));
        if (!t) return;
        // What the script did not commit is undone, whichever way the object goes.
        if (!t->host && t->Active()) {
            CloseDataSetsOn(engine, nullptr, t);
            try {
                t->own->Rollback();
            } catch (const db::EDatabaseError&) {
                LogSwallowed("TIBTransaction.Free: rollback");
            }
        }
        t->params.Release(engine);
    });
    auto tr_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> TransactionData& {
        return Instance<TransactionData>(e2, v, c);
    };
    transaction.Property("DefaultDatabase", kDatabaseClass, G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             TransactionData& t = tr_of(e2, v, c);
                             return ObjectVariant(DatabaseOf(e2, t.default_database) ? t.default_database : Value());
                         }),
                         S([tr_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                             TransactionData& t = tr_of(e2, v, c);
                             const Value object = ObjectArg(x);
                             DatabaseData* d = DatabaseOf(e2, object);
                             if (object.obj() != 0 && !d) RaiseIBClient("Database not assigned");
                             if (t.host) RaiseIBClient(std::string("Transakcja usługi ma swoje połączenie."_w));
                             if (t.Active()) RaiseIBClient("Transaction is active");
                             t.default_database = object;
                             if (d && !TransactionOf(e2, d->default_transaction)) d->default_transaction = v;
                         }));
    transaction.Property("Params", "TStrings", G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             return ObjectVariant(tr_of(e2, v, c).params.Object(e2));
                         }));
    transaction.Property("Active", "Boolean", G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             return tr_of(e2, v, c).Active();
                         }),
                         S([tr_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                             TransactionData& t = tr_of(e2, v, c);
                             if (x.AsBoolean() && !t.Active())
                                 StartTransaction(e2, t);
                             else if (!x.AsBoolean() && t.Active())
                                 EndTransaction(e2, t, EndAction::Rollback);
                         }));
    transaction.Property("InTransaction", "Boolean", G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) {
                             return tr_of(e2, v, c).Active();
                         }));
    transaction.Method("procedure StartTransaction",
                       H([](Call& c) { StartTransaction(c.engine, Instance<TransactionData>(c)); }));
    transaction.Method("procedure Commit",
                       H([](Call& c) { EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::Commit); }));
    transaction.Method("procedure CommitRetaining", H([](Call& c) {
                           EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::CommitRetaining);
                       }));
    transaction.Method("procedure Rollback",
                       H([](Call& c) { EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::Rollback); }));
    transaction.Method("procedure RollbackRetaining", H([](Call& c) {
                           EndTransaction(c.engine, Instance<TransactionData>(c), EndAction::RollbackRetaining);
                       }));

    // ---- TField, TParam, TIBXSQLVAR
    auto field = e.AddClass("TField", "TComponent");
    RegisterValueMembers(field, "FieldName");
    auto param = e.AddClass("TParam", "TPersistent");
    RegisterValueMembers(param, "Name");
    param.Method("procedure Clear", H([](Call& c) { Slot(c.engine, c.instance, *c.cls).Set(Variant::Null()); }));
    auto sqlvar = e.AddClass("TIBXSQLVAR", "TObject");
    RegisterValueMembers(sqlvar, "Name");
    sqlvar.Method("procedure Clear", H([](Call& c) { Slot(c.engine, c.instance, *c.cls).Set(Variant::Null()); }));

    // ---- the lists: TFields of a dataset, TParams of a query or procedure, TIBXSQLDA of a TIBSQL
    auto list_owner = [](Engine& e2, const Value& v, const ClassInfo& c) -> DataSetData& {
        std::shared_ptr<DataSetData> ds = Instance<std::weak_ptr<DataSetData>>(e2, v, c).lock();
        if (!ds) throw script::ScriptError("Access violation", "EAccessViolation");
        SyncSql(e2, *ds);
        return *ds;
    };
    auto fields = e.AddClass("TFields", "TObject");
    fields.Property("Count", "Integer", G([list_owner](Engine& e2, const Value& v, const ClassInfo& c) {
                        return static_cast<int32_t>(list_owner(e2, v, c).field_names.size());
                    }));
    fields.DefaultProperty("Fields", "Integer", "TField", H([list_owner](Call& c) {
                               DataSetData& ds = list_owner(c.engine, c.instance, *c.cls);
                               const int32_t i = c.args[0].AsInteger();
                               if (i < 0 || static_cast<size_t>(i) >= ds.field_names.size())
                                   RaiseDatabase("List index out of bounds (" + std::to_string(i) + ")");
                               c.result = ObjectVariant(FieldObject(c.engine, ds, static_cast<size_t>(i)));
                           }),
                           true);
    // TParams of a query or procedure and TIBXSQLDA of a TIBSQL: the same list, with IBX's and the
    // DB unit's names and index errors.
    struct ParamList {
        const char* cls;
        const char* items;
        const char* item_class;
        const char* by_name;
        bool ibx;
    };
    for (const ParamList& l :
         {ParamList{"TParams", "Items", "TParam", "function ParamByName(const Value: String): TParam", false},
          ParamList{"TIBXSQLDA", "Vars", "TIBXSQLVAR", "function ByName(const Idx: String): TIBXSQLVAR", true}}) {
        auto list = e.AddClass(l.cls, "TObject");
        list.Property("Count", "Integer", G([list_owner](Engine& e2, const Value& v, const ClassInfo& c) {
                          DataSetData& ds = list_owner(e2, v, c);
                          ReadyParams(e2, ds);
                          return static_cast<int32_t>(ds.params.size());
                      }));
        list.DefaultProperty(l.items, "Integer", l.item_class, H([list_owner, ibx = l.ibx](Call& c) {
                                 DataSetData& ds = list_owner(c.engine, c.instance, *c.cls);
                                 ReadyParams(c.engine, ds);
                                 const int32_t i = c.args[0].AsInteger();
                                 if (i < 0 || static_cast<size_t>(i) >= ds.params.size()) {
                                     if (ibx) RaiseIBClient("XSQLDA index out of range");
                                     RaiseDatabase("List index out of bounds (" + std::to_string(i) + ")");
                                 }
                                 c.result = ObjectVariant(ParamObject(c.engine, ds, static_cast<size_t>(i)));
                             }),
                             true);
        list.Method(l.by_name, H([list_owner](Call& c) {
                        DataSetData& ds = list_owner(c.engine, c.instance, *c.cls);
                        c.result = ObjectVariant(ParamByName(c.engine, ds, c.args[0].AsString()));
                    }));
    }

    auto list_object = [](Engine& e2, DataSetData& ds, Value& slot, const char* cls) {
        if (!e2.Native(slot))
            slot =
                e2.NewObject(*e2.FindClass(cls), std::make_shared<std::weak_ptr<DataSetData>>(ds.shared_from_this()));
        return slot;
    };

    // ---- TDataSet: what TIBQuery and TIBStoredProc share
    auto dataset = e.AddClass("TDataSet", "TComponent");
    dataset.BeforeFree(BeforeDataSetFree);
    dataset.Property("Active", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         SyncSql(e2, ds);
                         return ds.open;
                     }),
                     S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         if (x.AsBoolean())
                             OpenCursor(e2, ds);
                         else
                             CloseDataSet(e2, ds);
                     }));
    dataset.Method("procedure Open", H([](Call& c) { OpenCursor(c.engine, DataSetOf(c)); }));
    RegisterNavigation(dataset, true);
    dataset.Method("procedure First", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       ds.current = 0;
                       ds.bof = true;
                       ds.eof = ds.rows.empty();
                   }));
    dataset.Method("procedure Prior", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       if (ds.current > 0 && !ds.bof) {
                           --ds.current;
                           ds.eof = false;
                       } else {
                           ds.bof = true;
                       }
                   }));
    dataset.Method("procedure Last", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       while (FetchMore(ds)) {
                       }
                       if (!ds.rows.empty()) ds.current = ds.rows.size() - 1;
                       ds.bof = ds.rows.size() <= 1;
                       ds.eof = true;
                   }));
    dataset.Method("function IsEmpty: Boolean", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       c.result = Variant(!ds.open || ds.rows.empty());
                   }));
    dataset.Method("function FindField(const FieldName: String): TField", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       const int i = FieldIndex(ds, c.args[0].AsString());
                       c.result = ObjectVariant(i < 0 ? Value() : FieldObject(c.engine, ds, static_cast<size_t>(i)));
                   }));
    dataset.Property("Fields", "TFields", G([list_object](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         return ObjectVariant(list_object(e2, ds, ds.fields_object, "TFields"));
                     }));
    dataset.DefaultProperty("FieldValues", "String", "Variant", H([](Call& c) {
                                DataSetData& ds = DataSetOf(c);
                                if (c.name.ends_with(".SET")) RaiseDatabase("Cannot modify a read-only dataset");
                                const Value f = FieldByName(c.engine, ds, c.args[0].AsString());
                                c.result = Slot(c.engine, f, *c.engine.FindClass("TField")).Get();
                            }));

    auto params_members = [list_object](ClassBuilder cls) {
        cls.Property("Params", "TParams", G([list_object](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         return ObjectVariant(list_object(e2, ds, ds.params_object, "TParams"));
                     }));
        cls.Method("function ParamByName(const Value: String): TParam", H([](Call& c) {
                       c.result = ObjectVariant(ParamByName(c.engine, DataSetOf(c), c.args[0].AsString()));
                   }));
        RegisterConnectionMembers(cls);
    };

    // ---- TIBQuery
    auto query = e.AddClass("TIBQuery", "TDataSet");
    query.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::Query, session);
    });
    RegisterSqlText(query);
    params_members(query);
    query.Method("procedure Prepare", H([](Call& c) {
                     DataSetData& ds = DataSetOf(c);
                     SyncSql(c.engine, ds);
                     if (Trim(ds.sql.list->Text()).empty()) RaiseIBClient("Empty query");
                     Target t = Activate(c.engine, ds);
                     StatementFor(c.engine, ds, t).Prepare();
                 }));
    query.Method("procedure ExecSQL", H([](Call& c) {
                     DataSetData& ds = DataSetOf(c);
                     SyncSql(c.engine, ds);
                     if (ds.open) RaiseDatabase("Cannot perform this operation on an open dataset");
                     if (Trim(ds.sql.list->Text()).empty()) RaiseIBClient("Empty SQL Statement");
                     Execute(c.engine, ds, false);
                 }));

    // ---- TIBStoredProc
    auto proc = e.AddClass("TIBStoredProc", "TDataSet");
    proc.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::StoredProc, session);
    });
    params_members(proc);
    proc.Property("StoredProcName", "String",
                  G([](Engine& e2, const Value& v, const ClassInfo& c) { return DataSetOf(e2, v, c).proc_name; }),
                  S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                      DataSetData& ds = DataSetOf(e2, v, c);
                      if (VarToStr(x) == ds.proc_name) return;
                      DropStatement(e2, ds);
                      ds.proc_name = VarToStr(x);
                      ds.proc_params_read = false;
                  }));
    proc.Method("procedure Prepare", H([](Call& c) {
                    DataSetData& ds = DataSetOf(c);
                    Target t = Activate(c.engine, ds);
                    StatementFor(c.engine, ds, t, false).Prepare();
                }));
    proc.Method("procedure ExecProc", H([](Call& c) {
                    DataSetData& ds = DataSetOf(c);
                    if (ds.open) RaiseDatabase("Cannot perform this operation on an open dataset");
                    Execute(c.engine, ds, false);
                }));

    // ---- TIBSQL
    auto sql = e.AddClass("TIBSQL", "TComponent");
    sql.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::Sql, session);
    });
    sql.BeforeFree(BeforeDataSetFree);
    RegisterSqlText(sql);
    RegisterConnectionMembers(sql);
    sql.Property("Params", "TIBXSQLDA", G([list_object](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     ReadyParams(e2, ds);
                     return ObjectVariant(list_object(e2, ds, ds.params_object, "TIBXSQLDA"));
                 }));
    sql.Method("function ParamByName(const Idx: String): TIBXSQLVAR",
               H([](Call& c) { c.result = ObjectVariant(ParamByName(c.engine, DataSetOf(c), c.args[0].AsString())); }));
    sql.Method("procedure Prepare", H([](Call& c) { ReadyParams(c.engine, DataSetOf(c)); }));
    sql.Method("procedure ExecQuery", H([](Call& c) {
                   DataSetData& ds = DataSetOf(c);
                   SyncSql(c.engine, ds);
                   if (ds.open) RaiseIBClient("IBSQL Open");
                   if (Trim(ds.sql.list->Text()).empty()) RaiseIBClient("Empty query");
                   Execute(c.engine, ds, true);
               }));
    sql.Property("Open", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     SyncSql(e2, ds);
                     return ds.open;
                 }));
    RegisterNavigation(sql, false);
    sql.IndexedProperty("Fields", "Integer", "TIBXSQLVAR", H([](Call& c) {
                            DataSetData& ds = DataSetOf(c);
                            SyncSql(c.engine, ds);
                            const int32_t i = c.args[0].AsInteger();
                            if (i < 0 || static_cast<size_t>(i) >= ds.field_names.size())
                                RaiseIBClient("Field \"" + std::to_string(i) + "\" not found");
                            c.result = ObjectVariant(FieldObject(c.engine, ds, static_cast<size_t>(i)));
                        }),
                        true);
}

script::Value HostTransactionObject(Engine& engine, db::Database& database, db::Transaction& transaction) {
    const ClassInfo* db_cls = engine.FindClass(kDatabaseClass);
    const ClassInfo* tr_cls = engine.FindClass(kTransactionClass);
    if (!db_cls || !tr_cls) return Value();
    auto d = std::make_shared<DatabaseData>();
    d->host = &database;
    auto t = std::make_shared<TransactionData>();
    t->host = &transaction;
    const Value database_object = engine.NewObject(*db_cls, d);
    const Value transaction_object = engine.NewObject(*tr_cls, t);
    d->default_transaction = transaction_object;
    t->default_database = database_object;
    t->bound = d;
    return transaction_object;
}

}  // namespace orvix::scriptclasses
