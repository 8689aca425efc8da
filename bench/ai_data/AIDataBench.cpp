// The compiler on the worked examples (a contractor query with a city filter and a sort, and the
// same view with a NOT EXISTS relation to invoice items) against Firebird preparing the SQL it
// produces, on a copy of the seeded test database.
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/data/AIDataQuery.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/ai/data/TestViews.h"

namespace {

using namespace orvix;

const char* const kExamples[] = {
    R"({"columns":["PELNANAZWA","MIASTO"],"filters":[{"column":"MIASTO","op":"contains","values":["kraków"]}],
        "sort":[{"column":"PELNANAZWA","direction":"desc"}],"limit":20})",
    R"({"columns":["PELNANAZWA"],"filters":[{"column":"ID","op":"notexists","view":"fakdetail","on":"IDKONTRAHENTA",
        "filters":[{"column":"IDTOWARU","op":"in","values":["123"]}]}]})"};

// One example read the way a data tool reads it.
struct Query {
    std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
    std::vector<TAIDataAggItem> aggregates;
    std::vector<TAIDataHavingItem> having;
    std::vector<TAIDataSortItem> sort;
    TStringList columns;
    int limit = 0;
};

struct Fixture {
    TAIDataViewRegistry registry;
    orvix::testing::TestContext context{101, {"f30", "f31", "f59", "k27"}, {"102"}, {"501", "502"}};
    Query queries[2];
    Fixture() {
        orvix::testing::RegisterTestViews(registry);
        for (int i = 0; i < 2; ++i) {
            auto args = TlkJSON::ParseJsonUtf8(kExamples[i]);
            AnsiString error;
            Query& q = queries[i];
            AIDataReadFilters(args.get(), q.filters, error);
            AIDataReadAggregates(args.get(), q.aggregates, error);
            AIDataReadHaving(args.get(), q.having, error);
            AIDataReadSort(args.get(), q.sort, error);
            auto* list = static_cast<TlkJSONobject*>(args.get())->FieldByName(u"columns");
            for (int c = 0; c < list->Count(); ++c) q.columns.Add(VarToStr(list->Child(c)->Value()));
            q.limit = i == 0 ? 20 : 0;
        }
    }
    std::unique_ptr<TAIDataCompiledQuery> Compile(int example) {
        Query& q = queries[example];
        AnsiString error;
        return registry.FindView("kontrahenci")
            ->CompileQuery(q.columns, q.filters, q.sort, q.limit, 0, context, error, "", q.aggregates, q.having, "");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_Compile(benchmark::State& state) {
    Fixture& fixture = Shared();
    int example = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(fixture.Compile(example));
}
BENCHMARK(BM_Compile)->Arg(0)->Arg(1);

void BM_FirebirdPrepare(benchmark::State& state) {
    Fixture& fixture = Shared();
    int example = static_cast<int>(state.range(0));
    std::string sql = fixture.Compile(example)->sql;
    orvix::testing::SeededDatabase file;
    auto database = file.Connect();
    db::Transaction transaction(*database, db::Transaction::ReadCommitted(true));
    transaction.StartTransaction();
    for (auto _ : state) {
        db::Statement statement(*database, transaction, sql);
        statement.Prepare();
        benchmark::DoNotOptimize(statement.Prepared());
    }
    transaction.Commit();
}
BENCHMARK(BM_FirebirdPrepare)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
