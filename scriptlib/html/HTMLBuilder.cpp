/*
 * Builds an HTML page from two line lists, one for the head and one for the body, and joins them
 * into a text or a file. Element content arrives as Windows-1250 and is converted to the page's
 * code page as it is added, so SetCharset belongs before the first content; the title alone waits
 * until the page is joined. Opening tags raise the body's indent level and closing tags lower it,
 * and that level sets how far a new body line is indented. ToString puts the doctype and the outer
 * tags around both lists, and SaveToFile writes the result.
 */
#include "scriptlib/html/HTMLBuilder.h"

#include <filesystem>
#include <system_error>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix::printouts {

namespace {

const CodePageName kCodePageNames[] = {
#include "scriptlib/html/CodePageNames.inc"
};

// Without quotes, blanks, tabs and hyphens, upper case: the form in which charset names compare.
std::string CharsetKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '-') continue;
        key.push_back(AsciiUpper(c));
    }
    return key;
}

// The lines without the blanks and line ends the last ones leave.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

}  // namespace

// This is a copy of the static table, made on the first call. Rows returned by FindCodePageName
// point into the table itself, so their addresses do not compare with the ones in this vector.
const std::vector<CodePageName>& CodePageNames() {
    static const std::vector<CodePageName> names(std::begin(kCodePageNames), std::end(kCodePageNames));
    return names;
}

const CodePageName* FindCodePageName(std::string_view name) {
    // Both sides are reduced to the same key, so "utf-8", "UTF8" and a quoted "UTF-8" all find the
    // same row. An underscore is kept and does make a difference.
    const std::string key = Trim(CharsetKey(name));
    for (const CodePageName& row : kCodePageNames)
        if (CharsetKey(row.name) == key) return &row;
    return nullptr;
}

// Several names may share a code page, and the first row with it supplies the name that iconv is
// asked for. The order of the table therefore matters.
const CodePageName* THTMLBuilder::FirstRowOf(int code_page) {
    for (const CodePageName& row : kCodePageNames)
        if (row.code_page == code_page) return &row;
    return nullptr;
}

// A blank or unknown name leaves the earlier charset in force without an error. For a known one
// the name, the code page and the iconv row change together, because the meta tag shows the first
// and the conversion uses the others; the table's spelling is kept, not the caller's.
void THTMLBuilder::SetCharset(std::string_view name) {
    if (Trim(name).empty()) return;
    if (const CodePageName* row = FindCodePageName(name)) {
        charset_ = row->name;
        code_page_ = row->code_page;
        iconv_row_ = FirstRowOf(code_page_);
    }
}

// The trailing blank lets several attributes be joined by plain concatenation; AppendTagBegin
// trims the last one off. The value goes in unchanged.
std::string THTMLBuilder::GetAttr(std::string_view name, std::string_view value) {
    std::string attr(name);
    attr += "=\"";
    attr += value;
    attr += "\" ";
    return attr;
}

// Blank attributes leave no gap before the bracket, so "br" gives "<br>", or "<br/>" when
// self-closing. Attributes come as one ready text, as GetAttr makes them.
void THTMLBuilder::AppendTagBegin(std::string& out, std::string_view tag, std::string_view attrs, bool self_closing) {
    out += '<';
    out += tag;
    const std::string_view trimmed = TrimView(attrs);
    if (!trimmed.empty()) {
        out += ' ';
        out += trimmed;
    }
    if (self_closing) out += '/';
    out += '>';
}

std::string THTMLBuilder::GetTagBegin(std::string_view tag, std::string_view attrs, bool self_closing) {
    std::string text;
    AppendTagBegin(text, tag, attrs, self_closing);
    return text;
}

std::string THTMLBuilder::GetTagEnd(std::string_view tag) { return "</" + std::string(tag) + ">"; }

void THTMLBuilder::AppendTag(std::string& out, std::string_view tag, std::string_view content,
                             std::string_view attrs) const {
    // Room for the whole element at once: the tag name twice, the brackets and slash within the 8,
    // and a quarter of the content for characters that grow when escaped or converted.
    out.reserve(out.size() + 2 * tag.size() + attrs.size() + content.size() + content.size() / 4 + 8);
    AppendTagBegin(out, tag, attrs, false);
    AppendContent(out, content);
    out += "</";
    out += tag;
    out += '>';
}

std::string THTMLBuilder::GetTag(std::string_view tag, std::string_view content, std::string_view attrs) const {
    std::string text;
    AppendTag(text, tag, content, attrs);
    return text;
}

namespace {

// Each Windows-1250 byte as UTF-8 (at most three bytes; the length in the last), bytes the page
// leaves undefined as "?".
struct Utf8Of1250 {
    // The longest sequence takes three bytes, which leaves the fourth free for the length, so an
    // entry can be appended without searching for its end.
    char bytes[256][4];
    constexpr Utf8Of1250() : bytes() {
        for (int b = 0; b < 256; ++b) {
            char32_t cp = CodePointFromWin1250(static_cast<unsigned char>(b));
            // A code point of zero marks an undefined byte only from 0x80 up; byte 0 really is
            // character 0 and stays so.
            if (b >= 0x80 && cp == 0) cp = U'?';
            char* o = bytes[b];
            if (cp < 0x80) {
                o[0] = static_cast<char>(cp);
                o[3] = 1;
            } else if (cp < 0x800) {
                // The usual UTF-8 split into six-bit groups. Byte 0xB9, "ą", is U+0105 and becomes
                // C4 85; byte 0x80, the euro sign, is U+20AC and takes the three-byte branch as E2
                // 82 AC.
                o[0] = static_cast<char>(0xC0 | (cp >> 6));
                o[1] = static_cast<char>(0x80 | (cp & 0x3F));
                o[3] = 2;
            } else {
                o[0] = static_cast<char>(0xE0 | (cp >> 12));
                o[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                o[2] = static_cast<char>(0x80 | (cp & 0x3F));
                o[3] = 3;
            }
        }
    }
};
constexpr Utf8Of1250 kUtf8Of1250;

// Windows-1250 text as UTF-8, escaped on the way when `escape` is set; ASCII runs copied whole.
void AppendUtf8From1250(std::string& out, std::string_view text, bool escape) {
    // The variable run marks the start of the bytes not copied yet. It moves past a byte only
    // after that byte's replacement is written, so plain stretches are appended in one piece.
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            const char* entity = escape ? XmlEscapeOf(*p, kHtmlContentEscapeRules) : nullptr;
            if (entity == nullptr) continue;
            out.append(run, p);
            out += entity;
        } else {
            out.append(run, p);
            const char* utf8 = kUtf8Of1250.bytes[b];
            out.append(utf8, static_cast<std::size_t>(utf8[3]));
        }
        run = p + 1;
    }
    // The stretch after the last replaced byte is still waiting here; without this a text of plain
    // ASCII would come out empty.
    out.append(run, end);
}

}  // namespace

// Escapes in every case and converts nothing, unlike AppendContent, which follows the builder's
// settings.
std::string THTMLBuilder::EscapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendXmlEscaped(out, text, kHtmlContentEscapeRules);
    return out;
}

void THTMLBuilder::AppendContent(std::string& out, std::string_view content) const {
    // With translation off, or a Windows-1250 page, the bytes already are what the page needs, and
    // just the escaping remains to be decided.
    if (!ContentTranslate || code_page_ == kCodePageWin1250) {
        if (ContentEscapeHTML)
            AppendXmlEscaped(out, content, kHtmlContentEscapeRules);
        else
            out += content;
        return;
    }
    // Most pages are UTF-8: one pass over the bytes, no wide copy.
    if (code_page_ == kCodePageUtf8) {
        AppendUtf8From1250(out, content, ContentEscapeHTML);
        return;
    }
    const CodePageName* row = iconv_row_;
    // The run-time library's converters first, iconv by the table's name for pages they lack.
    auto encode = [&](std::u16string_view wide, Unmappable unmappable, std::string& text) {
        return EncodeCodePage(wide, code_page_, unmappable, text) ||
               (row != nullptr && EncodeIconvCharset(wide, row->name, unmappable, text));
    };
    const WideString wide = Win1250ToWide(content);
    std::string text;
    std::string question;
    if (!encode(wide, Unmappable::kReplace, text)) {
        // A page nothing here converts to: only ASCII has a known byte in it.
        text.assign(content);
        for (char& c : text)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    } else if (text.find('?') != std::string::npos && encode(u"?", Unmappable::kDrop, question) &&
               question.size() == 1 && question != "?") {
        // A page whose "?" is another byte (EBCDIC): each character alone, so that what the
        // page lacks becomes the page's own "?".
        text.clear();
        std::string one;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            // A surrogate pair is encoded as one character, since half of it has no meaning alone;
            // the index then skips the second half.
            const std::size_t n = i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] < 0xDC00 ? 2 : 1;
            // Dropping makes a character the page lacks come out empty, which tells it apart from
            // any real byte.
            encode(std::u16string_view(wide).substr(i, n), Unmappable::kDrop, one);
            text += one.empty() ? question : one;
            i += n - 1;
        }
    }
    if (ContentEscapeHTML)
        AppendXmlEscaped(out, text, kHtmlContentEscapeRules);
    else
        out += text;
}

std::string THTMLBuilder::ContentProcess(std::string_view content) const {
    std::string text;
    AppendContent(text, content);
    return text;
}

std::string THTMLBuilder::HeadToString() const {
    // The charset line comes first, ahead of the title, so a browser knows the encoding before it
    // reads any text. The title passes through GetTag and is converted and escaped like other
    // content; a blank one is left out.
    std::string text = IndentStr + GetTagBegin("meta", GetAttr("charset", charset_)) + "\r\n";
    if (!Trim(Title).empty()) text += IndentStr + GetTag("title", Title) + "\r\n";
    // Only the head's own lines lose their trailing blanks and line ends: the meta and title lines
    // keep theirs, so a head without lines of its own leaves an empty line before "</head>".
    text += Trimmed(head_.text);
    return text;
}

std::string THTMLBuilder::BodyToString() const { return std::string(Trimmed(body_.text)); }

std::string THTMLBuilder::ToString() const {
    // The body is most of a page: joined once and copied once, into room made for the whole.
    const std::string html = GetTagBegin("html", HtmlAttrs);
    const std::string head = HeadToString();
    const std::string body_tag = GetTagBegin("body", BodyAttrs);
    const std::string_view body = Trimmed(body_.text);
    std::string text;
    // The 64 covers the rest: the four fixed tags take 27 bytes and the nine line ends 18, 45 in
    // all.
    text.reserve(Doctype.size() + html.size() + head.size() + body_tag.size() + body.size() + 64);
    for (const std::string_view piece :
         {std::string_view(Doctype), std::string_view(html), std::string_view("<head>"), std::string_view(head),
          std::string_view("</head>"), std::string_view(body_tag), body, std::string_view("</body>"),
          std::string_view("</html>")}) {
        text += piece;
        text += "\r\n";
    }
    return text;
}

// Continues the last line of the chosen list. The text is added raw, with neither escaping nor
// conversion.
void THTMLBuilder::Write(std::string_view text, bool body) { Lines(body).Last() += text; }

void THTMLBuilder::WriteLine(std::string_view text, bool body, bool indent) {
    std::string& line = Lines(body).NewLine();
    if (indent) {
        // Head lines are indented one step regardless of nesting, since the level counts open tags
        // of the body.
        const int steps = body ? indent_level_ : 1;
        for (int i = 0; i < steps; ++i) line += IndentStr;
    }
    line += text;
}

void THTMLBuilder::Tag(std::string_view tag, std::string_view content, std::string_view attrs, bool new_line,
                       bool body) {
    // The element is made in place, at the end of the list's text.
    if (!new_line) {
        // The element opens and closes in one call, so the indent level is the same before and
        // after.
        AppendTag(Lines(body).Last(), tag, content, attrs);
        return;
    }
    std::string& line = Lines(body).NewLine();
    const int steps = body ? indent_level_ : 1;
    for (int i = 0; i < steps; ++i) line += IndentStr;
    AppendTag(line, tag, content, attrs);
}

void THTMLBuilder::TagOpen(std::string_view tag, std::string_view attrs, bool new_line, bool body, bool self_closing) {
    // Only a body tag on a line of its own deepens the indent. The three names listed have no
    // closing tag, so raising the level for them would never be undone; they are compared exactly
    // and must come in lower case.
    const bool indents = new_line && body && tag != "br" && tag != "hr" && tag != "img";
    // The body's own level is 1: the tags open are the levels above it.
    if (indents && indent_level_ > kHtmlMaxOpenTags)
        throw EHTMLBuilderError(std::string("Znaczniki HTML zagnieżdżone zbyt głęboko: otwartych jest już "_w) +
                                std::to_string(indent_level_ - 1) + ".");
    const std::string element = GetTagBegin(tag, attrs, self_closing);
    Piece(element, new_line, body);
    // Raised after the tag is written, so the tag stands at its parent's depth and its content one
    // step deeper.
    if (indents) ++indent_level_;
}

void THTMLBuilder::TagClose(std::string_view tag, bool new_line, bool body) {
    // Lowered before the tag is written, so it lines up with its opening tag: opened at level 1,
    // content at 2, closed at 1 again. The level stops at 0 when there are more closings than
    // openings.
    if (body && indent_level_ > 0) --indent_level_;
    const std::string element = GetTagEnd(tag);
    Piece(element, new_line, body);
}

void THTMLBuilder::Link(std::string_view href, std::string_view rel, std::string_view extra) {
    TagOpen("link", GetAttr("href", href) + GetAttr("rel", rel) + std::string(extra), true, false);
}

void THTMLBuilder::Meta(std::string_view attrs) { TagOpen("meta", attrs, true, false); }

void THTMLBuilder::Style(std::string_view style) {
    TagOpen("style", {}, true, false);
    // Style text goes in raw and without indent, because entities are not decoded inside a style
    // element and would spoil the rules; ScriptInline does the same for scripts.
    WriteLine(style, false, false);
    TagClose("style", true, false);
}

void THTMLBuilder::ScriptSrc(std::string_view src, std::string_view extra, bool body) {
    // Made as an element with empty content, because a script needs its closing tag even when the
    // code comes from a source address.
    Tag("script", {}, GetAttrSrc(src) + std::string(extra), true, body);
}

void THTMLBuilder::ScriptInline(std::string_view script, std::string_view attrs, bool body) {
    TagOpen("script", attrs, true, body);
    WriteLine(script, body, false);
    TagClose("script", true, body);
}

void THTMLBuilder::A(std::string_view href, std::string_view content, std::string_view attrs, bool new_line) {
    Tag("a", content, GetAttrHref(href) + std::string(attrs), new_line, true);
}

void THTMLBuilder::AOpen(std::string_view href, std::string_view attrs, bool new_line) {
    TagOpen("a", GetAttrHref(href) + std::string(attrs), new_line, true, false);
}

void THTMLBuilder::H(int level, std::string_view content, std::string_view attrs, bool new_line) {
    // The level is joined to the name as it is, 2 making "h2"; keeping it within 1 to 6 is up to
    // the caller.
    Tag("h" + std::to_string(level), content, attrs, new_line, true);
}

void THTMLBuilder::Br(int count, bool new_line) {
    // A count of zero or less writes nothing. Line breaks do not raise the indent level, so any
    // number of them stay at the same depth.
    for (int i = 0; i < count; ++i) TagOpen("br", {}, new_line, true, false);
}

void THTMLBuilder::Hr(std::string_view attrs, bool new_line) { TagOpen("hr", attrs, new_line, true, false); }

void THTMLBuilder::Img(std::string_view src, std::string_view alt, std::string_view extra, bool new_line) {
    TagOpen("img", GetAttrSrc(src) + GetAttrAlt(alt) + std::string(extra), new_line, true, false);
}

void THTMLBuilder::Comment(std::string_view content, bool new_line) {
    // The text is converted like element content, so that the comment's bytes fit the page's
    // charset too.
    Piece("<!--" + ContentProcess(content) + "-->", new_line);
}

void THTMLBuilder::Piece(std::string_view text, bool new_line, bool body) {
    if (new_line)
        WriteLine(text, body, true);
    else
        Write(text, body);
}

bool THTMLBuilder::SaveToFile(const AnsiString& file_name) const {
    // The target is checked before ToString runs, so a refused path costs no page building. The
    // answer is true when the check and the write succeeded and something exists under the name
    // afterwards.
    const std::filesystem::path local = LocalPath(file_name);
    // A fifo, a socket or a folder under the name stays and answers False; a device stays and takes
    // the page.
    if (local.empty() || !RemoveOldFileChecked(local)) return false;
    if (!SaveTextToFile(file_name, ToString(), false)) return false;
    return FileExistsEx(file_name);
}

}  // namespace orvix::printouts
