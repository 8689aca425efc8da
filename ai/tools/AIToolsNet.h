// The net domain: HTTP calls to any address (their work comes with the network part of the
// service) and the desktop client's local HTTP server, which the service only declares.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolNetFetchUrlArgs);
ORVIX_AI_TOOL_ARGS(TAIToolNetSaveUrlArgs);
ORVIX_AI_TOOL_ARGS(TAIToolNetServeFileArgs);

ORVIX_AI_TOOL(TAIToolNetFetchUrl, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolNetSaveUrl, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolNetServeFile, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolNetStartServer, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolNetStopServer, TAIToolDesktopOnly);

}  // namespace orvix
