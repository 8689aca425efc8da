#include "workers/DataModuleSQL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "platform/service/EventLog.h"
#include "service/config/ParametryUnit.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "workers/DataModuleSQLStats.h"

namespace orvix {

namespace {

// The silent abort of the stop check; its text decides the result.
class EScriptAbort : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EAbort"; }
};

constexpr std::string_view kTerminated = "TERMINATED";
constexpr std::string_view kTimeoutTerminated = "TIMEOUTTERMINATED";

}  // namespace

TdmSQL::TdmSQL(const TModuleArgs& args)
    : TdmBase(args), script_(args.parameters), transaction_(BazaDanych(), db::Transaction::ReadCommitted(false)) {}

TdmSQL::~TdmSQL() = default;

bool TdmSQL::SprawdzKonfiguracje() { return !script_.empty(); }

AnsiString TdmSQL::KonfiguracjaKomunikat() { return "Nie wprowadzono zapytania SQL"; }

int TdmSQL::DoWork() {
    Worker()->Start();
    const int result = ExecuteScript(script_);
    Worker()->Stop();
    return result;
}

int TdmSQL::ExecuteScript(const AnsiString& script) {
    thWokerBase& worker = *Worker();
    TStats stats(BazaDanych(), Tables());
    try {
        const bool single_statement =
            Parametry() != nullptr &&
            Parametry()->GetValueDef("C_KNF_ORVIX_SRV_SQLSCRIPT_MODE", Variant(false)).AsBoolean();
        StartTransaction(transaction_, 1);
        stats.Snapshot();
        const uint64_t started = Clock().TickCount();
        auto stop_check = [&worker] {
            if (!worker.IsTerminating()) return;
            throw EScriptAbort(std::string(worker.StopResult() == kResultTimeLimit ? kTimeoutTerminated : kTerminated));
        };
        if (single_statement) {
            // One statement; several only inside EXECUTE BLOCK. ":" is not a parameter here.
            db::Statement statement(BazaDanych(), transaction_);
            statement.SetParamCheck(false);
            statement.SetSQL(script);
            statement.ExecQuery();
            statement.Close();
        } else {
            db::ScriptRunner runner(BazaDanych(), transaction_);
            runner.on_statement = [stop_check](const db::ScriptStatement&, int) { stop_check(); };
            // Returning false stops the runner at the failing statement; what ran before it is
            // committed below. A statement cancelled by a forced stop fails too: that run is
            // stopped and rolled back, never committed half-done.
            runner.on_error = [&worker, stop_check](const db::ScriptError& error) {
                stop_check();
                worker.AddError(std::string("Błąd: "_w) + error.message);
                return false;
            };
            runner.Execute(script);
        }
        // A stop that came while the last statement ran ends the run as one between statements
        // does: stopped and rolled back.
        stop_check();
        CommitTransaction(transaction_);
        stats.Accumulate();
        if (!worker.Errors().empty()) return kResultError;
        const uint64_t elapsed = Clock().TickCount() - started;
        worker.AddInfo("Czas wykonania skryptu: " + std::to_string(elapsed) + " ms\r\n");
        worker.AddInfo(stats.Report());
        return kResultSuccess;
    } catch (const std::exception& e) {
        try {
            RollbackTransaction(transaction_);
        } catch (const std::exception&) {
            // A lost connection takes its transaction with it; the first error is the one to report.
            LogSwallowed("TdmSQL rollback");
        }
        const std::string_view message = e.what();
        if (message == kTerminated) return kResultStopped;
        if (message == kTimeoutTerminated) return kResultTimeLimit;
        // The single statement cancelled by the stop: the run is stopped, as between statements.
        if (worker.IsTerminating()) return worker.StopResult();
        worker.AddError(AnsiString(message));
        return kResultError;
    }
}

void RegisterDataModuleSQL() {
    RegisterTaskModule(kTypZapytanieSQL, [](const TModuleArgs& args) { return std::make_unique<TdmSQL>(args); });
}

}  // namespace orvix
