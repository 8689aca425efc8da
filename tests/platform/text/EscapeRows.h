// The inputs of the escape table (EscapeTableTest.cpp): every row of a kind goes through every
// escaper of that kind, and the golden tests/golden/platform_text/escapers.txt holds what each
// escaper gives.
#pragma once

#include <string_view>

namespace orvix::escape_rows {

using namespace std::string_view_literals;

// Windows-1250 text for the XML, HTML and JSON writers: every character one of them escapes or
// drops, text already escaped, every control byte, DEL, the bytes the code page leaves undefined,
// Polish letters, every byte above 127, runs of plain text around a single special byte.
inline constexpr std::string_view kText[] = {
    ""sv,
    "plain text 123"sv,
    "a&b<c>d\"e'f"sv,
    "&<>\"'"sv,
    "a&lt;"sv,
    "&amp;&#39;&quot;&apos;&#13;"sv,
    "\x00"sv,
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"sv,
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"sv,
    "tab\there\nline\r\nend\r"sv,
    "\b\f backspace and form feed"sv,
    "/ slash </script> \\ backslash \\\\"sv,
    "<!-- comment --> ]]> <![CDATA[x]]>"sv,
    "\"quoted\""sv,
    "'apostrophes'"sv,
    "\x7f DEL"sv,
    "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1 \xa3\xf3\x64\x9f - \x8cl\xb9sk"sv,
    "\x81\x83\x88\x90\x98 undefined"sv,
    "en dash \x96 no-break space \xa0 euro \x80 quotes \x84\x93\x94"sv,
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f"
    "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f"sv,
    "\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf"
    "\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf"sv,
    "\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf"
    "\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf"sv,
    "\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef"
    "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff"sv,
    "a long run of plain text that needs nothing at all until its very last byte, which is a quote\""sv,
    "\"a quote first, then a long run of plain text that needs nothing at all until its very end"sv,
    "mixed\x01&\x1f<\x7f>\x96\"\\/'\r\n\t\xb9"sv,
};

// UTF-8 text for the JavaScript string writer: besides the rows above (as bytes), the line and
// paragraph separators and a "<" before a slash.
inline constexpr std::string_view kUtf8[] = {
    "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84"sv,
    "line\xe2\x80\xa8separator\xe2\x80\xa9paragraph"sv,
    "\xe2\x80\xa8"sv,
    "\xe2\x80"sv,
    "\xe2\x80\xa7\xe2\x80\xaa"sv,
    "</script><//a>/</"sv,
};

// UTF-16 text for the JSON model's writer, one row a line of code units in hexadecimal: besides
// the rows above (read as Windows-1250), surrogate pairs, lone and reversed surrogate halves,
// characters from U+0080 up, and special units after runs of four and eight plain ones (the
// writer looks at several units at once).
inline constexpr std::u16string_view kWide[] = {
    u"\xd83d\xde00"sv,
    u"a\xd83d"sv,
    u"\xde00z"sv,
    u"\xde00\xd83d"sv,
    u"\xd800\xd800\xdc00"sv,
    u"\x0080\x07ff\x0800\xfffe\xffff"sv,
    u"\x2028\x2029"sv,
    u"a\"b/c\\d\x0001\x001f\x007f"sv,
    u"abcd\x0001"sv,
    u"abcdefghijk\xd800"sv,
    u"0123456789\xd83d\xde00"
    u"abcdefgh\x0001/ijklmnop\"qrstuvwx\x0105"
    u"yz"sv,
};

// Entity text for the entity readers: every entity they know, entities of entities, broken and
// unknown ones, an ampersand alone, entities that a removed one joins together. No "<": the memo
// reader would take it for a tag.
inline constexpr std::string_view kEntities[] = {
    ""sv,
    "plain"sv,
    "&lt;&gt;&amp;&quot;&nbsp;"sv,
    "&amp;lt;"sv,
    "&amp;amp;"sv,
    "&amp;amp;amp;"sv,
    "&amp;amp;lt;"sv,
    "&&lt;"sv,
    "&lt"sv,
    "&LT;&Amp;"sv,
    "&#xD;"sv,
    "a&#xD;&#xD;b"sv,
    "&#13;&#xd;&#x0D;"sv,
    "&apos;&#39;"sv,
    "&g&#xD;t;"sv,
    "&am&#xD;p;amp;"sv,
    "&&#xD;amp;amp;"sv,
    "&l&#xD;t;"sv,
    "&nbsp&nbsp;"sv,
    "&;&"sv,
    "&"sv,
    "text & more"sv,
    "&quot;x&quot;&gt;"sv,
    "Za\xbf\xf3\xb3\xe6 &amp; \x8cl\xb9sk"sv,
};

// Header values for the RFC 2047 writer: plain text, text that looks like an encoded word,
// control characters, Polish text as UTF-8 and as Windows-1250, long text whose multi-byte
// characters fall on the places where a word must end.
inline constexpr std::string_view kHeaderValues[] = {
    ""sv,
    "Plain subject"sv,
    "looks like =?utf-8?B?QQ==?="sv,
    "line\r\nBcc: x@y"sv,
    "\x01\x7f"sv,
    "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84"sv,
    "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1"sv,
    "\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc"
    "\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc"
    "\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc\xc5\xbc"sv,
    "a\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
    "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
    "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"sv,
    "ab\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98"
    "\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"sv,
    "\"Name, with\" \\ specials"sv,
};

// The charsets the header writer is given: UTF-8 (whose characters are never split), the two
// Polish pages, and a name long enough that a word holds the fewest bytes.
inline constexpr std::string_view kHeaderCharsets[] = {
    "utf-8"sv,
    "iso-8859-2"sv,
    "windows-1250"sv,
    "x-a-charset-name-so-long-that-a-word-of-seventy-five-characters-holds-little"sv,
};

}  // namespace orvix::escape_rows
