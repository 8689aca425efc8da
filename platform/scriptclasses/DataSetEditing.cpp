// Editing a dataset's rows through its insert, modify and delete statements (a TIBDataSet's own, a
// TIBUpdateSQL's, or a TIBTable's), always with bound parameters; the refresh of a posted row.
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
#include "platform/scriptclasses/DataSetFilter.h"
#include "platform/scriptclasses/DatabaseCore.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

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
    // A handler's exception refuses the post; the row stays being edited.
    DataSetEvent(e, ds, "BeforePost");
    if (ds.state != DsState::Edit && ds.state != DsState::Insert) return;
    // The DB unit's check before any statement runs: a required field left empty.
    for (size_t i = 0; i < ds.columns.size() && i < ds.edit_values.size(); ++i) {
        const Column& c = ds.columns[i];
        if (c.required && !c.read_only && (ds.edit_values[i].IsNull() || ds.edit_values[i].IsEmpty()))
            RaiseDatabase("Field '" + (c.display_label.empty() ? ds.field_names[i] : c.display_label) +
                          "' must have a value");
    }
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
        if (ds.fetch_owed) ++ds.appended;
    } else if (old) {
        *old = std::move(posted);
    }
    ds.state = DsState::Browse;
    ds.edit_values.clear();
    ds.modified = false;
    ds.bof = ds.eof = false;
    DataSetEvent(e, ds, "AfterPost");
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
    DataSetEvent(e, ds, "BeforeInsert");
    // IBX fetches every row before it appends. A TIBTable leaves them until something needs them:
    // its cursor gives the rows posted meanwhile again, and their keys tell them apart. A query's
    // rows carry no key: it fetches them now.
    if (append && ds.kind == DataSetKind::Table && !OneRow(ds) && CursorHasRows(ds))
        ds.fetch_owed = true;
    else if (append)
        FetchAll(ds);
    ds.before_insert = ds.current;
    ds.before_insert_eof = ds.eof;
    ds.before_insert_bof = ds.bof;
    ds.edit_values.assign(ds.field_names.size(), Variant::Null());
    ds.modified = false;
    ds.state = DsState::Insert;
    // The values OnNewRecord gives are the new row's defaults: they leave it unmodified.
    DataSetEvent(e, ds, "OnNewRecord");
    ds.modified = false;
    DataSetEvent(e, ds, "AfterInsert");
    DataSetEvent(e, ds, "AfterScroll");
}

void BeginEdit(Engine& e, DataSetData& ds) {
    RequireOpen(ds);
    if (ds.state == DsState::Edit || ds.state == DsState::Insert) return;
    // The DB unit inserts where there is no row to edit.
    if (!CurrentRow(ds)) return BeginInsert(e, ds, false);
    if (!CanModify(e, ds)) RaiseDataSet(ds, "Cannot modify a read-only dataset");
    if (!Can(e, ds, kModifySql)) RaiseIBClient("Cannot update. (No update query)");
    DataSetEvent(e, ds, "BeforeEdit");
    if (!CurrentRow(ds)) return;
    ds.edit_values = CurrentRow(ds)->values;
    ds.modified = false;
    ds.state = DsState::Edit;
    DataSetEvent(e, ds, "AfterEdit");
}

namespace {

// The row that becomes current once the row at `at` was deleted.
void PlaceAfterDelete(DataSetData& ds, size_t at) {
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

}  // namespace

void Delete(Engine& e, DataSetData& ds) {
    RequireOpen(ds);
    if (ds.state == DsState::Insert) return Cancel(ds);
    if (!CurrentRow(ds)) RaiseDataSet(ds, "Cannot perform this operation on an empty dataset");
    CheckBrowseMode(e, ds);
    FetchOwed(ds);
    const std::string text = UpdateText(e, ds, kDeleteSql);
    if (Trim(text).empty()) RaiseIBClient("Cannot delete from dataset. (No delete query)");
    DataSetEvent(e, ds, "BeforeDelete");
    if (!CurrentRow(ds)) return;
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
    PlaceAfterDelete(ds, at);
    DataSetEvent(e, ds, "AfterDelete");
    DataSetEvent(e, ds, "AfterScroll");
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

void RegisterUpdateSqlClass(Engine& e) {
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
}

}  // namespace orvix::scriptclasses
