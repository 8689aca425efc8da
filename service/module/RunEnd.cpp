/*
 * Carries out one stored end write by calling the TdmBase method for its kind. A log or state
 * write can be refused and then gives false; failures leave as exceptions, so a caller can tell
 * the two apart.
 */
#include "service/module/RunEnd.h"

#include "service/module/BaseUnit.h"

namespace orvix {

bool ApplyEndWrite(TdmBase& module, const TEndWrite& write) {
    switch (write.kind) {
        case TEndWrite::Kind::kLog:
            return module.ZapiszLog(write.task_id, write.text, write.full_text, 0, write.number, write.run_id, write.at,
                                    write.run);
        case TEndWrite::Kind::kState:
            return module.UaktualnijWykonanieZadania(write.number, write.task_id, write.text, write.at, write.run);
        case TEndWrite::Kind::kMessage:
            module.UtworzWiadomosc(module.AdminGroup(), -1, write.number, write.text, write.full_text);
            break;
        case TEndWrite::Kind::kEvents:
            module.WyslijZdarzenia(write.text);
            break;
        case TEndWrite::Kind::kReleaseLock:
            module.UsunBlokade(write.number);
            break;
    }
    // Messages, events and lock releases ask nothing of the run, so they count as written once
    // their call returns.
    return true;
}

}  // namespace orvix
