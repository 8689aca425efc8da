// The user domain: who the operator of the conversation is. Declared with its full contract; the
// work comes with the user-information part of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL(TAIToolUserGetInfo, TAIToolNotAvailable);

}  // namespace orvix
