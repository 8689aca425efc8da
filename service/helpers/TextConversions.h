// Text conversions shared by the AI code, the mail code, the dashboards and the script
// functions: the program's 8-bit text (Windows-1250), UTF-16 and UTF-8; one JSON string literal;
// Polish letters folded to ASCII.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/CodePage.h"

namespace orvix {

// AnsiToAIStr and AIStrToAnsi, where 8-bit text enters and leaves the JSON object model, are in
// platform/rtl/CodePage.h (included above): the model lies below these helpers.
Utf8String AnsiToUtf8Str(std::string_view text);
// The same conversion under the name the dashboard pages use.
inline Utf8String StringToUtf8(std::string_view text) { return AnsiToUtf8Str(text); }
std::size_t Utf8ByteLength(std::string_view text);

// Reads one UTF-8 character at the 1-based position without checking continuation bytes;
// a stray or truncated byte gives its own value with length 1. False outside the text.
bool DecodeUtf8Char(std::string_view text, int position, char32_t& code_point, int& length);
// A character Windows-1250 lacks (every one beyond U+FFFF too) becomes '?'.
AnsiString Utf8ToAnsiStr(std::string_view text);
// Characters the code page cannot represent are dropped; an unknown code page gives "".
std::string WideToCodePage(std::u16string_view text, int code_page);
inline AnsiString WideToAnsiStr(std::u16string_view text) { return WideToCodePage(text, kCodePageWin1250); }

// Reads the JSON string whose opening quote is at the 1-based position; the position ends after
// the closing quote (or past the end of an unterminated string). The value is Windows-1250.
// False, with nothing changed, when no quote stands at the position.
bool JsonReadStringAt(std::string_view text, int& position, AnsiString& value);
// The same reading from the 0-based index just after the opening quote, appended to `out`; the
// index ends after the closing quote (or at the end). For readers of many strings.
void JsonAppendStringFrom(std::string_view text, std::size_t& index, AnsiString& out);

// A-Z to lower case and the Polish letters to plain ASCII; other characters unchanged.
WideString FoldPolishLower(std::u16string_view text);

}  // namespace orvix
