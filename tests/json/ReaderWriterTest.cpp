#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>

#include "tests/json/JsonTestUtil.h"

namespace orvix {
namespace {

using test::RoundTrip;

const std::string kNoValueAt1 = "ERR: niepoprawna składnia JSON (nie rozpoznano wartości od pozycji 1).";

TEST(JsonReader, Grammar) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;  // compact output, or "ERR: " and the error text
    };
    const Case cases[] = {
        {"missing commas, trailing comma", "[1 2,]", "[1,2]"},
        {"object members without comma", R"({"a":1 "b":2,})", R"({"a":1,"b":2})"},
        {"text after the value", "{} and more words", "{}"},
        {"blanks before number", "   \t 42", "42"},
        {"lone string", R"("hi")", R"("hi")"},
        {"leading plus and zeros", "[+1, 007, -0.50]", "[1,7,-0.5]"},
        {"true without delimiter", "truex", "true"},
        {"NUL is a blank", std::string("[\0 1]", 5), "[1]"},
        {"raw control character kept", "\"a\tb\"", R"("a\tb")"},
        {"upper-case TRUE", "TRUE", kNoValueAt1},
        {"comma first", "[,1]", kNoValueAt1},
        {"two commas", "[1,,2]", kNoValueAt1},
        {"missing bracket", "[1,2", kNoValueAt1},
        {"inner failure fails all", R"({"a":[1,{"b":}]})", kNoValueAt1},
        {"five dot", "5.", kNoValueAt1},
        {"dot five", ".5", kNoValueAt1},
        {"minus", "-", kNoValueAt1},
        {"empty", "", "ERR: pusty tekst wejściowy."},
        {"unknown escape dropped", R"("a\qb")", R"("ab")"},
        {"escape u0041", R"("\u0041")", R"("A")"},
        {"apostrophe escape", R"("\'")", R"("'")"},
        {"bad hex", R"("\u00zz")",
         "ERR: wyjątek EConvertError podczas parsowania: '$00zz' is not a valid integer value"},
        {"number out of range", "1e400",
         "ERR: wyjątek EConvertError podczas parsowania: '1e400' is not a valid floating point value"},
        {"number below range is zero", "1e-400", "0"},
        {"too deep", std::string(kJsonMaxDepth + 1, '['),
         "ERR: wyjątek EJSONParseError podczas parsowania: przekroczona maksymalna głębokość zagnieżdżenia (512)"},
        {"deepest allowed", std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']'),
         std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']')},
        {"date-time key stays a name", R"({"2024-05-01T10:00:00":1})", R"({"2024-05-01T10:00:00":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, RoundTrip(c.text));
    }
}

TEST(JsonReader, DateTimeKind) {
    struct Case {
        const char* body;
        JsonValueKind kind;
        const char* written;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00", jsDateTime, "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00Z", jsDateTime, "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00.250Z", jsDateTime, "2024-05-01T10:00:00.250Z"},
        {"2024-05-01", jsString, "2024-05-01"},
        // Recognised as date-times, but the ISO form would lose something: the text is kept.
        {"2024-05-01T10:30:15.250+02:00", jsDateTime, "2024-05-01T10:30:15.250+02:00"},
        {"2024-05-01T10:00:00.123456Z", jsDateTime, "2024-05-01T10:00:00.123456Z"},
        {"2024-05-01T10:00:00 tail", jsDateTime, "2024-05-01T10:00:00 tail"},
        {"2024-02-30T10:00:00", jsDateTime, "2024-02-30T10:00:00"},
        {"2024-05-01t10:00:00.000Z", jsDateTime, "2024-05-01t10:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto v = TlkJSON::ParseJsonUtf8(std::string("\"") + c.body + "\"");
        ASSERT_TRUE(v);
        EXPECT_EQ(c.kind, v->SelfType());
        EXPECT_EQ(std::string("\"") + c.written + "\"", TlkJSON::AsString(v.get()));
    }
    auto offset = TlkJSON::ParseJsonUtf8(R"(["2024-05-01T10:30:15.250+02:00"])");
    auto* list = static_cast<TlkJSONlist*>(offset.get());
    EXPECT_EQ("2024-05-01T10:30:15.250Z", FormatIsoDateTime(list->GetDateTime(0)));
}

TEST(JsonWriter, EscapingAndNumbers) {
    struct Case {
        const char* name;
        std::unique_ptr<TlkJSONbase> value;
        const char* written;
    };
    Case cases[] = {
        {"slash", NewString(u"a/b"), R"("a\/b")"},
        {"tab", NewString(u"\t"), R"("\t")"},
        {"byte 1 and 31", NewString(std::u16string(u"\x01\x1F")), R"("\u0001\u001F")"},
        {"quote backslash", NewString(u"\"\\"), R"("\"\\")"},
        {"polish letter unescaped", NewString(u"ą"), "\"ą\""},
        {"lone surrogate kept as escape", NewString(std::u16string(1, char16_t(0xD800))), R"("\uD800")"},
        {"pair as UTF-8", NewString(u"😀"), "\"😀\""},
        // Runs of eight units and more go through the wide path: every kind of unit inside one.
        {"long plain run", NewString(u"abcdefghijklmnop"), "\"abcdefghijklmnop\""},
        {"unit above 0x7FFF in a run", NewString(u"\u8001abcdefgh\u8000\u801F\uFFFFxyz"),
         "\"\u8001abcdefgh\u8000\u801F\uFFFFxyz\""},
        {"escapes in a run", NewString(u"abcdefg\"hijklmn/opqrstu\\v\x1F\x7F"),
         R"("abcdefg\"hijklmn\/opqrstu\\v\u001F")"},
        {"0.1", NewNumber(0.1), "0.1"},
        {"1e20", NewNumber(1e20), "1E20"},
        {"100", NewNumber(100), "100"},
        {"0.0001", NewNumber(0.0001), "0.0001"},
        {"-0.00001", NewNumber(-0.00001), "-1E-5"},
        {"1e15", NewNumber(1e15), "1E15"},
        {"15 digits", NewNumber(123456789012345.0), "123456789012345"},
        {"rounded to 15 digits", NewNumber(0.1 + 0.2), "0.3"},
        {"largest double stays finite", NewNumber(1.7976931348623157e308), "1.7976931348623157E308"},
        {"date-time", NewDateTime(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0)), "\"2024-05-01T10:00:00.000Z\""},
        {"nil", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, TlkJSON::AsString(c.value.get()));
    }
}

// The writer copies plain units eight and four at a time: a unit that needs more, at every
// position of texts of every length around those widths, must come out the same.
TEST(JsonWriter, SpecialUnitAtEveryPosition) {
    struct Special {
        const char* name;
        std::u16string unit;
        std::string written;
    };
    const Special specials[] = {
        {"quote", u"\"", "\\\""}, {"control", u"\x01", "\\u0001"},
        {"two bytes", u"é", "é"}, {"three bytes", u"€", "€"},
        {"pair", u"😀", "😀"},      {"lone surrogate", u"\xDC00", "\\uDC00"},
    };
    for (const auto& special : specials) {
        for (size_t length = 0; length <= 20; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                SCOPED_TRACE(std::string(special.name) + " at " + std::to_string(at) + " of " + std::to_string(length));
                std::u16string text(at, u'a');
                text += special.unit + std::u16string(length - at, u'b');
                std::string expected =
                    "\"" + std::string(at, 'a') + special.written + std::string(length - at, 'b') + "\"";
                auto value = NewString(text);
                ASSERT_EQ(expected, TlkJSON::AsString(value.get()));
            }
        }
    }
}

// Decimals of up to fifteen digits take their own path in the reader; it must give the nearest
// double, as the general conversion does.
TEST(JsonReader, ShortDecimalsReadExactly) {
    std::mt19937_64 random(20240502);
    for (int i = 0; i < 100000; ++i) {
        int whole_digits = static_cast<int>(random() % 15) + 1;
        int fraction_digits = static_cast<int>(random() % static_cast<uint64_t>(16 - whole_digits)) + 1;
        if (whole_digits + fraction_digits > 15) fraction_digits = 15 - whole_digits;
        if (fraction_digits == 0) continue;
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < whole_digits; ++d) text += static_cast<char>('0' + random() % 10);
        text += '.';
        for (int d = 0; d < fraction_digits; ++d) text += static_cast<char>('0' + random() % 10);
        SCOPED_TRACE(text);
        auto list = TlkJSON::ParseJsonUtf8("[" + text + "]");
        ASSERT_NE(nullptr, list);
        auto number = dynamic_cast<TlkJSONnumber*>(list->Child(0));
        ASSERT_NE(nullptr, number);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), number->Value());
    }
}

// Short decimals take their own path in the writer; it must give the general format's text.
TEST(JsonWriter, ShortDecimalsMatchGeneralFormat) {
    std::mt19937_64 random(20240501);
    const double kScales[] = {1, 10, 100, 1000, 10000, 100000, 1e7, 1e12};
    const double kEdges[] = {0.0001,
                             0.00015,
                             0.001,
                             0.05,
                             0.5,
                             0.9999,
                             99999999999.9999,
                             999999999999999.9,
                             -0.0001,
                             -12.5,
                             0.30000000000000004,
                             1e-5,
                             123456789012.345,
                             1.5e14};
    auto check = [](double value) {
        std::string general;
        AppendFloatGeneral(general, value, '.');
        auto number = NewNumber(value);
        ASSERT_EQ(general, TlkJSON::AsString(number.get())) << value;
    };
    for (double edge : kEdges) check(edge);
    for (int i = 0; i < 200000; ++i) {
        double scale = kScales[random() % std::size(kScales)];
        auto mantissa = static_cast<int64_t>(random() % 100000000000000ULL) - 50000000000000LL;
        check(static_cast<double>(mantissa % static_cast<int64_t>(scale * 1000 + 7)) / scale);
        check(static_cast<double>(mantissa) / scale);
    }
}

TEST(JsonWriter, FormattedLayout) {
    auto v = TlkJSON::ParseJsonUtf8(R"({"a":1,"b":[1,2],"c":{},"d":[]})");
    EXPECT_EQ("{\r\n\t\"a\":1,\r\n\t\"b\":[\r\n\t\t1,\r\n\t\t2\r\n\t],\r\n\t\"c\":{},\r\n\t\"d\":[]\r\n}",
              TlkJSON::AsFormattedString(v.get(), 0));
    auto nested = TlkJSON::ParseJsonUtf8(R"([{"x":[true]}])");
    EXPECT_EQ("[\r\n\t{\r\n\t\t\"x\":[\r\n\t\t\ttrue\r\n\t\t]\r\n\t}\r\n]", TlkJSON::AsFormattedString(nested.get()));
    // The readable form reads back to the same value.
    EXPECT_EQ(TlkJSON::AsString(v.get()), RoundTrip(TlkJSON::AsFormattedString(v.get())));
}

// A tree built in code nests as deep as its builder went: the writers write what the reader reads
// back and refuse anything deeper, and such a tree is destroyed on a small stack.
TEST(JsonWriter, ATreeDeeperThanTheReaderReadsIsRefusedAndFreed) {
    // Lists and objects in turn, `depth` containers deep.
    auto nested = [](int depth) {
        std::unique_ptr<TlkJSONbase> inner;
        for (int level = depth; level > 0; --level) {
            if (level % 2 == 0) {
                auto list = TlkJSONlist::NewList();
                if (inner) list->AddObject(std::move(inner));
                inner = std::move(list);
            } else {
                auto object = TlkJSONobject::NewObject();
                if (inner) object->AddObject(u"a", std::move(inner));
                inner = std::move(object);
            }
        }
        return inner;
    };
    const std::string too_deep = "Nie można zapisać wartości JSON: przekroczona maksymalna głębokość zagnieżdżenia (" +
                                 std::to_string(kJsonMaxDepth) + ").";
    struct Writer {
        const char* name;
        std::function<std::string(const TlkJSONbase*)> write;
    };
    const Writer kWriters[] = {
        {"AsString", [](const TlkJSONbase* v) { return TlkJSON::AsString(v); }},
        {"AsFormattedString", [](const TlkJSONbase* v) { return TlkJSON::AsFormattedString(v); }},
        {"AsStringCodePage", [](const TlkJSONbase* v) { return TlkJSON::AsStringCodePage(v, 1250); }},
        {"AsStringAnsi", [](const TlkJSONbase* v) { return TlkJSON::AsStringAnsi(v); }},
        {"AsFormattedStringAnsi", [](const TlkJSONbase* v) { return TlkJSON::AsFormattedStringAnsi(v); }},
    };
    const auto deepest = nested(kJsonMaxDepth);
    const auto deeper = nested(kJsonMaxDepth + 1);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string text = w.write(deepest.get());
        EXPECT_EQ(RoundTrip(TlkJSON::AsString(deepest.get())), RoundTrip(text));
        try {
            w.write(deeper.get());
            ADD_FAILURE() << "written";
        } catch (const EJSONError& e) {
            EXPECT_EQ(too_deep, Win1250ToUtf8(e.Message()));
            EXPECT_STREQ("EJSONError", e.ClassName());
        }
    }
    // A million levels, destroyed with the pointer that owns them; deleted from a tree the reader
    // built (whose own values live in its arena); destroyed with such a tree.
    auto million = nested(1000000);
    EXPECT_THROW(TlkJSON::AsString(million.get()), EJSONError);
    million.reset();
    auto parsed = TlkJSON::ParseJsonUtf8(R"({"x":[1,{"y":2}]})");
    auto* object = static_cast<TlkJSONobject*>(parsed.get());
    object->AddObject(u"deep", nested(1000000));
    object->Delete(1);
    EXPECT_EQ(R"({"x":[1,{"y":2}]})", TlkJSON::AsString(parsed.get()));
    static_cast<TlkJSONlist*>(object->GetList("x"))->AddObject(nested(1000000));
    parsed.reset();
}

TEST(JsonReader, CodePages) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        int code_page;
        std::string written;
    };
    const Case cases[] = {
        {"utf-8 with bom", bom + R"(["ą"])", 65001, "[\"ą\"]"},
        {"-1 is utf-8", bom + R"(["ą"])", -1, "[\"ą\"]"},
        {"bom read as 1250 is no value", bom + "[1]", 1250, kNoValueAt1},
        {"1250 text", std::string(R"(["zażółć"])"_w), 1250, R"(["zażółć"])"},
        {"iso-8859-2", "[\"\xB1\xB6\"]", 28592, R"(["ąś"])"},
        {"cp852", "[\"\xA5\"]", 852, R"(["ą"])"},
        {"utf-16 with bom starts at 4", std::string("\xFF\xFE\x5B\x00\x5D\x00", 6), 1200, "[]"},
        {"utf-16 bom then nothing", std::string("\xFF\xFEx\x00", 4), 1200,
         "ERR: niepoprawna składnia JSON (nie rozpoznano wartości od pozycji 4)."},
        {"unknown code page", "[1]", 424242, "ERR: nieobsługiwana strona kodowa 424242."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString error;
        auto v = TlkJSON::ParseJson(c.text, c.code_page, error);
        EXPECT_EQ(c.written, v ? TlkJSON::AsString(v.get()) : "ERR: " + Win1250ToUtf8(error));
    }
}

TEST(JsonWriter, CodePageOutput) {
    auto v = TlkJSONlist::NewList();
    v->AddString(u"ą日");
    EXPECT_EQ(std::string("[\"\xB9?\"]"), TlkJSON::AsStringCodePage(v.get(), 1250));
    EXPECT_EQ(std::string("[\"\xB1?\"]"), TlkJSON::AsStringCodePage(v.get(), 28592));
    EXPECT_EQ("[\"ą日\"]", TlkJSON::AsStringCodePage(v.get(), 65001));
    EXPECT_EQ(std::string("[\"\xB9?\"]"), TlkJSON::AsStringAnsi(v.get()));
}

TEST(JsonReader, FilesAndStreams) {
    test::TempDir temp("orvix-json");
    const std::filesystem::path& dir = temp.path;
    test::WriteFile(dir / "a.json", "\xEF\xBB\xBF{\"a\":[1]}");
    auto v = TlkJSON::ParseJsonFile((dir / "a.json").string(), 65001);
    ASSERT_TRUE(v);
    EXPECT_EQ(R"({"a":[1]})", TlkJSON::AsString(v.get()));
    EXPECT_EQ(nullptr, TlkJSON::ParseJsonFile((dir / "missing.json").string(), 65001));
    EXPECT_EQ(nullptr, TlkJSON::ParseJsonFile(dir.string(), 65001));  // a folder is no file
    EXPECT_EQ(nullptr, TlkJSON::ParseJsonStream(nullptr, 65001));
}

// Code page -1 reads a file by its content: a byte-order mark or valid UTF-8 as UTF-8, anything
// else as Windows-1250. A text given to the reader directly keeps -1 as UTF-8.
TEST(JsonReader, FileCodePageChosenByContent) {
    test::TempDir temp("orvix-json-cp");
    const std::filesystem::path& dir = temp.path;
    const std::string expected = "{\"n\":\"zażółć\"}";
    struct FileCase {
        const char* name;
        std::string bytes;
    };
    const FileCase kFiles[] = {
        {"utf8.json", "{\"n\":\"zażółć\"}"},
        {"utf8-bom.json", "\xEF\xBB\xBF{\"n\":\"zażółć\"}"},
        {"win1250.json", "{\"n\":\"za\xBF\xF3\xB3\xE6\"}"},
    };
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        test::WriteFile((dir / f.name).string(), f.bytes);
        auto v = TlkJSON::ParseJsonFile((dir / f.name).string(), -1);
        ASSERT_TRUE(v);
        EXPECT_EQ(expected, TlkJSON::AsString(v.get()));
    }
    // The Windows-1250 file named as UTF-8 keeps its bytes' meaning in that code page.
    auto as_utf8 = TlkJSON::ParseJsonFile((dir / "win1250.json").string(), 65001);
    ASSERT_TRUE(as_utf8);
    EXPECT_NE(expected, TlkJSON::AsString(as_utf8.get()));
    auto direct = TlkJSON::ParseJsonCodePage(kFiles[2].bytes, -1);
    ASSERT_TRUE(direct);
    EXPECT_NE(expected, TlkJSON::AsString(direct.get()));
}

// A text's size does not bound what its values take ("[0,0,...]" takes twenty times its size): a
// reader given a memory limit stops at it with an error, whatever the shape, and reads whatever
// fits; without a limit everything reads.
TEST(JsonReader, AMemoryLimitEndsAReadThatWouldTakeMore) {
    constexpr size_t kLimit = size_t{4} << 20;
    auto repeated = [](const std::string& head, const std::string& piece, size_t count, const std::string& tail) {
        std::string text = head;
        for (size_t i = 0; i < count; ++i) text += piece;
        return text + tail;
    };
    std::string members = "{";
    for (int i = 0; i < 100000; ++i) members += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    members += "\"ostatni\":0}";
    struct Case {
        const char* name;
        std::string text;  // about a megabyte
        bool fits;
    };
    const Case kCases[] = {
        {"numbers", repeated("[", "0,", 500000, "0]"), false},
        {"short strings", repeated("[", "\"a\",", 250000, "\"a\"]"), false},
        {"members", members, false},
        {"nested lists", repeated("[", "[[]],", 200000, "[]]"), false},
        {"nulls and booleans", repeated("[", "null,true,", 100000, "false]"), false},
        {"one long string", repeated("{\"tekst\":\"", "x", 1000000, "\"}"), true},
        {"a long string alone", repeated("\"", "ż", 500000, "\""), true},
        {"a long string alone, over", repeated("\"", "x", 1100000, "\""), false},
        {"a few numbers", repeated("[", "1.5,", 1000, "0]"), true},
    };
    const std::string over =
        "wyjątek EJSONParseError podczas parsowania: odczytane wartości zajęłyby więcej "
        "pamięci niż " +
        std::to_string(kLimit) + " bajtów";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AnsiString error;
        auto bounded = TlkJSON::ParseJsonUtf8(c.text, error, kLimit);
        EXPECT_EQ(c.fits, bounded != nullptr);
        EXPECT_EQ(c.fits ? "" : Utf8ToWin1250(over), error);
        auto unbounded = TlkJSON::ParseJsonUtf8(c.text, error, 0);
        ASSERT_TRUE(unbounded) << Win1250ToUtf8(error);
        if (bounded) {
            EXPECT_EQ(TlkJSON::AsString(unbounded.get()), TlkJSON::AsString(bounded.get()));
        }
    }
}

}  // namespace
}  // namespace orvix
