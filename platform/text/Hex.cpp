/*
 * Converts bytes to hexadecimal digits or percent escapes and back in one pass from left to right,
 * with rule structs deciding the cases where callers differ. The two readers that take an output
 * string clear it first, so their input must not be a view of that same string. They stop at the
 * first character they refuse, leaving partial output behind. AppendPercentEncoded instead adds to
 * what its output already holds.
 */
#include "platform/text/Hex.h"

#include "platform/rtl/Ascii.h"

namespace orvix {

std::string BinToHex(std::string_view bytes, bool lower_case) {
    const char* digits = lower_case ? kHexDigitsLower : kHexDigits;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) AppendHexByte(out, static_cast<unsigned char>(c), digits);
    return out;
}

bool HexToBin(std::string_view text, const THexRules& rules, std::string& out) {
    out.clear();
    out.reserve(text.size() / 2);
    // The first digit of a pair waits here, -1 when none does; fillers leave it alone, so they may
    // also split a pair.
    int high = -1;
    for (const char c : text) {
        const int value = rules.lower_case_digits ? HexDigitValue(c) : UpperHexDigitValue(c);
        if (value < 0) {
            if (rules.fillers.find(c) != std::string_view::npos) continue;
            return false;
        }
        if (high < 0) {
            high = value;
        } else {
            out += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    return high < 0 || !rules.odd_digit_refused;
}

std::string DecodePercent(std::string_view text) {
    std::string out;
    std::size_t refused_at = 0;
    // The result can be ignored: with bad_escape_kept set, no input is refused.
    DecodePercent(text, TPercentDecodeRules{.bad_escape_kept = true}, out, refused_at);
    return out;
}

bool DecodePercent(std::string_view text, const TPercentDecodeRules& rules, std::string& out, std::size_t& refused_at) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && rules.plus_as_space) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (rules.double_percent && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            // Steps over the second "%" so that it starts no escape of its own: "%%41" gives
            // "%41".
            ++i;
        } else if (i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else if (rules.bad_escape_kept) {
            // Only the "%" is copied; the characters after it are read afresh, so "%%41" without
            // double_percent gives "%A".
            out += c;
        } else {
            refused_at = i;
            return false;
        }
    }
    return true;
}

void AppendPercentEncoded(std::string& out, std::string_view bytes, const TPercentRules& rules) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool escaped = rules.escaped.empty()
                                 ? !IsAsciiAlphanumeric(c) && rules.kept.find(c) == std::string_view::npos
                                 : rules.escaped.find(c) != std::string_view::npos;
        if (rules.controls_dropped && (byte < 0x20 || byte == 0x7F)) continue;
        // Tested before `escaped`, which is true for a blank under the form rules and would give
        // "%20".
        if (c == ' ' && rules.space_as_plus) {
            out += '+';
        } else if (escaped) {
            out += '%';
            AppendHexByte(out, byte);
        } else {
            out += c;
        }
    }
}

std::string PercentEncoded(std::string_view bytes, const TPercentRules& rules) {
    std::string out;
    out.reserve(bytes.size());
    AppendPercentEncoded(out, bytes, rules);
    return out;
}

}  // namespace orvix
