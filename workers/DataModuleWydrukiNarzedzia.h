// TdmWydrukiNarzedziowe: the task module of type 9 ("Narzędzia użytkownika"). It runs the tool
// template named by the task's OPCJE through its own printout engine and turns the tool script's
// WORKER_RESULT and WORKER_INFO into the task's result and texts. For the length of the run the
// module's connection is the worker thread's database in the per-thread registry.
#pragma once

#include <memory>

#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"

namespace orvix {

class TEngineOwner;

namespace printouts {
class TWydrukiDM;
class TReportHelper;
}  // namespace printouts

class TdmWydrukiNarzedziowe : public TdmBase {
public:
    explicit TdmWydrukiNarzedziowe(const TModuleArgs& args);
    ~TdmWydrukiNarzedziowe() override;

    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;
    int UruchomWydruk();
    // The engine's attachment, -1 without an engine; the scheduler's kill path reads it.
    int64_t GetConnectionId() override;

    printouts::TWydrukiDM* Wydruki() { return wydruki_.get(); }

protected:
    AnsiString DebugFileName() const override;

private:
    int id_wydruku_;
    std::unique_ptr<TEngineOwner> owner_;
    std::unique_ptr<printouts::TWydrukiDM> wydruki_;
    std::unique_ptr<printouts::TReportHelper> library_;
};

void RegisterDataModuleWydrukiNarzedzia();

}  // namespace orvix
