// The first-call modes of the benchmarks (bench/pairs.py runs them in fresh processes): one call
// timed alone, printed as "first_call_ns", "first_call_cpu_ns" (the process's processor time)
// and "first_call_faults" (its page faults).
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>

namespace orvix::bench {

inline int64_t ClockNanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline int64_t PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Runs call() once and prints what it took; returns what it returned.
template <class Call>
auto TimeFirstCall(Call&& call) {
    int64_t wall = ClockNanoseconds(CLOCK_MONOTONIC), processor = ClockNanoseconds(CLOCK_PROCESS_CPUTIME_ID),
            faults = PageFaults();
    auto result = call();
    wall = ClockNanoseconds(CLOCK_MONOTONIC) - wall;
    processor = ClockNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processor;
    faults = PageFaults() - faults;
    std::printf("first_call_ns %lld\nfirst_call_cpu_ns %lld\nfirst_call_faults %lld\n", static_cast<long long>(wall),
                static_cast<long long>(processor), static_cast<long long>(faults));
    return result;
}

}  // namespace orvix::bench
