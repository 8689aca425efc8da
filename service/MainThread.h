// The scheduler thread. It owns the main data module and runs the service's work until it
// is asked to stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/service/EventLog.h"
#include "service/Config.h"

namespace orvix {

class TService1;

using LogCallbackFn = std::function<void(const std::string& text, EventType kind)>;

class ThMainThread {
public:
    // Starts running at once.
    ThMainThread(TConfig config, LogCallbackFn log, TService1* service);
    ~ThMainThread();  // joins; only call after the thread has ended

    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // True when the thread ended within the time.
    bool WaitFor(int timeout_ms);
    ThreadId Id() const { return thread_id_.load(); }

    // Writes to the event log through a synchronised call on the main thread.
    void Log(const std::string& text, EventType kind);

private:
    void Execute();

    TConfig config_;
    LogCallbackFn log_;
    TService1* service_;
    std::atomic<bool> terminated_{false};
    std::atomic<ThreadId> thread_id_{0};
    std::mutex done_mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace orvix
