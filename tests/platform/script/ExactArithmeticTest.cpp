// The engine's own roundings of the x87 unit's values and its integer divisions, against the
// library's and the processor's: they stand in for them on the Currency functions' paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/script/ExprNodes.h"

using namespace orvix::script;

namespace {

// Same value and, for a zero, the same sign.
void ExpectSame(long double want, long double got, long double x) {
    SCOPED_TRACE(static_cast<double>(x));
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
        return;
    }
    EXPECT_EQ(want, got);
    EXPECT_EQ(std::signbit(want), std::signbit(got));
}

TEST(ScriptExactArithmetic, RoundingsWithoutTheControlWordMatchTheLibrary) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double kCases[] = {0.0L,
                                  -0.0L,
                                  0.3L,
                                  -0.3L,
                                  0.5L,
                                  -0.5L,
                                  0.7L,
                                  -0.7L,
                                  1.0L,
                                  -1.0L,
                                  1.5L,
                                  -1.5L,
                                  2.5L,
                                  -2.5L,
                                  3.5L,
                                  -3.5L,
                                  0.29L,
                                  28.999999999999999999L,
                                  -28.999999999999999999L,
                                  1e18L + 0.5L,
                                  0x1p62L + 0.5L,
                                  -0x1p62L - 0.5L,
                                  0x1p63L,
                                  0x1p70L,
                                  -0x1p70L,
                                  1e-4000L,
                                  -1e-4000L,
                                  inf,
                                  -inf,
                                  std::nanl("")};
    for (long double x : kCases) {
        ExpectSame(::truncl(x), TruncExtended(x), x);
        ExpectSame(::floorl(x), FloorExtended(x), x);
        ExpectSame(::ceill(x), CeilExtended(x), x);
        ExpectSame(::nearbyintl(x), RoundHalfEven(x), x);
    }
    // And at random, of every magnitude a Currency's value has.
    std::mt19937_64 rng(104);
    for (int i = 0; i < 200000; ++i) {
        const long double x = static_cast<long double>(static_cast<int64_t>(rng())) / (1 << (i % 40));
        ExpectSame(::truncl(x), TruncExtended(x), x);
        ExpectSame(::floorl(x), FloorExtended(x), x);
        ExpectSame(::ceill(x), CeilExtended(x), x);
        if (std::fabs(x) < 0x1p63L) {
            EXPECT_EQ(::llrintl(::truncl(x)), WholeToInt64(::truncl(x)));
        }
    }
}

TEST(ScriptExactArithmetic, WholeDivisionMatchesTheProcessors) {
    const int64_t kLimit = int64_t(1) << 53;
    struct Case {
        int64_t num, d;
    };
    const Case kCases[] = {{0, 1},
                           {1, 1},
                           {-1, 1},
                           {7, 2},
                           {-7, 2},
                           {kLimit - 1, 3},
                           {-(kLimit - 1), 3},
                           {kLimit - 1, kLimit - 1},
                           {kLimit - 2, kLimit - 1},
                           {kLimit, 7},  // past the double's range: the processor's own division
                           {INT64_MAX, 10000},
                           {INT64_MIN + 1, 10000},
                           {9007199254740991, 9007199254740990},
                           {4503599627370497, 4503599627370496},
                           {-4503599627370497, 4503599627370496}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.num) + " / " + std::to_string(c.d));
        int64_t r = 0;
        EXPECT_EQ(c.num / c.d, DivideWhole(c.num, c.d, r));
        EXPECT_EQ(c.num % c.d, r);
    }
    // Quotients just below and above whole numbers, where the double's quotient rounds across one.
    std::mt19937_64 rng(104);
    for (int i = 0; i < 500000; ++i) {
        const int64_t d = 1 + int64_t(rng() % (i % 2 ? 1000000 : uint64_t(kLimit - 1)));
        const int64_t q = int64_t(rng() % uint64_t(kLimit / d + 1));
        int64_t num = q * d + int64_t(rng() % 3) - 1;
        if (num >= kLimit) num = kLimit - 1;
        if (i % 3 == 0) num = -num;
        int64_t r = 0;
        ASSERT_EQ(num / d, DivideWhole(num, d, r)) << num << " / " << d;
        ASSERT_EQ(num % d, r) << num << " % " << d;
    }
}

TEST(ScriptExactArithmetic, WholeRoundingsMatchTheX87Units) {
    // A whole number of ten-thousandths rounded to units as the unit rounds its quotient by 10 000,
    // and a quotient of two such amounts rounded to ten-thousandths as the unit's store rounds it.
    std::mt19937_64 rng(104);
    for (int i = 0; i < 200000; ++i) {
        const int64_t w = static_cast<int64_t>(rng() % 20000000) - 10000000 + (i % 2 ? 0 : int64_t(rng() >> 12));
        const volatile long double scaled = static_cast<long double>(w);
        ASSERT_EQ(::llrintl(::nearbyintl(scaled / 10000.0L)), RoundScaled(w)) << w;
        const int64_t n = static_cast<int64_t>(rng() % 2000000000) - 1000000000;
        const int64_t d = 1 + static_cast<int64_t>(rng() % 100000);
        int64_t got = 0;
        const volatile long double quotient = static_cast<long double>(n) / static_cast<long double>(d) * 10000.0L;
        if (CurrBin::RoundedQuotient(n, d, got)) {
            ASSERT_EQ(::llrintl(quotient), got) << n << " / " << d;
        }
    }
}

}  // namespace
