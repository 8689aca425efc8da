#include "platform/rtl/CodePage.h"

#include <iconv.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace orvix {

namespace {

struct SingleBytePage {
    int code_page;
    const char* iconv_name;
    const char16_t* to_wide;  // 256 entries
};

constexpr char16_t kNoChar = 0xFFFF;

#include "platform/rtl/CodePageTables.inc"

struct MultiBytePage {
    int code_page;
    const char* iconv_name;
};

// Pages without a table of ours: multi-byte, stateful, or single-byte pages whose published
// tables disagree (there glibc's reading is taken).
constexpr MultiBytePage kIconvPages[] = {
    {875, "IBM875"},
    {932, "CP932"},
    {936, "CP936"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1047, "IBM1047"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20273, "IBM273"},
    {20932, "EUC-JP"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
};

const SingleBytePage* FindSingleByte(int code_page) {
    for (const auto& page : kSingleBytePages)
        if (page.code_page == code_page) return &page;
    return nullptr;
}

const char* FindIconvName(int code_page) {
    for (const auto& page : kIconvPages)
        if (page.code_page == code_page) return page.iconv_name;
    return nullptr;
}

// Reverse of one 256-entry table, built on first use per page.
struct ReverseMap {
    std::vector<std::pair<char16_t, unsigned char>> sorted;
    explicit ReverseMap(const char16_t* to_wide) {
        for (int b = 255; b >= 0; --b)  // the lowest byte wins where a character appears twice
            if (to_wide[b] != kNoChar) sorted.emplace_back(to_wide[b], static_cast<unsigned char>(b));
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        low.fill(-1);
        for (const auto& [unit, byte] : sorted)
            if (unit < 128 && low[unit] < 0) low[unit] = byte;
    }
    std::array<int16_t, 128> low{};  // the common case, looked up directly
    int Find(char32_t cp) const {
        if (cp < 128) return low[cp];
        if (cp > 0xFFFF) return -1;
        auto it = std::lower_bound(sorted.begin(), sorted.end(), static_cast<char16_t>(cp),
                                   [](const auto& e, char16_t v) { return e.first < v; });
        return it != sorted.end() && it->first == cp ? it->second : -1;
    }
};

const ReverseMap& ReverseOf(const SingleBytePage& page) {
    // Function-local statics are initialised thread-safely; one per table, indexed by position.
    static const auto maps = [] {
        std::vector<std::unique_ptr<ReverseMap>> all;
        for (const auto& p : kSingleBytePages) all.push_back(std::make_unique<ReverseMap>(p.to_wide));
        return all;
    }();
    return *maps[static_cast<std::size_t>(&page - kSingleBytePages)];
}

struct IconvHandle {
    iconv_t cd;
    IconvHandle(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (ok()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

char32_t NextUtf16(std::u16string_view text, std::size_t& i, bool& valid) {
    char16_t unit = text[i++];
    valid = true;
    if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i++] - 0xDC00);
    if (unit >= 0xD800 && unit <= 0xDFFF) valid = false;
    return unit;
}

bool DecodeWithIconv(std::string_view bytes, const char* name, WideString& out) {
    IconvHandle h("UTF-16LE", name);
    if (!h.ok()) return false;
    std::vector<char> buffer(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (true) {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        std::size_t r = iconv(h.cd, in_left ? &in : nullptr, &in_left, &dst, &dst_left);
        int err = errno;
        for (char* p = buffer.data(); p + 1 < dst; p += 2)
            out.push_back(
                static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
        if (r != static_cast<std::size_t>(-1)) {
            if (in_left == 0) break;
            continue;
        }
        if (err == E2BIG) continue;
        // An invalid or truncated sequence: one '?' for its first byte, then go on.
        out.push_back(u'?');
        ++in;
        --in_left;
        iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
        if (in_left == 0) break;
    }
    return true;
}

bool EncodeWithIconv(std::u16string_view text, const char* name, Unmappable unmappable, std::string& out) {
    IconvHandle h(name, "UTF-16LE");
    if (!h.ok()) return false;
    std::size_t i = 0;
    char buffer[64];
    while (i < text.size()) {
        std::size_t start = i;
        bool valid = true;
        NextUtf16(text, i, valid);
        char units[4];
        std::size_t n = 0;
        for (std::size_t k = start; k < i; ++k) {
            units[n++] = static_cast<char>(text[k] & 0xFF);
            units[n++] = static_cast<char>(text[k] >> 8);
        }
        char* in = units;
        std::size_t in_left = n;
        char* dst = buffer;
        std::size_t dst_left = sizeof(buffer);
        if (!valid || iconv(h.cd, &in, &in_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
            iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
            if (unmappable == Unmappable::kReplace) out.push_back('?');
            continue;
        }
        out.append(buffer, dst);
    }
    // A stateful encoding (ISO-2022) closes its shift state.
    char* dst = buffer;
    std::size_t dst_left = sizeof(buffer);
    iconv(h.cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, dst);
    return true;
}

}  // namespace

char* PutUtf8CodePoint(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

void AppendUtf8CodePoint(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, PutUtf8CodePoint(bytes, cp));
}

void AppendUtf16CodePoint(WideString& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

Utf8String WideToUtf8(std::u16string_view text) {
    // Three bytes per unit is the most any unit needs (a pair needs four for two units).
    Utf8String out(text.size() * 3, '\0');
    char* o = out.data();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < 0x80) {
            *o++ = static_cast<char>(text[i++]);
            continue;
        }
        bool valid = true;
        char32_t cp = NextUtf16(text, i, valid);
        o = PutUtf8CodePoint(o, valid ? cp : U'?');
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::size_t Utf8ToWideBuffer(std::string_view utf8, char16_t* out) {
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    auto end = p + utf8.size();
    char16_t* o = out;
    while (p < end) {
        // ASCII runs are the common case: many bytes at a time while none has its top bit.
#ifdef __SSE2__
        while (end - p >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(bytes) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
            o += 16;
            p += 16;
        }
#endif
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            for (int k = 0; k < 8; ++k) o[k] = p[k];
            o += 8;
            p += 8;
        }
        if (p >= end) break;
        unsigned char b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
            continue;
        }
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = len > 0 && static_cast<std::size_t>(end - p) >= len;
        for (std::size_t k = 1; valid && k < len; ++k) {
            unsigned char c = p[k];
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        constexpr char32_t kMinOf[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kMinOf[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            *o++ = u'?';
            ++p;
            continue;
        }
        if (cp < 0x10000) {
            *o++ = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        p += len;
    }
    return static_cast<std::size_t>(o - out);
}

WideString Utf8ToWide(std::string_view utf8) {
    WideString out(utf8.size(), u'\0');
    out.resize(Utf8ToWideBuffer(utf8, out.data()));
    return out;
}

WideString Win1250ToWide(std::string_view ansi) {
    WideString out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        auto b = static_cast<unsigned char>(c);
        char32_t cp = CodePointFromWin1250(b);
        out.push_back(b >= 0x80 && cp == 0 ? u'?' : static_cast<char16_t>(cp));
    }
    return out;
}

AnsiString WideToWin1250(std::u16string_view text) {
    AnsiString out;
    EncodeCodePage(text, kCodePageWin1250, Unmappable::kReplace, out);
    return out;
}

bool IsCodePageSupported(int code_page) {
    return code_page == kCodePageWin1250 || code_page == kCodePageUtf8 || FindSingleByte(code_page) ||
           FindIconvName(code_page);
}

bool DecodeCodePage(std::string_view bytes, int code_page, WideString& out) {
    out.clear();
    if (code_page == kCodePageWin1250) {
        out = Win1250ToWide(bytes);
        return true;
    }
    if (code_page == kCodePageUtf8) {
        out = Utf8ToWide(bytes);
        return true;
    }
    if (const auto* page = FindSingleByte(code_page)) {
        out.reserve(bytes.size());
        for (char c : bytes) {
            char16_t w = page->to_wide[static_cast<unsigned char>(c)];
            out.push_back(w == kNoChar ? u'?' : w);
        }
        return true;
    }
    if (const char* name = FindIconvName(code_page)) return DecodeWithIconv(bytes, name, out);
    return false;
}

bool EncodeCodePage(std::u16string_view text, int code_page, Unmappable unmappable, std::string& out) {
    out.clear();
    if (code_page == kCodePageUtf8) {
        out = WideToUtf8(text);
        return true;
    }
    const SingleBytePage* page = FindSingleByte(code_page);
    if (page != nullptr || code_page == kCodePageWin1250) {
        out.reserve(text.size());
        const ReverseMap* reverse = page != nullptr ? &ReverseOf(*page) : nullptr;
        std::size_t i = 0;
        while (i < text.size()) {
            bool valid = true;
            char32_t cp = NextUtf16(text, i, valid);
            int b = !valid ? -1 : reverse != nullptr ? reverse->Find(cp) : Win1250ByteOf(cp);
            if (b >= 0)
                out.push_back(static_cast<char>(b));
            else if (unmappable == Unmappable::kReplace)
                out.push_back('?');
        }
        return true;
    }
    if (const char* name = FindIconvName(code_page)) return EncodeWithIconv(text, name, unmappable, out);
    return false;
}

bool EncodeIconvCharset(std::u16string_view text, const char* charset, Unmappable unmappable, std::string& out) {
    out.clear();
    return EncodeWithIconv(text, charset, unmappable, out);
}

}  // namespace orvix
