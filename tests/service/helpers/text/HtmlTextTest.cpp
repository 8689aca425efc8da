#include <gtest/gtest.h>

#include "service/helpers/HtmlText.h"

using namespace orvix;

namespace {

std::string Text(std::string_view html_utf8) { return WideToUtf8(HtmlToText(Utf8ToWide(html_utf8))); }

struct Case {
    const char* name;
    const char* html;
    const char* text;
};

void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(Text(c->html), c->text);
    }
}

}  // namespace

TEST(HtmlToText, BlocksAndLineBreaks) {
    const Case kCases[] = {
        {"paragraph and br", "a<p>b</p>c<br>d", "a\r\n\r\nb\r\n\r\nc\r\nd"},
        {"no leading or trailing breaks", "<p>x</p><p></p>", "x"},
        {"three br give two breaks", "a<br><br><br>b", "a\r\n\r\nb"},
        {"div asks one break", "<div>a</div><div>b</div>", "a\r\nb"},
        {"heading two breaks", "<h1>T</h1>body", "T\r\n\r\nbody"},
        {"whitespace collapses", "  a \n\t b&nbsp;&nbsp;c  ", "a b c"},
        {"blank before block dropped", "a <div> b</div>", "a\r\nb"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\r\nb"},
        {"dropped invisibles",
         "a\xC2\xAD\xE2\x80\x8B\xEF\xBB\xBF"
         "b\x01",
         "ab"},
        {"unknown tags have no effect", "a<span>b</span><foo-bar x=1>c", "abc"},
        {"unmatched lt is text", "a < b <3 <", "a < b <3 <"},
        {"tag without end is text", "a <b class=\"x", "a <b class=\"x"},
        {"quoted gt inside attribute", "<a title=\"x>y\">link</a>", "link"},
        {"quote not after equals", "<a b\"c>d", "d"},
        {"supplementary character kept", "x\xF0\x9F\x98\x80y", "x\xF0\x9F\x98\x80y"},
        {"crlf is one line feed in pre", "<pre>a\r\nb</pre>", "a\r\nb"},
    };
    RunCases(std::begin(kCases), std::end(kCases));
}

TEST(HtmlToText, ListsAndTables) {
    const Case kCases[] = {
        {"two items", "<ul><li>one</li><li>two</li></ul>", "- one\r\n- two"},
        {"paragraph inside item", "<ul><li><p>one</p></li></ul>", "- one"},
        {"item without close", "<ol><li>a<li>b</ol>after", "- a\r\n- b\r\nafter"},
        {"bullet at the very start", "<li>x", "- x"},
        {"cells and rows", "<table><tr><td>A</td><td>B</td></tr><tr><td>C</td><td>D</td></tr></table>", "A\tB\r\nC\tD"},
        {"th cells", "<tr><th>h1<th>h2</tr>", "h1\th2"},
        {"blank cell content", "<tr><td> A </td><td> B </td></tr>", "A\tB"},
    };
    RunCases(std::begin(kCases), std::end(kCases));
}

TEST(HtmlToText, SkippedAndHiddenContent) {
    const Case kCases[] = {
        {"script", "a<script>if (a<b) x();</script>b", "ab"},
        {"style with case", "a<STYLE type=text/css>p{}</sTyLe >b", "ab"},
        {"title and head", "<html><head><title>T</title><meta x></head><body>B</body></html>", "B"},
        {"unterminated script drops the rest", "a<script>x", "a"},
        {"comment", "a<!-- <p>x</p> -->b", "ab"},
        {"unterminated comment drops the rest", "a<!-- x <p>y", "a"},
        {"doctype and pi", "<!DOCTYPE html><?xml version=\"1.0\"?>a", "a"},
        {"cdata", "a<![CDATA[<x>]]>b", "ab"},
        {"hidden attribute", "a<div hidden>x</div>b", "a\r\nb"},
        {"hidden=", "a<span hidden=\"\">x</span>b", "ab"},
        {"hidden in quoted value does not hide", "<span title=\"is hidden here\">x</span>", "x"},
        {"display none", "a<span style=\"display: none\">x</span>b", "ab"},
        {"display none upper case", "a<span STYLE='DISPLAY:NONE'>x</span>b", "ab"},
        {"max-height trick", "a<div style=\"max-height:0; overflow:hidden\">x</div>b", "a\r\nb"},
        {"max-height alone shows", "a<div style=\"max-height:0\">x</div>b", "a\r\nx\r\nb"},
        {"nested same element", "<div hidden><div>x</div>y</div>z", "z"},
        {"self-closing nested not counted", "<svg><svg/>x</svg>y", "y"},
        {"comment inside skipped element", "<select><!-- </select> --><option>o</option></select>z", "z"},
        {"skipped without end reads content", "<iframe>inner", "inner"},
    };
    RunCases(std::begin(kCases), std::end(kCases));
}

TEST(HtmlToText, Entities) {
    const Case kCases[] = {
        {"euro by name", "&euro;", "\xE2\x82\xAC"},
        {"euro decimal", "&#8364;", "\xE2\x82\xAC"},
        {"euro as 1252 byte", "&#128;", "\xE2\x82\xAC"},
        {"hex either case", "&#x17C;&#X17b;", "\xC5\xBC\xC5\xBB"},
        {"1252 mapped", "&#138;&#150;", "\xC5\xA0\xE2\x80\x93"},
        {"1252 hole stays and is dropped", "a&#129;b", "ab"},
        {"without semicolon", "&#65&#66", "AB"},
        {"unknown name stays", "&foo;", "&foo;"},
        {"AT&T", "AT&T", "AT&T"},
        {"amp without semicolon", "a&ampb &lt x", "a&ampb < x"},
        {"copy needs semicolon", "&copy &copy;", "&copy \xC2\xA9"},
        {"case matters", "&Aogon;&aogon;&AMP;", "\xC4\x84\xC4\x85&AMP;"},
        {"no digits", "&#;&#x;", "&#;&#x;"},
        {"surrogate dropped", "a&#xD800;b", "ab"},
        {"too large dropped", "a&#99999999999;b", "ab"},
        {"zero dropped", "a&#0;b", "ab"},
        {"nbsp is blank", "a&nbsp;&nbsp;b", "a b"},
        {"supplementary", "&#x1F600;", "\xF0\x9F\x98\x80"},
        {"lt does not open a tag", "&lt;p&gt;", "<p>"},
    };
    RunCases(std::begin(kCases), std::end(kCases));
}

TEST(HtmlToText, PreformattedText) {
    const Case kCases[] = {
        {"keeps blanks and tabs", "<pre>a  b\tc</pre>", "a  b\tc"},
        {"line feeds count", "<pre>a\n\n\nb</pre>", "a\r\n\r\n\r\nb"},
        {"after pre normal again", "<pre>a</pre>  b   c", "a\r\n\r\nb c"},
        {"nbsp in pre", "<pre>a&nbsp;&nbsp;b</pre>", "a  b"},
    };
    RunCases(std::begin(kCases), std::end(kCases));
}

TEST(HtmlToText, MalformedInputNeverCrashes) {
    // Every prefix of a messy document converts without fault (sanitizers watch the reads).
    const std::string html =
        "<html><head><title>x</title></head><body><div hidden><p>a &amp b</div><ul><li>one<li>two"
        "<table><tr><td>c&#x1F600<td>d</table><pre>p\r\nq</pre><!-- c --><script>s</script>&#128;&euro"
        "<a href='x' title=\"y>z\">w</a><![CDATA[ q ]]><? pi ?><br/><img src=x/><select><option>o";
    for (std::size_t n = 0; n <= html.size(); ++n) HtmlToText(Utf8ToWide(html.substr(0, n)));
    EXPECT_EQ(Text(html),
              "- one\r\n- two\r\nc\xF0\x9F\x98\x80\td\r\n\r\np\r\nq\r\n\r\n\xE2\x82\xAC&euro"
              "w\r\no");
}

TEST(InsertIntoHtmlHead, AfterHeadOrHtmlTagElseInFront) {
    struct Case {
        const char* name;
        const char* html;
        int limit;
        const char* out;
    };
    const Case kCases[] = {
        {"head with attributes", "<html><HEAD lang=\"pl\"><title>t</title>", 100,
         "<html><HEAD lang=\"pl\">S<title>t</title>"},
        {"plain head", "<head>x", 100, "<head>Sx"},
        {"header is not head", "<header>x</header><head>y", 100, "<header>x</header><head>Sy"},
        {"html without head", "<!doctype html><html lang=pl><body>b", 100, "<!doctype html><html lang=pl>S<body>b"},
        {"fragment", "<p>x</p>", 100, "S<p>x</p>"},
        {"head beyond limit", "0123456789<head>", 5, "S0123456789<head>"},
        {"gt of head beyond limit", "<head lang=\"pl\">", 10, "S<head lang=\"pl\">"},
        {"body before head's gt", "<head <body>x", 100, "S<head <body>x"},
        {"empty", "", 100, "S"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InsertIntoHtmlHead(c.html, "S", c.limit), c.out);
    }
}
