// The mem domain: the operator's lasting memory (AIMEM), whose live entries the AI client puts in
// its system prompt. Entries belong to the operator of the call; deleting one only flags it.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

class TAIToolMemCreateContentArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    AnsiString Temat() const { return GetValue("temat"); }
    AnsiString Content() const { return GetValue("content"); }
};

class TAIToolMemUpdateContentArgs : public TAIToolMemCreateContentArgs {
public:
    using TAIToolMemCreateContentArgs::TAIToolMemCreateContentArgs;
    int32_t Id() const { return GetValueInt("id"); }
};

class TAIToolMemDeleteContentArgs : public TAIToolIdListArgs {
public:
    using TAIToolIdListArgs::TAIToolIdListArgs;
};

class TAIToolMemCreateContentResult : public TAIToolResult {
public:
    void SetId(int32_t id) { SetParam("id", id); }
};

class TAIToolMemUpdateContentResult : public TAIToolMemCreateContentResult {};

ORVIX_AI_TOOL_EXECUTING(TAIToolMemCreateContent, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolMemUpdateContent, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolMemDeleteContent, TAITool);

// The label as stored: trimmed, letters a-z in upper case.
AnsiString MemTematText(std::string_view temat);
// The content as stored: trimmed, and no more than one blank line between paragraphs.
AnsiString MemContentText(std::string_view content);

}  // namespace orvix
