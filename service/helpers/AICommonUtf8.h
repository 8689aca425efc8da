// Text conversions shared by the AI code, the mail code and the dashboards: the program's 8-bit
// text (Windows-1250), UTF-16 and UTF-8; one JSON string literal; Polish letters folded to
// ASCII; HTML to plain text; a snippet put into an HTML head. Also the file-name helpers that
// turn names from a model, a record or a user into safe file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CodePage.h"

namespace orvix {

Utf8String AnsiToUtf8Str(std::string_view text);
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

// Plain text of an HTML text: block elements become line breaks, list items "- " lines,
// table cells tab-separated; scripts, styles, hidden and head content dropped; entities decoded.
WideString HtmlToText(std::u16string_view html);

// Puts the snippet right after the <head ...> (or <html ...>) tag found within the first limit
// characters, or in front of the whole HTML.
std::string InsertIntoHtmlHead(std::string_view html, std::string_view snippet, int limit);

// The system's temporary folder with a trailing separator.
std::string GetTempDirAI();
std::string ReplaceInvalidFileChars(std::string_view text);
bool IsReservedDeviceName(std::string_view name);
// A file name without folders, invalid characters, ".." or a reserved device name, cut to
// max_length (0 = no limit) keeping a short extension; the fallback when nothing is left.
std::string SafeFileName(std::string_view path_or_name, std::string_view fallback, int max_length);
// The name, or "base (2).ext", "base (3).ext", ... whose upper-case form is not in used_names
// and which names nothing in the folder (a dangling link included); its upper-case form is added
// to used_names. Folder and name are the service's text, looked up through the path map.
std::string UniqueFileName(const std::string& folder, std::string_view name, std::vector<std::string>& used_names);
// Both raise orvix::Exception on file-system errors.
void SaveStringToFileAI(const std::string& file_name, std::string_view text);
std::string LoadStringFromFileAI(const std::string& file_name);

}  // namespace orvix
