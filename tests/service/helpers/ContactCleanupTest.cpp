#include <gtest/gtest.h>

#include "service/helpers/ContactCleanup.h"

using namespace orvix;

TEST(ContactCleanup, AddressesAndPhones) {
    struct Mail {
        const char* text;
        const char* expected;
    };
    const Mail mails[] = {
        {"Jan Kowalski <jan.kowalski@firma.pl>", "jan.kowalski@firma.pl"},
        {"bez adresu", ""},
        {"jan+biuro@firma.pl", "biuro@firma.pl"},
        {"\"jan\"@firma.pl", "jan@firma.pl"},
        {"a@b@c.pl", "b@c.pl"},
        {"<@firma.pl>", ""},
        {"x_y-z@sub.firma.pl, inny", "x_y-z@sub.firma.pl"},
    };
    for (const auto& c : mails) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, CleanEmailAddress(c.text));
    }
    struct Phone {
        const char* number;
        const char* prefix;
        const char* result;
        bool valid;
    };
    const Phone phones[] = {
        {"+48 600-100-200", "48", "48600100200", true},  {"0 600 100 200", "", "600100200", true},
        {"+48 060 010 020", "48", "48060010020", false}, {"600 100 20", "48", "4860010020", false},
        {"600_1.00\t200", "+48", "+48600100200", true},  {"60010020x", "", "60010020x", false},
    };
    for (const auto& c : phones) {
        SCOPED_TRACE(c.number);
        AnsiString number = c.number;
        EXPECT_EQ(c.valid, NormalizePhone9(number, c.prefix));
        EXPECT_EQ(c.result, number);
    }
}
