#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "service/helpers/ConversionUtils.h"

using namespace orvix;

TEST(ConversionUtils, RoundingSizesAndBits) {
    EXPECT_EQ(RoundToDecimals(0, 2.5), 2);
    EXPECT_EQ(RoundToDecimals(0, 3.5), 4);
    EXPECT_DOUBLE_EQ(RoundToDecimals(2, 1.255), 1.25);  // 125.49999... before the tie rule
    struct Size {
        double bytes;
        const char* text;
    };
    const Size kSizes[] = {{0, "0 B"},
                           {-5, "0 B"},
                           {1023, "1023 B"},
                           {1536, "1,50 kB"},
                           {1048576, "1,00 MB"},
                           {1073741824, "1,00 GB"},
                           {5.5 * 1073741824, "5,50 GB"}};
    for (const auto& s : kSizes) {
        SCOPED_TRACE(s.bytes);
        EXPECT_EQ(FormatByteSize(s.bytes), s.text);
    }
    EXPECT_EQ(BitValue(33), BitValue(1));
    EXPECT_EQ(BitValue(31), INT32_MIN);
    EXPECT_TRUE(IsBitSetInInt(3, 0b1000));
    EXPECT_FALSE(IsBitSetInInt(35, 0b0111));
    EXPECT_EQ(SetBitInInt(0, 0b110, true), 0b111);
    EXPECT_EQ(SetBitInInt(2, 0b110, false), 0b010);
}

TEST(ConversionUtils, TextsToNumbers) {
    EXPECT_DOUBLE_EQ(StrToFloatAnySep("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(" 1\xA0"
                                      "234,5 "),
                     1234.5);
    EXPECT_THROW(StrToFloatAnySep("1.2.3"), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloatAnySepDef("x", -1), -1);
    AnsiString host = "mail.example:abc";
    int port = 0;
    SplitHostPort(host, port, 25);
    EXPECT_EQ(host, "mail.example");
    EXPECT_EQ(port, 25);
    host = "localhost:2525";
    SplitHostPort(host, port, 25);
    EXPECT_EQ(port, 2525);
    EXPECT_EQ(PadLeft("7", '0', 3), "007");
    EXPECT_EQ(PadLeft("1234", '0', 3), "1234");
    EXPECT_EQ(PadLeft("7", '\0', 3), "7");
    IntArray ids;
    CommaTextToIntArray("3, 5,7", ids);
    EXPECT_EQ(ids, (IntArray{3, 5, 7}));
    AddUniqueToIntArray(ids, 5);
    AddUniqueToIntArray(ids, 9);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_THROW(CommaTextToIntArray("1,x", ids), EConvertError);
    EXPECT_EQ(VarToIntDef(Variant::Null(), 7), 7);
    EXPECT_EQ(VarToIntDef(Variant("12"), 7), 12);
    EXPECT_EQ(VarToIntDef(Variant("abc"), 7), 7);
    EXPECT_EQ(VarArrayCount(Variant::ArrayOf({Variant(1), Variant(2)})), 2);
    EXPECT_EQ(VarArrayCount(Variant::Null()), 0);
}

TEST(ConversionUtils, PeselCheckDigit) {
    EXPECT_TRUE(IsValidPESEL("44051401359"));
    EXPECT_FALSE(IsValidPESEL("44051401358"));
    EXPECT_FALSE(IsValidPESEL("4405140135"));
    EXPECT_TRUE(IsValidPESEL("00000000000"));  // weighted sum ending in 0 needs a last digit 0
    EXPECT_THROW(IsValidPESEL("4405140135X"), EConvertError);
    int32_t d, h, m;
    SplitMinutes(1441 + 125, d, h, m);
    EXPECT_EQ(d * 10000 + h * 100 + m, 10206);
    EXPECT_DOUBLE_EQ(MinutesToDateTime(-5), 0);
    EXPECT_DOUBLE_EQ(MinutesToDateTime(1440 + 90), 1 + EncodeTime(1, 30, 0, 0));
}

TEST(ConversionUtils, DailyWindowCrossingMidnight) {
    const TDateTime today = EncodeDate(2024, 5, 10);
    const TDateTime start = EncodeTime(22, 0, 0, 0), end = EncodeTime(6, 0, 0, 0);
    struct Case {
        const char* name;
        TDateTime moment;
        bool inside;
    };
    const Case kCases[] = {
        {"23:30 today", today + EncodeTime(23, 30, 0, 0), true},
        {"05:00 today (window began yesterday)", today + EncodeTime(5, 0, 0, 0), true},
        {"12:00 today", today + EncodeTime(12, 0, 0, 0), false},
        {"06:00:59 is the last minute", today + EncodeTime(6, 0, 59, 0), true},
        {"06:01 is out", today + EncodeTime(6, 1, 0, 0), false},
        {"22:00 of the day after tomorrow", today + 2 + EncodeTime(22, 0, 0, 0), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTimeInDailyWindow(true, c.moment, start, end, today), c.inside);
    }
    EXPECT_FALSE(IsTimeInDailyWindow(true, today, 0, 0, today));  // no window
    EXPECT_TRUE(IsTimeInDailyWindow(false, today, 0, 0, today));  // a single minute
    EXPECT_TRUE(IsTimeInDailyWindow(true, today + EncodeTime(13, 0, 0, 0), today - 3 + EncodeTime(12, 0, 0, 0),
                                    EncodeTime(14, 0, 0, 0), today));  // only the times of day count
}

TEST(ConversionUtils, ConditionalChoiceArrayAppendAndBooleanText) {
    struct Case {
        bool condition;
        int32_t integer;
        const char* text;
        const char* true_false;
    };
    const Case kCases[] = {{true, 7, "tak", "TRUE"}, {false, -3, "nie", "FALSE"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.true_false);
        EXPECT_EQ(IfThenInt(c.condition, 7, -3), c.integer);
        EXPECT_EQ(IfThenStr(c.condition, "tak", "nie"), c.text);
        EXPECT_EQ(IfThenStrAI(c.condition, "tak", "nie"), c.text);
        EXPECT_EQ(BoolToTrueFalse(c.condition), c.true_false);
        // A variant keeps its kind: Null stays Null, a text stays a text.
        const Variant chosen = IfThenVar(c.condition, Variant(std::string("tak")), Variant::Null());
        EXPECT_EQ(chosen.IsNull(), !c.condition);
        if (c.condition) {
            EXPECT_EQ(chosen.AsString(), "tak");
        }
    }
    // Appending keeps every value in order, repeats too; the unique form does not repeat.
    IntArray values;
    for (int32_t v : {5, 1, 5}) IntArrayAppend(values, v);
    EXPECT_EQ(values, (IntArray{5, 1, 5}));
    AddUniqueToIntArray(values, 1);
    AddUniqueToIntArray(values, 9);
    EXPECT_EQ(values, (IntArray{5, 1, 5, 9}));
}
