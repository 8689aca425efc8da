// What the scheduler cleans up after it forcibly ended a worker: the worker's database
// attachments and the record lock its module held.
#include "platform/db/Statement.h"
#include "service/BaseUnit.h"
#include "service/DataModuleMain.h"
#include "service/WorkerServices.h"

namespace orvix {

// Each DELETE has its own transaction, so a failure with the statements still lets the attachment
// be tried. In Firebird, deleting these monitoring rows cancels the running statements and then
// disconnects the attachment. The outer catch takes what the inner one cannot, such as a failure
// to create the transaction.
void TdmBase::KillAttachment(int64_t attachment_id) {
    if (attachment_id <= 0) return;
    for (const char* sql : {"DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID",
                            "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID"}) {
        try {
            db::Transaction tr(BazaDanych());
            try {
                tr.StartTransaction();
                db::Statement q(BazaDanych(), tr, sql);
                q.ParamByName("I_ATTACHMENT_ID").SetInt64(attachment_id);
                q.ExecQuery();
                tr.Commit();
            } catch (const std::exception& e) {
                RollbackTransaction(tr);
                Debug(std::string("KillAttachment: ") + e.what());
            }
        } catch (const std::exception& e) {
            Debug(std::string("KillAttachment: ") + e.what());
        }
    }
}

// The orvix:: prefix picks the free function; the bare name would find this method. Errors are
// logged here because an exception leaving a noexcept function ends the process.
void TdmMain::UsunBlokade(int lock_id) noexcept {
    try {
        orvix::UsunBlokade(BazaDanych(), lock_id);
    } catch (const std::exception& e) {
        Debug(std::string("UsunBlokade: ") + e.what());
    }
}

}  // namespace orvix
