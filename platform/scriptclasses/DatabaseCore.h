// What the database classes' files share: the objects a TIBDatabase, TIBTransaction, dataset,
// TIBUpdateSQL, TField, TParam or list stands for, and the work each file does for the others.
#pragma once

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
                  kBCD = 8, kDate = 9, kTime = 10, kDateTime = 11, kBlob = 15, kMemo = 16, kWideString = 24,
                  kLargeint = 25;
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
    bool modified = false;             // TIBXSQLVAR.Modified: given a value since it was made
    int32_t param_type = -1;           // TParam.ParamType the script set; -1: by the parameter's kind
};

// What the server described of a column.
struct Column {
    int sql_type = 0, sub_type = 0, scale = 0, length = 0;
    bool nullable = true;
    bool required = false;  // TField.Required: a NOT NULL column's, until the script sets it
    std::string relation;
    std::string display_label;  // TField.DisplayLabel when the script set one
    // What the script set on the column's TField while the dataset is open.
    std::string display_format, edit_format;
    bool read_only = false, visible = true;
    int32_t display_width = 0;  // 0: the field kind's own width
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
    OwnedStrings sql;          // SQL, or a TIBDataSet's SelectSQL
    bool parsed_check = true;  // the ParamCheck the parameters were taken with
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
    // A dataset that keeps only its current row (OneRow): a row before it passed the filter, so
    // going back means reading a row it no longer has.
    bool passed_before = false;
    std::vector<Value> field_objects;
    Value fields_object, current_object, defs_object;
    Value self;  // the script's object, which the dataset's events are given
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
    // An Append went past rows the cursor has not given yet (IBX fetches them all there): they are
    // taken when something needs them, before the last `appended` rows, posted since.
    bool fetch_owed = false;
    size_t appended = 0;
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

    // Master/detail: the TDataSource whose dataset gives this one its parameters; set while the
    // master's move opens this one again.
    Value data_source;
    bool relinking = false;
};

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
[[noreturn]] inline void RaiseDataSet(const DataSetData& ds, const std::string& message) {
    RaiseDatabase(ds.component_name.empty() ? message : ds.component_name + ": " + message);
}

enum class EndAction { Commit, Rollback, CommitRetaining, RollbackRetaining };

struct Target {
    DatabaseData* database;
    Value database_object;
    TransactionData* transaction;
};

// ---- values of fields and parameters, field types (FieldsAndParams.cpp)
Variant ColumnValue(const db::Field& f);
Row RowOf(DataSetData& ds, const db::Statement& s);
AnsiString AsString(const Variant& v);
int32_t AsInteger(const Variant& v);
int64_t AsInt64(const Variant& v);
double AsFloat(const Variant& v);
TDateTime AsDateTime(const Variant& v);
bool AsBoolean(const Variant& v);
bool TextTarget(int sql_type);
void Bind(db::Param& p, const Variant& v, int sql_type = 0);
int32_t FieldType(const Column& c);
int32_t FieldSize(const Column& c);
// Text (display false) and DisplayText (true), through the field's EditFormat and DisplayFormat.
AnsiString FieldText(const Column& c, const Variant& v, bool display = true);
Variant ForField(const Column& c, const Variant& v);
// TIBXSQLVAR's (ibx) IsNull is writable.
void RegisterValueMembers(ClassBuilder cls, const char* name_property, bool ibx = false);
void RegisterSqlVarMembers(ClassBuilder cls);
bool OneRow(const DataSetData& ds);
bool IsText(const Variant& v);
double AsCurrency(const Variant& v);

// ---- connections and transactions (Connections.cpp)
TransactionData* TransactionOf(Engine& e, const Value& v);
UpdateObjectData* UpdateObjectOf(Engine& e, const Value& v);
void CloseDataSetsOn(Engine& e, const DatabaseData* database, const TransactionData* transaction);
int SpokenDialect(db::Database& database);
void Connect(Engine& e, DatabaseData& d);
void Open(Engine& e, DatabaseData& d);
void Disconnect(Engine& e, DatabaseData& d);
db::Transaction& Prepared(Engine& e, TransactionData& t, const Value& fallback);
void StartTransaction(Engine& e, TransactionData& t, const Value& fallback = Value());
void EndTransaction(Engine& e, TransactionData& t, EndAction action);
void SetDatabaseOf(Engine& e, DataSetData& ds, const Variant& x);
void SetTransactionOf(Engine& e, DataSetData& ds, const Variant& x);
void RegisterConnectionMembers(ClassBuilder cls);
Session& SessionOf(Engine& e);
DatabaseData* DatabaseOf(Engine& e, const Value& v);

// ---- datasets, TIBTable statements, fetching and navigation (DataSets.cpp)
void FreeObjects(Engine& e, std::vector<Value>& objects);
void DropUpdateStatements(DataSetData& ds);
void CloseDataSet(Engine& e, DataSetData& ds);
void DropStatement(Engine& e, DataSetData& ds);
void SqlChanged(Engine& e, DataSetData& ds);
void WatchSql(Engine& e, DataSetData& ds);
void SyncSql(Engine& e, DataSetData& ds);
Target Resolve(Engine& e, DataSetData& ds);
[[noreturn]] void OtherDatabase();
Target Activate(Engine& e, DataSetData& ds);
std::unique_ptr<db::Statement> NewStatement(db::Database& database, db::Transaction& transaction,
                                            const std::string& text, bool param_check);
db::Statement& StatementFor(Engine& e, DataSetData& ds, const Target& t, bool select = true);
void BindParams(DataSetData& ds, db::Statement& s);
void ReadProcParams(Engine& e, DataSetData& ds);
std::string SqlName(const std::string& name, int dialect);
std::string ParamFor(const std::string& column);
void LoadTable(DataSetData& ds, const Target& t);
std::string StatementText(Engine& e, DataSetData& ds, const Target& t, bool select);
void RequireOpen(const DataSetData& ds);
void RequireClosed(const DataSetData& ds);
bool FetchMore(DataSetData& ds);
void FetchAll(DataSetData& ds);
void FetchOwed(DataSetData& ds);
bool CursorHasRows(const DataSetData& ds);
std::string UniqueName(const std::vector<std::string>& taken, const std::string& alias);
void Describe(const db::Statement& s, int skip, std::vector<std::string>& names, std::vector<Column>& columns);
void TakeCursor(DataSetData& ds, const db::Statement& s);
int FieldIndex(const DataSetData& ds, std::string_view name);
FilterExpression::Options FilterOptionsOf(const DataSetData& ds);
bool Passes(DataSetData& ds, const Row& row, bool use_filter);
bool Advance(DataSetData& ds, bool use_filter);
bool Retreat(DataSetData& ds, bool use_filter);
bool ToFirst(DataSetData& ds, bool use_filter);
bool ToLast(DataSetData& ds, bool use_filter);
bool HasRowBefore(DataSetData& ds, bool use_filter);
bool IsEmpty(DataSetData& ds);
void OpenCursor(Engine& e, DataSetData& ds);
void Refresh(Engine& e, DataSetData& ds);
void Execute(Engine& e, DataSetData& ds, bool select_allowed);
Value FieldObject(Engine& e, DataSetData& ds, size_t index);
Value ParamObject(Engine& e, DataSetData& ds, size_t index);
int ParamIndex(const DataSetData& ds, std::string_view name);
void ReadyParams(Engine& e, DataSetData& ds);
Value ParamByName(Engine& e, DataSetData& ds, const std::string& name);
Value FieldByName(Engine& e, DataSetData& ds, const std::string& name);
Value CurrentList(Engine& e, DataSetData& ds);
void Next(Engine& e, DataSetData& ds);
void RegisterNavigation(ClassBuilder cls, bool dataset);
void RegisterStrings(ClassBuilder cls, const char* name, OwnedStrings DataSetData::*member);
void AfterDataSet(Engine& e, const Value& instance, DataSetKind kind, Session& session);
void BeforeDataSetFree(Engine& e, const Value& instance);
bool Locate(Engine& e, DataSetData& ds, const std::string& key_fields, const Variant& key_values, int64_t options);
bool Find(Engine& e, DataSetData& ds, bool restart, bool forward);
int32_t MoveBy(Engine& e, DataSetData& ds, int32_t distance);
void UpdateFieldDefs(Engine& e, DataSetData& ds);
void SyncDefs(DataSetData& ds);
Value DefObject(Engine& e, DataSetData& ds, size_t index);
TStringList& StringsArg(Engine& e, const Variant& arg);
int32_t StateOf(const DataSetData& ds);
void RegisterDataSetMembers(ClassBuilder dataset);
bool IsQuoted(const std::string& name);
std::string Unquoted(const std::string& name);
[[noreturn]] void UniDirectionalError();
bool IbxParams(const DataSetData& ds);
Variant IbxParamValue(const DataSetData& ds, const std::string& name, const Variant& value);
DataSetData& DataSetOf(Call& c);
DataSetData& DataSetOf(Engine& e, const Value& v, const ClassInfo& cls);

// ---- editing (DataSetEditing.cpp)
const Row* CurrentRow(const DataSetData& ds);
const Variant* CurrentValue(const DataSetData& ds, size_t index);
std::string UpdateText(Engine& e, DataSetData& ds, UpdateKind kind);
bool CanModify(Engine& e, DataSetData& ds);
db::Statement& UpdateStatement(DataSetData& ds, UpdateKind kind, const std::string& text);
void BindRow(const DataSetData& ds, db::Statement& s, const std::vector<Variant>* old_values,
             const std::vector<Variant>& new_values, const std::string& db_key);
void RefreshRow(Engine& e, DataSetData& ds, Row& row);
void Cancel(DataSetData& ds);
void Post(Engine& e, DataSetData& ds);
void CheckBrowseMode(Engine& e, DataSetData& ds);
void BeginInsert(Engine& e, DataSetData& ds, bool append);
void BeginEdit(Engine& e, DataSetData& ds);
void Delete(Engine& e, DataSetData& ds);
void SetUpdateObject(Engine& e, DataSetData& ds, const Value& self, const Variant& x);
void RegisterUpdateMembers(ClassBuilder cls);
bool Can(Engine& e, DataSetData& ds, UpdateKind kind);

Value ListObject(Engine& e2, DataSetData& ds, Value& slot, const char* cls, ListKind kind);
void RegisterConnectionClasses(Engine& e, Session& session);
void RegisterFieldClasses(Engine& e);
// TDataSource and the master/detail link (DataSource.cpp): a detail's parameters from its master's
// row, and the details opened again after the master's event.
void RegisterDataSourceClass(Engine& e);
void ParamsFromMaster(Engine& e, DataSetData& ds);
void RefreshDetails(Engine& e, DataSetData& master, const char* event);
// The DB unit's TField descendants (FieldClasses.cpp) and the one IBX gives a column.
void RegisterFieldKindClasses(Engine& e);
const char* FieldClassName(const Column& c);
void RegisterUpdateSqlClass(Engine& e);
void RegisterDataSetClasses(Engine& e, Session& session);
void RegisterSqlClass(Engine& e, Session& session);
// Runs the script's handler of one of the dataset's events (BeforePost, AfterOpen, ...), if bound.
void DataSetEvent(Engine& e, const DataSetData& ds, const char* event);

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
            p.value = IbxParamValue(*ds, p.name, value);
            p.bound = true;
            p.modified = true;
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
        if (d.columns[ref->index].read_only) RaiseDatabase("Field '" + Name() + "' cannot be modified");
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

SlotAccess Slot(Engine& e, const Value& v, const ClassInfo& cls);
int64_t SqlVarInt64(const SlotAccess& slot);
int32_t SqlVarInt32(const SlotAccess& slot);

}  // namespace orvix::scriptclasses
