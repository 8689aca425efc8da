#include "platform/rtl/Clock.h"

#include <chrono>

namespace orvix {

TDateTime SystemClock::Now() const { return orvix::Now(); }

uint64_t SystemClock::TickCount() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

FakeClock::FakeClock(TDateTime start) : now_(start), start_(start) {}

TDateTime FakeClock::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

uint64_t FakeClock::TickCount() const {
    std::lock_guard lock(mutex_);
    // Starts high so that "a second since tick 0" never holds at the start.
    int64_t ms = 1000000 + static_cast<int64_t>((now_ - start_) * kMSecsPerDay + 0.5);
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

void FakeClock::Set(TDateTime now) {
    std::lock_guard lock(mutex_);
    now_ = now;
}

void FakeClock::AdvanceSeconds(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds / 86400.0;
}

std::shared_ptr<TClock> DefaultClock() {
    static std::shared_ptr<TClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace orvix
