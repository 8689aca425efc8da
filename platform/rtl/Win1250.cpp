#include "platform/rtl/Win1250.h"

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

// Reverse table for the high half, built once.
struct ReverseTable {
    std::array<unsigned char, 0x10000> byte_of{};
    ReverseTable() {
        for (std::size_t i = 0; i < kWin1250High.size(); ++i)
            if (kWin1250High[i] != 0) byte_of[kWin1250High[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const ReverseTable& Reverse() {
    static const ReverseTable table;
    return table;
}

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

int Win1250ByteOf(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x10000) return -1;
    unsigned char b = Reverse().byte_of[cp];
    return b != 0 ? b : -1;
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
    const auto& rev = Reverse();
    AnsiString out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : len == 4 ? (b & 0x07) : 0;
        bool valid = len > 1 && i + len <= utf8.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {  // a broken sequence stands for one unknown character
            out.push_back('?');
            ++i;
            continue;
        }
        unsigned char w = cp < 0x10000 ? rev.byte_of[cp] : 0;
        out.push_back(w != 0 ? static_cast<char>(w) : '?');
        i += len;
    }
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
    std::array<bool, 256> letter{};
    constexpr CaseTables() {
        for (int b = 0; b < 256; ++b) {
            upper[b] = lower[b] = static_cast<unsigned char>(b);
            letter[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        }
        for (int b = 'a'; b <= 'z'; ++b) {
            upper[b] = static_cast<unsigned char>(b - 32);
            lower[b - 32] = static_cast<unsigned char>(b);
        }
        for (const auto& pair : kCasePairs) {
            upper[pair[0]] = pair[1];
            lower[pair[1]] = pair[0];
            letter[pair[0]] = letter[pair[1]] = true;
        }
        letter[0xDF] = true;  // sharp s has no capital in the code page
    }
};

constexpr CaseTables kCase;

}  // namespace

char Win1250Upper(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }
char Win1250Lower(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }
bool Win1250IsLetter(char c) { return kCase.letter[static_cast<unsigned char>(c)]; }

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
