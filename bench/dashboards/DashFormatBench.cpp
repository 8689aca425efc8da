// The table reader and the money form beside their references: LoadFromJson of a 20 MB JSON table
// beside RapidJSON's DOM parse of the same text, and FormatValue of 1,000,000 money values beside
// snprintf("%.2f") of the same numbers.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dashboards/format/DashFormat.h"
#include "dashboards/format/DashTable.h"
#include "service/helpers/ConversionUtils.h"

namespace {

using namespace orvix::dashboards;

// About 20 MB: six columns of numbers, texts with escapes, dates and nulls.
const std::string& Table() {
    // The lambda runs once, on the first call, and later calls return a reference to the same
    // string, so both parsers read identical bytes.
    static const std::string text = [] {
        std::string t =
            "{\"columns\":[{\"name\":\"ID\",\"type\":\"number\"},{\"name\":\"NAZWA\",\"type\":\"text\"},"
            "{\"name\":\"DATA\",\"type\":\"date\"},{\"name\":\"KWOTA\",\"type\":\"number\"},"
            "{\"name\":\"ILOSC\",\"type\":\"number\"},{\"name\":\"UWAGI\",\"type\":\"text\"}],\"rows\":[";
        // The size is tested before each row, so the text passes 20,000,000 bytes by no more than
        // the last row and the closing brackets. Row 0 gets no comma in front.
        for (int i = 0; t.size() < 20u * 1000 * 1000; ++i) {
            if (i) t += ',';
            // Row 1 comes out as [1,"Kontrahent \"1\" sp. z o.o.","2025-11-11
            // 08:30:00",1.1,1.5,"uwaga 1"]. Months stay within 10 to 12 and days within 10 to 19,
            // so each date is valid; rows whose number divides by 4 end in null.
            t += "[" + std::to_string(i) + ",\"Kontrahent \\\"" + std::to_string(i % 977) +
                 "\\\" sp. z o.o.\",\"2025-" + std::to_string(10 + i % 3) + "-1" + std::to_string(i % 10) +
                 " 08:30:00\"," + std::to_string(i % 100000) + "." + std::to_string(i % 100) + "," +
                 std::to_string(i % 7) + ".5," + (i % 4 ? "\"uwaga " + std::to_string(i) + "\"" : std::string("null")) +
                 "]";
        }
        return t + "]}";
    }();
    return text;
}

void BM_LoadFromJson_20MB(benchmark::State& state) {
    // Builds the text before the loop; otherwise the first timed iteration would pay for it.
    Table();
    for (auto _ : state) {
        TDashTable table;
        benchmark::DoNotOptimize(table.LoadFromJson(Table()));
        benchmark::DoNotOptimize(table.RowCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Table().size()));
}
BENCHMARK(BM_LoadFromJson_20MB)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom_20MB(benchmark::State& state) {
    Table();
    for (auto _ : state) {
        // A new document per iteration keeps the allocation and release of the DOM inside the
        // timing.
        rapidjson::Document d;
        d.Parse(Table().data(), Table().size());
        benchmark::DoNotOptimize(d["rows"].Size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Table().size()));
}
BENCHMARK(BM_RapidJsonDom_20MB)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& MoneyTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        // i * 7919 reaches about 7.9 billion, which needs the 64-bit counter. The amounts are all
        // different and lie between -250000.00 and 749999.99; i = 1 gives 79.19 - 250000 =
        // -249920.81.
        for (int64_t i = 0; i < 1000000; ++i)
            v.push_back(orvix::FloatToStrDot(static_cast<double>(i * 7919 % 100000000) / 100.0 - 250000));
        return v;
    }();
    return texts;
}

void BM_FormatValueMoney_1M(benchmark::State& state) {
    const auto& texts = MoneyTexts();
    // One iteration formats the whole list, so the reported milliseconds are for a million values.
    for (auto _ : state)
        for (const std::string& t : texts) benchmark::DoNotOptimize(FormatValue(t, false, true, false, 1));
}
BENCHMARK(BM_FormatValueMoney_1M)->Unit(benchmark::kMillisecond);

// The reference reads the same texts as numbers too, as FormatValue must.
void BM_SnprintfMoney_1M(benchmark::State& state) {
    const auto& texts = MoneyTexts();
    char out[64];
    for (auto _ : state)
        for (const std::string& t : texts) {
            std::snprintf(out, sizeof out, "%.2f", orvix::StrToFloatDotDef(t, 0));
            // The std::string is made inside the timing, so the reference pays for a string per
            // value and not for the digits alone.
            benchmark::DoNotOptimize(std::string(out));
        }
}
BENCHMARK(BM_SnprintfMoney_1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
