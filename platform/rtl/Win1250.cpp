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
