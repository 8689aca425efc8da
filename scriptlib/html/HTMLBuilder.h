// THTMLBuilder: the object with which scripts assemble an HTML5 document line by line and take it as
// text or save it to a file. Element content is the service's Windows-1250 text, converted to the
// page's charset and escaped on the way in; attribute text and raw lines are written as they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

// The most tags TagOpen keeps open on lines of their own, each line indented one step deeper than
// the one before: a loop that opens without closing would otherwise indent without end and grow
// with the square of its count. Browsers build no deeper tree either.
inline constexpr int kHtmlMaxOpenTags = 512;

// A tag opened past kHtmlMaxOpenTags.
class EHTMLBuilderError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EHTMLBuilderError"; }
};

// One row of the charset table: a Windows code page identifier and its standard name.
struct CodePageName {
    int code_page;
    const char* name;
};
// All 140 rows, in the table's order.
const std::vector<CodePageName>& CodePageNames();
// The row a charset name stands for (quotes, blanks, tabs and hyphens ignored, any letter case);
// nullptr for a name the table lacks.
const CodePageName* FindCodePageName(std::string_view name);

// The page's bytes are those of its charset: text of the builder that is not element content is
// written as the script gave it, so the lists and the results are plain byte strings.
class THTMLBuilder {
public:
    std::string Doctype = "<!DOCTYPE html>";
    std::string HtmlAttrs = "lang=\"pl-PL\"";
    std::string BodyAttrs;
    std::string IndentStr = "  ";
    std::string Title = "Orvix CRM";
    bool ContentEscapeHTML = true;
    bool ContentTranslate = true;

    const std::string& Charset() const { return charset_; }
    // A blank name is ignored, a name the table lacks changes nothing.
    void SetCharset(std::string_view name);
    int OutputCodePage() const { return code_page_; }
    int IndentLevel() const { return indent_level_; }

    // Text helpers.
    static std::string GetAttr(std::string_view name, std::string_view value);
    static std::string GetAttrClass(std::string_view value) { return GetAttr("class", value); }
    static std::string GetAttrStyle(std::string_view value) { return GetAttr("style", value); }
    static std::string GetAttrHref(std::string_view value) { return GetAttr("href", value); }
    static std::string GetAttrSrc(std::string_view value) { return GetAttr("src", value); }
    std::string GetAttrAlt(std::string_view content) const { return GetAttr("alt", ContentProcess(content)); }
    static std::string GetTagBegin(std::string_view tag, std::string_view attrs = {}, bool self_closing = false);
    static std::string GetTagEnd(std::string_view tag);
    std::string GetTag(std::string_view tag, std::string_view content = {}, std::string_view attrs = {}) const;
    static std::string EscapeHTML(std::string_view text);
    std::string ContentProcess(std::string_view content) const;
    std::string HeadToString() const;
    std::string BodyToString() const;
    std::string ToString() const;

    // Writing primitives; `body` chooses the body list, else the head list.
    void Write(std::string_view text, bool body = true);
    void WriteLine(std::string_view text, bool body = true, bool indent = true);
    void Tag(std::string_view tag, std::string_view content = {}, std::string_view attrs = {}, bool new_line = true,
             bool body = true);
    // A tag on a line of its own in the body indents what follows one step more; past
    // kHtmlMaxOpenTags such tags it raises EHTMLBuilderError and writes nothing.
    void TagOpen(std::string_view tag, std::string_view attrs = {}, bool new_line = true, bool body = true,
                 bool self_closing = false);
    void TagClose(std::string_view tag, bool new_line = true, bool body = true);

    // Head helpers.
    void Link(std::string_view href, std::string_view rel = "stylesheet", std::string_view extra = {});
    void Meta(std::string_view attrs);
    void Style(std::string_view style);
    void ScriptSrc(std::string_view src, std::string_view extra = {}, bool body = false);
    void ScriptInline(std::string_view script, std::string_view attrs = {}, bool body = false);

    // Body.
    void A(std::string_view href, std::string_view content = {}, std::string_view attrs = {}, bool new_line = true);
    void AOpen(std::string_view href, std::string_view attrs = {}, bool new_line = true);
    void H(int level, std::string_view content, std::string_view attrs = {}, bool new_line = true);
    void Br(int count = 1, bool new_line = true);
    void Hr(std::string_view attrs = {}, bool new_line = true);
    void Img(std::string_view src, std::string_view alt = {}, std::string_view extra = {}, bool new_line = true);
    void Comment(std::string_view content, bool new_line = true);
    void CommentOpen(bool new_line = true) { Piece("<!--", new_line); }
    void CommentClose(bool new_line = true) { Piece("-->", new_line); }

    // False when the file cannot be replaced or written.
    bool SaveToFile(const AnsiString& file_name) const;

private:
    static void AppendTagBegin(std::string& out, std::string_view tag, std::string_view attrs, bool self_closing);
    void AppendTag(std::string& out, std::string_view tag, std::string_view content, std::string_view attrs) const;
    // Element content converted to the page's charset and escaped, appended to `out`.
    void AppendContent(std::string& out, std::string_view content) const;
    // The first row of the table with that code page: the name iconv is asked for.
    static const CodePageName* FirstRowOf(int code_page);
    void Piece(std::string_view text, bool new_line, bool body = true);
    // The lines of the head or the body, kept as one text with CR LF between them: a page of many
    // short lines is then one growing buffer rather than a string a line.
    struct LineList {
        std::string text;
        bool any = false;
        // The text, at the start of a new last line.
        std::string& NewLine() {
            if (any) text += "\r\n";
            any = true;
            return text;
        }
        // The text, at the end of the last line (a first, empty one if there is none).
        std::string& Last() {
            any = true;
            return text;
        }
    };
    LineList& Lines(bool body) { return body ? body_ : head_; }

    std::string charset_ = "utf-8";
    int code_page_ = 65001;
    const CodePageName* iconv_row_ = FirstRowOf(65001);
    int indent_level_ = 1;
    LineList head_;
    LineList body_;
};

}  // namespace orvix::printouts
