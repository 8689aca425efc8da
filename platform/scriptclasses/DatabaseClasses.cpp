// IBX's database classes for scripts on the Firebird layer: TIBDatabase, TIBTransaction, the
// datasets TIBQuery, TIBDataSet, TIBTable and TIBStoredProc (TDataSet with TFields, TFieldDefs and
// TParams), TIBUpdateSQL, TIBSQL (with TIBXSQLDA and TIBXSQLVAR) and TField and TParam. They behave
// as IBX does where a script can tell: datasets connect and start their transaction themselves,
// TIBSQL wants both ready; a dataset buffers the rows it has fetched (RecordCount counts them); a
// commit or rollback closes the datasets of its transaction. A dataset edits rows through its
// insert, modify and delete statements (a TIBDataSet's own, a TIBUpdateSQL's, or those a TIBTable
// makes from its table's columns), always with bound parameters. What a script leaves open goes
// when the engine's objects go: each transaction still active rolls back and each connection closes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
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
#include "platform/scriptclasses/DataSetFilter.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

using script::Call;
using script::ClassBuilder;
using script::ClassInfo;
using script::Engine;
using script::Value;

constexpr const char* kDatabaseClass = "TIBDatabase";
constexpr const char* kTransactionClass = "TIBTransaction";
constexpr const char* kUpdateObjectClass = "TIBDataSetUpdateObject";
// The column a TIBTable's select adds for its row's RDB$DB_KEY, and the parameter naming it.
constexpr const char* kDbKeyName = "IBX_INTERNAL_DBKEY";

// TFieldType's ordinals.
namespace ft {
constexpr int32_t kUnknown = 0, kString = 1, kSmallint = 2, kInteger = 3, kBoolean = 5, kFloat = 6, kCurrency = 7,
                  kBCD = 8, kDate = 9, kTime = 10, kDateTime = 11, kBlob = 15, kMemo = 16, kLargeint = 25;
}
constexpr const char* kFieldTypes =
    "ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime, "
    "ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, "
    "ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet, "
    "ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, "
    "ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection, ftParams, "
    "ftStream, ftTimeStampOffset, ftObject, ftSingle";

// TDataSetState's ordinals (the states a dataset here takes).
enum class DsState : int32_t { Inactive = 0, Browse = 1, Edit = 2, Insert = 3 };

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
    std::string component_name;
    OwnedStrings params;
    bool login_prompt = true;
    // The dialect the script asked for (SQLDialect before connecting); the connection takes it
    // when the database's own is not lower, as IBX does.
    int requested_dialect = 3;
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
    std::string component_name;
    int32_t default_action = 1;  // TACommit, IBX's default

    db::Transaction* Tr() const { return host ? host : own.get(); }
    bool Active() const {
        const db::Transaction* t = Tr();
        return t && t->Active();
    }
};

enum class DataSetKind { Query, StoredProc, Sql, DataSet, Table };

struct ParamSlot {
    std::string name;
    Variant value;
    bool output = false;
    Value object;
    int32_t data_type = ft::kUnknown;  // TParam.DataType
    bool bound = false;                // TParam.Bound
};

// What the server described of a column.
struct Column {
    int sql_type = 0, sub_type = 0, scale = 0, length = 0;
    bool nullable = true;
    std::string relation;
    std::string display_label;  // TField.DisplayLabel when the script set one
};

struct Row {
    std::vector<Variant> values;
    std::string db_key;  // a TIBTable's row: its RDB$DB_KEY, which its statements name
    uint64_t id = 0;     // the row's bookmark
};

// The statements a dataset edits rows with, in IBX's order of TUpdateKind, and the refresh.
enum UpdateKind { kModifySql = 0, kInsertSql = 1, kDeleteSql = 2, kRefreshSql = 3, kUpdateKinds = 4 };

// TIBUpdateSQL: the statements a TIBQuery (or TIBDataSet) edits through.
struct UpdateObjectData {
    OwnedStrings sql[kUpdateKinds];
    Value dataset;
    std::string component_name;
};

struct DataSetData : std::enable_shared_from_this<DataSetData> {
    DataSetKind kind = DataSetKind::Query;
    Value database, transaction;
    OwnedStrings sql;        // SQL, or a TIBDataSet's SelectSQL
    std::string parsed_sql;  // the text the parameters were taken from
    bool parsed_check = true;
    std::vector<ParamSlot> params;
    Value params_object;
    std::string proc_name;
    bool proc_params_read = false;
    std::string component_name;
    bool param_check = true;

    // The statement keeps the connection and the transaction it runs on; it goes first.
    std::shared_ptr<DatabaseData> stmt_db;
    std::shared_ptr<TransactionData> stmt_tr;
    std::unique_ptr<db::Statement> stmt;
    std::string stmt_sql;
    // The statements that edit rows, on the select's connection and transaction.
    std::unique_ptr<db::Statement> update_stmt[kUpdateKinds];

    bool open = false;
    std::vector<std::string> field_names;  // unique, as IBX names them
    std::vector<Column> columns;
    std::vector<Row> rows;  // fetched so far (TIBSQL and a unidirectional dataset: the current row only)
    size_t current = 0;
    int64_t fetched = 0;      // RecordCount: fetched rows, with those posted and deleted
    int64_t cursor_rows = 0;  // rows taken from the cursor
    uint64_t next_row_id = 1;
    int dbkey_column = -1;
    bool bof = true, eof = true;
    bool pending_first = false;  // TIBSQL without GoToFirstRecordOnExecute: the first row not taken yet
    std::vector<Value> field_objects;
    Value fields_object, current_object, defs_object;
    int64_t rows_affected = -1;

    // Field definitions of a closed dataset, as FieldDefs.Update read them.
    std::vector<std::string> def_names;
    std::vector<Column> def_columns;
    std::vector<Value> def_objects;

    // Editing.
    DsState state = DsState::Browse;
    std::vector<Variant> edit_values;
    bool modified = false;
    size_t before_insert = 0;
    bool before_insert_eof = false, before_insert_bof = false;
    OwnedStrings update_sql[kUpdateKinds];  // a TIBDataSet's ModifySQL, InsertSQL, DeleteSQL, RefreshSQL
    Value update_object;
    bool forced_refresh = false;

    // TIBTable.
    std::string table_name;
    bool read_only = false;
    bool table_loaded = false;
    std::string table_sql[kUpdateKinds];
    std::string table_select;

    // Filter, navigation, options.
    std::string filter;
    bool filtered = false;
    int64_t filter_options = 0;
    std::shared_ptr<FilterExpression> filter_expr;
    std::string filter_expr_text;
    std::vector<std::string> filter_expr_fields;
    bool found = false;
    int32_t controls_disabled = 0;
    bool unidirectional = false;
    bool go_to_first = true;  // TIBSQL.GoToFirstRecordOnExecute
};

namespace {

// What a TField, TParam, TIBXSQLVAR or TFieldDef object stands for.
enum class SlotKind { Field, Param, Def };
struct SlotRef {
    std::weak_ptr<DataSetData> dataset;
    SlotKind kind = SlotKind::Field;
    size_t index = 0;
};

// What a list object (TFields, TParams, TIBXSQLDA, TFieldDefs) lists.
enum class ListKind { Fields, Params, Current, Defs };
struct ListRef {
    std::weak_ptr<DataSetData> dataset;
    ListKind kind = ListKind::Fields;
};

// The DB unit's error about a dataset: "Name: message" when the dataset has a name.
[[noreturn]] void RaiseDataSet(const DataSetData& ds, const std::string& message) {
    RaiseDatabase(ds.component_name.empty() ? message : ds.component_name + ": " + message);
}

bool OneRow(const DataSetData& ds) { return ds.kind == DataSetKind::Sql || ds.unidirectional; }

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

Row RowOf(DataSetData& ds, const db::Statement& s) {
    Row row;
    row.id = ds.next_row_id++;
    row.values.reserve(ds.field_names.size());
    for (int i = 0; i < s.FieldCount(); ++i) {
        if (i == ds.dbkey_column)
            row.db_key = s.Fields(i).AsString();
        else
            row.values.push_back(ColumnValue(s.Fields(i)));
    }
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

int64_t AsInt64(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return 0;
    if (IsText(v)) return StrToInt64(Trim(VarToStr(v)));
    if (v.VarType() == varDouble || v.VarType() == varCurrency || v.VarType() == varDate)
        return static_cast<int64_t>(std::nearbyint(v.AsDouble()));
    return v.AsInt64();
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

bool TextTarget(int sql_type) {
    return sql_type == db::sqltype::kText || sql_type == db::sqltype::kVarying || sql_type == db::sqltype::kBlob;
}

// A value into a parameter of the given server type (0 when not described). An empty text given
// to a parameter that takes no text or blob is NULL, as IBX's AsString makes it.
void Bind(db::Param& p, const Variant& v, int sql_type = 0) {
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
        default: {
            AnsiString text = VarToStr(v);
            if (text.empty() && sql_type != 0 && !TextTarget(sql_type))
                p.SetNull();
            else
                p.SetString(std::move(text));
        }
    }
}

// ---- field types, as IBX makes its fields from the columns

int32_t FieldType(const Column& c) {
    switch (c.sql_type) {
        case db::sqltype::kVarying:
        case db::sqltype::kText:
            return ft::kString;
        case db::sqltype::kShort:
            return c.scale == 0 ? ft::kSmallint : ft::kBCD;
        case db::sqltype::kLong:
            return c.scale == 0 ? ft::kInteger : c.scale >= -4 ? ft::kBCD : ft::kFloat;
        case db::sqltype::kInt64:
            return c.scale == 0 ? ft::kLargeint : c.scale >= -4 ? ft::kBCD : ft::kFloat;
        case db::sqltype::kFloat:
        case db::sqltype::kDouble:
        case db::sqltype::kDFloat:
            return ft::kFloat;
        case db::sqltype::kTimestamp:
            return ft::kDateTime;
        case db::sqltype::kDate:
            return ft::kDate;
        case db::sqltype::kTime:
            return ft::kTime;
        case db::sqltype::kBlob:
            return c.sub_type == 1 ? ft::kMemo : ft::kBlob;
        case db::sqltype::kBoolean:
            return ft::kBoolean;
        default:
            return ft::kUnknown;
    }
}

int32_t FieldSize(const Column& c) {
    switch (FieldType(c)) {
        case ft::kString:
            return c.length;
        case ft::kBCD:
            return -c.scale;
        case ft::kBlob:
        case ft::kMemo:
            return 8;  // a blob id, as IBX sizes its blob fields
        default:
            return 0;
    }
}

// TField.Text and DisplayText: the value as the field's type shows it; a blob shows its kind,
// upper case when it holds something, as the DB unit's TBlobField does.
AnsiString FieldText(const Column& c, const Variant& v) {
    const int32_t type = FieldType(c);
    if (type == ft::kMemo || type == ft::kBlob) {
        const bool empty = v.IsNull() || v.IsEmpty();
        if (type == ft::kMemo) return empty ? "(Memo)" : "(MEMO)";
        return empty ? "(Blob)" : "(BLOB)";
    }
    if (v.IsNull() || v.IsEmpty()) return {};
    switch (type) {
        case ft::kDate:
            return DateToStr(AsDateTime(v));
        case ft::kTime:
            return TimeToStr(AsDateTime(v));
        case ft::kDateTime:
            return DateTimeToStr(AsDateTime(v));
        case ft::kFloat:
        case ft::kBCD:
            return FloatToStr(AsFloat(v));
        default:
            return AsString(v);
    }
}

// A value written to a field, converted to the field's type as the DB unit's fields convert it: an
// empty text clears a field of any type (a text field's EmptyAsNull too), a text that is no number
// or date raises.
Variant ForField(const Column& c, const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    if (IsText(v) && VarToStr(v).empty()) return Variant::Null();
    switch (FieldType(c)) {
        case ft::kString:
        case ft::kMemo:
        case ft::kBlob:
            return Variant(AsString(v));
        case ft::kSmallint:
        case ft::kInteger:
            return Variant(AsInteger(v));
        case ft::kLargeint:
            return Variant(AsInt64(v));
        case ft::kFloat:
        case ft::kBCD:
            return Variant(AsFloat(v));
        case ft::kDate:
        case ft::kTime:
        case ft::kDateTime:
            return Variant::FromDateTime(AsDateTime(v));
        case ft::kBoolean:
            return Variant(AsBoolean(v));
        default:
            return v;
    }
}

// ---- connections and transactions

Session& SessionOf(Engine& e) { return *static_cast<Session*>(e.Module(kStandardClassesModule)); }

DatabaseData* DatabaseOf(Engine& e, const Value& v) { return LiveNative<DatabaseData>(e, v, kDatabaseClass); }
TransactionData* TransactionOf(Engine& e, const Value& v) {
    return LiveNative<TransactionData>(e, v, kTransactionClass);
}
UpdateObjectData* UpdateObjectOf(Engine& e, const Value& v) {
    return LiveNative<UpdateObjectData>(e, v, kUpdateObjectClass);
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

// Connects, then lowers the connection's dialect to the one the script asked for (SQLDialect set
// before connecting), as IBX does.
void Open(Engine& e, DatabaseData& d) {
    const bool was_connected = d.Connected();
    Connect(e, d);
    if (was_connected || !d.own) return;
    if (d.requested_dialect < d.own->SqlDialect()) d.own->SetSqlDialect(d.requested_dialect);
    AutoRegisterEvents(e, *d.own);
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

void FreeObjects(Engine& e, std::vector<Value>& objects) {
    for (const Value& f : objects)
        if (e.Native(f)) e.FreeObject(f);
    objects.clear();
}

void DropUpdateStatements(DataSetData& ds) {
    for (auto& s : ds.update_stmt) s.reset();
}

void CloseDataSet(Engine& e, DataSetData& ds) {
    if (ds.stmt) ds.stmt->Close();
    DropUpdateStatements(ds);
    ds.open = false;
    ds.state = DsState::Browse;
    ds.edit_values.clear();
    ds.modified = false;
    ds.rows.clear();
    ds.field_names.clear();
    ds.columns.clear();
    ds.current = 0;
    ds.fetched = 0;
    ds.cursor_rows = 0;
    ds.dbkey_column = -1;
    ds.pending_first = false;
    ds.bof = ds.eof = true;
    ds.filter_expr.reset();
    FreeObjects(e, ds.field_objects);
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
    if (ds.kind == DataSetKind::StoredProc || ds.kind == DataSetKind::Table) return;
    const std::string text = ds.sql.Text();
    if (text == ds.parsed_sql && ds.param_check == ds.parsed_check) return;
    DropStatement(e, ds);
    std::vector<ParamSlot> old = std::move(ds.params);
    for (ParamSlot& p : old)
        if (e.Native(p.object)) e.FreeObject(p.object);
    ds.params.clear();
    if (ds.param_check)
        for (const std::string& name : db::Statement::ParamNames(text)) {
            ParamSlot slot;
            slot.name = name;
            for (const ParamSlot& p : old)
                if (AsciiSameText(p.name, name)) {
                    slot.value = p.value;
                    slot.data_type = p.data_type;
                    slot.bound = p.bound;
                }
            ds.params.push_back(std::move(slot));
        }
    ds.parsed_sql = text;
    ds.parsed_check = ds.param_check;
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

// Datasets (TIBQuery, TIBStoredProc, TIBDataSet, TIBTable) open the connection and start the
// transaction themselves; TIBSQL wants both ready.
Target Activate(Engine& e, DataSetData& ds) {
    Target t = Resolve(e, ds);
    if (ds.kind == DataSetKind::Sql) {
        if (!t.database->Connected()) RaiseIBClient("Cannot perform operation -- DB is not open");
        if (!t.transaction->Active()) RaiseIBClient("Transaction is not active");
    } else {
        Open(e, *t.database);
        if (!t.transaction->Active()) StartTransaction(e, *t.transaction, t.database_object);
    }
    return t;
}

std::string StatementText(Engine& e, DataSetData& ds, const Target& t, bool select);

std::unique_ptr<db::Statement> NewStatement(db::Database& database, db::Transaction& transaction,
                                            const std::string& text, bool param_check) {
    auto s = std::make_unique<db::Statement>(database, transaction);
    s->SetParamCheck(param_check);
    s->SetSQL(text);
    return s;
}

// The statement for the current text on the target, prepared; reused while nothing changed.
db::Statement& StatementFor(Engine& e, DataSetData& ds, const Target& t, bool select = true) {
    const std::string text = StatementText(e, ds, t, select);
    db::Database* database = t.database->Db();
    db::Transaction* transaction = &Prepared(e, *t.transaction, t.database_object);
    if (!t.transaction->bound || t.transaction->bound->Db() != database) OtherDatabase();
    if (ds.stmt && ds.stmt_sql == text && &ds.stmt->DB() == database && &ds.stmt->Trans() == transaction)
        return *ds.stmt;
    DropStatement(e, ds);
    ds.stmt = NewStatement(*database, *transaction, text, ds.param_check || ds.kind == DataSetKind::StoredProc);
    ds.stmt_db = t.database->shared_from_this();
    ds.stmt_tr = t.transaction->shared_from_this();
    ds.stmt_sql = text;
    return *ds.stmt;
}

void BindParams(DataSetData& ds, db::Statement& s) {
    if (s.ParamCount() > 0) s.Prepare();
    for (int i = 0; i < s.ParamCount(); ++i) {
        db::Param& target = s.Params(i);
        for (const ParamSlot& p : ds.params)
            if (!p.output && AsciiSameText(p.name, target.Name())) Bind(target, p.value, s.ParamSqlType(i));
    }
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
                if (AsciiSameText(p.name, slot.name)) {
                    slot.value = p.value;
                    slot.data_type = p.data_type;
                    slot.bound = p.bound;
                }
            fresh.push_back(std::move(slot));
        }
        return 0;
    });
    for (ParamSlot& p : ds.params)
        if (e.Native(p.object)) e.FreeObject(p.object);
    ds.params = std::move(fresh);
    ds.proc_params_read = true;
}

// ---- TIBTable: its statements from its table's columns

// A name as SQL of the connection's dialect names it: in dialect 3 quoted (quotes doubled); in
// dialect 1, where double quotes delimit texts, only a plain identifier can name anything.
std::string SqlName(const std::string& name, int dialect) {
    if (dialect >= 3) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }
    bool plain = !name.empty() && name.size() <= 31 && IsAsciiLetter(name[0]);
    for (char c : name) plain = plain && (IsAsciiAlphanumeric(c) || c == '_' || c == '$');
    if (!plain)
        RaiseIBClient(std::string("Nazwy \""_w) + name +
                      std::string("\" nie można użyć w dialekcie 1 SQL: to nie jest identyfikator (litera, potem "
                                  "litery, cyfry, _ lub $, najwyżej 31 znaków)."_w));
    return name;
}

// A parameter naming a column: its name quoted for the layer, which takes :"NAME" as well.
std::string ParamFor(const std::string& column) {
    if (column.find('"') != std::string::npos) SqlName(column, 1);
    return ":\"" + column + "\"";
}

// Reads the table's columns and makes its select, insert, modify, delete and refresh statements
// from them (computed columns are read only). The table's name and the columns' are the
// database's own, found with a bound parameter; values always go as parameters.
void LoadTable(DataSetData& ds, const Target& t) {
    if (ds.table_loaded) return;
    std::string name = Trim(ds.table_name);
    if (name.empty()) RaiseIBClient("No Table Name assigned");
    const int dialect = t.database->Db()->SqlDialect();
    name = IsQuoted(name) && dialect >= 3 ? name.substr(1, name.size() - 2) : AsciiUpperCase(name);
    db::Statement q(*t.database->Db(), *t.transaction->Tr(),
                    "SELECT RF.RDB$FIELD_NAME, CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END "
                    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                    "WHERE RF.RDB$RELATION_NAME = :NAME ORDER BY RF.RDB$FIELD_POSITION");
    q.ParamByName("NAME").SetString(name);
    std::vector<std::pair<std::string, bool>> columns;
    Guard([&] {
        for (q.ExecQuery(); !q.Eof(); q.Next())
            columns.emplace_back(TrimRight(q.Fields(0).AsString()), q.Fields(1).AsInteger() != 0);
        return 0;
    });
    const std::string table = SqlName(name, dialect);
    for (std::string& s : ds.table_sql) s.clear();
    if (columns.empty()) {
        // No such table: the server's own error tells so when the select runs.
        ds.table_select = "SELECT * FROM " + table;
        ds.table_loaded = true;
        return;
    }
    std::string list, insert_columns, insert_values, assignments;
    for (const auto& [column, computed] : columns) {
        const std::string sql_name = SqlName(column, dialect);
        list += (list.empty() ? "" : ", ") + sql_name;
        if (computed) continue;
        insert_columns += (insert_columns.empty() ? "" : ", ") + sql_name;
        insert_values += (insert_values.empty() ? "" : ", ") + ParamFor(column);
        assignments += (assignments.empty() ? "" : ", ") + sql_name + " = " + ParamFor(column);
    }
    const std::string by_key = " WHERE RDB$DB_KEY = :" + std::string(kDbKeyName);
    ds.table_select = "SELECT " + list + ", RDB$DB_KEY AS " + kDbKeyName + " FROM " + table;
    ds.table_sql[kRefreshSql] = "SELECT " + list + " FROM " + table + by_key;
    ds.table_sql[kDeleteSql] = "DELETE FROM " + table + by_key;
    if (!insert_columns.empty()) {
        ds.table_sql[kInsertSql] =
            "INSERT INTO " + table + " (" + insert_columns + ") VALUES (" + insert_values + ") RETURNING RDB$DB_KEY";
        ds.table_sql[kModifySql] = "UPDATE " + table + " SET " + assignments + by_key;
    }
    ds.table_loaded = true;
}

std::string StatementText(Engine& e, DataSetData& ds, const Target& t, bool select) {
    if (ds.kind == DataSetKind::Table) {
        LoadTable(ds, t);
        return ds.table_select;
    }
    if (ds.kind != DataSetKind::StoredProc) return ds.sql.Text();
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
        RaiseDataSet(ds, "Cannot perform this operation on a closed dataset");
    }
}

void RequireClosed(const DataSetData& ds) {
    if (ds.open) RaiseDataSet(ds, "Cannot perform this operation on an open dataset");
}

[[noreturn]] void UniDirectionalError() { RaiseIBClient("Data set is uni-directional"); }

// Fetches one more row from the cursor; false at its end.
bool FetchMore(DataSetData& ds) {
    if (!ds.stmt || !ds.stmt->Open() || ds.stmt->Eof()) return false;
    if (ds.pending_first) {
        ds.pending_first = false;
    } else {
        Guard([&] {
            ds.stmt->Next();
            return 0;
        });
        if (ds.stmt->Eof()) return false;
    }
    if (OneRow(ds)) ds.rows.clear();
    ds.rows.push_back(RowOf(ds, *ds.stmt));
    ++ds.fetched;
    ++ds.cursor_rows;
    return true;
}

void FetchAll(DataSetData& ds) {
    if (OneRow(ds)) return;
    while (FetchMore(ds)) {
    }
}

// IBX's name for a column: its alias, made unique by a number (ID, ID1, ID2), cut so that the
// name keeps 31 characters.
std::string UniqueName(const std::vector<std::string>& taken, const std::string& alias) {
    auto used = [&](const std::string& name) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return AsciiSameText(t, name); });
    };
    const std::string base = alias.empty() ? "F_" : alias;
    int number = alias.empty() ? 1 : 0;
    auto with = [&](int n) {
        if (n == 0) return base;
        const std::string digits = std::to_string(n);
        return base.substr(0, std::min(base.size(), 31 - std::min<size_t>(31, digits.size()))) + digits;
    };
    std::string name = with(number);
    while (used(name)) name = with(++number);
    return name;
}

void Describe(const db::Statement& s, int skip, std::vector<std::string>& names, std::vector<Column>& columns) {
    names.clear();
    columns.clear();
    for (int i = 0; i < s.FieldCount(); ++i) {
        if (i == skip) continue;
        const db::Field& f = s.Fields(i);
        names.push_back(UniqueName(names, f.Name()));
        Column c;
        c.sql_type = f.SqlType();
        c.sub_type = f.SqlSubType();
        c.scale = f.SqlScale();
        c.length = f.SqlLength();
        c.nullable = f.IsNullable();
        c.relation = f.RelationName();
        columns.push_back(std::move(c));
    }
}

// The executed statement's cursor becomes the dataset's: its fields, and its first row fetched
// (for TIBSQL without GoToFirstRecordOnExecute, taken by the first Next).
void TakeCursor(DataSetData& ds, const db::Statement& s) {
    ds.dbkey_column = -1;
    if (ds.kind == DataSetKind::Table)
        for (int i = 0; i < s.FieldCount(); ++i)
            if (s.Fields(i).Name() == kDbKeyName) ds.dbkey_column = i;
    Describe(s, ds.dbkey_column, ds.field_names, ds.columns);
    ds.field_objects.assign(ds.field_names.size(), Value());
    ds.rows.clear();
    ds.fetched = 0;
    ds.cursor_rows = 0;
    ds.current = 0;
    ds.open = true;
    ds.state = DsState::Browse;
    ds.bof = true;
    ds.pending_first = false;
    if (ds.kind == DataSetKind::Sql && !ds.go_to_first) {
        ds.pending_first = !s.Eof();
        ds.eof = false;
        return;
    }
    if (!s.Eof()) {
        ds.rows.push_back(RowOf(ds, s));
        ds.fetched = 1;
        ds.cursor_rows = 1;
    }
    ds.eof = ds.rows.empty();
}

int FieldIndex(const DataSetData& ds, std::string_view name) {
    for (size_t i = 0; i < ds.field_names.size(); ++i)
        if (AsciiSameText(ds.field_names[i], name)) return static_cast<int>(i);
    return -1;
}

// ---- the filter: Filter with Filtered, and FindFirst .. FindLast

FilterExpression::Options FilterOptionsOf(const DataSetData& ds) {
    return {(ds.filter_options & 1) != 0, (ds.filter_options & 2) != 0};
}

// Whether the row passes the dataset's filter (used: Filtered, or a Find call).
bool Passes(DataSetData& ds, const Row& row, bool use_filter) {
    if (!use_filter || Trim(ds.filter).empty()) return true;
    if (!ds.filter_expr || ds.filter_expr_text != ds.filter || ds.filter_expr_fields != ds.field_names) {
        ds.filter_expr = std::make_shared<FilterExpression>(
            ds.filter, [&ds](std::string_view name) { return FieldIndex(ds, name); });
        ds.filter_expr_text = ds.filter;
        ds.filter_expr_fields = ds.field_names;
    }
    return ds.filter_expr->Accepts(row.values, FilterOptionsOf(ds));
}

// Moves to the next row that passes, fetching as needed; false (and no move) when none does.
bool Advance(DataSetData& ds, bool use_filter) {
    if (OneRow(ds)) {
        while (FetchMore(ds))
            if (Passes(ds, ds.rows[0], use_filter)) return true;
        return false;
    }
    for (size_t i = ds.current + 1;; ++i) {
        while (i >= ds.rows.size())
            if (!FetchMore(ds)) return false;
        if (Passes(ds, ds.rows[i], use_filter)) {
            ds.current = i;
            return true;
        }
    }
}

bool Retreat(DataSetData& ds, bool use_filter) {
    if (OneRow(ds)) UniDirectionalError();
    for (size_t i = ds.current; i > 0; --i)
        if (Passes(ds, ds.rows[i - 1], use_filter)) {
            ds.current = i - 1;
            return true;
        }
    return false;
}

bool ToFirst(DataSetData& ds, bool use_filter) {
    if (OneRow(ds)) {
        if (ds.cursor_rows > 1) UniDirectionalError();
        if (!ds.rows.empty() && Passes(ds, ds.rows[0], use_filter)) return true;
        return Advance(ds, use_filter);
    }
    for (size_t i = 0;; ++i) {
        while (i >= ds.rows.size())
            if (!FetchMore(ds)) return false;
        if (Passes(ds, ds.rows[i], use_filter)) {
            ds.current = i;
            return true;
        }
    }
}

bool ToLast(DataSetData& ds, bool use_filter) {
    if (OneRow(ds)) {
        bool any = !ds.rows.empty() && Passes(ds, ds.rows[0], use_filter);
        Row last = any ? ds.rows[0] : Row();
        while (FetchMore(ds))
            if (Passes(ds, ds.rows[0], use_filter)) {
                last = ds.rows[0];
                any = true;
            }
        if (any) ds.rows.assign(1, last);
        return any;
    }
    FetchAll(ds);
    for (size_t i = ds.rows.size(); i > 0; --i)
        if (Passes(ds, ds.rows[i - 1], use_filter)) {
            ds.current = i - 1;
            return true;
        }
    return false;
}

bool HasRowBefore(DataSetData& ds, bool use_filter) {
    if (OneRow(ds)) return false;
    for (size_t i = ds.current; i > 0; --i)
        if (Passes(ds, ds.rows[i - 1], use_filter)) return true;
    return false;
}

// ---- editing

const Row* CurrentRow(const DataSetData& ds) {
    if (!ds.open || ds.rows.empty()) return nullptr;
    return &ds.rows[OneRow(ds) ? 0 : std::min(ds.current, ds.rows.size() - 1)];
}

const Variant* CurrentValue(const DataSetData& ds, size_t index) {
    if (ds.open && (ds.state == DsState::Edit || ds.state == DsState::Insert))
        return index < ds.edit_values.size() ? &ds.edit_values[index] : nullptr;
    const Row* row = CurrentRow(ds);
    return row && index < row->values.size() ? &row->values[index] : nullptr;
}

// The text of one of the dataset's editing statements: a TIBTable's own, its update object's,
// or a TIBDataSet's.
std::string UpdateText(Engine& e, DataSetData& ds, UpdateKind kind) {
    if (ds.kind == DataSetKind::Table) return ds.read_only ? std::string() : ds.table_sql[kind];
    if (UpdateObjectData* u = UpdateObjectOf(e, ds.update_object)) return u->sql[kind].Text();
    if (ds.kind == DataSetKind::DataSet) return ds.update_sql[kind].Text();
    return {};
}

bool CanModify(Engine& e, DataSetData& ds) {
    if (ds.kind == DataSetKind::Table) return !ds.read_only && !Trim(ds.table_name).empty();
    if (UpdateObjectOf(e, ds.update_object)) return true;
    for (int k : {kModifySql, kInsertSql, kDeleteSql})
        if (!Trim(UpdateText(e, ds, static_cast<UpdateKind>(k))).empty()) return true;
    return false;
}

bool Can(Engine& e, DataSetData& ds, UpdateKind kind) { return !Trim(UpdateText(e, ds, kind)).empty(); }

// The editing statement of that kind on the select's connection and transaction.
db::Statement& UpdateStatement(DataSetData& ds, UpdateKind kind, const std::string& text) {
    std::unique_ptr<db::Statement>& s = ds.update_stmt[kind];
    if (!ds.stmt_db || !ds.stmt_tr || !ds.stmt_tr->Tr())
        RaiseDataSet(ds, "Cannot perform this operation on a closed dataset");
    if (!s || s->SQL() != text) s = NewStatement(*ds.stmt_db->Db(), *ds.stmt_tr->Tr(), text, true);
    return *s;
}

// The parameters of an editing statement from the row: by the field's name (OLD_ for the row's
// values before the edit, NEW_ for the new ones) and IBX_INTERNAL_DBKEY for a TIBTable's row.
void BindRow(const DataSetData& ds, db::Statement& s, const std::vector<Variant>* old_values,
             const std::vector<Variant>& new_values, const std::string& db_key) {
    if (s.ParamCount() > 0) s.Prepare();
    for (int i = 0; i < s.ParamCount(); ++i) {
        db::Param& p = s.Params(i);
        std::string name = p.Name();
        if (AsciiSameText(name, kDbKeyName)) {
            p.SetString(db_key);
            continue;
        }
        const std::vector<Variant>* values = &new_values;
        if (AsciiStartsWithAt<char>(name, 0, "OLD_")) {
            name = name.substr(4);
            values = old_values;
        } else if (AsciiStartsWithAt<char>(name, 0, "NEW_")) {
            name = name.substr(4);
        }
        const int field = FieldIndex(ds, name);
        if (field < 0 || !values || static_cast<size_t>(field) >= values->size()) {
            p.SetNull();
            continue;
        }
        Bind(p, (*values)[static_cast<size_t>(field)], s.ParamSqlType(i));
    }
}

// Reads the row again through the refresh statement (after a post), as IBX refreshes a row.
void RefreshRow(Engine& e, DataSetData& ds, Row& row) {
    const std::string text = UpdateText(e, ds, kRefreshSql);
    if (Trim(text).empty()) return;
    db::Statement& s = UpdateStatement(ds, kRefreshSql, text);
    BindRow(ds, s, &row.values, row.values, row.db_key);
    Guard([&] {
        s.ExecQuery();
        if (s.HasRow())
            for (int i = 0; i < s.FieldCount(); ++i) {
                const int field = FieldIndex(ds, s.Fields(i).Name());
                if (field >= 0 && static_cast<size_t>(field) < row.values.size())
                    row.values[static_cast<size_t>(field)] = ColumnValue(s.Fields(i));
            }
        s.Close();
        return 0;
    });
}

void Cancel(DataSetData& ds) {
    if (ds.state == DsState::Insert) {
        ds.current = ds.before_insert;
        ds.eof = ds.before_insert_eof;
        ds.bof = ds.before_insert_bof;
    }
    ds.state = DsState::Browse;
    ds.edit_values.clear();
    ds.modified = false;
}

void Post(Engine& e, DataSetData& ds) {
    if (ds.state != DsState::Edit && ds.state != DsState::Insert) return;
    const bool inserting = ds.state == DsState::Insert;
    const UpdateKind kind = inserting ? kInsertSql : kModifySql;
    const std::string text = UpdateText(e, ds, kind);
    if (Trim(text).empty())
        RaiseIBClient(inserting ? "Cannot insert into dataset. (No insert query)" : "Cannot update. (No update query)");
    Row* old = inserting ? nullptr : (ds.rows.empty() ? nullptr : &ds.rows[OneRow(ds) ? 0 : ds.current]);
    Row posted;
    posted.values = ds.edit_values;
    posted.db_key = old ? old->db_key : std::string();
    posted.id = old ? old->id : ds.next_row_id++;
    db::Statement& s = UpdateStatement(ds, kind, text);
    BindRow(ds, s, old ? &old->values : nullptr, ds.edit_values, posted.db_key);
    Guard([&] {
        s.ExecQuery();
        // A TIBTable's insert returns the new row's key.
        if (inserting && ds.kind == DataSetKind::Table && s.HasRow() && s.FieldCount() > 0)
            posted.db_key = s.Fields(0).AsString();
        s.Close();
        return 0;
    });
    // Values the server gave the row (triggers, defaults) are read back where IBX reads them: a
    // TIBTable's rows always, other datasets' with ForcedRefresh.
    if (ds.kind == DataSetKind::Table || ds.forced_refresh) RefreshRow(e, ds, posted);
    if (inserting) {
        // IBX keeps a posted row at the end of the rows fetched so far.
        if (OneRow(ds)) ds.rows.clear();
        ds.rows.push_back(std::move(posted));
        ds.current = ds.rows.size() - 1;
        ++ds.fetched;
    } else if (old) {
        *old = std::move(posted);
    }
    ds.state = DsState::Browse;
    ds.edit_values.clear();
    ds.modified = false;
    ds.bof = ds.eof = false;
}

// TDataSet's CheckBrowseMode: a pending edit is posted when it changed something, else cancelled.
void CheckBrowseMode(Engine& e, DataSetData& ds) {
    if (ds.state != DsState::Edit && ds.state != DsState::Insert) return;
    if (ds.modified)
        Post(e, ds);
    else
        Cancel(ds);
}

void BeginInsert(Engine& e, DataSetData& ds, bool append) {
    RequireOpen(ds);
    CheckBrowseMode(e, ds);
    if (!CanModify(e, ds)) RaiseDataSet(ds, "Cannot modify a read-only dataset");
    if (!Can(e, ds, kInsertSql)) RaiseIBClient("Cannot insert into dataset. (No insert query)");
    if (append && !OneRow(ds)) FetchAll(ds);
    ds.before_insert = ds.current;
    ds.before_insert_eof = ds.eof;
    ds.before_insert_bof = ds.bof;
    ds.edit_values.assign(ds.field_names.size(), Variant::Null());
    ds.modified = false;
    ds.state = DsState::Insert;
}

void BeginEdit(Engine& e, DataSetData& ds) {
    RequireOpen(ds);
    if (ds.state == DsState::Edit || ds.state == DsState::Insert) return;
    // The DB unit inserts where there is no row to edit.
    if (!CurrentRow(ds)) return BeginInsert(e, ds, false);
    if (!CanModify(e, ds)) RaiseDataSet(ds, "Cannot modify a read-only dataset");
    if (!Can(e, ds, kModifySql)) RaiseIBClient("Cannot update. (No update query)");
    ds.edit_values = CurrentRow(ds)->values;
    ds.modified = false;
    ds.state = DsState::Edit;
}

void Delete(Engine& e, DataSetData& ds) {
    RequireOpen(ds);
    if (ds.state == DsState::Insert) return Cancel(ds);
    if (!CurrentRow(ds)) RaiseDataSet(ds, "Cannot perform this operation on an empty dataset");
    CheckBrowseMode(e, ds);
    const std::string text = UpdateText(e, ds, kDeleteSql);
    if (Trim(text).empty()) RaiseIBClient("Cannot delete from dataset. (No delete query)");
    const size_t at = OneRow(ds) ? 0 : ds.current;
    Row& row = ds.rows[at];
    db::Statement& s = UpdateStatement(ds, kDeleteSql, text);
    BindRow(ds, s, &row.values, row.values, row.db_key);
    Guard([&] {
        s.ExecQuery();
        s.Close();
        return 0;
    });
    ds.rows.erase(ds.rows.begin() + static_cast<std::ptrdiff_t>(at));
    --ds.fetched;
    if (OneRow(ds)) {
        // The next row takes the deleted one's place.
        if (!Advance(ds, ds.filtered)) ds.eof = true;
        return;
    }
    // The row after the deleted one becomes current; at the end, the one before it.
    ds.bof = ds.eof = false;
    for (size_t i = at;; ++i) {
        while (i >= ds.rows.size())
            if (!FetchMore(ds)) {
                for (size_t j = std::min(at, ds.rows.size()); j > 0; --j)
                    if (Passes(ds, ds.rows[j - 1], ds.filtered)) {
                        ds.current = j - 1;
                        return;
                    }
                ds.current = 0;
                ds.bof = ds.eof = true;
                return;
            }
        if (Passes(ds, ds.rows[i], ds.filtered)) {
            ds.current = i;
            return;
        }
    }
}

void OpenCursor(Engine& e, DataSetData& ds) {
    if (ds.open) return;
    SyncSql(e, ds);
    if ((ds.kind == DataSetKind::Query || ds.kind == DataSetKind::DataSet) && Trim(ds.sql.Text()).empty())
        RaiseIBClient("Empty query");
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
    // A filtered dataset starts on its first row that passes.
    if (ds.filtered && !ds.rows.empty() && !Passes(ds, ds.rows[0], true) && !Advance(ds, true)) ds.eof = true;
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

// The script object of field i (TField, or TIBXSQLVAR for TIBSQL), one per field while open.
Value FieldObject(Engine& e, DataSetData& ds, size_t index) {
    if (index >= ds.field_objects.size()) return Value();
    Value& object = ds.field_objects[index];
    if (!e.Native(object)) {
        auto ref = std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), SlotKind::Field, index});
        object = e.NewObject(*e.FindClass(ds.kind == DataSetKind::Sql ? "TIBXSQLVAR" : "TField"), ref);
    }
    return object;
}

// TIBSQL's and TIBDataSet's parameters are IBX's TIBXSQLVARs, the other datasets' the DB unit's TParams.
bool IbxParams(const DataSetData& ds) { return ds.kind == DataSetKind::Sql || ds.kind == DataSetKind::DataSet; }

Value ParamObject(Engine& e, DataSetData& ds, size_t index) {
    Value& object = ds.params[index].object;
    if (!e.Native(object)) {
        auto ref = std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), SlotKind::Param, index});
        object = e.NewObject(*e.FindClass(IbxParams(ds) ? "TIBXSQLVAR" : "TParam"), ref);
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
        if (Trim(ds.sql.Text()).empty()) RaiseIBClient("Empty query");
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
        if (IbxParams(ds)) RaiseIBClient("Field \"" + name + "\" not found");
        RaiseDataSet(ds, "Parameter '" + name + "' not found");
    }
    return ParamObject(e, ds, static_cast<size_t>(i));
}

DataSetData& DataSetOf(Call& c) { return Instance<DataSetData>(c); }
DataSetData& DataSetOf(Engine& e, const Value& v, const ClassInfo& cls) { return Instance<DataSetData>(e, v, cls); }

// ---- TField, TParam, TIBXSQLVAR and TFieldDef: one value (or definition) each

struct SlotAccess {
    Engine& engine;
    std::shared_ptr<DataSetData> ds;
    const SlotRef* ref;
    Variant Get() const {
        if (ref->kind == SlotKind::Param)
            return ref->index < ds->params.size() ? ds->params[ref->index].value : Variant();
        const Variant* v = CurrentValue(*ds, ref->index);
        return v ? *v : Variant::Null();
    }
    // A parameter takes the value and the DB unit's field type of the way it was given.
    void Set(const Variant& value, int32_t data_type = ft::kUnknown) const {
        if (ref->kind == SlotKind::Param) {
            if (ref->index >= ds->params.size()) return;
            ParamSlot& p = ds->params[ref->index];
            p.value = value;
            p.bound = true;
            if (data_type != ft::kUnknown) p.data_type = data_type;
            return;
        }
        // A field is written only while its dataset edits or inserts a row (IBX's CheckEditState).
        DataSetData& d = *ds;
        if (d.kind == DataSetKind::Sql) RaiseIBClient("Not in edit mode");
        if (d.state == DsState::Edit && !Can(engine, d, kModifySql)) RaiseIBClient("Cannot update. (No update query)");
        if (d.state == DsState::Insert && !Can(engine, d, kInsertSql))
            RaiseIBClient("Cannot insert into dataset. (No insert query)");
        if (!d.open || (d.state != DsState::Edit && d.state != DsState::Insert)) RaiseIBClient("Not in edit mode");
        if (ref->index >= d.edit_values.size() || ref->index >= d.columns.size()) return;
        d.edit_values[ref->index] = ForField(d.columns[ref->index], value);
        d.modified = true;
    }
    std::string Name() const {
        if (ref->kind == SlotKind::Param)
            return ref->index < ds->params.size() ? ds->params[ref->index].name : std::string();
        if (ref->kind == SlotKind::Def)
            return ref->index < ds->def_names.size() ? ds->def_names[ref->index] : std::string();
        return ref->index < ds->field_names.size() ? ds->field_names[ref->index] : std::string();
    }
    const Column* Col() const {
        if (ref->kind == SlotKind::Def)
            return ref->index < ds->def_columns.size() ? &ds->def_columns[ref->index] : nullptr;
        if (ref->kind == SlotKind::Field) return ref->index < ds->columns.size() ? &ds->columns[ref->index] : nullptr;
        return nullptr;
    }
    Column* MutableCol() const { return const_cast<Column*>(Col()); }
};

SlotAccess Slot(Engine& e, const Value& v, const ClassInfo& cls) {
    const SlotRef& ref = Instance<SlotRef>(e, v, cls);
    std::shared_ptr<DataSetData> ds = ref.dataset.lock();
    if (!ds) throw script::ScriptError("Access violation", "EAccessViolation");
    return {e, std::move(ds), &ref};
}

void RegisterValueMembers(ClassBuilder cls, const char* name_property) {
    cls.Property(name_property, "String",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return Variant(Slot(e, v, c).Name()); }));
    cls.Property("AsString", "String",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsString(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(VarToStr(x)), ft::kString);
                 }));
    cls.Property("AsInteger", "Integer",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsInteger(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsInteger()), ft::kInteger);
                 }));
    cls.Property("AsFloat", "Double",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsFloat(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsDouble()), ft::kFloat);
                 }));
    cls.Property("AsCurrency", "Currency", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromCurrency(AsCurrency(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant::FromCurrency(x.AsDouble()), ft::kCurrency);
                 }));
    cls.Property("AsDateTime", "TDateTime", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     return Variant::FromDateTime(AsDateTime(Slot(e, v, c).Get()));
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant::FromDateTime(x.AsDouble()), ft::kDateTime);
                 }));
    cls.Property("AsBoolean", "Boolean",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsBoolean(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsBoolean()), ft::kBoolean);
                 }));
    for (const char* variant_property : {"AsVariant", "Value"})
        cls.Property(variant_property, "Variant",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return Slot(e, v, c).Get(); }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         // A parameter given a Variant takes the DB unit's type of its kind.
                         int32_t type = ft::kUnknown;
                         switch (x.VarType()) {
                             case varString:
                             case varOleStr:
                                 type = ft::kString;
                                 break;
                             case varInteger:
                                 type = ft::kInteger;
                                 break;
                             case varInt64:
                                 type = ft::kLargeint;
                                 break;
                             case varDouble:
                                 type = ft::kFloat;
                                 break;
                             case varCurrency:
                                 type = ft::kCurrency;
                                 break;
                             case varDate:
                                 type = ft::kDateTime;
                                 break;
                             case varBoolean:
                                 type = ft::kBoolean;
                                 break;
                             default:
                                 break;
                         }
                         Slot(e, v, c).Set(x, type);
                     }));
    cls.Property("IsNull", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     const Variant value = Slot(e, v, c).Get();
                     return value.IsNull() || value.IsEmpty();
                 }));
}

// IBX's TIBXSQLVAR: the SQL-typed accessors.
void RegisterSqlVarMembers(ClassBuilder cls) {
    for (const char* name : {"AsInt64", "AsLong"}) {
        const bool wide = std::string_view(name) == "AsInt64";
        cls.Property(name, wide ? "Int64" : "Integer", G([wide](Engine& e, const Value& v, const ClassInfo& c) {
                         const Variant value = Slot(e, v, c).Get();
                         return wide ? Variant(AsInt64(value)) : Variant(AsInteger(value));
                     }),
                     S([wide](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         Slot(e, v, c).Set(wide ? Variant(x.AsInt64()) : Variant(x.AsInteger()),
                                           wide ? ft::kLargeint : ft::kInteger);
                     }));
    }
    cls.Property("AsDouble", "Double",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return AsFloat(Slot(e, v, c).Get()); }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     Slot(e, v, c).Set(Variant(x.AsDouble()), ft::kFloat);
                 }));
    cls.Method("procedure Clear", H([](Call& c) { Slot(c.engine, c.instance, *c.cls).Set(Variant::Null()); }));
}

// ---- the dataset members of TDataSet and of TIBSQL

Value FieldByName(Engine& e, DataSetData& ds, const std::string& name) {
    SyncSql(e, ds);
    const int i = FieldIndex(ds, name);
    if (i < 0) {
        if (ds.kind == DataSetKind::Sql) RaiseIBClient("Field \"" + name + "\" not found");
        RaiseDataSet(ds, "Field '" + name + "' not found");
    }
    return FieldObject(e, ds, static_cast<size_t>(i));
}

// TIBSQL.Current: the current row's values as a TIBXSQLDA.
Value CurrentList(Engine& e, DataSetData& ds) {
    if (!e.Native(ds.current_object))
        ds.current_object = e.NewObject(*e.FindClass("TIBXSQLDA"),
                                        std::make_shared<ListRef>(ListRef{ds.shared_from_this(), ListKind::Current}));
    return ds.current_object;
}

void Next(Engine& e, DataSetData& ds) {
    SyncSql(e, ds);
    RequireOpen(ds);
    CheckBrowseMode(e, ds);
    if (ds.eof) return;
    ds.bof = false;
    if (!Advance(ds, ds.filtered)) ds.eof = true;
}

void RegisterNavigation(ClassBuilder cls, bool dataset) {
    cls.Method("procedure Close", H([](Call& c) {
                   DataSetData& ds = DataSetOf(c);
                   SyncSql(c.engine, ds);
                   CloseDataSet(c.engine, ds);
               }));
    if (dataset) {
        cls.Method("procedure Next", H([](Call& c) { Next(c.engine, DataSetOf(c)); }));
    } else {
        // IBX's TIBSQL.Next gives the new current row, nil at the end.
        cls.Method("function Next: TIBXSQLDA", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       Next(c.engine, ds);
                       c.result = ObjectVariant(ds.eof ? Value() : CurrentList(c.engine, ds));
                   }));
    }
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
    cls.Property("ParamCheck", "Boolean",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).param_check; }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     if (ds.param_check == x.AsBoolean()) return;
                     DropStatement(e, ds);
                     ds.param_check = x.AsBoolean();
                 }));
    cls.Property("Prepared", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     SyncSql(e, ds);
                     return ds.stmt && ds.stmt->Prepared();
                 }));
    RegisterComponentName<DataSetData>(cls);
}

void SetDatabaseOf(Engine& e, DataSetData& ds, const Variant& x) {
    const Value object = ObjectArg(x);
    if (object.obj() != 0 && !DatabaseOf(e, object)) RaiseIBClient("Database not assigned");
    CloseDataSet(e, ds);
    ds.database = object;
    ds.table_loaded = false;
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

void RegisterStrings(ClassBuilder cls, const char* name, OwnedStrings DataSetData::*member) {
    cls.Property(name, "TStrings", G([member](Engine& e, const Value& v, const ClassInfo& c) {
                     return ObjectVariant((DataSetOf(e, v, c).*member).Object(e));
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
    FreeObjects(e, ds->def_objects);
    for (const Value& sub : {ds->params_object, ds->fields_object, ds->current_object, ds->defs_object})
        if (e.Native(sub)) e.FreeObject(sub);
    ds->sql.Release(e);
    for (OwnedStrings& s : ds->update_sql) s.Release(e);
    if (UpdateObjectData* u = UpdateObjectOf(e, ds->update_object); u && u->dataset.obj() == instance.obj())
        u->dataset = Value();
}

// ---- TDataSet's members beyond navigation

// Locate: the first row (from the dataset's first) whose key fields equal the values; a text
// field compares case-insensitively with loCaseInsensitive and by its beginning with loPartialKey.
bool Locate(Engine& e, DataSetData& ds, const std::string& key_fields, const Variant& key_values, int64_t options) {
    RequireOpen(ds);
    CheckBrowseMode(e, ds);
    std::vector<int> fields;
    for (size_t from = 0; from <= key_fields.size();) {
        size_t to = key_fields.find(';', from);
        if (to == std::string::npos) to = key_fields.size();
        const std::string trimmed = Trim(std::string_view(key_fields).substr(from, to - from));
        from = to + 1;
        if (trimmed.empty()) continue;
        const int i = FieldIndex(ds, trimmed);
        if (i < 0) RaiseDataSet(ds, "Field '" + trimmed + "' not found");
        fields.push_back(i);
    }
    if (fields.empty()) return false;
    auto key = [&](size_t n) -> Variant {
        if (key_values.IsArray())
            return n < static_cast<size_t>(key_values.ArrayCount()) ? key_values[static_cast<int>(n)] : Variant::Null();
        return n == 0 ? key_values : Variant::Null();
    };
    const bool case_insensitive = (options & 1) != 0, partial = (options & 2) != 0;
    auto matches = [&](const Row& row) {
        for (size_t n = 0; n < fields.size(); ++n) {
            const auto f = static_cast<size_t>(fields[n]);
            const Variant& value = row.values[f];
            const Variant wanted = key(n);
            if (value.IsEmptyOrNull() || wanted.IsEmptyOrNull()) {
                if (value.IsEmptyOrNull() != wanted.IsEmptyOrNull()) return false;
                continue;
            }
            if (FieldType(ds.columns[f]) == ft::kString || FieldType(ds.columns[f]) == ft::kMemo) {
                AnsiString a = VarToStr(value), b = VarToStr(wanted);
                if (case_insensitive) {
                    a = AnsiUpperCase(a);
                    b = AnsiUpperCase(b);
                }
                if (partial ? a.compare(0, b.size(), b) != 0 : a != b) return false;
                continue;
            }
            try {
                if (!VarEquals(value, wanted)) return false;
            } catch (const Exception&) {
                // error-policy: a key that does not convert to the field's type matches no row, as IBX's Locate has it.
                return false;
            }
        }
        return true;
    };
    const size_t was_current = ds.current;
    const bool was_bof = ds.bof, was_eof = ds.eof;
    if (OneRow(ds)) {
        // Only forward: from the current row on.
        if (!ds.rows.empty() && Passes(ds, ds.rows[0], ds.filtered) && matches(ds.rows[0])) return true;
        while (Advance(ds, ds.filtered))
            if (matches(ds.rows[0])) {
                ds.bof = ds.eof = false;
                return true;
            }
        ds.eof = true;
        return false;
    }
    if (ToFirst(ds, ds.filtered)) do {
            if (matches(ds.rows[ds.current])) {
                ds.bof = ds.eof = false;
                return true;
            }
        } while (Advance(ds, ds.filtered));
    ds.current = was_current;
    ds.bof = was_bof;
    ds.eof = was_eof;
    return false;
}

// FindFirst .. FindLast: navigation among the rows that pass the Filter, filtered or not.
bool Find(Engine& e, DataSetData& ds, bool restart, bool forward) {
    RequireOpen(ds);
    CheckBrowseMode(e, ds);
    bool found;
    if (restart)
        found = forward ? ToFirst(ds, true) : ToLast(ds, true);
    else
        found = forward ? Advance(ds, true) : Retreat(ds, true);
    if (found) ds.bof = ds.eof = false;
    ds.found = found;
    return found;
}

int32_t MoveBy(Engine& e, DataSetData& ds, int32_t distance) {
    RequireOpen(ds);
    CheckBrowseMode(e, ds);
    int32_t moved = 0;
    while (distance > 0 && !ds.eof) {
        ds.bof = false;
        if (!Advance(ds, ds.filtered)) {
            ds.eof = true;
            break;
        }
        ++moved;
        --distance;
    }
    while (distance < 0 && !ds.bof) {
        ds.eof = false;
        if (!Retreat(ds, ds.filtered)) {
            ds.bof = true;
            break;
        }
        --moved;
        ++distance;
    }
    return moved;
}

// The definitions of a closed dataset: its statement prepared, its columns described.
void UpdateFieldDefs(Engine& e, DataSetData& ds) {
    if (ds.open) {
        ds.def_names = ds.field_names;
        ds.def_columns = ds.columns;
        return;
    }
    SyncSql(e, ds);
    Target t = Activate(e, ds);
    db::Statement& s = StatementFor(e, ds, t);
    Guard([&] {
        s.Prepare();
        return 0;
    });
    int skip = -1;
    if (ds.kind == DataSetKind::Table)
        for (int i = 0; i < s.FieldCount(); ++i)
            if (s.Fields(i).Name() == kDbKeyName) skip = i;
    FreeObjects(e, ds.def_objects);
    Describe(s, skip, ds.def_names, ds.def_columns);
}

// What FieldDefs shows: the open cursor's columns, or what Update read.
void SyncDefs(DataSetData& ds) {
    if (ds.open && ds.def_names != ds.field_names) {
        ds.def_names = ds.field_names;
        ds.def_columns = ds.columns;
    }
    if (ds.def_objects.size() != ds.def_names.size()) ds.def_objects.resize(ds.def_names.size());
}

Value DefObject(Engine& e, DataSetData& ds, size_t index) {
    SyncDefs(ds);
    if (index >= ds.def_objects.size()) return Value();
    Value& object = ds.def_objects[index];
    if (!e.Native(object))
        object = e.NewObject(*e.FindClass("TFieldDef"),
                             std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), SlotKind::Def, index}));
    return object;
}

TStringList& StringsArg(Engine& e, const Variant& arg) {
    auto* list = LiveNative<TStringList>(e, ObjectArg(arg), "TStrings");
    if (!list) throw script::ScriptError("Access violation", "EAccessViolation");
    return *list;
}

int32_t StateOf(const DataSetData& ds) {
    if (!ds.open) return static_cast<int32_t>(DsState::Inactive);
    return static_cast<int32_t>(ds.state);
}

void SetUpdateObject(Engine& e, DataSetData& ds, const Value& self, const Variant& x) {
    const Value object = ObjectArg(x);
    UpdateObjectData* u = UpdateObjectOf(e, object);
    if (object.obj() != 0 && !u) RaiseIBClient("Invalid update object");
    if (UpdateObjectData* old = UpdateObjectOf(e, ds.update_object); old && old->dataset.obj() == self.obj())
        old->dataset = Value();
    ds.update_object = object;
    DropUpdateStatements(ds);
    if (u) {
        // IBX: an update object serves one dataset; the one it served before lets it go.
        if (auto* other = LiveNative<DataSetData>(e, u->dataset, "TDataSet"); other && u->dataset.obj() != self.obj())
            other->update_object = Value();
        u->dataset = self;
    }
}

void RegisterDataSetMembers(ClassBuilder dataset) {
    dataset.Method(
        "function Locate(const KeyFields: String; const KeyValues: Variant; Options: TLocateOptions): Boolean",
        H([](Call& c) {
            DataSetData& ds = DataSetOf(c);
            c.result = Variant(
                Locate(c.engine, ds, c.args[0].AsString(), c.args[1], c.args[2].IsNumeric() ? c.args[2].AsInt64() : 0));
        }));
    dataset.Property(
        "RecNo", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
            DataSetData& ds = DataSetOf(e, v, c);
            if (!ds.open || ds.state == DsState::Insert || !CurrentRow(ds)) return int32_t{0};
            return static_cast<int32_t>((OneRow(ds) ? ds.cursor_rows - 1 : static_cast<int64_t>(ds.current)) + 1);
        }),
        S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
            DataSetData& ds = DataSetOf(e, v, c);
            RequireOpen(ds);
            CheckBrowseMode(e, ds);
            int64_t wanted = std::max<int64_t>(1, x.AsInt64());
            if (OneRow(ds)) {
                if (wanted != ds.cursor_rows) UniDirectionalError();
                return;
            }
            if (wanted > static_cast<int64_t>(ds.rows.size())) FetchAll(ds);
            if (ds.rows.empty()) return;
            wanted = std::min<int64_t>(wanted, static_cast<int64_t>(ds.rows.size()));
            ds.current = static_cast<size_t>(wanted - 1);
            ds.bof = ds.eof = false;
        }));
    dataset.Method("function MoveBy(Distance: Integer): Integer",
                   H([](Call& c) { c.result = Variant(MoveBy(c.engine, DataSetOf(c), c.args[0].AsInteger())); }));
    dataset.Method("procedure DisableControls", H([](Call& c) { ++DataSetOf(c).controls_disabled; }));
    dataset.Method("procedure EnableControls", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       if (ds.controls_disabled > 0) --ds.controls_disabled;
                   }));
    dataset.Method("function ControlsDisabled: Boolean",
                   H([](Call& c) { c.result = Variant(DataSetOf(c).controls_disabled > 0); }));
    dataset.Method("procedure GetFieldNames(List: TStrings)", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       TStringList& list = StringsArg(c.engine, c.args[0]);
                       SyncSql(c.engine, ds);
                       if (!ds.open) UpdateFieldDefs(c.engine, ds);
                       list.Clear();
                       for (const std::string& name : ds.open ? ds.field_names : ds.def_names) list.Add(name);
                   }));
    dataset.Property("Filter", "String",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).filter; }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         ds.filter = VarToStr(x);
                         if (ds.open && ds.filtered && !ds.rows.empty()) {
                             CheckBrowseMode(e, ds);
                             ds.bof = true;
                             ds.eof = !ToFirst(ds, true);
                         }
                     }));
    dataset.Property("Filtered", "Boolean",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).filtered; }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         if (ds.filtered == x.AsBoolean()) return;
                         ds.filtered = x.AsBoolean();
                         // The DB unit moves a filtered (or unfiltered again) dataset to its first row.
                         if (ds.open) {
                             CheckBrowseMode(e, ds);
                             ds.bof = true;
                             if (OneRow(ds)) {
                                 ds.eof = ds.rows.empty() ||
                                          (!Passes(ds, ds.rows[0], ds.filtered) && !Advance(ds, ds.filtered));
                                 return;
                             }
                             ds.eof = !ToFirst(ds, ds.filtered);
                         }
                     }));
    dataset.Property("FilterOptions", "TFilterOptions",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).filter_options; }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetOf(e, v, c).filter_options = x.IsNumeric() ? x.AsInt64() : 0;
                     }));
    for (auto [declaration, restart, forward] :
         {std::tuple{"function FindFirst: Boolean", true, true}, std::tuple{"function FindNext: Boolean", false, true},
          std::tuple{"function FindPrior: Boolean", false, false},
          std::tuple{"function FindLast: Boolean", true, false}})
        dataset.Method(declaration, H([restart = restart, forward = forward](Call& c) {
                           c.result = Variant(Find(c.engine, DataSetOf(c), restart, forward));
                       }));
    dataset.Property("Found", "Boolean",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).found; }));
    dataset.Method("function GetBookmark: TBookmark", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       const Row* row = ds.state == DsState::Insert ? nullptr : CurrentRow(ds);
                       c.result = Variant(static_cast<int64_t>(row ? row->id : 0));
                   }));
    dataset.Method("procedure GotoBookmark(Bookmark: TBookmark)", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       const int64_t id = c.args[0].IsNumeric() ? c.args[0].AsInt64() : 0;
                       if (id == 0) return;
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       for (size_t i = 0; i < ds.rows.size(); ++i)
                           if (ds.rows[i].id == static_cast<uint64_t>(id)) {
                               ds.current = OneRow(ds) ? 0 : i;
                               ds.bof = ds.eof = false;
                               return;
                           }
                       if (OneRow(ds)) UniDirectionalError();
                       RaiseDataSet(ds, "Record not found");
                   }));
    dataset.Method("function BookmarkValid(Bookmark: TBookmark): Boolean", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       const int64_t id = c.args[0].IsNumeric() ? c.args[0].AsInt64() : 0;
                       c.result = Variant(id != 0 && std::any_of(ds.rows.begin(), ds.rows.end(), [&](const Row& r) {
                                              return r.id == static_cast<uint64_t>(id);
                                          }));
                   }));
    // A bookmark is the row's number here: nothing to free.
    dataset.Method("procedure FreeBookmark(Bookmark: TBookmark)", H([](Call&) {}));
    dataset.Property("State", "TDataSetState",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return StateOf(DataSetOf(e, v, c)); }));
    dataset.Method("procedure FetchAll", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       FetchAll(ds);
                   }));
    dataset.Property("UniDirectional", "Boolean",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).unidirectional; }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         RequireClosed(ds);
                         ds.unidirectional = x.AsBoolean();
                     }));
    dataset.Method("procedure Unprepare", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireClosed(ds);
                       DropStatement(c.engine, ds);
                   }));
    // Editing.
    dataset.Method("procedure Edit", H([](Call& c) { BeginEdit(c.engine, DataSetOf(c)); }));
    dataset.Method("procedure Insert", H([](Call& c) { BeginInsert(c.engine, DataSetOf(c), false); }));
    dataset.Method("procedure Append", H([](Call& c) { BeginInsert(c.engine, DataSetOf(c), true); }));
    dataset.Method("procedure Post", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       RequireOpen(ds);
                       Post(c.engine, ds);
                   }));
    dataset.Method("procedure Cancel", H([](Call& c) { Cancel(DataSetOf(c)); }));
    dataset.Method("procedure Delete", H([](Call& c) { Delete(c.engine, DataSetOf(c)); }));
    dataset.Method("function CanModify: Boolean",
                   H([](Call& c) { c.result = Variant(CanModify(c.engine, DataSetOf(c))); }));
    dataset.Property("Modified", "Boolean",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).modified; }));
    dataset.Property("FieldDefs", "TFieldDefs", G([](Engine& e, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         if (!e.Native(ds.defs_object))
                             ds.defs_object =
                                 e.NewObject(*e.FindClass("TFieldDefs"),
                                             std::make_shared<ListRef>(ListRef{ds.shared_from_this(), ListKind::Defs}));
                         return ObjectVariant(ds.defs_object);
                     }));
}

// The editing statements of a TIBDataSet and the update object of a TIBQuery or TIBDataSet.
void RegisterUpdateMembers(ClassBuilder cls) {
    cls.Property("UpdateObject", kUpdateObjectClass, G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     return ObjectVariant(UpdateObjectOf(e, ds.update_object) ? ds.update_object : Value());
                 }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     SetUpdateObject(e, DataSetOf(e, v, c), v, x);
                 }));
    cls.Property("ForcedRefresh", "Boolean",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).forced_refresh; }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     DataSetOf(e, v, c).forced_refresh = x.AsBoolean();
                 }));
}

}  // namespace

Session::Session(Engine& engine) {
    RegisterDatabaseClasses(engine, *this);
    RegisterScriptClass(engine);
    RegisterEventsClass(engine, *this);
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

db::Database* ConnectionOf(Engine& engine, const Value& database) {
    DatabaseData* d = DatabaseOf(engine, database);
    return d && d->Connected() ? d->Db() : nullptr;
}

db::Transaction& TransactionOn(Engine& engine, const Value& transaction, const Value& database) {
    TransactionData* t = TransactionOf(engine, transaction);
    if (!t) RaiseIBClient("Transaction not assigned");
    return Guard([&]() -> db::Transaction& { return Prepared(engine, *t, database); });
}

void RegisterDatabaseClasses(Engine& e, Session& session) {
    e.AddClass("EIBError", "EDatabaseError");
    e.AddClass("EIBClientError", "EIBError");
    e.AddClass("EIBInterBaseError", "EIBError");
    e.AddEnum("TFieldType", kFieldTypes);
    e.AddEnum("TDataSetState",
              "dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, "
              "dsCurValue, dsBlockRead, dsInternalCalc, dsOpening");
    e.AddEnum("TLocateOption", "loCaseInsensitive, loPartialKey");
    e.AddType("TLocateOptions", "set of TLocateOption");
    e.AddEnum("TFilterOption", "foCaseInsensitive, foNoPartialCompare");
    e.AddType("TFilterOptions", "set of TFilterOption");
    e.AddEnum("TIBSQLTypes",
              "SQLUnknown, SQLSelect, SQLInsert, SQLUpdate, SQLDelete, SQLDDL, SQLGetSegment, SQLPutSegment, "
              "SQLExecProcedure, SQLStartTransaction, SQLCommit, SQLRollback, SQLSelectForUpdate, SQLSetGenerator");
    e.AddEnum("TTransactionAction", "TARollback, TACommit, TARollbackRetaining, TACommitRetaining");
    e.AddType("TBookmark", "Pointer");
    // Every class first: members name each other's classes as their types.
    for (auto [name, parent] : {std::pair{kDatabaseClass, "TComponent"},
                                {kTransactionClass, "TComponent"},
                                {"TField", "TComponent"},
                                {"TFieldDef", "TPersistent"},
                                {"TParam", "TPersistent"},
                                {"TIBXSQLVAR", "TObject"},
                                {"TFields", "TObject"},
                                {"TFieldDefs", "TPersistent"},
                                {"TParams", "TPersistent"},
                                {"TIBXSQLDA", "TObject"},
                                {kUpdateObjectClass, "TComponent"},
                                {"TIBUpdateSQL", kUpdateObjectClass},
                                {"TDataSet", "TComponent"},
                                {"TIBQuery", "TDataSet"},
                                {"TIBDataSet", "TDataSet"},
                                {"TIBTable", "TDataSet"},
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
                              Open(e2, d);
                          else
                              Disconnect(e2, d);
                      }));
    database.Method("procedure Open", H([](Call& c) { Open(c.engine, Instance<DatabaseData>(c)); }));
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
    // The connection's dialect once connected; before that the one the script asks for.
    database.Property("SQLDialect", "Integer", G([db_of](Engine& e2, const Value& v, const ClassInfo& c) {
                          const DatabaseData& d = db_of(e2, v, c);
                          return static_cast<int32_t>(d.Connected() ? d.Db()->SqlDialect() : d.requested_dialect);
                      }),
                      S([db_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DatabaseData& d = db_of(e2, v, c);
                          const int32_t dialect = x.AsInteger();
                          if (dialect < 1 || dialect > 3) RaiseIBClient("SQL Dialect Invalid");
                          if (d.Connected()) {
                              if (d.host || dialect > d.Db()->SqlDialect()) RaiseIBClient("SQL Dialect Invalid");
                              d.own->SetSqlDialect(dialect);
                          }
                          d.requested_dialect = dialect;
                      }));
    database.Method("function TestConnected: Boolean", H([](Call& c) {
                        DatabaseData& d = Instance<DatabaseData>(c);
                        db::Database* connection = d.Db();
                        c.result = Variant(connection && connection->Connected() && connection->TestConnected());
                    }));
    database.Method("procedure CloseDataSets",
                    H([](Call& c) { CloseDataSetsOn(c.engine, &Instance<DatabaseData>(c), nullptr); }));
    // The names of the tables and views (the system's too with SystemTables), in name order.
    database.Method("procedure GetTableNames(List: TStrings; SystemTables: Boolean = False)", H([](Call& c) {
                        DatabaseData& d = Instance<DatabaseData>(c);
                        TStringList& list = StringsArg(c.engine, c.args[0]);
                        if (!d.Connected()) RaiseIBClient("Cannot perform operation -- DB is not open");
                        db::Transaction reader(*d.Db(), db::Transaction::ReadCommitted(true));
                        reader.StartTransaction();
                        db::Statement q(*d.Db(), reader,
                                        std::string("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS") +
                                            (c.args[1].AsBoolean() ? "" : " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") +
                                            " ORDER BY RDB$RELATION_NAME");
                        std::vector<std::string> names;
                        for (q.ExecQuery(); !q.Eof(); q.Next()) names.push_back(TrimRight(q.Fields(0).AsString()));
                        q.Close();
                        reader.Commit();
                        for (const std::string& name : names) list.Add(name);
                    }));
    RegisterComponentName<DatabaseData>(database);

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
    // Kept for IBX's idle timer, which ends a transaction by it; nothing here ends one unasked.
    transaction.Property(
        "DefaultAction", "TTransactionAction",
        G([tr_of](Engine& e2, const Value& v, const ClassInfo& c) { return tr_of(e2, v, c).default_action; }),
        S([tr_of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
            tr_of(e2, v, c).default_action = x.AsInteger();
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
    RegisterComponentName<TransactionData>(transaction);

    // ---- TField, TParam, TIBXSQLVAR, TFieldDef
    auto field = e.AddClass("TField", "TComponent");
    RegisterValueMembers(field, "FieldName");
    field.Property("DisplayText", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       const Column* col = slot.Col();
                       return col ? FieldText(*col, slot.Get()) : AsString(slot.Get());
                   }));
    field.Property("Text", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       const Column* col = slot.Col();
                       return col ? FieldText(*col, slot.Get()) : AsString(slot.Get());
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant(VarToStr(x)));
                   }));
    field.Method("procedure Clear", H([](Call& c) { Slot(c.engine, c.instance, *c.cls).Set(Variant::Null()); }));
    field.Property("AsLargeInt", "Int64",
                   G([](Engine& e2, const Value& v, const ClassInfo& c) { return AsInt64(Slot(e2, v, c).Get()); }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant(x.AsInt64()));
                   }));
    // The definition's members a TField shares: DataType, Size, Required.
    auto definition_members = [](ClassBuilder cls) {
        cls.Property("DataType", "TFieldType", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         const Column* col = Slot(e2, v, c).Col();
                         return col ? FieldType(*col) : ft::kUnknown;
                     }));
        cls.Property("Size", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         const Column* col = Slot(e2, v, c).Col();
                         return col ? FieldSize(*col) : int32_t{0};
                     }));
        cls.Property("Required", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         const Column* col = Slot(e2, v, c).Col();
                         return col && !col->nullable;
                     }));
    };
    definition_members(field);
    field.Property("DisplayLabel", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       const SlotAccess slot = Slot(e2, v, c);
                       const Column* col = slot.Col();
                       return col && !col->display_label.empty() ? col->display_label : slot.Name();
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       if (Column* col = Slot(e2, v, c).MutableCol()) col->display_label = VarToStr(x);
                   }));
    field.Property("Index", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       return static_cast<int32_t>(Instance<SlotRef>(e2, v, c).index);
                   }));
    auto def = e.AddClass("TFieldDef", "TPersistent");
    def.Property("Name", "String",
                 G([](Engine& e2, const Value& v, const ClassInfo& c) { return Variant(Slot(e2, v, c).Name()); }));
    definition_members(def);
    def.Property("FieldNo", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     return static_cast<int32_t>(Instance<SlotRef>(e2, v, c).index + 1);
                 }));
    auto param = e.AddClass("TParam", "TPersistent");
    RegisterValueMembers(param, "Name");
    param.Method("procedure Clear", H([](Call& c) {
                     // The value goes, the type stays, as the DB unit's TParam.Clear does.
                     SlotAccess slot = Slot(c.engine, c.instance, *c.cls);
                     if (slot.ref->index < slot.ds->params.size())
                         slot.ds->params[slot.ref->index].value = Variant::Null();
                 }));
    param.Property("AsDate", "TDateTime", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       return Variant::FromDateTime(std::floor(AsDateTime(Slot(e2, v, c).Get())));
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant::FromDateTime(std::floor(x.AsDouble())), ft::kDate);
                   }));
    param.Property("AsSmallInt", "Integer", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       return static_cast<int32_t>(static_cast<int16_t>(AsInteger(Slot(e2, v, c).Get())));
                   }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       Slot(e2, v, c).Set(Variant(static_cast<int32_t>(static_cast<int16_t>(x.AsInteger()))),
                                          ft::kSmallint);
                   }));
    auto param_slot = [](Engine& e2, const Value& v, const ClassInfo& c) -> ParamSlot& {
        SlotAccess slot = Slot(e2, v, c);
        if (slot.ref->index >= slot.ds->params.size())
            throw script::ScriptError("Access violation", "EAccessViolation");
        return slot.ds->params[slot.ref->index];
    };
    param.Property("Bound", "Boolean", G([param_slot](Engine& e2, const Value& v, const ClassInfo& c) {
                       return param_slot(e2, v, c).bound;
                   }),
                   S([param_slot](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       param_slot(e2, v, c).bound = x.AsBoolean();
                   }));
    param.Property("DataType", "TFieldType", G([param_slot](Engine& e2, const Value& v, const ClassInfo& c) {
                       return param_slot(e2, v, c).data_type;
                   }),
                   S([param_slot](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       param_slot(e2, v, c).data_type = x.AsInteger();
                   }));
    auto sqlvar = e.AddClass("TIBXSQLVAR", "TObject");
    RegisterValueMembers(sqlvar, "Name");
    RegisterSqlVarMembers(sqlvar);

    // ---- the lists: TFields of a dataset, TParams of a query or procedure, TIBXSQLDA of a TIBSQL's
    // parameters or current row, TFieldDefs
    auto list_of = [](Engine& e2, const Value& v, const ClassInfo& c) -> std::pair<DataSetData&, ListKind> {
        const ListRef& ref = Instance<ListRef>(e2, v, c);
        std::shared_ptr<DataSetData> ds = ref.dataset.lock();
        if (!ds) throw script::ScriptError("Access violation", "EAccessViolation");
        SyncSql(e2, *ds);
        return {*ds, ref.kind};
    };
    auto list_count = [](Engine& e2, DataSetData& ds, ListKind kind) -> size_t {
        switch (kind) {
            case ListKind::Params:
                ReadyParams(e2, ds);
                return ds.params.size();
            case ListKind::Defs:
                SyncDefs(ds);
                return ds.def_names.size();
            default:
                return ds.field_names.size();
        }
    };
    auto list_item = [](Engine& e2, DataSetData& ds, ListKind kind, size_t i) -> Value {
        switch (kind) {
            case ListKind::Params:
                return ParamObject(e2, ds, i);
            case ListKind::Defs:
                return DefObject(e2, ds, i);
            default:
                return FieldObject(e2, ds, i);
        }
    };
    struct ListClass {
        const char* cls;
        const char* items;
        const char* item_class;
        bool ibx;
    };
    for (const ListClass& l :
         {ListClass{"TFields", "Fields", "TField", false}, ListClass{"TParams", "Items", "TParam", false},
          ListClass{"TIBXSQLDA", "Vars", "TIBXSQLVAR", true}, ListClass{"TFieldDefs", "Items", "TFieldDef", false}}) {
        auto list = e.AddClass(l.cls, l.cls == std::string("TFields") || l.ibx ? "TObject" : "TPersistent");
        list.Property("Count", "Integer", G([list_of, list_count](Engine& e2, const Value& v, const ClassInfo& c) {
                          auto [ds, kind] = list_of(e2, v, c);
                          return static_cast<int32_t>(list_count(e2, ds, kind));
                      }));
        list.DefaultProperty(l.items, "Integer", l.item_class,
                             H([list_of, list_count, list_item, ibx = l.ibx](Call& c) {
                                 auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                                 const int32_t i = c.args[0].AsInteger();
                                 if (i < 0 || static_cast<size_t>(i) >= list_count(c.engine, ds, kind)) {
                                     if (ibx) RaiseIBClient("XSQLDA index out of range");
                                     RaiseDatabase("List index out of bounds (" + std::to_string(i) + ")");
                                 }
                                 c.result = ObjectVariant(list_item(c.engine, ds, kind, static_cast<size_t>(i)));
                             }),
                             true);
    }
    auto fields = e.AddClass("TFields", "TObject");
    fields.Method("function FieldByName(const FieldName: String): TField", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      c.result = ObjectVariant(FieldByName(c.engine, ds, c.args[0].AsString()));
                  }));
    fields.Method("function FindField(const FieldName: String): TField", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      const int i = FieldIndex(ds, c.args[0].AsString());
                      c.result = ObjectVariant(i < 0 ? Value() : FieldObject(c.engine, ds, static_cast<size_t>(i)));
                  }));
    auto params = e.AddClass("TParams", "TPersistent");
    params.Method("function ParamByName(const Value: String): TParam", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      c.result = ObjectVariant(ParamByName(c.engine, ds, c.args[0].AsString()));
                  }));
    params.Method("function FindParam(const Value: String): TParam", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      ReadyParams(c.engine, ds);
                      const int i = ParamIndex(ds, c.args[0].AsString());
                      c.result = ObjectVariant(i < 0 ? Value() : ParamObject(c.engine, ds, static_cast<size_t>(i)));
                  }));
    // The DB unit's TParams.Clear empties the list: the parameters are gone until the SQL changes.
    params.Method("procedure Clear", H([list_of](Call& c) {
                      auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                      for (ParamSlot& p : ds.params)
                          if (c.engine.Native(p.object)) c.engine.FreeObject(p.object);
                      ds.params.clear();
                  }));
    auto sqlda = e.AddClass("TIBXSQLDA", "TObject");
    sqlda.Method("function ByName(const Idx: String): TIBXSQLVAR", H([list_of](Call& c) {
                     auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                     if (kind == ListKind::Current) {
                         const int i = FieldIndex(ds, c.args[0].AsString());
                         if (i < 0) RaiseIBClient("Field \"" + c.args[0].AsString() + "\" not found");
                         c.result = ObjectVariant(FieldObject(c.engine, ds, static_cast<size_t>(i)));
                         return;
                     }
                     c.result = ObjectVariant(ParamByName(c.engine, ds, c.args[0].AsString()));
                 }));
    auto defs = e.AddClass("TFieldDefs", "TPersistent");
    defs.Method("procedure Update", H([list_of](Call& c) {
                    auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                    UpdateFieldDefs(c.engine, ds);
                }));
    defs.Method("function IndexOf(const Name: String): Integer", H([list_of](Call& c) {
                    auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                    SyncDefs(ds);
                    int32_t found = -1;
                    for (size_t i = 0; i < ds.def_names.size() && found < 0; ++i)
                        if (AsciiSameText(ds.def_names[i], c.args[0].AsString())) found = static_cast<int32_t>(i);
                    c.result = Variant(found);
                }));
    defs.Method("function Find(const Name: String): TFieldDef", H([list_of](Call& c) {
                    auto [ds, kind] = list_of(c.engine, c.instance, *c.cls);
                    SyncDefs(ds);
                    for (size_t i = 0; i < ds.def_names.size(); ++i)
                        if (AsciiSameText(ds.def_names[i], c.args[0].AsString())) {
                            c.result = ObjectVariant(DefObject(c.engine, ds, i));
                            return;
                        }
                    RaiseDataSet(ds, "Field '" + c.args[0].AsString() + "' not found");
                }));

    auto list_object = [](Engine& e2, DataSetData& ds, Value& slot, const char* cls, ListKind kind) {
        if (!e2.Native(slot))
            slot = e2.NewObject(*e2.FindClass(cls), std::make_shared<ListRef>(ListRef{ds.shared_from_this(), kind}));
        return slot;
    };

    // ---- TIBUpdateSQL
    auto update_object = e.AddClass(kUpdateObjectClass, "TComponent");
    update_object.AfterConstruction([](Engine& engine, const Value& instance) {
        engine.SetNative(instance, std::make_shared<UpdateObjectData>());
    });
    update_object.BeforeFree([](Engine& engine, const Value& instance) {
        auto* u = static_cast<UpdateObjectData*>(engine.Native(instance));
        if (!u) return;
        if (auto* ds = LiveNative<DataSetData>(engine, u->dataset, "TDataSet");
            ds && ds->update_object.obj() == instance.obj()) {
            ds->update_object = Value();
            DropUpdateStatements(*ds);
        }
        for (OwnedStrings& s : u->sql) s.Release(engine);
    });
    RegisterComponentName<UpdateObjectData>(update_object);
    auto update_sql = e.AddClass("TIBUpdateSQL", kUpdateObjectClass);
    for (auto [name, kind] : {std::pair{"ModifySQL", kModifySql}, std::pair{"InsertSQL", kInsertSql},
                              std::pair{"DeleteSQL", kDeleteSql}, std::pair{"RefreshSQL", kRefreshSql}})
        update_sql.Property(name, "TStrings", G([kind = kind](Engine& e2, const Value& v, const ClassInfo& c) {
                                return ObjectVariant(Instance<UpdateObjectData>(e2, v, c).sql[kind].Object(e2));
                            }));
    update_sql.Property(
        "DataSet", "TDataSet", G([](Engine& e2, const Value& v, const ClassInfo& c) {
            const UpdateObjectData& u = Instance<UpdateObjectData>(e2, v, c);
            return ObjectVariant(LiveNative<DataSetData>(e2, u.dataset, "TDataSet") ? u.dataset : Value());
        }),
        S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
            const Value object = ObjectArg(x);
            auto* ds = LiveNative<DataSetData>(e2, object, "TDataSet");
            if (object.obj() != 0 && !ds) RaiseIBClient("No dataset association");
            if (ds)
                SetUpdateObject(e2, *ds, object, ObjectVariant(v));
            else
                Instance<UpdateObjectData>(e2, v, c).dataset = Value();
        }));

    // ---- TDataSet: what the datasets share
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
                       CheckBrowseMode(c.engine, ds);
                       ds.bof = true;
                       ds.eof = !ToFirst(ds, ds.filtered);
                   }));
    dataset.Method("procedure Prior", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       if (ds.bof) return;
                       ds.eof = false;
                       if (!Retreat(ds, ds.filtered)) ds.bof = true;
                   }));
    dataset.Method("procedure Last", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       const bool any = ToLast(ds, ds.filtered);
                       ds.bof = !any || !HasRowBefore(ds, ds.filtered);
                       ds.eof = true;
                   }));
    dataset.Method(
        "function IsEmpty: Boolean", H([](Call& c) {
            DataSetData& ds = DataSetOf(c);
            SyncSql(c.engine, ds);
            // No row to show: none fetched, or none that passes the filter.
            const Row* row = CurrentRow(ds);
            c.result = Variant(!ds.open || (ds.state != DsState::Insert && (!row || !Passes(ds, *row, ds.filtered))));
        }));
    dataset.Method("function FindField(const FieldName: String): TField", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       const int i = FieldIndex(ds, c.args[0].AsString());
                       c.result = ObjectVariant(i < 0 ? Value() : FieldObject(c.engine, ds, static_cast<size_t>(i)));
                   }));
    dataset.Property("Fields", "TFields", G([list_object](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         return ObjectVariant(list_object(e2, ds, ds.fields_object, "TFields", ListKind::Fields));
                     }));
    dataset.DefaultProperty("FieldValues", "String", "Variant", H([](Call& c) {
                                DataSetData& ds = DataSetOf(c);
                                const Value f = FieldByName(c.engine, ds, c.args[0].AsString());
                                if (c.name.ends_with(".SET")) {
                                    Slot(c.engine, f, *c.engine.FindClass("TField")).Set(c.args[1]);
                                    return;
                                }
                                c.result = Slot(c.engine, f, *c.engine.FindClass("TField")).Get();
                            }));
    RegisterDataSetMembers(dataset);

    auto params_members = [list_object](ClassBuilder cls, bool ibx) {
        cls.Property("Params", ibx ? "TIBXSQLDA" : "TParams",
                     G([list_object, ibx](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         return ObjectVariant(
                             list_object(e2, ds, ds.params_object, ibx ? "TIBXSQLDA" : "TParams", ListKind::Params));
                     }));
        cls.Method(
            ibx ? "function ParamByName(const Idx: String): TIBXSQLVAR"
                : "function ParamByName(const Value: String): TParam",
            H([](Call& c) { c.result = ObjectVariant(ParamByName(c.engine, DataSetOf(c), c.args[0].AsString())); }));
        RegisterConnectionMembers(cls);
    };
    auto prepare_select = [](Engine& e2, DataSetData& ds) {
        SyncSql(e2, ds);
        if (Trim(ds.sql.Text()).empty()) RaiseIBClient("Empty query");
        Target t = Activate(e2, ds);
        StatementFor(e2, ds, t).Prepare();
    };
    auto exec_sql = [](Call& c) {
        DataSetData& ds = DataSetOf(c);
        SyncSql(c.engine, ds);
        if (ds.open) RaiseDataSet(ds, "Cannot perform this operation on an open dataset");
        if (Trim(ds.sql.Text()).empty()) RaiseIBClient("Empty SQL Statement");
        Execute(c.engine, ds, false);
    };

    // ---- TIBQuery
    auto query = e.AddClass("TIBQuery", "TDataSet");
    query.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::Query, session);
    });
    RegisterStrings(query, "SQL", &DataSetData::sql);
    params_members(query, false);
    RegisterUpdateMembers(query);
    query.Method("procedure Prepare", H([prepare_select](Call& c) { prepare_select(c.engine, DataSetOf(c)); }));
    query.Method("procedure ExecSQL", H(exec_sql));
    query.Property("Prepared", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       SyncSql(e2, ds);
                       return ds.stmt && ds.stmt->Prepared();
                   }),
                   S([prepare_select](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       if (x.AsBoolean()) return prepare_select(e2, ds);
                       SyncSql(e2, ds);
                       RequireClosed(ds);
                       DropStatement(e2, ds);
                   }));

    // ---- TIBDataSet: its SelectSQL with the statements that edit its rows
    auto ibdataset = e.AddClass("TIBDataSet", "TDataSet");
    ibdataset.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::DataSet, session);
    });
    RegisterStrings(ibdataset, "SelectSQL", &DataSetData::sql);
    for (auto [name, kind] : {std::pair{"ModifySQL", kModifySql}, std::pair{"InsertSQL", kInsertSql},
                              std::pair{"DeleteSQL", kDeleteSql}, std::pair{"RefreshSQL", kRefreshSql}})
        ibdataset.Property(name, "TStrings", G([kind = kind](Engine& e2, const Value& v, const ClassInfo& c) {
                               return ObjectVariant(DataSetOf(e2, v, c).update_sql[kind].Object(e2));
                           }));
    params_members(ibdataset, true);
    RegisterUpdateMembers(ibdataset);
    ibdataset.Method("procedure Prepare", H([prepare_select](Call& c) { prepare_select(c.engine, DataSetOf(c)); }));
    ibdataset.Method("procedure ExecSQL", H(exec_sql));

    // ---- TIBTable: one table's rows, edited through statements made from its columns
    auto table = e.AddClass("TIBTable", "TDataSet");
    table.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::Table, session);
    });
    RegisterConnectionMembers(table);
    table.Property("TableName", "String",
                   G([](Engine& e2, const Value& v, const ClassInfo& c) { return DataSetOf(e2, v, c).table_name; }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       if (VarToStr(x) == ds.table_name) return;
                       RequireClosed(ds);
                       DropStatement(e2, ds);
                       ds.table_name = VarToStr(x);
                       ds.table_loaded = false;
                   }));
    table.Property("ReadOnly", "Boolean",
                   G([](Engine& e2, const Value& v, const ClassInfo& c) { return DataSetOf(e2, v, c).read_only; }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       RequireClosed(ds);
                       ds.read_only = x.AsBoolean();
                   }));
    table.Property("Exists", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       Target t = Activate(e2, ds);
                       std::string name = Trim(ds.table_name);
                       name = IsQuoted(name) && t.database->Db()->SqlDialect() >= 3 ? name.substr(1, name.size() - 2)
                                                                                    : AsciiUpperCase(name);
                       db::Statement q(*t.database->Db(), *t.transaction->Tr(),
                                       "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME");
                       q.ParamByName("NAME").SetString(name);
                       q.ExecQuery();
                       const bool exists = !q.Eof() && q.Fields(0).AsInteger() > 0;
                       q.Close();
                       return exists;
                   }));
    RegisterUpdateMembers(table);

    // ---- TIBStoredProc
    auto proc = e.AddClass("TIBStoredProc", "TDataSet");
    proc.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::StoredProc, session);
    });
    params_members(proc, false);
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
                    if (ds.open) RaiseDataSet(ds, "Cannot perform this operation on an open dataset");
                    Execute(c.engine, ds, false);
                }));

    // ---- TIBSQL
    auto sql = e.AddClass("TIBSQL", "TComponent");
    sql.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::Sql, session);
    });
    sql.BeforeFree(BeforeDataSetFree);
    RegisterStrings(sql, "SQL", &DataSetData::sql);
    RegisterConnectionMembers(sql);
    sql.Property("Params", "TIBXSQLDA", G([list_object](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     ReadyParams(e2, ds);
                     return ObjectVariant(list_object(e2, ds, ds.params_object, "TIBXSQLDA", ListKind::Params));
                 }));
    sql.Method("function ParamByName(const Idx: String): TIBXSQLVAR",
               H([](Call& c) { c.result = ObjectVariant(ParamByName(c.engine, DataSetOf(c), c.args[0].AsString())); }));
    sql.Method("procedure Prepare", H([](Call& c) { ReadyParams(c.engine, DataSetOf(c)); }));
    sql.Method("procedure ExecQuery", H([](Call& c) {
                   DataSetData& ds = DataSetOf(c);
                   SyncSql(c.engine, ds);
                   if (ds.open) RaiseIBClient("IBSQL Open");
                   if (Trim(ds.sql.Text()).empty()) RaiseIBClient("Empty query");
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
    sql.Property("GoToFirstRecordOnExecute", "Boolean",
                 G([](Engine& e2, const Value& v, const ClassInfo& c) { return DataSetOf(e2, v, c).go_to_first; }),
                 S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     DataSetOf(e2, v, c).go_to_first = x.AsBoolean();
                 }));
    sql.Method("function Current: TIBXSQLDA",
               H([](Call& c) { c.result = ObjectVariant(CurrentList(c.engine, DataSetOf(c))); }));
    sql.Property("SQLType", "TIBSQLTypes", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     SyncSql(e2, ds);
                     if (!ds.stmt || !ds.stmt->Prepared()) return int32_t{0};
                     return static_cast<int32_t>(ds.stmt->Type());
                 }));
    sql.Method("procedure FreeHandle", H([](Call& c) { DropStatement(c.engine, DataSetOf(c)); }));
    // The table all the cursor's columns come from; empty when they come from several.
    sql.Property("UniqueRelationName", "String", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     SyncSql(e2, ds);
                     if (!ds.stmt || !ds.stmt->Prepared()) return std::string();
                     std::string unique;
                     for (int i = 0; i < ds.stmt->FieldCount(); ++i) {
                         const std::string relation = ds.stmt->Fields(i).RelationName();
                         if (relation.empty()) continue;
                         if (unique.empty())
                             unique = relation;
                         else if (relation != unique)
                             return std::string();
                     }
                     return unique;
                 }));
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
