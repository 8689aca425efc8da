// The script API module, TFunctions: the variables, constants, enumerations and classes that every
// script of the service sees. Programs (and test mains) add it to the engine's module list at start;
// every host then calls Engine::RegisterModules() before it compiles a script, and the engine makes
// one TFunctions for that engine. See docs/ARCHITECTURE.md, "The script API".
#pragma once

namespace orvix::scripting {

// The module's name in the engine's module list.
inline constexpr const char* kScriptApiModule = "TFunctions";

// Adds TFunctions to the engine's module list (once per program, before the first engine).
void AddScriptApiModule();

}  // namespace orvix::scripting
