// A value of the whole process that the program's start sets from its configuration and that any
// thread reads: a copy under a lock, so a reader never sees half a change.
#pragma once

#include <mutex>
#include <utility>

namespace orvix {

template <class T>
class ProcessSetting {
public:
    ProcessSetting() = default;
    explicit ProcessSetting(T initial) : value_(std::move(initial)) {}

    void Set(const T& value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace orvix
