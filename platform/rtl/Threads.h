// Threads the service starts itself (scheduler, workers, event listeners, the control thread).
// A thread the machine cannot give (too many threads, no room for its stack) raises the house
// error with the system's text instead of std::system_error, so that the callers' handlers
// report it like any other error.
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/rtl/Exception.h"

namespace orvix {

class EThread : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EThread"; }
};

template <typename Fn, typename... Args>
std::thread StartThread(Fn&& fn, Args&&... args) {
    try {
        return std::thread(std::forward<Fn>(fn), std::forward<Args>(args)...);
    } catch (const std::system_error& e) {
        throw EThread("Thread creation error: " + e.code().message());
    }
}

}  // namespace orvix
