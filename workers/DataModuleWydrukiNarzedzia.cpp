#include "workers/DataModuleWydrukiNarzedzia.h"

#include <optional>
#include <string>

#include "platform/messages/Messages.h"
#include "platform/rtl/Exception.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryUnit.h"
#include "service/module/TaskTypes.h"
#include "service/module/WorkerThread.h"
#include "workers/DataModulePascalScript.h"
#include "workers/EngineOwner.h"

namespace orvix {

namespace {

// The thread's entry in the per-thread database registry, removed however the run ends.
class ThreadDatabaseRegistration {
public:
    explicit ThreadDatabaseRegistration(db::Database& database) { IBThreadDB_Register(&database); }
    ~ThreadDatabaseRegistration() { IBThreadDB_Unregister(); }
    ThreadDatabaseRegistration(const ThreadDatabaseRegistration&) = delete;
    ThreadDatabaseRegistration& operator=(const ThreadDatabaseRegistration&) = delete;
};

}  // namespace

// No COM here: the outside PDF programs are reached through the engine's own adapters.
TdmWydrukiNarzedziowe::TdmWydrukiNarzedziowe(const TModuleArgs& args) : TdmBase(args), id_wydruku_(args.options) {
    if (!Parametry()) return;
    wydruki_ = std::make_unique<printouts::TWydrukiDM>(BazaDanych(), *Parametry(), Config().DIR);
    wydruki_->SetConfig(&Config());
    owner_ = std::make_unique<TEngineOwner>(*this);
    wydruki_->SetOwner(owner_.get());
    wydruki_->SetClock(&Clock());
    library_ = printouts::TReportHelper::Create(*wydruki_, true);
    wydruki_->Report().Engine().SetLineHook([this](script::Engine& e, int, int) { ScriptStopCheck(Worker(), e); });
}

TdmWydrukiNarzedziowe::~TdmWydrukiNarzedziowe() {
    library_.reset();
    wydruki_.reset();
}

bool TdmWydrukiNarzedziowe::SprawdzKonfiguracje() { return id_wydruku_ > 0; }

AnsiString TdmWydrukiNarzedziowe::KonfiguracjaKomunikat() { return AnsiString("Nie wybrano narzędzia."_w); }

AnsiString TdmWydrukiNarzedziowe::DebugFileName() const {
    return "debug_Narzedzia_" + std::to_string(Worker() ? Worker()->ThreadIdNumber() : CurrentThreadId()) + ".log";
}

// Only the cached id: the scheduler thread calls this while the worker may be running a statement
// on the same connection, so it must never start one of its own.
int64_t TdmWydrukiNarzedziowe::GetConnectionId() { return wydruki_ ? wydruki_->CachedConnectionId() : -1; }

int TdmWydrukiNarzedziowe::DoWork() {
    Worker()->Start();
    Debug("TdmWydrukiNarzedziowe.DoWork 1 " + Worker()->Name());
    const int result = UruchomWydruk();
    Debug("TdmWydrukiNarzedziowe.DoWork 2");
    Worker()->Stop();
    Debug("TdmWydrukiNarzedziowe.DoWork 3");
    return result;
}

int TdmWydrukiNarzedziowe::UruchomWydruk() {
    thWokerBase& worker = *Worker();
    int result = kResultError;
    Debug("UruchomWydruk 1");
    try {
        if (!wydruki_) throw Exception(std::string("TdmWydrukiNarzedziowe: brak silnika wydruków"_w));
        ThreadDatabaseRegistration registration(BazaDanych());
        struct Last {
            TdmWydrukiNarzedziowe& module;
            ~Last() { module.Debug("UruchomWydruk 5"); }
        } last{*this};
        Debug("UruchomWydruk 2");
        wydruki_->GetConnectionId();  // read here, on the worker thread, for the kill path
        printouts::PrintRequest request;
        request.id_wydruku = id_wydruku_;
        request.mode = 3;
        request.id_rekordu = -1;
        request.host = -1;
        request.subtype = -1;
        request.task_id = worker.IdZadania();
        wydruki_->PrintExecute(request);  // false (a terminated tool) still ends by WORKER_RESULT
        Debug("UruchomWydruk 3");
        const int worker_result = wydruki_->ScriptVariable("WORKER_RESULT").AsInteger();
        const AnsiString info = VarToStr(wydruki_->ScriptVariable("WORKER_INFO"));
        switch (worker_result) {
            case 0:
                worker.AddInfo(info);
                result = kResultSuccess;
                break;
            case 1:
                worker.AddWarning(info);
                result = kResultWarning;
                break;
            case 2:
                worker.AddError(info);
                result = kResultError;
                break;
            case 3:
                result = kResultTimeLimit;
                break;
            case 4:
                result = kResultStopped;
                break;
            default:
                result = kResultError;
        }
        Debug("UruchomWydruk 4");
    } catch (const Exception& e) {
        Debug("UruchomWydruk 6: \"" + e.Message() + "\"");
        if (const std::optional<int> stopped = StoppedRunResult(&worker)) {
            result = *stopped;
        } else {
            worker.AddError(e.Message());
            result = kResultError;
        }
    }
    return result;
}

void RegisterDataModuleWydrukiNarzedzia() {
    RegisterTaskModule(kTypNarzedziaUzytkownika,
                       [](const TModuleArgs& args) { return std::make_unique<TdmWydrukiNarzedziowe>(args); });
}

}  // namespace orvix
