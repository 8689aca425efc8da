// The mailbox domain: the operator's incoming mail straight from the POP3 servers. Declared with
// the full contracts; the work comes with the AI mailbox part of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

// The base of the mailbox tools: they run in the background.
class TAIToolMailboxBase : public TAIToolNotAvailable {
protected:
    TAIToolMailboxBase() { SetRunInBackground(true); }
};

ORVIX_AI_TOOL(TAIToolMailboxListAccounts, TAIToolMailboxBase);
ORVIX_AI_TOOL(TAIToolMailboxListMessages, TAIToolMailboxBase);
ORVIX_AI_TOOL(TAIToolMailboxReadMessage, TAIToolMailboxBase);
ORVIX_AI_TOOL(TAIToolMailboxSaveAttachment, TAIToolMailboxBase);
ORVIX_AI_TOOL(TAIToolMailboxUpdateMessage, TAIToolMailboxBase);
ORVIX_AI_TOOL(TAIToolMailboxDeleteMessage, TAIToolMailboxBase);

}  // namespace orvix
