/*
 * Converts between Windows-1250, UTF-8 and wide text, reads JSON strings and folds Polish letters.
 * Utf8ToAnsiStr leaves the bulk to Utf8ToWin1250Run and decodes the character it stops at with
 * DecodeUtf8Char. Positions taken by DecodeUtf8Char and JsonReadStringAt count from 1, the index
 * of JsonAppendStringFrom from 0.
 */
#include "service/helpers/TextConversions.h"

#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"

namespace orvix {

Utf8String AnsiToUtf8Str(std::string_view text) { return Win1250ToUtf8(text); }

// Counts the UTF-8 bytes without building the text. A byte that has no character counts as "?",
// one byte.
std::size_t Utf8ByteLength(std::string_view text) {
    std::size_t length = 0;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        char32_t cp = CodePointFromWin1250(b);
        if (b >= 0x80 && cp == 0) cp = U'?';
        // Three bytes are enough for what Windows-1250 holds: "a" takes 1, "ą" (U+0105) 2 and "€"
        // (U+20AC) 3.
        length += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    }
    return length;
}

// Continuation bytes are not checked, only their low six bits are used. False means a position
// outside the text and leaves both results as they were.
bool DecodeUtf8Char(std::string_view text, int position, char32_t& code_point, int& length) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) return false;
    std::size_t i = static_cast<std::size_t>(position - 1);
    std::size_t left = text.size() - i - 1;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned char lead = byte(0);
    if ((lead & 0xE0) == 0xC0 && left >= 1) {
        // C4 85 gives 4 << 6 | 5 = 0x105, "ą".
        code_point = (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
        length = 2;
    } else if ((lead & 0xF0) == 0xE0 && left >= 2) {
        code_point = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        length = 3;
    } else if ((lead & 0xF8) == 0xF0 && left >= 3) {
        code_point = (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                     (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        length = 4;
    } else {
        // A stray byte, or a sequence cut off by the end of the text, stands for its own value
        // with length 1, so a caller's loop moves on.
        code_point = lead;
        length = 1;
    }
    return true;
}

AnsiString Utf8ToAnsiStr(std::string_view text) {
    AnsiString out(text.size(), '\0');  // never more characters than bytes
    char* o = out.data();
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* in = begin;
    while ((in = Utf8ToWin1250Run(in, end, o)) != end) {
        // Four-byte, overlong and stray bytes keep this reader's own reading.
        char32_t cp = 0;
        int length = 0;
        // in is before end here, so the position is valid and length is at least 1; without that
        // the loop would not finish.
        DecodeUtf8Char(text, int(in - begin) + 1, cp, length);
        int b = Win1250ByteOf(cp);
        *o++ = b >= 0 ? static_cast<char>(b) : '?';
        in += length;
    }
    out.resize(std::size_t(o - out.data()));
    return out;
}

std::string WideToCodePage(std::u16string_view text, int code_page) {
    std::string out;
    // Characters the code page lacks are dropped; when the encoding as a whole fails, any partial
    // output is thrown away.
    if (!EncodeCodePage(text, code_page, Unmappable::kDrop, out)) return {};
    return out;
}

void JsonAppendStringFrom(std::string_view text, std::size_t& index, AnsiString& out) {
    ReadJsonString(text, index, kJsonStringReadRules, out);
}

bool JsonReadStringAt(std::string_view text, int& position, AnsiString& value) {
    // A refused call leaves position and value as they were.
    if (position < 1 || static_cast<std::size_t>(position) > text.size() || text[position - 1] != '"') return false;
    value.clear();
    std::size_t i = static_cast<std::size_t>(position);  // 0-based index after the quote
    JsonAppendStringFrom(text, i, value);
    // The same place counted from 1: position names the character at which the reader stopped.
    position = static_cast<int>(i + 1);
    return true;
}

// Each character is replaced by exactly one, so positions in the result match those in the text.
// "ŻÓŁW" becomes "zolw"; letters outside A-Z and the Polish ones, such as "Ü", stay as they are.
WideString FoldPolishLower(std::u16string_view text) {
    WideString out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
            continue;
        }
        switch (c) {
            case u'Ó':
            case u'ó':
                c = u'o';
                break;
            case u'Ą':
            case u'ą':
                c = u'a';
                break;
            case u'Ć':
            case u'ć':
                c = u'c';
                break;
            case u'Ę':
            case u'ę':
                c = u'e';
                break;
            case u'Ł':
            case u'ł':
                c = u'l';
                break;
            case u'Ń':
            case u'ń':
                c = u'n';
                break;
            case u'Ś':
            case u'ś':
                c = u's';
                break;
            case u'Ź':
            case u'ź':
            case u'Ż':
            case u'ż':
                c = u'z';
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace orvix
