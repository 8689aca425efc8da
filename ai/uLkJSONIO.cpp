// The JSON reader and writer of uLkJSON.
#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "ai/uLkJSON.h"

namespace orvix {

namespace {

// ---- UTF-8 decoding ----

// Appends the UTF-16 units of a UTF-8 text; every byte of a broken sequence becomes U+FFFD.
void AppendUtf8AsUtf16(const unsigned char* p, const unsigned char* end, std::u16string& out) {
    // A good sequence is consumed whole, a broken one by its first byte only, so decoding restarts
    // at the very next byte and resynchronises by itself.
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        }
        char32_t c = 0;
        int len = 0;
        // The smallest code point that needs this many bytes. Anything below it is an overlong
        // form: C0 80 decodes to 0, which is under 0x80, and is refused.
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, len = 2, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, len = 3, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, len = 4, min = 0x10000;
        }
        // The length is compared with what is left before p[k] is read, so a sequence cut off by
        // the end of the text counts as broken and never reads past it. A stray continuation byte
        // matches no lead pattern and keeps len at 0.
        bool ok = len > 0 && end - p >= len;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[k] & 0x3F);
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        if (c >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair: 0x1F600 leaves 0xF600,
            // whose top bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        p += len;
    }
}

// Gives -1 for a character that is no hex digit; callers must test for it before using the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An error raised while reading, reported as "wyjątek <type> podczas parsowania: <message>".
struct ReadError {
    const char* type_name;
    std::string message;
};

// A value that is not there: the read fails with the position message.
struct NoValue {};

// The body reads dddd-dd-ddTdd:dd:dd at its start.
bool HasDateTimeShape(std::string_view body) {
    // At least 19 characters are needed, and whatever follows them is not examined, so fractions,
    // a Z or an offset still pass. Only the shape counts here: 9999-99-99T99:99:99 passes too.
    if (body.size() < 19) return false;
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
    for (size_t i = 0; i < 19; ++i) {
        char want = kShape[i], c = body[i];
        if (want == 'd') {
            if (!IsDigit(c)) return false;
        } else if (want == 'T') {
            if (c != 'T' && c != 't') return false;
        } else if (c != want) {
            return false;
        }
    }
    return true;
}

// True when the ISO text written back for the value says all the body said.
bool DateTimeRoundTrips(std::string_view body, TDateTime value) {
    // A value of 0 never counts as a round trip, so the caller keeps the source text for it.
    if (value == 0) return false;
    std::string iso = FormatIsoDateTime(value);  // yyyy-mm-ddThh:nn:ss.zzzZ
    std::string_view full(iso);
    // Accepted are the full form, the form without Z, the form without fraction, and a Z right
    // after the seconds if the milliseconds are zero. With an offset, as in
    // 2024-05-01T10:00:00+02:00, the body has 25 characters and matches none of them.
    return body == full || body == full.substr(0, 23) || body == full.substr(0, 19) ||
           (body.size() == 20 && body.substr(0, 19) == full.substr(0, 19) && body[19] == 'Z' &&
            full.substr(19, 4) == ".000");
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than there were bytes: one byte gives one unit, four bytes
    // give two, and a broken byte gives one. The single reservation is therefore enough.
    out.reserve(text.size());
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    AppendUtf8AsUtf16(p, p + text.size(), out);
    return out;
}

// Recursive-descent reader over UTF-8 bytes. Elements of open containers wait on one shared
// stack, so each container gets its element array in one allocation of the right size.
class JsonReader {
public:
    // The reader keeps bare pointers into the text, so the buffer must outlive it.
    JsonReader(const char* begin, const char* end) : p_(begin), end_(end) {}
    ~JsonReader() {
        // Elements are left here only when a read was abandoned by an exception; a finished
        // container has already taken its own. Deleting a slot that is still null does nothing.
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) delete *it;
    }

    std::unique_ptr<TlkJSONbase> Read() {
        // Reading ends with the first complete value and the rest of the text is not looked at:
        // "true xyz" gives true.
        SkipBlanks();
        return std::unique_ptr<TlkJSONbase>(ReadValue());
    }

private:
    // Every byte up to 32 counts as blank, control characters included. The cast to unsigned
    // matters where char is signed: bytes from 0x80 up would be negative there and be skipped as
    // blanks.
    void SkipBlanks() {
        while (p_ < end_ && static_cast<unsigned char>(*p_) <= 32) ++p_;
    }

    // Moves p_ only on a full match. The character after the word is not tested; what follows is
    // left to the caller.
    bool Match(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // One value; throws NoValue when none is there.
    TlkJSONbase* ReadValue() {
        if (p_ >= end_) throw NoValue{};
        switch (*p_) {
            case 't':
                if (Match("true")) return new TlkJSONboolean(true);
                break;
            case 'f':
                if (Match("false")) return new TlkJSONboolean(false);
                break;
            case 'n':
                if (Match("null")) return new TlkJSONnull();
                break;
            case '"':
                return ReadStringValue();
            case '[':
                return ReadList();
            case '{':
                return ReadObject();
            default:
                if (*p_ == '-' || *p_ == '+' || IsDigit(*p_)) return ReadNumber();
                break;
        }
        // Reached by a misspelled word as well as by a character that starts no value; both fail
        // the whole read.
        throw NoValue{};
    }

    TlkJSONbase* ReadNumber() {
        const char* start = p_;
        const char* q = p_;
        // The sign stays out of the digits, because from_chars accepts no leading plus; it is
        // applied to the finished value. A leading plus and leading zeros are accepted, so +007
        // reads as 7.
        if (*q == '+' || *q == '-') ++q;
        const char* digits = q;
        while (q < end_ && IsDigit(*q)) ++q;
        if (q == digits) throw NoValue{};
        bool simple = true;
        if (q < end_ && *q == '.') {
            const char* frac = ++q;
            while (q < end_ && IsDigit(*q)) ++q;
            // A point must be followed by at least one digit, and so must an exponent further
            // down: "1." and "1e" are both refused.
            if (q == frac) throw NoValue{};
            simple = false;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            const char* exp = q;
            while (q < end_ && IsDigit(*q)) ++q;
            if (q == exp) throw NoValue{};
            simple = false;
        }
        // Reading goes on right after the last character of the number, so "12abc" gives 12 here
        // and leaves "abc" to whoever called.
        p_ = q;
        bool negative = *start == '-';
        // Eighteen digits reach at most 999999999999999999, which fits in int64_t, so the loop
        // cannot overflow. Longer numbers, and those with a fraction or exponent, go through
        // from_chars.
        if (simple && q - digits <= 18) {
            int64_t v = 0;
            for (const char* d = digits; d < q; ++d) v = v * 10 + (*d - '0');
            // The minus is applied after the conversion to double, so "-0" keeps its sign as a
            // negative zero, which an integer could not hold.
            return new TlkJSONnumber(negative ? -static_cast<double>(v) : static_cast<double>(v));
        }
        double v = 0;
        auto [end, ec] = std::from_chars(digits, q, v);
        if (ec == std::errc::result_out_of_range) {
            // Below the double range the value is as good as zero; above it there is no value.
            long double wide = 0;
            std::from_chars(digits, q, wide);
            if (std::isfinite(wide) && wide < 1.0L)
                v = static_cast<double>(wide);
            else
                throw ReadError{"EConvertError", "'" + std::string(start, q) + "' is not a valid floating point value"};
        } else if (ec != std::errc() || end != q) {
            throw ReadError{"EConvertError", "'" + std::string(start, q) + "' is not a valid floating point value"};
        }
        return new TlkJSONnumber(negative ? -v : v);
    }

    // Finds the closing quote of a string that starts at p_; the body lies between.
    std::string_view ScanString() {
        // p_ must stand on the opening quote. The view returned points into the input and still
        // holds its escapes; only finding the end happens here.
        const char* body = p_ + 1;
        const char* q = body;
        while (true) {
            while (q < end_ && *q != '"' && *q != '\\') ++q;
            // This also catches the jump over an escaped character landing beyond the text, as
            // when the input ends in a backslash.
            if (q >= end_) throw NoValue{};
            if (*q == '"') break;
            q += 2;  // the escaped character never closes the string
        }
        p_ = q + 1;
        return std::string_view(body, static_cast<size_t>(q - body));
    }

    // The body with its escapes resolved, as UTF-16.
    static void Unescape(std::string_view body, std::u16string& out) {
        // The output is replaced, not extended. One unit per body byte is always enough room,
        // since each escape takes at least two bytes and yields at most one unit.
        out.clear();
        out.reserve(body.size());
        auto p = reinterpret_cast<const unsigned char*>(body.data());
        auto end = p + body.size();
        while (p < end) {
            auto run = p;
            while (p < end && *p != '\\') ++p;
            // Plain stretches are decoded in one go between backslashes. Splitting there cannot
            // cut a valid character, because the byte 0x5C never occurs inside a multi-byte UTF-8
            // sequence.
            AppendUtf8AsUtf16(run, p, out);
            if (p >= end) break;
            ++p;  // the backslash; the scan guarantees a character after it
            if (p >= end) break;
            switch (*p) {
                case '"': out.push_back(u'"'); break;
                case '\'': out.push_back(u'\''); break;
                case '/': out.push_back(u'/'); break;
                case '\\': out.push_back(u'\\'); break;
                case 'b': out.push_back(u'\b'); break;
                case 'f': out.push_back(u'\f'); break;
                case 'n': out.push_back(u'\n'); break;
                case 'r': out.push_back(u'\r'); break;
                case 't': out.push_back(u'\t'); break;
                case 'u': {
                    int code = 0;
                    // p stands on the u, so four digits need more than four bytes from here to the
                    // end of the body.
                    bool ok = end - p > 4;
                    for (int k = 1; ok && k <= 4; ++k) {
                        int h = HexDigit(static_cast<char>(p[k]));
                        // The -1 is still added to code once, but the loop then stops and the code
                        // is thrown away.
                        if (h < 0) ok = false;
                        code = code * 16 + h;
                    }
                    if (!ok) {
                        std::string digits(reinterpret_cast<const char*>(p + 1),
                                           static_cast<size_t>(std::min<std::ptrdiff_t>(4, end - p - 1)));
                        throw ReadError{"EConvertError", "'$" + digits + "' is not a valid integer value"};
                    }
                    // Surrogate halves stay UTF-16 units, so an escaped pair is its character.
                    out.push_back(static_cast<char16_t>(code));
                    // This moves to the last hex digit; the shared step after the switch moves
                    // past it.
                    p += 4;
                    break;
                }
                default:
                    break;  // an unknown escape drops both characters
            }
            ++p;
        }
    }

    TlkJSONbase* ReadStringValue() {
        std::string_view body = ScanString();
        std::u16string text;
        Unescape(body, text);
        // The shape is tested on the raw body, before escapes are resolved. A date with any of its
        // first 19 characters written as an escape therefore stays a plain string.
        if (!HasDateTimeShape(body)) return new TlkJSONstring(std::move(text));
        auto dt = new TlkJsonDateTime(ParseIsoDateTime(body));
        // The source text is kept where the value alone would be written back differently, for
        // example with an offset or a lower-case t. The writer prefers this text over the value.
        if (!DateTimeRoundTrips(body, dt->Value())) dt->SetOriginalText(std::move(text));
        return dt;
    }

    void Enter() {
        // Each level of nesting recurses through ReadValue, so this limit bounds the use of the
        // call stack. After the throw the count is not restored, because the reader is given up; a
        // container that closes normally lowers it again.
        if (++depth_ > kJsonMaxDepth)
            throw ReadError{"EJSONParseError", std::string("przekroczona maksymalna głębokość zagnieżdżenia ("_w) +
                                                           std::to_string(kJsonMaxDepth) + ")"};
    }

    // After an element: blanks, at most one comma, blanks.
    void SkipSeparator() {
        // The comma is optional: [1 2] reads as two elements and [1,] as one. A second comma is
        // not skipped, so [1,,2] fails when the next value is read.
        SkipBlanks();
        if (p_ < end_ && *p_ == ',') {
            ++p_;
            SkipBlanks();
        }
    }

    TlkJSONbase* ReadList() {
        Enter();
        ++p_;
        // The elements of this list are those from base upwards. In [1,[2,3]] the outer list has
        // base 0 and holds slots 0 and 1; the inner one starts at 2, takes its two elements and
        // cuts the stack back to 2 before returning.
        size_t base = stack_.size();
        SkipBlanks();
        while (true) {
            if (p_ >= end_) throw NoValue{};
            if (*p_ == ']') break;
            // The slot is made before the value is read, so storing the new element needs no
            // allocation that could fail and lose it.
            stack_.push_back(nullptr);
            // The right side is evaluated first. By then nested containers have cut the stack back
            // to their own base, so back() is again the slot pushed above.
            stack_.back() = ReadValue();
            SkipSeparator();
        }
        ++p_;
        auto list = new TlkJSONlist();
        // The pointers are copied to the list first and then dropped from the stack. The resize
        // deletes no element, it only ends the stack's ownership, so the order must stay.
        list->items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
        stack_.resize(base);
        --depth_;
        return list;
    }

    TlkJSONbase* ReadObject() {
        Enter();
        ++p_;
        size_t base = stack_.size();
        SkipBlanks();
        while (true) {
            if (p_ >= end_) throw NoValue{};
            if (*p_ == '}') break;
            // Names must be quoted. They are not compared with earlier ones, so members with the
            // same name are all added, in text order.
            if (*p_ != '"') throw NoValue{};
            std::u16string name;
            Unescape(ScanString(), name);
            SkipBlanks();
            if (p_ >= end_ || *p_ != ':') throw NoValue{};
            ++p_;
            SkipBlanks();
            // Owns the value until the member takes it over, so a failure while building the
            // member does not lose it.
            std::unique_ptr<TlkJSONbase> value(ReadValue());
            stack_.push_back(new TlkJSONobjectmethod(std::move(name), std::move(value)));
            SkipSeparator();
        }
        ++p_;
        auto object = new TlkJSONobject(true);
        object->items_.assign(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
        stack_.resize(base);
        // The index is built once, after all the members are in place, and only for objects above
        // the threshold.
        if (object->Count() > TlkJSONobject::kIndexMinCount) object->BuildIndex();
        --depth_;
        return object;
    }

    const char* p_;
    const char* end_;
    int depth_ = 0;
    std::vector<TlkJSONbase*> stack_;  // owned until handed to their container
};

namespace {

// The name returned may point into buf, so buf must stay alive and unchanged while the name is
// used. Null means there is no name for this code page.
const char* IconvName(int code_page, std::string& buf) {
    switch (code_page) {
        case 1200: return "UTF-16LE";
        case 1201: return "UTF-16BE";
        case 12000: return "UTF-32LE";
        case 20127: return "ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        default: break;
    }
    if (code_page >= 28591 && code_page <= 28606) {
        // The part number is the distance from 28590: 28592 gives ISO-8859-2.
        buf = "ISO-8859-" + std::to_string(code_page - 28590);
        return buf.c_str();
    }
    if (code_page <= 0) return nullptr;
    buf = "CP" + std::to_string(code_page);
    return buf.c_str();
}

// iconv from one charset to another; an input sequence the target lacks becomes '?'.
bool Iconv(const char* from, const char* to, std::string_view in, std::string& out, bool utf8_input) {
    // iconv_open takes the target charset first, the reverse of this function's own parameter
    // order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    // A first guess at the size; the constant gives even an empty input some room for the final
    // flush. If it is too small, the loop doubles it.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    while (src_left > 0) {
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        // Any result but -1 means the input was consumed to its end.
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // The resize may move the buffer, so the write position is saved as an offset and dst
            // is rebuilt from it. iconv has already advanced src, and the next round continues
            // there.
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one character of the input.
        size_t skip = 1;
        // For UTF-8 the lead byte tells how long the character is, so one the target lacks becomes
        // a single '?': the euro sign starts with E2 and is skipped as three bytes. Other inputs
        // are skipped byte by byte.
        if (utf8_input) {
            auto b = static_cast<unsigned char>(*src);
            skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (skip > src_left) skip = src_left;
        }
        src += skip;
        src_left -= skip;
        if (dst_left < 4) {
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
        }
        *dst++ = '?';  // every target the reader and writer use is ASCII-compatible
        --dst_left;
    }
    // A call without input writes whatever closing sequence a stateful charset needs; it must come
    // before the buffer is cut to the length used.
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.resize(static_cast<size_t>(dst - out.data()));
    iconv_close(cd);
    return true;
}

bool IsUtf8CodePage(int code_page) { return code_page == 65001 || code_page == -1; }

}  // namespace

bool CodePageToUtf8(std::string_view text, int code_page, Utf8String& out) {
    // UTF-8 is copied without validation; broken sequences are dealt with later by the decoder of
    // the reader.
    if (IsUtf8CodePage(code_page)) {
        out.assign(text);
        return true;
    }
    if (code_page == 1250) {
        out = Win1250ToUtf8(text);
        return true;
    }
    std::string buf;
    const char* name = IconvName(code_page, buf);
    return name != nullptr && Iconv(name, "UTF-8", text, out, false);
}

bool Utf8ToCodePage(std::string_view utf8, int code_page, std::string& out) {
    if (IsUtf8CodePage(code_page)) {
        out.assign(utf8);
        return true;
    }
    if (code_page == 1250) {
        out = Utf8ToWin1250(utf8);
        return true;
    }
    std::string buf;
    const char* name = IconvName(code_page, buf);
    // The last argument makes a failed character be skipped as a whole UTF-8 sequence, unlike in
    // the opposite direction.
    return name != nullptr && Iconv("UTF-8", name, utf8, out, true);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJson(std::string_view text, int code_page, AnsiString& error) {
    // On success error stays empty; whenever null is returned it holds a message.
    error.clear();
    if (text.empty()) {
        error = "pusty tekst wejściowy."_w;
        return nullptr;
    }
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Declared outside the branch because utf8 is a view into it, which must stay valid until the
    // reader is done.
    Utf8String converted;
    std::string_view utf8;
    if (IsUtf8CodePage(code_page)) {
        utf8 = text;
        if (utf8.size() >= 3 && utf8.substr(0, 3) == kBom) utf8.remove_prefix(3);
    } else {
        if (!CodePageToUtf8(text, code_page, converted)) {
            error = AnsiString("nieobsługiwana strona kodowa "_w) + std::to_string(code_page) + ".";
            return nullptr;
        }
        utf8 = converted;
    }
    // The 1-based position where the JSON begins, 4 once a mark is dropped below. The syntax
    // message gives this start, not the place where reading stopped.
    int start = 1;
    // Catches a byte order mark that came out of the conversion, as U+FEFF at the head of a UTF-16
    // text becomes these three bytes.
    if (utf8.size() >= 3 && utf8.substr(0, 3) == kBom) {
        utf8.remove_prefix(3);
        start = 4;
    }
    // The failures of the reader end here as messages. Its destructor runs on the way out and
    // frees the elements read so far.
    try {
        JsonReader reader(utf8.data(), utf8.data() + utf8.size());
        return reader.Read();
    } catch (const NoValue&) {
        error = AnsiString("niepoprawna składnia JSON (nie rozpoznano wartości od pozycji "_w) +
                std::to_string(start) + ").";
    } catch (const ReadError& e) {
        error = AnsiString("wyjątek "_w) + e.type_name + " podczas parsowania: " + e.message;
    } catch (const std::bad_alloc&) {
        error = AnsiString("wyjątek "_w) + "EOutOfMemory" + " podczas parsowania: " + "Out of memory";
    } catch (...) {
        error = "nieznany wyjątek podczas parsowania JSON."_w;
    }
    return nullptr;
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonUtf8(std::string_view text) {
    AnsiString error;
    return ParseJson(text, 65001, error);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonUtf8(std::string_view text, AnsiString& error) {
    return ParseJson(text, 65001, error);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonCodePage(std::string_view text, int code_page) {
    AnsiString error;
    return ParseJson(text, code_page, error);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonStream(std::istream* stream, int code_page) {
    if (stream == nullptr) return nullptr;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return nullptr;  // a read error (a folder, a vanished file) gives no tree
    }
    // Only bad() is tested, because reaching the end of the stream is the normal way for this read
    // to finish.
    if (stream->bad()) return nullptr;
    return ParseJsonCodePage(text, code_page);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonFile(const std::string& file_name, int code_page) {
    std::ifstream file(file_name, std::ios::binary);
    if (!file) return nullptr;
    return ParseJsonStream(&file, code_page);
}

// ---- writer ----

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Escape table for ASCII: 0 copy, 1 backslash + the character, 'b'.. short escape, 'u' \u00XX.
struct EscapeTable {
    char code[128];
    constexpr EscapeTable() : code{} {
        // All control characters get the long form first, then the five with a short escape are
        // overwritten; the order matters. The slash is escaped as well, while 0x7F is copied as it
        // is.
        for (int i = 0; i < 32; ++i) code[i] = 'u';
        code[8] = 'b', code[9] = 't', code[10] = 'n', code[12] = 'f', code[13] = 'r';
        code[static_cast<int>('"')] = 1, code[static_cast<int>('/')] = 1, code[static_cast<int>('\\')] = 1;
    }
};
constexpr EscapeTable kEscape;

void WriteEscapedUtf16(std::string& out, std::u16string_view text) {
    out.push_back('"');
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        char16_t c = *p;
        if (c < 0x80) {
            // The table has 128 entries, which the test above guarantees. Values other than 0, 1
            // and 'u' are themselves the letter to write after the backslash.
            char code = kEscape.code[c];
            if (code == 0) {
                out.push_back(static_cast<char>(c));
            } else if (code == 1) {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (code == 'u') {
                char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(esc, 6);
            } else {
                out.push_back('\\');
                out.push_back(code);
            }
            ++p;
            continue;
        }
        char32_t cp = c;
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                // D83D and DE00 give 0x3D shifted to 0xF400, plus 0x200, plus 0x10000, which is
                // 0x1F600. The step below passes the first half, and the one at the end of the
                // loop the second.
                cp = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
            } else {
                // A lone surrogate has no UTF-8 form: keep it as an escape, so nothing is lost.
                char esc[6] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
                out.append(esc, 6);
                ++p;
                continue;
            }
        }
        // Each branch writes all but the last byte; the final six bits are the same in every case
        // and are written once after it. U+20AC gives E2 and 82 here, then AC.
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        ++p;
    }
    out.push_back('"');
}

void WriteNumber(std::string& out, double value) {
    // Whole numbers below 1e15 are written as plain digits without an exponent, and negative zero
    // comes out as 0. NaN is not equal to itself and infinity fails the size test, so neither
    // reaches the integer cast.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // At most fifteen digits and a sign are written, so the buffer cannot be too small and the
        // error code needs no check.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
        out.append(buf, r.ptr);
        return;
    }
    out += FloatToStrGeneral(value, '.');
}

// Declared ahead because members and values write each other recursively.
void WriteCompact(std::string& out, const TlkJSONbase* v);

void WriteMember(std::string& out, const TlkJSONobjectmethod* m) {
    WriteEscapedUtf16(out, m->Name());
    out.push_back(':');
    WriteCompact(out, m->ObjValue());
}

void WriteCompact(std::string& out, const TlkJSONbase* v) {
    if (v == nullptr) return;
    switch (v->SelfType()) {
        case jsNumber:
            WriteNumber(out, static_cast<const TlkJSONnumber*>(v)->Value());
            return;
        case jsString:
            WriteEscapedUtf16(out, static_cast<const TlkJSONstring*>(v)->Value());
            return;
        case jsDateTime: {
            auto dt = static_cast<const TlkJsonDateTime*>(v);
            // Text kept by the reader wins over the value, so a date that would not round-trip is
            // written with the content it was read with. It needs escaping, unlike the generated
            // ISO text.
            if (!dt->OriginalText().empty()) {
                WriteEscapedUtf16(out, dt->OriginalText());
            } else {
                out.push_back('"');
                out += FormatIsoDateTime(dt->Value());
                out.push_back('"');
            }
            return;
        }
        case jsBoolean:
            out += static_cast<const TlkJSONboolean*>(v)->Value() ? "true" : "false";
            return;
        case jsNull:
            out += "null";
            return;
        case jsList: {
            out.push_back('[');
            bool first = true;
            for (const TlkJSONbase* e : static_cast<const TlkJSONlist*>(v)->Items()) {
                if (!first) out.push_back(',');
                first = false;
                WriteCompact(out, e);
            }
            out.push_back(']');
            return;
        }
        case jsObject: {
            out.push_back('{');
            bool first = true;
            for (const TlkJSONbase* m : static_cast<const TlkJSONobject*>(v)->Items()) {
                if (!first) out.push_back(',');
                first = false;
                // The cast relies on objects holding only members, which is what ReadObject puts
                // into them.
                WriteMember(out, static_cast<const TlkJSONobjectmethod*>(m));
            }
            out.push_back('}');
            return;
        }
        case jsBase:
            // A member can also be written on its own, as name and value without braces. Any other
            // node of this kind writes nothing.
            if (auto m = dynamic_cast<const TlkJSONobjectmethod*>(v)) WriteMember(out, m);
            return;
    }
}

// A negative count is raised to 0 first, since as size_t it would become an enormous length.
void WriteTabs(std::string& out, int count) { out.append(static_cast<size_t>(std::max(count, 0)), '\t'); }

void WriteFormatted(std::string& out, const TlkJSONbase* v, int level) {
    if (v == nullptr) return;
    // level comes in as the depth of the container itself and is raised to that of its elements;
    // the closing bracket goes back one. From level 0, {"a":[1]} puts "a" after one tab, 1 after
    // two, the ] after one and the } after none.
    ++level;
    JsonValueKind kind = v->SelfType();
    if (kind == jsList || kind == jsObject) {
        const auto& items = static_cast<const TlkJSONcustomlist*>(v)->Items();
        const char open = kind == jsList ? '[' : '{', close = kind == jsList ? ']' : '}';
        out.push_back(open);
        // An empty container stays on one line as [] or {}.
        if (!items.empty()) {
            out += "\r\n";
            bool first = true;
            for (const TlkJSONbase* e : items) {
                if (!first) out += ",\r\n";
                first = false;
                WriteTabs(out, level);
                WriteFormatted(out, e, level);
            }
            out += "\r\n";
            WriteTabs(out, level - 1);
        }
        out.push_back(close);
        return;
    }
    if (kind == jsBase) {
        if (auto m = dynamic_cast<const TlkJSONobjectmethod*>(v)) {
            WriteEscapedUtf16(out, m->Name());
            out.push_back(':');
            // The member's value goes one level deeper than the member's own line.
            WriteFormatted(out, m->ObjValue(), level - 1);
        }
        return;
    }
    // Values that are not containers look the same in both layouts, so the compact writer serves
    // them.
    WriteCompact(out, v);
}

}  // namespace

Utf8String TlkJSON::AsString(const TlkJSONbase* value) {
    std::string out;
    // Room for a sizeable text up front saves repeated growth; it is no limit.
    out.reserve(50000);
    WriteCompact(out, value);
    return out;
}

std::string TlkJSON::AsStringCodePage(const TlkJSONbase* value, int code_page) {
    Utf8String utf8 = AsString(value);
    std::string out;
    // An unsupported code page gives the UTF-8 text instead of an error, and the result does not
    // tell the caller which of the two it is.
    if (!Utf8ToCodePage(utf8, code_page, out)) return utf8;
    return out;
}

Utf8String TlkJSON::AsFormattedString(const TlkJSONbase* value, int level) {
    std::string out;
    // The opening bracket gets no tabs, so a caller placing the text inside other output indents
    // that spot itself. With level 2 the elements get three tabs and the closing bracket two.
    WriteFormatted(out, value, level);
    return out;
}

AnsiString TlkJSON::AsStringAnsi(const TlkJSONbase* value) { return Utf8ToWin1250(AsString(value)); }
AnsiString TlkJSON::AsFormattedStringAnsi(const TlkJSONbase* value) {
    return Utf8ToWin1250(AsFormattedString(value, 0));
}

}  // namespace orvix
