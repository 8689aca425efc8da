#include <gtest/gtest.h>

#include "ai/PromptText.h"

using namespace orvix;

TEST(SanitizeForPrompt, ReplacesMarkupCharactersAndTrims) {
    EXPECT_EQ(SanitizeForPrompt("\t $x*y\\z~ [a] `b`\r\n\x01"), "x y z  (a) 'b'");
    EXPECT_EQ(SanitizeForPrompt(" \n "), "");
}

TEST(FindDollarToken, FindsFirstUpperCaseToken) {
    struct Case {
        const char* text;
        int start;
        int pos;
        const char* name;
        int length;
    };
    const Case kCases[] = {
        {"$ab$ $X1$", 1, 6, "X1", 4},
        {"$$", 1, 0, "", 0},
        {"$A_1$", 1, 1, "A_1", 5},
        {"$A_1$", 2, 0, "", 0},
        {"x $DATA$ $CZAS$", 4, 10, "CZAS", 6},
        {"$DATA", 1, 0, "", 0},
        {"$", 1, 0, "", 0},
        {"$A$", -3, 1, "A", 3},
        {"$A-$B$", 1, 4, "B", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        std::string name = "stale";
        int length = -1;
        EXPECT_EQ(FindDollarToken(c.text, c.start, name, length), c.pos);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(length, c.length);
    }
    EXPECT_TRUE(HasDollarToken("a $B$"));
    EXPECT_FALSE(HasDollarToken("a $b$"));
}
