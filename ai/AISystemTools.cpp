#include "ai/AISystemTools.h"

#include <atomic>

namespace orvix {

namespace {

// Written at start, read by every thread whose client registers its tools.
std::atomic<TAISystemToolsRegistration> installed{nullptr};

}  // namespace

void SetAISystemToolsRegistration(TAISystemToolsRegistration registration) { installed.store(registration); }

TAISystemToolsRegistration AISystemToolsRegistration() { return installed.load(); }

}  // namespace orvix
