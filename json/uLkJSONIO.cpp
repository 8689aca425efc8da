// The JSON reader and writer of uLkJSON.
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "json/JsonArena.h"
#include "json/uLkJSON.h"
#include "platform/rtl/FileRead.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"
#include "platform/text/JsonEscape16.h"

namespace orvix {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// An error raised while reading, reported as "wyjątek <type> podczas parsowania: <message>".
struct ReadError {
    const char* type_name;
    std::string message;
};

// A value that is not there: the read fails with the position message.
struct NoValue {};

// The body reads dddd-dd-ddTdd:dd:dd at its start.
bool HasDateTimeShape(std::string_view body) {
    if (body.size() < 19) return false;
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
    for (size_t i = 0; i < 19; ++i) {
        char want = kShape[i], c = body[i];
        if (want == 'd') {
            if (!IsDecimalDigit(c)) return false;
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
    if (value == 0) return false;
    std::string iso = FormatIsoDateTime(value);  // yyyy-mm-ddThh:nn:ss.zzzZ
    std::string_view full(iso);
    return body == full || body == full.substr(0, 23) || body == full.substr(0, 19) ||
           (body.size() == 20 && body.substr(0, 19) == full.substr(0, 19) && body[19] == 'Z' &&
            full.substr(19, 4) == ".000");
}

// Resolves the escapes of a string body into out, which has room for body.size() units (no
// escape and no UTF-8 sequence gives more units than it has bytes). Returns the units written.
size_t Unescape(std::string_view body, char16_t* out) {
    const char* p = body.data();
    const char* end = p + body.size();
    char16_t* o = out;
    while (p < end) {
        auto slash = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)));
        const char* run_end = slash != nullptr ? slash : end;
        o += Utf8ToWideBuffer(std::string_view(p, static_cast<size_t>(run_end - p)), o);
        if (slash == nullptr) break;
        p = slash + 1;
        if (p >= end) break;  // the scan puts a character after every backslash; be safe anyway
        if (*p == 'u') {
            const std::string_view digits(p + 1, static_cast<size_t>(std::min<std::ptrdiff_t>(4, end - p - 1)));
            char16_t unit = 0;
            if (!JsonUnitOf(digits, unit))
                throw ReadError{"EConvertError", "'$" + std::string(digits) + "' is not a valid integer value"};
            // Surrogate halves stay UTF-16 units, so an escaped pair is its character.
            *o++ = unit;
            p += 4;
        } else if (const int character = JsonEscapedCharacter(*p); character >= 0) {
            *o++ = static_cast<char16_t>(character);
        }  // an unknown escape drops both characters
        ++p;
    }
    return static_cast<size_t>(o - out);
}

}  // namespace

// Recursive-descent reader over UTF-8 bytes. The values of a tree with a container at its root
// live in one arena that the root owns. Elements of open containers wait on one shared stack,
// so each container gets its element array in one piece of the right size.
class JsonReader {
public:
    JsonReader(const char* begin, const char* end, size_t memory_limit)
        : p_(begin),
          end_(end),
          memory_limit_(memory_limit),
          arena_(std::make_unique<JsonArena>(static_cast<size_t>(end - begin) / 4)) {}
    ~JsonReader() {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) delete *it;
    }
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    std::unique_ptr<TlkJSONbase> Read() {
        SkipBlanks();
        return std::unique_ptr<TlkJSONbase>(ReadValue());
    }

private:
    void SkipBlanks() {
        while (p_ < end_ && static_cast<unsigned char>(*p_) <= 32) ++p_;
    }

    bool Match(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // Raises the reader's error when `more` bytes beside what the arena and the stack hold already
    // would go over the memory limit.
    void Charge(size_t more) const {
        if (memory_limit_ != 0 && arena_->Taken() + stack_.capacity() * sizeof(TlkJSONbase*) + more > memory_limit_)
            throw ReadError{"EJSONParseError", std::string("odczytane wartości zajęłyby więcej pamięci niż "_w) +
                                                   std::to_string(memory_limit_) + std::string(" bajtów"_w)};
    }

    // Room on the stack for one more value, made before the value is (a value that cannot be put
    // on the stack would be lost): the stack grows as a vector does, its growth charged first (the
    // old and the new array are held at once while it grows).
    void Room() {
        if (stack_.size() < stack_.capacity()) return;
        const size_t grown = std::max<size_t>(64, stack_.capacity() * 2);
        Charge(grown * sizeof(TlkJSONbase*));
        stack_.reserve(grown);
    }

    // A new value: in the arena inside a container, on the heap when it is the whole tree.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        Charge(sizeof(T));
        if (depth_ == 0) return new T(std::forward<Args>(args)...);
        T* value = new (*arena_) T(std::forward<Args>(args)...);
        value->in_arena_ = true;
        return value;
    }

    // One value; throws NoValue when none is there.
    TlkJSONbase* ReadValue() {
        if (p_ >= end_) throw NoValue{};
        switch (*p_) {
            case 't':
                if (Match("true")) return Make<TlkJSONboolean>(true);
                break;
            case 'f':
                if (Match("false")) return Make<TlkJSONboolean>(false);
                break;
            case 'n':
                if (Match("null")) return Make<TlkJSONnull>();
                break;
            case '"':
                return ReadStringValue();
            case '[':
                return ReadList();
            case '{':
                return ReadObject();
            default:
                if (*p_ == '-' || *p_ == '+' || IsDecimalDigit(*p_)) return ReadNumber();
                break;
        }
        throw NoValue{};
    }

    TlkJSONbase* ReadNumber() {
        const char* start = p_;
        const char* q = p_;
        if (*q == '+' || *q == '-') ++q;
        const char* digits = q;
        while (q < end_ && IsDecimalDigit(*q)) ++q;
        if (q == digits) throw NoValue{};
        bool simple = true;
        const char* frac = nullptr;
        if (q < end_ && *q == '.') {
            frac = ++q;
            while (q < end_ && IsDecimalDigit(*q)) ++q;
            if (q == frac) throw NoValue{};
            simple = false;
        }
        const char* frac_end = q;
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < end_ && (*q == '+' || *q == '-')) ++q;
            const char* exp = q;
            while (q < end_ && IsDecimalDigit(*q)) ++q;
            if (q == exp) throw NoValue{};
            simple = false;
        }
        p_ = q;
        bool negative = *start == '-';
        // Plain integers of up to 15 digits are exact in a double: no float parsing needed.
        if (simple && q - digits <= 15) {
            int64_t v = 0;
            for (const char* d = digits; d < q; ++d) v = v * 10 + (*d - '0');
            return Make<TlkJSONnumber>(negative ? -static_cast<double>(v) : static_cast<double>(v));
        }
        // A decimal of up to 15 digits with no exponent: its digits and the power of ten are both
        // exact doubles, and one correctly rounded division gives the nearest double.
        if (frac != nullptr && frac_end == q && (frac - 1 - digits) + (q - frac) <= 15) {
            static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            int64_t m = 0;
            for (const char* d = digits; d < frac - 1; ++d) m = m * 10 + (*d - '0');
            for (const char* d = frac; d < q; ++d) m = m * 10 + (*d - '0');
            double v = static_cast<double>(m) / kPow10[q - frac];
            return Make<TlkJSONnumber>(negative ? -v : v);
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
        return Make<TlkJSONnumber>(negative ? -v : v);
    }

    // Finds the closing quote of a string that starts at p_; the body lies between.
    std::string_view ScanString() {
        escaped_ = false;
        const char* body = p_ + 1;
        const char* q = body;
        while (true) {
#ifdef __SSE2__
            // Sixteen bytes at a time up to the first quote or backslash.
            while (end_ - q >= 16) {
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                int stops = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
                if (stops != 0) {
                    q += __builtin_ctz(static_cast<unsigned>(stops));
                    break;
                }
                q += 16;
            }
#endif
            while (q < end_ && *q != '"' && *q != '\\') ++q;
            if (q >= end_) throw NoValue{};
            if (*q == '"') break;
            escaped_ = true;
            q += 2;  // the escaped character never closes the string
        }
        p_ = q + 1;
        return std::string_view(body, static_cast<size_t>(q - body));
    }

    // The body with its escapes resolved into a value's text: in the arena inside a container,
    // owned by the value when it is the whole tree.
    void SetText(TlkJSONbase* value, const char16_t*& text, std::string_view body) {
        if (body.empty()) return;
        // Up to one unit per byte; the whole tree's text is made once more as its own copy.
        Charge(body.size() * sizeof(char16_t) * (depth_ == 0 ? 2 : 1));
        if (depth_ == 0) {
            std::u16string units(body.size(), u'\0');
            units.resize(Unescape(body, units.data()));
            value->AssignText(text, units);
            return;
        }
        char16_t* units = arena_->AllocateArray<char16_t>(body.size());
        size_t count = escaped_ ? Unescape(body, units) : Utf8ToWideBuffer(body, units);
        arena_->Shrink(units, body.size() * sizeof(char16_t), count * sizeof(char16_t));
        value->ViewText(text, units, count);
    }

    TlkJSONbase* ReadStringValue() {
        std::string_view body = ScanString();
        // Each value waits on the stack while its text is made, so a failure destroys it.
        if (!HasDateTimeShape(body)) {
            Room();
            auto value = Make<TlkJSONstring>();
            stack_.push_back(value);
            SetText(value, value->value_, body);
            stack_.pop_back();
            return value;
        }
        Room();
        auto value = Make<TlkJsonDateTime>(ParseIsoDateTime(body));
        stack_.push_back(value);
        if (!DateTimeRoundTrips(body, value->Value())) SetText(value, value->original_text_, body);
        stack_.pop_back();
        return value;
    }

    void Enter() {
        if (++depth_ > kJsonMaxDepth)
            throw ReadError{"EJSONParseError", std::string("przekroczona maksymalna głębokość zagnieżdżenia ("_w) +
                                                   std::to_string(kJsonMaxDepth) + ")"};
    }

    // After an element: blanks, at most one comma, blanks.
    void SkipSeparator() {
        SkipBlanks();
        if (p_ < end_ && *p_ == ',') {
            ++p_;
            SkipBlanks();
        }
    }

    // Hands the elements above base over to the container; the root also takes the arena.
    void Fill(TlkJSONcustomlist* container, size_t base) {
        size_t count = stack_.size() - base;
        if (count > static_cast<size_t>(std::numeric_limits<int>::max() / 2))
            throw ReadError{"EJSONParseError", "too many elements"};
        if (count > 0) {
            Charge(count * sizeof(TlkJSONbase*));
            container->items_ = arena_->AllocateArray<TlkJSONbase*>(count);
            std::memcpy(container->items_, stack_.data() + base, count * sizeof(TlkJSONbase*));
            container->count_ = container->capacity_ = static_cast<uint32_t>(count);
        }
        stack_.resize(base);
    }

    TlkJSONbase* ReadList() {
        Room();
        auto list = Make<TlkJSONlist>();
        stack_.push_back(list);
        size_t base = stack_.size();
        Enter();
        ++p_;
        SkipBlanks();
        while (true) {
            if (p_ >= end_) throw NoValue{};
            if (*p_ == ']') break;
            Room();
            stack_.push_back(nullptr);
            stack_.back() = ReadValue();
            SkipSeparator();
        }
        ++p_;
        Fill(list, base);
        Leave(list);
        return list;
    }

    TlkJSONbase* ReadObject() {
        Room();
        auto object = Make<TlkJSONobject>(true);
        stack_.push_back(object);
        size_t base = stack_.size();
        Enter();
        ++p_;
        SkipBlanks();
        while (true) {
            if (p_ >= end_) throw NoValue{};
            if (*p_ == '}') break;
            if (*p_ != '"') throw NoValue{};
            Room();
            auto member = Make<TlkJSONobjectmethod>();
            stack_.push_back(member);
            SetText(member, member->name_, ScanString());
            SkipBlanks();
            if (p_ >= end_ || *p_ != ':') throw NoValue{};
            ++p_;
            SkipBlanks();
            member->value_ = ReadValue();
            SkipSeparator();
        }
        ++p_;
        Fill(object, base);
        if (object->Count() > TlkJSONobject::kIndexMinCount) {
            size_t nodes = static_cast<size_t>(object->Count()) + 1;
            Charge(nodes * sizeof(TlkJSONobject::Node));
            object->index_.UseStorage(arena_->AllocateArray<TlkJSONobject::Node>(nodes), nodes);
            object->BuildIndex();
        }
        Leave(object);
        return object;
    }

    // Takes a finished container off the stack; the outermost one owns the arena from now on.
    void Leave(TlkJSONcustomlist* container) {
        stack_.pop_back();
        if (--depth_ == 0) container->arena_ = std::move(arena_);
    }

    const char* p_;
    const char* end_;
    size_t memory_limit_;  // 0: none
    int depth_ = 0;
    bool escaped_ = false;  // the string ScanString found holds a backslash
    std::unique_ptr<JsonArena> arena_;
    std::vector<TlkJSONbase*> stack_;  // owned until handed to their container
};

namespace {

bool IsUtf8CodePage(int code_page) { return code_page == 65001 || code_page == -1; }

// A file has no declared code page: a byte-order mark or text that is valid UTF-8 reads as
// UTF-8, anything else as Windows-1250 (what the CRM's Windows clients write without a mark).
int ChooseFileCodePage(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF" || IsValidUtf8(text)) return kCodePageUtf8;
    return kCodePageWin1250;
}

}  // namespace

namespace {

std::unique_ptr<TlkJSONbase> ParseWithLimit(std::string_view text, int code_page, AnsiString& error,
                                            size_t memory_limit) {
    error.clear();
    if (text.empty()) {
        error = "pusty tekst wejściowy."_w;
        return nullptr;
    }
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    Utf8String converted;
    std::string_view utf8;
    if (IsUtf8CodePage(code_page)) {
        utf8 = text;
        if (utf8.size() >= 3 && utf8.substr(0, 3) == kBom) utf8.remove_prefix(3);
    } else {
        WideString wide;
        if (!DecodeCodePage(text, code_page, wide)) {
            error = AnsiString("nieobsługiwana strona kodowa "_w) + std::to_string(code_page) + ".";
            return nullptr;
        }
        converted = WideToUtf8(wide);
        utf8 = converted;
    }
    int start = 1;
    if (utf8.size() >= 3 && utf8.substr(0, 3) == kBom) {
        utf8.remove_prefix(3);
        start = 4;
    }
    try {
        JsonReader reader(utf8.data(), utf8.data() + utf8.size(), memory_limit);
        return reader.Read();
    } catch (const NoValue&) {
        // error-policy: text without a value is answered with the parser's own text
        error = AnsiString("niepoprawna składnia JSON (nie rozpoznano wartości od pozycji "_w) + std::to_string(start) +
                ").";
    } catch (const ReadError& e) {
        error = AnsiString("wyjątek "_w) + e.type_name + " podczas parsowania: " + e.message;
    } catch (const std::bad_alloc&) {
        error = AnsiString("wyjątek "_w) + "EOutOfMemory" + " podczas parsowania: " + "Out of memory";
    } catch (...) {
        // error-policy: the parser's own text for a failure of any other kind
        error = "nieznany wyjątek podczas parsowania JSON."_w;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJson(std::string_view text, int code_page, AnsiString& error) {
    return ParseWithLimit(text, code_page, error, 0);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonUtf8(std::string_view text) {
    AnsiString error;
    return ParseJson(text, 65001, error);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonUtf8(std::string_view text, AnsiString& error) {
    return ParseJson(text, 65001, error);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonUtf8(std::string_view text, AnsiString& error, size_t memory_limit) {
    return ParseWithLimit(text, 65001, error, memory_limit);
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
        LogSwallowed("TlkJSON.ParseJsonStream");
        return nullptr;  // a read error (a folder, a vanished file) gives no tree
    }
    if (stream->bad()) return nullptr;
    if (code_page == -1) code_page = ChooseFileCodePage(text);
    return ParseJsonCodePage(text, code_page);
}

std::unique_ptr<TlkJSONbase> TlkJSON::ParseJsonFile(const std::string& file_name, int code_page) {
    std::string text;
    if (!ReadFileChecked(file_name, text)) return nullptr;
    if (code_page == -1) code_page = ChooseFileCodePage(text);
    return ParseJsonCodePage(text, code_page);
}

// ---- writer ----

namespace {

// The output is written through a raw pointer into a staging area: each piece reserves its worst
// case once and then stores bytes without further checks. Full stagings are appended to the
// text, whose capacity is reserved up front from an estimate of its size, so that the text's
// pages are written once, in order: a large document pays neither growth copies nor zeroed
// pages, which in a fresh process are page faults.
class JsonWriter {
public:
    explicit JsonWriter(size_t expected_size) { out_.reserve(expected_size); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    std::string Finish() {
        Flush();
        return std::move(out_);
    }

    void Compact(const TlkJSONbase* v, int depth = 0);
    void Formatted(const TlkJSONbase* v, int level, int depth = 0);

private:
    void Reserve(size_t bytes) {
        if (static_cast<size_t>(end_ - p_) < bytes) MakeRoom(bytes);
    }
    [[gnu::noinline]] void MakeRoom(size_t bytes) {
        Flush();
        if (bytes <= kStagingBytes) return;
        // A piece larger than the staging area (a long text) gets room of its own.
        if (large_.size() < bytes) large_.resize(bytes);
        base_ = p_ = large_.data();
        end_ = base_ + large_.size();
    }
    void Flush() {
        out_.append(base_, static_cast<size_t>(p_ - base_));
        base_ = p_ = staging_;
        end_ = staging_ + kStagingBytes;
    }
    void Put(char c) {
        Reserve(1);
        *p_++ = c;
    }
    void Put(std::string_view text) {
        Reserve(text.size());
        std::memcpy(p_, text.data(), text.size());
        p_ += text.size();
    }

    void String(std::u16string_view text);
    void Number(double value);
    bool ShortDecimal(double value);
    void Member(const TlkJSONobjectmethod* m, int depth);

    static constexpr size_t kStagingBytes = 8 * 1024;
    std::string out_;
    char staging_[kStagingBytes];
    std::string large_;
    char* base_ = staging_;  // where the bytes not yet in out_ start: the staging area or large_
    char* p_ = staging_;
    char* end_ = staging_ + kStagingBytes;
    std::string number_;  // scratch for the number format
};

// The depth of the container about to be written, raised; past the reader's bound the tree is
// refused before anything is written.
int Deeper(int depth) {
    if (depth >= kJsonMaxDepth)
        throw EJSONError(std::string("Nie można zapisać wartości JSON: przekroczona maksymalna głębokość "
                                     "zagnieżdżenia ("_w) +
                         std::to_string(kJsonMaxDepth) + ").");
    return depth + 1;
}

// A generous guess of the compact text's size, for its capacity (a guess too low only costs the
// text a regrowth): three bytes per unit of text covers everything but control characters and
// lone surrogates. It walks the tree first, so a tree too deep is refused here.
size_t EstimateSize(const TlkJSONbase* v, int depth = 0);
size_t EstimateMember(const TlkJSONobjectmethod* m, int depth) {
    return 3 + 3 * m->Name().size() + EstimateSize(m->ObjValue(), depth);
}

size_t EstimateSize(const TlkJSONbase* v, int depth) {
    if (v == nullptr) return 0;
    switch (v->SelfType()) {
        case jsNumber:
            return 24;
        case jsString:
            return 2 + 3 * static_cast<const TlkJSONstring*>(v)->Value().size();
        case jsDateTime:
            return 40 + 3 * static_cast<const TlkJsonDateTime*>(v)->OriginalText().size();
        case jsBoolean:
        case jsNull:
            return 5;
        case jsList: {
            const int inner = Deeper(depth);
            size_t size = 2;
            for (const TlkJSONbase* e : static_cast<const TlkJSONlist*>(v)->Items()) size += 1 + EstimateSize(e, inner);
            return size;
        }
        case jsObject: {
            const int inner = Deeper(depth);
            size_t size = 2;
            for (const TlkJSONbase* e : static_cast<const TlkJSONobject*>(v)->Items())
                size += 1 + EstimateMember(static_cast<const TlkJSONobjectmethod*>(e), inner);
            return size;
        }
        case jsBase:
            if (auto m = dynamic_cast<const TlkJSONobjectmethod*>(v)) return EstimateMember(m, depth);
            return 0;
    }
    return 0;
}

void JsonWriter::String(std::u16string_view text) {
    // Six bytes per unit is the worst case (\u00XX, or a lone surrogate's escape).
    Reserve(text.size() * 6 + 2);
    char* o = p_;
    *o++ = '"';
    o = PutJsonEscaped16<kJsonWriterEscapeRules>(o, text.data(), text.data() + text.size());
    *o++ = '"';
    p_ = o;
}

void JsonWriter::Number(double value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        Reserve(24);
        p_ = std::to_chars(p_, end_, static_cast<int64_t>(value)).ptr;
        return;
    }
    if (ShortDecimal(value)) return;
    number_.clear();
    if (std::fabs(value) >= 1.797693134862315e308 && std::isfinite(value)) {
        // Near the top of the double range 15 digits round past the largest double, which would
        // not read back: there the shortest exact form is written instead.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
        size_t e = text.find('e');
        number_.append(text.substr(0, e));
        number_ += 'E';
        number_.append(text.substr(e + (text[e + 1] == '+' ? 2 : 1)));
    } else {
        AppendFloatGeneral(number_, value, '.');
    }
    Put(number_);
}

// A value that reads back from at most four decimals and fifteen digits: those digits are the
// shortest form, so the general format gives them in fixed notation. Writing them here spares
// the float formatting for most values documents carry (prices, scores).
bool JsonWriter::ShortDecimal(double value) {
    static constexpr double kScale[] = {1e1, 1e2, 1e3, 1e4};
    for (int k = 0; k < 4; ++k) {
        double scaled = std::nearbyint(value * kScale[k]);
        if (!(std::fabs(scaled) < 1e15) || scaled / kScale[k] != value) continue;
        char digits[24];
        auto whole = static_cast<int64_t>(std::fabs(scaled));
        char* end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        auto count = static_cast<int>(end - digits);
        int fraction = k + 1;
        Reserve(static_cast<size_t>(count) + 8);
        char* o = p_;
        if (value < 0) *o++ = '-';
        if (count <= fraction) {
            *o++ = '0';
            *o++ = '.';
            for (int z = count; z < fraction; ++z) *o++ = '0';
            std::memcpy(o, digits, static_cast<size_t>(count));
            o += count;
        } else {
            std::memcpy(o, digits, static_cast<size_t>(count - fraction));
            o += count - fraction;
            *o++ = '.';
            std::memcpy(o, digits + count - fraction, static_cast<size_t>(fraction));
            o += fraction;
        }
        p_ = o;
        return true;
    }
    return false;
}

void JsonWriter::Member(const TlkJSONobjectmethod* m, int depth) {
    String(m->Name());
    Put(':');
    Compact(m->ObjValue(), depth);
}

void JsonWriter::Compact(const TlkJSONbase* v, int depth) {
    if (v == nullptr) return;
    switch (v->SelfType()) {
        case jsNumber:
            Number(static_cast<const TlkJSONnumber*>(v)->Value());
            return;
        case jsString:
            String(static_cast<const TlkJSONstring*>(v)->Value());
            return;
        case jsDateTime: {
            auto dt = static_cast<const TlkJsonDateTime*>(v);
            if (!dt->OriginalText().empty()) {
                String(dt->OriginalText());
            } else {
                Put('"');
                Put(FormatIsoDateTime(dt->Value()));
                Put('"');
            }
            return;
        }
        case jsBoolean:
            Put(static_cast<const TlkJSONboolean*>(v)->Value() ? std::string_view("true") : std::string_view("false"));
            return;
        case jsNull:
            Put("null");
            return;
        case jsList: {
            const int inner = Deeper(depth);
            Put('[');
            bool first = true;
            for (const TlkJSONbase* e : static_cast<const TlkJSONlist*>(v)->Items()) {
                if (!first) Put(',');
                first = false;
                Compact(e, inner);
            }
            Put(']');
            return;
        }
        case jsObject: {
            const int inner = Deeper(depth);
            Put('{');
            bool first = true;
            for (const TlkJSONbase* m : static_cast<const TlkJSONobject*>(v)->Items()) {
                if (!first) Put(',');
                first = false;
                Member(static_cast<const TlkJSONobjectmethod*>(m), inner);
            }
            Put('}');
            return;
        }
        case jsBase:
            if (auto m = dynamic_cast<const TlkJSONobjectmethod*>(v)) Member(m, depth);
            return;
    }
}

void JsonWriter::Formatted(const TlkJSONbase* v, int level, int depth) {
    if (v == nullptr) return;
    ++level;
    JsonValueKind kind = v->SelfType();
    auto tabs = [this](int count) {
        size_t n = static_cast<size_t>(std::max(count, 0));
        Reserve(n);
        std::memset(p_, '\t', n);
        p_ += n;
    };
    if (kind == jsList || kind == jsObject) {
        const int inner = Deeper(depth);
        auto items = static_cast<const TlkJSONcustomlist*>(v)->Items();
        const char open = kind == jsList ? '[' : '{', close = kind == jsList ? ']' : '}';
        Put(open);
        if (!items.empty()) {
            Put("\r\n");
            bool first = true;
            for (const TlkJSONbase* e : items) {
                if (!first) Put(",\r\n");
                first = false;
                tabs(level);
                Formatted(e, level, inner);
            }
            Put("\r\n");
            tabs(level - 1);
        }
        Put(close);
        return;
    }
    if (kind == jsBase) {
        if (auto m = dynamic_cast<const TlkJSONobjectmethod*>(v)) {
            String(m->Name());
            Put(':');
            // The member's value goes one level deeper than the member's own line.
            Formatted(m->ObjValue(), level - 1, depth);
        }
        return;
    }
    Compact(v, depth);
}

}  // namespace

Utf8String TlkJSON::AsString(const TlkJSONbase* value) {
    JsonWriter writer(EstimateSize(value));
    writer.Compact(value);
    return writer.Finish();
}

std::string TlkJSON::AsStringCodePage(const TlkJSONbase* value, int code_page) {
    Utf8String utf8 = AsString(value);
    if (IsUtf8CodePage(code_page)) return utf8;
    std::string out;
    if (!EncodeCodePage(Utf8ToWide(utf8), code_page, Unmappable::kReplace, out)) return utf8;
    return out;
}

Utf8String TlkJSON::AsFormattedString(const TlkJSONbase* value, int level) {
    JsonWriter writer(EstimateSize(value));
    writer.Formatted(value, level);
    return writer.Finish();
}

AnsiString TlkJSON::AsStringAnsi(const TlkJSONbase* value) { return Utf8ToWin1250(AsString(value)); }
AnsiString TlkJSON::AsFormattedStringAnsi(const TlkJSONbase* value) {
    return Utf8ToWin1250(AsFormattedString(value, 0));
}

}  // namespace orvix
