// Every code-page conversion checked against glibc's iconv, byte by byte and character by
// character.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>

#include "platform/rtl/CodePage.h"
#include "service/helpers/TextConversions.h"

using namespace orvix;

namespace {

// iconv's own reading: the converted bytes, or nullopt when iconv refuses the input.
class IconvOracle {
public:
    IconvOracle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvOracle() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    std::optional<std::string> operator()(std::string_view in) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 8 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char* dst = out.data();
        std::size_t dst_left = out.size();
        std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
        if (r != static_cast<std::size_t>(-1)) r = iconv(cd_, nullptr, nullptr, &dst, &dst_left);
        if (r == static_cast<std::size_t>(-1) || src_left != 0) return std::nullopt;
        out.resize(out.size() - dst_left);
        return out;
    }

private:
    iconv_t cd_;
};

std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
    return IconvOracle(to, from)(in);
}

WideString FromUtf16Le(const std::string& bytes) {
    WideString w;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        w.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return w;
}

std::string ToUtf16Le(std::u16string_view w) {
    std::string bytes;
    for (char16_t c : w) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

struct Page {
    int code_page;
    const char* iconv_name;
};

// Every single-byte page the converter knows, with the name glibc gives it.
const Page kSingleBytePages[] = {
    {37, "IBM037"},          {437, "IBM437"},       {500, "IBM500"},        {737, "CP737"},
    {775, "CP775"},          {850, "IBM850"},       {852, "IBM852"},        {855, "IBM855"},
    {857, "IBM857"},         {858, "IBM858"},       {860, "IBM860"},        {861, "IBM861"},
    {862, "IBM862"},         {863, "IBM863"},       {864, "IBM864"},        {865, "IBM865"},
    {866, "IBM866"},         {869, "IBM869"},       {874, "CP874"},         {875, "IBM875"},
    {1026, "IBM1026"},       {1140, "IBM1140"},     {1250, "CP1250"},       {1251, "CP1251"},
    {1252, "CP1252"},        {1253, "CP1253"},      {1254, "CP1254"},       {1255, "CP1255"},
    {1256, "CP1256"},        {1257, "CP1257"},      {1258, "CP1258"},       {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {20127, "ASCII"},      {20273, "IBM273"},      {20866, "KOI8-R"},
    {21866, "KOI8-U"},       {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
};

}  // namespace

TEST(CodePage, EveryByteOfEverySingleBytePageDecodesAsIconvDoes) {
    for (const auto& page : kSingleBytePages) {
        SCOPED_TRACE(page.iconv_name);
        ASSERT_TRUE(IsCodePageSupported(page.code_page));
        std::string all;
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
        WideString ours;
        ASSERT_TRUE(DecodeCodePage(all, page.code_page, ours));
        ASSERT_EQ(ours.size(), 256u);  // a byte without a character never shifts the text
        for (int b = 0; b < 256; ++b) {
            auto theirs = Iconv("UTF-16LE", page.iconv_name, std::string(1, static_cast<char>(b)));
            char16_t want = theirs ? FromUtf16Le(*theirs).at(0) : u'?';
            if (ours[b] != want) ADD_FAILURE() << "byte " << b << ": " << int(ours[b]) << " vs iconv " << int(want);
        }
    }
}

TEST(CodePage, EncodingEveryBmpCharacterMatchesIconv) {
    for (const auto& page : kSingleBytePages) {
        SCOPED_TRACE(page.iconv_name);
        int mismatches = 0;
        IconvOracle encode(page.iconv_name, "UTF-16LE");
        IconvOracle decode("UTF-16LE", page.iconv_name);
        for (char32_t cp = 1; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            char16_t unit = static_cast<char16_t>(cp);
            auto theirs = encode(ToUtf16Le(std::u16string_view(&unit, 1)));
            // glibc also writes a few characters one way only (CP1255/CP1258 decompose them into
            // base and combining mark, IBM1140 maps U+203E onto the macron); a table is exact, so
            // those have no byte here.
            if (theirs && (theirs->size() != 1 || decode(*theirs) != ToUtf16Le(std::u16string_view(&unit, 1))))
                theirs.reset();
            std::string replaced, dropped;
            ASSERT_TRUE(EncodeCodePage(std::u16string_view(&unit, 1), page.code_page, Unmappable::kReplace, replaced));
            ASSERT_TRUE(EncodeCodePage(std::u16string_view(&unit, 1), page.code_page, Unmappable::kDrop, dropped));
            if (replaced != (theirs ? *theirs : "?") || dropped != (theirs ? *theirs : "")) {
                if (++mismatches < 5) ADD_FAILURE() << "U+" << std::hex << unsigned(cp);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(CodePage, Win1250TextHelpersAgreeWithIconv) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string one(1, static_cast<char>(b));
        auto theirs = Iconv("UTF-8", "CP1250", one);
        EXPECT_EQ(AnsiToUtf8Str(one), theirs ? *theirs : "?");
        EXPECT_EQ(Utf8ByteLength(one), AnsiToUtf8Str(one).size());
    }
    IconvOracle to_1250("CP1250", "UTF-8");
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        AppendUtf8CodePoint(utf8, cp);
        auto theirs = to_1250(utf8);
        if (Utf8ToAnsiStr(utf8) != (theirs ? *theirs : "?")) ADD_FAILURE() << "U+" << std::hex << unsigned(cp);
    }
}

TEST(CodePage, MultiByteAndStatefulPagesThroughIconv) {
    const std::u16string text = u"日本語テキスト ąę €";
    struct Case {
        int code_page;
        const char* name;
    };
    const Case kCases[] = {{932, "CP932"},   {54936, "GB18030"}, {50220, "ISO-2022-JP"},
                           {65000, "UTF-7"}, {51949, "EUC-KR"},  {1200, "UTF-16LE"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string ours;
        ASSERT_TRUE(EncodeCodePage(u"日本語 abc", c.code_page, Unmappable::kReplace, ours));
        EXPECT_EQ(ours, Iconv(c.name, "UTF-16LE", ToUtf16Le(u"日本語 abc")).value());
        WideString back;
        ASSERT_TRUE(DecodeCodePage(ours, c.code_page, back));
        EXPECT_EQ(back, u"日本語 abc");
    }
    // Shift-JIS has no Polish letters: each becomes '?' or vanishes.
    std::string sjis;
    ASSERT_TRUE(EncodeCodePage(u"aąb", 932, Unmappable::kReplace, sjis));
    EXPECT_EQ(sjis, "a?b");
    ASSERT_TRUE(EncodeCodePage(u"aąb", 932, Unmappable::kDrop, sjis));
    EXPECT_EQ(sjis, "ab");
    // A broken sequence is one '?' per spoiled byte; the rest still decodes.
    WideString w;
    ASSERT_TRUE(DecodeCodePage("a\x82z\x82\xA0", 932, w));
    EXPECT_EQ(w, u"a?z\u3042");
    ASSERT_TRUE(DecodeCodePage("x\x82", 932, w));
    EXPECT_EQ(w, u"x?");
}

TEST(CodePage, UnknownPageFailsCleanly) {
    WideString w = u"stale";
    std::string s = "stale";
    EXPECT_FALSE(IsCodePageSupported(12345));
    EXPECT_FALSE(DecodeCodePage("abc", 12345, w));
    EXPECT_TRUE(w.empty());
    EXPECT_FALSE(EncodeCodePage(u"abc", 12345, Unmappable::kReplace, s));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(WideToCodePage(u"abc", -1), "");
}

TEST(CodePage, Utf8AndUtf16) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string wide;
    };
    const Case kCases[] = {
        {"ascii", "abc", u"abc"},
        {"polish", "Łódź", u"Łódź"},
        {"emoji pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"overlong", "\xC0\xAF", u"??"},
        {"encoded surrogate", "\xED\xA0\x80", u"???"},
        {"truncated", "a\xE2\x82", u"a??"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"????"},
        {"stray continuation",
         "\x80"
         "a",
         u"?a"},
        // Long ASCII runs are taken in blocks: a non-ASCII byte at each place of a block.
        {"ascii run of 40", std::string(40, 'x'), std::u16string(40, u'x')},
        {"letter after 16", "abcdefghijklmnopą", u"abcdefghijklmnopą"},
        {"letter at 15", "abcdefghijklmnoąpqrstuvwxyz0123456", u"abcdefghijklmnoąpqrstuvwxyz0123456"},
        {"letter at 7 of 8", "abcdefgą12345678", u"abcdefgą12345678"},
        {"broken byte in a run", "abcdefghijkl\xFFmnopqrstuvwxyz", u"abcdefghijkl?mnopqrstuvwxyz"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
    EXPECT_EQ(WideToUtf8(u"Łódź \U0001F600"), "Łódź \xF0\x9F\x98\x80");
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "?x");
    EXPECT_EQ(WideToUtf8(u""), "");
    EXPECT_EQ(WideToWin1250(u"zażółć \U0001F600 日"), std::string("za\xBF\xF3\xB3\xE6 ? ?"));
    char16_t buffer[8];
    EXPECT_EQ(Utf8ToWideBuffer("ąb", buffer), 2u);  // never more units than bytes
    EXPECT_EQ(std::u16string(buffer, 2), u"ąb");
}
