// The hexadecimal and percent codecs of platform/text on their own: digits, HexToBin's rules, the
// percent readers and the percent writers' rule sets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text/Hex.h"

namespace orvix {
namespace {

TEST(Hex, DigitValues) {
    struct Case {
        char c;
        int value, upper_value;
    };
    // The characters just outside each digit range ('/', ':', '@', 'G', '`', 'g') catch a bound
    // that is off by one. '\xB9' is negative where char is signed, which would break a table
    // lookup by plain char.
    const Case kCases[] = {{'0', 0, 0},   {'9', 9, 9},   {'A', 10, 10}, {'F', 15, 15},  {'a', 10, -1},
                           {'f', 15, -1}, {'G', -1, -1}, {'g', -1, -1}, {'/', -1, -1},  {':', -1, -1},
                           {'@', -1, -1}, {'`', -1, -1}, {' ', -1, -1}, {'\0', -1, -1}, {'\xB9', -1, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(1, c.c));
        EXPECT_EQ(c.value, HexDigitValue(c.c));
        EXPECT_EQ(c.upper_value, UpperHexDigitValue(c.c));
    }
}

TEST(Hex, BinToHexWritesTwoDigitsAByteInTheCaseAsked) {
    EXPECT_EQ("", BinToHex(""));
    // The length is given because the bytes start with a NUL; without it the view would be empty.
    EXPECT_EQ("00FF7F80", BinToHex(std::string_view("\x00\xff\x7f\x80", 4)));
    EXPECT_EQ("00ff7f80", BinToHex(std::string_view("\x00\xff\x7f\x80", 4), true));
    std::string out = "x";
    AppendHexByte(out, 0xAB, kHexDigitsLower);
    EXPECT_EQ("xab", out);
}

TEST(Hex, HexToBinFollowsItsRules) {
    constexpr THexRules kLenient{};
    constexpr THexRules kFillers{.fillers = " -"};
    constexpr THexRules kOddRefused{.odd_digit_refused = true};
    struct Case {
        const char* name;
        std::string_view text;
        const THexRules& rules;
        bool read;
        std::string_view bytes;
    };
    // Default rules read whole pairs and ignore a last single digit: "414" gives 0x41, "A", and
    // the final 4 is lost unless odd_digit_refused is set. Fillers may even split a pair, so "4
    // 1-42" reads as 41 42, but a character outside both the digits and the fillers refuses the
    // text.
    const Case kCases[] = {
        {"empty", "", kLenient, true, ""},
        {"both cases", "00FF7f80", kLenient, true, std::string_view("\x00\xff\x7f\x80", 4)},
        {"an odd digit dropped", "414", kLenient, true, "A"},
        {"an odd digit refused", "414", kOddRefused, false, ""},
        {"whole pairs under the odd rule", "4142", kOddRefused, true, "AB"},
        {"upper case only refuses a lower-case digit", "4a", kHexUpperCaseRules, false, ""},
        {"upper case only", "4A", kHexUpperCaseRules, true, "J"},
        {"a character outside the rules", "41 42", kLenient, false, ""},
        {"fillers passed over, between the digits of a byte too", "4 1-42", kFillers, true, "AB"},
        {"a character that is no filler", "41.42", kFillers, false, ""},
        {"0x is no prefix", "0x41", kLenient, false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Old content must be replaced, unlike with AppendHexByte, which adds to its string. After
        // a refusal the bytes are not checked.
        std::string bytes = "stale";
        EXPECT_EQ(c.read, HexToBin(c.text, c.rules, bytes));
        if (c.read) {
            EXPECT_EQ(c.bytes, bytes);
        }
    }
}

TEST(Percent, TheForgivingReaderKeepsWhatIsNoEscape) {
    struct Case {
        std::string_view text, decoded;
    };
    // A percent without two hexadecimal digits is kept and reading goes on at the very next
    // character, so in "%%41" the first percent stays and the second starts an escape: "%A". A
    // plus is never a space here.
    const Case kCases[] = {
        {"", ""},
        {"plain.txt", "plain.txt"},
        {"%41%62", "Ab"},
        {"%c5%BC", "\xc5\xbc"},
        {"%", "%"},
        {"%4", "%4"},
        {"100%", "100%"},
        {"%zz%4G", "%zz%4G"},
        {"%%41", "%A"},
        {"a+b", "a+b"},
        {"%00", std::string_view("\0", 1)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(c.decoded, DecodePercent(c.text));
    }
}

TEST(Percent, TheStrictReaderRefusesAPercentWithoutTwoDigits) {
    constexpr TPercentDecodeRules kForm{.plus_as_space = true, .double_percent = true};
    constexpr TPercentDecodeRules kKept{.bad_escape_kept = true};
    struct Case {
        const char* name;
        std::string_view text;
        // One row binds this to a temporary. Brace initialisation of an aggregate keeps it alive
        // as long as the table; giving Case a constructor would leave the reference dangling.
        const TPercentDecodeRules& rules;
        bool read;
        std::string_view decoded;
        // The position of the percent sign that was refused, compared only in rows that are not
        // read; the 0 in the others is a filler.
        std::size_t refused_at;
    };
    // "100%%41" fails at 3 under the default rules because the second percent is no digit; with
    // double_percent the pair would stand for one percent sign. In the last row the plus stays,
    // since kKept does not set plus_as_space.
    const Case kCases[] = {
        {"a form value", "a+b%20c%2B", kForm, true, "a b c+", 0},
        {"a doubled percent", "100%%", kForm, true, "100%", 0},
        {"a doubled percent not asked for", "100%%41", TPercentDecodeRules{}, false, "", 3},
        {"bad digits", "ab%4G", kForm, false, "", 2},
        {"cut short", "ab%4", kForm, false, "", 2},
        {"at the very end", "ab%", kForm, false, "", 2},
        {"kept as it stands", "ab%4G+", kKept, true, "ab%4G+", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        std::size_t refused_at = 0;
        EXPECT_EQ(c.read, DecodePercent(c.text, c.rules, out, refused_at));
        if (c.read) {
            EXPECT_EQ(c.decoded, out);
        } else {
            EXPECT_EQ(c.refused_at, refused_at);
        }
    }
}

TEST(Percent, EachWriterEscapesTheBytesOfItsRules) {
    // Unreserved characters, a space, punctuation, two control bytes and a two-byte UTF-8 letter,
    // so that any byte class a rule set treats differently shows up in its row.
    const std::string_view every_kind = "aZ09 .-_~/!$'()*@%:&=+,?#[]\"\x01\x7f\xc5\xbc";
    struct Case {
        const char* name;
        const TPercentRules& rules;
        std::string_view encoded;
    };
    // Only form values write a space as "+". The reserved set leaves the space, the quote,
    // controls and non-ASCII bytes raw. The MIME set drops the two control bytes altogether, so
    // its output cannot be read back in full. Trash paths keep "/" and "~".
    const Case kCases[] = {
        {"form values", kFormPercentRules, "aZ09+.-_%7E%2F!$'()*@%25%3A%26%3D%2B%2C%3F%23%5B%5D%22%01%7F%C5%BC"},
        {"reserved characters only", kReservedPercentRules,
         "aZ09 .-_~%2F%21%24%27%28%29%2A%40%25%3A%26%3D%2B%2C%3F%23%5B%5D\"\x01\x7f\xc5\xbc"},
        {"MIME parameter values", kMimeParameterPercentRules,
         "aZ09%20.-_%7E%2F%21%24%27%28%29%2A%40%25%3A%26%3D%2B%2C%3F%23%5B%5D%22%C5%BC"},
        {"trash-info paths", kTrashPathPercentRules,
         "aZ09%20.-_~/%21%24%27%28%29%2A%40%25%3A%26%3D%2B%2C%3F%23%5B%5D%22%01%7F%C5%BC"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded, PercentEncoded(every_kind, c.rules));
        std::string out = "=";
        AppendPercentEncoded(out, every_kind, c.rules);
        EXPECT_EQ("=" + std::string(c.encoded), out);
    }
}

TEST(Percent, WhatTheWritersEncodeReadsBack) {
    std::string every_byte;
    // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    // Both sets encode the percent sign itself, so no raw "%" in the output can be mistaken for an
    // escape.
    for (const TPercentRules* rules : {&kReservedPercentRules, &kTrashPathPercentRules})
        EXPECT_EQ(every_byte, DecodePercent(PercentEncoded(every_byte, *rules)));
    std::string form;
    std::size_t refused_at = 0;
    // Form values need plus_as_space to come back: a space was written as "+", and a real plus as
    // "%2B".
    ASSERT_TRUE(DecodePercent(PercentEncoded(every_byte, kFormPercentRules), TPercentDecodeRules{.plus_as_space = true},
                              form, refused_at));
    EXPECT_EQ(every_byte, form);
}

}  // namespace
}  // namespace orvix
