#include "mail/MimeParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "mail/PolishCharsets.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Base64.h"
#include "platform/text/Hex.h"
#include "platform/text/MailDate.h"

namespace orvix {

namespace {

// No real mail nests deeper; a crafted one must not exhaust the stack.
constexpr int kMaxDepth = 32;

// The message as lines without their line ends.
std::vector<std::string_view> SplitLines(std::string_view raw) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        std::string_view line = raw.substr(start, end == std::string_view::npos ? raw.size() - start : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Reads header fields from lines[pos] to the blank line; pos ends on the first body line.
void ReadHeaders(const std::vector<std::string_view>& lines, std::size_t& pos, std::size_t end, TMimeHeaders& headers) {
    std::string name;
    std::string value;
    bool open = false;
    auto flush = [&] {
        if (open) headers.Add(name, std::string(TrimView(value)));
        open = false;
    };
    for (; pos < end; ++pos) {
        std::string_view line = lines[pos];
        if (line.empty()) {
            ++pos;
            break;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (open) value += line;
            continue;
        }
        flush();
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;  // not a field: dropped
        name = std::string(TrimView(line.substr(0, colon)));
        value = std::string(line.substr(colon + 1));
        open = true;
    }
    flush();
}

std::string DecodeTransfer(std::string_view content, std::string_view encoding) {
    if (encoding == "base64") return DecodeBase64(content, kBase64BodyRules);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(content);
    return std::string(content);
}

// Splits a header value at the separators that stand outside quoted strings and, for address
// lists, outside comments and angle brackets.
std::vector<std::string> SplitOutside(std::string_view value, std::string_view separators, bool address_list) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    int angle = 0;
    int comment = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += c;
            current += value[++i];
            continue;
        }
        if (c == '"' && comment == 0) quoted = !quoted;
        if (!quoted && address_list) {
            if (c == '(') ++comment;
            if (c == ')' && comment > 0) --comment;
            if (comment == 0 && c == '<') ++angle;
            if (comment == 0 && c == '>' && angle > 0) --angle;
        }
        if (!quoted && comment == 0 && angle == 0 && separators.find(c) != std::string_view::npos) {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    items.push_back(current);
    return items;
}

std::string Unquote(std::string_view text) {
    text = TrimView(text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Bytes of a known charset, or of none (UTF-8 when valid, else taken as Windows-1250), as
// Windows-1250 text; characters without a Windows-1250 byte become "?".
AnsiString BytesToAnsi(std::string_view bytes, std::string_view charset) {
    const int code_page = charset.empty() ? -1 : CodePageOfCharset(charset);
    if (code_page > 0 && code_page != kCodePageWin1250) {
        WideString wide;
        if (DecodeCodePage(bytes, code_page, wide)) return WideToWin1250(wide);
    }
    if (code_page == kCodePageWin1250) return std::string(bytes);
    return Utf8OrAnsiToWin1250(bytes);
}

// A plain parameter value or header text that may hold encoded words, as Windows-1250.
AnsiString DecodeValue(std::string_view value) {
    if (value.find("=?") != std::string_view::npos) return WideToWin1250(DecodeHeaderWide(value));
    return Utf8OrAnsiToWin1250(value);
}

struct Params {
    std::string main;  // lower-case value before the first ";"
    std::map<std::string, std::string> plain;
    // RFC 2231: name -> (section -> (encoded?, text)); the charset is in section 0.
    std::map<std::string, std::map<int, std::pair<bool, std::string>>> extended;
};

Params ParseParams(std::string_view value) {
    Params params;
    std::vector<std::string> items = SplitOutside(value, ";", false);
    params.main = LowerCase(TrimView(items.front()));
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::string_view item = TrimView(items[i]);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = LowerCase(TrimView(item.substr(0, eq)));
        std::string text = Unquote(item.substr(eq + 1));
        const std::size_t star = name.find('*');
        if (star == std::string::npos) {
            params.plain.emplace(name, text);
            continue;
        }
        std::string base = name.substr(0, star);
        std::string_view rest = std::string_view(name).substr(star + 1);
        int section = 0;
        bool encoded = false;
        if (rest.empty()) {
            encoded = true;
        } else {
            const char* end = rest.data() + rest.size();
            auto [ptr, ec] = std::from_chars(rest.data(), end, section);
            if (ec != std::errc() || section < 0 || section > 999) continue;
            encoded = ptr != end && *ptr == '*';
        }
        params.extended[base].emplace(section, std::make_pair(encoded, text));
    }
    return params;
}

AnsiString ParamValue(const Params& params, std::string_view name) {
    auto ext = params.extended.find(std::string(name));
    if (ext != params.extended.end() && ext->second.count(0) != 0) {
        std::string charset;
        std::string bytes;
        for (const auto& [section, piece] : ext->second) {
            std::string_view text = piece.second;
            if (section == 0 && piece.first) {
                // charset'language'value
                const std::size_t q1 = text.find('\'');
                const std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
                if (q2 != std::string_view::npos) {
                    charset = std::string(text.substr(0, q1));
                    text = text.substr(q2 + 1);
                }
            }
            bytes += piece.first ? DecodePercent(text) : std::string(text);
        }
        return BytesToAnsi(bytes, charset);
    }
    auto plain = params.plain.find(std::string(name));
    return plain == params.plain.end() ? AnsiString() : DecodeValue(plain->second);
}

void ReadPartHeaders(TMimePart& part, const std::string& default_type) {
    const std::string type_header = part.headers.Get("Content-Type");
    Params type = ParseParams(type_header);
    part.content_type = type.main.empty() || type.main.find('/') == std::string::npos ? default_type : type.main;
    auto charset = type.plain.find("charset");
    if (charset != type.plain.end()) part.charset = charset->second;
    part.content_name = ParamValue(type, "name");
    part.transfer_encoding = LowerCase(TrimView(part.headers.Get("Content-Transfer-Encoding")));
    const std::string disposition_header = part.headers.Get("Content-Disposition");
    Params disposition = ParseParams(disposition_header);
    part.disposition = disposition.main;
    part.file_name = ParamValue(disposition, "filename");
    if (part.file_name.empty()) part.file_name = part.content_name;
    part.content_id = std::string(TrimView(part.headers.Get("Content-ID")));
    if (part.content_type.rfind("multipart/", 0) == 0) {
        part.kind = TMimePartKind::kContainer;
    } else if (part.content_type.rfind("text/", 0) == 0 && part.file_name.empty() && part.disposition != "attachment") {
        part.kind = TMimePartKind::kText;
    } else {
        part.kind = TMimePartKind::kAttachment;
    }
}

// The bytes of lines [begin, end) as they stand in the message. The line break before the
// line that ends the range (a boundary) belongs to that line, not to the content.
std::string_view Slice(std::string_view raw, const std::vector<std::string_view>& lines, std::size_t begin,
                       std::size_t end) {
    if (begin >= end || begin >= lines.size()) return {};
    const char* from = lines[begin].data();
    const char* to = raw.data() + raw.size();
    if (end < lines.size()) {
        to = lines[end].data();
        if (to > from && to[-1] == '\n') --to;
        if (to > from && to[-1] == '\r') --to;
    }
    return std::string_view(from, static_cast<std::size_t>(to - from));
}

class Reader {
public:
    Reader(std::string_view raw, const std::vector<std::string_view>& lines, TMimeMessage& message)
        : raw_(raw), lines_(lines), message_(message) {}

    // The body of a multipart entity: lines [begin, end) between its header and its end.
    bool ReadMultipart(std::size_t begin, std::size_t end, const std::string& boundary, const std::string& subtype,
                       int parent, int depth, std::string& error) {
        if (depth > kMaxDepth) {
            error = "The message nests multipart bodies too deeply";
            return false;
        }
        const std::string open = "--" + boundary;
        const std::string close = open + "--";
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::size_t part_start = 0;
        bool inside = false;
        bool closed = false;
        for (std::size_t i = begin; i < end && !closed; ++i) {
            std::string_view line = lines_[i];
            if (line.size() < open.size() || line.compare(0, open.size(), open) != 0) continue;
            std::string_view after = TrimView(line.substr(open.size()));
            const bool is_close = line.compare(0, close.size(), close) == 0;
            if (!is_close && !after.empty()) continue;  // a longer boundary that starts the same
            if (inside) ranges.emplace_back(part_start, i);
            inside = !is_close;
            closed = is_close;
            part_start = i + 1;
        }
        if (inside) ranges.emplace_back(part_start, end);  // no closing line: the part runs to the end
        if (ranges.empty()) {
            error = "The multipart body has no part with its boundary";
            return false;
        }
        const std::string default_type = subtype == "digest" ? "message/rfc822" : "text/plain";
        for (const auto& [from, to] : ranges) {
            if (!ReadEntity(from, to, default_type, parent, depth, error)) return false;
        }
        return true;
    }

    bool ReadEntity(std::size_t begin, std::size_t end, const std::string& default_type, int parent, int depth,
                    std::string& error) {
        TMimePart part;
        std::size_t pos = begin;
        ReadHeaders(lines_, pos, end, part.headers);
        ReadPartHeaders(part, default_type);
        part.parent = parent;
        if (part.kind == TMimePartKind::kContainer) {
            std::string boundary = Unquote(MimeHeaderParamRaw(part.headers.Get("Content-Type"), "boundary"));
            message_.parts.push_back(std::move(part));
            const int index = static_cast<int>(message_.parts.size()) - 1;
            if (boundary.empty()) {
                error = "A multipart part has no boundary";
                return false;
            }
            const std::string subtype = message_.parts[index].content_type.substr(10);
            return ReadMultipart(pos, end, boundary, subtype, index, depth + 1, error);
        }
        part.body = DecodeTransfer(Slice(raw_, lines_, pos, end), part.transfer_encoding);
        message_.parts.push_back(std::move(part));
        return true;
    }

    static std::string MimeHeaderParamRaw(std::string_view header, std::string_view name) {
        Params params = ParseParams(header);
        auto it = params.plain.find(std::string(name));
        return it == params.plain.end() ? std::string() : it->second;
    }

private:
    std::string_view raw_;
    const std::vector<std::string_view>& lines_;
    TMimeMessage& message_;
};

TMimePriority PriorityOf(const TMimeHeaders& headers) {
    std::string value = headers.Get("X-Priority");
    if (value.empty()) value = headers.Get("Importance");
    if (value.empty()) value = headers.Get("X-MSMail-Priority");
    if (value.empty()) value = headers.Get("Priority");
    value = LowerCase(TrimView(value));
    if (value.empty()) return TMimePriority::kNormal;
    if (value.find("non-urgent") != std::string::npos || value.find("nonurgent") != std::string::npos ||
        value.find("low") != std::string::npos)
        return TMimePriority::kLow;
    if (value.find("high") != std::string::npos || value.find("urgent") != std::string::npos)
        return TMimePriority::kHigh;
    if (value.find("normal") != std::string::npos) return TMimePriority::kNormal;
    // "3 (Normal)": the number decides.
    int number = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec == std::errc() && number >= 1 && number <= 5) return static_cast<TMimePriority>(number - 1);
    return TMimePriority::kUnknown;
}

}  // namespace

std::string TMimeHeaders::Get(std::string_view name) const {
    for (const auto& field : fields_)
        if (SameText(field.first, name)) return field.second;
    return {};
}

bool TMimeHeaders::Has(std::string_view name) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return SameText(f.first, name); });
}

AnsiString MimeHeaderParam(std::string_view header_value, std::string_view param) {
    return ParamValue(ParseParams(header_value), LowerCase(param));
}

std::vector<TMimeAddress> ParseAddressList(std::string_view value) {
    const std::vector<std::string> items = SplitOutside(value, ",;", true);
    std::vector<TMimeAddress> out;
    for (const std::string& raw : items) {
        std::string_view item = TrimView(raw);
        // "group: a@b" - the group's name is not an addressee.
        const std::size_t colon = item.find(':');
        if (colon != std::string_view::npos && item.find_first_of("\"<@") > colon)
            item = TrimView(item.substr(colon + 1));
        if (item.empty()) continue;
        TMimeAddress address;
        const std::size_t lt = item.rfind('<');
        if (lt != std::string_view::npos) {
            const std::size_t gt = item.find('>', lt);
            address.address =
                std::string(TrimView(item.substr(lt + 1, (gt == std::string_view::npos ? item.size() : gt) - lt - 1)));
            address.name = Unquote(item.substr(0, lt));
        } else {
            // "a@b (Name)": the comment is the name.
            const std::size_t open = item.find('(');
            if (open != std::string_view::npos) {
                const std::size_t close = item.rfind(')');
                if (close != std::string_view::npos && close > open)
                    address.name = std::string(TrimView(item.substr(open + 1, close - open - 1)));
                address.address = std::string(TrimView(item.substr(0, open)));
            } else {
                address.address = Unquote(item);
            }
        }
        if (address.address.empty() && address.name.empty()) continue;
        out.push_back(std::move(address));
    }
    return out;
}

TDateTime ParseMailDate(std::string_view text) {
    // Tokens separated by blanks and commas; a comment "(CET)" ends the text.
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
        if (i >= text.size() || text[i] == '(') break;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\t') ++i;
        tokens.push_back(text.substr(start, i - start));
    }
    auto number = [](std::string_view t, int& out) {
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && ptr == t.data() + t.size();
    };
    std::size_t k = 0;
    if (k < tokens.size() && !tokens[k].empty() && std::isalpha(static_cast<unsigned char>(tokens[k][0])))
        ++k;  // day name
    if (k + 3 > tokens.size()) return 0;
    int day = 0;
    int year = 0;
    int month = 0;
    if (!number(tokens[k], day)) return 0;
    month = MailMonthNumber(tokens[k + 1]);
    if (month == 0 || !number(tokens[k + 2], year)) return 0;
    year = MailYear(year, tokens[k + 2].size());
    int hour = 0, minute = 0, second = 0;
    if (k + 3 < tokens.size()) {
        std::string_view time = tokens[k + 3];
        int* fields[] = {&hour, &minute, &second};
        for (int f = 0; f < 3 && !time.empty(); ++f) {
            const std::size_t colon = time.find(':');
            if (!number(time.substr(0, colon), *fields[f])) return 0;
            time = colon == std::string_view::npos ? std::string_view() : time.substr(colon + 1);
        }
    }
    int offset_minutes = 0;
    if (k + 4 < tokens.size()) {
        std::string_view zone = tokens[k + 4];
        if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 5) {
            int hhmm = 0;
            if (number(zone.substr(1), hhmm))
                offset_minutes = (hhmm / 100 * 60 + hhmm % 100) * (zone[0] == '-' ? -1 : 1);
        } else {
            MailZoneOffset(zone, false, offset_minutes);  // an unknown name is UTC
        }
    }
    if (year < 1601 || year > 9999 || month < 1 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60)
        return 0;
    if (second == 60) second = 59;
    return MailDateToLocal(year, month, day, hour, minute, second, offset_minutes);
}

bool ParseMimeMessage(std::string_view raw, bool headers_only, TMimeMessage& out, std::string& error) {
    out.Clear();
    error.clear();
    if (TrimView(raw).empty()) {
        error = "The message is empty";
        return false;
    }
    const std::vector<std::string_view> lines = SplitLines(raw);
    std::size_t pos = 0;
    ReadHeaders(lines, pos, lines.size(), out.headers);
    if (out.headers.Fields().empty()) {
        error = "The message has no header fields";
        return false;
    }
    const TMimeHeaders& h = out.headers;
    out.from = ParseAddressList(h.Get("From"));
    out.to = ParseAddressList(h.Get("To"));
    out.cc = ParseAddressList(h.Get("Cc"));
    out.bcc = ParseAddressList(h.Get("Bcc"));
    out.reply_to = ParseAddressList(h.Get("Reply-To"));
    out.message_id = std::string(TrimView(h.Get("Message-ID")));
    out.date = ParseMailDate(h.Get("Date"));
    out.priority = PriorityOf(h);
    out.receipt_to = std::string(TrimView(h.Get("Disposition-Notification-To")));

    TMimePart top;
    top.headers = out.headers;
    ReadPartHeaders(top, "text/plain");
    out.content_type = top.content_type;
    out.charset = top.charset;
    out.transfer_encoding = top.transfer_encoding;
    if (headers_only) return true;

    Reader reader(raw, lines, out);
    if (top.kind == TMimePartKind::kContainer) {
        std::string boundary = Unquote(Reader::MimeHeaderParamRaw(h.Get("Content-Type"), "boundary"));
        if (boundary.empty()) {
            error = "The multipart message has no boundary";
            return false;
        }
        return reader.ReadMultipart(pos, lines.size(), boundary, top.content_type.substr(10), -1, 0, error);
    }
    std::string body = DecodeTransfer(Slice(raw, lines, pos, lines.size()), top.transfer_encoding);
    if (top.kind == TMimePartKind::kAttachment) {
        // A message that is one file: the file is its only part.
        top.body = std::move(body);
        out.parts.push_back(std::move(top));
    } else {
        out.body = std::move(body);
    }
    return true;
}

}  // namespace orvix
