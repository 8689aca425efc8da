#include "service/helpers/HtmlText.h"

#include <algorithm>

#include "platform/rtl/Ascii.h"
#include "platform/text/Escape.h"

namespace orvix {

namespace {

bool IsTagNameChar(char16_t c) { return IsAsciiAlphanumeric(c) || c == u'-' || c == u':'; }

std::size_t FindNoCase(std::u16string_view text, std::size_t from, std::u16string_view what) {
    if (what.empty()) return from;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i)
        if (AsciiStartsWithAt(text, i, what)) return i;
    return std::u16string_view::npos;
}

bool InList(std::u16string_view list, std::u16string_view name) {
    // list is "|a|b|c|"; names never hold a pipe.
    std::u16string framed = u"|";
    framed.append(name);
    framed.push_back(u'|');
    return list.find(framed) != std::u16string_view::npos;
}

constexpr std::u16string_view kRawTextElements = u"|script|style|title|template|noscript|";
constexpr std::u16string_view kVoidElements = u"|area|base|br|col|embed|hr|img|input|link|meta|param|source|track|wbr|";
constexpr std::u16string_view kSkippedElements = u"|head|svg|object|iframe|select|";
constexpr std::u16string_view kParagraphElements = u"|p|h1|h2|h3|h4|h5|h6|blockquote|hr|figure|";
constexpr std::u16string_view kBlockElements =
    u"|div|dt|dd|ul|ol|dl|section|article|header|footer|nav|aside|main|address|center|fieldset|legend|"
    u"form|caption|figcaption|details|summary|body|";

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
    if (i >= src.size() || !IsAsciiLetter(src[i])) return false;
    std::size_t name_start = i;
    while (i < src.size() && IsTagNameChar(src[i])) ++i;
    std::size_t name_end = i;
    // The end is the next ">" outside quoted attribute values.
    char16_t quote = 0;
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
    if (i >= src.size()) return false;
    tag.name.clear();
    for (std::size_t k = name_start; k < name_end; ++k) tag.name.push_back(AsciiLower(src[k]));
    tag.self_closing = i > name_end && src[i - 1] == u'/';
    tag.attributes.clear();
    for (std::size_t k = name_end; k < i; ++k) tag.attributes.push_back(src[k] > 127 ? u' ' : AsciiLower(src[k]));
    tag.end = i + 1;
    return true;
}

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

class HtmlTextWriter {
public:
    explicit HtmlTextWriter(std::u16string_view src) : src_(src) { out_.reserve(src.size() + 256); }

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

    void RequestBreaks(int n) {
        if (bullet_) n = std::min(n, 1);
        breaks_ = std::max(breaks_, n);
        separator_ = Separator::kNone;
    }

    void RequestBlank() {
        if (breaks_ == 0 && separator_ == Separator::kNone) separator_ = Separator::kBlank;
    }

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

    static bool Dropped(char32_t cp) {
        return cp <= 8 || cp == 11 || (cp >= 14 && cp <= 31) || (cp >= 127 && cp <= 159) || cp == 173 || cp == 847 ||
               cp == 6158 || (cp >= 8203 && cp <= 8207) || (cp >= 8234 && cp <= 8238) || (cp >= 8288 && cp <= 8292) ||
               cp == 65279;
    }

    void Character(char32_t cp) {
        if (pre_depth_ > 0) {
            if (cp == U'\t') return Write(U'\t');
            if (cp == U'\n' || cp == U'\r') {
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

    std::size_t EntityAt(std::size_t at) {
        const THtmlReference reference = ReadHtmlReference(src_, at);
        if (reference.end == 0) {
            Character(U'&');
            return at + 1;
        }
        if (reference.code_point != 0) Character(reference.code_point);
        return reference.end;
    }

    void Effect(const Tag& tag) {
        const std::u16string& n = tag.name;
        if (n == u"br") {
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
                if (row_cells_ > 0 && breaks_ == 0) separator_ = Separator::kTab;
                ++row_cells_;
            }
        } else if (n == u"tr" || n == u"table") {
            RequestBreaks(1);
            row_cells_ = 0;
        } else if (n == u"li") {
            RequestBreaks(1);
            bullet_ = !tag.closing;
        } else if (InList(kBlockElements, n)) {
            RequestBreaks(1);
        }
    }

    // Index after the matching closing tag, or npos; fills `closing` with it.
    std::size_t FindClosing(std::size_t from, const std::u16string& name, Tag& closing) const {
        int depth = 1;
        std::size_t i = from;
        while ((i = src_.find(u'<', i)) != std::u16string_view::npos) {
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
        if (AsciiStartsWithAt(src_, at, u"<!--")) {
            std::size_t end = src_.find(u"-->", at + 4);
            return end == npos ? src_.size() : end + 3;
        }
        if (AsciiStartsWithAt(src_, at, u"<!") || AsciiStartsWithAt(src_, at, u"<?")) {
            bool cdata = AsciiStartsWithAt(src_, at, u"<![CDATA[");
            std::size_t end = src_.find(cdata ? u"]]>" : u">", at + 2);
            return end == npos ? src_.size() : end + (cdata ? 3 : 1);
        }
        Tag tag;
        if (!ReadTag(src_, at, tag)) {
            Character(U'<');
            return at + 1;
        }
        if (!tag.closing && InList(kRawTextElements, tag.name)) {
            std::u16string end_marker = u"</" + tag.name;
            std::size_t close = FindNoCase(src_, tag.end, end_marker);
            if (close == npos) return src_.size();
            std::size_t gt = src_.find(u'>', close + end_marker.size());
            return gt == npos ? src_.size() : gt + 1;
        }
        Effect(tag);
        if (tag.closing || tag.self_closing || InList(kVoidElements, tag.name)) return tag.end;
        if (InList(kSkippedElements, tag.name) || IsHidden(tag.attributes)) {
            Tag closing;
            std::size_t after = FindClosing(tag.end, tag.name, closing);
            if (after != npos) {
                Effect(closing);
                return after;
            }
        }
        return tag.end;
    }

    std::u16string_view src_;
    WideString out_;
    int breaks_ = 0;
    Separator separator_ = Separator::kNone;
    bool bullet_ = false;
    bool at_line_start_ = true;
    int pre_depth_ = 0;
    int row_cells_ = 0;
};

}  // namespace

WideString HtmlToText(std::u16string_view html) { return HtmlTextWriter(html).Run(); }

std::string InsertIntoHtmlHead(std::string_view html, std::string_view snippet, int limit) {
    std::size_t window = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    const std::string lower = AsciiLowerCase(html.substr(0, std::min(html.size(), window + 200)));
    auto find_tag_end = [&](std::string_view open) -> std::size_t {
        for (std::size_t at = lower.find(open); at != std::string::npos && at < window; at = lower.find(open, at + 1)) {
            std::size_t after = at + open.size();
            if (after >= lower.size()) break;
            char c = lower[after];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>') continue;
            std::size_t gt = lower.find('>', after);
            if (gt == std::string::npos) return std::string::npos;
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

}  // namespace orvix
