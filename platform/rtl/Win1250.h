// Windows-1250 text: the code page of the CRM database and of all text inside the service.
// Polish literals are written in UTF-8 in the sources and converted at compile time with _w (_wa
// for an owned AnsiString); a literal that stays UTF-8 says so with _u8. Every non-ASCII literal of
// the production code carries one of these marks (the layout probe checks it), and a function
// that converts between the two encodings types its text AnsiString or Utf8String.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvix {

// Text as the database delivers it (WIN1250 bytes). An alias, so signatures say what they hold.
using AnsiString = std::string;
// UTF-8 text at the program's edges (console, syslog, HTML, JSON for HTTP).
using Utf8String = std::string;

// Unicode code point of each byte 0x80..0xFF; 0 where Windows-1250 has no character.
inline constexpr std::array<char16_t, 128> kWin1250High = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The Windows-1250 byte of a code point, or -1 when the code page has none.
constexpr int Win1250FromCodePoint(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kWin1250High.size(); ++i)
        if (kWin1250High[i] != 0 && kWin1250High[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

constexpr char32_t CodePointFromWin1250(unsigned char b) {
    return b < 0x80 ? char32_t{b} : char32_t{kWin1250High[b - 0x80]};
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

template <std::size_t N>
struct Win1250Literal {
    char text[N]{};
    std::size_t size = 0;
};

template <Utf8Literal S>
consteval auto ToWin1250() {
    constexpr std::size_t n = sizeof(S.text);
    Win1250Literal<n> out;
    std::size_t i = 0;
    while (i + 1 < n) {  // the literal's terminating NUL is not text
        auto b = static_cast<unsigned char>(S.text[i]);
        char32_t cp = 0;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else {
            throw "literal holds a character outside Windows-1250";
        }
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(S.text[i + k]) & 0x3F);
        int w = Win1250FromCodePoint(cp);
        if (w < 0) throw "literal holds a character outside Windows-1250";
        out.text[out.size++] = static_cast<char>(w);
        i += len;
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto kWin1250 = ToWin1250<S>();

}  // namespace detail

// "Zatrzymanie usługi"_w is the Windows-1250 text of a UTF-8 source literal; a character
// without a Windows-1250 byte fails the build.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_w() {
    return std::string_view(detail::kWin1250<S>.text, detail::kWin1250<S>.size);
}

// "Zażółć"_wa: the same Windows-1250 text as an owned AnsiString, for arguments that take one.
template <detail::Utf8Literal S>
AnsiString operator""_wa() {
    return AnsiString(operator""_w<S>());
}

namespace detail {

template <Utf8Literal S>
consteval bool CheckUtf8Literal() {
    constexpr std::size_t n = sizeof(S.text);
    std::size_t i = 0;
    while (i + 1 < n) {
        auto b = static_cast<unsigned char>(S.text[i]);
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len >= n) throw "literal is not UTF-8";
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(S.text[i + k]) & 0xC0) != 0x80) throw "literal is not UTF-8";
        i += len;
    }
    return true;
}

}  // namespace detail

// "Zażółć"_u8 marks a literal that stays UTF-8: text of the UTF-8 layers (HTTP bodies, JSON for
// the language models, HTML pages). It is the source bytes unchanged.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_u8() {
    static_assert(detail::CheckUtf8Literal<S>());
    return std::string_view(S.text, sizeof(S.text) - 1);
}

// The Windows-1250 byte of a code point, or -1; a table lookup for the runtime converters.
int Win1250ByteOf(char32_t cp);

// Runtime conversions. A byte without a character becomes '?' (UTF-8 side) and a code point
// without a byte becomes '?' (Windows-1250 side), so the text never shifts.
Utf8String Win1250ToUtf8(std::string_view ansi);
AnsiString Utf8ToWin1250(std::string_view utf8);
// The shared fast part of the UTF-8 readers: converts ASCII and well-formed two- and three-byte
// sequences (not overlong), one byte to `out` per character ('?' where the code page lacks it),
// and stops at the first other byte; returns where it stopped. `out` needs room for one byte per
// byte read.
const char* Utf8ToWin1250Run(const char* in, const char* end, char*& out);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Text that comes in either encoding: valid UTF-8 is converted, anything else is taken to be
// Windows-1250 already. Polish text in Windows-1250 is practically never valid UTF-8 (its letters
// are lone high bytes), and ASCII reads the same both ways.
AnsiString Utf8OrAnsiToWin1250(std::string_view text);
// A file that people edit on Linux as well as copy from a Windows installation (Worker.ini, script
// files): valid UTF-8 as a whole, after a byte-order mark if there is one, is read as UTF-8 (the
// mark dropped); anything else is Windows-1250 already, taken byte for byte.
struct FileText {
    AnsiString text;
    bool utf8 = false;  // read as UTF-8
    bool bom = false;   // ... after a byte-order mark
};
FileText Utf8OrWin1250File(std::string_view bytes);

// Letter case of Windows-1250 text as a Polish Windows maps it (AnsiUpperCase, AnsiLowerCase):
// every letter of the code page that has a partner in it. The ASCII-only forms are UpperCase
// and LowerCase in SysUtils.h.
char Win1250Upper(char c);
char Win1250Lower(char c);
AnsiString AnsiUpperCase(std::string_view text);
AnsiString AnsiLowerCase(std::string_view text);

}  // namespace orvix
