// The link from a printout engine to the task module that owns it: the module's mailbox readers
// for the library's mail functions. The script and tool tasks give their engine one.
#pragma once

#include "printouts/WydrukiDM.h"
#include "service/module/BaseUnit.h"

namespace orvix {

class TEngineOwner final : public printouts::IEngineOwner {
public:
    explicit TEngineOwner(TdmBase& module) : module_(module) {}
    void SkrzynkaDomyslna(int operator_id, TPocztaKonfRecord& box) override {
        module_.SkrzynkaDomyslna(operator_id, box);
    }
    void SkrzynkaSMS(int operator_id, TPocztaKonfRecord& box) override { module_.SkrzynkaSMS(operator_id, box); }
    void SkrzynkaFaks(int operator_id, TPocztaKonfRecord& box) override { module_.SkrzynkaFaks(operator_id, box); }
    void SkrzynkaPoAdresie(int operator_id, const AnsiString& address, TPocztaKonfRecord& box) override {
        module_.SkrzynkaPoAdresie(operator_id, address, box);
    }

private:
    TdmBase& module_;
};

}  // namespace orvix
