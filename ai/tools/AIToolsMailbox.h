// The mailbox domain: the operator's incoming mail straight from the POP3 servers. Each tool runs
// its entry point of the AI mailbox (ai/mailbox) on the operator's mailbox core.
#pragma once

#include <functional>

#include "ai/mailbox/AIMailboxTools.h"
#include "ai/tools/AIToolsCommon.h"

namespace orvix {

// The base of the mailbox tools: they run in the background, each call on the core of the call's
// operator. A core that cannot be prepared (always so on the service's worker threads) fails
// the call with its message.
class TAIToolMailboxBase : public TAITool {
protected:
    using Work = std::function<TAIMbxToolAnswer(TAIMailbox& core, const TlkJSONobject& args)>;

    TAIToolMailboxBase() { SetRunInBackground(true); }
    // A call from a thread that cannot have the core is told so before its arguments are read.
    void BeforeArguments() override { CheckMailboxCoreThread(); }
    bool RunOnCore(const Work& work, TAIToolArgs& args, TAIToolResult& result, AnsiString& error) const;
};

ORVIX_AI_TOOL_EXECUTING(TAIToolMailboxListAccounts, TAIToolMailboxBase);
ORVIX_AI_TOOL_EXECUTING(TAIToolMailboxListMessages, TAIToolMailboxBase);
ORVIX_AI_TOOL_EXECUTING(TAIToolMailboxReadMessage, TAIToolMailboxBase);
ORVIX_AI_TOOL_EXECUTING(TAIToolMailboxSaveAttachment, TAIToolMailboxBase);
ORVIX_AI_TOOL_EXECUTING(TAIToolMailboxUpdateMessage, TAIToolMailboxBase);
// Also describes, for the operator's confirmation, what would go from the server.
class TAIToolMailboxDeleteMessage final : public TAIToolMailboxBase {
public:
    TAIToolMailboxDeleteMessage();
    void DefineArgs(TJSONSchema& schema) override;
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;
    // Markdown; empty when the core cannot be prepared or the arguments cannot be read.
    AnsiString GetConfirmationText(const AnsiString& arguments_json) override;
};

}  // namespace orvix
