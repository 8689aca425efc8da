// The prog domain: Python code in a single-use container without network. The work is
// ProgRunPy of the work directory (ai/workdir), with the image the configuration names.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolProgRunPyArgs);
ORVIX_AI_TOOL_EXECUTING(TAIToolProgRunPy, TAITool);

}  // namespace orvix
