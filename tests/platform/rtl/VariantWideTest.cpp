// Wide (UTF-16) text in the run-time library's Variant: Delphi's varOleStr, narrowed to
// Windows-1250 with "?" where a String is wanted.
#include <gtest/gtest.h>

#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

using namespace orvix;

namespace {

// U+20AC is in Windows-1250 (0x80), U+0436 and the emoji U+1F600 (a surrogate pair) are not.
const WideString kMixed = u"\u20AC\u0436\U0001F600";

TEST(VariantWide, KindAndConversions) {
    const Variant wide = Variant::FromWide(kMixed);
    EXPECT_EQ(varOleStr, wide.VarType());
    EXPECT_TRUE(wide.IsString());
    EXPECT_TRUE(wide.IsWide());
    EXPECT_STREQ("OleStr", wide.TypeName());
    EXPECT_EQ(kMixed, wide.AsWideString());
    EXPECT_EQ("\x80??", wide.AsString());  // the pair is one character, so one "?"
    EXPECT_EQ("\x80??", VarToStr(wide));
    EXPECT_EQ(Win1250ToWide("zażółć"_w), Variant("zażółć"_w).AsWideString());
    EXPECT_EQ(u"12", Variant(int32_t{12}).AsWideString());

    struct Number {
        const char16_t* text;
        int64_t value;
    };
    for (const Number& n : {Number{u"42", 42}, Number{u" -7", -7}, Number{u"$FF", 255}}) {
        EXPECT_EQ(n.value, Variant::FromWide(n.text).AsInt64());
        EXPECT_EQ(static_cast<double>(n.value), Variant::FromWide(n.text).AsDouble());
    }
    EXPECT_TRUE(Variant::FromWide(u"True").AsBoolean());
    try {
        (void)wide.AsInteger();
        ADD_FAILURE() << "no error";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ("Could not convert variant of type (OleStr) into type (Integer)", e.Message());
    }
    // Copies keep the text.
    Variant copy = wide;
    Variant assigned;
    assigned = copy;
    EXPECT_EQ(kMixed, assigned.AsWideString());
}

TEST(VariantWide, ComparisonWidensTheAnsiSide) {
    struct Compare {
        const char* name;
        Variant a, b;
        int expected;
    };
    const Compare kCases[] = {
        {"same text, wide and ansi", Variant::FromWide(u"\u20AC"), Variant("\x80"), 0},
        {"a character 1250 lacks is not its question mark", Variant::FromWide(u"\u0436"), Variant("?"), 1},
        {"code unit order", Variant("z"), Variant::FromWide(u"\u0436"), -1},
        {"both wide", Variant::FromWide(kMixed), Variant::FromWide(kMixed), 0},
        {"wide against a number", Variant::FromWide(u"10"), Variant(int32_t{9}), 1},
        {"Null below wide", Variant::Null(), Variant::FromWide(u""), -1},
    };
    for (const Compare& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, VarCompare(c.a, c.b));
        EXPECT_EQ(-c.expected, VarCompare(c.b, c.a));
    }
}

}  // namespace
