#include "platform/rtl/Win1250.h"

#include <cstdint>
#include <cstring>

namespace orvix {

namespace {

void AppendUtf8(Utf8String& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The byte of each code point below kReverseEnd, 0 where the code page has none: every character
// of Windows-1250 lies below U+2200, so the table is small and made by the compiler.
constexpr char32_t kReverseEnd = 0x2200;
constexpr auto kReverse = [] {
    std::array<unsigned char, kReverseEnd> byte_of{};
    for (std::size_t i = 0; i < kWin1250High.size(); ++i)
        if (kWin1250High[i] != 0) byte_of[kWin1250High[i]] = static_cast<unsigned char>(0x80 + i);
    return byte_of;
}();
static_assert([] {
    for (char16_t cp : kWin1250High)
        if (cp >= kReverseEnd) return false;
    return true;
}());

unsigned char ReverseByte(char32_t cp) { return cp < kReverseEnd ? kReverse[cp] : 0; }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

AnsiString Utf8OrAnsiToWin1250(std::string_view text) {
    return IsValidUtf8(text) ? Utf8ToWin1250(text) : AnsiString(text);
}

FileText Utf8OrWin1250File(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::string_view body = bytes;
    const bool bom = body.substr(0, kBom.size()) == kBom;
    if (bom) body.remove_prefix(kBom.size());
    if (!IsValidUtf8(body)) return {AnsiString(bytes), false, false};
    return {Utf8ToWin1250(body), true, bom};
}

int Win1250ByteOf(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    unsigned char b = ReverseByte(cp);
    return b != 0 ? b : -1;
}

const char* Utf8ToWin1250Run(const char* in, const char* end, char*& out) {
    char* o = out;
    while (in < end) {
        // Plain ASCII eight bytes at a time: most text is mostly ASCII.
        while (end - in >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in, 8);
            if (word & 0x8080808080808080u) break;
            std::memcpy(o, in, 8);
            in += 8;
            o += 8;
        }
        if (in == end) break;
        auto lead = static_cast<unsigned char>(in[0]);
        char32_t cp;
        if (lead < 0x80) {
            *o++ = static_cast<char>(lead);
            ++in;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF && end - in >= 2 && IsContinuation(in[1])) {
            cp = (char32_t(lead & 0x1F) << 6) | (static_cast<unsigned char>(in[1]) & 0x3F);
            in += 2;
        } else if ((lead & 0xF0) == 0xE0 && end - in >= 3 && IsContinuation(in[1]) && IsContinuation(in[2])) {
            cp = (char32_t(lead & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(in[1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(in[2]) & 0x3F);
            if (cp < 0x800) break;  // overlong: the caller's own rule
            in += 3;
        } else {
            break;
        }
        unsigned char b = ReverseByte(cp);
        *o++ = b != 0 ? static_cast<char>(b) : '?';
    }
    out = o;
    return in;
}

Utf8String Win1250ToUtf8(std::string_view ansi) {
    Utf8String out;
    out.reserve(ansi.size() + ansi.size() / 8);
    for (char c : ansi) {
        auto b = static_cast<unsigned char>(c);
        char32_t cp = CodePointFromWin1250(b);
        if (b >= 0x80 && cp == 0) cp = U'?';
        AppendUtf8(out, cp);
    }
    return out;
}

AnsiString Utf8ToWin1250(std::string_view utf8) {
    AnsiString out(utf8.size(), '\0');  // never more characters than bytes
    char* o = out.data();
    const char* in = utf8.data();
    const char* end = in + utf8.size();
    while ((in = Utf8ToWin1250Run(in, end, o)) != end) {
        // A four-byte, overlong or broken sequence, one character at a time.
        auto b = static_cast<unsigned char>(*in);
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : len == 4 ? (b & 0x07) : 0;
        bool valid = len > 1 && len <= std::size_t(end - in);
        for (std::size_t k = 1; valid && k < len; ++k) {
            if (!IsContinuation(in[k])) valid = false;
            cp = (cp << 6) | (static_cast<unsigned char>(in[k]) & 0x3F);
        }
        if (!valid) {  // a broken sequence stands for one unknown character
            *o++ = '?';
            ++in;
            continue;
        }
        unsigned char w = ReverseByte(cp);
        *o++ = w != 0 ? static_cast<char>(w) : '?';
        in += len;
    }
    out.resize(std::size_t(o - out.data()));
    return out;
}

}  // namespace orvix

namespace orvix {

namespace {

// Lower-case byte and its upper-case partner, for the letters above ASCII.
constexpr unsigned char kCasePairs[][2] = {
    {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F}, {0xB3, 0xA3}, {0xB9, 0xA5}, {0xBA, 0xAA},
    {0xBE, 0xBC}, {0xBF, 0xAF}, {0xE0, 0xC0}, {0xE1, 0xC1}, {0xE2, 0xC2}, {0xE3, 0xC3}, {0xE4, 0xC4}, {0xE5, 0xC5},
    {0xE6, 0xC6}, {0xE7, 0xC7}, {0xE8, 0xC8}, {0xE9, 0xC9}, {0xEA, 0xCA}, {0xEB, 0xCB}, {0xEC, 0xCC}, {0xED, 0xCD},
    {0xEE, 0xCE}, {0xEF, 0xCF}, {0xF0, 0xD0}, {0xF1, 0xD1}, {0xF2, 0xD2}, {0xF3, 0xD3}, {0xF4, 0xD4}, {0xF5, 0xD5},
    {0xF6, 0xD6}, {0xF8, 0xD8}, {0xF9, 0xD9}, {0xFA, 0xDA}, {0xFB, 0xDB}, {0xFC, 0xDC}, {0xFD, 0xDD}, {0xFE, 0xDE},
};

struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    constexpr CaseTables() {
        for (int b = 0; b < 256; ++b) {
            upper[b] = lower[b] = static_cast<unsigned char>(b);
        }
        for (int b = 'a'; b <= 'z'; ++b) {
            upper[b] = static_cast<unsigned char>(b - 32);
            lower[b - 32] = static_cast<unsigned char>(b);
        }
        for (const auto& pair : kCasePairs) {
            upper[pair[0]] = pair[1];
            lower[pair[1]] = pair[0];
        }
    }
};

constexpr CaseTables kCase;

}  // namespace

char Win1250Upper(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }
char Win1250Lower(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }

AnsiString AnsiUpperCase(std::string_view text) {
    AnsiString out(text);
    for (char& c : out) c = Win1250Upper(c);
    return out;
}

AnsiString AnsiLowerCase(std::string_view text) {
    AnsiString out(text);
    for (char& c : out) c = Win1250Lower(c);
    return out;
}

}  // namespace orvix
