// Polish text in mail: the letter maps between Windows-1250, ISO-8859-2 and UTF-8, charset
// detection, quoted-printable decoding, RFC 2047 encoded words in header fields (decoding into
// Windows-1250, UTF-8 or UTF-16, and encoding for outgoing headers), the code page of a charset
// name, the charset an HTML text declares and the e-mail address syntax test. Pure functions,
// safe on any thread; the mail sender, the auto-responder and the message parser use them.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"

namespace orvix {

// The charset kind of a message or header.
inline constexpr int kCharsetWindows = 0;  // a Windows code page
inline constexpr int kCharsetIso88592 = 1;
inline constexpr int kCharsetUtf8SevenBit = 3;  // UTF-8 in quoted-printable or Base64 (Q words)
inline constexpr int kCharsetUtf8EightBit = 4;  // UTF-8 sent as 8-bit (B words)
inline constexpr int kCharsetOther = 5;         // none or any other charset

std::string Cp1250ToIso88592(std::string_view text);
std::string Iso88592ToCp1250(std::string_view text);

// The Windows code page of a charset name ("iso-8859-2", "'UTF-8'", ...), -1 when unknown.
int CodePageOfCharset(std::string_view name);

int DetectCharsetKind(std::string_view charset, std::string_view transfer_encoding, int& code_page);
// Windows-1250 text of a body or header in the given charset kind.
AnsiString ConvertByCharsetKind(std::string_view text, int kind);
Utf8String DecodeToUtf8(std::string_view text, int kind, int code_page);

// Replaces the UTF-8 byte pairs of Polish (and a few German) letters and the euro sign by their
// Windows-1250 bytes; other bytes are left alone.
AnsiString FixUtf8Polish(std::string_view text, bool underscores_to_blanks);
AnsiString DecodeQuotedPrintablePolish(std::string_view text);
// Quoted-printable to bytes: upper-case escapes only; soft line breaks and malformed escapes
// vanish; a trailing "=" with fewer than two characters after it ends the text.
std::string DecodeQuotedPrintable(std::string_view text);

int EncodedWordCharsetKind(std::string_view header, int& code_page, std::string_view hint);
// Every encoded word replaced by its raw decoded bytes (the charset is not applied).
std::string DecodeEncodedWords(std::string_view header);
AnsiString DecodeMailHeader(std::string_view header);
Utf8String DecodeHeaderText(std::string_view header, std::string_view raw_header_hint);
WideString DecodeHeaderWide(std::string_view header);

// The charset named by a meta tag within the first 1000 characters, or the default.
std::string GetHtmlCharset(std::string_view html, std::string_view default_charset);

// Address syntax test. Control characters are refused everywhere, quoted local parts included.
bool IsValidEmail(std::string_view text);
// The text without line breaks and other control characters (for a header or a note).
std::string WithoutControls(std::string_view value);

// 3 for a Polish public holiday or a Sunday, 1 for a Saturday, 0 otherwise.
int TypeOfDay(TDateTime date);

// A header value (bytes in `charset`) ready for the wire: control characters, CR and LF
// included, are removed first so that no value can start a header of its own. Printable ASCII
// goes out as it is; anything else as RFC 2047 "B" words of at most 75 characters, folded with
// CR LF and a blank. UTF-8 characters are never split between words. `first_column` is where the
// value starts on its line (after "Subject: "): each line with a word stays within 76 characters.
std::string EncodeHeaderValue(std::string_view value, std::string_view charset, std::size_t first_column = 0);
// A display name for an address header: printable ASCII as a quoted string, anything else as
// encoded words (which RFC 2047 does not allow inside quotes). Control characters removed.
std::string EncodeDisplayName(std::string_view name, std::string_view charset, std::size_t first_column = 0);

}  // namespace orvix
