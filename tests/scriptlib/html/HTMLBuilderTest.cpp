// The HTML builder: documents compared whole with golden files, the charset table against Python's
// codecs, and saving over a file that cannot be replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "scriptlib/html/HTMLBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::printouts {
namespace {

// Drives the HTML builder through tables of calls and settings and compares the text, head, indent
// level, charset or bytes that come out with expected values. Table cases get a new builder
// apiece, because the level, title, charset and flags live in the object and would carry over to
// the next case. Expected documents and encoded samples are read from golden files, while short
// results stand in the tables themselves. SCOPED_TRACE names the case, since the checks inside a
// loop share one source line.
struct DocumentCase {
    const char* golden;
    std::function<void(THTMLBuilder&)> build;
};

// The build function runs to its end before ToString, so a case may set the title or the body
// attributes after the content that follows them in the document.
TEST(HTMLBuilder, DocumentsMatchGoldenFiles) {
    const DocumentCase kCases[] = {
        {"html/new_builder.html", [](THTMLBuilder&) {}},
        {"html/indents.html",
         [](THTMLBuilder& h) {
             h.TagOpen("div");
             h.Tag("p", "a<b");
             h.TagClose("div");
             h.Br(2);
             // TagOpen raises the level for input as for div, though HTML gives input no closing
             // tag, so the next paragraph is written one level deeper.
             h.TagOpen("input");
             h.Tag("p", "after input");
         }},
        {"html/close_without_new_line.html",
         [](THTMLBuilder& h) {
             h.TagOpen("table");
             h.TagOpen("tr");
             h.Tag("td", "x");
             h.TagClose("tr");
             h.TagClose("table", false);
             h.AOpen("https://example.com/?a=1&b=2", {}, false);
             h.TagClose("a", false);
             // The level starts at 1, reaches 3 with table and tr, and is back at 1 once both are
             // closed. The anchor opened with false adds nothing, so closing it gives 0, and these
             // three closes must leave it there.
             h.TagClose("span", false);
             h.TagClose("span", false);
             h.TagClose("span", false);
             h.Tag("p", "level never below 0");
         }},
        {"html/elements.html",
         [](THTMLBuilder& h) {
             // HTML has headings 1 to 6 only, so the golden file settles what a level of 7 turns
             // into.
             h.H(7, "Nagłówek siódmy"_w.data());
             h.Img("logo.png");
             h.Img("a.png", "Zdjęcie \"x\" & <y>"_w.data(), "width=\"5\"");
             h.Hr("class=\"k\"");
             // The text holds comment marks itself. An HTML comment ends at the first closing
             // mark, so the golden file pins how they are written.
             h.Comment("uwaga <!-- -->");
             h.CommentOpen();
             h.Write(" surowy <b>tekst</b> ");
             h.CommentClose(false);
             h.Link("style.css");
             h.Meta("name=\"robots\" content=\"none\"");
             h.Style("p { color: red; }");
             h.ScriptSrc("app.js", "defer");
             h.ScriptInline("var x = '<b>';", {}, true);
             h.WriteLine("line\r\nwith CR LF", true, false);
             h.Title = "Tytuł & <test>"_w.data();
         }},
        {"html/flags_off.html",
         [](THTMLBuilder& h) {
             h.ContentTranslate = false;
             h.ContentEscapeHTML = false;
             // A title of blanks leaves out the title line, as the head cases below also check.
             h.Title = "   ";
             h.Tag("p", "Zażółć <b>raw</b>"_w.data());
         }},
        {"html/iso_8859_2.html",
         [](THTMLBuilder& h) {
             h.SetCharset("iso-8859-2");
             h.Tag("p", "Zażółć gęślą jaźń š"_w.data());
             h.BodyAttrs = "  class=\"x\"  ";
         }},
    };
    for (const DocumentCase& c : kCases) {
        SCOPED_TRACE(c.golden);
        THTMLBuilder h;
        c.build(h);
        EXPECT_TRUE(test::MatchesGolden(c.golden, h.ToString()));
    }
}

struct HeadCase {
    const char* name;
    std::function<void(THTMLBuilder&)> build;
    std::string head;
};

// The meta and title lines keep their line ends; only the head's own lines lose what trails them.
TEST(HTMLBuilder, HeadTrimsOnlyItsOwnLines) {
    // What a fresh builder puts in its head: the default charset and title, indented by two spaces
    // and ended with CR LF.
    const std::string meta = "  <meta charset=\"utf-8\">\r\n", title = "  <title>Orvix CRM</title>\r\n";
    const HeadCase kCases[] = {
        {"a fresh builder", [](THTMLBuilder&) {}, meta + title},
        {"a blank title", [](THTMLBuilder& h) { h.Title = " \t "; }, meta},
        {"head lines ending in blank ones",
         [](THTMLBuilder& h) {
             // Passing false as the second argument of WriteLine sends the line to the head. Both
             // blank lines go, and so does the line end of the meta line before them, so the
             // expected head stops right at ">".
             h.Meta("name=\"a\"");
             h.WriteLine("  ", false, false);
             h.WriteLine("", false);
         },
         meta + title + "  <meta name=\"a\">"},
        {"a head line of nothing", [](THTMLBuilder& h) { h.WriteLine("", false, false); }, meta + title},
    };
    for (const HeadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        THTMLBuilder h;
        c.build(h);
        // A head that stops at its title line already ends in CR LF, so the document then has an
        // empty line before the closing tag.
        EXPECT_EQ(c.head, h.HeadToString());
        // The document holds the head as it is, then "</head>" on a line of its own.
        EXPECT_NE(std::string::npos, h.ToString().find("<head>\r\n" + c.head + "\r\n</head>\r\n"));
    }
}

TEST(HTMLBuilder, IndentLevelFollowsOpenAndCloseForms) {
    THTMLBuilder h;
    h.Br(2);
    EXPECT_EQ(1, h.IndentLevel());
    h.TagOpen("input");
    EXPECT_EQ(2, h.IndentLevel());
    h.TagOpen("img", {}, true, true, true);
    h.TagOpen("p", {}, false);
    h.TagOpen("p", {}, true, false);
    EXPECT_EQ(2, h.IndentLevel());
    h.AOpen("#", {}, false);
    h.TagClose("a", false);
    EXPECT_EQ(1, h.IndentLevel());
    for (int i = 0; i < 3; ++i) h.TagClose("x");
    EXPECT_EQ(0, h.IndentLevel());
    h.TagClose("x", true, false);
    EXPECT_EQ(0, h.IndentLevel());
}

struct CharsetCase {
    const char* given;
    const char* charset;
    int code_page;
};

TEST(HTMLBuilder, CharsetNamesFoundLikeTheTable) {
    // Case, quotes, outer blanks and tabs, and the separators inside a name don't count in the
    // search, but Charset() returns the table's spelling. An unknown or blank name leaves the
    // builder's default, recognisable by its lower-case "utf-8".
    const CharsetCase kCases[] = {
        {"utf8", "UTF-8", 65001},
        {" 'Windows-1250' ", "WINDOWS-1250", 1250},
        {"\"iso 8859 2\"", "ISO-8859-2", 28592},
        {"\tIso-8859-2\t", "ISO-8859-2", 28592},
        {"ISO-2022-JP", "ISO-2022-JP", 50220},
        {"csiso2022jp", "CSISO2022JP", 50221},
        {"x_chinese-eten", "X_CHINESE-ETEN", 20002},
        {"ibm-00858", "IBM00858", 858},
        {"latin2", "utf-8", 65001},
        {"   ", "utf-8", 65001},
        {"", "utf-8", 65001},
    };
    for (const CharsetCase& c : kCases) {
        SCOPED_TRACE(c.given);
        THTMLBuilder h;
        h.SetCharset(c.given);
        EXPECT_EQ(c.charset, h.Charset());
        EXPECT_EQ(c.code_page, h.OutputCodePage());
    }
    // A row added to or lost from the table must be matched here.
    EXPECT_EQ(140u, CodePageNames().size());
    for (const CodePageName& row : CodePageNames()) {
        SCOPED_TRACE(row.name);
        THTMLBuilder h;
        h.SetCharset(row.name);
        // A name two rows share belongs to the first.
        EXPECT_EQ(FindCodePageName(row.name)->code_page, h.OutputCodePage());
        EXPECT_EQ(row.name, h.Charset());
    }
}

// Every name of the table with a Polish sample, against what Python's codecs make of the same
// text (written by tests/scriptlib/html/charset_samples.py; "-" where Python lacks the page).
TEST(HTMLBuilder, PolishSampleInEveryCharsetMatchesPython) {
    const std::string expected = test::ReadFile(test::SourcePath("tests/golden/html/charset_samples.txt"));
    // An unreadable or empty sample file would otherwise give a loop without a single comparison.
    ASSERT_FALSE(expected.empty());
    std::istringstream lines(expected);
    std::string line;
    int compared = 0;
    const std::string sample = "Zażółć gęślą jaźń ZAŻÓŁĆ <&> 1250"_w.data();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int code_page = 0;
        std::string name, hex;
        fields >> code_page >> name >> hex;
        if (hex == "-") continue;
        SCOPED_TRACE(name);
        THTMLBuilder h;
        // Python only encoded the sample, so "<&>" has to reach the encoder as it is, not as
        // entities.
        h.ContentEscapeHTML = false;
        h.SetCharset(name);
        ASSERT_EQ(FindCodePageName(name)->code_page, h.OutputCodePage());
        // For a name that two rows share, the sample of the second row was made with a page the
        // name doesn't lead to, so it is passed over.
        if (code_page != h.OutputCodePage()) continue;
        std::string got;
        char buffer[3];
        // The unsigned type keeps a byte such as 0xb1 at two digits; a signed char would widen to
        // ffffffb1. The buffer holds the two digits and the closing zero.
        for (unsigned char b : h.ContentProcess(sample)) {
            std::snprintf(buffer, sizeof(buffer), "%02x", b);
            got += buffer;
        }
        EXPECT_EQ(hex, got) << code_page;
        ++compared;
    }
    // Skipped lines don't fail, so this floor keeps the test from passing with nearly nothing
    // compared.
    EXPECT_GT(compared, 50);
}

TEST(HTMLBuilder, SaveToFileReplacesTheFileAndFailsOnAnUndeletableOne) {
    test::TempDir dir("orvix-html");
    const std::string path = (dir.path / "page.html").string();
    test::WriteFile(path, "old");
    THTMLBuilder h;
    h.Tag("p", "nowa");
    ASSERT_TRUE(h.SaveToFile(path));
    EXPECT_EQ(h.ToString(), test::ReadFile(path));
    // The directory doesn't exist: saving reports false and doesn't create it.
    EXPECT_FALSE(h.SaveToFile((dir.path / "missing" / "x.html").string()));

    const std::string locked = dir.Write("locked.html", "kept");
    // Setting the immutable flag takes privileges and a file system that supports it. A non-zero
    // exit status means there is no undeletable file to test with.
    if (std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the file system of " << dir.path << " has no immutable flag";
    // The result is kept and the flag cleared before any check, so that the temporary directory
    // can be removed afterwards.
    const bool saved = h.SaveToFile(locked);
    std::system(("chattr -i '" + locked + "'").c_str());
    EXPECT_FALSE(saved);
    EXPECT_EQ("kept", test::ReadFile(locked));
}

}  // namespace
}  // namespace orvix::printouts
