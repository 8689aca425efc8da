#include "ai/AISystemTools.h"

#include "platform/rtl/ProcessSetting.h"

namespace orvix {

namespace {

// Written at start, read by every thread whose client registers its tools.
ProcessSetting<TAISystemToolsRegistration> installed{nullptr};

}  // namespace

void SetAISystemToolsRegistration(TAISystemToolsRegistration registration) { installed.Set(registration); }

TAISystemToolsRegistration AISystemToolsRegistration() { return installed.Get(); }

}  // namespace orvix
