#include "platform/text/Base64.h"

#include <algorithm>
#include <cstdint>

namespace orvix {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64LineLength = 76;

int DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Six bits a digit, the three bytes of a group of four written as it fills.
struct SixBitGroup {
    uint32_t bits = 0;
    int count = 0;

    void Add(int value, std::string& out) {
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count < 4) return;
        out += static_cast<char>((bits >> 16) & 0xFF);
        out += static_cast<char>((bits >> 8) & 0xFF);
        out += static_cast<char>(bits & 0xFF);
        bits = 0;
        count = 0;
    }
    // The one or two bytes of a group of two or three digits.
    void AppendShort(std::string& out) const {
        if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
        if (count == 3) {
            out += static_cast<char>((bits >> 10) & 0xFF);
            out += static_cast<char>((bits >> 2) & 0xFF);
        }
    }
};

void DecodeAsWritten(std::string_view text, const TBase64Rules& rules, std::string& out) {
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
        const std::string_view group = text.substr(at, 4);
        uint32_t bits = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const bool padding = k >= 2 && group[k] == '=';
            bits = (bits << 6) | static_cast<uint32_t>(padding ? 0 : std::max(DigitValue(group[k]), 0));
        }
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (group[2] != '=') {
            out += static_cast<char>((bits >> 8) & 0xFF);
            if (group[3] != '=') {
                out += static_cast<char>(bits & 0xFF);
                continue;
            }
        }
        if (rules.padding == TBase64Rules::Padding::kEndsText) break;
    }
}

void DecodeAsTheyCome(std::string_view text, const TBase64Rules& rules, std::string& out) {
    SixBitGroup group;
    bool padded = false;
    for (const char c : text) {
        if (c == '=') {
            if (rules.padding == TBase64Rules::Padding::kEndsText) {
                padded = true;
                break;
            }
            group.AppendShort(out);
            group = {};
            continue;
        }
        int value = DigitValue(c);
        if (value < 0) {
            if (rules.foreign == TBase64Rules::Foreign::kSkipped) continue;
            value = 0;
        }
        group.Add(value, out);
    }
    if (padded || rules.short_group == TBase64Rules::ShortGroup::kRead) group.AppendShort(out);
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void AppendBase64(std::string_view bytes, std::vector<std::string>& lines) {
    constexpr std::size_t kBytesPerLine = kBase64LineLength / 4 * 3;
    lines.reserve(lines.size() + bytes.size() / kBytesPerLine + 1);
    for (std::size_t start = 0; start < bytes.size(); start += kBytesPerLine)
        lines.push_back(EncodeBase64(bytes.substr(start, kBytesPerLine)));
}

std::string DecodeUuencodedLine(std::string_view text) {
    const auto value = [](char c) -> int {
        if (c == ' ' || c == '`') return 0;
        if (c >= '!' && c <= '_') return c - ' ';
        return -1;
    };
    if (text.empty()) return {};
    int n = value(text[0]);
    if (n < 0) return {};
    n = std::min(n, 45);
    const std::string_view body = text.substr(1, n == 45 ? 60 : std::min<std::size_t>(text.size() - 1, 60));
    std::string out;
    SixBitGroup group;
    for (const char c : body) {
        const int v = value(c);
        if (v < 0) return {};
        group.Add(v, out);
    }
    group.AppendShort(out);
    if (out.size() > static_cast<std::size_t>(n)) out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string DecodeBase64(std::string_view text, const TBase64Rules& rules) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    if (rules.groups_as_written)
        DecodeAsWritten(text, rules, out);
    else
        DecodeAsTheyCome(text, rules, out);
    if (rules.ends_at_zero_byte) {
        if (const std::size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
    }
    return out;
}

}  // namespace orvix
