#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "service/config/DictionaryTypeList.h"
#include "service/helpers/NumberWords.h"

using namespace orvix;

TEST(NumberWords, PluralFormsByCount) {
    struct Case {
        int64_t n;
        const char* form;
    };
    const Case kCases[] = {
        {0, "minut"},    {1, "minuta"},  {2, "minuty"},      {4, "minuty"},  {5, "minut"},    {11, "minut"},
        {12, "minut"},   {14, "minut"},  {21, "minut"},      {22, "minuty"}, {24, "minuty"},  {101, "minut"},
        {102, "minuty"}, {112, "minut"}, {1000000, "minut"}, {-1, "minuta"}, {-22, "minuty"}, {-5, "minut"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(PluralForm(c.n, "minuta", "minuty", "minut"), c.form);
    }
    EXPECT_EQ(PluralForm(5, "plik", "pliki", "plików"_w, true), "5 plików"_w);
    EXPECT_EQ(PluralForm(7, "raz", "", ""), "raz");  // only the one-form given
    EXPECT_EQ(PluralForm(3, "dzień"_w, "", "dni"), "dzień"_w);
}

TEST(NumberWords, PolishWords) {
    struct Case {
        int32_t n;
        std::string_view words;
    };
    const Case kCases[] = {
        {0, "zero"},
        {1, " jeden"_w},
        {2, " dwa"_w},
        {11, " jedenaście"_w},
        {12, " dwanaście"_w},
        {21, " dwadzieścia jeden"_w},
        {22, " dwadzieścia dwa"_w},
        {101, " sto jeden"_w},
        {115, " sto piętnaście"_w},
        {1000, " jeden tysiąc"_w},
        {2000, " dwa tysiące"_w},
        {5000, " pięć tysięcy"_w},
        {12000, " dwanaście tysięcy"_w},
        {22000, " dwadzieścia dwa tysiące"_w},
        {1000000, " jeden milion"_w},
        {1001000, " jeden milion jeden tysiąc"_w},
        {-7, "minus  siedem"_w},
        {2147483647,
         " dwa miliardy sto czterdzieści siedem milionów czterysta osiemdziesiąt trzy tysiące sześćset "
         "czterdzieści siedem"_w},
        {-2147483647 - 1,
         "minus  dwa miliardy sto czterdzieści siedem milionów czterysta osiemdziesiąt trzy tysiące "
         "sześćset czterdzieści osiem"_w},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Win1250ToUtf8(NumberToWordsPL(c.n)), Win1250ToUtf8(c.words));
    }
    // The system's own spelling of the tens and hundreds stays as it is.
    EXPECT_EQ(NumberToWordsPL(50), " piećdziesiąt"_w);
}

TEST(NumberWords, EnglishWords) {
    struct Case {
        int32_t n;
        const char* words;
    };
    const Case kCases[] = {
        {0, "zero"},
        {7, "seven"},
        {21, "twenty one"},
        {115, "one hundred and fifteen"},
        {100, "one hundred"},
        {1001, "one thousand one"},
        {1100, "one thousand one hundred"},
        {1000000, "one million"},
        {-7, "minus seven"},
        {2000000013, "two billion thirteen"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(NumberToWordsEN(c.n), c.words);
    }
}

TEST(NumberWords, AmountsInWords) {
    struct Case {
        double x;
        std::string_view pln;
        const char* eur;
    };
    const Case kCases[] = {
        {12.50, "dwanaście złotych piećdziesiąt groszy"_w, "twelve euros fifty cents"},
        {1.01, "jeden złoty jeden grosz"_w, "one euro one cent"},
        {2.22, "dwa złote dwadzieścia dwa grosze"_w, "two euros twenty two cents"},
        {0, "zero złotych zero groszy"_w, "zero euros zero cents"},
        {0.21, "zero złotych dwadzieścia jeden groszy"_w, "zero euros twenty one cents"},
        {1.999, "jeden złoty zero groszy"_w, "one euro zero cents"},
        {5.05, "pięć złotych pięć groszy"_w, "five euros five cents"},
        {3.12, "trzy złote dwanaście groszy"_w, "three euros twelve cents"},
        {-2.5, "minus  dwa złote piećdziesiąt groszy"_w, "minus two euros fifty cents"},
        {1000000, "jeden milion złotych zero groszy"_w, "one million euros zero cents"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Win1250ToUtf8(AmountToWordsPLN(c.x, 2)), Win1250ToUtf8(c.pln));
        EXPECT_EQ(AmountToWordsEUR(c.x, 2), c.eur);
    }
    EXPECT_THROW(AmountToWordsPLN(1.5, 0), EConvertError);
    EXPECT_THROW(AmountToWordsPLN(3e9, 2), EConvertError);
    EXPECT_THROW(AmountToWordsEUR(-3e9, 2), EConvertError);
}

TEST(DictionaryTypeList, BuiltInLinesReversedThenUserLines) {
    auto lines = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "L" + std::to_string(i) + "\r\n";
        return text;
    };
    TStringList list;
    list.Add("stale");
    BuildDictionaryTypeList("A\r\nB\r\nC", "", list);
    // A line keeps the id of its position (27 - index) however many lines there are.
    EXPECT_EQ(list.CommaText(), "C,B,A");
    EXPECT_EQ(list.Objects(0), 25);
    EXPECT_EQ(list.Objects(2), 27);

    BuildDictionaryTypeList(lines(29), "U0\r\n\r\nU0", list);
    ASSERT_EQ(list.Count(), 28 + 3);
    EXPECT_EQ(list[0], "L27");
    EXPECT_EQ(list[27], "L0");
    EXPECT_EQ(list.IndexOf("L28"), -1);  // line 28 is lost
    EXPECT_EQ(list[29], "");             // empty lines and duplicates stay
    EXPECT_EQ(list.Objects(30), 30);

    BuildDictionaryTypeList(lines(31), "", list);
    ASSERT_EQ(list.Count(), 30);
    EXPECT_EQ(list[28], "L29");
    EXPECT_EQ(list.Objects(28), -2);
    EXPECT_EQ(list.Objects(29), -3);
}
