#include "platform/text/QuotedPrintable.h"

#include "platform/text/Hex.h"

namespace orvix {

namespace {

constexpr std::size_t kQuotedPrintableLineLength = 76;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string DecodeQuotedPrintable(std::string_view text, const TQuotedPrintableRules& rules) {
    const auto digit = [&](char c) { return rules.lower_case_digits ? HexDigitValue(c) : UpperHexDigitValue(c); };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_' && rules.underscore_is_blank) {
            out += ' ';
            continue;
        }
        if (c != '=') {
            out += c;
            continue;
        }
        const bool two_after = i + 2 < text.size();
        if (two_after && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
            continue;
        }
        if (rules.soft_breaks) {
            std::size_t j = i + 1;
            while (j < text.size() && IsBlankOrTab(text[j])) ++j;
            if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
            if (j == text.size() || text[j] == '\n') {
                i = j == text.size() ? j - 1 : j;
                continue;
            }
        }
        if (!two_after) {
            if (rules.short_end == TQuotedPrintableRules::ShortEnd::kEndsText) break;
            out += '=';
            continue;
        }
        switch (rules.bad_escape) {
            case TQuotedPrintableRules::BadEscape::kDropped:
                i += 2;
                break;
            case TQuotedPrintableRules::BadEscape::kBlank:
                out += ' ';
                i += 2;
                break;
            case TQuotedPrintableRules::BadEscape::kKept:
                out += '=';
                break;
        }
    }
    return out;
}

void AppendQuotedPrintable(std::string_view text, std::vector<std::string>& lines) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t eol = text.find_first_of("\r\n", pos);
        const std::string_view line = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            std::string piece;
            if ((b >= 33 && b <= 126 && b != '=') || (IsBlankOrTab(static_cast<char>(b)) && !last)) {
                piece.assign(1, static_cast<char>(b));
            } else {
                piece = "=";
                AppendHexByte(piece, b);
            }
            if (out.size() + piece.size() > kQuotedPrintableLineLength - 1) {
                lines.push_back(out + "=");
                out.clear();
            }
            out += piece;
        }
        lines.push_back(std::move(out));
        if (eol == std::string_view::npos) break;
        pos = eol + (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? 2 : 1);
        if (pos == text.size()) break;
    }
}

std::string EscapeQuotedPrintable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        out += '=';
        AppendHexByte(out, static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace orvix
