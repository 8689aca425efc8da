// The user domain: who the operator of the conversation is, read from the CRM database. Only the
// operator of the call can be described.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

class TAIToolUserGetInfoResult : public TAIToolResult {};

ORVIX_AI_TOOL_EXECUTING(TAIToolUserGetInfo, TAITool);

}  // namespace orvix
