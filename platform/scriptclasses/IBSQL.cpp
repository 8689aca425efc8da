// TIBSQL: one statement on a ready connection and transaction, its cursor read forward.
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

// Builds the script class TIBSQL on the DataSetData that the shared data set helpers keep for each
// instance. Members that read or run the statement call SyncSql before they look at the cursor,
// the fields or the statement, so a new member of that kind needs the same first step. Params and
// Prepare go through ReadyParams instead. The construction hook holds the session by reference, so
// the session has to outlive the class registration.
void RegisterSqlClass(Engine& e, Session& session) {
    // ---- TIBSQL
    auto sql = e.AddClass("TIBSQL", "TComponent");
    sql.AfterConstruction([&session](Engine& engine, const Value& instance) {
        AfterDataSet(engine, instance, DataSetKind::Sql, session);
    });
    sql.BeforeFree(BeforeDataSetFree);
    RegisterStrings(sql, "SQL", &DataSetData::sql);
    RegisterConnectionMembers(sql);
    sql.Property("Params", "TIBXSQLDA", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     // ReadyParams runs before the list object is handed out, so a script can read
                     // Params without calling Prepare first; Prepare itself is nothing more than
                     // this same step.
                     ReadyParams(e2, ds);
                     return ObjectVariant(ListObject(e2, ds, ds.params_object, "TIBXSQLDA", ListKind::Params));
                 }));
    sql.Method("function ParamByName(const Idx: String): TIBXSQLVAR",
               H([](Call& c) { c.result = ObjectVariant(ParamByName(c.engine, DataSetOf(c), c.args[0].AsString())); }));
    sql.Method("procedure Prepare", H([](Call& c) { ReadyParams(c.engine, DataSetOf(c)); }));
    sql.Method("procedure ExecQuery", H([](Call& c) {
                   DataSetData& ds = DataSetOf(c);
                   SyncSql(c.engine, ds);
                   // An open cursor is refused before the text is looked at, so an open query
                   // whose text is blank reports "IBSQL Open", not "Empty query". Trim makes a
                   // text of spaces or line breaks alone count as empty.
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
                            // Valid indexes run from 0 to the field count less one: with three
                            // fields 0 to 2 pass, while 3 and -1 raise. The check must stay ahead
                            // of the cast to size_t below, which would turn -1 into a huge index.
                            if (i < 0 || static_cast<size_t>(i) >= ds.field_names.size())
                                RaiseIBClient("Field \"" + std::to_string(i) + "\" not found");
                            c.result = ObjectVariant(FieldObject(c.engine, ds, static_cast<size_t>(i)));
                        }),
                        true);
    sql.Property("GoToFirstRecordOnExecute", "Boolean",
                 G([](Engine& e2, const Value& v, const ClassInfo& c) { return DataSetOf(e2, v, c).go_to_first; }),
                 S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                     // Setting this only stores the flag; a cursor already open is not moved here.
                     DataSetOf(e2, v, c).go_to_first = x.AsBoolean();
                 }));
    sql.Method("function Current: TIBXSQLDA",
               H([](Call& c) { c.result = ObjectVariant(CurrentList(c.engine, DataSetOf(c))); }));
    sql.Property("SQLType", "TIBSQLTypes", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                     DataSetData& ds = DataSetOf(e2, v, c);
                     SyncSql(e2, ds);
                     // Without a prepared statement the answer is 0, not an error. Both returns
                     // are int32_t because the lambda's return type is deduced and they have to
                     // agree.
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
                         // A column that names no table, such as a computed one, is passed over
                         // and does not spoil the result: relations A, empty, A give A, while A, B
                         // return empty at the second column. If no column names a table, the
                         // result is empty too.
                         if (relation.empty()) continue;
                         if (unique.empty())
                             unique = relation;
                         else if (relation != unique)
                             return std::string();
                     }
                     return unique;
                 }));
}

}  // namespace orvix::scriptclasses
