// The datasets TIBQuery, TIBDataSet, TIBTable and TIBStoredProc (TDataSet): statements, a
// TIBTable's statements from its table's columns, the buffered rows, navigation and the filter.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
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
#include "platform/scriptclasses/DataSetFilter.h"
#include "platform/scriptclasses/DatabaseCore.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

// ---- datasets

bool IsQuoted(const std::string& name) { return name.size() >= 2 && name.front() == '"' && name.back() == '"'; }

// The name a quoted identifier stands for: without its quotes, each doubled quote single.
std::string Unquoted(const std::string& name) {
    // Expects a name that IsQuoted accepted. "A""B" becomes A"B: at the first inner quote one is
    // added and its twin is skipped.
    std::string plain;
    // Starting at 1 and stopping before the last character leaves out the outer quotes, and also
    // keeps name[i + 1] inside the text.
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        plain += name[i];
        if (name[i] == '"' && name[i + 1] == '"') ++i;
    }
    return plain;
}

// Frees the script objects that still have a native part and passes over entries that were not
// made yet or are already gone. The list ends up empty, so a second call does nothing.
void FreeObjects(Engine& e, std::vector<Value>& objects) {
    for (const Value& f : objects)
        if (e.Native(f)) e.FreeObject(f);
    objects.clear();
}

// Empties the slots of the cached edit statements; the texts they were made from stay as they are.
void DropUpdateStatements(DataSetData& ds) {
    for (auto& s : ds.update_stmt) s.reset();
}

// Brings the dataset back to its closed state and may be called on one that is closed already. The
// prepared statement is kept for StatementFor to use again at the next opening. A pending edit is
// thrown away without being posted, and no event is fired from here.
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
    ds.fetch_owed = false;
    ds.appended = 0;
    ds.dbkey_column = -1;
    ds.pending_first = false;
    ds.passed_before = false;
    // Both flags are true while closed, matching what the Eof and Bof properties report then.
    ds.bof = ds.eof = true;
    ds.filter_expr.reset();
    // The field objects point at fields by index, and those indexes mean nothing once the columns
    // are gone.
    FreeObjects(e, ds.field_objects);
}

// Goes further than CloseDataSet and gives up the prepared statement too, for when its text,
// connection or transaction no longer fits.
void DropStatement(Engine& e, DataSetData& ds) {
    CloseDataSet(e, ds);
    // The statement goes before the transaction and database it was made on. The two shared
    // pointers exist to keep those alive until this point.
    ds.stmt.reset();
    ds.stmt_tr.reset();
    ds.stmt_db.reset();
    ds.stmt_sql.clear();
}

// The SQL list changed (any change, the same text given again too): as IBX's, the dataset closes at
// once and its parameters are made again from the text, their values kept by name.
void SqlChanged(Engine& e, DataSetData& ds) {
    // The statement is dropped before the parameters are touched, so no open cursor is left from
    // the old text.
    DropStatement(e, ds);
    std::vector<ParamSlot> old = std::move(ds.params);
    // The script objects are freed because each refers to its parameter by position, and the
    // positions may change. Values live in the slots and not in these objects.
    for (ParamSlot& p : old)
        if (e.Native(p.object)) e.FreeObject(p.object);
    ds.params.clear();
    const std::string text = ds.sql.Text();
    if (ds.param_check)
        for (const std::string& name : db::Statement::ParamNames(text)) {
            ParamSlot slot;
            slot.name = name;
            // Changing a text with :A and :B to one with :B and :C keeps the value of B, starts C
            // empty and forgets A. Names match without regard to case.
            for (const ParamSlot& p : old)
                if (AsciiSameText(p.name, name)) {
                    slot.value = p.value;
                    slot.data_type = p.data_type;
                    slot.bound = p.bound;
                    slot.param_type = p.param_type;
                }
            ds.params.push_back(std::move(slot));
        }
    // Remembers the setting this list was made with, which SyncSql compares later.
    ds.parsed_check = ds.param_check;
}

// The dataset hears of every change of its SQL list as it happens, whatever member the script
// calls next.
void WatchSql(Engine& e, DataSetData& ds) {
    // A stored procedure and a table build their statements from a name, so they have no SQL list
    // to listen to.
    if (ds.kind == DataSetKind::StoredProc || ds.kind == DataSetKind::Table) return;
    // The handler holds a weak pointer: the list belongs to the dataset, and a shared pointer in
    // it would keep the dataset alive for good. For weak_from_this to work, the dataset must
    // already be owned by a shared_ptr.
    ds.sql.list->SetOnChange([engine = &e, weak = ds.weak_from_this()] {
        if (const std::shared_ptr<DataSetData> live = weak.lock()) SqlChanged(*engine, *live);
    });
    // Run once at the start, so a text that was set before the handler was attached gets its
    // parameters too.
    SqlChanged(e, ds);
}

// The parameters as ParamCheck asks for them (a change of the SQL itself is heard at once).
void SyncSql(Engine& e, DataSetData& ds) {
    if (ds.kind == DataSetKind::StoredProc || ds.kind == DataSetKind::Table) return;
    // The ParamCheck setter just drops the statement and stores the flag; the parameters are made
    // again here, at the next member that needs them.
    if (ds.param_check != ds.parsed_check) SqlChanged(e, ds);
}

// The dataset's connection and transaction: IBX takes the transaction's DefaultDatabase for a
// missing Database and the database's DefaultTransaction for a missing Transaction.
Target Resolve(Engine& e, DataSetData& ds) {
    // Works on a copy, so a database found through the transaction is used for this call and not
    // written into the dataset's own property.
    Value database = ds.database;
    TransactionData* t = TransactionOf(e, ds.transaction);
    if (!DatabaseOf(e, database) && t) database = t->default_database;
    DatabaseData* d = DatabaseOf(e, database);
    if (!d) RaiseIBClient("Database not assigned");
    // The two defaults work in opposite directions, and the database has to be settled first
    // because its DefaultTransaction is the last resort for a missing transaction.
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
    // Everything that talks to the server passes through here first. The error for a missing
    // database or transaction therefore comes before any connection is opened.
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

// The parameter setting is given before the text, so it is in force when the statement receives
// its SQL.
std::unique_ptr<db::Statement> NewStatement(db::Database& database, db::Transaction& transaction,
                                            const std::string& text, bool param_check) {
    auto s = std::make_unique<db::Statement>(database, transaction);
    s->SetParamCheck(param_check);
    s->SetSQL(text);
    return s;
}

// The statement for the current text on the target, prepared; reused while nothing changed.
db::Statement& StatementFor(Engine& e, DataSetData& ds, const Target& t, bool select) {
    // Getting the text may itself query the server, as a table reads its columns and a procedure
    // its parameters. The target must therefore be active before this call.
    const std::string text = StatementText(e, ds, t, select);
    db::Database* database = t.database->Db();
    db::Transaction* transaction = &Prepared(e, *t.transaction, t.database_object);
    // The statement needs its transaction and database on one connection; a transaction bound
    // elsewhere is refused before a statement is made.
    if (!t.transaction->bound || t.transaction->bound->Db() != database) OtherDatabase();
    // Text, database and transaction must all be the same for the prepared statement to be reused.
    // A repeated ExecSQL in a loop thus prepares once and just binds new values.
    if (ds.stmt && ds.stmt_sql == text && &ds.stmt->DB() == database && &ds.stmt->Trans() == transaction)
        return *ds.stmt;
    DropStatement(e, ds);
    // The text built for a stored procedure marks its inputs as :"NAME", so parameters are
    // recognised there whatever ParamCheck says.
    ds.stmt = NewStatement(*database, *transaction, text, ds.param_check || ds.kind == DataSetKind::StoredProc);
    // Shares ownership of the database and transaction, so the script can free their objects
    // without leaving the statement on dead ones.
    ds.stmt_db = t.database->shared_from_this();
    ds.stmt_tr = t.transaction->shared_from_this();
    ds.stmt_sql = text;
    return *ds.stmt;
}

void BindParams(DataSetData& ds, db::Statement& s) {
    // Preparing comes first because the binding needs each parameter's SQL type.
    if (s.ParamCount() > 0) s.Prepare();
    for (int i = 0; i < s.ParamCount(); ++i) {
        db::Param& target = s.Params(i);
        // Values are matched by name and not by position. Output slots are passed over, since they
        // receive values from the procedure; a statement parameter without a slot is left as it
        // was.
        for (const ParamSlot& p : ds.params)
            if (!p.output && AsciiSameText(p.name, target.Name())) Bind(target, p.value, s.ParamSqlType(i));
    }
}

namespace {

// The SQL type a column of a domain of that RDB$FIELD_TYPE is described with.
int SqlTypeOfDomain(int field_type) {
    switch (field_type) {
        case 7:
            return db::sqltype::kShort;
        case 8:
            return db::sqltype::kLong;
        case 16:
            return db::sqltype::kInt64;
        case 10:
            return db::sqltype::kFloat;
        case 27:
            return db::sqltype::kDouble;
        case 11:
            return db::sqltype::kDFloat;
        case 12:
            return db::sqltype::kDate;
        case 13:
            return db::sqltype::kTime;
        case 35:
            return db::sqltype::kTimestamp;
        case 14:
        case 40:
            return db::sqltype::kText;
        case 37:
            return db::sqltype::kVarying;
        case 261:
            return db::sqltype::kBlob;
        case 23:
            return db::sqltype::kBoolean;
        default:
            // A code outside the list gives 0 and not an error; FieldType then decides what to
            // make of it.
            return 0;
    }
}

}  // namespace

// Reads the procedure's parameters (inputs, then outputs) once its connection is there.
void ReadProcParams(Engine& e, DataSetData& ds) {
    // The list is read once per procedure name; setting StoredProcName clears the flag.
    if (ds.proc_params_read) return;
    if (Trim(ds.proc_name).empty()) RaiseIBClient("No Stored Procedure Name assigned");
    Target t = Activate(e, ds);
    std::string name = Trim(ds.proc_name);
    // An unquoted name is stored in upper case by the server, so it has to be looked up that way;
    // a quoted one is matched as written.
    name = IsQuoted(name) ? Unquoted(name) : AsciiUpperCase(name);
    // Each parameter's type from its domain, which gives its DataType as IBX types the procedure's
    // parameters.
    db::Statement q(*t.database->Db(), *t.transaction->Tr(),
                    "SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
                    "F.RDB$FIELD_SCALE FROM RDB$PROCEDURE_PARAMETERS P "
                    "LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                    "WHERE P.RDB$PROCEDURE_NAME = :NAME ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");
    q.ParamByName("NAME").SetString(name);
    std::vector<ParamSlot> fresh;
    Guard([&] {
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            ParamSlot slot;
            // The system tables pad names with blanks, which would spoil the matching by name.
            slot.name = TrimRight(q.Fields(0).AsString());
            slot.output = q.Fields(1).AsInteger() == 1;
            Column described;
            described.sql_type = SqlTypeOfDomain(q.Fields(2).AsInteger());
            described.sub_type = q.Fields(3).AsInteger();
            described.scale = q.Fields(4).AsInteger();
            slot.data_type = FieldType(described);
            // What the script had set before the read is carried over by name. A data type set
            // explicitly wins over the one derived from the domain, while an unknown one gives way
            // to it.
            for (const ParamSlot& p : ds.params)
                if (AsciiSameText(p.name, slot.name)) {
                    slot.value = p.value;
                    if (p.data_type != ft::kUnknown) slot.data_type = p.data_type;
                    slot.bound = p.bound;
                    slot.param_type = p.param_type;
                }
            fresh.push_back(std::move(slot));
        }
        return 0;
    });
    // The old objects are freed and the new list put in place after the reading has succeeded, so
    // an error on the way leaves the former parameters whole.
    for (ParamSlot& p : ds.params)
        if (e.Native(p.object)) e.FreeObject(p.object);
    ds.params = std::move(fresh);
    // Set last, so that a failed read is tried again at the next call.
    ds.proc_params_read = true;
}

// ---- TIBTable: its statements from its table's columns

// A name as SQL of the connection's dialect names it: in dialect 3 quoted (quotes doubled); in
// dialect 1, where double quotes delimit texts, only a plain identifier can name anything.
std::string SqlName(const std::string& name, int dialect) {
    // The name A"B becomes "A""B". Quoting keeps case and odd characters, so the name must be
    // given just as the database stores it.
    if (dialect >= 3) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }
    // The first character must be a letter and the rest letters, digits, _ or $. The empty name
    // fails on the first test, which also guards the look at name[0].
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
    // A double quote cannot stand inside :"NAME". SqlName is called here for its error alone: with
    // dialect 1 a name holding a quote is not plain and is refused.
    if (column.find('"') != std::string::npos) SqlName(column, 1);
    return ":\"" + column + "\"";
}

// Reads the table's columns and makes its select, insert, modify, delete and refresh statements
// from them (computed columns are read only). The table's name and the columns' are the
// database's own, found with a bound parameter; values always go as parameters.
void LoadTable(DataSetData& ds, const Target& t) {
    // The statements are made once per table name; the TableName setter clears the flag.
    if (ds.table_loaded) return;
    std::string name = Trim(ds.table_name);
    if (name.empty()) RaiseIBClient("No Table Name assigned");
    const int dialect = t.database->Db()->SqlDialect();
    // In dialect 1 the quotes stay on the name, and SqlName refuses it further down.
    name = IsQuoted(name) && dialect >= 3 ? Unquoted(name) : AsciiUpperCase(name);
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
    // SqlName may raise, and it comes before the old statements are cleared.
    const std::string table = SqlName(name, dialect);
    // Statements of an earlier table must not survive: an empty text is what marks an edit as not
    // available for this one.
    for (std::string& s : ds.table_sql) s.clear();
    if (columns.empty()) {
        // No such table: the server's own error tells so when the select runs.
        ds.table_select = "SELECT * FROM " + table;
        ds.table_loaded = true;
        return;
    }
    std::string list, insert_columns, insert_values, assignments;
    // For ID, NAME and a computed TOTAL the select list holds all three, while the insert and
    // update lists hold just ID and NAME, as the server refuses a value for a computed column.
    for (const auto& [column, computed] : columns) {
        const std::string sql_name = SqlName(column, dialect);
        list += (list.empty() ? "" : ", ") + sql_name;
        if (computed) continue;
        insert_columns += (insert_columns.empty() ? "" : ", ") + sql_name;
        insert_values += (insert_values.empty() ? "" : ", ") + ParamFor(column);
        assignments += (assignments.empty() ? "" : ", ") + sql_name + " = " + ParamFor(column);
    }
    // Rows are addressed by the server's own row key, so a table needs no primary key to be
    // edited.
    const std::string by_key = " WHERE RDB$DB_KEY = :" + std::string(kDbKeyName);
    // The key is selected as an extra last column; TakeCursor finds it by this alias and keeps it
    // out of the visible fields.
    ds.table_select = "SELECT " + list + ", RDB$DB_KEY AS " + kDbKeyName + " FROM " + table;
    ds.table_sql[kRefreshSql] = "SELECT " + list + " FROM " + table + by_key;
    ds.table_sql[kDeleteSql] = "DELETE FROM " + table + by_key;
    // A table of computed columns alone gets no insert or modify text, since both would have an
    // empty list.
    if (!insert_columns.empty()) {
        // The key of the new row comes back with the insert, and with it the row can be addressed
        // later like a fetched one.
        ds.table_sql[kInsertSql] =
            "INSERT INTO " + table + " (" + insert_columns + ") VALUES (" + insert_values + ") RETURNING RDB$DB_KEY";
        ds.table_sql[kModifySql] = "UPDATE " + table + " SET " + assignments + by_key;
    }
    ds.table_loaded = true;
}

// The select flag matters for stored procedures alone: opening reads rows with SELECT * FROM,
// executing runs EXECUTE PROCEDURE. The two texts differ, so switching between them prepares a new
// statement.
std::string StatementText(Engine& e, DataSetData& ds, const Target& t, bool select) {
    if (ds.kind == DataSetKind::Table) {
        LoadTable(ds, t);
        return ds.table_select;
    }
    if (ds.kind != DataSetKind::StoredProc) return ds.sql.Text();
    ReadProcParams(e, ds);
    std::string inputs;
    // Inputs A and B of the procedure P give P(:"A", :"B"). They follow the order in which the
    // parameters were read, which is the order the call needs.
    for (const ParamSlot& p : ds.params)
        if (!p.output) inputs += (inputs.empty() ? ":\"" : ", :\"") + p.name + "\"";
    const std::string name = Trim(ds.proc_name);
    // A procedure without inputs is called without parentheses.
    const std::string call = inputs.empty() ? name : name + "(" + inputs + ")";
    return (select ? "SELECT * FROM " : "EXECUTE PROCEDURE ") + call;
}

// Shared guard of the members that need a cursor; TIBSQL has its own wording of the error.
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

// True also while the cursor stands on its last row: the end shows itself just after a further
// Next, which FetchMore allows for.
bool CursorHasRows(const DataSetData& ds) { return ds.stmt && ds.stmt->Open() && !ds.stmt->Eof(); }

// Fetches one more row from the cursor; false at its end. Rows owed by an Append are taken first
// (FetchOwed), or this one would come after the rows posted since.
bool FetchMore(DataSetData& ds) {
    // Appends to the rows held, or replaces the one row of a dataset that keeps a single one. It
    // does not move the dataset; Advance and the other callers choose the current row.
    if (!CursorHasRows(ds)) return false;
    if (ds.pending_first) {
        // TakeCursor left the cursor on its first row without taking it. Calling Next here would
        // lose that row.
        ds.pending_first = false;
    } else {
        Guard([&] {
            ds.stmt->Next();
            return 0;
        });
        if (ds.stmt->Eof()) return false;
    }
    // Reached after a row has really been fetched, so at the end of the cursor the last row stays
    // in place. The row about to be dropped is noted in passed_before if it passed the filter, as
    // going back to it is then refused.
    if (OneRow(ds)) {
        if (!ds.rows.empty() && Passes(ds, ds.rows[0], ds.filtered)) ds.passed_before = true;
        ds.rows.clear();
    }
    ds.rows.push_back(RowOf(ds, *ds.stmt));
    // Two counts are kept: fetched is what RecordCount shows and is lowered again for duplicates
    // in FetchOwed, while cursor_rows counts what came from the cursor.
    ++ds.fetched;
    ++ds.cursor_rows;
    return true;
}

void FetchAll(DataSetData& ds) {
    // A dataset that keeps one row would lose it by reading on, so it is left alone.
    if (OneRow(ds)) return;
    FetchOwed(ds);
    while (FetchMore(ds)) {
    }
}

// Takes the rows an Append went past, before the rows posted since. The cursor gives those posted
// rows again (only a TIBTable's Append leaves rows owed): their keys tell them apart, and they
// stay once, at the end.
void FetchOwed(DataSetData& ds) {
    if (!ds.fetch_owed) return;
    // The posted rows stand at the end, so this is the index of the first. With 5 rows held and 2
    // of them appended it is 3.
    const size_t at = ds.rows.size() - ds.appended;
    std::vector<Row> appended(std::make_move_iterator(ds.rows.begin() + static_cast<std::ptrdiff_t>(at)),
                              std::make_move_iterator(ds.rows.end()));
    ds.rows.resize(at);
    std::set<std::string> keys;
    for (const Row& row : appended) keys.insert(row.db_key);
    // The posted rows go back behind what was taken, also when a fetch fails.
    auto put_back = [&] {
        // With 3 rows in front and 2 more taken, positions from 3 up move by 2: a current row at 4
        // goes to 6, and the posted rows follow at 5 and 6. Positions below 3 stay.
        const size_t taken = ds.rows.size() - at;
        if (ds.current >= at) ds.current += taken;
        if (ds.before_insert >= at) ds.before_insert += taken;
        ds.rows.insert(ds.rows.end(), std::make_move_iterator(appended.begin()),
                       std::make_move_iterator(appended.end()));
    };
    ds.fetch_owed = false;
    try {
        // A row whose key is among the posted ones is removed again. The fetched count is lowered
        // with it so that it is not counted twice.
        while (FetchMore(ds))
            if (keys.count(ds.rows.back().db_key) != 0) {
                ds.rows.pop_back();
                --ds.fetched;
            }
    } catch (...) {
        put_back();
        // Still owed after a failure: the rows taken so far are kept in front, and a later call
        // goes on from where the cursor stands.
        ds.fetch_owed = true;
        throw;
    }
    put_back();
    // The posted rows are now ordinary ones at the end; a later Append starts its own count.
    ds.appended = 0;
}

// IBX's name for a column: its alias, made unique by a number (ID, ID1, ID2), cut so that the
// name keeps 31 characters.
std::string UniqueName(const std::vector<std::string>& taken, const std::string& alias) {
    // Compared without regard to case, because fields are looked up that way and two names
    // differing in case alone could not be told apart.
    auto used = [&](const std::string& name) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return AsciiSameText(t, name); });
    };
    const std::string base = alias.empty() ? "F_" : alias;
    // A column without an alias starts at F_1; one with an alias is first tried as it is.
    int number = alias.empty() ? 1 : 0;
    auto with = [&](int n) {
        if (n == 0) return base;
        const std::string digits = std::to_string(n);
        // The digits take the place of the last characters: a name of 31 characters numbered 10
        // keeps 29 of them. With other lengths up to 29 nothing is cut.
        return base.substr(0, std::min(base.size(), 31 - std::min<size_t>(31, digits.size()))) + digits;
    };
    std::string name = with(number);
    while (used(name)) name = with(++number);
    return name;
}

// Fills names and columns in parallel, leaving out the column at skip; -1 leaves out none. After a
// skipped column the positions here are one lower than the statement's. UniqueName sees the names
// gathered so far, so the first of two equal aliases keeps its name.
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
        c.required = !c.nullable;
        c.relation = f.RelationName();
        columns.push_back(std::move(c));
    }
}

// The executed statement's cursor becomes the dataset's: its fields, and its first row fetched
// (for TIBSQL without GoToFirstRecordOnExecute, taken by the first Next).
void TakeCursor(DataSetData& ds, const db::Statement& s) {
    // Looked up again for each cursor, since the position depends on the number of columns. Other
    // kinds keep -1 and show all their columns.
    ds.dbkey_column = -1;
    if (ds.kind == DataSetKind::Table)
        for (int i = 0; i < s.FieldCount(); ++i)
            if (s.Fields(i).Name() == kDbKeyName) ds.dbkey_column = i;
    Describe(s, ds.dbkey_column, ds.field_names, ds.columns);
    // One empty place per field; the script object is made when FieldObject is first asked for it.
    ds.field_objects.assign(ds.field_names.size(), Value());
    ds.rows.clear();
    ds.fetched = 0;
    ds.cursor_rows = 0;
    ds.fetch_owed = false;
    ds.appended = 0;
    ds.current = 0;
    ds.open = true;
    ds.state = DsState::Browse;
    ds.bof = true;
    ds.pending_first = false;
    ds.passed_before = false;
    if (ds.kind == DataSetKind::Sql && !ds.go_to_first) {
        // Nothing is taken yet, and Eof reads False even for an empty result until the first Next
        // tries to fetch.
        ds.pending_first = !s.Eof();
        ds.eof = false;
        return;
    }
    if (!s.Eof()) {
        // Executing leaves the cursor on its first row already, so that row is taken without
        // calling Next.
        ds.rows.push_back(RowOf(ds, s));
        ds.fetched = 1;
        ds.cursor_rows = 1;
    }
    ds.eof = ds.rows.empty();
}

// Returns -1 for an unknown name, the convention the filter's field lookup relies on as well.
// Describe makes the names unique, so the first match is the only one.
int FieldIndex(const DataSetData& ds, std::string_view name) {
    for (size_t i = 0; i < ds.field_names.size(); ++i)
        if (AsciiSameText(ds.field_names[i], name)) return static_cast<int>(i);
    return -1;
}

// ---- the filter: Filter with Filtered, and FindFirst .. FindLast

FilterExpression::Options FilterOptionsOf(const DataSetData& ds) {
    // The set arrives as bits: 1 ignores case, 2 turns partial comparison off, and 3 does both.
    return {(ds.filter_options & 1) != 0, (ds.filter_options & 2) != 0};
}

// Whether the row passes the dataset's filter (used: Filtered, or a Find call).
bool Passes(DataSetData& ds, const Row& row, bool use_filter) {
    // A blank filter lets all rows through even with Filtered on.
    if (!use_filter || Trim(ds.filter).empty()) return true;
    // The parsed expression is cached with the text and field names it was made from. A change of
    // either parses it again, as field indexes are fixed at parsing.
    if (!ds.filter_expr || ds.filter_expr_text != ds.filter || ds.filter_expr_fields != ds.field_names) {
        ds.filter_expr = std::make_shared<FilterExpression>(
            ds.filter, [&ds](std::string_view name) { return FieldIndex(ds, name); });
        // Stored after the parse has succeeded. A filter that raises is therefore not taken for
        // parsed and raises again at the next row tested.
        ds.filter_expr_text = ds.filter;
        ds.filter_expr_fields = ds.field_names;
    }
    // The options are handed over per row, so changing FilterOptions needs no new parse.
    return ds.filter_expr->Accepts(row.values, FilterOptionsOf(ds));
}

// Moves to the next row that passes, fetching as needed; false (and no move) when none does.
bool Advance(DataSetData& ds, bool use_filter) {
    // Rows an Append went past belong between the old rows and the posted ones. They must be in
    // place before the walk, or it would go straight to the posted rows.
    FetchOwed(ds);
    if (OneRow(ds)) {
        // Here the kept row is replaced by each one fetched, so after a false result rows[0] is
        // the last row read, passing or not.
        while (FetchMore(ds))
            if (Passes(ds, ds.rows[0], use_filter)) return true;
        return false;
    }
    // The walk uses its own index and sets current on success alone, so a failed search leaves the
    // dataset on its row, though the rows read meanwhile stay held.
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
    // A dataset that keeps one row reaches no row before it: at its first row it is at its
    // beginning, past it going back is refused.
    if (OneRow(ds)) {
        // passed_before says that a passing row has been dropped, which is the case where the
        // caller asked for something no longer there.
        if (ds.passed_before) UniDirectionalError();
        return false;
    }
    FetchOwed(ds);
    // Looks at i - 1 and stops at 0, so the unsigned index does not wrap; from the first row the
    // loop does not run and the result is false.
    for (size_t i = ds.current; i > 0; --i)
        if (Passes(ds, ds.rows[i - 1], use_filter)) {
            ds.current = i - 1;
            return true;
        }
    return false;
}

// Searches from the very first row held and fetches on demand, so it reads no further than the
// first row that passes.
bool ToFirst(DataSetData& ds, bool use_filter) {
    FetchOwed(ds);
    if (OneRow(ds)) {
        if (ds.passed_before) UniDirectionalError();
        if (!ds.rows.empty() && Passes(ds, ds.rows[0], use_filter)) return true;
        // The first row is still here but does not pass, so the search can go forward from it
        // without anything being lost.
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
    // With one row kept, the cursor has to be run to its end, and the last passing row is
    // remembered as a copy because each fetch overwrites the kept one.
    if (OneRow(ds)) {
        const bool before = ds.passed_before;
        int64_t passing = !ds.rows.empty() && Passes(ds, ds.rows[0], use_filter) ? 1 : 0;
        Row last = passing > 0 ? ds.rows[0] : Row();
        while (FetchMore(ds))
            if (Passes(ds, ds.rows[0], use_filter)) {
                last = ds.rows[0];
                ++passing;
            }
        // Only the rows that passed before the last one are behind it.
        ds.passed_before = before || passing > 1;
        // Rows after the last passing one may have replaced it, so the copy is put back.
        if (passing > 0) ds.rows.assign(1, last);
        return passing > 0;
    }
    FetchAll(ds);
    for (size_t i = ds.rows.size(); i > 0; --i)
        if (Passes(ds, ds.rows[i - 1], use_filter)) {
            ds.current = i - 1;
            return true;
        }
    return false;
}

// Answers without moving, so Last can set Bof properly when the row it reached is also the first
// that passes.
bool HasRowBefore(DataSetData& ds, bool use_filter) {
    if (OneRow(ds)) return ds.passed_before;
    FetchOwed(ds);
    for (size_t i = ds.current; i > 0; --i)
        if (Passes(ds, ds.rows[i - 1], use_filter)) return true;
    return false;
}

// No row to show: closed, none fetched, or none that passes the filter (a row being inserted is one).
bool IsEmpty(DataSetData& ds) {
    // Having rows is not enough: when the filter rejects them all, rows[0] is still held but must
    // not be shown, so the current row is tested too.
    const Row* row = CurrentRow(ds);
    return !ds.open || (ds.state != DsState::Insert && (!row || !Passes(ds, *row, ds.filtered)));
}

void OpenCursor(Engine& e, DataSetData& ds) {
    // Opening an open dataset does nothing and fires no events.
    if (ds.open) return;
    // Fired before the SQL and parameters are looked at, so a handler can still change either for
    // this opening.
    DataSetEvent(e, ds, "BeforeOpen");
    SyncSql(e, ds);
    ParamsFromMaster(e, ds);
    if ((ds.kind == DataSetKind::Query || ds.kind == DataSetKind::DataSet) && Trim(ds.sql.Text()).empty())
        RaiseIBClient("Empty query");
    Target t = Activate(e, ds);
    db::Statement& s = StatementFor(e, ds, t);
    BindParams(ds, s);
    Guard([&] {
        s.ExecQuery();
        return 0;
    });
    // Without columns or an open cursor there is nothing to show; the statement is closed before
    // the error so that it can be used again.
    if (s.FieldCount() == 0 || !s.Open()) {
        s.Close();
        RaiseIBClient("Cannot \"open\" a non-select statement. Use ExecQuery");
    }
    TakeCursor(ds, s);
    // A filtered dataset starts on its first row that passes.
    if (ds.filtered && !ds.rows.empty() && !Passes(ds, ds.rows[0], true) && !Advance(ds, true)) ds.eof = true;
    DataSetEvent(e, ds, "AfterOpen");
    // An empty result is no scroll, so the event is held back for it.
    if (!IsEmpty(ds)) DataSetEvent(e, ds, "AfterScroll");
}

// On a row that passes the filter once the current one was read again: this one, else the next one,
// else the one before it.
void KeepOnPassingRow(DataSetData& ds) {
    const Row* row = CurrentRow(ds);
    // Nothing is moved, and the flags stay, when the row still passes or there is none.
    if (!row || Passes(ds, *row, ds.filtered)) return;
    ds.bof = ds.eof = false;
    if (OneRow(ds)) {
        if (!Advance(ds, ds.filtered)) ds.eof = true;
        return;
    }
    // Rows after the current one are tried first, since a row that drops out of the filter is
    // normally replaced by its successor. When neither direction has one, both flags tell that
    // nothing is left to show.
    if (!Advance(ds, ds.filtered) && !Retreat(ds, ds.filtered)) ds.bof = ds.eof = true;
}

// A TIBTable's Refresh: the select runs again and the rows read so far are read anew, the field
// objects kept. Its rows are known by their RDB$DB_KEY: the table stays on its record (or, where that
// went, on the row that took its place) and the bookmarks of the rows read again keep leading to
// them. A unidirectional table starts again at its first row.
void RefreshTable(DataSetData& ds) {
    // The position and the row's key are noted first, because the rows they refer to are moved
    // away below. A single-row table has no place to return to, so its key stays empty.
    const size_t place = ds.current;
    const Row* was = OneRow(ds) ? nullptr : CurrentRow(ds);
    const std::string key = was ? was->db_key : std::string();
    db::Statement& s = *ds.stmt;
    BindParams(ds, s);
    Guard([&] {
        s.ExecQuery();
        return 0;
    });
    const std::vector<Row> old = std::move(ds.rows);
    ds.rows.clear();
    // The counters and flags start as after TakeCursor, but the columns and field objects are
    // untouched, so references the script holds to its fields stay valid.
    ds.fetched = ds.cursor_rows = 0;
    // The new cursor gives the rows an Append went past and those posted since.
    ds.fetch_owed = false;
    ds.appended = 0;
    ds.current = 0;
    ds.pending_first = false;
    ds.passed_before = false;
    if (!s.Eof()) {
        ds.rows.push_back(RowOf(ds, s));
        ds.fetched = ds.cursor_rows = 1;
    }
    if (OneRow(ds)) {
        ds.bof = true;
        ds.eof = ds.rows.empty() || (!Passes(ds, ds.rows[0], ds.filtered) && !Advance(ds, ds.filtered));
        return;
    }
    // The rows read before are read again, and on until the record.
    bool seen = !key.empty() && !ds.rows.empty() && ds.rows[0].db_key == key;
    // Reads at least as many rows as were held, and beyond that until the record turns up. Held
    // 20, record now at 25: 25 are read. If the record was deleted, the table is read to its end.
    while ((ds.rows.size() < old.size() || (!key.empty() && !seen)) && FetchMore(ds))
        seen = seen || ds.rows.back().db_key == key;
    std::unordered_map<std::string, uint64_t> ids;
    // Bookmarks are row ids, and newly read rows come with ids of their own. Giving a row its
    // former id by its key keeps old bookmarks working.
    for (const Row& r : old) ids.emplace(r.db_key, r.id);
    for (Row& row : ds.rows)
        if (auto id = ids.find(row.db_key); id != ids.end()) row.id = id->second;
    if (ds.rows.empty()) {
        ds.bof = ds.eof = true;
        return;
    }
    // The fallback when the record is gone: the same place, or the last row if there are fewer
    // now. From index 9 of 10 rows it becomes 8 of 9. The loop below overrides it when the key was
    // found.
    ds.current = std::min(place, ds.rows.size() - 1);
    for (size_t i = 0; seen && i < ds.rows.size(); ++i)
        if (ds.rows[i].db_key == key) ds.current = i;
    ds.bof = ds.eof = false;
    // The record may have changed so that the filter rejects it, which is settled after the
    // position is known.
    KeepOnPassingRow(ds);
}

// TDataSet.Refresh: a pending edit posted (or cancelled) first. A TIBTable reads its rows again
// (RefreshTable). Any other dataset keeps the rows it holds, as IBX's do: the current row is read
// again through the RefreshSQL (its own or its update object's) where it has one, and nothing
// moves, so a bookmark leads to the row it named and an edit reaches that row.
void Refresh(Engine& e, DataSetData& ds) {
    SyncSql(e, ds);
    RequireOpen(ds);
    // Comes before the rows are touched, as reading over a row being edited would lose the edit.
    CheckBrowseMode(e, ds);
    if (!ds.stmt) RaiseDataSet(ds, "Cannot perform this operation on a closed dataset");
    if (ds.kind == DataSetKind::Table) return RefreshTable(ds);
    // Without a row or a refresh statement this quietly does nothing, and the rows stay as they
    // were fetched.
    if (ds.rows.empty() || (ds.eof && ds.bof) || !Can(e, ds, kRefreshSql)) return;
    // The index is limited to the last row because current may point past the rows held.
    RefreshRow(e, ds, ds.rows[OneRow(ds) ? 0 : std::min(ds.current, ds.rows.size() - 1)]);
    KeepOnPassingRow(ds);
}

// Runs a statement that returns no cursor (ExecSQL, ExecProc; TIBSQL's ExecQuery of one).
void Execute(Engine& e, DataSetData& ds, bool select_allowed) {
    SyncSql(e, ds);
    Target t = Activate(e, ds);
    // Asks for the executing form of the text, which makes a difference for a stored procedure.
    db::Statement& s = StatementFor(e, ds, t, false);
    BindParams(ds, s);
    Guard([&] {
        s.ExecQuery();
        // Read right after the execution, before the statement is closed below.
        ds.rows_affected = s.RowsAffected();
        return 0;
    });
    if (ds.kind == DataSetKind::StoredProc) {
        // The outputs of the procedure's row become the output parameters.
        for (ParamSlot& p : ds.params)
            if (p.output)
                if (const db::Field* f = s.FindField(p.name)) p.value = ColumnValue(*f);
        // The outputs have been copied into the slots by now, so the cursor is no longer needed.
        s.Close();
        return;
    }
    // A caller that allows a select gets its cursor as an open dataset. The ExecSQL members pass
    // false, so a select run through them is executed and closed again.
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
    // Made on first use and handed out again afterwards, so the script sees the same object for a
    // field as long as the dataset is open.
    if (!e.Native(object)) {
        // The reference holds the dataset and a field index, not a value, so one object serves
        // whatever row is current.
        auto ref = std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), SlotKind::Field, index});
        const char* cls = ds.kind == DataSetKind::Sql ? "TIBXSQLVAR"
                          : index < ds.columns.size() ? FieldClassName(ds.columns[index])
                                                      : "TField";
        object = e.NewObject(*e.FindClass(cls), ref);
    }
    return object;
}

// TIBSQL's and TIBDataSet's parameters are IBX's TIBXSQLVARs, the other datasets' the DB unit's TParams.
bool IbxParams(const DataSetData& ds) { return ds.kind == DataSetKind::Sql || ds.kind == DataSetKind::DataSet; }

Value ParamObject(Engine& e, DataSetData& ds, size_t index) {
    // The index is not checked here and must come from ParamIndex or a bounded loop.
    Value& object = ds.params[index].object;
    if (!e.Native(object)) {
        auto ref = std::make_shared<SlotRef>(SlotRef{ds.shared_from_this(), SlotKind::Param, index});
        object = e.NewObject(*e.FindClass(IbxParams(ds) ? "TIBXSQLVAR" : "TParam"), ref);
    }
    return object;
}

// The first slot of that name, regardless of case, or -1 when there is none.
int ParamIndex(const DataSetData& ds, std::string_view name) {
    for (size_t i = 0; i < ds.params.size(); ++i)
        if (AsciiSameText(ds.params[i].name, name)) return static_cast<int>(i);
    return -1;
}

namespace {

// Whether the dataset has a select and the connection and transaction to prepare it on.
bool CanPrepare(Engine& e, const DataSetData& ds) {
    // Follows the same defaults as Resolve but answers false where Resolve would raise, so asking
    // for a parameter does not fail merely because the connection is not set yet.
    if (Trim(ds.sql.Text()).empty()) return false;
    const TransactionData* t = TransactionOf(e, ds.transaction);
    const DatabaseData* d = DatabaseOf(e, ds.database);
    if (!d && t) d = DatabaseOf(e, t->default_database);
    return d && (t || TransactionOf(e, d->default_transaction));
}

}  // namespace

// The parameters as the dataset offers them: TIBSQL's need its statement prepared, a stored
// procedure's are read from the database, a query's come from its text.
void ReadyParams(Engine& e, DataSetData& ds) {
    // A changed ParamCheck has to take effect before the list is looked at.
    SyncSql(e, ds);
    if (ds.kind == DataSetKind::StoredProc) {
        ReadProcParams(e, ds);
    } else if (ds.kind == DataSetKind::Sql || (ds.kind == DataSetKind::DataSet && CanPrepare(e, ds))) {
        // A TIBDataSet prepares its select for its parameters, as IBX's does, once it has its
        // connection; before that its parameters come from its text.
        if (Trim(ds.sql.Text()).empty()) RaiseIBClient("Empty query");
        Target t = Activate(e, ds);
        db::Statement& s = StatementFor(e, ds, t);
        Guard([&] {
            s.Prepare();
            return 0;
        });
    }
}

// IBX's TIBXSQLVAR takes an empty text given to a parameter that takes no text (a number, a date)
// as NULL, so IsNull reads True at once.
Variant IbxParamValue(const DataSetData& ds, const std::string& name, const Variant& value) {
    // The type is known just from a prepared statement, so before that, and for TParams, the value
    // passes through unchanged.
    if (!IbxParams(ds) || !IsText(value) || !VarToStr(value).empty() || !ds.stmt || !ds.stmt->Prepared()) return value;
    for (int i = 0; i < ds.stmt->ParamCount(); ++i)
        if (AsciiSameText(ds.stmt->Params(i).Name(), name))
            return TextTarget(ds.stmt->ParamSqlType(i)) ? value : Variant::Null();
    return value;
}

Value ParamByName(Engine& e, DataSetData& ds, const std::string& name) {
    // The list is brought up to date first, since a procedure's parameters do not exist before
    // they are read from the server.
    ReadyParams(e, ds);
    const int i = ParamIndex(ds, name);
    if (i < 0) {
        // Two wordings, because the parameters of these classes are XSQLVARs, for which IBX speaks
        // of fields.
        if (IbxParams(ds)) RaiseIBClient("Field \"" + name + "\" not found");
        RaiseDataSet(ds, "Parameter '" + name + "' not found");
    }
    return ParamObject(e, ds, static_cast<size_t>(i));
}

DataSetData& DataSetOf(Call& c) { return Instance<DataSetData>(c); }
DataSetData& DataSetOf(Engine& e, const Value& v, const ClassInfo& cls) { return Instance<DataSetData>(e, v, cls); }

// ---- the dataset members of TDataSet and of TIBSQL

Value FieldByName(Engine& e, DataSetData& ds, const std::string& name) {
    // A changed ParamCheck closes the dataset here, and the name is then not found among its
    // cleared fields.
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
    // One list object per dataset, made on first use; it refers to the dataset and so follows its
    // current row.
    if (!e.Native(ds.current_object))
        ds.current_object = e.NewObject(*e.FindClass("TIBXSQLDA"),
                                        std::make_shared<ListRef>(ListRef{ds.shared_from_this(), ListKind::Current}));
    return ds.current_object;
}

void Next(Engine& e, DataSetData& ds) {
    SyncSql(e, ds);
    RequireOpen(ds);
    // Leaves edit or insert mode before moving, so pending values are not carried over to another
    // row.
    CheckBrowseMode(e, ds);
    // Standing at the end already, nothing moves and no event is fired.
    if (ds.eof) return;
    // Cleared before the attempt: after Next on a one-row result Bof is False and Eof True, even
    // though the row did not change.
    ds.bof = false;
    if (!Advance(ds, ds.filtered)) ds.eof = true;
    // Fired also when the end was reached, since Eof has changed then.
    DataSetEvent(e, ds, "AfterScroll");
}

// Registers the members shared by two class families that differ in their signatures: with dataset
// true Next is a procedure and FieldByName gives a TField, otherwise they follow TIBSQL.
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
                       // The row comes as the shared list object and not as a copy, so an earlier
                       // result shows the new row too.
                       c.result = ObjectVariant(ds.eof ? Value() : CurrentList(c.engine, ds));
                   }));
    }
    cls.Property("Eof", "Boolean", G([](Engine& e, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     SyncSql(e, ds);
                     // A closed dataset reads as at its end, so a loop of while not Eof finishes
                     // at once and raises nothing.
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
                     // Owed rows are taken first so that they are counted and the posted ones are
                     // not counted twice.
                     FetchOwed(ds);
                     // Counts the rows fetched so far, whether they pass the filter or not; the
                     // full number is known after FetchAll or Last.
                     return static_cast<int32_t>(ds.open ? ds.fetched : 0);
                 }));
    cls.Property("ParamCheck", "Boolean",
                 G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).param_check; }),
                 S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                     DataSetData& ds = DataSetOf(e, v, c);
                     // Assigning the value it already has must not close an open dataset.
                     if (ds.param_check == x.AsBoolean()) return;
                     // The prepared statement was made with the old setting. The parameters follow
                     // at the next SyncSql, which sees that the flag differs from parsed_check.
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

// The member pointer lets one function serve lists of different script names, such as SQL of
// TIBQuery and SelectSQL of TIBDataSet.
void RegisterStrings(ClassBuilder cls, const char* name, OwnedStrings DataSetData::*member) {
    cls.Property(name, "TStrings", G([member](Engine& e, const Value& v, const ClassInfo& c) {
                     return ObjectVariant((DataSetOf(e, v, c).*member).Object(e));
                 }));
}

void DataSetEvent(Engine& e, const DataSetData& ds, const char* event) {
    // Detail datasets are brought up to date before the script's handler runs, and also when no
    // handler is assigned, so this call must come before the early return.
    RefreshDetails(e, const_cast<DataSetData&>(ds), event);
    if (!e.Native(ds.self) || !e.EventBound(ds.self, event)) return;
    std::vector<Variant> args{ObjectVariant(ds.self)};
    e.FireEvent(ds.self, event, args);
}

// Attaches the native side to an object the script has just constructed. WatchSql comes last, as
// it needs the dataset to be owned by a shared_ptr and its kind to be set.
void AfterDataSet(Engine& e, const Value& instance, DataSetKind kind, Session& session) {
    auto ds = std::make_shared<DataSetData>();
    ds->kind = kind;
    ds->self = instance;
    session.datasets.push_back(ds);
    e.SetNative(instance, ds);
    WatchSql(e, *ds);
}

script::Value HostDataSetObject(Engine& e, const Value& transaction_object, bool procedure, const std::string& name,
                                const std::string& text) {
    const ClassInfo* cls = e.FindClass(procedure ? "TIBStoredProc" : "TIBQuery");
    TransactionData* t = TransactionOf(e, transaction_object);
    // Without the class or a live transaction an empty value is returned, so the caller must test
    // the result.
    if (!cls || !t) return Value();
    auto ds = std::make_shared<DataSetData>();
    ds->kind = procedure ? DataSetKind::StoredProc : DataSetKind::Query;
    ds->component_name = name;
    ds->transaction = transaction_object;
    // The connection is taken from the transaction at creation; when it has none, Resolve looks
    // again at use.
    ds->database = t->default_database;
    if (procedure)
        ds->proc_name = text;
    else
        ds->sql.list->SetText(text);
    const Value object = e.NewObject(*cls, ds);
    ds->self = object;
    SessionOf(e).datasets.push_back(ds);
    // The text was set before the handler existed, so it is the first run inside WatchSql that
    // makes the parameters from it.
    WatchSql(e, *ds);
    return object;
}

void BeforeDataSetFree(Engine& e, const Value& instance) {
    auto* ds = static_cast<DataSetData*>(e.Native(instance));
    if (!ds) return;
    // The handler is removed first, so that releasing the list below cannot set off another
    // SqlChanged on a dataset being taken apart.
    ds->sql.list->SetOnChange(nullptr);
    DropStatement(e, *ds);
    for (ParamSlot& p : ds->params)
        if (e.Native(p.object)) e.FreeObject(p.object);
    FreeObjects(e, ds->def_objects);
    // These list objects refer back to the dataset and would otherwise remain in the script after
    // it. Those that were not made are passed over.
    for (const Value& sub : {ds->params_object, ds->fields_object, ds->current_object, ds->defs_object})
        if (e.Native(sub)) e.FreeObject(sub);
    ds->sql.Release(e);
    for (OwnedStrings& s : ds->update_sql) s.Release(e);
    // The link is cut just when it still leads here, because the update object may have been given
    // to another dataset since.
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
    // For ID;NAME the first round takes 0 to 2 and goes on at 3, the second takes the rest and
    // sets from to 8, past the size of 7, which ends the loop. Blank parts are skipped.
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
    // A single value belongs to the first field. Fields without a value of their own are compared
    // with null, so they match null fields alone.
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
            // Null matches null and nothing else, and comparing it here keeps it away from the
            // conversions below.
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
                // Partial matching compares as many characters as the key has, so Kow finds
                // Kowalski but Kowalski does not find Kow.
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
    FetchOwed(ds);
    // Noted after FetchOwed, which may shift the current index; a position taken earlier could
    // lead to another row.
    const size_t was_current = ds.current;
    const bool was_bof = ds.bof, was_eof = ds.eof;
    if (OneRow(ds)) {
        // Only forward, from its first row: one that moved on cannot go back there, as IBX's Locate
        // starts with First.
        if (ds.passed_before) UniDirectionalError();
        // The flags are left alone here because the dataset has not moved.
        if (!ds.rows.empty() && Passes(ds, ds.rows[0], ds.filtered) && matches(ds.rows[0])) return true;
        while (Advance(ds, ds.filtered))
            if (matches(ds.rows[0])) {
                ds.bof = ds.eof = false;
                return true;
            }
        // The rows read on the way are gone, so a failed search cannot return to where it began
        // and ends at Eof.
        ds.eof = true;
        return false;
    }
    if (ToFirst(ds, ds.filtered)) do {
            // Both searches apply the filter, so a row that matches the keys but is filtered out
            // is not found.
            if (matches(ds.rows[ds.current])) {
                ds.bof = ds.eof = false;
                return true;
            }
        } while (Advance(ds, ds.filtered));
    // The dataset goes back to its row; the rows fetched during the search stay held, and a later
    // search does not fetch them again.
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
    // A failed search changes neither the row nor the flags; Found is set in both cases.
    if (found) ds.bof = ds.eof = false;
    ds.found = found;
    return found;
}

int32_t MoveBy(Engine& e, DataSetData& ds, int32_t distance) {
    RequireOpen(ds);
    CheckBrowseMode(e, ds);
    // The DB unit scrolls (and says so) unless there is nowhere to go.
    const bool scrolls = (distance > 0 && !ds.eof) || (distance < 0 && !ds.bof);
    int32_t moved = 0;
    while (distance > 0 && !ds.eof) {
        ds.bof = false;
        // From row 3 of 5 without a filter, MoveBy(10) advances twice, fails on the third try,
        // sets Eof and returns 2. The current row remains row 5.
        if (!Advance(ds, ds.filtered)) {
            ds.eof = true;
            break;
        }
        ++moved;
        --distance;
    }
    while (distance < 0 && !ds.bof) {
        // Moving back leaves the end even when no earlier row is found, so Bof and Eof do not both
        // stay true by accident.
        ds.eof = false;
        if (!Retreat(ds, ds.filtered)) {
            ds.bof = true;
            break;
        }
        // The result carries the direction: three rows back gives -3.
        --moved;
        ++distance;
    }
    if (scrolls) DataSetEvent(e, ds, "AfterScroll");
    return moved;
}

// The definitions of a closed dataset: its statement prepared, its columns described.
void UpdateFieldDefs(Engine& e, DataSetData& ds) {
    if (ds.open) {
        // The open cursor's description is current already, so no statement needs to be prepared.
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
    // The key column that LoadTable adds is hidden from the definitions as it is from the fields.
    int skip = -1;
    if (ds.kind == DataSetKind::Table)
        for (int i = 0; i < s.FieldCount(); ++i)
            if (s.Fields(i).Name() == kDbKeyName) skip = i;
    // The old objects refer to definitions by index, and the list is about to change.
    FreeObjects(e, ds.def_objects);
    Describe(s, skip, ds.def_names, ds.def_columns);
}

// What FieldDefs shows: the open cursor's columns, or what Update read.
void SyncDefs(DataSetData& ds) {
    // While open the cursor's columns win; after closing, the last definitions stay and can still
    // be read.
    if (ds.open && ds.def_names != ds.field_names) {
        ds.def_names = ds.field_names;
        ds.def_columns = ds.columns;
    }
    if (ds.def_objects.size() != ds.def_names.size()) ds.def_objects.resize(ds.def_names.size());
}

Value DefObject(Engine& e, DataSetData& ds, size_t index) {
    // Run first, so the index is checked against the definitions as they are now; one outside them
    // gives nil.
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
    // A nil or freed list raises the error a Delphi script would meet there, and the script can
    // catch it.
    if (!list) throw script::ScriptError("Access violation", "EAccessViolation");
    return *list;
}

int32_t StateOf(const DataSetData& ds) {
    // Asked first, because closing sets the state to Browse and the field alone would report a
    // closed dataset as browsing.
    if (!ds.open) return static_cast<int32_t>(DsState::Inactive);
    return static_cast<int32_t>(ds.state);
}

void RegisterDataSetMembers(ClassBuilder dataset) {
    dataset.Method(
        "function Locate(const KeyFields: String; const KeyValues: Variant; Options: TLocateOptions): Boolean",
        H([](Call& c) {
            DataSetData& ds = DataSetOf(c);
            // An options argument that is not a number counts as no options, which means an exact
            // comparison.
            const bool found =
                Locate(c.engine, ds, c.args[0].AsString(), c.args[1], c.args[2].IsNumeric() ? c.args[2].AsInt64() : 0);
            c.result = Variant(found);
            // Fired on success alone; a failed Locate has put the dataset back on its row or, with
            // one row kept, at its end.
            if (found) DataSetEvent(c.engine, ds, "AfterScroll");
        }));
    // Lookup: the result fields' values (an array for several) of the first row whose keys match,
    // Null when none does; the dataset stays on its row, as IBX's Lookup returns to its bookmark.
    dataset.Method(
        "function Lookup(const KeyFields: String; const KeyValues: Variant; const ResultFields: String): Variant",
        H([](Call& c) {
            DataSetData& ds = DataSetOf(c);
            // Done before the position is saved, since taking owed rows can shift the index that
            // is restored below.
            FetchOwed(ds);
            const size_t was_current = ds.current;
            const bool was_bof = ds.bof, was_eof = ds.eof;
            c.result = Variant::Null();
            // Lookup has no options, so the keys are compared exactly.
            if (Locate(c.engine, ds, c.args[0].AsString(), c.args[1], 0)) {
                std::vector<Variant> values;
                const std::string result_fields = c.args[2].AsString();
                for (size_t from = 0; from <= result_fields.size();) {
                    size_t to = result_fields.find(';', from);
                    if (to == std::string::npos) to = result_fields.size();
                    const std::string name = Trim(std::string_view(result_fields).substr(from, to - from));
                    from = to + 1;
                    if (name.empty()) continue;
                    const int i = FieldIndex(ds, name);
                    if (i < 0) RaiseDataSet(ds, "Field '" + name + "' not found");
                    const Variant* value = CurrentValue(ds, static_cast<size_t>(i));
                    values.push_back(value ? *value : Variant::Null());
                }
                // One result field gives a plain value and several an array; if all names were
                // blank the result stays null.
                if (values.size() == 1) c.result = values[0];
                if (values.size() > 1) c.result = Variant::ArrayOf(std::move(values));
            }
            // A dataset that keeps one row cannot go back, so it remains on the row that was
            // found, or at its end.
            if (!OneRow(ds)) {
                ds.current = was_current;
                ds.bof = was_bof;
                ds.eof = was_eof;
            }
        }));
    dataset.Property(
        "RecNo", "Integer", G([](Engine& e, const Value& v, const ClassInfo& c) {
            DataSetData& ds = DataSetOf(e, v, c);
            // 0 stands for no row: closed, empty, or a new row that has no place yet.
            if (!ds.open || ds.state == DsState::Insert || !CurrentRow(ds)) return int32_t{0};
            FetchOwed(ds);
            // Numbers start at 1. With one row kept, its number is how many the cursor has given;
            // otherwise it is the index among the rows held, whether they pass the filter or not.
            return static_cast<int32_t>((OneRow(ds) ? ds.cursor_rows - 1 : static_cast<int64_t>(ds.current)) + 1);
        }),
        S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
            DataSetData& ds = DataSetOf(e, v, c);
            RequireOpen(ds);
            CheckBrowseMode(e, ds);
            int64_t wanted = std::max<int64_t>(1, x.AsInt64());
            if (OneRow(ds)) {
                // The kept row's own number is accepted as a move to nowhere; any other would need
                // a row that is not held.
                if (wanted != ds.cursor_rows) UniDirectionalError();
                return;
            }
            FetchOwed(ds);
            // The rest is fetched just when the number lies beyond the rows held. After that a
            // number too high is cut to the last row: 100 in a set of 8 goes to row 8.
            if (wanted > static_cast<int64_t>(ds.rows.size())) FetchAll(ds);
            if (ds.rows.empty()) return;
            wanted = std::min<int64_t>(wanted, static_cast<int64_t>(ds.rows.size()));
            ds.current = static_cast<size_t>(wanted - 1);
            ds.bof = ds.eof = false;
            DataSetEvent(e, ds, "AfterScroll");
        }));
    dataset.Method("function MoveBy(Distance: Integer): Integer",
                   H([](Call& c) { c.result = Variant(MoveBy(c.engine, DataSetOf(c), c.args[0].AsInteger())); }));
    // A counter and not a flag, so nested pairs work: after two calls of DisableControls one
    // EnableControls still leaves them disabled.
    dataset.Method("procedure DisableControls", H([](Call& c) { ++DataSetOf(c).controls_disabled; }));
    dataset.Method("procedure EnableControls", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       // Not taken below zero, or a surplus EnableControls would cancel a later
                       // DisableControls.
                       if (ds.controls_disabled > 0) --ds.controls_disabled;
                   }));
    dataset.Method("function ControlsDisabled: Boolean",
                   H([](Call& c) { c.result = Variant(DataSetOf(c).controls_disabled > 0); }));
    dataset.Method("procedure GetFieldNames(List: TStrings)", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       TStringList& list = StringsArg(c.engine, c.args[0]);
                       SyncSql(c.engine, ds);
                       // A closed dataset prepares its statement to learn the names, so this can
                       // open the connection. It comes before the list is cleared, and an error
                       // leaves the list as it was.
                       if (!ds.open) UpdateFieldDefs(c.engine, ds);
                       list.Clear();
                       for (const std::string& name : ds.open ? ds.field_names : ds.def_names) list.Add(name);
                   }));
    dataset.Property("Filter", "String",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).filter; }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         ds.filter = VarToStr(x);
                         // On a closed or unfiltered dataset the text is just stored, and a
                         // mistake in it shows when the first row is tested.
                         if (ds.open && ds.filtered && !ds.rows.empty()) {
                             CheckBrowseMode(e, ds);
                             ds.bof = true;
                             // The first row is searched anew under the new text; if none passes,
                             // Bof and Eof are both true.
                             ds.eof = !ToFirst(ds, true);
                         }
                     }));
    dataset.Property("Filtered", "Boolean",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).filtered; }),
                     S([](Engine& e, const Value& v, const ClassInfo& c, const Variant& x) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         // Assigning the same value again must not throw the dataset back to its
                         // first row.
                         if (ds.filtered == x.AsBoolean()) return;
                         ds.filtered = x.AsBoolean();
                         // The DB unit moves a filtered (or unfiltered again) dataset to its first row.
                         if (ds.open) {
                             CheckBrowseMode(e, ds);
                             ds.bof = true;
                             if (OneRow(ds)) {
                                 // ToFirst would raise here once a passing row has been dropped.
                                 // Instead the kept row stays if it passes, and otherwise the
                                 // search goes forward.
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
                         // Moves nothing; the new options hold for the next row that is tested.
                         DataSetOf(e, v, c).filter_options = x.IsNumeric() ? x.AsInt64() : 0;
                     }));
    // One handler serves the four functions: restart chooses the ends against a step from the
    // current row, forward chooses the direction.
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
                       // A bookmark is the id of the row, and 0 means no row, which GotoBookmark
                       // ignores and BookmarkValid rejects.
                       c.result = Variant(static_cast<int64_t>(row ? row->id : 0));
                   }));
    dataset.Method("procedure GotoBookmark(Bookmark: TBookmark)", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       const int64_t id = c.args[0].IsNumeric() ? c.args[0].AsInt64() : 0;
                       if (id == 0) return;
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       // Looks just among the rows held, and does not consult the filter. A
                       // bookmark could be taken from a fetched row alone, so nothing needs to be
                       // fetched for it.
                       for (size_t i = 0; i < ds.rows.size(); ++i)
                           if (ds.rows[i].id == static_cast<uint64_t>(id)) {
                               ds.current = OneRow(ds) ? 0 : i;
                               ds.bof = ds.eof = false;
                               DataSetEvent(c.engine, ds, "AfterScroll");
                               return;
                           }
                       // With one row kept, a missing id most likely names a row already dropped,
                       // so the error speaks of the direction and not of a lost record.
                       if (OneRow(ds)) UniDirectionalError();
                       RaiseDataSet(ds, "Record not found");
                   }));
    dataset.Method("function BookmarkValid(Bookmark: TBookmark): Boolean", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       const int64_t id = c.args[0].IsNumeric() ? c.args[0].AsInt64() : 0;
                       // Tests the ids of the rows held at the moment, so with one row kept just
                       // the bookmark of that row is valid.
                       c.result = Variant(id != 0 && std::any_of(ds.rows.begin(), ds.rows.end(), [&](const Row& r) {
                                              return r.id == static_cast<uint64_t>(id);
                                          }));
                   }));
    // A bookmark is the row's number here: nothing to free.
    dataset.Method("procedure FreeBookmark(Bookmark: TBookmark)", H([](Call&) {}));
    dataset.Property("State", "TDataSetState",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return StateOf(DataSetOf(e, v, c)); }));
    dataset.Method("procedure Refresh", H([](Call& c) { Refresh(c.engine, DataSetOf(c)); }));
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
                         // The setting decides whether rows are kept or dropped as they are
                         // fetched, so it must not change under an open cursor.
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
    // InsertRecord and AppendRecord: a new row of the values in the fields' order (a Null leaves its
    // field empty), posted at once; a failed post leaves the row being inserted, as the DB unit does.
    for (auto [name, append] : {std::pair{"InsertRecord", false}, std::pair{"AppendRecord", true}})
        dataset.Method(std::string("procedure ") + name + "(const Values: array of Variant)",
                       H([append = append](Call& c) {
                           DataSetData& ds = DataSetOf(c);
                           // The dataset is in insert mode from here on, and an error in a value
                           // or in Post leaves it there for the script to correct or cancel.
                           BeginInsert(c.engine, ds, append);
                           const Variant& values = c.args[0];
                           const int count = values.IsArray() ? values.ArrayCount() : 0;
                           for (int i = 0; i < count; ++i) {
                               // More values than fields is an error, raised when the first
                               // surplus value is reached; with fewer, the remaining fields keep
                               // what the new row began with.
                               if (static_cast<size_t>(i) >= ds.field_names.size())
                                   RaiseDatabase("List index out of bounds (" + std::to_string(i) + ")");
                               const Value field = FieldObject(c.engine, ds, static_cast<size_t>(i));
                               // Set through the field object, the same way a script's own
                               // assignment to a field goes, so its conversions apply.
                               Slot(c.engine, field, *c.engine.FindClass("TField")).Set(values[i]);
                           }
                           Post(c.engine, ds);
                       }));
    dataset.Method("procedure Post", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       RequireOpen(ds);
                       // Checked here because a script calling Post while browsing should get an
                       // error.
                       if (ds.state != DsState::Edit && ds.state != DsState::Insert)
                           RaiseDataSet(ds, "Dataset not in edit or insert mode");
                       Post(c.engine, ds);
                   }));
    dataset.Method("procedure Cancel", H([](Call& c) { Cancel(DataSetOf(c)); }));
    dataset.Method("procedure Delete", H([](Call& c) { Delete(c.engine, DataSetOf(c)); }));
    // The DB unit's events, assigned a procedure of the script: each is given the dataset.
    for (const char* event : {"BeforeOpen", "AfterOpen", "BeforePost", "AfterPost", "BeforeInsert", "AfterInsert",
                              "BeforeEdit", "AfterEdit", "BeforeDelete", "AfterDelete", "OnNewRecord", "AfterScroll"})
        dataset.Event(event, "procedure(DataSet: TDataSet)");
    dataset.Method("function CanModify: Boolean",
                   H([](Call& c) { c.result = Variant(CanModify(c.engine, DataSetOf(c))); }));
    dataset.Property("Modified", "Boolean",
                     G([](Engine& e, const Value& v, const ClassInfo& c) { return DataSetOf(e, v, c).modified; }));
    dataset.Property("FieldDefs", "TFieldDefs", G([](Engine& e, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e, v, c);
                         // The object is a view of the dataset made on first use; the definitions
                         // behind it are brought up to date when they are read.
                         if (!e.Native(ds.defs_object))
                             ds.defs_object =
                                 e.NewObject(*e.FindClass("TFieldDefs"),
                                             std::make_shared<ListRef>(ListRef{ds.shared_from_this(), ListKind::Defs}));
                         return ObjectVariant(ds.defs_object);
                     }));
}

// Registers TDataSet first, since the other classes name it as their parent and take over its
// members. The session is captured by reference in the constructors' handlers, so it must outlive
// the classes registered here.
void RegisterDataSetClasses(Engine& e, Session& session) {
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
                         // The same as the methods Open and Close; setting True on an open dataset
                         // does nothing.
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
                       // Bof is true after First in any case, and Eof joins it when no row passes.
                       ds.eof = !ToFirst(ds, ds.filtered);
                       DataSetEvent(c.engine, ds, "AfterScroll");
                   }));
    dataset.Method("procedure Prior", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       // At the beginning nothing moves and no event is fired, the mirror of Next
                       // at the end.
                       if (ds.bof) return;
                       ds.eof = false;
                       // When no earlier row passes, the row stays and Bof tells of the failed
                       // attempt.
                       if (!Retreat(ds, ds.filtered)) ds.bof = true;
                       DataSetEvent(c.engine, ds, "AfterScroll");
                   }));
    dataset.Method("procedure Last", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       RequireOpen(ds);
                       CheckBrowseMode(c.engine, ds);
                       const bool any = ToLast(ds, ds.filtered);
                       // Eof is true after Last in any case. Bof is true as well when nothing
                       // passes or when the last passing row is the only one, which HasRowBefore
                       // finds out.
                       ds.bof = !any || !HasRowBefore(ds, ds.filtered);
                       ds.eof = true;
                       DataSetEvent(c.engine, ds, "AfterScroll");
                   }));
    dataset.Method("function IsEmpty: Boolean", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       c.result = Variant(IsEmpty(ds));
                   }));
    dataset.Method("function FindField(const FieldName: String): TField", H([](Call& c) {
                       DataSetData& ds = DataSetOf(c);
                       SyncSql(c.engine, ds);
                       const int i = FieldIndex(ds, c.args[0].AsString());
                       // Gives nil for an unknown name, where FieldByName raises.
                       c.result = ObjectVariant(i < 0 ? Value() : FieldObject(c.engine, ds, static_cast<size_t>(i)));
                   }));
    dataset.Property("Fields", "TFields", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         return ObjectVariant(ListObject(e2, ds, ds.fields_object, "TFields", ListKind::Fields));
                     }));
    // FieldValues['A;B'] gives the fields' values as an array and takes one, as the DB unit's does.
    dataset.DefaultProperty(
        "FieldValues", "String", "Variant", H([](Call& c) {
            DataSetData& ds = DataSetOf(c);
            const ClassInfo& field_class = *c.engine.FindClass("TField");
            const std::string names = c.args[0].AsString();
            std::vector<Value> fields;
            // All the fields are looked up before any is read or written, so an unknown name in
            // the list raises before the first value is set.
            if (names.find(';') == std::string::npos) {
                fields.push_back(FieldByName(c.engine, ds, names));
            } else {
                for (size_t from = 0; from < names.size();) {
                    size_t to = names.find(';', from);
                    if (to == std::string::npos) to = names.size();
                    fields.push_back(FieldByName(c.engine, ds, Trim(std::string_view(names).substr(from, to - from))));
                    from = to + 1;
                }
            }
            const bool several = names.find(';') != std::string::npos;
            // Reading and writing share this handler, and the ending of the called name tells
            // which one it is.
            if (c.name.ends_with(".SET")) {
                for (size_t i = 0; i < fields.size(); ++i)
                    Slot(c.engine, fields[i], field_class).Set(several ? c.args[1][static_cast<int>(i)] : c.args[1]);
                return;
            }
            if (!several) {
                c.result = Slot(c.engine, fields[0], field_class).Get();
                return;
            }
            std::vector<Variant> values;
            for (const Value& f : fields) values.push_back(Slot(c.engine, f, field_class).Get());
            c.result = Variant::ArrayOf(std::move(values));
        }));
    RegisterDataSetMembers(dataset);

    // Adds the parameter and connection members, in the form of IBX's XSQLVARs or of the DB unit's
    // TParams. One ParamByName serves both, as ParamObject picks the class from the dataset's
    // kind.
    auto params_members = [](ClassBuilder cls, bool ibx) {
        cls.Property("Params", ibx ? "TIBXSQLDA" : "TParams", G([ibx](Engine& e2, const Value& v, const ClassInfo& c) {
                         DataSetData& ds = DataSetOf(e2, v, c);
                         return ObjectVariant(
                             ListObject(e2, ds, ds.params_object, ibx ? "TIBXSQLDA" : "TParams", ListKind::Params));
                     }));
        cls.Method(
            ibx ? "function ParamByName(const Idx: String): TIBXSQLVAR"
                : "function ParamByName(const Value: String): TParam",
            H([](Call& c) { c.result = ObjectVariant(ParamByName(c.engine, DataSetOf(c), c.args[0].AsString())); }));
        RegisterConnectionMembers(cls);
    };
    // Prepares the select without running it. The statement is kept in the dataset, so a following
    // Open with the same text uses it.
    auto prepare_select = [](Engine& e2, DataSetData& ds) {
        SyncSql(e2, ds);
        if (Trim(ds.sql.Text()).empty()) RaiseIBClient("Empty query");
        Target t = Activate(e2, ds);
        StatementFor(e2, ds, t).Prepare();
    };
    auto exec_sql = [](Call& c) {
        DataSetData& ds = DataSetOf(c);
        SyncSql(c.engine, ds);
        // Refused while open, because executing would use the very statement whose cursor is being
        // read.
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
    // Replaces the inherited read-only property with one that can be set: True prepares, False
    // drops the statement.
    query.Property("Prepared", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       SyncSql(e2, ds);
                       return ds.stmt && ds.stmt->Prepared();
                   }),
                   S([prepare_select](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       if (x.AsBoolean()) return prepare_select(e2, ds);
                       SyncSql(e2, ds);
                       // Unpreparing is refused on an open dataset, where it would take the cursor
                       // away.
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
                               // The kind is the index of the text in update_sql, so the four
                               // properties share this getter.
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
                       // Giving the same name again is allowed even while open, and keeps the
                       // columns already read.
                       if (VarToStr(x) == ds.table_name) return;
                       RequireClosed(ds);
                       DropStatement(e2, ds);
                       ds.table_name = VarToStr(x);
                       // The statements belong to the old table; LoadTable makes new ones at the
                       // next use.
                       ds.table_loaded = false;
                   }));
    table.Property("ReadOnly", "Boolean",
                   G([](Engine& e2, const Value& v, const ClassInfo& c) { return DataSetOf(e2, v, c).read_only; }),
                   S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       // Whether rows can be edited is settled while the table is closed.
                       RequireClosed(ds);
                       ds.read_only = x.AsBoolean();
                   }));
    table.Property("Exists", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                       DataSetData& ds = DataSetOf(e2, v, c);
                       // Asking is enough to open the connection and start the transaction, since
                       // the answer comes from the system tables.
                       Target t = Activate(e2, ds);
                       std::string name = Trim(ds.table_name);
                       // The name is treated just as in LoadTable, so Exists and Open speak of the
                       // same table.
                       name = IsQuoted(name) && t.database->Db()->SqlDialect() >= 3 ? Unquoted(name)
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
                      // Closes the dataset as well, so unlike TableName the name may be changed
                      // while open.
                      DropStatement(e2, ds);
                      ds.proc_name = VarToStr(x);
                      // The old parameters stay until the next read, which carries over the values
                      // of those with the same names.
                      ds.proc_params_read = false;
                  }));
    proc.Method("procedure Prepare", H([](Call& c) {
                    DataSetData& ds = DataSetOf(c);
                    Target t = Activate(c.engine, ds);
                    // Prepares the EXECUTE PROCEDURE form, the one ExecProc runs. Open builds a
                    // SELECT instead and makes its own statement.
                    StatementFor(c.engine, ds, t, false).Prepare();
                }));
    proc.Method("procedure ExecProc", H([](Call& c) {
                    DataSetData& ds = DataSetOf(c);
                    if (ds.open) RaiseDataSet(ds, "Cannot perform this operation on an open dataset");
                    Execute(c.engine, ds, false);
                }));
}

}  // namespace orvix::scriptclasses
