#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

using namespace orvix;

TEST(DateTime, EncodeDecodeAgreesWithKnownSerials) {
    struct Case {
        int y, m, d;
        double serial;
        int dow;
    };
    const Case kCases[] = {
        {1899, 12, 30, 0, 7},     {1900, 1, 1, 2, 2},      {2000, 2, 29, 36585, 3},
        {2026, 12, 14, 46370, 2}, {1800, 1, 1, -36522, 4}, {9999, 12, 31, 2958465, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.serial);
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(DayOfWeek(c.serial), c.dow);
    }
}

TEST(DateTime, TimeOfDayRoundsToMillisecondsAndCarries) {
    TDateTime dt = EncodeDateTime(2024, 3, 31, 23, 59, 59, 999);
    int h, n, s, z;
    DecodeTime(dt, h, n, s, z);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235959999);
    // Half a millisecond before midnight rounds into the next day.
    TDateTime almost = EncodeDate(2024, 3, 31) + (86400000.0 - 0.4) / kMSecsPerDay;
    int y, m, d;
    DecodeDate(almost, y, m, d);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(m, 4);
    // Before 1899-12-30 the time is the absolute fraction.
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(h, 6);
}

TEST(DateTime, InvalidPartsAreRefused) {
    TDateTime out;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, out));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, out));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
    // The house conversion error with the system's texts, for dates, times and month steps.
    struct Case {
        const char* name;
        std::function<void()> encode;
        const char* message;
    };
    const Case kCases[] = {
        {"month 13", [] { EncodeDate(2023, 13, 1); }, "Invalid argument to date encode"},
        {"29 February of a common year", [] { EncodeDateTime(2023, 2, 29, 0, 0, 0, 0); },
         "Invalid argument to date encode"},
        {"hour 24", [] { EncodeTime(24, 0, 0, 0); }, "Invalid argument to time encode"},
        {"month step past 9999", [] { IncMonth(EncodeDate(9999, 12, 1), 1); }, "Invalid argument to date encode"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            c.encode();
            ADD_FAILURE() << "must raise";
        } catch (const EConvertError& e) {
            EXPECT_EQ(c.message, e.Message());
        }
    }
}
