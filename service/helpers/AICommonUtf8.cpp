/*
 * Converts texts between Windows-1250, UTF-8 and UTF-16, reads JSON strings, turns HTML into plain
 * text and prepares and accesses files. HtmlToText runs a writer over the source: tags and
 * characters set pending breaks, blanks and bullets, and the next visible character writes them
 * out. For file names, SafeFileName cleans one name and UniqueFileName then finds a free variant
 * of a name in a folder. Loading and saving use system calls directly and throw an Exception with
 * the system's error text.
 */
#include "service/helpers/AICommonUtf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/PathMap.h"

namespace orvix {

Utf8String AnsiToUtf8Str(std::string_view text) { return Win1250ToUtf8(text); }

// Adds up sizes without building the text: a letter such as "ą" counts 2 and the euro sign 3. No
// Windows-1250 character needs more than 3 bytes.
std::size_t Utf8ByteLength(std::string_view text) {
    std::size_t length = 0;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        char32_t cp = CodePointFromWin1250(b);
        // A code point of 0 for a high byte means it has no character, so it counts as a one-byte
        // "?". Byte 0 itself is a valid character and is exempt.
        if (b >= 0x80 && cp == 0) cp = U'?';
        length += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    }
    return length;
}

// Returns false just for a position outside the text; otherwise length is at least 1, so a
// caller's loop moves on. The lead byte picks the form: C4 85 gives (4 << 6) | 5 = 0x105, "ą". The
// following bytes are masked, not checked.
bool DecodeUtf8Char(std::string_view text, int position, char32_t& code_point, int& length) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) return false;
    std::size_t i = static_cast<std::size_t>(position - 1);
    std::size_t left = text.size() - i - 1;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned char lead = byte(0);
    if ((lead & 0xE0) == 0xC0 && left >= 1) {
        code_point = (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
        length = 2;
    } else if ((lead & 0xF0) == 0xE0 && left >= 2) {
        code_point = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        length = 3;
    } else if ((lead & 0xF8) == 0xF0 && left >= 3) {
        code_point = (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                     (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        length = 4;
    } else {
        // Plain ASCII lands here, as do stray bytes and a lead byte with too few bytes after it;
        // the byte's own value is then the code point.
        code_point = lead;
        length = 1;
    }
    return true;
}

// Alternates between the fast run and a single decoded character wherever the run stops before the
// end. A character without a Windows-1250 byte becomes one "?", whatever its length: a four-byte
// emoji shrinks to one character.
AnsiString Utf8ToAnsiStr(std::string_view text) {
    AnsiString out(text.size(), '\0');  // never more characters than bytes
    char* o = out.data();
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* in = begin;
    while ((in = Utf8ToWin1250Run(in, end, o)) != end) {
        // Four-byte, overlong and stray bytes keep this reader's own reading.
        char32_t cp = 0;
        int length = 0;
        // The decoder counts from 1, hence the + 1. The loop condition keeps in before end, so the
        // call succeeds and length moves the reader on.
        DecodeUtf8Char(text, int(in - begin) + 1, cp, length);
        int b = Win1250ByteOf(cp);
        *o++ = b >= 0 ? static_cast<char>(b) : '?';
        in += length;
    }
    out.resize(std::size_t(o - out.data()));
    return out;
}

std::string WideToCodePage(std::u16string_view text, int code_page) {
    std::string out;
    // Characters the code page lacks are dropped rather than replaced. A failed encoding returns
    // an empty text, not a partial one.
    if (!EncodeCodePage(text, code_page, Unmappable::kDrop, out)) return {};
    return out;
}

void JsonAppendStringFrom(std::string_view text, std::size_t& index, AnsiString& out) {
    ReadJsonString(text, index, kJsonStringReadRules, out);
}

// On false neither position nor value has changed. The value is cleared first because the reader
// appends to it.
bool JsonReadStringAt(std::string_view text, int& position, AnsiString& value) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size() || text[position - 1] != '"') return false;
    value.clear();
    // The 1-based position of the quote is also the 0-based index of the character after it, so no
    // adjustment is needed here; the way back adds 1.
    std::size_t i = static_cast<std::size_t>(position);  // 0-based index after the quote
    JsonAppendStringFrom(text, i, value);
    position = static_cast<int>(i + 1);
    return true;
}

// Replaces one character by one, so the length and indexes of the result fit the original: "Żółć"
// becomes "zolc". Other letters stay as they are.
WideString FoldPolishLower(std::u16string_view text) {
    WideString out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
            continue;
        }
        switch (c) {
            case u'Ó':
            case u'ó':
                c = u'o';
                break;
            case u'Ą':
            case u'ą':
                c = u'a';
                break;
            case u'Ć':
            case u'ć':
                c = u'c';
                break;
            case u'Ę':
            case u'ę':
                c = u'e';
                break;
            case u'Ł':
            case u'ł':
                c = u'l';
                break;
            case u'Ń':
            case u'ń':
                c = u'n';
                break;
            case u'Ś':
            case u'ś':
                c = u's';
                break;
            case u'Ź':
            case u'ź':
            case u'Ż':
            case u'ż':
                c = u'z';
                break;
            default:
                break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// HTML to text

namespace {

// The dash and colon keep names such as "o:p" whole, so they are not mistaken for a shorter
// element.
bool IsTagNameChar(char16_t c) { return IsAsciiAlphanumeric(c) || c == u'-' || c == u':'; }

// An empty search text matches at from; a text too short to hold the search text gives npos.
std::size_t FindNoCase(std::u16string_view text, std::size_t from, std::u16string_view what) {
    if (what.empty()) return from;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i)
        if (AsciiStartsWithAt(text, i, what)) return i;
    return std::u16string_view::npos;
}

// Framing the name in pipes forces a whole match: "b" is looked up as "|b|" and is not found
// inside "|br|" or "|body|".
bool InList(std::u16string_view list, std::u16string_view name) {
    // list is "|a|b|c|"; names never hold a pipe.
    std::u16string framed = u"|";
    framed.append(name);
    framed.push_back(u'|');
    return list.find(framed) != std::u16string_view::npos;
}

// Their content is dropped without reading tags inside it, because a "<" in a script need not
// begin a tag.
constexpr std::u16string_view kRawTextElements = u"|script|style|title|template|noscript|";
// These have no closing tag, so Markup must not search for one.
constexpr std::u16string_view kVoidElements = u"|area|base|br|col|embed|hr|img|input|link|meta|param|source|track|wbr|";
constexpr std::u16string_view kSkippedElements = u"|head|svg|object|iframe|select|";
// These ask for two line breaks, which makes an empty line; the block elements below ask for one.
constexpr std::u16string_view kParagraphElements = u"|p|h1|h2|h3|h4|h5|h6|blockquote|hr|figure|";
constexpr std::u16string_view kBlockElements =
    u"|div|dt|dd|ul|ol|dl|section|article|header|footer|nav|aside|main|address|center|fieldset|legend|"
    u"form|caption|figcaption|details|summary|body|";

// Filled by ReadTag; the fields describe a tag just when it returned true.
struct Tag {
    bool closing = false;
    bool self_closing = false;
    std::u16string name;
    std::u16string attributes;  // lower-cased, characters above 127 as blanks
    std::size_t end = 0;        // index after ">"
};

// Reads the tag whose "<" is at `at`; false when it is not a tag (the "<" is then text).
bool ReadTag(std::u16string_view src, std::size_t at, Tag& tag) {
    std::size_t i = at + 1;
    tag.closing = i < src.size() && src[i] == u'/';
    if (tag.closing) ++i;
    // A letter must follow directly, so the "<" in "a < b" or "1<2" remains text.
    if (i >= src.size() || !IsAsciiLetter(src[i])) return false;
    std::size_t name_start = i;
    while (i < src.size() && IsTagNameChar(src[i])) ++i;
    std::size_t name_end = i;
    // The end is the next ">" outside quoted attribute values.
    char16_t quote = 0;
    // A quote opens a value just after "=", blanks between them aside. So the ">" inside title="x
    // > y" does not end the tag, while a stray apostrophe does not swallow the text that follows.
    char16_t last_non_blank = 0;
    for (; i < src.size(); ++i) {
        char16_t c = src[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
                last_non_blank = c;
            }
            continue;
        }
        if (c == u'>') break;
        if ((c == u'"' || c == u'\'') && last_non_blank == u'=') {
            quote = c;
            continue;
        }
        if (c > u' ') last_non_blank = c;
    }
    // Without a closing ">" the source ends inside the tag, and the caller treats the "<" as text.
    if (i >= src.size()) return false;
    tag.name.clear();
    for (std::size_t k = name_start; k < name_end; ++k) tag.name.push_back(AsciiLower(src[k]));
    tag.self_closing = i > name_end && src[i - 1] == u'/';
    tag.attributes.clear();
    for (std::size_t k = name_end; k < i; ++k) tag.attributes.push_back(src[k] > 127 ? u' ' : AsciiLower(src[k]));
    tag.end = i + 1;
    return true;
}

// Expects the lower-cased attributes of ReadTag. Blanks are removed before the style tests, so
// "display : none" matches too. A zero max-height counts as hidden just together with
// overflow:hidden.
bool IsHidden(std::u16string_view attributes) {
    std::u16string packed;
    for (char16_t c : attributes)
        if (c > u' ') packed.push_back(c);
    if (packed.find(u"display:none") != std::u16string::npos) return true;
    if (packed.find(u"max-height:0") != std::u16string::npos && packed.find(u"overflow:hidden") != std::u16string::npos)
        return true;
    // The bare attribute "hidden", looked for outside quoted values.
    std::u16string outside = u" ";
    char16_t quote = 0;
    char16_t last_non_blank = 0;
    for (char16_t c : attributes) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
                last_non_blank = c;
            }
            continue;
        }
        if ((c == u'"' || c == u'\'') && last_non_blank == u'=') {
            quote = c;
            continue;
        }
        if (c <= u' ') {
            if (outside.back() != u' ') outside.push_back(u' ');
            continue;
        }
        last_non_blank = c;
        outside.push_back(c);
    }
    outside.push_back(u' ');
    return outside.find(u" hidden ") != std::u16string::npos || outside.find(u" hidden=") != std::u16string::npos ||
           outside.find(u" hidden/") != std::u16string::npos;
}

// Keeps whitespace pending instead of writing it, so neighbouring elements cannot pile up empty
// lines. Write is the one place that appends to out_. The source is held as a view and must
// outlive the object, and Run moves the result out, so an object serves one run.
class HtmlTextWriter {
public:
    explicit HtmlTextWriter(std::u16string_view src) : src_(src) { out_.reserve(src.size() + 256); }

    // The handlers return the index after what they consumed. Breaks or blanks still pending at
    // the end are dropped, so the text does not end with them.
    WideString Run() {
        std::size_t i = 0;
        while (i < src_.size()) {
            char16_t c = src_[i];
            if (c == u'<') {
                i = Markup(i);
            } else if (c == u'&') {
                i = EntityAt(i);
            } else {
                // CR LF counts as the LF alone.
                if (!(c == u'\r' && i + 1 < src_.size() && src_[i + 1] == u'\n')) Character(c);
                ++i;
            }
        }
        return std::move(out_);
    }

private:
    enum class Separator { kNone, kBlank, kTab };

    // Takes the larger request rather than the sum, so "</p><p>" leaves one empty line. While a
    // bullet waits, the limit is one break, which keeps "<li><p>text" on the line after the
    // previous item. A break also cancels a pending blank or tab.
    void RequestBreaks(int n) {
        if (bullet_) n = std::min(n, 1);
        breaks_ = std::max(breaks_, n);
        separator_ = Separator::kNone;
    }

    // The weakest request: it gives way to a pending break or tab.
    void RequestBlank() {
        if (breaks_ == 0 && separator_ == Separator::kNone) separator_ = Separator::kBlank;
    }

    // Writes what is pending in a fixed order: breaks, or else the separator, then the bullet,
    // then the character. Before the first output, breaks and separators are skipped, so the text
    // has no leading gap. In "a<br> b" the blank after the break is ignored, giving "a", CR LF and
    // "b".
    void Write(char32_t cp) {
        if (!out_.empty()) {
            if (breaks_ > 0) {
                for (int k = 0; k < breaks_; ++k) out_.append(u"\r\n");
                at_line_start_ = true;
            } else if (separator_ != Separator::kNone && !at_line_start_) {
                out_.push_back(separator_ == Separator::kTab ? u'\t' : u' ');
            }
        }
        if (bullet_) {
            out_.append(u"- ");
            bullet_ = false;
            at_line_start_ = true;
        }
        breaks_ = 0;
        separator_ = Separator::kNone;
        AppendUtf16CodePoint(out_, cp);
        at_line_start_ = false;
    }

    // Tab, LF, form feed and CR (9, 10, 12 and 13) lie outside these ranges because Character
    // turns them into blanks.
    static bool Dropped(char32_t cp) {
        return cp <= 8 || cp == 11 || (cp >= 14 && cp <= 31) || (cp >= 127 && cp <= 159) || cp == 173 || cp == 847 ||
               cp == 6158 || (cp >= 8203 && cp <= 8207) || (cp >= 8234 && cp <= 8238) || (cp >= 8288 && cp <= 8292) ||
               cp == 65279;
    }

    // Outside pre, whitespace turns into a request for one blank, and a non-breaking space (160)
    // counts the same. Inside pre, blanks and tabs are written at once, so runs of them survive.
    void Character(char32_t cp) {
        if (pre_depth_ > 0) {
            if (cp == U'\t') return Write(U'\t');
            if (cp == U'\n' || cp == U'\r') {
                // Adds up instead of taking the maximum, so empty lines inside pre are kept.
                ++breaks_;
                separator_ = Separator::kNone;
                return;
            }
            if (cp == U' ' || cp == 160) return Write(U' ');
        }
        if (Dropped(cp)) return;
        if (cp == 9 || cp == 10 || cp == 12 || cp == 13 || cp == 32 || cp == 160) return RequestBlank();
        if (cp == 8232 || cp == 8233) return RequestBreaks(1);
        Write(cp);
    }

    // An "&" that starts no reference is plain text. A decoded character goes through Character,
    // so a non-breaking space still collapses, and a decoded "<" becomes text rather than markup.
    std::size_t EntityAt(std::size_t at) {
        const THtmlReference reference = ReadHtmlReference(src_, at);
        if (reference.end == 0) {
            Character(U'&');
            return at + 1;
        }
        if (reference.code_point != 0) Character(reference.code_point);
        return reference.end;
    }

    // Called for opening and closing tags alike, so a block element separates text on both sides.
    // Names in none of the branches change nothing, which keeps inline elements inside the line.
    void Effect(const Tag& tag) {
        const std::u16string& n = tag.name;
        if (n == u"br") {
            // Adds to the pending breaks but stops at 2, so three br tags in a row still give one
            // empty line.
            breaks_ = std::min(breaks_ + 1, 2);
            separator_ = Separator::kNone;
        } else if (n == u"pre") {
            RequestBreaks(2);
            if (!tag.closing)
                ++pre_depth_;
            else if (pre_depth_ > 0)
                --pre_depth_;
        } else if (InList(kParagraphElements, n)) {
            RequestBreaks(2);
        } else if (n == u"td" || n == u"th") {
            if (!tag.closing) {
                // The first cell of a row gets no tab, so "<tr><td>a</td><td>b</td></tr>" gives
                // "a", a tab and "b". A pending break wins over the tab. Assigning directly lets
                // the tab replace a blank between the cells.
                if (row_cells_ > 0 && breaks_ == 0) separator_ = Separator::kTab;
                ++row_cells_;
            }
        } else if (n == u"tr" || n == u"table") {
            RequestBreaks(1);
            row_cells_ = 0;
        } else if (n == u"li") {
            RequestBreaks(1);
            // Set after the break request, which a waiting bullet would limit. The closing tag
            // clears it, so an empty item prints no "- ".
            bullet_ = !tag.closing;
        } else if (InList(kBlockElements, n)) {
            RequestBreaks(1);
        }
    }

    // Index after the matching closing tag, or npos; fills `closing` with it.
    std::size_t FindClosing(std::size_t from, const std::u16string& name, Tag& closing) const {
        // Starts at 1 for the element already open. In "<div hidden><div>a</div>b</div>c" the
        // depth goes 2, 1, 0 and reading resumes at "c".
        int depth = 1;
        std::size_t i = from;
        while ((i = src_.find(u'<', i)) != std::u16string_view::npos) {
            // Comments are jumped over so that a tag inside one does not change the depth.
            if (AsciiStartsWithAt(src_, i, u"<!--")) {
                std::size_t end = src_.find(u"-->", i + 4);
                if (end == std::u16string_view::npos) return end;
                i = end + 3;
                continue;
            }
            Tag tag;
            if (!ReadTag(src_, i, tag)) {
                ++i;
                continue;
            }
            if (tag.name == name) {
                if (tag.closing) {
                    if (--depth == 0) {
                        closing = std::move(tag);
                        return closing.end;
                    }
                } else if (!tag.self_closing) {
                    ++depth;
                }
            }
            i = tag.end;
        }
        return std::u16string_view::npos;
    }

    std::size_t Markup(std::size_t at) {
        constexpr auto npos = std::u16string_view::npos;
        // Must be tested before "<!", which matches comments too and would end at the first ">"
        // inside one. An unfinished comment drops the rest of the source.
        if (AsciiStartsWithAt(src_, at, u"<!--")) {
            std::size_t end = src_.find(u"-->", at + 4);
            return end == npos ? src_.size() : end + 3;
        }
        if (AsciiStartsWithAt(src_, at, u"<!") || AsciiStartsWithAt(src_, at, u"<?")) {
            // The content of a CDATA section is dropped, and it ends at "]]>", so a ">" inside
            // does not cut it short.
            bool cdata = AsciiStartsWithAt(src_, at, u"<![CDATA[");
            std::size_t end = src_.find(cdata ? u"]]>" : u">", at + 2);
            return end == npos ? src_.size() : end + (cdata ? 3 : 1);
        }
        Tag tag;
        if (!ReadTag(src_, at, tag)) {
            Character(U'<');
            return at + 1;
        }
        // Handled before Effect, so these elements leave no breaks. Without a closing tag the rest
        // of the source is dropped.
        if (!tag.closing && InList(kRawTextElements, tag.name)) {
            std::u16string end_marker = u"</" + tag.name;
            std::size_t close = FindNoCase(src_, tag.end, end_marker);
            if (close == npos) return src_.size();
            std::size_t gt = src_.find(u'>', close + end_marker.size());
            return gt == npos ? src_.size() : gt + 1;
        }
        // Applied before the hidden test, so the opening tag of a skipped element still has its
        // effect on the pending state.
        Effect(tag);
        if (tag.closing || tag.self_closing || InList(kVoidElements, tag.name)) return tag.end;
        if (InList(kSkippedElements, tag.name) || IsHidden(tag.attributes)) {
            Tag closing;
            std::size_t after = FindClosing(tag.end, tag.name, closing);
            if (after != npos) {
                // Undoes what the opening tag set: a hidden li loses its waiting bullet and a
                // hidden pre lowers the depth again. Without it, the text after the element would
                // be written wrongly.
                Effect(closing);
                return after;
            }
        }
        // Reached also when a hidden or skipped element has no closing tag: its content is then
        // shown rather than the rest of the source lost.
        return tag.end;
    }

    std::u16string_view src_;
    WideString out_;
    // Line breaks waiting to be written before the next character.
    int breaks_ = 0;
    Separator separator_ = Separator::kNone;
    bool bullet_ = false;
    // True until a character follows a break or bullet; it suppresses a blank or tab there.
    bool at_line_start_ = true;
    int pre_depth_ = 0;
    // Cells opened since the last tr or table tag.
    int row_cells_ = 0;
};

}  // namespace

WideString HtmlToText(std::u16string_view html) { return HtmlTextWriter(html).Run(); }

// Puts the snippet right after the head tag, else after the html tag, else in front of everything.
// For "<html><head>" the ">" is at index 11 and the snippet goes in at 12. A limit of 0 or less
// leaves an empty window, so the snippet goes in front.
std::string InsertIntoHtmlHead(std::string_view html, std::string_view snippet, int limit) {
    std::size_t window = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    // Just the start of the page is lower-cased for searching. Offsets found in this copy are used
    // on html itself, so the lower-casing must keep positions.
    const std::string lower = AsciiLowerCase(html.substr(0, std::min(html.size(), window + 200)));
    auto find_tag_end = [&](std::string_view open) -> std::size_t {
        for (std::size_t at = lower.find(open); at != std::string::npos && at < window; at = lower.find(open, at + 1)) {
            std::size_t after = at + open.size();
            if (after >= lower.size()) break;
            char c = lower[after];
            // The character after the name must end it; otherwise "<header" would pass for
            // "<head".
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>') continue;
            std::size_t gt = lower.find('>', after);
            if (gt == std::string::npos) return std::string::npos;
            // A "<body" before the found ">" shows that the tag was not closed properly, so that
            // place is given up.
            std::size_t body = lower.find("<body");
            if (body != std::string::npos && body < gt) return std::string::npos;
            return gt;
        }
        return std::string::npos;
    };
    std::size_t gt = find_tag_end("<head");
    if (gt == std::string::npos) gt = find_tag_end("<html");
    std::string out;
    out.reserve(html.size() + snippet.size());
    if (gt != std::string::npos && gt < window) {
        out.append(html.substr(0, gt + 1));
        out.append(snippet);
        out.append(html.substr(gt + 1));
    } else {
        out.append(snippet);
        out.append(html);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// File names

namespace {

// The comparison is unsigned so that letters above 127, which may be negative as char, are not
// trimmed as blanks.
std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

// An unset or empty TMPDIR falls back to "/tmp". The result ends with "/", so a file name can be
// appended directly.
std::string GetTempDirAI() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string ReplaceInvalidFileChars(std::string_view text) {
    std::string out(TrimBlanks(text));
    // strchr also finds the string's own final zero, hence the extra test. Zero bytes pass here
    // and are replaced later in SafeFileName.
    for (char& c : out)
        if (std::strchr("\\/:*?\"<>|", c) != nullptr && c != '\0') c = '_';
    return out;
}

// Compares the part before the first dot in upper case: "con.txt" and "nul.tar.gz" are reserved,
// "console" is not.
bool IsReservedDeviceName(std::string_view name) {
    std::string stem = AnsiUpperCase(name.substr(0, name.find('.')));
    static constexpr std::string_view kReserved[] = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    };
    return std::find(std::begin(kReserved), std::end(kReserved), stem) != std::end(kReserved);
}

// The order matters: the folder part goes first, then bad characters, length, trailing dots and at
// last the reserved names, which earlier steps could still produce. "../../etc/con.txt" becomes
// "con.txt" and then "con_.txt". The fallback is returned as given, so the caller must pass a
// usable name.
std::string SafeFileName(std::string_view path_or_name, std::string_view fallback, int max_length) {
    std::string name(path_or_name);
    std::replace(name.begin(), name.end(), '/', '\\');
    if (std::size_t slash = name.rfind('\\'); slash != std::string::npos) name.erase(0, slash + 1);
    name = ReplaceInvalidFileChars(name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32) c = '_';
    // Removes one dot per pass until no pair is left: "a...b" becomes "a.b".
    for (std::size_t at; (at = name.find("..")) != std::string::npos;) name.erase(at, 1);
    if (max_length > 0 && name.size() > static_cast<std::size_t>(max_length)) {
        std::string extension;
        if (std::size_t dot = name.rfind('.'); dot != std::string::npos) extension = name.substr(dot);
        // An ending of more than 20 bytes, dot included, is not kept as an extension; the name is
        // then simply cut.
        if (extension.size() > 20) extension.clear();
        // Shortens the stem and keeps the extension: "report2024.pdf" with a limit of 10 keeps 6
        // bytes and gives "report.pdf". The limit counts bytes.
        std::size_t keep = static_cast<std::size_t>(max_length) > extension.size()
                               ? static_cast<std::size_t>(max_length) - extension.size()
                               : 0;
        name = name.substr(0, keep) + extension;
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    name = std::string(TrimBlanks(name));
    // A name made of dots or blanks alone ends up empty here.
    if (name.empty()) return std::string(fallback);
    if (IsReservedDeviceName(name)) {
        std::size_t dot = name.find('.');
        name.insert(dot == std::string::npos ? name.size() : dot, "_");
    }
    return name;
}

// Tries the name itself, then numbers it before the extension: "a.pdf", "a (2).pdf", "a (3).pdf".
// The result is recorded in used_names, so several names can be picked before the files exist; the
// file itself is not created.
std::string UniqueFileName(const std::string& folder, std::string_view name, std::vector<std::string>& used_names) {
    std::string_view base = name, extension;
    // A dot in first place starts no extension, so ".profile" is numbered as ".profile (2)".
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
    }
    std::string candidate(name);
    for (int n = 2;; ++n) {
        // Names differing just in case count as equal within used_names.
        std::string upper = AnsiUpperCase(candidate);
        bool used = std::any_of(used_names.begin(), used_names.end(),
                                [&](const std::string& u) { return AnsiUpperCase(u) == upper; });
        // The folder and the name are the service's text: the file system sees them through the
        // path map; a dangling link counts as a name that is taken.
        std::error_code ec;
        if (!used &&
            !std::filesystem::exists(std::filesystem::symlink_status(LocalPath(JoinPath(folder, candidate)), ec))) {
            used_names.push_back(upper);
            return candidate;
        }
        candidate = std::string(base) + " (" + std::to_string(n) + ")" + std::string(extension);
    }
}

// Replaces the content of an existing file. The name goes to the system as it is, without the
// LocalPath mapping that UniqueFileName applies. A failed write leaves a partial file behind.
void SaveStringToFileAI(const std::string& file_name, std::string_view text) {
    int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Exception("Cannot create file \"" + file_name + "\". " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than offered, so the loop continues from done. An
        // interruption by a signal is retried.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may change errno before the message is built.
            int err = errno;
            ::close(fd);
            throw Exception("Cannot write file \"" + file_name + "\". " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write as late as close, so its result counts as well.
    if (::close(fd) != 0) throw Exception("Cannot write file \"" + file_name + "\". " + std::strerror(errno));
}

std::string LoadStringFromFileAI(const std::string& file_name) {
    int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot open file \"" + file_name + "\". " + std::strerror(errno));
    struct stat st {};
    // Opening a directory for reading succeeds, so it is refused here as an open error instead of
    // failing at the first read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Exception("Cannot open file \"" + file_name + "\". " + std::strerror(EISDIR));
    }
    std::string data;
    char buffer[65536];
    while (true) {
        // Reads until 0 bytes come back rather than relying on a size, so a file that grows
        // meanwhile is still read to its end.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw Exception("Cannot read file \"" + file_name + "\". " + std::strerror(err));
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

}  // namespace orvix
