// A bound on how long a thread may wait for the database. The scheduler arms it for each pass of
// its loop, a task module for each of its writes of a run's log, state and end; a call still
// running when the bound runs out is stuck on a server that does not answer (a frozen link), and
// the watchdog breaks the connection from its own thread, so that the call fails and its thread
// goes on with its duties.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvix {

class DbWatchdog {
public:
    // expire runs on the watchdog's thread, at most once per armed period; it answers whether it
    // broke anything (a connection being made has nothing to break: its own timeout bounds it).
    DbWatchdog(std::chrono::milliseconds bound, std::function<bool()> expire);
    ~DbWatchdog();
    DbWatchdog(const DbWatchdog&) = delete;
    DbWatchdog& operator=(const DbWatchdog&) = delete;

    void Arm();
    void Disarm();
    // True once after the bound ran out while armed and expire broke something.
    bool TakeFired();
    std::chrono::milliseconds Bound() const { return bound_; }

private:
    void Run();

    const std::chrono::milliseconds bound_;
    std::function<bool()> expire_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool fired_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    std::thread thread_;
};

}  // namespace orvix
