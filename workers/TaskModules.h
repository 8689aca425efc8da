// Registration of every task module of this folder with the task-module factory, and of the
// settings mail takes from the configuration the service reads. The program calls it once at
// start-up, before the service reads Worker.ini: makers registered by static objects in a static
// library would be dropped by the linker.
#pragma once

namespace orvix {

void RegisterTaskModules();

}  // namespace orvix
