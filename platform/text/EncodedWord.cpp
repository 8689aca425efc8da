#include "platform/text/EncodedWord.h"

#include <algorithm>

namespace orvix {

namespace {

constexpr auto npos = std::string_view::npos;

bool FindStrict(std::string_view header, std::size_t start, const TEncodedWordRules& rules, TEncodedWord& word) {
    const std::size_t charset_end = header.find('?', start + 2);
    if (charset_end == npos || charset_end + 2 >= header.size() || header[charset_end + 2] != '?') return false;
    const char letter = header[charset_end + 1];
    if (rules.encodings.find(letter) == npos) return false;
    const std::size_t end = header.find("?=", charset_end + 3);
    if (end == npos) return false;
    word.start = start;
    word.end = end + 2;
    word.charset = header.substr(start + 2, charset_end - start - 2);
    word.encoding = letter;
    word.text = header.substr(charset_end + 3, end - charset_end - 3);
    return true;
}

bool FindLoose(std::string_view header, std::size_t start, TEncodedWord& word) {
    const std::size_t charset_end = header.find('?', start + 2);
    if (charset_end == npos) return false;
    std::size_t end = header.find("?=", charset_end + 1);
    if (end == npos) return false;
    const std::size_t next_q = header.find('?', end + 2);
    if (next_q != npos && next_q + 1 < header.size() && header[next_q + 1] == '=') end = next_q;
    const std::string_view part = header.substr(charset_end + 1, end - charset_end - 1);
    word.start = start;
    word.end = end + 2;
    word.charset = header.substr(start + 2, charset_end - start - 2);
    const bool lettered = part.size() >= 2 && part[1] == '?';
    word.encoding = lettered ? part[0] : 0;
    word.text = lettered ? part.substr(2) : part;
    return true;
}

}  // namespace

bool FindEncodedWord(std::string_view header, std::size_t from, const TEncodedWordRules& rules, TEncodedWord& word) {
    for (std::size_t start = header.find("=?", from); start != npos; start = header.find("=?", start + 2)) {
        const bool found = rules.syntax == TEncodedWordRules::Syntax::kStrict ? FindStrict(header, start, rules, word)
                                                                              : FindLoose(header, start, word);
        if (found) return true;
        if (!rules.search_on) return false;
    }
    return false;
}

std::string DecodeEncodedWordText(const TEncodedWord& word, const TEncodedWordRules& rules) {
    const char letter = rules.encodings.find(word.encoding) == npos || word.encoding == 0 ? 'Q' : word.encoding;
    switch (letter) {
        case 'B':
        case 'b':
            return DecodeBase64(word.text, rules.base64);
        case 'U':
        case 'u':
            return DecodeUuencodedLine(word.text);
        case '8':
            return std::string(word.text);
        default:
            return DecodeQuotedPrintable(word.text, rules.q);
    }
}

std::string EncodeWords(std::string_view bytes, std::string_view charset, bool whole_utf8_characters,
                        std::size_t first_column) {
    constexpr std::size_t kMaxWord = 75;
    constexpr std::size_t kMaxLine = 76;        // of a header line holding encoded words, its name included
    std::size_t overhead = charset.size() + 7;  // "=?" charset "?B?" ... "?="
    std::size_t per_word = overhead + 4 < kMaxWord ? (kMaxWord - overhead) / 4 * 3 : 3;
    // The first word shares its line with what comes before it; room for fewer than six bytes
    // (a whole UTF-8 character and more) is no room.
    std::size_t first_word = per_word;
    if (first_column + overhead + 8 <= kMaxLine)
        first_word = std::min(per_word, (kMaxLine - first_column - overhead) / 4 * 3);
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = std::min(i == 0 ? first_word : per_word, bytes.size() - i);
        // Never split a UTF-8 character: back off over continuation bytes.
        if (whole_utf8_characters && i + n < bytes.size()) {
            std::size_t cut = i + n;
            while (cut > i + 1 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
            n = cut - i;
        }
        if (!out.empty()) out += "\r\n ";
        out += "=?";
        out += charset;
        out += "?B?";
        out += EncodeBase64(bytes.substr(i, n));
        out += "?=";
        i += n;
    }
    return out;
}

}  // namespace orvix
