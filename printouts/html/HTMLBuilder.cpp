#include "printouts/html/HTMLBuilder.h"

#include <filesystem>
#include <system_error>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix::printouts {

namespace {

const CodePageName kCodePageNames[] = {
#include "printouts/html/CodePageNames.inc"
};

// Without quotes, blanks, tabs and hyphens, upper case: the form in which charset names compare.
std::string CharsetKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '-') continue;
        key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return key;
}

// The lines joined, each ended by CR LF, without the blanks and line ends the last ones leave.
std::string JoinLines(const std::vector<std::string>& lines, std::string text = {}) {
    std::size_t size = text.size();
    for (const std::string& line : lines) size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

}  // namespace

const std::vector<CodePageName>& CodePageNames() {
    static const std::vector<CodePageName> names(std::begin(kCodePageNames), std::end(kCodePageNames));
    return names;
}

const CodePageName* FindCodePageName(std::string_view name) {
    const std::string key = Trim(CharsetKey(name));
    for (const CodePageName& row : kCodePageNames)
        if (CharsetKey(row.name) == key) return &row;
    return nullptr;
}

void THTMLBuilder::SetCharset(std::string_view name) {
    if (Trim(name).empty()) return;
    if (const CodePageName* row = FindCodePageName(name)) {
        charset_ = row->name;
        code_page_ = row->code_page;
    }
}

std::string THTMLBuilder::GetAttr(std::string_view name, std::string_view value) {
    std::string attr(name);
    attr += "=\"";
    attr += value;
    attr += "\" ";
    return attr;
}

std::string THTMLBuilder::GetTagBegin(std::string_view tag, std::string_view attrs, bool self_closing) {
    std::string text = "<";
    text += tag;
    const std::string trimmed = Trim(attrs);
    if (!trimmed.empty()) text += " " + trimmed;
    if (self_closing) text += "/";
    return text + ">";
}

std::string THTMLBuilder::GetTagEnd(std::string_view tag) { return "</" + std::string(tag) + ">"; }

std::string THTMLBuilder::GetTag(std::string_view tag, std::string_view content, std::string_view attrs) const {
    return GetTagBegin(tag, attrs) + ContentProcess(content) + GetTagEnd(tag);
}

std::string THTMLBuilder::EscapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string THTMLBuilder::ContentProcess(std::string_view content) const {
    std::string text(content);
    if (ContentTranslate && code_page_ != kCodePageWin1250) {
        const CodePageName* row = nullptr;
        for (const CodePageName& r : kCodePageNames)
            if (r.code_page == code_page_ && row == nullptr) row = &r;
        // The run-time library's converters first, iconv by the table's name for pages they lack.
        auto encode = [&](std::u16string_view wide, Unmappable unmappable, std::string& out) {
            return EncodeCodePage(wide, code_page_, unmappable, out) ||
                   (row != nullptr && EncodeIconvCharset(wide, row->name, unmappable, out));
        };
        const WideString wide = Win1250ToWide(content);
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
                const std::size_t n = i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] < 0xDC00 ? 2 : 1;
                encode(std::u16string_view(wide).substr(i, n), Unmappable::kDrop, one);
                text += one.empty() ? question : one;
                i += n - 1;
            }
        }
    }
    return ContentEscapeHTML ? EscapeHTML(text) : text;
}

std::string THTMLBuilder::HeadToString() const {
    std::string text = IndentStr + GetTagBegin("meta", GetAttr("charset", charset_)) + "\r\n";
    if (!Trim(Title).empty()) text += IndentStr + GetTag("title", Title) + "\r\n";
    return JoinLines(head_, std::move(text));
}

std::string THTMLBuilder::BodyToString() const { return JoinLines(body_); }

std::string THTMLBuilder::ToString() const {
    // The body is most of a page: joined once and copied once, into room made for the whole.
    const std::string html = GetTagBegin("html", HtmlAttrs);
    const std::string head = HeadToString();
    const std::string body_tag = GetTagBegin("body", BodyAttrs);
    const std::string body = BodyToString();
    std::string text;
    text.reserve(Doctype.size() + html.size() + head.size() + body_tag.size() + body.size() + 64);
    for (const std::string_view piece :
         {std::string_view(Doctype), std::string_view(html), std::string_view("<head>"), std::string_view(head),
          std::string_view("</head>"), std::string_view(body_tag), std::string_view(body), std::string_view("</body>"),
          std::string_view("</html>")}) {
        text += piece;
        text += "\r\n";
    }
    return text;
}

void THTMLBuilder::Write(std::string_view text, bool body) {
    std::vector<std::string>& lines = Lines(body);
    if (lines.empty()) lines.emplace_back();
    lines.back() += text;
}

void THTMLBuilder::WriteLine(std::string_view text, bool body, bool indent) {
    std::string line;
    if (indent) {
        const int steps = body ? indent_level_ : 1;
        for (int i = 0; i < steps; ++i) line += IndentStr;
    }
    line += text;
    Lines(body).push_back(std::move(line));
}

void THTMLBuilder::Tag(std::string_view tag, std::string_view content, std::string_view attrs, bool new_line,
                       bool body) {
    const std::string element = GetTag(tag, content, attrs);
    Piece(element, new_line, body);
}

void THTMLBuilder::TagOpen(std::string_view tag, std::string_view attrs, bool new_line, bool body, bool self_closing) {
    const std::string element = GetTagBegin(tag, attrs, self_closing);
    Piece(element, new_line, body);
    if (new_line && body && tag != "br" && tag != "hr" && tag != "img") ++indent_level_;
}

void THTMLBuilder::TagClose(std::string_view tag, bool new_line, bool body) {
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
    WriteLine(style, false, false);
    TagClose("style", true, false);
}

void THTMLBuilder::ScriptSrc(std::string_view src, std::string_view extra, bool body) {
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
    Tag("h" + std::to_string(level), content, attrs, new_line, true);
}

void THTMLBuilder::Br(int count, bool new_line) {
    for (int i = 0; i < count; ++i) TagOpen("br", {}, new_line, true, false);
}

void THTMLBuilder::Hr(std::string_view attrs, bool new_line) { TagOpen("hr", attrs, new_line, true, false); }

void THTMLBuilder::Img(std::string_view src, std::string_view alt, std::string_view extra, bool new_line) {
    TagOpen("img", GetAttrSrc(src) + GetAttrAlt(alt) + std::string(extra), new_line, true, false);
}

void THTMLBuilder::Comment(std::string_view content, bool new_line) {
    Piece("<!--" + ContentProcess(content) + "-->", new_line);
}

void THTMLBuilder::Piece(std::string_view text, bool new_line, bool body) {
    if (new_line)
        WriteLine(text, body, true);
    else
        Write(text, body);
}

bool THTMLBuilder::SaveToFile(const AnsiString& file_name) const {
    const std::filesystem::path local = LocalPath(file_name);
    if (local.empty()) return false;
    std::error_code ec;
    if (std::filesystem::exists(local, ec)) std::filesystem::remove(local, ec);
    if (std::filesystem::exists(local, ec)) return false;
    if (!SaveTextToFile(file_name, ToString(), false)) return false;
    return FileExistsEx(file_name);
}

}  // namespace orvix::printouts
