#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/config/ParametryUnit.h"
#include "service/config/StringReplacerUnit.h"

namespace orvix {
namespace {

// A dataset of one row held in memory.
class RowDataSet : public TSRDataSet {
public:
    struct Column {
        std::string name, label, text;
        bool memo = false;
    };
    std::vector<Column> columns;
    bool empty = false;

    bool IsEmpty() const override { return empty; }
    int FieldCount() const override { return static_cast<int>(columns.size()); }
    AnsiString FieldName(int i) const override { return columns[i].name; }
    AnsiString DisplayLabel(int i) const override {
        return columns[i].label.empty() ? columns[i].name : columns[i].label;
    }
    bool IsMemo(int i) const override { return columns[i].memo; }
    AnsiString AsString(int i) const override { return "memo:" + columns[i].text; }
    AnsiString DisplayText(int i) const override { return columns[i].text; }
};

std::string Def(std::string_view name, std::string_view def) {
    return "\"NAME=" + std::string(name) + "\",\"LEVEL=9\",\"FULLNAME=x\",\"TYPE=3\",\"DEFAULT=" + std::string(def) +
           "\"";
}

TDateTime FixedNow() { return EncodeDateTime(2024, 3, 7, 9, 5, 2, 0); }

TEST(StringReplacer, DefaultTokens) {
    // The owner's data comes from the parameter set handed to Replace.
    const std::vector<std::string> defs = {
        Def("C_KNF_WLASCICIEL_NAZWA", "Firma Sp. z o.o."), Def("C_KNF_WLASCICIEL_MIASTO", std::string("Łódź"_w)),
        Def("C_KNF_REPLIKACJA_SUFIKS_BAZY", "/B2"), Def("C_KNF_WLASCICIEL_BANK", "")};
    std::vector<std::string_view> views(defs.begin(), defs.end());
    // The other owner parameters exist in the table only; give the set every one the tokens read.
    std::vector<std::string> rest;
    for (const char* name : {"C_KNF_WLASCICIEL_SKROT", "C_KNF_WLASCICIEL_KOD_POCZTOWY", "C_KNF_WLASCICIEL_ADRES",
                             "C_KNF_WLASCICIEL_TELFAX", "C_KNF_WLASCICIEL_INTERNET", "C_KNF_WLASCICIEL_PELNOMOCNIK_1",
                             "C_KNF_WLASCICIEL_PELNOMOCNIK_2"})
        rest.push_back(Def(name, "?"));
    views.insert(views.end(), rest.begin(), rest.end());
    TParametry set(views);

    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case kCases[] = {
        {"date", "$DATA$", "2024.03.07"},
        {"date in lower case", "dnia $data$", "dnia 2024.03.07"},
        {"time", "$CZAS$", "09:05"},
        {"parts of the clock", "$YYYY$-$YY$-$MM$-$DD$ $HH$:$NN$:$SS$", "2024-24-03-07 09:05:02"},
        {"owner name and town", "$WLASC_NAZWA$, $WLASC_MIASTO$", std::string("Firma Sp. z o.o., Łódź"_w)},
        {"owner empty value", "[$WLASC_BANK$]", "[]"},
        {"copy suffix", "X$SUFIX_BAZY$", "X/B2"},
        {"tab", "a$TAB$b", "a\tb"},
        {"operator tokens are empty here", "[$OPERATOR$][$OPER_INICJ$]", "[][]"},
        {"unknown token stays", "$NIEZNANY$ $DATA", "$NIEZNANY$ $DATA"},
        {"unregistered dataset token stays", "[$#KONTRAHENT$]", "[$#KONTRAHENT$]"},
        {"legacy field token renamed", "$#FIELD_ABC$", "$#USERABC$"},
        {"text without tokens", std::string("zażółć"_w), std::string("zażółć"_w)},
    };
    TStringReplacer replacer(EmptyTokens(), DefaultTokens());
    replacer.SetClock(FixedNow);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, replacer.Replace(c.text, &set));
    }
    // Without a parameter set the calling thread's one is used.
    EXPECT_EQ("Firma Sp. z o.o.", ReplaceTokens("$WLASC_NAZWA$", EmptyTokens(), DefaultTokens()));
}

TEST(StringReplacer, OwnerTokensWithoutAnySetAreEmpty) {
    ASSERT_EQ(nullptr, CurrentParametry());
    EXPECT_EQ("[]", ReplaceTokens("[$WLASC_NAZWA$]", EmptyTokens(), DefaultTokens()));
}

TEST(StringReplacer, NumberingMaskWithCallback) {
    const std::string suffix = Def("C_KNF_REPLIKACJA_SUFIKS_BAZY", "-K2");
    const std::string_view views[] = {suffix};
    TParametry set(views);
    std::vector<std::string> asked;
    TStringReplacer replacer(TaskNumberTokens(), NumberingTokens(), [&](std::string_view token) {
        asked.emplace_back(token);
        return AnsiString("125");
    });
    replacer.SetClock(FixedNow);
    EXPECT_EQ("125/03/24-K2", replacer.Replace("$ZNR$/$MM$/$YY$$SUFIX_BAZY$", &set));
    EXPECT_EQ(std::vector<std::string>{"$ZNR$"}, asked);
    EXPECT_EQ("[]", replacer.Replace("[$OPER_DANE$]", &set));
}

TEST(StringReplacer, DatasetTokens) {
    RowDataSet ds;
    ds.columns = {{"KONTRAHENT", "Kontrahent", "ACME", false},
                  {"UWAGI", "Uwagi", "tekst", true},
                  {"NUMER", "", "17", false},
                  {"USERABC", "Pole ABC", "abc", false}};
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case kCases[] = {
        {"field display text", "$#KONTRAHENT$", "ACME"},
        {"field token ignores case", "$#kontrahent$", "ACME"},
        {"memo gives its text", "$#UWAGI$", "memo:tekst"},
        {"table token whose field exists", "$#NUMER$", "17"},
        {"table token without a field", "[$#INFO$]", "[]"},
        {"legacy field token", "$#FIELD_ABC$", "abc"},
        {"user field kept", "$#FIELD_USERABC$", "$#FIELD_USERABC$"},
    };
    const TSRInfo table[] = {{"$#NUMER$", "numer"}, {"$#INFO$", "info"}};
    TStringReplacer replacer(table, EmptyTokens(), {}, &ds);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, replacer.Replace(c.text));
    }
    // Fields with a label of their own were registered after the table; NUMER has none.
    EXPECT_EQ(5, replacer.Count());
    EXPECT_EQ("$#KONTRAHENT$=Kontrahent", replacer.Item(2));
    EXPECT_THROW(replacer.Item(5), EStringListError);
    EXPECT_THROW(replacer.Item(-1), EStringListError);

    ds.empty = true;
    EXPECT_EQ("[]", replacer.Replace("[$#KONTRAHENT$]"));
}

TEST(StringReplacer, EmptyTableRegistersNoDatasetFields) {
    RowDataSet ds;
    ds.columns = {{"KONTRAHENT", "Kontrahent", "ACME", false}};
    TStringReplacer replacer(EmptyTokens(), EmptyTokens(), {}, &ds);
    EXPECT_EQ(0, replacer.Count());
    EXPECT_EQ("$#KONTRAHENT$", replacer.Replace("$#KONTRAHENT$"));
}

TEST(StringReplacer, SecondRegistrationKeepsPlaceTakesCallback) {
    const TSRInfo plain[] = {{"$A$", "pierwszy"}, {"$B$", "b"}};
    const TSRInfo with_callback[] = {{"$A$", "drugi"}};
    TStringReplacer replacer(with_callback, plain, [](std::string_view) { return AnsiString("z-callbacku"); });
    ASSERT_EQ(2, replacer.Count());
    EXPECT_EQ("$A$=drugi", replacer.Item(0));
    EXPECT_EQ("z-callbacku", replacer.Replace("$a$"));
}

TEST(StringReplacer, ValueHoldingALaterTokenIsReplacedAgain) {
    auto answer = [](std::string_view token) { return AnsiString(token == "$X$" ? "[$T$]" : "t"); };
    const TSRInfo x_first[] = {{"$X$", ""}, {"$T$", ""}};
    const TSRInfo t_first[] = {{"$T$", ""}, {"$X$", ""}};
    EXPECT_EQ("[t]", ReplaceTokens("$X$", x_first, EmptyTokens(), answer));
    EXPECT_EQ("[$T$]", ReplaceTokens("$X$", t_first, EmptyTokens(), answer));
}

TEST(StringReplacer, BuiltInTableSizes) {
    EXPECT_EQ(23u, DefaultTokens().size());
    EXPECT_EQ(7u, NumberingTokens().size());
    EXPECT_EQ(83u, OrderTemplateTokens().size());
    EXPECT_EQ(27u, OrderItemTokens().size());
    EXPECT_EQ(70u, TaskTemplateTokens().size());
    EXPECT_EQ(5u, OrderNumberTokens().size());
}

}  // namespace
}  // namespace orvix
