#include "platform/text/Hex.h"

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
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace orvix
