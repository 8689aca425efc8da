/*
 * Tests finding, peeking at and extracting separated tokens, and cutting a text into chunks of
 * limited length. ExtractToken and TakeChunk take the text by reference and remove what they
 * return, so the tests check both the result and what is left. Positions and token numbers count
 * from 1, and 0 or an empty text stands for not found.
 */
#include <gtest/gtest.h>

#include "service/helpers/Tokens.h"

using namespace orvix;

TEST(Tokens, PositionsAndTokens) {
    EXPECT_EQ("cba", ReverseString("abc"));
    struct LastPosCase {
        const char* part;
        const char* text;
        int expected;
    };
    // The last match counts: in "a@b@c" the second "@" is the fourth character, hence 4.
    const LastPosCase last_pos[] = {
        {"@", "a@b@c", 4}, {"@", "a@b", 2}, {"@", "abc", 0}, {"ab", "abab", 3}, {"abc", "ab", 0}, {"x", "", 0},
    };
    for (const auto& c : last_pos) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, LastPos(c.part, c.text));
    }

    EXPECT_EQ("A", PeekToken("A;B", ";"));
    EXPECT_EQ("AB", PeekToken("AB", ";"));
    // Extraction drops the separator together with the token; without a separator the whole text
    // is the token and nothing remains.
    AnsiString text = "A::B::C";
    EXPECT_EQ("A", ExtractToken(text, "::"));
    EXPECT_EQ("B::C", text);
    text = "no separator";
    EXPECT_EQ("no separator", ExtractToken(text, ";"));
    EXPECT_EQ("", text);

    struct TokenCase {
        int n;
        const char* text;
        const char* expected;
    };
    // Numbers outside the tokens give an empty text, blanks around a token are trimmed, and an
    // empty token between two separators still counts.
    const TokenCase tokens[] = {
        {1, "A;B;C", "A"}, {2, "A;B;C", "B"}, {3, "A;B;C", "C"},     {4, "A;B;C", ""},
        {0, "A;B;C", ""},  {-1, "A;B", ""},   {2, " a ; b ;c", "b"}, {2, "A;;C", ""},
    };
    for (const auto& c : tokens) {
        SCOPED_TRACE(std::to_string(c.n) + " " + c.text);
        EXPECT_EQ(c.expected, GetToken(c.n, c.text, ";"));
    }
}

TEST(Tokens, TakeChunkKeepsWholeTokensShorterThanTheMaximum) {
    struct Case {
        const char* name;
        const char* text;
        int max;
        std::vector<std::string> chunks;
    };
    // With maximum 10, "abcd efghi" is returned when it is the whole text, but with " jk" behind
    // it the joined 10 characters are not below the maximum, so "abcd" goes alone.
    const Case cases[] = {
        {"whole text of exactly the maximum", "abcd efghi", 10, {"abcd efghi"}},
        {"several words stop one short of the maximum", "abcd efgh ij klm", 10, {"abcd efgh", "ij klm"}},
        {"join stops before reaching the maximum", "abcd efghi jk", 10, {"abcd", "efghi jk"}},
        {"first token longer than the maximum is cut", "abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},
        {"blank rest ends the chunk", "abc   ", 4, {"abc", "  "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString text = c.text;
        std::vector<std::string> chunks;
        // The guard ends the loop should a chunk come back without shortening the text.
        for (int guard = 0; !text.empty() && guard < 20; ++guard) {
            const AnsiString before = text;
            AnsiString chunk = TakeChunk(text, c.max, " ");
            // Joined tokens stay shorter than the maximum; only a whole rest may reach it.
            EXPECT_TRUE(chunk.size() < static_cast<size_t>(c.max) || chunk.find(' ') == std::string::npos ||
                        chunk == before);
            chunks.push_back(chunk);
        }
        EXPECT_EQ(c.chunks, chunks);
    }
}
