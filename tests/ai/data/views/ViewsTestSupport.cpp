#include "tests/ai/data/views/ViewsTestSupport.h"

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataExec.h"
#include "ai/data/AIDataQuery.h"
#include "ai/data/AIDataViewHelpers.h"
#include "json/uLkJSON.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {

std::unique_ptr<TAIDataViewRegistry> FreshCatalogue() {
    auto registry = std::make_unique<TAIDataViewRegistry>();
    registry->SetGlobalPrepareProc(AIDataPrepareNames);
    TAIDataCatalogueState state;
    EnsureViewsRegistered(*registry, AIDataViewUnits(), state);
    return registry;
}

void ViewsSuite::SetUpTestSuite() {
    SeededSuite::SetUpTestSuite();
    // The seed's operators hold few view rights; here A, B and C may open every view of these
    // units (so their row rules decide), A alone also holds the column rights of money and cost.
    auto database = SeededSuite::SuiteFile().Connect();
    const std::string views = "k24,m8,ks0,f11,f12,f8,z33,z34,";
    ExecSql(*database, "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || '" + views +
                           "k20,f25,f58,z24,' WHERE ID = 101");
    ExecSql(*database,
            "UPDATE OPERATOR SET PRAWADOSTEPU = COALESCE(PRAWADOSTEPU, '') || '" + views + "' WHERE ID IN (102, 103)");
    // Warehouses (dictionary rows) for the stock and the documents.
    for (const char* row :
         {"(1, 'MAGAZYN GŁÓWNY')", "(2, 'MAGAZYN DRUGI')", "(3, 'MAGAZYN TRZECI')", "(7, 'MAGAZYN SIÓDMY')"})
        ExecSql(*database, Utf8ToWin1250(std::string("INSERT INTO SLOWNIK (ID, NAZWA) VALUES ") + row));
}

void ViewsSuite::SetUp() {
    SeededSuite::SetUp();
    catalogue = FreshCatalogue();
}

std::vector<std::string> ViewsSuite::Query(const std::string& code, const IKontekstOperatora& context,
                                           const std::string& json) {
    TAIDataView* view = catalogue->FindView(code);
    if (view == nullptr) return {"error: no view " + code};
    if (!view->IsAccessible(&context)) return {"error: no access"};
    std::unique_ptr<TlkJSONbase> tree = TlkJSON::ParseJsonUtf8(json);
    if (!tree || tree->SelfType() != jsObject) return {"error: bad test JSON"};
    auto* args = static_cast<const TlkJSONobject*>(tree.get());
    TStringList columns;
    if (auto* list = args->FieldByName(u"columns"); list != nullptr && list->SelfType() == jsList)
        for (int i = 0; i < list->Count(); ++i)
            columns.Add(WideToWin1250(static_cast<const TlkJSONstring*>(list->Child(i))->Value()));
    std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
    std::vector<TAIDataAggItem> aggregates;
    std::vector<TAIDataHavingItem> having;
    std::vector<TAIDataSortItem> sort;
    AnsiString error;
    if (!AIDataReadFilters(args, filters, error) || !AIDataReadAggregates(args, aggregates, error) ||
        !AIDataReadHaving(args, having, error) || !AIDataReadSort(args, sort, error))
        return {"error: " + Win1250ToUtf8(error)};
    int limit = 1000;
    if (auto* value = args->FieldByName(u"limit"); value != nullptr)
        limit = static_cast<int>(value->Value().AsDouble());
    auto compiled = view->CompileQuery(columns, filters, sort, limit, 0, context, error, "", aggregates, having, "");
    if (!compiled) return {"error: " + Win1250ToUtf8(error)};
    std::vector<TStringList> rows;
    if (!AIDataExecQuery(*compiled, rows, error)) return {"error: " + Win1250ToUtf8(error)};
    std::vector<std::string> out;
    for (const TStringList& row : rows) {
        std::string text;
        for (int i = 0; i < row.Count(); ++i) {
            if (i > 0) text += "; ";
            text += Win1250ToUtf8(row[i]);
        }
        out.push_back(text);
    }
    return out;
}

std::string ViewsSuite::QueryLine(const std::string& view, const IKontekstOperatora& context, const std::string& json) {
    std::string line;
    for (const std::string& row : Query(view, context, json)) line += (line.empty() ? "" : " ") + row;
    return line;
}

void ViewsSuite::ExpectRowRules(const std::vector<RowRuleCase>& cases) {
    for (const RowRuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " as " + std::to_string(c.op));
        EXPECT_EQ(c.ids, Visible(c.view, *Operator(c.op)));
    }
}

std::string ViewsSuite::Visible(const std::string& code, const IKontekstOperatora& context, const std::string& id_key) {
    std::vector<std::string> rows =
        Query(code, context, "{\"columns\":[\"" + id_key + "\"],\"sort\":[{\"column\":\"" + id_key + "\"}]}");
    if (rows.size() == 1 && rows[0] == "error: no access") return "no access";
    std::string ids;
    for (const std::string& row : rows) {
        if (!ids.empty()) ids += ",";
        ids += row.starts_with(id_key + "=") ? row.substr(id_key.size() + 1) : row;
    }
    return ids;
}

void ViewsSuite::Exec(const std::string& sql) { ExecSql(DB(), Utf8ToWin1250(sql)); }

std::string ViewsSuite::DatabaseToday() {
    db::Transaction transaction(DB(), db::Transaction::ReadCommitted(true));
    transaction.StartTransaction();
    db::Statement statement(
        DB(), transaction,
        "SELECT SUBSTRING(CAST(CAST('TODAY' AS TIMESTAMP) AS VARCHAR(30)) FROM 1 FOR 10) FROM RDB$DATABASE");
    statement.ExecQuery();
    std::string today = statement.Fields(0).AsString();
    transaction.Commit();
    return today;
}

}  // namespace orvix::testing
