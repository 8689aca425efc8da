// Bytes as hexadecimal digits and back, and the percent escapes of RFC 2231 parameter values: for
// the mail encodings, the stored passwords, JSON escapes and the files that keep bytes as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/Ascii.h"

namespace orvix {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline constexpr char kHexDigitsLower[] = "0123456789abcdef";

// HexDigitValue (platform/rtl/Ascii.h) for readers that take upper-case letters only.
constexpr int UpperHexDigitValue(char c) { return IsAsciiLower(c) ? -1 : HexDigitValue(c); }

// The byte's two digits, appended.
inline void AppendHexByte(std::string& out, unsigned char byte, const char* digits = kHexDigits) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// Every byte as two digits.
std::string BinToHex(std::string_view bytes, bool lower_case = false);

// What HexToBin takes besides pairs of digits.
struct THexRules {
    bool lower_case_digits = true;   // "a" to "f" are digits too
    std::string_view fillers;        // characters passed over between digits
    bool odd_digit_refused = false;  // a last digit without its partner refuses the text; else it is dropped
};

// Upper-case digits in whole pairs, nothing else.
inline constexpr THexRules kHexUpperCaseRules{.lower_case_digits = false, .odd_digit_refused = true};

// The bytes of the digits, two a byte; false for a character that is neither a digit nor a
// filler, or an odd digit the rules refuse (`out` then means nothing).
bool HexToBin(std::string_view text, const THexRules& rules, std::string& out);

// "%" and two digits of either case give their byte; everything else, a "%" without two digits
// after it included, stays as it is.
std::string DecodePercent(std::string_view text);

// What a percent reader reads besides "%" and two digits.
struct TPercentDecodeRules {
    bool plus_as_space = false;    // "+" stands for a blank (HTML forms)
    bool double_percent = false;   // "%%" stands for one "%"
    bool bad_escape_kept = false;  // a "%" without two digits after it stands as it is; else refused
};

// The text with its escapes read; false when the rules refuse a "%" without two digits after it,
// with `refused_at` at that "%" (`out` then means nothing).
bool DecodePercent(std::string_view text, const TPercentDecodeRules& rules, std::string& out, std::size_t& refused_at);

// Which bytes a percent writer escapes as "%" and two upper-case digits.
struct TPercentRules {
    // With `escaped` empty, every byte but the ASCII letters and digits and those of `kept`; else
    // only the bytes of `escaped`.
    std::string_view kept;
    std::string_view escaped;
    bool space_as_plus = false;     // a blank as "+" (HTML forms)
    bool controls_dropped = false;  // bytes below 0x20 and DEL left out
};

// HTTPEncode: HTML form values.
inline constexpr TPercentRules kFormPercentRules{.kept = "!$'()*-.@_", .space_as_plus = true};
// The script function PercentEncodeReserved: the reserved characters of RFC 3986 and "%" only.
inline constexpr TPercentRules kReservedPercentRules{.escaped = "%!*'();:@&=+$,/?#[]"};
// The RFC 2231 values of MIME parameters: attribute-char without "!#$&+^`{|}~"; a control byte
// could end the header.
inline constexpr TPercentRules kMimeParameterPercentRules{.kept = ".-_", .controls_dropped = true};
// The paths of freedesktop trash-info files: RFC 3986's unreserved characters and the slash.
inline constexpr TPercentRules kTrashPathPercentRules{.kept = "/-_.~"};

void AppendPercentEncoded(std::string& out, std::string_view bytes, const TPercentRules& rules);
std::string PercentEncoded(std::string_view bytes, const TPercentRules& rules);

}  // namespace orvix
