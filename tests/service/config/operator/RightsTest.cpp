#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "service/config/Uprawnienia.h"

namespace orvix {
namespace {

TEST(Rights, FixedRightsTestAsATable) {
    struct Case {
        const char* rights_text;
        const char* code;
        bool granted;
    };
    const Case cases[] = {
        // "A,B," grants A and B, with or without their comma, and nothing else.
        {"A,B,", "A", true},
        {"A,B,", "B", true},
        {"A,B,", "A,", true},
        {"A,B,", "B,", true},
        {"A,B,", "C", false},
        {"A,B,", "AB", false},
        // Without the trailing comma the last code is neither at the start nor between commas.
        {"A,B", "B", false},
        {"A,B", "A", true},
        // A code is not found inside a longer one.
        {"q10,q2,", "q1", false},
        {"q10,q1,", "q1", true},
        {"k1,q1,", "q1", true},
        // Any "*" grants everything, "*" itself only then.
        {"A,*,", "Z9", true},
        {"*", "anything", true},
        {"A,B,", "*", false},
        {"A,*", "*", true},
        // An empty code is granted exactly when the text holds "*" or any ",".
        {"A,", "", true},
        {"A", "", false},
        {"", "", false},
        {"*", "", true},
        // Nothing granted by an empty text.
        {"", "A", false},
        // The operator's text joined directly with the group's.
        {"ai0,q1,k2,", "k2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rights_text) + " ? " + c.code);
        EXPECT_EQ(RightsTextGrants(c.rights_text, c.code), c.granted);
    }
}

TEST(Rights, CatalogueHoldsTheGroupsInOrder) {
    auto catalogue = C_UPRAWNIENIA();
    ASSERT_EQ(catalogue.size(), 478u);
    std::set<std::string_view> codes;
    std::vector<std::string> groups;
    for (const auto& right : catalogue) {
        EXPECT_TRUE(codes.insert(right.code).second) << right.code;
        std::string prefix(right.code);
        while (!prefix.empty() && std::isdigit(static_cast<unsigned char>(prefix.back()))) prefix.pop_back();
        ASSERT_NE(prefix.size(), right.code.size()) << right.code << " has no number";
        if (groups.empty() || groups.back() != prefix) groups.push_back(prefix);
    }
    const std::vector<std::string> expected = {"ai", "sj", "ks", "ex", "zas", "p",   "f",  "m",  "k",  "l",  "d",
                                               "r",  "se", "q",  "z",  "a",   "ss_", "mg", "pl", "zp", "zt", "x"};
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(catalogue[0].code, "ai0");
    EXPECT_EQ(catalogue[3].code, "ai3");
    EXPECT_EQ(catalogue.back().code, "x23");
    EXPECT_TRUE(codes.count("q1"));
}

}  // namespace
}  // namespace orvix
