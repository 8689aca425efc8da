#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/Threads.h"

namespace orvix {
namespace {

TEST(StartThread, RunsTheFunctionWithItsArguments) {
    std::atomic<int> seen{0};
    StartThread([&seen](int value) { seen = value; }, 7).join();
    EXPECT_EQ(7, seen.load());
}

// The child process gets no room for another thread's stack: the failure must arrive as the
// house error with the system's text.
TEST(StartThreadDeathTest, AThreadTheMachineCannotGiveRaisesEThread) {
#if defined(ORVIX_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    // A fresh process: no stack of an ended thread is kept for reuse.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            if (pages <= 0) std::_Exit(4);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (1 << 20);
            if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(5);
            try {
                StartThread([] {}).join();
                std::_Exit(1);
            } catch (const EThread& e) {
                std::_Exit(e.Message().rfind("Thread creation error: ", 0) == 0 ? 0 : 2);
            } catch (...) {
                std::_Exit(3);
            }
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix
