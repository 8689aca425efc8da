// CF_HTML: the offsets in the header point at the exact bytes of the text.
#include <gtest/gtest.h>

#include <string>

#include "scriptlib/devices/HtmlClipboard.h"

using namespace orvix::printouts;

namespace {

// Builds CF_HTML texts and checks that the decimal offsets in their header match real byte
// positions. Offset reads the eight zero-padded digits behind a key, and the first test cuts the
// text at those positions and compares the pieces. The second test stores HTML in the shared
// Clipboard instance and clears it at the end, so nothing stays behind in that shared object.
size_t Offset(const std::string& text, const std::string& key) {
    size_t at = text.find(key + ":");
    EXPECT_NE(std::string::npos, at) << key;
    return std::stoul(text.substr(at + key.size() + 1, 8));
}

TEST(CfHtml, OffsetsPointAtTheFragmentAndTheDocument) {
    // The empty fragment makes both fragment offsets equal, and the non-ASCII one shows that the
    // offsets count bytes.
    const std::string kFragments[] = {"", "<b>Zaż\xF3\xB3\xE6</b>", std::string(5000, 'x')};
    for (const auto& fragment : kFragments) {
        SCOPED_TRACE(fragment.size());
        std::string text = CfHtmlText(fragment);
        EXPECT_EQ(0u, text.find("Version:1.0\r\nStartHTML:00000097\r\n"));
        size_t start_html = Offset(text, "StartHTML"), end_html = Offset(text, "EndHTML");
        size_t start_fragment = Offset(text, "StartFragment"), end_fragment = Offset(text, "EndFragment");
        EXPECT_EQ(97u, start_html);
        // The header takes 97 bytes and the markup through the StartFragment comment 75, so 97 +
        // 75 = 172. The closing markup adds 33, hence 205 for an empty fragment.
        EXPECT_EQ(172u, start_fragment);
        EXPECT_EQ(fragment.size() + 172, end_fragment);
        EXPECT_EQ(fragment.size() + 205, end_html);
        EXPECT_EQ(text.size(), end_html);
        EXPECT_EQ("<sHtml>", text.substr(start_html, 7));
        EXPECT_EQ(fragment, text.substr(start_fragment, end_fragment - start_fragment));
        EXPECT_EQ("<!--EndFragment--></body></sHtml>", text.substr(end_fragment));
    }
    EXPECT_EQ(
        "Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00000205\r\nStartFragment:00000172\r\nEndFragment:00000172\r\n"
        "<sHtml><head><title>HTML clipboard</title></head><body><!--StartFragment--><!--EndFragment--></body></sHtml>",
        CfHtmlText(""));
}

TEST(CfHtml, TheClipboardHoldsBothFormats) {
    Clipboard& c = Clipboard::Instance();
    c.SetHtml("<i>a</i>");
    EXPECT_EQ(CfHtmlText("<i>a</i>"), c.Get("HTML Format"));
    // With no second argument the markup itself becomes the plain text.
    EXPECT_EQ("<i>a</i>", c.Get("Text"));
    c.SetHtml("<i>b</i>", "b");
    EXPECT_EQ("b", c.Get("Text"));
    c.SetHtml("<i>c</i>", "");  // an empty text is left out
    EXPECT_FALSE(c.Get("Text").has_value());
    EXPECT_TRUE(c.Get("HTML Format").has_value());
    c.Clear();
}

}  // namespace
