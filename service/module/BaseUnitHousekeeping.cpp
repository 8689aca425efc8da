// What the scheduler does to a worker's database attachments: cancels their running statements
// at the service's stop, and removes them after it forcibly ended the worker.
#include "platform/db/Statement.h"
#include "platform/service/EventLog.h"
#include "service/module/BaseUnit.h"

namespace orvix {

void TdmBase::KillAttachment(int64_t attachment_id) {
    if (attachment_id <= 0) return;
    for (const char* sql : {"DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID",
                            "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID"}) {
        try {
            db::Transaction tr(BazaDanych());  // rolls back when left unfinished
            tr.StartTransaction();
            db::Statement q(BazaDanych(), tr, sql);
            q.ParamByName("I_ATTACHMENT_ID").SetInt64(attachment_id);
            q.ExecQuery();
            tr.Commit();
        } catch (const std::exception&) {
            LogSwallowed("TdmBase.KillAttachment(" + std::to_string(attachment_id) + ")");
        }
    }
}

void TdmBase::CancelRunningStatements(int64_t attachment_id) {
    if (attachment_id <= 0) return;
    db::Transaction tr(BazaDanych());  // rolls back when left unfinished
    tr.StartTransaction();
    db::Statement q(BazaDanych(), tr,
                    "DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID AND MON$STATE = 1");
    q.ParamByName("I_ATTACHMENT_ID").SetInt64(attachment_id);
    q.ExecQuery();
    tr.Commit();
}

}  // namespace orvix
