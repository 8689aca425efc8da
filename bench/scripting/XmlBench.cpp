// TJvSimpleXml.LoadFromFile of a 20 MB document from a script (the file read into pugixml's own
// buffer and parsed in place, the element handles of the previous load dropped) beside pugixml's
// load_file of the same file (goal: at most 1.5 times as long).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>

#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"

namespace {

// About 20 MB of records with attributes, Polish text and nesting, written once per process.
const std::string& BenchFile() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("orvix-xml-bench-" + std::to_string(::getpid()) + ".xml"))
                .string();
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dane>\n";
        std::size_t size = 0;
        for (int i = 0; size < 20u * 1024 * 1024; ++i) {
            const std::string row = "  <rekord id=\"" + std::to_string(i) +
                                    "\" typ=\"faktura\"><nazwa>Zażółć gęślą jaźń " + std::to_string(i) +
                                    "</nazwa><kwota waluta=\"PLN\">" + std::to_string(i * 7 % 10000) +
                                    ".50</kwota><opis>Pozycja &amp; opis</opis></rekord>\n";
            out << row;
            size += row.size();
        }
        out << "</dane>\n";
        return file;
    }();
    return path;
}

void BM_ScriptLoadFromFile(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    const std::string text = "var x: TJvSimpleXml; begin x := TJvSimpleXml.Create(nil); x.LoadFromFile('" +
                             BenchFile() + "'); WORKER_RESULT := x.Root.Items.Count; x.Free; end.";
    if (!e.Compile(text)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) {
        if (!e.Execute()) state.SkipWithError(e.error().message.c_str());
        if (e.GetVariable("WORKER_RESULT").AsInteger() < 100000) state.SkipWithError("too few records");
    }
}

void BM_PugixmlLoadFile(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(BenchFile().c_str())) state.SkipWithError("not parsed");
        const auto children = doc.document_element().children();
        benchmark::DoNotOptimize(std::distance(children.begin(), children.end()));
    }
}

BENCHMARK(BM_ScriptLoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlLoadFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(BenchFile());
    return 0;
}
