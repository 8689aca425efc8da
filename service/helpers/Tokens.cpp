/*
 * Takes separated texts apart by the 1-based position Pos gives, 0 meaning no separator.
 * ExtractToken and TakeChunk eat their text from the front, so repeated calls walk through it,
 * while GetToken does the same on a copy.
 */
#include "service/helpers/Tokens.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace orvix {

AnsiString ReverseString(std::string_view text) { return AnsiString(text.rbegin(), text.rend()); }

int LastPos(std::string_view part, std::string_view text) {
    // The first match in the reversed text is the last in the original: "ab" in "abcab" gives p =
    // 1, and 5 - 2 - 1 + 2 = 4.
    const int p = Pos(ReverseString(part), ReverseString(text));
    if (p == 0) return 0;
    return static_cast<int>(text.size()) - static_cast<int>(part.size()) - p + 2;
}

AnsiString PeekToken(std::string_view text, std::string_view separator) {
    const int p = Pos(separator, text);
    return p == 0 ? AnsiString(text) : AnsiString(text.substr(0, static_cast<size_t>(p - 1)));
}

AnsiString ExtractToken(AnsiString& text, std::string_view separator) {
    const int p = Pos(separator, text);
    if (p == 0) return std::exchange(text, AnsiString());
    AnsiString token = text.substr(0, static_cast<size_t>(p - 1));
    text.erase(0, static_cast<size_t>(p - 1) + separator.size());
    return token;
}

AnsiString GetToken(int n, std::string_view text, std::string_view separator) {
    AnsiString rest(text), token;
    for (int i = 0; i < n; ++i) token = Trim(ExtractToken(rest, separator));
    return token;
}

AnsiString TakeChunk(AnsiString& text, int max_length, std::string_view separator) {
    if (static_cast<int>(text.size()) <= max_length) return std::exchange(text, AnsiString());
    if (static_cast<int>(PeekToken(text, separator).size()) > max_length) {
        const size_t cut = static_cast<size_t>(std::max(max_length, 0));
        AnsiString chunk = text.substr(0, cut);
        text.erase(0, cut);
        return chunk;
    }
    AnsiString chunk = ExtractToken(text, separator);
    // The comparison is strict: with max_length 10, "abcd;efghi;x" gives "abcd", since 4 + 1 + 5
    // is not below 10. The separator between two chunks is dropped.
    while (!Trim(text).empty() &&
           static_cast<int>(chunk.size() + separator.size() + PeekToken(text, separator).size()) < max_length)
        chunk += AnsiString(separator) + ExtractToken(text, separator);
    return chunk;
}

}  // namespace orvix
