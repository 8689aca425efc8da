// The crmmail domain: the mail window of the desktop client. Sending and checking answer that
// only the desktop application can do it; reply and forward work on the AI mailbox, which this
// build does not carry yet.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolCrmMailSendMessageArgs);

ORVIX_AI_TOOL(TAIToolCrmMailSendMessage, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmMailCheckMessages, TAIToolDesktopOnly);

// Reply and forward share their arguments; forward adds recipients, reply the reply-all switch.
class TAIToolCrmMailCompose : public TAIToolNotAvailable {
protected:
    explicit TAIToolCrmMailCompose(bool forward) : forward_(forward) {}
    void DefineComposeArgs(TJSONSchema& schema) const;

private:
    bool forward_;
};

ORVIX_AI_TOOL(TAIToolCrmMailReplyMessage, TAIToolCrmMailCompose);
ORVIX_AI_TOOL(TAIToolCrmMailForwardMessage, TAIToolCrmMailCompose);

}  // namespace orvix
