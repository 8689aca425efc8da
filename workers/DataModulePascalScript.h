// TdmPascalScript: the task module of type 7 ("Skrypt Pascal"). It compiles the task's text as a
// script, runs it with the whole script API and the function library, and turns the script's
// WORKER_RESULT and WORKER_INFO into the task's result and texts.
#pragma once

#include <memory>
#include <optional>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "service/module/BaseUnit.h"

namespace orvix {

class TEngineOwner;

namespace printouts {
class TWydrukiDM;
class TReportHelper;
}  // namespace printouts

class TdmPascalScript : public TdmBase {
public:
    explicit TdmPascalScript(const TModuleArgs& args);
    ~TdmPascalScript() override;

    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;
    int ExecuteScript(const AnsiString& script) override;

    // The engine as each run gets it before compiling: cleared, with a fresh script API, the
    // function library and WYDRUK_WORKER = 1. orvix-script's database form prepares it here too.
    void PrepareScript();
    script::Engine& Script() { return fs_script_; }

private:
    // Before each script line: ends the script once the worker is asked to stop.
    void fsScriptRunLine(script::Engine& engine);

    AnsiString text_;
    script::Engine fs_script_;
    std::unique_ptr<TEngineOwner> owner_;
    std::unique_ptr<printouts::TWydrukiDM> wydruki_;
    std::unique_ptr<printouts::TReportHelper> library_;
};

void RegisterDataModulePascalScript();

// The per-line stop check of the script and tool tasks: once the worker is asked to stop, ends
// the script and sets its WORKER_RESULT to 3 (past the time limit) or 4 (a stop request).
void ScriptStopCheck(thWokerBase* worker, script::Engine& engine);

// The result of a script or tool run that failed after its worker was asked to stop: the stop
// (2, or 4 past the time limit), as a script ended at its next line gets. The stop cancels what
// the script's own connections run, and the error of that call may end the script before a line
// of it sees the stop. Empty while the worker is not asked to stop: the failure is the run's own.
std::optional<int> StoppedRunResult(const thWokerBase* worker);

}  // namespace orvix
