#include "platform/text/Escape.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Hex.h"

namespace orvix {

// ---- XML and HTML ----

void AppendXmlEscaped(std::string& out, std::string_view text, const TXmlEscapeRules& rules) {
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        if (const char* entity = XmlEscapeOf(*p, rules)) {
            out.append(run, p);
            out += entity;
            run = p + 1;
        }
    }
    out.append(run, end);
}

std::string XmlEscaped(std::string_view text, const TXmlEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendXmlEscaped(out, text, rules);
    return out;
}

std::string HtmlEscape(std::string_view text) { return XmlEscaped(text, kHtmlEscapeRules); }

// ---- Entities read back ----

const TEntity* EntityAt(std::string_view text, std::size_t at, const TEntityRules& rules) {
    for (const TEntity& entity : rules.entities)
        if (text.substr(at, entity.entity.size()) == entity.entity) return &entity;
    return nullptr;
}

namespace {

std::string ReplacedEverywhere(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    out.append(text, from);
    return out;
}

}  // namespace

std::string DecodeEntities(std::string_view text, const TEntityRules& rules) {
    if (rules.order == TEntityRules::Order::kEachInTurn) {
        std::string out(text);
        for (const TEntity& entity : rules.entities) out = ReplacedEverywhere(out, entity.entity, entity.text);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text, i, amp - i);
        if (const TEntity* entity = EntityAt(text, amp, rules)) {
            out += entity->text;
            i = amp + entity->entity.size();
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    if (i < text.size()) out.append(text, i);
    return out;
}

// ---- JSON strings ----

namespace {

// What an ASCII character is in a JSON string: 0 itself, 1 a backslash and itself, 'u' \u00XX,
// another letter a backslash and that letter.
struct JsonCodes {
    char code[128];
    explicit constexpr JsonCodes(bool slash_escaped) : code{} {
        for (int i = 0; i < 0x20; ++i) code[i] = 'u';
        code[8] = 'b', code[9] = 't', code[10] = 'n', code[12] = 'f', code[13] = 'r';
        code[static_cast<int>('"')] = 1, code[static_cast<int>('\\')] = 1;
        if (slash_escaped) code[static_cast<int>('/')] = 1;
    }
};
constexpr JsonCodes kJsonCodes(false);
constexpr JsonCodes kJsonSlashCodes(true);

const char* CodesOf(const TJsonEscapeRules& rules) {
    return rules.slash_escaped ? kJsonSlashCodes.code : kJsonCodes.code;
}

// \u and the unit's four digits.
char* PutUnitEscape(char* out, char16_t unit, const char* digits) {
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = digits[(unit >> shift) & 15];
    return out;
}

// One character below 128 by its code.
char* PutAscii(char* out, char16_t c, const char* codes, const char* digits) {
    const char code = codes[c];
    if (code == 0) {
        *out++ = static_cast<char>(c);
    } else if (code == 1) {
        *out++ = '\\';
        *out++ = static_cast<char>(c);
    } else if (code == 'u') {
        out = PutUnitEscape(out, c, digits);
    } else {
        *out++ = '\\';
        *out++ = code;
    }
    return out;
}

// The UTF-16 unit a Windows-1250 byte stands for; the five bytes without a character keep their
// value (U+0081 ...), as the Windows conversion gives them.
char16_t Win1250Unit(unsigned char byte) {
    const char32_t cp = CodePointFromWin1250(byte);
    return static_cast<char16_t>(cp == 0 && byte != 0 ? byte : cp);
}

#ifdef __SSE2__
// Two mask bits per unit, set where the unit is plain: ASCII (no bit above the seventh), not a
// control character, not the quote, the backslash or `extra` (the slash, or the quote once more).
inline unsigned PlainMask(__m128i units, __m128i extra) {
    __m128i plain = _mm_andnot_si128(
        _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)), _mm_cmpeq_epi16(units, _mm_set1_epi16('"'))),
            _mm_or_si128(_mm_cmpeq_epi16(units, extra), _mm_cmpeq_epi16(units, _mm_set1_epi16('\\')))),
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(plain));
}
#endif

}  // namespace

bool NeedsJsonEscape(std::string_view text, const TJsonEscapeRules& rules) {
    for (const char c : text)
        if (NeedsJsonEscape(static_cast<unsigned char>(c), rules)) return true;
    return false;
}

std::size_t PutJsonEscape(char* out, unsigned char c, const TJsonEscapeRules& rules) {
    const char* digits = rules.lower_case_hex ? kHexDigitsLower : kHexDigits;
    if (c > 126) return static_cast<std::size_t>(PutUnitEscape(out, Win1250Unit(c), digits) - out);
    return static_cast<std::size_t>(PutAscii(out, c, CodesOf(rules), digits) - out);
}

void AppendJsonEscaped(std::string& out, std::string_view text, const TJsonEscapeRules& rules) {
    ForEachJsonPiece(text, rules, [&out](std::string_view piece) { out += piece; });
}

std::string JsonEscaped(std::string_view text, const TJsonEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + 16);
    AppendJsonEscaped(out, text, rules);
    return out;
}

std::string JsonEscape(std::string_view text) {
    if (!NeedsJsonEscape(text, kJsonEscapeRules)) return std::string(text);
    return JsonEscaped(text, kJsonEscapeRules);
}

char* PutJsonEscaped(char* o, std::u16string_view text, const TJsonEscapeRules& rules) {
    const char* codes = CodesOf(rules);
    const char* digits = rules.lower_case_hex ? kHexDigitsLower : kHexDigits;
    const bool escaped_above_ascii = rules.non_ascii == TJsonEscapeRules::NonAscii::kEscaped;
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
#ifdef __SSE2__
    const __m128i extra = _mm_set1_epi16(rules.slash_escaped ? '/' : '"');
#endif
    while (p < end) {
#ifdef __SSE2__
        // Eight units at a time (then four) are stored as bytes; the output moves on by the plain
        // ones before the first unit that needs more. The room of six bytes a unit leaves space for
        // the bytes stored past them, which the following units overwrite. DEL is plain here, so
        // text whose characters above ASCII are escaped goes unit by unit.
        while (!escaped_above_ascii && end - p >= 8) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            unsigned mask = PlainMask(units, extra);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
            if (mask != 0xFFFF) {
                auto plain = static_cast<unsigned>(__builtin_ctz(~mask)) / 2;
                o += plain;
                p += plain;
                break;
            }
            o += 8;
            p += 8;
        }
        if (!escaped_above_ascii && end - p >= 4 && end - p < 8) {
            __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            unsigned mask = PlainMask(units, extra) | 0xFF00;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
            auto plain = mask == 0xFFFF ? 4 : static_cast<unsigned>(__builtin_ctz(~mask)) / 2;
            o += plain;
            p += plain;
        }
        if (p >= end) break;
#endif
        char16_t c = *p++;
        if (c < 0x7F || (c == 0x7F && !escaped_above_ascii)) {
            o = PutAscii(o, c, codes, digits);
            continue;
        }
        if (escaped_above_ascii) {
            o = PutUnitEscape(o, c, digits);
            continue;
        }
        char32_t cp = c;
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                cp = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
            } else {
                o = PutUnitEscape(o, c, digits);
                continue;
            }
        }
        o = PutUtf8CodePoint(o, cp);
    }
    return o;
}

// ---- Quoted strings ----

void AppendQuotedString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace orvix
