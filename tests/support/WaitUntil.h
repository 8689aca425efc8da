// Bounded waits for a condition, the way tests learn that something has happened: a loaded
// machine only makes them wait longer, never fail.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvix::testing {

// The bound only ends a test that would otherwise hang; a condition that holds returns at once.
inline constexpr int kWaitMs = 120000;

inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace orvix::testing
