// Bytes as hexadecimal digits and back, and the percent escapes of RFC 2231 parameter values: for
// the mail encodings, the stored passwords, JSON escapes and the files that keep bytes as text.
#pragma once

#include <string>
#include <string_view>

namespace orvix {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline constexpr char kHexDigitsLower[] = "0123456789abcdef";

// 0..15 for a digit of either case, -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The same for readers that take upper-case letters only.
constexpr int UpperHexDigitValue(char c) { return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c); }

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

}  // namespace orvix
