// The ui domain: dialogs and browser windows of the desktop client. In the service each tool
// checks its arguments and answers that only the desktop application can do it.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolUIShowDialogArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUIShowBrowserArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUILayoutWindowsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUICloseWindowArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUIShowChooseDialogArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUIShowInputDialogArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUIShowFileDialogArgs);
ORVIX_AI_TOOL_ARGS(TAIToolUIShowDirDialogArgs);

ORVIX_AI_TOOL(TAIToolUIShowDialog, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUIShowBrowser, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUIListWindows, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUILayoutWindows, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUICloseWindow, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUIShowChooseDialog, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUIShowInputDialog, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUIShowFileDialog, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolUIShowDirDialog, TAIToolDesktopOnly);

}  // namespace orvix
