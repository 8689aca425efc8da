// The offline page of a dashboard whose tile varies over two filters of 9 and 19 offline values
// (200 combinations) on a 10 000-row source of a fresh embedded Firebird database, beside the same
// 200 RunSourceSql runs alone in one transaction: what the builder adds to the queries themselves.
//   bench_offline [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::dashboards;

namespace {

// With the data that main inserts, each pair of GRUPA and KLASA matches 50 of the 10,000 rows,
// which fall into 3 months, so a run returns 3 rows.
const char* const kSql =
    "SELECT MIESIAC, SUM(KWOTA) AS KWOTA, COUNT(*) AS ILE FROM BENCH_OFF WHERE GRUPA = :GRUPA AND KLASA = :KLASA "
    "GROUP BY MIESIAC ORDER BY MIESIAC";

std::unique_ptr<TDashboard> Dashboard() {
    auto d = std::make_unique<TDashboard>("bench", "Benchmark");
    d->SetLog(2);
    d->AddSourceSQL("dane", kSql);
    TDashboardFilter* group = d->AddFilter(3, "GRUPA", "Grupa");
    // The default 0 is not in the list of offline values and counts as one more: 10 values here
    // and 20 for KLASA give the 200 combinations that main checks.
    group->SetDefault(Variant(0));
    group->AddOfflineValues("1,2,3,4,5,6,7,8,9");
    TDashboardFilter* klass = d->AddFilter(3, "KLASA", "Klasa");
    klass->SetDefault(Variant(0));
    klass->AddOfflineValues("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
    d->AddTile(kTileTable, "Dane", "dane", 12);
    return d;
}

void BM_OfflineHtml200(benchmark::State& state) {
    // Fetched once before the loop, so the assets are not part of the time.
    const PageAssets assets = RuntimePageAssets();
    size_t size = 0;
    for (auto _ : state) {
        // A new dashboard per iteration means that nothing a previous build left in the object can
        // be reused; setting it up is timed too.
        auto d = Dashboard();
        const std::string page = BuildOfflineHtml(*d, "", false, assets);
        size = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_OfflineHtml200)->Unit(benchmark::kMillisecond);

void BM_RunSourceSql200(benchmark::State& state) {
    for (auto _ : state) {
        BuildTransaction transaction;
        transaction.get() = IBGetTransaction(IBThreadDB_Get(), true, true);
        // The ranges 0 to 9 and 0 to 19 are the default 0 plus the offline values of each filter
        // in Dashboard(), so a change to those lists must be made here as well.
        for (int group = 0; group < 10; ++group)
            for (int klass = 0; klass < 20; ++klass) {
                SourceRun run = RunSourceSql(kSql, {{"GRUPA", std::to_string(group)}, {"KLASA", std::to_string(klass)}},
                                             transaction.get().get());
                // A failed query turns the result into an error, so its time is not mistaken for a
                // valid one.
                if (!run.error.empty()) state.SkipWithError(run.error.c_str());
                benchmark::DoNotOptimize(run.json.data());
            }
        // Ended inside the loop, so each iteration pays for a whole transaction.
        transaction.End();
    }
}
BENCHMARK(BM_RunSourceSql200)->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own is needed because the database must be filled, registered and checked before
// the benchmarks run, and unregistered after them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    orvix::testing::TempDatabase file("bench-offline");
    auto conn = file.Connect();
    orvix::testing::ExecSql(*conn,
                            "CREATE TABLE BENCH_OFF (ID INTEGER NOT NULL PRIMARY KEY, GRUPA INTEGER, KLASA INTEGER, "
                            "MIESIAC INTEGER, KWOTA NUMERIC(15,2))");
    {
        db::Transaction tr(*conn);
        tr.StartTransaction();
        db::Statement fill(*conn, tr);
        fill.SetParamCheck(false);
        // Row 123 gets GRUPA 3, KLASA 12, MIESIAC 4 and KWOTA 153.75. GRUPA follows the last digit
        // and KLASA the digits above it, so 200 rows in a row cover each pair once.
        fill.SetSQL(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10000) DO BEGIN INSERT INTO BENCH_OFF VALUES "
            "(:I, MOD(:I, 10), MOD(:I / 10, 20), MOD(:I, 12) + 1, :I * 1.25); I = I + 1; END END");
        fill.ExecQuery();
        fill.Close();
        tr.Commit();
    }
    IBThreadDB_Register(conn.get());
    // Both sides answer the same: the page holds the 200 sets the runner alone computes.
    {
        auto d = Dashboard();
        const std::string page = BuildOfflineHtml(*d, "", false, RuntimePageAssets());
        size_t sets = 0;
        // Each match is the opening of one set; the search resumes one character further on, so
        // the same match is not counted twice.
        for (size_t at = page.find("{\"p\":{"); at != std::string::npos; at = page.find("{\"p\":{", at + 1)) ++sets;
        if (sets != 200) {
            std::fprintf(stderr, "the page holds %zu sets, not 200\n", sets);
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    // Registration was given a bare pointer, so it is withdrawn while conn, which owns the
    // connection, still exists.
    IBThreadDB_Unregister();
    benchmark::Shutdown();
    return 0;
}
