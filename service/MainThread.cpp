/*
 * Runs a background thread that reads the configuration, logs the working folder and then serves
 * its message queue until a flag is raised. Terminate only raises the flag; the end is announced
 * through done_, which WaitFor watches.
 */
#include "service/MainThread.h"

#include <chrono>

#include "platform/rtl/Win1250.h"

namespace orvix {

ThMainThread::ThMainThread(TConfig config, LogCallbackFn log, TService1* service)
    : config_(std::move(config)), log_(std::move(log)), service_(service) {
    // Started in the body, when all members are initialised, because Execute uses them at once.
    thread_ = std::thread([this] { Execute(); });
}

ThMainThread::~ThMainThread() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void ThMainThread::Terminate() { terminated_ = true; }

bool ThMainThread::WaitFor(int timeout_ms) {
    std::unique_lock lock(done_mutex_);
    // The predicate also covers a thread that finished before the wait began.
    return done_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done_; });
}

void ThMainThread::Log(const std::string& text, EventType kind) {
    if (!log_) return;
    Synchronize([&] { log_(text, kind); });
}

void ThMainThread::Execute() {
    thread_id_ = CurrentThreadId();
    MessageQueue& queue = CurrentThreadQueue();
    bool have_config = ReadWorkerIni(config_);
    if (have_config) Log(std::string("Katalog roboczy: "_w) + config_.DIR, EventType::Information);
    while (!terminated_) {
        ThreadMessage msg;
        while (queue.TryGet(msg)) {
        }
        queue.Wait(msg, 100);
    }
    {
        std::lock_guard lock(done_mutex_);
        done_ = true;
    }
    done_cv_.notify_all();
}

}  // namespace orvix
