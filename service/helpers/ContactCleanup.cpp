/*
 * Pulls an e-mail address out of free text and cuts a phone number down to its last nine digits
 * behind a prefix, byte by byte and with no shared state.
 */
#include "service/helpers/ContactCleanup.h"

#include <cstdint>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

bool IsAddressChar(char c) { return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

AnsiString CleanEmailAddress(std::string_view text) {
    AnsiString s(text);
    for (size_t quote = s.find("\"@"); quote != AnsiString::npos; quote = s.find("\"@")) s.erase(quote, 1);
    const size_t at = s.rfind('@');
    if (at == AnsiString::npos) return {};
    size_t start = at;
    while (start > 0 && IsAddressChar(s[start - 1])) --start;
    if (start == at) return {};
    size_t end = at + 1;
    while (end < s.size() && IsAddressChar(s[end])) ++end;
    return s.substr(start, end - start);
}

bool NormalizePhone9(AnsiString& number, std::string_view prefix) {
    AnsiString digits;
    for (char c : number)
        if (c != ' ' && c != '\t' && c != '-' && c != '.' && c != '+' && c != '_') digits += c;
    if (digits.size() > 9) digits.erase(0, digits.size() - 9);
    int32_t value = 0;
    // The round trip through an integer rejects letters and a leading zero: "012345678" comes back
    // as "12345678". The number is rewritten even when the result is False.
    const bool valid = digits.size() == 9 && TryStrToInt(digits, value) && IntToStr(value) == digits;
    number = AnsiString(prefix) + digits;
    return valid;
}

}  // namespace orvix
