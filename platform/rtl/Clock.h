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

// The process's real clock, shared.
std::shared_ptr<TClock> DefaultClock();

}  // namespace orvix
