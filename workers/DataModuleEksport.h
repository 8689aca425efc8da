// TdmEksport: the task module of type 6 ("Eksport"). It starts the export program an EKSPKONF
// row names, with switches that tell it the database, the configuration and the channel to
// report on, and follows its records until it reports the end, falls silent or is stopped.
#pragma once

#include <cstdint>

#include "platform/messages/ProgramChannel.h"
#include "platform/rtl/Win1250.h"
#include "service/module/BaseUnit.h"

namespace orvix {

struct TKonfEksport {
    int id = 0;
    AnsiString APPNAME;
    AnsiString APPPARAMS;
    AnsiString EVENT2;
};

class TdmEksport : public TdmBase {
public:
    // Silence allowed before the program's hello, and between its records after it.
    static constexpr uint64_t kHelloSilenceMs = 60000;
    static constexpr uint64_t kRunSilenceMs = 600000;
    // The service asks the program to stop.
    static constexpr int32_t kStopMessage = WM_USER + 108;

    explicit TdmEksport(const TModuleArgs& args);
    bool SprawdzKonfiguracje() override;
    AnsiString KonfiguracjaKomunikat() override;
    int DoWork() override;

protected:
    AnsiString DebugFileName() const override;

private:
    bool WydajKonfEksport();
    int Supervise();
    // One record from the program; answers the message result.
    int HandleRecord(const AppRecord& record);
    void AskToStop();

    TKonfEksport konf_;
    int channel_ = -1;
    int32_t app_window_ = 0;
    uint64_t last_record_ = 0;
    bool finished_ = false;
    int final_code_ = -1;
};

void RegisterDataModuleEksport();

}  // namespace orvix
