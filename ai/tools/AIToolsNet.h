// The net domain: HTTP calls to any address (their work is in ai/workdir, checked against the AI
// client's CA file) and the desktop client's local HTTP server, which the service only declares.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolNetFetchUrlArgs);
ORVIX_AI_TOOL_ARGS(TAIToolNetSaveUrlArgs);
ORVIX_AI_TOOL_ARGS(TAIToolNetServeFileArgs);

ORVIX_AI_TOOL_EXECUTING(TAIToolNetFetchUrl, TAITool);
ORVIX_AI_TOOL_EXECUTING(TAIToolNetSaveUrl, TAITool);
ORVIX_AI_TOOL(TAIToolNetServeFile, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolNetStartServer, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolNetStopServer, TAIToolDesktopOnly);

}  // namespace orvix
