// Fax numbers and gateway addresses of every gateway kind, and the HTML additions at the
// editor's markers.
#include <gtest/gtest.h>

#include <string>

#include "mail/FaxSystem.h"
#include "platform/rtl/CodePage.h"

namespace orvix {
namespace {

TEST(FaxSystem, NumbersAreNormalisedByTheTwoPrefixes) {
    struct Case {
        const char* name;
        const char* number;
        const char* sending;
        const char* country;
        const char* expected;
    };
    const Case kCases[] = {
        {"plus, blanks, dashes and the country prefix go", "+48 22 123-45-67", "0", "48", "0221234567"},
        {"already carries the sending prefix", "0221234567", "0", "48", "0221234567"},
        {"empty country prefix strips nothing", "48221234567", "", "", "48221234567"},
        {"blank country prefix strips nothing", "48221234567", "", "  ", "48221234567"},
        {"country prefix only at the start", "22 48 1234", "", "48", "22481234"},
        {"the pause letter W stays in either case", "22 w123 W4x", "", "48", "22w123W4"},
        {"letters, dots and brackets go", "(22) 123.45.67 wewn.", "9", "48", "9221234567ww"},
        {"empty number gets the sending prefix", "", "0", "48", "0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int kind : {0, 1, 2, 3, 4, 5, 9})
            EXPECT_EQ(c.expected, TFaxSystem::NormalizeFaxNumber(kind, c.number, c.sending, c.country));
    }
}

TEST(FaxSystem, HelpersKeepTheirOwnCaseRules) {
    EXPECT_EQ("aBc", TFaxSystem::RemoveAll("aXyBxYcXY", "xy"));
    EXPECT_EQ("abc", TFaxSystem::RemoveAll("abc", ""));
    EXPECT_EQ("W48w", TFaxSystem::KeepDialChars("+W 48-w!"));
    EXPECT_EQ("48ab", TFaxSystem::StripPrefix("48ab", "48A"));  // exact case
    EXPECT_EQ("b", TFaxSystem::StripPrefix("Ab", "A"));
    EXPECT_EQ("0123", TFaxSystem::EnsurePrefix("0123", "0"));
    EXPECT_EQ("00123", TFaxSystem::EnsurePrefix("123", "00"));
}

TEST(FaxSystem, GatewayAddressSubjectAndBodyByKind) {
    struct Case {
        int kind;
        std::string to;
        const char* subject;  // after the call
        const char* body;
    };
    // The contact: dialling code "+48 22", number "123-45-67"; sending prefix 0, country 48.
    const Case kCases[] = {
        {0, "", "Oferta", "Treść"},
        {1, "faxserwer@firma.pl", "0221234567", "Treść"},
        {2, "0221234567@fax.operator.pl", "Oferta", "Treść"},
        {3, "fax@bramka3.example", "0221234567", "PARAM-7"},
        {4, "fax@bramka4.example", "0221234567", "PARAM-7"},
        {5, "fax@bramka5.example", "0221234567", "PARAM-7"},
        {6, "", "Oferta", "Treść"},
        {-1, "", "Oferta", "Treść"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        WideString subject = Utf8ToWide("Oferta");
        WideString body = Utf8ToWide("Treść");
        const char* parameter = c.kind == 1 ? "faxserwer@firma.pl" : c.kind == 2 ? "fax.operator.pl" : "PARAM-7";
        const AnsiString to =
            TFaxSystem::FaxAddress(c.kind, {"fax@bramka3.example", "fax@bramka4.example", "fax@bramka5.example"},
                                   "+48 22", parameter, "0", "48", " 123-45-67", subject, body);
        EXPECT_EQ(c.to, to);
        EXPECT_EQ(c.subject, WideToUtf8(subject));
        EXPECT_EQ(c.body, WideToUtf8(body));
    }
}

TEST(HtmlAdditions, HeadAndClosingTextGoAtTheMarkers) {
    const std::string marker = "<!--https://www.orvix.pl/edytor-->";
    const std::string upper_marker = "<!--HTTPS://WWW.ORVIX.PL/EDYTOR-->";
    const std::string body_text = "<html><head><title>x</title>";
    struct Case {
        const char* name;
        std::string html;
        const char* head;
        const char* closing;
        std::string expected;
    };
    const Case kCases[] = {
        {"both markers", body_text + marker + "\r\n</head>\r\n<body>Hi" + marker + "</body></html>\r\n",
         "<style>p{}</style>", "<img src=\"https://t.example/$ID$.gif\">",
         body_text +
             "<style>p{}</style>\r\n</head>\r\n<body>Hi<img src=\"https://t.example/4711.gif\"></body></html>\r\n"},
        {"no markers: unchanged", "<html><head></head><body>x</body></html>\r\n", "H$ID$", "C$ID$",
         "<html><head></head><body>x</body></html>\r\n"},
        {"end marker in capitals is found", "<body>x" + upper_marker + "</BODY></HTML>\r\n", "", "S$ID$/$ID$",
         "<body>xS4711/4711</body></html>\r\n"},
        {"head marker must match exactly", body_text + upper_marker + "\r\n</head>\r\n", "H", "",
         body_text + upper_marker + "\r\n</head>\r\n"},
        {"empty texts just remove the markers", body_text + marker + "\r\n</head>\r\nx" + marker + "</body></html>\r\n",
         "", "", body_text + "\r\n</head>\r\nx</body></html>\r\n"},
        {"end marker not at the end is kept", "x" + marker + "</body></html>\r\n\r\n", "", "C",
         "x" + marker + "</body></html>\r\n\r\n"},
        {"only the first head marker", marker + "\r\n</head>\r\n" + marker + "\r\n</head>\r\n", "$ID$", "",
         "4711\r\n</head>\r\n" + marker + "\r\n</head>\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string html = c.html;
        ApplyHtmlAdditions(html, marker, c.head, c.closing, 4711);
        EXPECT_EQ(c.expected, html);
    }
}

}  // namespace
}  // namespace orvix
