/*
 * Turns a parsed MIME message into the flat record that scripts read, and puts its attachment
 * files into a folder. ConvertMessage drives the work in a fixed order: headers first, then the
 * message's own body, then the parts one by one, and finally the changes that need complete
 * bodies, which are the recipient notes and the cid links. Text and names are converted on the
 * way: TextBody is UTF-8, HtmlBody keeps the bytes of its own charset, and file names are
 * Windows-1250 until they reach the disk. File names pass through ConfinedName or are constants,
 * and every write or removal goes through a Target.
 */
#include "mail/MessageRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "mail/PolishCharsets.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"
#include "service/helpers/ContactCleanup.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/HtmlText.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPathChars = 250;
constexpr std::size_t kMaxContentId = 250;
// Linux takes at most 255 bytes per name; the name goes to disk as UTF-8.
constexpr std::size_t kMaxNameBytes = 255;

// An empty pattern counts as not found. ReplaceAllNoCase depends on that, because a match of
// length zero would keep its loop running forever.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
    if (what.empty() || text.size() < what.size()) return std::string_view::npos;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        if (AsciiStartsWithAt(text, i, what)) return i;
    }
    return std::string_view::npos;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern, such as
// "charset=utf-8" for "charset=UTF-8", is not matched again.
void ReplaceAllNoCase(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = FindNoCase(text, what); at != std::string::npos;
         at = FindNoCase(text, what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The mark has to go before the trimming, since whitespace that follows it would otherwise not be
// at the start of the text.
std::string WithoutBom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return Trim(text);
}

// The result includes the dot and starts at the last one: "a.tar.gz" gives ".gz", and ".profile"
// is all extension.
std::string ExtOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

bool StartsText(std::string_view prefix, std::string_view text) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// "Name <a@b>, c@d" as mail clients write a list.
std::string AddressListText(const std::vector<TMimeAddress>& list) {
    std::string out;
    for (const TMimeAddress& item : list) {
        if (!out.empty()) out += ", ";
        if (item.name.empty()) {
            out += item.address;
            continue;
        }
        // A name holding a list or address delimiter is quoted, so its comma can't be taken for
        // the gap between two entries: the name "Biuro, Dział A" with a@b gives "Biuro, Dział A"
        // in quotes, then <a@b>.
        if (item.name.find_first_of(",;<>\"@") != std::string::npos) {
            AppendQuotedString(out, item.name);
        } else {
            out += item.name;
        }
        out += " <" + item.address + ">";
    }
    return out;
}

AnsiString DecodedListText(const std::vector<TMimeAddress>& list, std::string_view raw_hint) {
    return Utf8ToWin1250(DecodeHeaderText(AddressListText(list), raw_hint));
}

std::vector<TAdresat> AddresseeList(const std::vector<TMimeAddress>& list) {
    std::vector<TAdresat> out;
    for (const TMimeAddress& item : list)
        out.push_back({DecodeMailHeader(item.name), CleanEmailAddress(DecodeMailHeader(item.address))});
    return out;
}

// TMessageParser::Message_Priority compares the record's text with "Wysoki", so rewording that
// value here would change the number scripts get.
AnsiString PriorityText(TMimePriority priority) {
    switch (priority) {
        case TMimePriority::kHighest:
        case TMimePriority::kHigh:
            return "Wysoki";
        case TMimePriority::kNormal:
            return "Normalny";
        case TMimePriority::kLow:
        case TMimePriority::kLowest:
            return "Niski";
        default:
            return "Nieznany";
    }
}

std::string MetaLine(std::string_view charset) {
    return "<META http-equiv=Content-Type content='text/html; charset=" + LowerCase(charset) + "'>\r\n";
}

// Points the head's charset declarations at the part's own charset.
void RewriteHeadCharset(std::string& html, std::string_view charset) {
    std::size_t start = FindNoCase(html, "<HEAD>");
    // A head tag with attributes isn't matched by "<HEAD>"; the range then begins at the start of
    // the text. Without "</HEAD>" nothing is changed, which keeps the replacement out of the
    // message's visible text.
    if (start == std::string::npos) start = 0;
    const std::size_t end = FindNoCase(html, "</HEAD>", start);
    if (end == std::string::npos) return;
    std::string head = html.substr(start, end - start);
    const std::string replacement = "charset=" + LowerCase(charset);
    for (std::string_view old : {"charset=utf-8", "charset=iso-8859-2", "charset=windows-1250"})
        ReplaceAllNoCase(head, old, replacement);
    html.replace(start, end - start, head);
}

// Windows-1250 text in the code page of a charset; false when some character has no byte there.
bool AnsiToCharset(std::string_view text, std::string_view charset, std::string& out) {
    const int code_page = CodePageOfCharset(charset);
    if (code_page <= 0) return false;
    const WideString wide = Win1250ToWide(text);
    if (!EncodeCodePage(wide, code_page, Unmappable::kReplace, out)) return false;
    std::string strict;
    EncodeCodePage(wide, code_page, Unmappable::kDrop, strict);
    return strict.size() == out.size();
}

// Where the message's files go: the folder as a path of this machine, or none.
struct Target {
    bool usable = false;
    fs::path local;
    std::string prefix;  // the folder text as given
};

// The folder is checked once per message. RemoveOld and WriteFile do nothing when usable is false,
// so ConvertMessage can call them without testing the folder itself.
Target TargetOf(std::string_view folder) {
    Target target;
    target.prefix = std::string(folder);
    if (IsBlank(folder)) return target;
    target.local = LocalPath(folder);
    std::error_code ec;
    target.usable = !target.local.empty() && fs::is_directory(target.local, ec);
    return target;
}

// A name that cannot leave the folder: no separators, no control characters, not "." or "..".
AnsiString ConfinedName(std::string_view name, std::size_t folder_length, std::string_view fallback) {
    AnsiString safe = SanitizeFileName(name, false);
    // The folder and the name share 250 characters, but the name gets at least 16: a folder of 40
    // leaves 210, one of 240 leaves 10 and so gives 16. The subtraction is done in int because a
    // folder longer than 250 would wrap around in an unsigned type.
    const int room = static_cast<int>(kMaxPathChars) - static_cast<int>(folder_length);
    // Shortening keeps the extension whole, so an extension longer than the room is cut as well.
    const std::size_t limit = static_cast<std::size_t>(std::max(room, 16));
    AnsiString shortened = ShortenFileName(safe, static_cast<int>(limit));
    if (shortened.size() > limit) shortened = safe.substr(0, limit);
    safe = std::move(shortened);
    // The limit above counts Windows-1250 characters, while the disk counts UTF-8 bytes, where a
    // Polish letter takes two: 200 times "ą" is 400 bytes. Characters are given up one at a time,
    // from the stem while it has at least two left, and after that from the end of the name.
    while (Win1250ToUtf8(safe).size() > kMaxNameBytes) {
        const bool stem_left = ExtOf(safe).size() + 1 < safe.size();
        safe = stem_left ? ShortenFileName(safe, static_cast<int>(safe.size()) - 1) : safe.substr(0, safe.size() - 1);
    }
    // An empty name, one made only of dots and one made only of blanks all end here, which is what
    // rules out "." and "..".
    if (safe.find_first_not_of('.') == std::string::npos || IsBlank(safe)) safe = std::string(fallback);
    return safe;
}

// The / operator of fs::path discards the left side when the right side is absolute. The name must
// therefore come from ConfinedName or be a constant like "cal.ics"; a raw name from the message
// could lead out of the folder.
fs::path FileIn(const Target& target, std::string_view ansi_name) { return target.local / Win1250ToUtf8(ansi_name); }

// Removes a regular file of that name in the folder. Anything else stays: the name is the peer's
// choice, so a link under it is neither followed nor replaced, and a fifo, a socket, a device or a
// folder is nobody's old attachment.
void RemoveOld(const Target& target, std::string_view name) {
    if (!target.usable) return;
    const fs::path path = FileIn(target, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

// Writes the file; a link under the name is not written through (nor replaced), and what takes no
// content (a fifo, a socket, a folder) is refused, as the checked writes refuse it.
void WriteFile(const Target& target, std::string_view name, std::string_view bytes) {
    if (!target.usable) return;
    const fs::path path = FileIn(target, name);
    FileWriteResult opened;
    FileOpening how;
    how.follow_links = false;
    how.mode = 0644;
    FileDescriptor fd(OpenFileChecked(path, how, &opened));
    if (!fd.Valid()) throw Exception("Cannot write the file " + AnsiPath(path) + ": " + opened.reason);
    // Closing is part of the check because some file systems report a failed write only then.
    if (!WriteAll(fd.get(), bytes) || !fd.Close())
        throw Exception("Cannot write the file " + AnsiPath(path) + ": " + std::strerror(errno));
}

AnsiString NameFromDisposition(const TMimePart& part, int kind) {
    std::string name;
    const std::string header = part.headers.Get("Content-Disposition");
    std::size_t start = 0;
    // Each item whose key starts with "filename" adds its value, in header order, so a name split
    // over several parameters is joined: "filename*0=rap; filename*1=ort.pdf" gives "raport.pdf".
    // When no further ";" is found, end is the header's size and start moves past it, which ends
    // the loop.
    while (start <= header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        const std::string item = Trim(std::string_view(header).substr(start, end - start));
        if (StartsText("filename", item)) {
            const std::size_t eq = item.find('=');
            if (eq != std::string::npos) name += item.substr(eq + 1);
        }
        start = end + 1;
    }
    // The 7 characters of "UTF-8''" are cut off before the percent decoding, so
    // "UTF-8''%C5%BC.pdf" becomes "ż.pdf" in Windows-1250. Without this prefix the joined value is
    // converted by the charset kind of the part.
    if (StartsText("UTF-8''", name)) return Utf8ToWin1250(DecodePercent(std::string_view(name).substr(7)));
    return ConvertByCharsetKind(name, kind);
}

// The name of an attachment part before it is made unique.
AnsiString AttachmentName(const TMimePart& part, int position, std::size_t folder_length) {
    int code_page = -1;
    const int kind = DetectCharsetKind(part.charset, part.transfer_encoding, code_page);
    AnsiString name = part.file_name;
    if (name.empty()) name = NameFromDisposition(part, kind);
    if (name.empty() && part.content_type.rfind("text/calendar", 0) == 0) name = "calendar.ics";
    const std::string& type = part.content_type;
    if (!name.empty()) {
        if (type == "message/rfc822" && ExtOf(name).empty()) name += ".eml";
    } else {
        name = "zalacznik" + std::to_string(position);
        if (type == "image/jpeg") {
            name += ".jpg";
        } else if (type == "image/gif") {
            name += ".gif";
        } else if (type == "image/png") {
            name += ".png";
        } else if (type.find("bmp") != std::string::npos) {
            name += ".bmp";
        } else if (type == "message/rfc822") {
            name = std::string("Wiadomość.eml"_w);
        } else if (!part.content_id.empty()) {
            name += ".jpg";
            const std::string& id = part.content_id;
            // The last character, normally ">", is left out before the extension is taken.
            // "<logo.png>" thus yields ".png" and the name "logo.png", while "<part1@host>" has no
            // image extension and the part keeps its numbered ".jpg" name.
            const std::string ext =
                LowerCase(ExtOf(id.size() > 1 ? std::string_view(id).substr(0, id.size() - 1) : ""));
            if (id.size() > 6 && id.front() == '<' && id.back() == '>' &&
                (ext == ".jpg" || ext == ".gif" || ext == ".png" || ext == ".bmp"))
                name = id.substr(1, id.size() - 2);
        }
    }
    // Covers the names that are still without an extension: an unnamed application/pdf at position
    // 2 goes from "zalacznik2" to "zalacznik2.pdf". An unknown type adds nothing. This comes
    // before ConfinedName so that the extension counts towards the length limits.
    if (ExtOf(name).empty()) name += DefaultExtForType(type);
    return ConfinedName(name, folder_length, "zalacznik" + std::to_string(position));
}

std::string StripOnce(std::string text, char c) {
    const std::size_t at = text.find(c);
    if (at != std::string::npos) text.erase(at, 1);
    return text;
}

// Puts "DO:" (To) and "DW:" (Cc) lines in front of the bodies. To is shown only when it has
// several addresses or when there is a Cc, so a message to one person gets no note. To a@b with Cc
// c@d gives "DO: a@b <a@b>", a line break, "DW: c@d <c@d>" and an empty line.
void AddNotes(const TMimeMessage& message, TMessageRecord& record) {
    struct Item {
        AnsiString name;
        AnsiString address;
    };
    auto items = [](const std::vector<TMimeAddress>& list) {
        std::vector<Item> out;
        for (const TMimeAddress& a : list) {
            Item item{DecodeMailHeader(a.name), DecodeMailHeader(a.address)};
            if (item.address.find_first_of("<>") != std::string::npos) item.address = CleanEmailAddress(item.address);
            // An addressee without a name shows the address in its place, so a link in the HTML
            // form has visible text.
            if (IsBlank(item.name)) item.name = item.address;
            out.push_back(std::move(item));
        }
        return out;
    };
    auto text_form = [](const std::vector<Item>& list) {
        std::string out;
        for (const Item& i : list) out += (out.empty() ? "" : ", ") + i.name + " <" + i.address + ">";
        return out;
    };
    auto html_form = [](const std::vector<Item>& list) {
        std::string out;
        for (const Item& i : list)
            out += (out.empty() ? "" : ", ") + std::string("<a href=\"mailto:") + i.address + "\">" + i.name + "</a>";
        return out;
    };
    const std::vector<Item> cc = items(message.cc);
    const std::vector<Item> to = items(message.to);
    std::string text_note;
    std::string html_note;
    const std::string cc_text = text_form(cc);
    if (!cc_text.empty()) {
        text_note = "DW: " + cc_text;
        html_note = "<b>DW:</b> " + html_form(cc) + "<br>";
    }
    const std::string to_html = html_form(to);
    if (!to_html.empty() && (HasSeveralAddresses(to_html) || !cc_text.empty())) {
        // The Cc line was built first, so To is prepended to it, with a line break only when there
        // is a Cc line to separate.
        text_note = "DO: " + text_form(to) + (cc_text.empty() ? "" : "\r\n") + text_note;
        html_note = "<b>DO:</b> " + to_html + "<br>" + html_note;
    }
    if (!html_note.empty()) html_note += "<hr><br>";
    if (!text_note.empty()) text_note += "\r\n\r\n";
    record.TextBody = DecodeHeaderText(FixUtf8Polish(text_note, false), "") + record.TextBody;
    if (!html_note.empty() && !record.HtmlBody.empty()) {
        const AnsiString repaired = FixUtf8Polish(html_note, false);
        std::string converted;
        // HtmlBody holds bytes in the HTML's own charset, so the note has to be encoded the same
        // way before it is inserted, or its Polish letters would show wrongly. If some character
        // doesn't fit, the note goes in with substitutes; if the charset has no known code page,
        // its Windows-1250 bytes are used as they are.
        if (!AnsiToCharset(repaired, GetHtmlCharset(record.HtmlBody, "iso-8859-2"), converted)) {
            const int code_page = CodePageOfCharset(GetHtmlCharset(record.HtmlBody, "iso-8859-2"));
            if (code_page <= 0 || !EncodeCodePage(Win1250ToWide(repaired), code_page, Unmappable::kReplace, converted))
                converted = repaired;
        }
        InsertAfterBodyTag(record.HtmlBody, converted);
    }
}

// Requires the final Attachments, because links are matched by ContentId and replaced by folder
// plus FileName. The path is converted to the HTML's charset when that is known and can hold every
// character; otherwise it stays in Windows-1250.
void ReplaceCidLinks(const std::string& html_charset, std::string_view folder, TMessageRecord& record) {
    for (const TZalacznik& attachment : record.Attachments) {
        if (attachment.ContentId.empty()) continue;
        const std::string link = "cid:" + attachment.ContentId;
        if (FindNoCase(record.HtmlBody, link) == std::string::npos) continue;
        std::string path = std::string(folder) + attachment.FileName;
        std::string converted;
        if (!html_charset.empty() && AnsiToCharset(path, html_charset, converted)) path = converted;
        // The quoted form goes first and keeps one pair of quotes. The second pass then finds only
        // links without double quotes around them and adds a pair: both src="cid:x" and src=cid:x
        // end as src="/tmp/m/logo.png". In the opposite order the first form would end up with
        // doubled quotes.
        ReplaceAllNoCase(record.HtmlBody, "\"" + link + "\"", "\"" + path + "\"");
        ReplaceAllNoCase(record.HtmlBody, link, "\"" + path + "\"");
    }
}

}  // namespace

// Date and Priority get usable values instead of empty ones, so a reader that has loaded nothing,
// or whose load failed, reports the current time and "Normalny".
void ClearMessageRecord(TMessageRecord& record) {
    record = TMessageRecord();
    record.Date = Now();
    record.Priority = "Normalny";
}

std::string DefaultExtForType(std::string_view content_type) {
    static const std::pair<std::string_view, std::string_view> kTypes[] = {
        {"application/pdf", ".pdf"},
        {"application/octet-stream", ".bin"},
        {"application/zip", ".zip"},
        {"application/x-zip-compressed", ".zip"},
        {"application/gzip", ".gz"},
        {"application/x-7z-compressed", ".7z"},
        {"application/msword", ".doc"},
        {"application/vnd.ms-excel", ".xls"},
        {"application/vnd.ms-powerpoint", ".ppt"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
        {"application/vnd.oasis.opendocument.text", ".odt"},
        {"application/vnd.oasis.opendocument.spreadsheet", ".ods"},
        {"application/rtf", ".rtf"},
        {"application/xml", ".xml"},
        {"application/json", ".json"},
        {"application/pkcs7-signature", ".p7s"},
        {"application/x-pkcs7-signature", ".p7s"},
        {"text/plain", ".txt"},
        {"text/html", ".htm"},
        {"text/xml", ".xml"},
        {"text/csv", ".csv"},
        {"text/calendar", ".ics"},
        {"text/rtf", ".rtf"},
        {"image/jpeg", ".jpg"},
        {"image/png", ".png"},
        {"image/gif", ".gif"},
        {"image/bmp", ".bmp"},
        {"image/tiff", ".tif"},
        {"image/svg+xml", ".svg"},
        {"image/webp", ".webp"},
        {"audio/mpeg", ".mp3"},
        {"audio/wav", ".wav"},
        {"video/mp4", ".mp4"},
        {"message/rfc822", ".eml"},
    };
    // The comparison ignores case and outer blanks but is otherwise exact: "Text/HTML " gives
    // ".htm", while a type with parameters, such as "text/html; charset=utf-8", gives an empty
    // text.
    const std::string type = LowerCase(Trim(content_type));
    for (const auto& [name, ext] : kTypes)
        if (type == name) return std::string(ext);
    return {};
}

// Moves the inside of the other document's body to the end of this one's, leaving its head and
// tags behind: "<body>A</body>" with "<body class=x>B</body>" gives "<body>AB</body>". A blank
// html returns the other document whole, and another document without a body tag leaves html
// unchanged.
std::string MergeHtmlBodies(std::string_view html, std::string_view other) {
    if (IsBlank(html)) return std::string(other);
    const std::size_t body = FindNoCase(other, "<body");
    const std::size_t open_end = body == std::string_view::npos ? body : other.find('>', body);
    if (open_end == std::string_view::npos) return std::string(html);
    std::size_t close = FindNoCase(other, "</body>", open_end);
    // Without a closing tag, the content runs to the end of the text.
    if (close == std::string_view::npos) close = other.size();
    const std::string_view content = other.substr(open_end + 1, close - open_end - 1);
    std::string out(html);
    // Right before the closing tag: one character earlier would land inside the tag before it.
    const std::size_t at = FindNoCase(out, "</body>");
    out.insert(at == std::string::npos ? 0 : at, content);
    return out;
}

// Searching for ">" after "<body" skips the tag's attributes, so the snippet lands inside the
// body. A text without a body tag gets it at the very start.
void InsertAfterBodyTag(std::string& html, std::string_view snippet) {
    const std::size_t body = FindNoCase(html, "<body");
    const std::size_t end = body == std::string::npos ? body : html.find('>', body);
    if (end == std::string::npos) {
        html.insert(0, snippet);
    } else {
        html.insert(end + 1, snippet);
    }
}

// Looks for a separator after the first "@" and another "@" behind it. A ";" anywhere in the text
// makes that the separator, otherwise it is a comma. "a@b, c@d" is true; "Biuro, Dział A <a@b>" is
// false because its comma stands before the address, and "a@b, Biuro" is false because no second
// "@" follows.
bool HasSeveralAddresses(std::string_view text) {
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    std::size_t sep = text.find(';', at + 1);
    if (text.find(';') == std::string_view::npos) sep = text.find(',', at + 1);
    return sep != std::string_view::npos && text.find('@', sep + 1) != std::string_view::npos;
}

namespace {

const std::vector<TAdresat>* RecipientList(const TMessageRecord& record, int type) {
    switch (type) {
        case 0:
            return &record.ToList;
        case 1:
            return &record.CcList;
        case 2:
            return &record.BccList;
        default:
            return nullptr;
    }
}

// The pointer leads into the record's own list, so it is good only until that list changes. The
// getters below copy the field at once and turn a null into an empty text.
const TAdresat* RecipientAt(const TMessageRecord& record, int type, int index) {
    const std::vector<TAdresat>* list = RecipientList(record, type);
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->size())) return nullptr;
    return &(*list)[static_cast<std::size_t>(index)];
}

}  // namespace

int RecipientsCount(const TMessageRecord& record, int type) {
    const std::vector<TAdresat>* list = RecipientList(record, type);
    return list == nullptr ? 0 : static_cast<int>(list->size());
}

AnsiString RecipientName(const TMessageRecord& record, int type, int index) {
    const TAdresat* item = RecipientAt(record, type, index);
    return item == nullptr ? AnsiString() : item->Name;
}

AnsiString RecipientAddress(const TMessageRecord& record, int type, int index) {
    const TAdresat* item = RecipientAt(record, type, index);
    return item == nullptr ? AnsiString() : item->Address;
}

AnsiString AttachmentFileName(const TMessageRecord& record, int index) {
    if (index < 0 || index >= static_cast<int>(record.Attachments.size())) return {};
    return record.Attachments[static_cast<std::size_t>(index)].FileName;
}

// The addressee lists are filled after the parts, so when a file cannot be written and the
// exception leaves this function, ToList, CcList and BccList are still empty while the header
// texts are set.
void ConvertMessage(const TMimeMessage& message, bool save_parts, bool insert_notes, bool replace_cid_links,
                    std::string_view folder, TMessageRecord& record) {
    ClearMessageRecord(record);
    const TMimeHeaders& h = message.headers;
    int code_page = -1;
    const int kind = DetectCharsetKind(message.charset, message.transfer_encoding, code_page);
    const Target target = TargetOf(folder);

    record.Subject = WideToUtf8(DecodeHeaderWide(h.Get("Subject")));
    TDateTime date = message.date;
    // Delivery-date stands in for a missing date and is read as GMT. A value of 1 or less still
    // counts as no date, and the current time is used.
    if (!(date > 0)) date = ParseMailDate(h.Get("Delivery-date") + (h.Has("Delivery-date") ? " GMT" : ""));
    record.Date = date > 1 ? date : Now();

    const std::string raw_from = h.Get("From");
    if (!message.from.empty()) {
        record.FromName = Utf8ToWin1250(DecodeHeaderText(message.from[0].name, raw_from));
        record.FromAddress = Trim(message.from[0].address);
    }
    // Steps for a sender whose address came out without "@", each tried only if the one before
    // failed: an address found in the joined From entries, then the second entry, and at the end
    // the raw header. When the decoded header reads "Biuro <a@b>" and a@b was extracted, the text
    // before "<a@b" becomes the name.
    if (record.FromAddress.find('@') == std::string::npos) {
        const AnsiString extracted = CleanEmailAddress(AddressListText(message.from));
        if (!extracted.empty()) {
            const AnsiString decoded = DecodeMailHeader(raw_from);
            const std::size_t at = decoded.find("<" + extracted);
            if (at != std::string::npos) record.FromName = Trim(decoded.substr(0, at));
            record.FromAddress = extracted;
        }
    }
    if (record.FromAddress.find('@') == std::string::npos && message.from.size() > 1)
        record.FromAddress = CleanEmailAddress(message.from[1].address);
    if (record.FromAddress.find_first_of(" <>") != std::string::npos)
        record.FromAddress = CleanEmailAddress(record.FromAddress);
    if (record.FromAddress.empty()) record.FromAddress = CleanEmailAddress(raw_from);

    record.ToText = DecodedListText(message.to, h.Get("To"));
    record.CcText = DecodedListText(message.cc, h.Get("Cc"));
    record.BccText = DecodedListText(message.bcc, h.Get("Bcc"));
    std::string id = message.message_id;
    if (!id.empty() && id.front() == '<') id.erase(0, 1);
    if (!id.empty() && id.back() == '>') id.pop_back();
    record.MsgId = id;
    // A single Reply-To that is contained in the sender's address says nothing new and is left
    // out, so FromAddress must have its final value by now. Two or more entries are kept without
    // this comparison.
    if (message.reply_to.size() == 1) {
        const AnsiString reply = CleanEmailAddress(DecodeMailHeader(message.reply_to[0].address));
        if (reply.empty() || record.FromAddress.find(reply) == std::string::npos)
            record.ReplyTo = DecodedListText(message.reply_to, h.Get("Reply-To"));
    } else if (!message.reply_to.empty()) {
        record.ReplyTo = DecodedListText(message.reply_to, h.Get("Reply-To"));
    }
    record.Organization = DecodeMailHeader(h.Get("Organization"));
    record.ReadReceipt = !IsBlank(message.receipt_to);
    record.Priority = PriorityText(message.priority);

    std::string html_charset;
    // Handles a message whose body is not divided into parts. Plain text is decoded to UTF-8,
    // whereas HTML keeps its bytes and gets a META line naming their charset, which html_charset
    // remembers for ReplaceCidLinks.
    if (message.content_type == "text/plain") {
        record.TextBody = DecodeToUtf8(message.body, kind, code_page);
    } else if (message.content_type == "text/html") {
        record.HtmlBody = WithoutBom(message.body);
        if (!message.charset.empty()) {
            html_charset = message.charset;
            record.HtmlBody = InsertIntoHtmlHead(record.HtmlBody, MetaLine(message.charset), 800);
        }
        record.TextBody.clear();
    } else if (message.content_type.rfind("text/calendar", 0) == 0) {
        // A message that is itself a calendar is written as "cal.ics" whatever save_parts says,
        // and gets no entry in Attachments.
        RemoveOld(target, "cal.ics");
        WriteFile(target, "cal.ics", ConvertByCharsetKind(message.body, kind));
    }

    // Holds both the original and the final names given out so far, so a later part is compared
    // with either.
    std::set<std::string> used_names;
    for (std::size_t index = 0; index < message.parts.size(); ++index) {
        const TMimePart& part = message.parts[index];
        const int position = static_cast<int>(index);
        if (FindNoCase(part.content_type, "notification") != std::string::npos) continue;
        const bool calendar = part.content_type.rfind("text/calendar", 0) == 0;
        // A text part with a file name is treated as an attachment even if the parser classed it
        // as text, so its content isn't added to TextBody.
        const bool named_text =
            !part.file_name.empty() && (part.content_type == "text/plain" || part.content_type == "text/xml");
        if (part.kind == TMimePartKind::kAttachment || named_text || calendar) {
            const AnsiString name = AttachmentName(part, position, folder.size());
            AnsiString unique = name;
            if (used_names.count(name) == 0) {
                RemoveOld(target, unique);
            } else {
                const std::string ext = ExtOf(name);
                // Position tells repeated names apart: a second "raport.pdf" at position 4 becomes
                // "raport(4) .pdf". An old file of the chosen name is removed in both branches,
                // even if this part will not be written, so a leftover from another message can't
                // pass for this attachment.
                unique = name.substr(0, name.size() - ext.size()) + "(" + std::to_string(position) + ") " + ext;
                RemoveOld(target, unique);
            }
            used_names.insert(unique);
            used_names.insert(name);
            // Parts with a Content-ID, named texts and calendars are written even when save_parts
            // is false.
            if ((save_parts || !part.content_id.empty()) || named_text || calendar)
                WriteFile(target, unique, part.body);
            TZalacznik attachment;
            attachment.FileName = unique;
            attachment.Name = name;
            attachment.PartIndex = position;
            std::string cid = StripOnce(StripOnce(part.content_id, '<'), '>');
            if (cid.size() > kMaxContentId) {
                const std::string cut = cid.substr(0, kMaxContentId);
                // The id is cut to 250 characters in the HTML collected so far as well, because
                // ReplaceCidLinks searches for the stored id and must find the same text in the
                // links.
                if (!IsBlank(record.HtmlBody)) record.HtmlBody = StringReplace(record.HtmlBody, cid, cut, rfReplaceAll);
                cid = cut;
            }
            attachment.ContentId = cid;
            record.Attachments.push_back(std::move(attachment));
            continue;
        }
        if (part.kind != TMimePartKind::kText) continue;
        if (part.content_type == "text/plain") {
            if (SameText(part.charset, "UTF-8")) {
                record.TextBody += part.body;
            } else {
                // An unknown charset is read as ISO-8859-2, and so is a part that its declared
                // code page fails to decode. UTF-8 parts are appended as they are, since TextBody
                // is UTF-8 already.
                int part_page = CodePageOfCharset(part.charset);
                if (part_page <= 0) part_page = kCodePageIso88592;
                WideString wide;
                if (!DecodeCodePage(part.body, part_page, wide)) DecodeCodePage(part.body, kCodePageIso88592, wide);
                record.TextBody += WideToUtf8(wide);
            }
        } else if (part.content_type == "text/html" && !IsBlank(part.body)) {
            // The first HTML part with content provides the document and its head; later ones add
            // only what is inside their body tags.
            if (!IsBlank(record.HtmlBody)) {
                record.HtmlBody = MergeHtmlBodies(record.HtmlBody, WithoutBom(part.body));
            } else {
                record.HtmlBody = WithoutBom(part.body);
                if (!part.charset.empty()) {
                    html_charset = part.charset;
                    RewriteHeadCharset(record.HtmlBody, part.charset);
                    record.HtmlBody = InsertIntoHtmlHead(record.HtmlBody, MetaLine(part.charset), 800);
                }
            }
        }
    }

    record.ToList = AddresseeList(message.to);
    record.CcList = AddresseeList(message.cc);
    record.BccList = AddresseeList(message.bcc);
    // Both steps need the finished HtmlBody. The notes read its charset and are placed behind its
    // body tag, and the links can be replaced only once every attachment has its final file name.
    if (insert_notes) AddNotes(message, record);
    if (replace_cid_links && !record.Attachments.empty() && !record.HtmlBody.empty())
        ReplaceCidLinks(html_charset, folder, record);
}

}  // namespace orvix
