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
#include "platform/scriptclasses/DatabaseCore.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

using script::Engine;

void RegisterDatabaseClasses(Engine& e, Session& session) {
    // The codes of the server's error that raised it; 0 for IBX's own checks and a script's raise.
    auto code = [](const char* name) {
        return [name](Engine& engine, const script::Value& v, const script::ClassInfo&, const std::string&) {
            const Variant detail = engine.ExceptionDetail(v, name);
            return detail.IsEmpty() ? Variant(int32_t(0)) : detail;
        };
    };
    e.AddClass("EIBError", "EDatabaseError")
        .Property("SQLCode", "Integer", code("SQLCode"))
        .Property("IBErrorCode", "Integer", code("IBErrorCode"));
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
    e.AddEnum("TParamType", "ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult");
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

    RegisterConnectionClasses(e, session);
    RegisterFieldClasses(e);
    RegisterFieldKindClasses(e);
    RegisterUpdateSqlClass(e);
    RegisterDataSetClasses(e, session);
    RegisterDataSourceClass(e);
    RegisterSqlClass(e, session);
}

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

}  // namespace orvix::scriptclasses
