/*
 * One thread sleeps until armed, then waits for the deadline or a change of state, with mutex_
 * guarding the flags that the callers and that thread share.
 */
#include "service/module/DbWatchdog.h"

#include <utility>

#include "platform/rtl/Threads.h"

namespace orvix {

DbWatchdog::DbWatchdog(std::chrono::milliseconds bound, std::function<bool()> expire)
    : bound_(bound), expire_(std::move(expire)) {
    thread_ = StartThread([this] { Run(); });
}

DbWatchdog::~DbWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DbWatchdog::Arm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + bound_;
    }
    changed_.notify_all();
}

void DbWatchdog::Disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

bool DbWatchdog::TakeFired() {
    std::lock_guard lock(mutex_);
    return std::exchange(fired_, false);
}

void DbWatchdog::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        const auto deadline = deadline_;
        // A new Arm moves deadline_ away from the local copy, which restarts the wait. Disarm does
        // not notify: the thread wakes at the old deadline, sees armed_ false and goes round.
        if (changed_.wait_until(lock, deadline, [&] { return stopping_ || !armed_ || deadline_ != deadline; }))
            continue;
        // Still the same armed period: the pass is stuck.
        armed_ = false;
        // Unlocked, so Arm, Disarm and TakeFired do not block while expire_ runs.
        lock.unlock();
        const bool broke = expire_();
        lock.lock();
        fired_ = fired_ || broke;
    }
}

}  // namespace orvix
