/*
 * Runs a task whose parameter text is itself a Pascal script. The constructor ties the script
 * engine to a printout engine and a library of report functions, and DoWork compiles and executes
 * the text. The script reports back through two engine variables, WORKER_RESULT and WORKER_INFO,
 * which are turned into the task's result and log entry. A line hook polls the worker during
 * execution and passes a stop request through the same result variable.
 */
#include "workers/DataModulePascalScript.h"

#include <string>

#include "platform/rtl/Exception.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/ParametryUnit.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "workers/EngineOwner.h"

namespace orvix {

TdmPascalScript::TdmPascalScript(const TModuleArgs& args) : TdmBase(args), text_(args.parameters) {
    fs_script_.SetLineHook([this](script::Engine& e, int, int) { fsScriptRunLine(e); });
    // Without parameters the printout engine and library_ stay null, and PrepareScript later
    // refuses to run.
    if (!Parametry()) return;
    wydruki_ = std::make_unique<printouts::TWydrukiDM>(BazaDanych(), *Parametry(), Config().DIR);
    wydruki_->SetConfig(&Config());
    owner_ = std::make_unique<TEngineOwner>(*this);
    wydruki_->SetOwner(owner_.get());
    wydruki_->SetClock(&Clock());
    // The callback reads library_ when a script function is called, not when the lambda is made,
    // so it can name the pointer being assigned here.
    library_ = printouts::TReportHelper::CreateForScript(
        fs_script_,
        [this](script::Engine& host, const std::string& name, std::vector<Variant>& arguments, Variant& result) {
            library_->CallFunction(host, name, arguments, result);
        },
        *wydruki_);
}

TdmPascalScript::~TdmPascalScript() {
    // The script's objects go first: what it opened on the printout engine's connection (GetTrans)
    // must not outlive it.
    fs_script_.Clear();
    // The library was built on a reference to *wydruki_, so it is released before the printout
    // engine.
    library_.reset();
    wydruki_.reset();
}

// Only empty text is rejected here; syntax errors show up when ExecuteScript compiles.
bool TdmPascalScript::SprawdzKonfiguracje() { return !text_.empty(); }

AnsiString TdmPascalScript::KonfiguracjaKomunikat() { return AnsiString("Nie wprowadzono treści skryptu"_w); }

int TdmPascalScript::DoWork() {
    Worker()->Start();
    const int result = ExecuteScript(text_);
    Worker()->Stop();
    return result;
}

// An empty optional means no stop was requested, which keeps that case apart from every result
// code.
std::optional<int> StoppedRunResult(const thWokerBase* worker) {
    if (!worker || !worker->IsTerminating()) return std::nullopt;
    return worker->StopResult();
}

void ScriptStopCheck(thWokerBase* worker, script::Engine& engine) {
    const std::optional<int> stopped = StoppedRunResult(worker);
    if (!stopped) return;
    engine.Stop();
    // Written over whatever the script had stored: a time limit gives 3, any other stop 4,
    // matching the cases in ExecuteScript.
    engine.SetVariable("WORKER_RESULT", int32_t{*stopped == kResultTimeLimit ? 3 : 4});
}

void TdmPascalScript::fsScriptRunLine(script::Engine& engine) { ScriptStopCheck(Worker(), engine); }

void TdmPascalScript::PrepareScript() {
    if (!library_) throw Exception(std::string("TdmPascalScript: brak silnika wydruków"_w));
    // Clearing comes first because everything registered below has to be in the engine when
    // Compile runs.
    fs_script_.Clear();
    fs_script_.RegisterModules();
    // The script's own TIBDatabase reaches this task's database with its login by default.
    const db::Database& database = BazaDanych();
    scriptclasses::SetDatabaseHost(fs_script_,
                                   {database.DatabaseName(), database.Params().user_name, database.Params().password,
                                    database.Params().sql_role_name, database.SqlDialect()});
    library_->RegisterFunctions(true);
    fs_script_.SetVariable("WYDRUK_WORKER", int32_t{1});
}

int TdmPascalScript::ExecuteScript(const AnsiString& script) {
    thWokerBase& worker = *Worker();
    PrepareScript();
    if (!fs_script_.Compile(script)) {
        const script::ErrorInfo& error = fs_script_.error();
        // The position follows the message as line:column, for example "[12:5]".
        worker.AddError(error.message + " [" + std::to_string(error.line) + ":" + std::to_string(error.column) + "]");
        return kResultError;
    }
    try {
        // A run flagged as stopped is no failure: it falls through to the variables, where the
        // hook left 3 or 4. Another error raised while the worker is terminating counts as the
        // stop, not as a script error.
        if (!fs_script_.Execute() && !fs_script_.error().stopped) {
            if (const std::optional<int> stopped = StoppedRunResult(&worker)) {
                Debug("ExecuteScript: ended by the stop: " + fs_script_.error().message);
                return *stopped;
            }
            worker.AddError(fs_script_.error().message);
            return kResultError;
        }
        const int worker_result = fs_script_.GetVariable("WORKER_RESULT").AsInteger();
        const AnsiString info = VarToStr(fs_script_.GetVariable("WORKER_INFO"));
        // Values outside the listed cases, such as 2, end as an error with WORKER_INFO as its
        // text; 3 and 4 leave that text unreported.
        switch (worker_result) {
            case 0:
                worker.AddInfo(info);
                return kResultSuccess;
            case 1:
                worker.AddWarning(info);
                return kResultWarning;
            case 3:
                return kResultTimeLimit;
            case 4:
                return kResultStopped;
            default:
                worker.AddError(info);
                return kResultError;
        }
    } catch (const Exception& e) {
        worker.AddError(e.Message());
        return kResultError;
    }
}

void RegisterDataModulePascalScript() {
    RegisterTaskModule(kTypSkryptPascal,
                       [](const TModuleArgs& args) { return std::make_unique<TdmPascalScript>(args); });
}

}  // namespace orvix
