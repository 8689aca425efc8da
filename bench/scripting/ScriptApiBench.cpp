// 1,000,000 reads of P['x'] on a TParamsClass (the script API's class dispatch: argument
// conversion, the object check, the list's lookup) beside as many calls of a plain engine function
// that answers a Variant at once; and 100,000 GetInt by name on a parsed 10,000-pair JSON object
// beside as many calls of a plain engine function.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "json/uLkJSON.h"
#include "platform/rtl/CodePage.h"
#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"

namespace {

void Run(orvix::script::Engine& e, const char* text, benchmark::State& state, int32_t sum = 1000000) {
    if (!e.Compile(text)) state.SkipWithError(e.error().message.c_str());
    for (auto _ : state) {
        if (!e.Execute()) state.SkipWithError(e.error().message.c_str());
        if (e.GetVariable("WORKER_RESULT").AsInteger() != sum) state.SkipWithError("wrong sum");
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

// The object {"k0":1, ..., "k9999":1}, parsed once and handed to the script as the library's
// parsing functions hand theirs: the script object owns the tree.
void AddParsedObject(orvix::script::Engine& e) {
    std::string text = "{";
    for (int i = 0; i < 10000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    text += "}";
    orvix::AnsiString error;
    std::shared_ptr<orvix::TlkJSONbase> parsed(orvix::TlkJSON::ParseJson(text, orvix::kCodePageWin1250, error));
    const orvix::script::ClassInfo* cls = e.FindClass("TlkJSONobject");
    e.AddObjectVariable("O", "TlkJSONobject", e.NewObject(*cls, std::move(parsed)));
}

void BM_JsonGetIntByName(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    AddParsedObject(e);
    Run(e,
        "var i, s: Integer; begin s := 0; for i := 1 to 100000 do s := s + O.GetInt('k5000'); WORKER_RESULT := s; end.",
        state, 100000);
}

void BM_JsonPlainEngineFunction(benchmark::State& state) {
    orvix::script::Engine e;
    e.RegisterModules();
    AddParsedObject(e);
    const orvix::Variant one{int32_t{1}};
    e.AddFunction("function Jeden(const aName : String) : Integer", [&one](orvix::script::Call& c) { c.result = one; });
    Run(e, "var i, s: Integer; begin s := 0; for i := 1 to 100000 do s := s + Jeden('k5000'); WORKER_RESULT := s; end.",
        state, 100000);
}

BENCHMARK(BM_ParamsDefaultProperty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEngineFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonGetIntByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonPlainEngineFunction)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
