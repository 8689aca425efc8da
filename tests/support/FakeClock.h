// A clock that moves only when a test tells it to, for the code that takes a TClock: schedules,
// time limits, request windows and throttles run on it without sleeping.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/rtl/Clock.h"

namespace orvix::testing {

// Its tick count follows its time.
class FakeClock : public TClock {
public:
    explicit FakeClock(TDateTime start) : now_(start), start_(start) {}

    TDateTime Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    uint64_t TickCount() const override {
        std::lock_guard lock(mutex_);
        // Starts high so that "a second since tick 0" never holds at the start.
        int64_t ms = 1000000 + static_cast<int64_t>((now_ - start_) * kMSecsPerDay + 0.5);
        return ms < 0 ? 0 : static_cast<uint64_t>(ms);
    }
    void Set(TDateTime now) {
        std::lock_guard lock(mutex_);
        now_ = now;
    }
    void AdvanceSeconds(double seconds) {
        std::lock_guard lock(mutex_);
        now_ += seconds / 86400.0;
    }

private:
    mutable std::mutex mutex_;
    TDateTime now_;
    TDateTime start_;
};

}  // namespace orvix::testing
