// Code-page conversions between 8-bit text, UTF-16 and UTF-8: the replacement of the Windows
// MultiByteToWideChar/WideCharToMultiByte pair. Single-byte pages are table-driven; the
// multi-byte Asian pages and UTF-7 go through glibc's iconv. Used by the text units and the
// mail charset code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/Win1250.h"

namespace orvix {

// UTF-16 text (the system's "wide" strings).
using WideString = std::u16string;

inline constexpr int kCodePageWin1250 = 1250;
inline constexpr int kCodePageIso88592 = 28592;
inline constexpr int kCodePageUtf8 = 65001;

// True when DecodeCodePage/EncodeCodePage can handle the Windows code page identifier.
bool IsCodePageSupported(int code_page);

// Bytes in the code page to UTF-16. A byte (or broken sequence) without a character becomes
// '?', so nothing shifts. False (and out empty) only for an unsupported code page.
bool DecodeCodePage(std::string_view bytes, int code_page, WideString& out);

// What EncodeCodePage does with a character the code page lacks.
enum class Unmappable { kReplace, kDrop };

// UTF-16 to bytes in the code page; a surrogate pair is one character. Unmappable characters
// (lone surrogates too) become '?' or are dropped. False only for an unsupported code page.
bool EncodeCodePage(std::u16string_view text, int code_page, Unmappable unmappable, std::string& out);
// The same into a charset glibc's iconv knows by name, for pages that have no converter here.
// False (and out empty) when iconv does not know the name.
bool EncodeIconvCharset(std::u16string_view text, const char* charset, Unmappable unmappable, std::string& out);

// UTF-16 to UTF-8, a surrogate pair as one four-byte sequence; a lone surrogate becomes '?'.
Utf8String WideToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; an invalid or overlong sequence stands for one '?' per byte it spoils.
WideString Utf8ToWide(std::string_view utf8);
// The same into a buffer of at least utf8.size() units (never more are needed); returns the
// number of units written. For readers that keep the text in storage of their own.
std::size_t Utf8ToWideBuffer(std::string_view utf8, char16_t* out);

// The two points through which 8-bit text enters and leaves the JSON object model: the text
// passes unchanged (the model converts between Windows-1250 and its UTF-16 itself).
inline AnsiString AnsiToAIStr(AnsiString text) { return text; }
inline AnsiString AIStrToAnsi(AnsiString text) { return text; }

WideString Win1250ToWide(std::string_view ansi);
// Characters without a Windows-1250 byte (a surrogate pair counts as one) become '?'.
AnsiString WideToWin1250(std::u16string_view text);

// Appends one code point as UTF-8 / UTF-16 (shared by the converters).
void AppendUtf8CodePoint(std::string& out, char32_t cp);
void AppendUtf16CodePoint(WideString& out, char32_t cp);
// Writes one code point as UTF-8 at out (room for four bytes) and returns the end.
char* PutUtf8CodePoint(char* out, char32_t cp);

}  // namespace orvix
