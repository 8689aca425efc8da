// The script API module's variables and constants, registered the same way for every script and
// report script: hosts read and write them by name through the script engine.
#pragma once

#include "platform/script/Engine.h"

namespace orvix::printouts {

void RegisterScriptApi(script::Engine& engine);

}  // namespace orvix::printouts
