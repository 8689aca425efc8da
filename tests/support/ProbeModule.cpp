#include "tests/support/ProbeModule.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "service/module/WorkerThread.h"

namespace orvix::testing {

namespace {

std::atomic<bool> g_release{false};
std::atomic<int> g_starts{0};

std::map<std::string, std::string> ParseOptions(const std::string& text) {
    std::map<std::string, std::string> options;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(pos, end - pos);
        size_t eq = piece.find('=');
        if (eq != std::string::npos) options[piece.substr(0, eq)] = piece.substr(eq + 1);
        pos = end + 1;
    }
    return options;
}

class TdmProbe : public TdmBase {
public:
    explicit TdmProbe(const TModuleArgs& args) : TdmBase(args), options_(ParseOptions(args.parameters)) {
        if (options_.count("connectfail")) connect_failures_ = std::stoi(options_["connectfail"]);
    }

    bool Connect() override {
        if (connect_failures_ > 0) {
            --connect_failures_;
            throw Exception("probe: connection refused");
        }
        return TdmBase::Connect();
    }

    bool SprawdzKonfiguracje() override { return options_.count("badconfig") == 0; }
    AnsiString KonfiguracjaKomunikat() override { return "probe: bad configuration"; }

    int DoWork() override {
        thWokerBase& worker = *Worker();
        worker.Start();
        ++g_starts;  // counted once the start stamp is set: tests move the clock right after
        if (options_.count("info")) worker.AddInfo(options_["info"]);
        if (options_.count("warn")) worker.AddWarning(options_["warn"]);
        if (options_.count("err")) worker.AddError(options_["err"]);
        if (options_.count("progress")) UstawPostep(std::stoi(options_["progress"]), true);
        if (options_.count("throw")) throw Exception(options_["throw"]);
        if (options_.count("deaf")) {
            while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (options_.count("block")) {
            // A statement that runs for minutes unless cancelled.
            db::Transaction tr(BazaDanych());
            tr.StartTransaction();
            db::Statement q(BazaDanych(), tr,
                            "SELECT COUNT(*) FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D");
            q.ExecQuery();
        }
        if (options_.count("loop")) {
            while (!worker.IsTerminating()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            worker.Stop();
            return worker.StopResult();
        }
        worker.Stop();
        return options_.count("result") ? std::stoi(options_["result"]) : 0;
    }

private:
    std::map<std::string, std::string> options_;
    int connect_failures_ = 0;
};

}  // namespace

void RegisterProbeModule(TaskType task_type) {
    RegisterTaskModule(task_type, [](const TModuleArgs& args) { return std::make_unique<TdmProbe>(args); });
}

void ReleaseDeafModules() { g_release = true; }

void ResetProbeState() {
    g_release = false;
    g_starts = 0;
}

int ProbeStarts() { return g_starts.load(); }

}  // namespace orvix::testing
