#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rtl/TimingTrace.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/Holidays.h"
#include "service/helpers/IsoDateTime.h"
#include "service/helpers/TextBuilder.h"

using namespace orvix;

TEST(TAITextBuilder, AppendIntPadsDigitsNotSign) {
    struct Case {
        int64_t value;
        int width;
        const char* text;
    };
    const Case kCases[] = {
        {7, 3, "007"},
        {-7, 3, "-007"},
        {123456, 2, "123456"},
        {0, 0, "0"},
        {0, 4, "0000"},
        {42, 30, "00000000000000000042"},
        {INT64_MAX, 0, "9223372036854775807"},
        {INT64_MIN, 0, "-9223372036854775808"},
        {INT64_MIN, 25, "-9223372036854775808"},
        {-1, 20, "-00000000000000000001"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TAITextBuilder b(1);
        b.AppendInt(c.value, c.width);
        EXPECT_EQ(b.GetText(), c.text);
    }
}

TEST(TAITextBuilder, GrowsByDoublingFromSixteenAndKeepsEveryByte) {
    TAITextBuilder b(0);
    EXPECT_EQ(b.Capacity(), 16u);
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        std::string piece = std::to_string(i) + std::string(1, static_cast<char>(i % 256));
        b.Append(piece);
        expected += piece;
    }
    EXPECT_EQ(b.Length(), expected.size());
    EXPECT_EQ(b.Capacity(), 4096u);
    EXPECT_EQ(b.GetText(), expected);
    EXPECT_EQ(b.Capacity(), expected.size());  // GetText cuts the buffer
    b.AppendChar('!');
    EXPECT_EQ(b.GetText(), expected + "!");
}

TEST(TAITextBuilder, AppendBufferCopiesFromOneBasedPositionAndNeverPastTheText) {
    struct Case {
        int first;
        int count;
        const char* text;
    };
    const Case kCases[] = {{2, 3, "bcd"}, {1, 0, ""}, {1, -5, ""}, {5, 10, "ef"}, {7, 1, ""}, {0, 2, ""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
        TAITextBuilder b(16);
        b.AppendBuffer("abcdef", c.first, c.count);
        EXPECT_EQ(b.GetText(), c.text);
    }
}

TEST(TAITextBuilder, AppendJsonStringEscapesControlsQuotesBackslashOnly) {
    TAITextBuilder b(4);
    b.AppendJsonString("a/b\t\x01\"\\\x08\x0C\n\r\x1F\xB9\x7F");
    EXPECT_EQ(b.GetText(), "\"a/b\\t\\u0001\\\"\\\\\\b\\f\\n\\r\\u001F\xB9\x7F\"");
}

TEST(JsonEscape, ReturnsPlainTextUnchangedAndEscapesEveryControlByte) {
    EXPECT_EQ(JsonEscape("Zażółć / ok"_w), "Zażółć / ok"_w);
    EXPECT_EQ(JsonEscape(""), "");
    // Every byte below 32 is escaped and nothing else is touched; Python's json gives the oracle
    // forms \b \t \n \f \r and \u00XX (upper-case hex in our writer).
    for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(b);
        std::string escaped = JsonEscape(std::string("x") + static_cast<char>(b) + "y");
        std::string middle = escaped.substr(1, escaped.size() - 2);
        switch (b) {
            case 8:
                EXPECT_EQ(middle, "\\b");
                break;
            case 9:
                EXPECT_EQ(middle, "\\t");
                break;
            case 10:
                EXPECT_EQ(middle, "\\n");
                break;
            case 12:
                EXPECT_EQ(middle, "\\f");
                break;
            case 13:
                EXPECT_EQ(middle, "\\r");
                break;
            default: {
                char want[8];
                std::snprintf(want, sizeof want, "\\u%04X", b);
                EXPECT_EQ(middle, want);
            }
        }
    }
}

TEST(HtmlEscape, AmpersandFirstApostropheKept) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case kCases[] = {
        {"a&lt;", "a&amp;lt;"},
        {"<b class=\"x\">it's</b>", "&lt;b class=&quot;x&quot;&gt;it's&lt;/b&gt;"},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(HtmlEscape(c.in), c.out);
}

TEST(FloatToStrDot, GeneralFormatWithFifteenDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case kCases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1e100, "1E100"},
        {100, "100"},
        {1234.5678, "1234.5678"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStrDot(c.value), c.text);
    }
}

TEST(TryStrToFloatDot, AcceptsDotAndSystemComma) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case kCases[] = {
        {"1.5", true, 1.5},  {" 1,5 ", true, 1.5}, {"-2", true, -2}, {"1e3", true, 1000}, {".5", true, 0.5},
        {"5.", true, 5},     {"", false, 0},       {"  ", false, 0}, {"abc", false, 0},   {"1.2.3", false, 0},
        {"1,2.3", false, 0}, {"1e", false, 0},     {"-", false, 0},  {"1 000", false, 0}, {"1e999", false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        double value = -99;
        EXPECT_EQ(TryStrToFloatDot(c.text, value), c.ok);
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -99);
        EXPECT_DOUBLE_EQ(StrToFloatDotDef(c.text, 7), c.ok ? c.value : 7);
    }
}

TEST(TryParseIsoDateTime, AcceptsDateAndOptionalTime) {
    struct Case {
        const char* text;
        bool ok;
        int y, mo, d, h, mi, s;
    };
    const Case kCases[] = {
        {"2024-05-01 10:30", true, 2024, 5, 1, 10, 30, 0},
        {"2024-05-01T10:30:15", true, 2024, 5, 1, 10, 30, 15},
        {" 2024-05-01 ", true, 2024, 5, 1, 0, 0, 0},
        {"2024-05-01x23:59:59.999Z", true, 2024, 5, 1, 23, 59, 59},
        {"1850-03-04 06:00", true, 1850, 3, 4, 6, 0, 0},
        {"2024-5-1", false},
        {"2024-05-01 10", false},
        {"2024-02-30", false},
        {"2024-13-01", false},
        {"0000-01-01", false},
        {"2024-05-01 24:00", false},
        {"2024-05-01 10:60", false},
        {"2024-05-01 10:30:61", false},
        {"2024-05-01 1a:30", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        TDateTime dt = -1;
        EXPECT_EQ(TryParseIsoDateTime(c.text, dt), c.ok);
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(dt, EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, 0));
    }
    TDateTime dt = 0;
    EXPECT_TRUE(TryParseIsoDate(" 2024-05-01", dt));
    EXPECT_FALSE(TryParseIsoDate("2024-05-01 10:30", dt));
}

TEST(TryParseBool, PolishAndEnglishWords) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    const Case kCases[] = {{"  tak ", true, true}, {"TRUE", true, true}, {"1", true, true},     {"Nie", true, false},
                           {"false", true, false}, {"0", true, false},   {"yes", false, false}, {"", false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        bool value = !c.value;
        bool before = value;
        EXPECT_EQ(TryParseBool(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : before);
    }
}

TEST(Trace, KeepsAtMostThirtyTwoEntries) {
    TraceReset("start");
    for (int i = 1; i < 40; ++i) TraceAdd("m" + std::to_string(i));
    EXPECT_EQ(TraceCount(), 32);
    EXPECT_EQ(TraceText(0), "start");
    EXPECT_EQ(TraceText(31), "m31");
    EXPECT_EQ(TraceText(32), "");
    EXPECT_EQ(TraceText(-1), "");
    EXPECT_GT(TraceTime(31), 0);
    EXPECT_EQ(TraceTime(32), 0);
    TraceReset("again");
    EXPECT_EQ(TraceCount(), 1);
}

TEST(HolidayName, FixedAndMovableHolidays) {
    struct Case {
        int y, m, d;
        std::string_view name;
    };
    const Case kCases[] = {
        {2025, 1, 1, "Nowy Rok"_w},
        {2025, 1, 6, "Trzech Króli"_w},
        {2025, 5, 1, "Święto Pracy"_w},
        {2025, 5, 3, "Święto Konstytucji 3 Maja"_w},
        {2025, 8, 15, "Wniebowzięcie NMP"_w},
        {2025, 11, 1, "Wszystkich Świętych"_w},
        {2025, 11, 11, "Narodowe Święto Niepodległości"_w},
        {2024, 12, 24, ""},
        {2025, 12, 24, "Wigilia"_w},
        {2025, 12, 25, "Boże Narodzenie"_w},
        {2025, 12, 26, "Drugi dzień świąt"_w},
        {2025, 4, 20, "Wielkanoc"_w},
        {2025, 4, 21, "Poniedziałek Wielkanocny"_w},
        {2025, 6, 8, "Zielone Świątki"_w},
        {2025, 6, 19, "Boże Ciało"_w},
        {2024, 3, 31, "Wielkanoc"_w},
        {2025, 6, 18, ""},
        {2025, 7, 2, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_EQ(HolidayName(EncodeDateTime(c.y, c.m, c.d, 13, 45, 0, 0)), c.name);
    }
}

TEST(EasterSunday, KnownDates) {
    struct Case {
        int y, m, d;
    };
    const Case kCases[] = {{1900, 4, 15}, {1961, 4, 2},  {2000, 4, 23}, {2008, 3, 23},
                           {2011, 4, 24}, {2019, 4, 21}, {2038, 4, 25}, {2285, 3, 22}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.y);
        EXPECT_DOUBLE_EQ(EasterSunday(c.y), EncodeDate(c.y, c.m, c.d));
    }
}
