// The e-mail page of a 20-tile dashboard (5 KPI cards, 5 charts as HTML bars, 5 tables, 5 lists, each
// on its own SQL source of 40 rows) beside the same 20 SQL statements run alone through the source
// runner in one read-only transaction: what the page adds to its data is the ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dashboards/mail/DashboardMail.h"
#include "dashboards/model/DashboardDefU.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

namespace {

using namespace orvix;
using namespace orvix::dashboards;

// Shared by both benchmarks, which must run the same number of statements for their ratio to mean
// anything.
constexpr int kTiles = 20;

// Selects the 40 rows with ID from n + 1 to n + 40. The callers pass i * 40, so the windows do not
// overlap and the last one, 761 to 800, still lies within the 1000 rows of the table.
std::string SourceSql(int n) {
    return "SELECT ID, NAZWA, KWOTA, ILOSC FROM BENCH_MAIL WHERE ID > " + std::to_string(n) +
           " AND ID <= " + std::to_string(n + 40) + " ORDER BY ID";
}

// conn is declared after file and so is destroyed before it: the connection goes first, then the
// temporary database.
struct Database {
    orvix::testing::TempDatabase file{"bench-mail"};
    std::unique_ptr<db::Database> conn;
    Database() {
        conn = file.Connect();
        orvix::testing::ExecSql(*conn,
                                "CREATE TABLE BENCH_MAIL (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40), "
                                "KWOTA NUMERIC(15,2), ILOSC INTEGER)");
        db::Transaction tr(*conn);
        tr.StartTransaction();
        db::Statement fill(*conn, tr);
        fill.SetParamCheck(false);
        fill.SetSQL(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1000) DO BEGIN INSERT INTO BENCH_MAIL "
            "VALUES (:I, 'Kontrahent <' || :I || '>', :I * 1.25, MOD(:I, 7)); I = I + 1; END END");
        fill.ExecQuery();
        fill.Close();
        // The rows must be committed before the benchmarks read them in transactions of their own.
        tr.Commit();
        IBThreadDB_Register(conn.get());
    }
};

// The first call creates and fills the database; both benchmarks then share it, whichever of them
// runs first.
Database& Db() {
    static Database db;
    return db;
}

std::unique_ptr<TDashboard> TwentyTiles() {
    auto d = std::make_unique<TDashboard>("bench", "Pulpit e-mail");
    d->now = 46099.4375;
    for (int i = 0; i < kTiles; ++i) {
        const std::string key = "s" + std::to_string(i);
        // Each tile finds its data by this key, s0 to s19, so no two tiles share a query result.
        d->AddSourceSQL(key, SourceSql(i * 40));
        TDashboardSection* section = d->AddSection("Sekcja " + std::to_string(i / 4));
        section->SetMail(true);
        // The remainder picks the kind, five tiles of each. The static_casts below check nothing
        // at run time, so the kind passed to AddTile and the type in the cast must be changed
        // together.
        switch (i % 4) {
            case 0: {
                auto* kpi = section->AddKpi("KPI " + key, key, 3, {}, {});
                kpi->SetValue("KWOTA", "ILOSC");
                break;
            }
            case 1: {
                auto* chart = static_cast<TDashboardChart*>(section->AddTile(kTileChart, "Wykres", key, 6));
                chart->category = "NAZWA";
                chart->AddSeries("KWOTA", "Kwota");
                break;
            }
            case 2:
                section->AddTile(kTileTable, "Tabela", key, 12);
                break;
            default: {
                auto* list = static_cast<TDashboardList*>(section->AddTile(kTileList, "Lista", key, 6));
                list->label_column = "NAZWA";
                list->AddField("KWOTA", 1);
                break;
            }
        }
    }
    return d;
}

void BM_MailHtml20Tiles(benchmark::State& state) {
    // Called for its side effect: the database is filled and its connection registered before the
    // timing starts.
    Db();
    // The dashboard is built once and reused, so the loop times BuildMailHtml without the cost of
    // setting up the definition.
    auto d = TwentyTiles();
    std::string page, images;
    for (auto _ : state) {
        BuildMailHtml(*d, {}, kMailImageData, page, images, "b_", "/nonexistent/");
        benchmark::DoNotOptimize(page.size());
    }
    state.counters["bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_MailHtml20Tiles)->Unit(benchmark::kMillisecond);

void BM_MailSqlAlone(benchmark::State& state) {
    Database& db = Db();
    size_t bytes = 0;
    for (auto _ : state) {
        // One transaction serves all 20 statements of an iteration; its start and commit are part
        // of the time.
        auto tr = IBGetTransaction(db.conn.get(), true, true);
        for (int i = 0; i < kTiles; ++i) {
            SourceRun run = RunSourceSql(SourceSql(i * 40), {}, tr.get());
            // The sum grows over all iterations and is used only to keep the results alive for the
            // optimizer.
            bytes += run.json.size();
        }
        tr->Commit();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_MailSqlAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
