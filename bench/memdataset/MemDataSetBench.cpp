// The in-memory table's CSV export and import of 100 000 rows of 5 columns, to be read beside
// python3's csv module writing and reading the same rows (csv_reference.py), and LoadFromSQL of
// 100 000 rows beside isql-fb reading them to /dev/null (run with the database named in
// ORVIX_BENCH_FDB, a file with the table BENCH_ROWS that csv_reference.py --sql describes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "scripting/MemDataSet.h"

using orvix::scripting::MemDataSet;

namespace {

constexpr int kRows = 100000;

void Fill(MemDataSet& set) {
    set.table.AddField("ID", orvix::scripting::ftInteger);
    set.table.AddField("NAZWA", orvix::scripting::ftString, 60);
    set.table.AddField("MIASTO", orvix::scripting::ftString, 40);
    set.table.AddField("KOD", orvix::scripting::ftString, 10);
    set.table.AddField("OPIS", orvix::scripting::ftString, 100);
    set.table.Open();
    for (int i = 0; i < kRows; ++i) {
        set.table.Append();
        set.table.SetValue(0, orvix::Variant(i));
        set.table.SetAsString(1, "Firma handlowa nr " + std::to_string(i));
        set.table.SetAsString(2, "Miasto " + std::to_string(i % 97));
        set.table.SetAsString(3, std::to_string(10000 + i % 89999));
        set.table.SetAsString(4, "opis; z \"cudzyslowem\" " + std::to_string(i * 7));
        set.table.Post();
    }
}

const std::string& Csv() {
    static const std::string text = [] {
        MemDataSet set;
        Fill(set);
        return set.ToCSV("", false);
    }();
    return text;
}

void BM_ToCSV_100k(benchmark::State& state) {
    MemDataSet set;
    Fill(set);
    for (auto _ : state) benchmark::DoNotOptimize(set.ToCSV("", false));
}
BENCHMARK(BM_ToCSV_100k)->Unit(benchmark::kMillisecond);

void BM_FromCSV_100k(benchmark::State& state) {
    const std::string& csv = Csv();
    for (auto _ : state) {
        MemDataSet set;
        benchmark::DoNotOptimize(set.FromCSV(csv, 0, false, false));
    }
}
BENCHMARK(BM_FromCSV_100k)->Unit(benchmark::kMillisecond);

void BM_LoadFromSQL_100k(benchmark::State& state) {
    const char* database = std::getenv("ORVIX_BENCH_FDB");
    if (!database) {
        state.SkipWithError("ORVIX_BENCH_FDB is not set");
        return;
    }
    for (auto _ : state) {
        MemDataSet set;
        benchmark::DoNotOptimize(set.LoadFromDataBase(database, "select * from BENCH_ROWS", "user_name=SYSDBA", false));
    }
}
BENCHMARK(BM_LoadFromSQL_100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
