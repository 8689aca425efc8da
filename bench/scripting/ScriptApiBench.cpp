// 1,000,000 reads of P['x'] on a TParamsClass (the script API's class dispatch: argument
// conversion, the object check, the list's lookup) beside as many calls of a plain engine function
// that answers a Variant at once.
#include <benchmark/benchmark.h>

#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"

namespace {

void Run(orvix::script::Engine& e, const char* text, benchmark::State& state) {
    if (!e.Compile(text)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) {
        if (!e.Execute()) state.SkipWithError(e.error().message.c_str());
        if (e.GetVariable("WORKER_RESULT").AsInteger() != 1000000) state.SkipWithError("wrong sum");
    }
}

void BM_ParamsDefaultProperty(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    Run(e,
        "var P: TParamsClass; i, s: Integer; begin P := TParamsClass.Create; P['x'] := 1; s := 0;"
        " for i := 1 to 1000000 do s := s + P['x']; P.Free; WORKER_RESULT := s; end.",
        state);
}

void BM_PlainEngineFunction(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    const orvix::Variant one{int32_t{1}};
    e.AddFunction("function Jeden(const aName : String) : Variant", [&one](orvix::script::Call& c) { c.result = one; });
    Run(e, "var i, s: Integer; begin s := 0; for i := 1 to 1000000 do s := s + Jeden('x'); WORKER_RESULT := s; end.",
        state);
}

BENCHMARK(BM_ParamsDefaultProperty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEngineFunction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
