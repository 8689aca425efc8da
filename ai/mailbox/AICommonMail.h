// The AI mailbox's forgiving reader of raw Internet messages (the header block of TOP or the
// whole message of RETR): header fields, encoded words and parameters, address lists, dates with
// zone names, the MIME tree with part ids, the chosen text and HTML bodies and the attachments.
// It never raises for malformed input; what it cannot read stays empty. Decoded texts are UTF-16;
// addresses, content types, part ids and content ids stay byte strings.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"

namespace orvix {

struct TAIMailCharsetCP {
    const char* Name;
    int CodePage;
};

struct TAIMailParam {
    std::string Name;
    std::string Value;
};
using TAIMailParams = std::vector<TAIMailParam>;

class TAIMailHeaders {
public:
    int DefaultCodePage = 0;

    void Clear();
    int Count() const { return static_cast<int>(names_.size()); }
    const std::string& Name(int index) const { return names_.at(static_cast<std::size_t>(index)); }
    const std::string& Raw(int index) const { return values_.at(static_cast<std::size_t>(index)); }
    void Parse(std::string_view block);
    // Index of the next header of the name at or after `start`; -1 when none.
    int IndexOf(std::string_view name, int start = 0) const;
    std::string RawValue(std::string_view name) const;
    WideString Value(std::string_view name) const;

private:
    std::vector<std::string> names_;  // lower case, in block order, duplicates kept
    std::vector<std::string> values_;
};

struct TAIMailAddress {
    WideString Name;
    std::string Address;  // Windows-1250
};
using TAIMailAddressList = std::vector<TAIMailAddress>;

class TAIMailPart {
public:
    TAIMailHeaders Headers;
    std::vector<std::unique_ptr<TAIMailPart>> Children;
    std::string PartId;
    std::string ContentType = "text/plain";
    std::string Charset;
    std::string Disposition;
    WideString FileName;
    std::string ContentId;
    std::string Body;

    bool IsMultipart() const { return ContentType.rfind("multipart/", 0) == 0; }
    int ChildCount() const { return static_cast<int>(Children.size()); }
    TAIMailPart& Child(int index) const { return *Children.at(static_cast<std::size_t>(index)); }
    // The body as text with the code page of its charset, else `default_code_page`.
    WideString Text(int default_code_page) const;
    // The file name, or "część_" + the part id + an extension by content type.
    WideString DisplayFileName() const;
};

class TAIMailMessage {
public:
    std::unique_ptr<TAIMailPart> Root = std::make_unique<TAIMailPart>();
    TAIMailAddressList From, To, Cc;
    const TAIMailPart* PlainPart = nullptr;
    const TAIMailPart* HtmlPart = nullptr;
    int DefaultCodePage = 0;  // 0: detect
    bool HeadersOnly = false;
    WideString Subject;
    std::string MessageId;
    TDateTime Date = 0;

    void Clear();
    void Parse(std::string_view raw, bool headers_only);
    WideString PlainText() const;
    WideString Html() const;
    // The plain text, or the HTML made plain when the plain text is blank.
    WideString Text() const;
    bool HasAttachments() const;
    std::vector<const TAIMailPart*> Attachments() const;
    const TAIMailPart* FindPart(std::string_view part_id) const;
    const TAIMailHeaders& Headers() const { return Root->Headers; }

private:
    void ParsePart(TAIMailPart& part, std::string_view text, int depth, const std::string& part_id);
    std::vector<const TAIMailPart*> Leaves(bool without_inline) const;
};

extern const TAIMailCharsetCP kAIMailCharsets[34];

// 0 for an empty or unknown charset name.
int AIMailCodePage(std::string_view charset);
// A code page of 0 or less detects UTF-8, else Windows-1250; so does invalid UTF-8 under 65001
// and a code page the platform cannot convert.
WideString AIMailBytesToWide(std::string_view bytes, int code_page);
bool AIMailIsValidUtf8(std::string_view bytes);
WideString AIMailDecodeHeader(std::string_view text, int default_code_page);
std::string AIMailMainValue(std::string_view value);
TAIMailParams AIMailParseParams(std::string_view value);
// A parameter with RFC 2231 sections and charsets, else RFC 2047 words.
WideString AIMailHeaderParam(std::string_view value, std::string_view name, int default_code_page);
std::string AIMailBase64Decode(std::string_view text);
std::string AIMailQuotedPrintableDecode(std::string_view text, bool underscore_is_blank);
void AIMailParseAddresses(std::string_view value, int default_code_page, TAIMailAddressList& out);
// "name <address>" items (the bare address without a name) joined by ", ".
WideString AIMailAddressesText(const TAIMailAddressList& list);
std::string AIMailBareAddresses(const TAIMailAddressList& list);
// Local time; 0 when the text is not a valid date.
TDateTime AIMailParseDate(std::string_view text);
// Characters file systems refuse become "_"; with `used` the name is made unique among the
// lower-case UTF-8 names in it ("name (2).ext") and added to it.
WideString AIMailSafeFileName(std::u16string_view name, std::set<std::string>* used = nullptr);
// Lower case of Latin letters (ASCII, Latin-1 and Latin Extended-A), for name comparison.
WideString AIMailLower(std::u16string_view text);

}  // namespace orvix
