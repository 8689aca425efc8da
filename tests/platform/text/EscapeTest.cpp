// The escapers and readers of platform/text on their own: each rule set of a writer or reader on
// the inputs where the rule sets differ, and the edges of every one (empty text, a cut-off escape,
// text right at the end).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text/Escape.h"

namespace orvix {
namespace {

using namespace std::string_view_literals;

// Five rule sets escape one input, so each difference shows in a single row. The apostrophe stays,
// becomes "&apos;" or becomes "&#39;"; the byte 0x01 is kept or dropped; CR is kept, dropped
// (metadata) or written as "&#13;" (files). Tab and LF pass through all five.
TEST(Escape, XmlWritersDifferInTheApostropheControlsAndCr) {
    const std::string_view text = "<a href=\"x\">'&'\r\n\t\x01</a>";
    struct Case {
        const char* name;
        const TXmlEscapeRules& rules;
        std::string_view escaped;
    };
    const Case kCases[] = {
        {"HTML", kHtmlEscapeRules, "&lt;a href=&quot;x&quot;&gt;'&amp;'\r\n\t\x01&lt;/a&gt;"},
        {"XML", kXmlEscapeRules, "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;\r\n\t\x01&lt;/a&gt;"},
        {"HTML content", kHtmlContentEscapeRules, "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;\r\n\t\x01&lt;/a&gt;"},
        {"XML metadata", kXmlMetadataEscapeRules, "&lt;a href=&quot;x&quot;&gt;'&amp;'\n\t&lt;/a&gt;"},
        {"XML files", kXmlFileEscapeRules, "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&#13;\n\t&lt;/a&gt;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.escaped, XmlEscaped(text, c.rules));
    }
    EXPECT_EQ("", XmlEscaped("", kXmlEscapeRules));
    // Text that already looks escaped gets no special treatment: its ampersand is escaped again,
    // so running the writer twice changes the result.
    EXPECT_EQ("&amp;amp;", HtmlEscape("&amp;"));
}

TEST(Escape, EntityReadersReadOnceOrEachInTurn) {
    // One pass, whose output is not read again: "&amp;lt;" gives the text "&lt;", not "<".
    // "&nbsp;" becomes the single byte 0xA0, and the unknown "&x" stays.
    EXPECT_EQ("<&lt;>\xA0&x", DecodeEntities("&lt;&amp;lt;&gt;&nbsp;&x", kMemoEntityRules));
    // The result of one replacement is input to a later one here; a single pass would leave
    // "&amp;".
    EXPECT_EQ("&", DecodeEntities("&amp;amp;", kRegistryReplyEntityRules));
    // The CR references go before the doubled ampersands are read, after "&lt;" was.
    EXPECT_EQ("&", DecodeEntities("&am&#xD;p;amp;", kRegistryReplyEntityRules));
    // Dropping the first reference joins "&l" and "t;" into a new "&lt;", which stays as text
    // because that step has already run.
    EXPECT_EQ("&lt;ab", DecodeEntities("&l&#xD;t;a&#xD;b", kRegistryReplyEntityRules));
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(nullptr, EntityAt("x&gt;", 1, kMemoEntityRules));
    EXPECT_EQ(">", EntityAt("x&gt;", 1, kMemoEntityRules)->text);
    EXPECT_EQ(nullptr, EntityAt("x&gt", 1, kMemoEntityRules));
}

TEST(Escape, JsonWritersDifferInTheirRules) {
    EXPECT_EQ("a\\\"b\\\\c/d\\u0001\\n\xB9", JsonEscape("a\"b\\c/d\x01\n\xB9"));
    EXPECT_EQ("plain", JsonEscape("plain"));
    // The ASCII rules turn byte 0xB9 into its Windows-1250 character, U+0105, and escape the slash
    // too; JsonEscape above leaves both alone.
    EXPECT_EQ("a\\u0105\\/", JsonEscaped("a\xB9/", kJsonAsciiEscapeRules));
}

TEST(Escape, OneLetterJsonEscapes) {
    const std::string_view letters = "\"\\/'bfnrtux0";
    // Paired with the letters by position, so both lists must grow together. -1 marks a letter
    // that is no one-letter escape; "u" is among them because it needs digits after it.
    const int expected[] = {'"', '\\', '/', '\'', '\b', '\f', '\n', '\r', '\t', -1, -1, -1};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(std::string(1, letters[i]));
        EXPECT_EQ(expected[i], JsonEscapedCharacter(letters[i]));
    }
    char16_t unit = 0;
    EXPECT_TRUE(JsonUnitOf("00e9", unit));
    EXPECT_EQ(u'\u00e9', unit);
    EXPECT_TRUE(JsonUnitOf("D83D", unit));
    // A lone surrogate half is accepted, as the function reads one UTF-16 unit and not a whole
    // character.
    EXPECT_EQ(0xD83D, unit);
    // Exactly four hexadecimal digits are wanted. The space and the sign are here because number
    // parsers such as strtol would let them pass.
    for (const std::string_view bad : {""sv, "12"sv, "123"sv, "12345"sv, "00G1"sv, " 123"sv, "+123"sv}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(JsonUnitOf(bad, unit));
    }
}

TEST(Escape, JsonStringReadersDifferInTheirRules) {
    struct Case {
        const char* name;
        std::string_view text;
        const TJsonUnescapeRules& rules;
        bool read;
        std::string_view value;
        std::size_t index;  // where the reader ends, or the refused escape's digits start
    };
    const Case kCases[] = {
        {"up to the closing quote", "a\\\"b\"c", kJsonStringReadRules, true, "a\"b", 5},
        {"the whole text", "a\\\"b\"c", kJsonUnescapeRules, true, "a\"b\"c", 6},
        {"unterminated", "ab", kJsonStringReadRules, true, "ab", 2},
        {"every one-letter escape", "\\\"\\\\\\/\\'\\b\\f\\n\\r\\t", kJsonUnescapeRules, true, "\"\\/'\b\f\n\r\t", 18},
        {"an unknown escape keeps its letter", "\\x\\0", kJsonStringReadRules, true, "x0", 4},
        {"an unknown escape goes", "\\x\\0", kJsonUnescapeRules, true, "", 4},
        {"a lone backslash at the end", "a\\", kJsonUnescapeRules, true, "a", 2},
        {"units as Windows-1250", "\\u0105\\u20ac\\u00e9", kJsonStringReadRules, true, "\xB9\x80\xE9", 18},
        {"a unit the code page lacks", "\\u0100\\ud83d", kJsonStringReadRules, true, "??", 12},
        {"an undefined byte stays '?'", "\\u0081", kJsonStringReadRules, true, "?", 6},
        {"an undefined byte kept", "\\u0081\\u0090", kJsonUnescapeRules, true, "\x81\x90", 12},
        {"a bad \\u as '?'", "\\u12\"x", kJsonStringReadRules, true, "?", 6},
        {"a bad \\u cut short", "\\u1", kJsonStringReadRules, true, "?", 3},
        {"a bad \\u refused", "ab\\uZZZZ", kJsonUnescapeRules, false, "", 4},
        {"a short \\u refused", "\\u12", kJsonUnescapeRules, false, "", 2},
        {"a NUL unit", "\\u0000", kJsonUnescapeRules, true, "\0"sv, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The text already in the string must survive, as the reader appends.
        std::string out = "=";
        std::size_t index = 0;
        EXPECT_EQ(c.read, ReadJsonString(c.text, index, c.rules, out));
        // After a refusal only the index is checked; what the output then holds is left open.
        if (c.read) {
            EXPECT_EQ("=" + std::string(c.value), out);
        }
        EXPECT_EQ(c.index, index);
    }
    // A reader of many strings goes on after the closing quote.
    std::string out;
    std::size_t index = 1;
    ASSERT_TRUE(ReadJsonString("\"a\",\"b\"", index, kJsonStringReadRules, out));
    EXPECT_EQ(3u, index);
    // Steps over the comma and the next opening quote, from 3 to 5, because the reader expects to
    // start inside the string.
    index += 2;
    ASSERT_TRUE(ReadJsonString("\"a\",\"b\"", index, kJsonStringReadRules, out));
    EXPECT_EQ("ab", out);
    EXPECT_EQ(7u, index);
}

// A slash is escaped only after "<", which keeps "</script>" from ending the script element.
// U+2028 and U+2029 are written as escapes because older JavaScript engines take them as line ends
// inside a string. Their neighbour U+2027, a cut-off UTF-8 sequence and a tab pass unchanged.
TEST(Escape, JavaScriptStrings) {
    struct Case {
        std::string_view text, escaped;
    };
    const Case kCases[] = {
        {"", ""},
        {"it's \"q\" \\ x", "it\\'s \\\"q\\\" \\\\ x"},
        {"a\r\nb", "a\\r\\nb"},
        {"</script> a/b /", "<\\/script> a/b /"},
        {"line\xe2\x80\xa8par\xe2\x80\xa9", "line\\u2028par\\u2029"},
        {"\xe2\x80\xa7\xe2\x80", "\xe2\x80\xa7\xe2\x80"},
        {"\xc5\xbc\t", "\xc5\xbc\t"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(c.escaped, JsEscaped(c.text));
    }
}

TEST(Escape, ScriptElementGuards) {
    const std::string_view text = "a</script>b</SCRIPT >c</div><!--d</scrip";
    struct Case {
        const char* name;
        const TScriptEndRules& rules;
        std::string_view escaped;
    };
    constexpr TScriptEndRules kEveryClosingTag{.every_closing_tag = true};
    // The first rule set rewrites the tag name in lower case, so "</SCRIPT >" becomes "<\/script
    // >"; the others keep its letters. Only the last two touch "</div>" and the cut-off "</scrip",
    // and only the JSON rules also break up "<!--".
    const Case kCases[] = {
        {"script tags", kScriptEndRules, "a<\\/script>b<\\/script >c</div><!--d</scrip"},
        {"letters kept", kScriptEndLettersKeptRules, "a<\\/script>b<\\/SCRIPT >c</div><!--d</scrip"},
        {"every closing tag", kEveryClosingTag, "a<\\/script>b<\\/SCRIPT >c<\\/div><!--d<\\/scrip"},
        {"JSON", kScriptJsonRules, "a<\\/script>b<\\/SCRIPT >c<\\/div>\\u003c!--d<\\/scrip"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.escaped, ScriptEndEscaped(text, c.rules));
        EXPECT_EQ("", ScriptEndEscaped("", c.rules));
        // Nothing follows the "<", so looking ahead for a slash must stop at the end of the text.
        EXPECT_EQ("<", ScriptEndEscaped("<", c.rules));
    }
}

TEST(Escape, HtmlCharacterReferences) {
    struct Case {
        std::u16string_view text;
        // The index just past the reference, or 0 where there is none.
        std::size_t end;
        char32_t code_point;
    };
    // A non-zero end with code point 0 means a well-formed numeric reference to no usable
    // character: a surrogate, zero, or a value above 0x10FFFF, including one too long for an
    // integer. Names are case-sensitive, and "&lt" may lack its semicolon while "&copy" may not.
    // 150 is read as Windows-1252, giving U+2013, but 129 is undefined there and stays 0x81.
    // Digits must be ASCII: the Arabic-Indic zero and the full-width A are refused.
    const Case kCases[] = {
        {u"&lt;", 4, U'<'},
        {u"&lt x", 3, U'<'},
        {u"&nbsp;", 6, 0xA0},
        {u"&copy;", 6, 0xA9},
        {u"&copy x", 0, 0},
        {u"&Zdot;&", 6, 0x17B},
        {u"&check;", 7, 0x2713},
        {u"&LT;", 0, 0},
        {u"&unknown;", 0, 0},
        {u"&", 0, 0},
        {u"&;", 0, 0},
        {u"&#65;", 5, U'A'},
        {u"&#65x", 4, U'A'},
        {u"&#x41;", 6, U'A'},
        {u"&#X1F600;", 9, 0x1F600},
        {u"&#150;", 6, 0x2013},
        {u"&#129;", 6, 0x81},
        {u"&#xD800;", 8, 0},
        {u"&#x110000;", 10, 0},
        {u"&#99999999999;", 14, 0},
        {u"&#0;", 4, 0},
        {u"&#x;", 0, 0},
        {u"&#;", 0, 0},
        {u"&#\u0660;", 0, 0},
        {u"&#x\uff21;", 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        const THtmlReference reference = ReadHtmlReference(c.text, 0);
        EXPECT_EQ(c.end, reference.end);
        EXPECT_EQ(c.code_point, reference.code_point);
    }
    // The end counts from the start of the whole text, not from the ampersand: 2 + 5 = 7.
    EXPECT_EQ(7u, ReadHtmlReference(u"ab&amp;c", 2).end);
}

// An RFC 5322 quoted string escapes; the quotes of a message naming a value do not.
TEST(Escape, QuotedStrings) {
    struct Case {
        std::string_view text, quoted, double_quoted;
    };
    // The two columns differ only where the text has a quote or a backslash; an apostrophe and a
    // line break pass through both unchanged.
    const Case kCases[] = {
        {"", "\"\"", "\"\""},
        {"Jan Kowalski", "\"Jan Kowalski\"", "\"Jan Kowalski\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"hi\"\""},
        {"back\\slash", "\"back\\\\slash\"", "\"back\\slash\""},
        {"'\r\n", "\"'\r\n\"", "\"'\r\n\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        std::string out = "x";
        AppendQuotedString(out, c.text);
        EXPECT_EQ("x" + std::string(c.quoted), out);
        EXPECT_EQ(c.double_quoted, DoubleQuoted(c.text));
    }
}

}  // namespace
}  // namespace orvix
