// Registration of every task module of this folder with the task-module factory. The service
// calls it once at start-up: makers registered by static objects in a static library would be
// dropped by the linker.
#pragma once

namespace orvix {

void RegisterTaskModules();

}  // namespace orvix
