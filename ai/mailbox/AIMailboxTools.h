// What the mailbox tools do with a core, one entry point per tool: each takes the tool's argument
// object and answers the result object's JSON text, or an error text for the model. The tool
// classes stay thin wrappers: RunMailboxTool obtains the core for the call (only on the program's
// main thread, through the host's factory) and releases it.
#pragma once

#include <functional>
#include <string>

#include "ai/mailbox/AIMailbox.h"
#include "json/uLkJSON.h"

namespace orvix {

struct TAIMbxToolAnswer {
    std::string Text;  // the result's JSON (UTF-8), or the error text (Windows-1250)
    bool Error = false;
};

TAIMbxToolAnswer MailboxListAccounts(TAIMailbox& core, const TlkJSONobject& args);
TAIMbxToolAnswer MailboxListMessages(TAIMailbox& core, const TlkJSONobject& args);
TAIMbxToolAnswer MailboxReadMessage(TAIMailbox& core, const TlkJSONobject& args);
TAIMbxToolAnswer MailboxSaveAttachment(TAIMailbox& core, const TlkJSONobject& args, const std::string& work_dir,
                                       bool expose_paths);
TAIMbxToolAnswer MailboxUpdateMessage(TAIMailbox& core, const TlkJSONobject& args);
TAIMbxToolAnswer MailboxDeleteMessage(TAIMailbox& core, const TlkJSONobject& args);

// Obtains the operator's core (GetMailboxCore), runs the tool and releases the core. A core that
// cannot be prepared answers its message as the error: in the service, whose tools run on worker
// threads, always "Rdzeń poczty można przygotować tylko w wątku głównym programu.".
TAIMbxToolAnswer RunMailboxTool(int operator_id, const std::function<TAIMbxToolAnswer(TAIMailbox&)>& tool);

}  // namespace orvix
