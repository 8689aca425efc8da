#include "platform/rtl/Clock.h"

#include <chrono>

namespace orvix {

TDateTime SystemClock::Now() const { return orvix::Now(); }

uint64_t SystemClock::TickCount() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::shared_ptr<TClock> DefaultClock() {
    static std::shared_ptr<TClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace orvix
