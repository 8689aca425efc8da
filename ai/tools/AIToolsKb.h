// The kb domain: the knowledge bases kept in the CRM database (AIKB, AIKBHEAD, AIKBDETAIL),
// browsed by chapter and read in full. Every chapter the tools show has passed the operator's two
// right checks (its base's and its own).
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

class TAIToolKbListTopicsArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    int CodeCount() const { return GetArrayCount("kb"); }
    AnsiString Code(int index) const { return GetArrayStringItem("kb", index); }
};

class TAIToolKbSearchTopicsArgs : public TAIToolPhraseArgs {
public:
    using TAIToolPhraseArgs::TAIToolPhraseArgs;
};

class TAIToolKbReadTopicsArgs : public TAIToolIdListArgs {
public:
    using TAIToolIdListArgs::TAIToolIdListArgs;
};

// The kb argument is described (and its items enumerated) with the bases visible in the thread's
// database when the tool is made; a base added later is known only to a tool made after it.
class TAIToolKbListTopics final : public TAITool {
public:
    TAIToolKbListTopics();
    void DefineArgs(TJSONSchema& schema) override;
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;

private:
    AnsiString kb_description_;
    std::vector<AnsiString> kb_codes_;  // empty when no base could be read
};

ORVIX_AI_TOOL_EXECUTING(TAIToolKbSearchTopics, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolKbReadTopics, TAITool);

}  // namespace orvix
