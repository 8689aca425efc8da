// The JSON string writer of UTF-16 text, with the rules of Escape.h fixed at compile time and
// inline: the JSON model's writer runs it for every string and name of a document, where a call
// and rules read at run time would cost a tenth of the write.
#pragma once

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/rtl/CodePage.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"

namespace orvix {

namespace escape_detail {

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
inline constexpr JsonCodes kJsonCodes(false);
inline constexpr JsonCodes kJsonSlashCodes(true);

// \u and the unit's four digits.
[[gnu::always_inline]] inline char* PutUnitEscape(char* out, char16_t unit, const char* digits) {
    const char escape[6] = {
        '\\', 'u', digits[unit >> 12], digits[(unit >> 8) & 15], digits[(unit >> 4) & 15], digits[unit & 15]};
    std::memcpy(out, escape, sizeof escape);
    return out + sizeof escape;
}

// One character below 128 by its code.
[[gnu::always_inline]] inline char* PutAscii(char* out, char16_t c, const char* codes, const char* digits) {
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

#ifdef __SSE2__
// Two mask bits per unit, set where the unit is plain: ASCII (no bit above the seventh), not a
// control character, not the quote, the backslash or, when it is escaped, the slash.
template <bool kSlash>
[[gnu::always_inline]] inline unsigned PlainMask(__m128i units) {
    const __m128i quote = _mm_cmpeq_epi16(units, _mm_set1_epi16('"'));
    const __m128i quote_or_slash = kSlash ? _mm_or_si128(quote, _mm_cmpeq_epi16(units, _mm_set1_epi16('/'))) : quote;
    __m128i plain = _mm_andnot_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)), quote_or_slash),
                     _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))),
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(plain));
}
#endif

}  // namespace escape_detail

// The units from p to end escaped as UTF-8 at `o`, which has room for six bytes a unit; returns
// the end.
template <TJsonEscapeRules kRules>
[[gnu::always_inline]] inline char* PutJsonEscaped16(char* o, const char16_t* p, const char16_t* end) {
    using namespace escape_detail;
    constexpr bool kEscapedAboveAscii = kRules.non_ascii == TJsonEscapeRules::NonAscii::kEscaped;
    constexpr const char* codes = kRules.slash_escaped ? kJsonSlashCodes.code : kJsonCodes.code;
    constexpr const char* digits = kRules.lower_case_hex ? kHexDigitsLower : kHexDigits;
    while (p < end) {
#ifdef __SSE2__
        // Eight units at a time (then four) are stored as bytes; the output moves on by the plain
        // ones before the first unit that needs more. The room of six bytes a unit leaves space for
        // the bytes stored past them, which the following units overwrite. DEL is plain here, so
        // text whose characters above ASCII are escaped goes unit by unit.
        if constexpr (!kEscapedAboveAscii) {
            while (end - p >= 8) {
                __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                unsigned mask = PlainMask<kRules.slash_escaped>(units);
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
            if (end - p >= 4 && end - p < 8) {
                __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                unsigned mask = PlainMask<kRules.slash_escaped>(units) | 0xFF00;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
                auto plain = mask == 0xFFFF ? 4 : static_cast<unsigned>(__builtin_ctz(~mask)) / 2;
                o += plain;
                p += plain;
            }
            if (p >= end) break;
        }
#endif
        char16_t c = *p++;
        if (c < 0x7F || (c == 0x7F && !kEscapedAboveAscii)) {
            o = PutAscii(o, c, codes, digits);
            continue;
        }
        if constexpr (kEscapedAboveAscii) {
            o = PutUnitEscape(o, c, digits);
        } else {
            char32_t cp = c;
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                    cp = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
                } else {
                    // A lone surrogate has no UTF-8 form: its escape keeps it.
                    o = PutUnitEscape(o, c, digits);
                    continue;
                }
            }
            o = PutUtf8CodePoint(o, cp);
        }
    }
    return o;
}

}  // namespace orvix
