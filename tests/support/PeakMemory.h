// How much memory this process took at most while a piece of work ran, above what it held when the
// measurement began: the tests of inputs that flood the service (endless output, endless lines).
// Normally the kernel's peak resident size (VmHWM, reset at the start through clear_refs); in a
// sanitizer build, whose allocator keeps freed memory back and whose resident size says little,
// the peak of the allocator's live bytes, sampled every millisecond by a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#if defined(ORVIX_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtime has it; the compiler's headers of this version do not declare it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define ORVIX_PEAK_BY_ALLOCATOR 1
#endif

namespace orvix::testing {

class PeakMemory {
public:
    PeakMemory() {
#ifdef ORVIX_PEAK_BY_ALLOCATOR
        start_ = __sanitizer_get_current_allocated_bytes();
        peak_ = start_;
        sampler_ = std::thread([this] {
            while (!done_.load()) {
                const size_t now = __sanitizer_get_current_allocated_bytes();
                if (now > peak_.load()) peak_ = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
#else
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the current size
        start_ = StatusKilobytes("VmRSS:") * 1024;
#endif
    }
    ~PeakMemory() { Stop(); }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    // The most taken above the start so far.
    size_t Bytes() {
#ifdef ORVIX_PEAK_BY_ALLOCATOR
        const size_t peak = peak_.load();
#else
        const size_t peak = StatusKilobytes("VmHWM:") * 1024;
#endif
        return peak > start_ ? peak - start_ : 0;
    }

private:
    void Stop() {
#ifdef ORVIX_PEAK_BY_ALLOCATOR
        done_ = true;
        if (sampler_.joinable()) sampler_.join();
#endif
    }
    static size_t StatusKilobytes(const std::string& field) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()));
        return 0;
    }

    size_t start_ = 0;
#ifdef ORVIX_PEAK_BY_ALLOCATOR
    std::atomic<size_t> peak_{0};
    std::atomic<bool> done_{false};
    std::thread sampler_;
#endif
};

}  // namespace orvix::testing
