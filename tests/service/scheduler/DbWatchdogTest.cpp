// The bound on the scheduler's waits for the database.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "service/module/DbWatchdog.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::testing;

TEST(DbWatchdog, AStuckPeriodIsBrokenOnceAndAPeriodEndedInTimeNever) {
    std::atomic<int> expired{0};
    DbWatchdog watchdog(std::chrono::milliseconds(50), [&] {
        ++expired;
        return true;
    });
    // Ended in time: its deadline passes while disarmed.
    watchdog.Arm();
    watchdog.Disarm();
    // Stuck: broken once, however long it stays armed.
    watchdog.Arm();
    ASSERT_TRUE(WaitUntil([&] { return watchdog.TakeFired(); }));
    EXPECT_EQ(1, expired.load());
    EXPECT_FALSE(watchdog.TakeFired());
    // A new period, stuck again, is broken again.
    watchdog.Arm();
    ASSERT_TRUE(WaitUntil([&] { return watchdog.TakeFired(); }));
    EXPECT_EQ(2, expired.load());
}

TEST(DbWatchdog, NothingBrokenIsNotReported) {
    // A connection being made has nothing to break; its own timeout bounds it.
    std::atomic<int> expired{0};
    DbWatchdog watchdog(std::chrono::milliseconds(20), [&] {
        ++expired;
        return false;
    });
    watchdog.Arm();
    ASSERT_TRUE(WaitUntil([&] { return expired.load() == 1; }));
    // Once the next period has expired too, the first one's outcome is settled.
    watchdog.Arm();
    ASSERT_TRUE(WaitUntil([&] { return expired.load() == 2; }));
    EXPECT_FALSE(watchdog.TakeFired());
}
