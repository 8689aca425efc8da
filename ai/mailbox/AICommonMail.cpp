#include "ai/mailbox/AICommonMail.h"

#include "ai/AIShared.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Base64.h"
#include "platform/text/EncodedWord.h"
#include "platform/text/Hex.h"
#include "platform/text/MailDate.h"
#include "platform/text/QuotedPrintable.h"
#include "service/helpers/HtmlText.h"

namespace orvix {

const TAIMailCharsetCP kAIMailCharsets[34] = {
    {"utf-8", 65001},
    {"utf8", 65001},
    {"utf-7", 65000},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"ansi_x3.4-1968", 20127},
    {"iso-8859-1", 1252},
    {"latin1", 1252},
    {"iso-8859-2", 28592},
    {"latin2", 28592},
    {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},
    {"iso-8859-7", 28597},
    {"iso-8859-9", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"koi8-r", 20866},
    {"koi8-u", 21866},
    {"gb2312", 936},
    {"gbk", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"shift_jis", 932},
    {"shift-jis", 932},
    {"euc-jp", 20932},
    {"iso-2022-jp", 50220},
    {"euc-kr", 51949},
    {"ks_c_5601-1987", 949},
    {"tis-620", 874},
    {"macintosh", 10000},
    {"unicode-1-1-utf-8", 65001},
    {"x-unknown", 0},
    {"unknown-8bit", 0},
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s) { return TrimView(s, kLineBlanks); }

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!ai::IsDigit(c)) return false;
    return true;
}

// A decimal number of at most nine digits; false for anything else.
bool SmallNumber(std::string_view s, int& value) {
    if (!AllDigits(s) || s.size() > 9) return false;
    value = 0;
    for (const char c : s) value = value * 10 + (c - '0');
    return true;
}

std::string StripAngles(std::string_view s) {
    s = TrimBlanks(s);
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

void AppendWide(WideString& out, std::string_view bytes, int code_page) {
    if (!bytes.empty()) out += AIMailBytesToWide(bytes, code_page);
}

// Text with every parenthesised comment (nesting, backslash escapes) removed; quoted strings,
// escapes included, stay as they are.
std::string WithoutComments(std::string_view s) {
    std::string out;
    int depth = 0;
    bool in_quotes = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (in_quotes) {
            out += c;
            if (c == '\\' && i + 1 < s.size())
                out += s[++i];
            else if (c == '"')
                in_quotes = false;
            continue;
        }
        if (depth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            continue;
        }
        if (c == '(') {
            depth = 1;
            continue;
        }
        if (c == '"') in_quotes = true;
        out += c;
    }
    return out;
}

}  // namespace

bool AIMailIsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t follow = 0;
        if (b < 0x80)
            follow = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            follow = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            follow = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            follow = 3;
        else
            return false;
        if (i + follow >= bytes.size()) return false;  // cut short by the end
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < 0x80 || c > 0xBF) return false;
        }
        i += follow + 1;
    }
    return true;
}

int AIMailCodePage(std::string_view charset) {
    std::string name = AsciiLowerCase(TrimBlanks(charset));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (const auto star = name.find('*'); star != std::string::npos) name.resize(star);
    if (name.empty()) return 0;
    for (const auto& row : kAIMailCharsets)
        if (name == row.Name) return row.CodePage;
    for (const std::string_view prefix : {"windows-", "x-cp", "cp", "ibm"}) {
        if (name.rfind(prefix, 0) != 0) continue;
        int number = 0;
        return SmallNumber(std::string_view(name).substr(prefix.size()), number) ? number : 0;
    }
    return 0;
}

WideString AIMailBytesToWide(std::string_view bytes, int code_page) {
    if (bytes.empty()) return {};
    if (code_page <= 0) code_page = AIMailIsValidUtf8(bytes) ? kCodePageUtf8 : kCodePageWin1250;
    if (code_page == kCodePageUtf8) {
        if (AIMailIsValidUtf8(bytes)) return Utf8ToWide(bytes);
        code_page = kCodePageWin1250;
    }
    WideString out;
    if (IsCodePageSupported(code_page) && DecodeCodePage(bytes, code_page, out)) return out;
    return Win1250ToWide(bytes);
}

std::string AIMailBase64Decode(std::string_view text) { return DecodeBase64(text, kBase64PiecesRules); }

std::string AIMailQuotedPrintableDecode(std::string_view text, bool underscore_is_blank) {
    return DecodeQuotedPrintable(
        text, underscore_is_blank ? kQuotedPrintableForgivingWordRules : kQuotedPrintableForgivingRules);
}

WideString AIMailDecodeHeader(std::string_view text, int default_code_page) {
    WideString out;
    std::string pending;  // bytes of consecutive words of one charset, converted together
    std::string pending_charset;
    bool have_pending = false;
    const auto flush = [&] {
        if (have_pending) AppendWide(out, pending, AIMailCodePage(pending_charset));
        pending.clear();
        have_pending = false;
    };
    std::size_t plain_start = 0;
    bool after_word = false;
    TEncodedWord word;
    for (std::size_t pos = 0; FindEncodedWord(text, pos, kEncodedWordForgivingRules, word); pos = word.end) {
        const std::size_t start = word.start;
        const std::string charset = AsciiLowerCase(word.charset);
        const std::string bytes = DecodeEncodedWordText(word, kEncodedWordForgivingRules);
        const std::string_view plain = text.substr(plain_start, start - plain_start);
        if (!plain.empty() && !(after_word && TrimBlanks(plain).empty())) {
            flush();
            AppendWide(out, plain, default_code_page);
        }
        if (have_pending && charset != pending_charset) flush();
        pending += bytes;
        pending_charset = charset;
        have_pending = true;
        after_word = true;
        plain_start = word.end;
    }
    flush();
    AppendWide(out, text.substr(std::min(plain_start, text.size())), default_code_page);
    return out;
}

std::string AIMailMainValue(std::string_view value) {
    const auto semicolon = value.find(';');
    return AsciiLowerCase(TrimBlanks(value.substr(0, semicolon)));
}

TAIMailParams AIMailParseParams(std::string_view value) {
    TAIMailParams params;
    const auto semicolon = value.find(';');
    if (semicolon == std::string_view::npos) return params;
    std::size_t i = semicolon + 1;
    while (i < value.size()) {
        while (i < value.size() &&
               (value[i] == ' ' || value[i] == '\t' || value[i] == ';' || value[i] == '\r' || value[i] == '\n'))
            ++i;
        if (i >= value.size()) break;
        const std::size_t name_start = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
        TAIMailParam param;
        param.Name = AsciiLowerCase(TrimBlanks(value.substr(name_start, i - name_start)));
        if (i < value.size() && value[i] == '=') {
            ++i;
            while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
            if (i < value.size() && value[i] == '"') {
                ++i;
                while (i < value.size() && value[i] != '"') {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    param.Value += value[i++];
                }
                while (i < value.size() && value[i] != ';') ++i;  // after the quote up to ";"
            } else {
                const std::size_t value_start = i;
                while (i < value.size() && value[i] != ';') ++i;
                param.Value = std::string(TrimBlanks(value.substr(value_start, i - value_start)));
            }
        }
        if (!param.Name.empty()) params.push_back(std::move(param));
    }
    return params;
}

WideString AIMailHeaderParam(std::string_view value, std::string_view name, int default_code_page) {
    const TAIMailParams params = AIMailParseParams(value);
    const std::string wanted = AsciiLowerCase(name);
    std::string sections[100];
    bool found = false;
    std::string charset;
    for (const auto& p : params) {
        if (p.Name.size() <= wanted.size() || p.Name.compare(0, wanted.size(), wanted) != 0 ||
            p.Name[wanted.size()] != '*')
            continue;
        std::string_view rest = std::string_view(p.Name).substr(wanted.size() + 1);
        bool extended = rest.empty();
        if (!rest.empty() && rest.back() == '*') {
            extended = true;
            rest.remove_suffix(1);
        }
        int number = 0;
        if (!rest.empty() && !SmallNumber(rest, number)) continue;
        if (number < 0 || number > 99) continue;
        std::string_view text = p.Value;
        if (extended && number == 0) {
            const auto q1 = text.find('\'');
            if (q1 != std::string_view::npos) {
                charset = std::string(text.substr(0, q1));
                const auto q2 = text.find('\'', q1 + 1);
                text = text.substr(q2 == std::string_view::npos ? q1 + 1 : q2 + 1);
            }
        }
        sections[number] = extended ? DecodePercent(text) : std::string(text);
        found = true;
    }
    if (found) {
        std::string joined;
        for (const auto& section : sections) joined += section;
        WideString result = AIMailBytesToWide(joined, AIMailCodePage(charset));
        if (result.empty()) result = AIMailBytesToWide(joined, default_code_page);
        return result;
    }
    for (const auto& p : params) {
        if (p.Name != wanted) continue;
        if (p.Value.find("=?") != std::string::npos) return AIMailDecodeHeader(p.Value, default_code_page);
        return AIMailBytesToWide(p.Value, default_code_page);
    }
    return {};
}

// ---- Headers ----

void TAIMailHeaders::Clear() {
    names_.clear();
    values_.clear();
}

void TAIMailHeaders::Parse(std::string_view block) {
    Clear();
    std::size_t start = 0;
    bool last_stored = false;
    while (start < block.size()) {
        auto end = block.find('\n', start);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t') {
            // Unfolding keeps the leading blank.
            if (last_stored) values_.back() += line;
            continue;
        }
        const auto colon = line.find(':');
        last_stored = colon != std::string_view::npos && colon >= 1;
        if (!last_stored) continue;
        names_.push_back(AsciiLowerCase(TrimBlanks(line.substr(0, colon))));
        values_.emplace_back(TrimBlanks(line.substr(colon + 1)));
    }
}

int TAIMailHeaders::IndexOf(std::string_view name, int start) const {
    const std::string wanted = AsciiLowerCase(name);
    for (int i = std::max(start, 0); i < Count(); ++i)
        if (names_[static_cast<std::size_t>(i)] == wanted) return i;
    return -1;
}

std::string TAIMailHeaders::RawValue(std::string_view name) const {
    const int index = IndexOf(name);
    return index < 0 ? std::string() : values_[static_cast<std::size_t>(index)];
}

WideString TAIMailHeaders::Value(std::string_view name) const {
    return AIMailDecodeHeader(RawValue(name), DefaultCodePage);
}

// ---- Addresses ----

namespace {

void ParseOneAddress(std::string_view piece, int default_code_page, TAIMailAddressList& out) {
    // The first top-level comment names the address when nothing else does.
    std::string comment;
    {
        int depth = 0;
        bool in_quotes = false;
        bool taken = false;
        std::string current;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (depth == 0 && c == '"') in_quotes = !in_quotes;
            if (in_quotes) {
                if (c == '\\') ++i;
                continue;
            }
            if (depth > 0) {
                if (c == '\\' && i + 1 < piece.size()) {
                    if (depth == 1 && !taken) current += piece[i + 1];
                    ++i;
                    continue;
                }
                if (c == ')' && --depth == 0) {
                    if (!taken) comment = current;
                    taken = true;
                    continue;
                }
                if (c == '(') ++depth;
                if (!taken) current += c;
                continue;
            }
            if (c == '(') {
                depth = 1;
                current.clear();
            }
        }
        comment = std::string(TrimBlanks(comment));
    }
    const std::string rest = WithoutComments(piece);
    const std::string_view trimmed = TrimBlanks(rest);
    std::size_t angle = std::string_view::npos;
    {
        bool in_quotes = false;
        for (std::size_t i = 0; i < trimmed.size(); ++i) {
            if (in_quotes && trimmed[i] == '\\') {
                ++i;
                continue;
            }
            if (trimmed[i] == '"')
                in_quotes = !in_quotes;
            else if (!in_quotes && trimmed[i] == '<') {
                angle = i;
                break;
            }
        }
    }
    std::string address;
    std::string name;
    if (angle != std::string_view::npos) {
        const auto close = trimmed.find('>', angle + 1);
        address = std::string(TrimBlanks(
            trimmed.substr(angle + 1, close == std::string_view::npos ? std::string_view::npos : close - angle - 1)));
        for (std::size_t i = 0; i < angle; ++i) {
            const char c = trimmed[i];
            if (c == '"') continue;
            if (c == '\\' && i + 1 < angle) {
                name += trimmed[++i];
                continue;
            }
            name += c;
        }
        name = std::string(TrimBlanks(name));
        if (name.empty()) name = comment;
    } else {
        address = std::string(trimmed);
        name = comment;
    }
    std::erase_if(address, [](char c) { return IsBlank(c); });
    if (address.empty() && name.empty()) return;
    TAIMailAddress item;
    item.Address = WideToWin1250(AIMailBytesToWide(address, default_code_page));
    item.Name = AIMailDecodeHeader(name, default_code_page);
    out.push_back(std::move(item));
}

}  // namespace

void AIMailParseAddresses(std::string_view value, int default_code_page, TAIMailAddressList& out) {
    out.clear();
    std::string piece;
    int depth = 0;
    bool in_quotes = false;
    bool in_angle = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if ((in_quotes || depth > 0) && c == '\\' && i + 1 < value.size()) {
            piece += c;
            piece += value[++i];
            continue;
        }
        if (in_quotes) {
            if (c == '"') in_quotes = false;
            piece += c;
            continue;
        }
        if (depth > 0) {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            piece += c;
            continue;
        }
        if (in_angle) {
            if (c == '>') in_angle = false;
            piece += c;
            continue;
        }
        if (c == '"')
            in_quotes = true;
        else if (c == '(')
            depth = 1;
        else if (c == '<')
            in_angle = true;
        else if (c == ',' || c == ';') {
            ParseOneAddress(piece, default_code_page, out);
            piece.clear();
            continue;
        } else if (c == ':') {
            piece.clear();  // a group name
            continue;
        }
        piece += c;
    }
    ParseOneAddress(piece, default_code_page, out);
}

WideString AIMailAddressesText(const TAIMailAddressList& list) {
    WideString text;
    for (const auto& item : list) {
        if (!text.empty()) text += u", ";
        const WideString address = Win1250ToWide(item.Address);
        text += item.Name.empty() ? address : item.Name + u" <" + address + u">";
    }
    return text;
}

std::string AIMailBareAddresses(const TAIMailAddressList& list) {
    std::string text;
    for (const auto& item : list) {
        if (item.Address.empty()) continue;
        if (!text.empty()) text += ", ";
        text += item.Address;
    }
    return text;
}

// ---- Dates ----

TDateTime AIMailParseDate(std::string_view text) {
    std::string cleaned = WithoutComments(text);
    for (char& c : cleaned)
        if (c == ',' || c == '\t') c = ' ';
    int day = -1, month = -1, year = -1, hour = 0, minute = 0, second = 0, zone = 0;
    bool time_ok = false, zone_read = false;
    std::size_t pos = 0;
    while (pos < cleaned.size()) {
        while (pos < cleaned.size() && cleaned[pos] == ' ') ++pos;
        const std::size_t end = std::min(cleaned.find(' ', pos), cleaned.size());
        const std::string_view token = std::string_view(cleaned).substr(pos, end - pos);
        pos = end;
        if (token.empty()) continue;
        if (const auto c1 = token.find(':'); c1 != std::string_view::npos) {
            const auto c2 = token.find(':', c1 + 1);
            const std::string_view h = token.substr(0, c1);
            const std::string_view m =
                token.substr(c1 + 1, c2 == std::string_view::npos ? std::string_view::npos : c2 - c1 - 1);
            const std::string_view s = c2 == std::string_view::npos ? std::string_view() : token.substr(c2 + 1, 2);
            int hh = 0, mm = 0, ss = 0;
            const bool ok = SmallNumber(h, hh) && SmallNumber(m, mm) && (s.empty() || SmallNumber(s, ss)) && hh <= 23 &&
                            mm <= 59 && ss <= 60;
            time_ok = ok;
            if (ok) {
                hour = hh;
                minute = mm;
                second = ss == 60 ? 59 : ss;
            }
            continue;
        }
        if (!ai::IsDigit(token.front()) && month < 0) {
            if (const int named = MailMonthNumber(token); named > 0) {
                month = named;
                continue;
            }
        }
        int number = 0;
        if (ai::IsDigit(token.front()) && SmallNumber(token, number)) {
            if (day < 0 && month < 0 && token.size() <= 2) {
                day = number;
                continue;
            }
            if (month > 0 && year < 0) {
                year = MailYear(number, token.size());
                continue;
            }
            continue;
        }
        if (time_ok && !zone_read) {
            int hhmm = 0;
            if (token.size() == 5 && (token[0] == '+' || token[0] == '-') && SmallNumber(token.substr(1), hhmm)) {
                zone = (hhmm / 100 * 60 + hhmm % 100) * (token[0] == '-' ? -1 : 1);
                zone_read = true;
                continue;
            }
            zone_read = MailZoneOffset(token, true, zone);
        }
    }
    if (day < 1 || day > 31 || month < 1 || year < 1900 || year > 9999 || day > DaysInMonth(year, month)) return 0;
    if (!time_ok) hour = minute = second = 0;
    return MailDateToLocal(year, month, day, hour, minute, second, zone);
}

// ---- Parts and messages ----

namespace {

constexpr int kMaxDepth = 20;

// The sections of a multipart body; a delimiter stands at the start of a line.
std::vector<std::string_view> SplitMultipart(std::string_view body, const std::string& boundary) {
    std::vector<std::string_view> sections;
    const std::string delimiter = "--" + boundary;
    const auto next_delimiter = [&](std::size_t from) {
        for (std::size_t p = body.find(delimiter, from); p != std::string_view::npos; p = body.find(delimiter, p + 1))
            if (p == 0 || body[p - 1] == '\n') return p;
        return std::string_view::npos;
    };
    std::size_t at = next_delimiter(0);
    while (at != std::string_view::npos) {
        std::size_t after = at + delimiter.size();
        if (body.substr(after, 2) == "--") break;
        const auto line_end = body.find('\n', after);
        if (line_end == std::string_view::npos) break;
        const std::size_t start = line_end + 1;
        const std::size_t next = next_delimiter(start);
        if (next == std::string_view::npos) {
            sections.push_back(body.substr(start));
            break;
        }
        std::size_t end = next;
        if (end > start && body[end - 1] == '\n') --end;
        if (end > start && body[end - 1] == '\r') --end;
        sections.push_back(body.substr(start, end - start));
        at = next;
    }
    return sections;
}

bool IsLeaf(const TAIMailPart& part) { return part.ChildCount() == 0; }

void CollectLeaves(const TAIMailPart& part, std::vector<const TAIMailPart*>& out) {
    if (IsLeaf(part)) {
        out.push_back(&part);
        return;
    }
    for (const auto& child : part.Children) CollectLeaves(*child, out);
}

}  // namespace

WideString TAIMailPart::Text(int default_code_page) const {
    const int code_page = AIMailCodePage(Charset);
    return AIMailBytesToWide(Body, code_page > 0 ? code_page : default_code_page);
}

WideString TAIMailPart::DisplayFileName() const {
    if (!FileName.empty()) return FileName;
    std::string id = PartId.empty() ? "1" : PartId;
    for (char& c : id)
        if (c == '.') c = '_';
    static const std::pair<std::string_view, std::string_view> kExtensions[] = {
        {"text/plain", ".txt"},     {"text/html", ".html"},      {"text/calendar", ".ics"},
        {"message/rfc822", ".eml"}, {"application/pdf", ".pdf"}, {"image/png", ".png"},
        {"image/jpeg", ".jpg"},     {"image/jpg", ".jpg"},       {"image/gif", ".gif"}};
    std::string_view extension = ".bin";
    for (const auto& [type, ext] : kExtensions)
        if (ContentType == type) extension = ext;
    return u"część_" + Utf8ToWide(id) + Utf8ToWide(extension);
}

void TAIMailMessage::Clear() {
    Root = std::make_unique<TAIMailPart>();
    From.clear();
    To.clear();
    Cc.clear();
    PlainPart = HtmlPart = nullptr;
    Subject.clear();
    MessageId.clear();
    Date = 0;
    HeadersOnly = false;
}

void TAIMailMessage::ParsePart(TAIMailPart& part, std::string_view text, int depth, const std::string& part_id) {
    std::string_view head = text;
    std::string_view body;
    const auto crlf = text.find("\r\n\r\n");
    const auto lf = text.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        head = text.substr(0, crlf);
        body = text.substr(crlf + 4);
    } else if (lf != std::string_view::npos) {
        head = text.substr(0, lf);
        body = text.substr(lf + 2);
    }
    part.Headers.DefaultCodePage = DefaultCodePage;
    part.Headers.Parse(head);
    const std::string content_type = part.Headers.RawValue("content-type");
    part.ContentType = AIMailMainValue(content_type);
    if (part.ContentType.empty()) part.ContentType = "text/plain";
    part.Charset = AsciiLowerCase(WideToUtf8(AIMailHeaderParam(content_type, "charset", DefaultCodePage)));
    const std::string disposition = part.Headers.RawValue("content-disposition");
    part.Disposition = AIMailMainValue(disposition);
    part.FileName = AIMailHeaderParam(disposition, "filename", DefaultCodePage);
    if (part.FileName.empty()) part.FileName = AIMailHeaderParam(content_type, "name", DefaultCodePage);
    part.ContentId = StripAngles(part.Headers.RawValue("content-id"));
    part.PartId = part_id;
    if (part.PartId.empty() && depth == 0 && !part.IsMultipart()) part.PartId = "1";
    if (HeadersOnly && depth == 0) return;
    const std::string boundary = WideToUtf8(AIMailHeaderParam(content_type, "boundary", DefaultCodePage));
    const auto sections = part.IsMultipart() && !boundary.empty() && depth < kMaxDepth
                              ? SplitMultipart(body, boundary)
                              : decltype(SplitMultipart(body, boundary)){};
    if (!sections.empty()) {
        int number = 0;
        for (const auto section : sections) {
            ++number;
            auto child = std::make_unique<TAIMailPart>();
            const std::string child_id =
                part_id.empty() ? std::to_string(number) : part_id + "." + std::to_string(number);
            ParsePart(*child, section, depth + 1, child_id);
            part.Children.push_back(std::move(child));
        }
        return;
    }
    // A multipart message without a usable boundary or without parts is read as one leaf, which
    // needs an id like any single-part message.
    if (part.PartId.empty()) part.PartId = "1";
    const std::string encoding = AIMailMainValue(part.Headers.RawValue("content-transfer-encoding"));
    if (encoding == "base64")
        part.Body = AIMailBase64Decode(body);
    else if (encoding == "quoted-printable")
        part.Body = AIMailQuotedPrintableDecode(body, false);
    else
        part.Body = std::string(body);
}

void TAIMailMessage::Parse(std::string_view raw, bool headers_only) {
    Clear();
    HeadersOnly = headers_only;
    ParsePart(*Root, raw, 0, std::string());
    const TAIMailHeaders& headers = Root->Headers;
    Subject = headers.Value("subject");
    MessageId = StripAngles(headers.RawValue("message-id"));
    AIMailParseAddresses(headers.RawValue("from"), DefaultCodePage, From);
    AIMailParseAddresses(headers.RawValue("to"), DefaultCodePage, To);
    AIMailParseAddresses(headers.RawValue("cc"), DefaultCodePage, Cc);
    Date = AIMailParseDate(headers.RawValue("date"));
    if (Date == 0) Date = AIMailParseDate(headers.RawValue("delivery-date"));
    if (HeadersOnly) return;
    std::vector<const TAIMailPart*> leaves;
    CollectLeaves(*Root, leaves);
    for (const TAIMailPart* leaf : leaves) {
        if (leaf->Disposition == "attachment" || !leaf->FileName.empty()) continue;
        if (PlainPart == nullptr && leaf->ContentType == "text/plain") PlainPart = leaf;
        if (HtmlPart == nullptr && leaf->ContentType == "text/html") HtmlPart = leaf;
    }
}

WideString TAIMailMessage::PlainText() const { return PlainPart ? PlainPart->Text(DefaultCodePage) : WideString(); }

WideString TAIMailMessage::Html() const { return HtmlPart ? HtmlPart->Text(DefaultCodePage) : WideString(); }

WideString TAIMailMessage::Text() const {
    WideString text = PlainText();
    std::string ansi = WideToWin1250(text);
    if (TrimBlanks(ansi).empty() && HtmlPart != nullptr) return HtmlToText(Html());
    return text;
}

std::vector<const TAIMailPart*> TAIMailMessage::Leaves(bool without_inline) const {
    std::vector<const TAIMailPart*> result;
    if (HeadersOnly) return result;
    std::vector<const TAIMailPart*> leaves;
    CollectLeaves(*Root, leaves);
    for (const TAIMailPart* leaf : leaves) {
        if (leaf == PlainPart || leaf == HtmlPart) continue;
        if (without_inline && !leaf->ContentId.empty() && leaf->Disposition != "attachment") continue;
        result.push_back(leaf);
    }
    return result;
}

std::vector<const TAIMailPart*> TAIMailMessage::Attachments() const { return Leaves(false); }

bool TAIMailMessage::HasAttachments() const {
    if (HeadersOnly) return Root->ContentType == "multipart/mixed";
    return !Leaves(true).empty();
}

const TAIMailPart* TAIMailMessage::FindPart(std::string_view part_id) const {
    if (part_id.empty()) return nullptr;
    std::vector<const TAIMailPart*> stack{Root.get()};
    while (!stack.empty()) {
        const TAIMailPart* part = stack.back();
        stack.pop_back();
        if (part->PartId == part_id) return part;
        for (auto it = part->Children.rbegin(); it != part->Children.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}

// ---- File names ----

WideString AIMailLower(std::u16string_view text) {
    WideString out(text);
    for (char16_t& c : out) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 0x20);
        else if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0)
            ++c;
        else if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1)
            ++c;
    }
    return out;
}

WideString AIMailSafeFileName(std::u16string_view name, std::set<std::string>* used) {
    WideString safe(name);
    for (char16_t& c : safe)
        if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
    while (!safe.empty() && (safe.back() == u' ' || safe.back() == u'.')) safe.pop_back();
    std::size_t lead = 0;
    while (lead < safe.size() && safe[lead] == u' ') ++lead;
    safe.erase(0, lead);
    if (safe.empty()) safe = u"załącznik";
    if (used == nullptr) return safe;
    WideString base = safe, extension;
    const auto dot = safe.rfind(u'.');
    if (dot != WideString::npos && dot > 0) {
        base = safe.substr(0, dot);
        extension = safe.substr(dot);
    }
    WideString candidate = safe;
    for (int n = 2; used->count(WideToUtf8(AIMailLower(candidate))) != 0; ++n)
        candidate = base + u" (" + Utf8ToWide(std::to_string(n)) + u")" + extension;
    used->insert(WideToUtf8(AIMailLower(candidate)));
    return candidate;
}

}  // namespace orvix
