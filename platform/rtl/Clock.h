// The time source of the scheduler, its workers and their data modules. Schedules, time
// limits and progress throttles read it, so tests can drive them without sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/rtl/DateTime.h"

namespace orvix {

class TClock {
public:
    virtual ~TClock() = default;
    virtual TDateTime Now() const = 0;
    // Milliseconds of a monotonic counter (the system tick count).
    virtual uint64_t TickCount() const = 0;
};

class SystemClock : public TClock {
public:
    TDateTime Now() const override;
    uint64_t TickCount() const override;
};

// A clock that moves only when told: its tick count follows its time.
class FakeClock : public TClock {
public:
    explicit FakeClock(TDateTime start);
    TDateTime Now() const override;
    uint64_t TickCount() const override;
    void Set(TDateTime now);
    void AdvanceSeconds(double seconds);

private:
    mutable std::mutex mutex_;
    TDateTime now_;
    TDateTime start_;
};

// The process's real clock, shared.
std::shared_ptr<TClock> DefaultClock();

}  // namespace orvix
