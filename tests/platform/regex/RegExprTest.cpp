#include <gtest/gtest.h>

#include <string>

#include "platform/regex/RegExpr.h"

namespace orvix {
namespace {

TEST(RegExpr, Modifiers) {
    struct Case {
        const char* pattern;
        bool case_insensitive;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"a.c", false, "a\nc", true},     // "." takes a line feed
        {"a.c", false, "a\r\nc", false},  // but only one character
        {"^b", false, "a\nb", false},     // "^" only at the start of the whole text
        {"a$", false, "a\n", false},      // "$" only at its very end
        {"a$", false, "xa", true},
        {"ABC", false, "abc", false},
        {"ABC", true, "abc", true},
        {"\\d{3}-\\w+", false, "nr 123-ab_1", true},
        {"(a+)+$", false, std::string(40, 'a') + "!", false},  // runaway backtracking stops at the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        TRegExpr re(c.pattern, c.case_insensitive);
        ASSERT_TRUE(re.Valid()) << re.Error();
        EXPECT_EQ(c.found, re.Search(c.text));
    }
}

TEST(RegExpr, MatchesAndGroups) {
    TRegExpr re("(\\w)=(x)?(\\d+)");
    TRegExpr::Match m;
    ASSERT_TRUE(re.Find("k=12; j=x3", 0, m));
    ASSERT_EQ(4u, m.offsets.size());
    EXPECT_EQ(0u, m.offsets[0]);
    EXPECT_EQ(4u, m.lengths[0]);
    EXPECT_EQ(std::string::npos, m.offsets[2]);  // the optional group did not take part
    EXPECT_EQ(2u, m.offsets[3]);
    EXPECT_EQ(2u, m.lengths[3]);
    ASSERT_TRUE(re.Find("k=12; j=x3", 4, m));
    EXPECT_EQ(6u, m.offsets[0]);
    EXPECT_EQ(8u, m.offsets[2]);
    EXPECT_FALSE(re.Find("k=12; j=x3", 10, m));
    EXPECT_FALSE(re.Find("k=12", 99, m));
}

TEST(RegExpr, InvalidPattern) {
    TRegExpr re("(a");
    EXPECT_FALSE(re.Valid());
    EXPECT_NE(std::string::npos, re.Error().find("(offset 2)")) << re.Error();
    TRegExpr::Match m;
    EXPECT_FALSE(re.Find("(a", 0, m));
}

}  // namespace
}  // namespace orvix
