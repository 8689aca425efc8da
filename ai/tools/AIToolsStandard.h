// Registration of the built-in tools in an executor, filtered by the calling context, and its
// installation as the AI client's system tools.
#pragma once

#include "ai/AIToolExecutor.h"

namespace orvix {

// The calling thread's default-tool list becomes the executor's core tools; then every registry
// row that is not disabled (configuration or extra list), not registered yet and whose needs the
// context meets is created and registered, in registry order. Raises when a row's class was
// never bound (AIToolClassOf).
void RegisterSystemTools(TAIToolExecutor& executor, const AnsiString& extra_disabled, bool has_ui, bool has_operator);

// Makes RegisterSystemTools the tools of every AI client's RegisterDefSystemTools. A program that
// lets clients use the built-in tools calls it once at start, before its threads run (and before it
// reads its configuration: the network tools' settings follow it from then on).
void RegisterAISystemTools();

}  // namespace orvix
