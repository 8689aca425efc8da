// How the client reaches the built-in tools without knowing them: the library that holds them
// sits above the client and installs its registration here when the program starts.
#pragma once

#include "ai/AIToolExecutor.h"

namespace orvix {

// Creates the built-in tools the calling context admits and registers them in the executor: none
// of the comma list extra_disabled, those needing a user interface only with has_ui, those
// needing an operator only with has_operator.
using TAISystemToolsRegistration = void (*)(TAIToolExecutor& executor, const AnsiString& extra_disabled, bool has_ui,
                                            bool has_operator);

// Installed once at the program's start, before any client registers its tools.
void SetAISystemToolsRegistration(TAISystemToolsRegistration registration);
// nullptr while the program installed none.
TAISystemToolsRegistration AISystemToolsRegistration();

}  // namespace orvix
