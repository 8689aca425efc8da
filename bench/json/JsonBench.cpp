// Reading and writing a 5 MB JSON document: our reader and writer beside RapidJSON's DOM and
// nlohmann-json. Run: build/bench/json/json_bench
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../FirstCall.h"
#include "json/uLkJSON.h"

namespace {

// Records of the kind the AI client exchanges: names with Polish letters, numbers, nested
// objects and lists; about 5 MB in all.
const std::string& Document() {
    static const std::string doc = [] {
        std::string s = "[";
        s.reserve(5 * 1024 * 1024 + 4096);
        for (int i = 0; s.size() < 5 * 1024 * 1024; ++i) {
            if (i > 0) s += ",";
            s += "{\"id\":" + std::to_string(i) + ",\"name\":\"Klient nr " + std::to_string(i) +
                 " zażółć gęślą jaźń\",\"active\":" + (i % 3 ? "true" : "false") +
                 ",\"score\":" + std::to_string(i * 0.37) + ",\"balance\":-" + std::to_string(i % 1000) +
                 ".25,\"tags\":[\"vip\",\"b2b\",\"region-" + std::to_string(i % 16) +
                 "\"],\"address\":{\"city\":\"Łódź\",\"zip\":\"90-" + std::to_string(100 + i % 900) +
                 "\",\"street\":\"ul. Piotrkowska \\\"" + std::to_string(i % 300) +
                 "\\\"\"},\"note\":null,\"text\":\"Linia pierwsza\\nlinia druga\\t/ koniec\"}";
        }
        return s + "]";
    }();
    return doc;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Document().size()));
}

void BM_Parse_Orvix(benchmark::State& state) {
    for (auto _ : state) {
        auto v = orvix::TlkJSON::ParseJsonUtf8(Document());
        benchmark::DoNotOptimize(v.get());
    }
    SetBytes(state);
}

void BM_Parse_RapidJSON(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(Document().c_str(), Document().size());
        benchmark::DoNotOptimize(d.IsArray());
    }
    SetBytes(state);
}

void BM_Parse_Nlohmann(benchmark::State& state) {
    for (auto _ : state) {
        auto j = nlohmann::json::parse(Document());
        benchmark::DoNotOptimize(j.size());
    }
    SetBytes(state);
}

void BM_Write_Orvix(benchmark::State& state) {
    auto v = orvix::TlkJSON::ParseJsonUtf8(Document());
    for (auto _ : state) {
        std::string out = orvix::TlkJSON::AsString(v.get());
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

void BM_Write_RapidJSON(benchmark::State& state) {
    rapidjson::Document d;
    d.Parse(Document().c_str(), Document().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetBytes(state);
}

void BM_Write_Nlohmann(benchmark::State& state) {
    auto j = nlohmann::json::parse(Document());
    for (auto _ : state) {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}

BENCHMARK(BM_Parse_Orvix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Orvix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);

// --first=ours|reference: the first write of a fresh process, timed alone (bench/pairs.py); the
// document is read before the clock starts.
[[gnu::noinline]] size_t FirstWriteOrvix(const orvix::TlkJSONbase* v) { return orvix::TlkJSON::AsString(v).size(); }

[[gnu::noinline]] size_t FirstWriteRapidJSON(const rapidjson::Document& d) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    return buffer.GetSize();
}

int RunFirst(std::string_view side) {
    size_t size = 0;
    if (side == "ours") {
        auto v = orvix::TlkJSON::ParseJsonUtf8(Document());
        size = orvix::bench::TimeFirstCall([&] { return FirstWriteOrvix(v.get()); });
    } else {
        rapidjson::Document d;
        d.Parse(Document().c_str(), Document().size());
        size = orvix::bench::TimeFirstCall([&] { return FirstWriteRapidJSON(d); });
    }
    std::printf("bytes %zu\n", size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--first=", 8) == 0) return RunFirst(argv[1] + 8);
    Document();  // built once, outside the timings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
