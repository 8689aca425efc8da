// The DB unit's filter expressions over one row: comparisons with the NULL rule, partial texts
// with *, LIKE, IN, the functions, the options, and the DB unit's messages for what does not parse.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/DataSetFilter.h"

namespace orvix::scriptclasses {
namespace {

// ID, NAZWA, KWOTA, DATA, STATUS (NULL), AKTYWNY
const std::vector<std::string> kNames = {"ID", "NAZWA", "KWOTA", "DATA", "STATUS", "AKTYWNY"};
// The values stand in the order of kNames, because Index gives positions in that list and the
// filter reads the row by them. DATA carries a time, 9:30, so it lies after '14.03.2025' and
// before '14.03.2025 10:00:00'. 12.5 is exact in binary, which lets the cases compare KWOTA * 2
// and KWOTA / 5 with =.
std::vector<Variant> Row() {
    return {Variant(int32_t{7}), Variant(Utf8ToWin1250("Łódź Sp. z o.o.")),
            Variant(12.5),       Variant::FromDateTime(EncodeDateTime(2025, 3, 14, 9, 30, 0, 0)),
            Variant::Null(),     Variant(true)};
}
// The filter calls this for the field names it meets while it parses. Case does not matter for
// ASCII letters, and -1 leads to the "Field 'BRAK' not found" message tested below.
int Index(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (AsciiSameText(kNames[i], name)) return static_cast<int>(i);
    return -1;
}

TEST(DataSetFilter, RowsPassAsTheDbUnitFiltersThem) {
    struct Case {
        const char* text;
        bool passes;
        // The first flag makes comparisons ignore case, the second makes * an ordinary character.
        // Left out, case counts and a * at the end of a text compared with = or <> stands for any
        // rest.
        FilterExpression::Options options = {};
    };
    // STATUS = 1 and STATUS <> 1 are both false, since a NULL compared with a value lets the row
    // through neither way; = null and is null are what find it. SUBSTRING counts from 1: in 'Łódź
    // Sp. z o.o.' the blank is character 5, so position 6 begins at 'Sp.'.
    const Case kCases[] = {
        {"ID = 7", true},
        {"ID <> 7", false},
        {"ID >= 7 and KWOTA < 12.6", true},
        {"ID > 7 or KWOTA > 12", true},
        {"not (ID = 7)", false},
        {"ID + 3 = 10 and KWOTA * 2 = 25 and ID - 1 = 6 and KWOTA / 5 = 2.5", true},
        {"-ID = -7", true},
        {"[NAZWA] = 'Łódź Sp. z o.o.'", true},
        {"NAZWA = 'łódź sp. z o.o.'", false},
        {"NAZWA = 'łódź sp. z o.o.'", true, {true, false}},
        {"NAZWA = 'Łódź*'", true},
        {"NAZWA <> 'Łódź*'", false},
        {"NAZWA = 'Łódź*'", false, {false, true}},
        {"NAZWA = 'łÓDŹ*'", true, {true, false}},
        {"NAZWA like '%Sp.%'", true},
        {"NAZWA like '_ódź%'", true},
        {"NAZWA not like '%S.A.%'", true},
        {"NAZWA like '%SP.%'", true, {true, false}},
        {"ID in (1, 7, 9)", true},
        {"ID not in (1, 2)", true},
        {"NAZWA in ('a', 'b')", false},
        {"STATUS is null", true},
        {"STATUS = null", true},
        {"STATUS is not null", false},
        {"STATUS <> NULL", false},
        {"STATUS = 1", false},
        {"STATUS <> 1", false},
        {"ID is not null", true},
        {"DATA >= '14.03.2025' and DATA < '15.03.2025'", true},
        {"DATA > '14.03.2025 10:00:00'", false},
        {"YEAR(DATA) = 2025 and MONTH(DATA) = 3 and DAY(DATA) = 14 and HOUR(DATA) = 9 and MINUTE(DATA) = 30", true},
        {"DATE(DATA) = '14.03.2025'", true},
        {"UPPER(NAZWA) = 'ŁÓDŹ SP. Z O.O.' and LOWER(NAZWA) = 'łódź sp. z o.o.'", true},
        {"SUBSTRING(NAZWA, 1, 4) = 'Łódź' and SUBSTRING(NAZWA, 6) = 'Sp. z o.o.'", true},
        {"TRIM(' a ') = 'a' and TRIMLEFT(' a') = 'a' and TRIMRIGHT('a ') = 'a'", true},
        {"AKTYWNY", true},
        {"AKTYWNY = TRUE and not AKTYWNY = FALSE", true},
        {"NAZWA + '!' = 'Łódź Sp. z o.o.!'", true},
        {"GETDATE() > DATA", true},
    };
    const std::vector<Variant> row = Row();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The row's texts are Windows-1250, one byte a letter, so the filter must be too. In UTF-8
        // the letter Ł takes two bytes, and '_ódź%' or SUBSTRING(NAZWA, 1, 4) would count wrongly.
        FilterExpression e(Utf8ToWin1250(c.text), Index);
        EXPECT_EQ(c.passes, e.Accepts(row, c.options));
    }
}

TEST(DataSetFilter, TextThatIsNoExpressionRaisesTheDbUnitsMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    // These fail in the constructor, before any row is seen. The texts are plain ASCII and need no
    // conversion.
    const Case kCases[] = {
        {"NAZWA = 'abc", "Unterminated string constant"},
        {"[NAZWA = 1", "Unterminated field name"},
        {"ID = 7 )", "Filter expression incorrectly terminated"},
        {"ID = ", "Expression expected but nothing found"},
        {"(ID = 7", "')' expected but nothing found"},
        {"ID # 7", "Invalid filter expression character: '#'"},
        {"ID in ()", "IN predicate list may not be empty"},
        {"ID in (1 2)", "')' or ',' expected but 2 found"},
        {"ID > NULL", "NULL only allowed with '=' and '<>'"},
        {"BRAK = 1", "Field 'BRAK' not found"},
        {"SUBSTRING(NAZWA)", "Incorrectly formed filter expression"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        try {
            FilterExpression e(c.text, Index);
            ADD_FAILURE() << "parsed";
        } catch (const script::ScriptError& error) {
            EXPECT_EQ("EDatabaseError", error.class_name());
            EXPECT_EQ(c.message, error.message());
        }
    }
    // A value of the wrong kind fails where the row is tested.
    FilterExpression e("NAZWA > 5 * DATA", Index);
    // The expression is built outside this check, so a refusal at parsing would fail the test:
    // only Accepts is expected to throw.
    EXPECT_THROW(e.Accepts(Row(), {}), script::ScriptError);
}

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Nesting a script may build by the hundred thousand is the DB unit's error, never a crash; a long
// flat chain of alternatives is no nesting.
TEST(DataSetFilter, DeepNestingIsAnErrorAndLongChainsStillFilter) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Additions and products have no brackets, yet their long chains count as nesting, unlike the
    // AND and OR chains further down, which must pass at 20000 terms.
    const Case kTooDeep[] = {
        {"parentheses", Repeat("(", 5000) + "ID = 7" + Repeat(")", 5000)},
        {"minus signs", "ID = " + Repeat("-", 20000) + "7"},
        {"not", Repeat("NOT ", 100000) + "ID = 7"},
        {"function calls", "NAZWA = " + Repeat("UPPER(", 20000) + "NAZWA" + Repeat(")", 20000)},
        {"IN lists", "ID in (" + Repeat("(ID in (", 10000) + "7" + Repeat("))", 10000) + ")"},
        {"additions", "ID = 7" + Repeat(" + ID", 100000)},
        {"products", "KWOTA = " + Repeat("KWOTA * ", 100000) + "1"},
    };
    for (const Case& c : kTooDeep) {
        SCOPED_TRACE(c.name);
        try {
            FilterExpression e(c.text, Index);
            ADD_FAILURE() << "parsed";
        } catch (const script::ScriptError& error) {
            EXPECT_EQ("EDatabaseError", error.class_name());
            // The type of the exception alone would not do: another parse error raised first would
            // hide that the depth was not limited.
            EXPECT_EQ("Filter expression nested too deeply", error.message());
        }
    }
    struct Fits {
        const char* name;
        std::string text;
        bool passes;
    };
    // An even number of minus signs leaves 7 and an odd one gives -7, so 200 and 201 together show
    // that each sign is applied. In the long chains the deciding term comes last: KWOTA is 12.5,
    // so "> 12" passes after 20000 true terms and "> 13" does not. AND binds tighter than OR, so
    // the last pair alone lets the row pass in "ANDs in ORs".
    const Fits kFits[] = {
        {"200 parentheses", Repeat("(", 200) + "ID = 7" + Repeat(")", 200), true},
        {"200 minus signs", "ID = " + Repeat("- ", 200) + "7", true},
        {"201 minus signs", "ID = " + Repeat("- ", 201) + "7", false},
        {"ORs", Repeat("ID = 1 OR ", 20000) + "ID = 7", true},
        {"ORs none true", Repeat("ID = 1 OR ", 20000) + "ID = 8", false},
        {"ANDs", Repeat("ID = 7 AND ", 20000) + "KWOTA > 12", true},
        {"ANDs one false", Repeat("ID = 7 AND ", 20000) + "KWOTA > 13", false},
        {"ANDs in ORs", Repeat("ID = 1 AND KWOTA > 0 OR ", 10000) + "ID = 7 AND NOT KWOTA > 13", true},
    };
    const std::vector<Variant> row = Row();
    for (const Fits& c : kFits) {
        SCOPED_TRACE(c.name);
        FilterExpression e(c.text, Index);
        EXPECT_EQ(c.passes, e.Accepts(row, {}));
    }
}

}  // namespace
}  // namespace orvix::scriptclasses
