// The crmmail domain: the mail window of the desktop client. Sending and checking answer that
// only the desktop application can do it; reply and forward are mailbox tools whose window, on a
// core that could be prepared, only the desktop application opens.
#pragma once

#include "ai/tools/AIToolsMailbox.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolCrmMailSendMessageArgs);

ORVIX_AI_TOOL(TAIToolCrmMailSendMessage, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmMailCheckMessages, TAIToolDesktopOnly);

// Reply and forward share their arguments; forward adds recipients, reply the reply-all switch.
class TAIToolCrmMailCompose : public TAIToolMailboxBase {
public:
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;

protected:
    explicit TAIToolCrmMailCompose(bool forward) : forward_(forward) {}
    void DefineComposeArgs(TJSONSchema& schema) const;

private:
    bool forward_;
};

ORVIX_AI_TOOL(TAIToolCrmMailReplyMessage, TAIToolCrmMailCompose);
ORVIX_AI_TOOL(TAIToolCrmMailForwardMessage, TAIToolCrmMailCompose);

}  // namespace orvix
