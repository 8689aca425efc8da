// 1,000,000 calls of a catalogue function from a script through the function library's
// dispatcher, beside the same loop over a plain engine function of the same declaration.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/db/Database.h"
#include "printouts/ReportHelper.h"
#include "printouts/WydrukiDM.h"
#include "scripting/ScriptApi.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"

namespace {

constexpr const char* kLoop =
    "var i, s: Integer; begin s := 0; for i := 1 to 1000000 do s := s + OrvixIdOperatora; WORKER_RESULT := s; end.";

void Check(orvix::script::Engine& e, benchmark::State& state) {
    if (!e.Execute()) state.SkipWithError(e.error().message.c_str());
    if (e.GetVariable("WORKER_RESULT").AsInteger() != -1000000) state.SkipWithError("wrong sum");
}

void BM_CatalogueCalls(benchmark::State& state) {
    // The library needs an engine to bind to; these calls never reach the database.
    orvix::db::Database database;
    orvix::TParametry parametry(orvix::ParametryDefinitions());
    orvix::printouts::TWydrukiDM wydruki(database, parametry, "/tmp");
    orvix::script::Engine e;
    e.RegisterModules();
    std::unique_ptr<orvix::printouts::TReportHelper> library;
    library = orvix::printouts::TReportHelper::CreateForScript(
        e,
        [&library](orvix::script::Engine& host, const std::string& name, std::vector<orvix::Variant>& args,
                   orvix::Variant& result) { library->CallFunction(host, name, args, result); },
        wydruki);
    library->RegisterFunctions(true);
    if (!e.Compile(kLoop)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) Check(e, state);
}

void BM_PlainEngineCalls(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    e.AddFunction("function OrvixIdOperatora : Integer", [](orvix::script::Call& c) { c.result = int32_t{-1}; });
    if (!e.Compile(kLoop)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) Check(e, state);
}

BENCHMARK(BM_CatalogueCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEngineCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
