/*
 * Tests the percent, URL, XML and JSON encodings of Windows-1250 text, first on fixed examples and
 * then against Python. JSON is also decoded again, so a text must survive the round trip.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/process/ProcessRunner.h"
#include "service/helpers/WebCodecs.h"

using namespace orvix;

TEST(WebCodecs, Encodings) {
    EXPECT_EQ(AnsiString("a b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25ż"_w),
              PercentEncodeReserved("a b!*'();:@&=+$,/?#[]%ż"_w));
    // The text is turned into UTF-8 first, so "ż" becomes the two bytes C5 BC, while the percent
    // encoding above leaves it as one raw byte.
    EXPECT_EQ("a+b%C5%BC%26%7E!$'()*-.@_", URLEncodeUTF8("a bż&~!$'()*-.@_"_w));
    EXPECT_EQ(AnsiString("&lt;a href=&quot;x&quot;&gt;&amp;&apos;ż"_w), XMLEscape("<a href=\"x\">&'ż"_w));

    struct Json {
        std::string text;
        std::string escaped;
    };
    const Json json[] = {
        {std::string("ą"_w), "\\u0105"},
        {"a/b", "a\\/b"},
        {"\b\t\n\f\r\"\\", "\\b\\t\\n\\f\\r\\\"\\\\"},
        {std::string("\x01\x7F", 2), "\\u0001\\u007F"},
        {std::string("€"_w) + "\x81", "\\u20AC\\u0081"},
    };
    for (const auto& c : json) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(c.escaped, JSONEscapeString(c.text));
        EXPECT_EQ(c.text, JSONUnescapeString(c.escaped));
    }
    EXPECT_EQ("a'b", JSONUnescapeString("a\\'b"));
    EXPECT_EQ("ab", JSONUnescapeString("a\\xb"));   // unknown escape drops both
    EXPECT_EQ("?", JSONUnescapeString("\\u4E2D"));  // no Windows-1250 character
    EXPECT_EQ(std::string("ł"_w), JSONUnescapeString("\\u0142"));
    EXPECT_THROW(JSONUnescapeString("\\u12G4"), EConvertError);
    EXPECT_THROW(JSONUnescapeString("x\\u12"), EConvertError);
}

// Python's urllib and json, with the few differences of these encodings written down: "~"
// and DEL are encoded, "/" is escaped, hexadecimal digits are upper case.

TEST(WebCodecs, EncodingsMatchPythonOracle) {
    std::vector<std::string> texts;
    std::string all;
    // Starts at 1, leaving out NUL; bytes from 0x80 join only if they have a code point.
    for (int b = 1; b < 256; ++b)
        if (b < 0x80 || CodePointFromWin1250(static_cast<unsigned char>(b)) != 0) all += static_cast<char>(b);
    texts.push_back(all);
    texts.push_back(std::string("Zażółć gęślą jaźń / \"cytat\" 100% + ~tylda"_w));
    // Each text travels as one line of hexadecimal digits, because the first contains line breaks
    // itself and would otherwise be split by Python's line loop.
    std::string input;
    for (const auto& t : texts) {
        for (unsigned char c : Win1250ToUtf8(t))
            input += "0123456789abcdef"[c >> 4], input += "0123456789abcdef"[c & 15];
        input += "\n";
    }
    RunOptions options;
    options.input = input;
    auto result = RunProcess({"/usr/bin/python3", "-c",
                              "import sys, json, re, urllib.parse\n"
                              "for line in sys.stdin:\n"
                              "    s = bytes.fromhex(line.strip()).decode('utf-8')\n"
                              "    u = urllib.parse.quote_plus(s, safe=\"!$'()*@\").replace('~', '%7E')\n"
                              "    j = json.dumps(s, ensure_ascii=True)[1:-1].replace('/', '\\\\/').replace('\\x7f', "
                              "'\\\\u007f')\n"
                              "    j = re.sub(r'\\\\u([0-9a-f]{4})', lambda m: '\\\\u' + m.group(1).upper(), j)\n"
                              "    print(u)\n"
                              "    print(j)\n"},
                             options);
    ASSERT_TRUE(result.exited) << result.start_error;
    ASSERT_EQ(0, result.exit_code) << result.error;
    // Python prints two lines per text, URL form first, in the order the texts were sent. Both
    // forms escape line breaks, so reading by line keeps them paired.
    std::istringstream lines(result.output);
    for (const auto& t : texts) {
        std::string url, json;
        std::getline(lines, url);
        std::getline(lines, json);
        EXPECT_EQ(url, URLEncodeUTF8(t));
        EXPECT_EQ(json, JSONEscapeString(t));
        // Decodes Python's output rather than our own, so an error shared by the encoder and the
        // decoder cannot hide.
        EXPECT_EQ(t, JSONUnescapeString(json));
    }
}
