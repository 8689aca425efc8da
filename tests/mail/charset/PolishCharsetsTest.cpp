#include <gtest/gtest.h>

#include "mail/PolishCharsets.h"
#include "platform/rtl/Win1250.h"

using namespace orvix;

TEST(PolishCharsets, Cp1250AndIso88592DifferInSixLetters) {
    std::string ansi("Łódź – Śląsk"_w);
    std::string iso = Cp1250ToIso88592(ansi);
    // Only ź, the en dash, Ś and ą change; Ł and ó are the same bytes.
    EXPECT_EQ(iso,
              "\xA3\xF3"
              "d\xBC - \xA6l\xB1sk");
    EXPECT_EQ(Iso88592ToCp1250(iso), std::string("Łódź - Śląsk"_w));
    std::string all_polish("ĄĆĘŁŃÓŚŹŻąćęłńóśźż"_w);
    EXPECT_EQ(Iso88592ToCp1250(Cp1250ToIso88592(all_polish)), all_polish);
    // Checked against iconv's own ISO-8859-2 table through the generic converter.
    WideString wide;
    ASSERT_TRUE(DecodeCodePage(Cp1250ToIso88592(all_polish), kCodePageIso88592, wide));
    EXPECT_EQ(wide, u"ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
}

TEST(PolishCharsets, CodePageOfCharset) {
    struct Case {
        const char* name;
        int code_page;
    };
    const Case kCases[] = {
        {"iso-8859-2", 28592},
        {"ISO8859-2", 28592},
        {" ' iso-8859-2 ' ", 28592},
        {"\"utf-8\"", 65001},
        {"EUC-JP", 20932},
        {"ISO-2022-JP", 50220},
        {"windows-1250", 1250},
        {"koi8-r", 20866},
        {"IBM037", 37},
        {"utf-7", 65000},
        {"x-iscii-pa", 57011},
        {"", -1},
        {"  ", -1},
        {"x-unknown", -1},
        {"UTF8", 65001},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePageOfCharset(c.name), c.code_page);
    }
}

TEST(PolishCharsets, DetectCharsetKind) {
    struct Case {
        const char* charset;
        const char* transfer;
        int kind;
        int code_page;
    };
    const Case kCases[] = {
        {"utf-8", "8bit", 4, 65001}, {"UTF-8", "quoted-printable", 3, 65001}, {"windows-1250", "", 0, 1250},
        {"", "8bit", 5, -1},         {"ISO-8859-2", "base64", 1, 28592},      {"koi8-r", "", 5, 20866},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.charset);
        int code_page = 0;
        EXPECT_EQ(DetectCharsetKind(c.charset, c.transfer, code_page), c.kind);
        EXPECT_EQ(code_page, c.code_page);
    }
}

TEST(PolishCharsets, ConvertByCharsetKindAndDecodeToUtf8) {
    std::string ansi("Zażółć gęślą jaźń"_w);
    std::string utf8 = "Zażółć gęślą jaźń";
    std::string iso = Cp1250ToIso88592(ansi);
    EXPECT_EQ(ConvertByCharsetKind(iso, 1), ansi);
    EXPECT_EQ(ConvertByCharsetKind(iso, 5), ansi);
    EXPECT_EQ(ConvertByCharsetKind(ansi, 0), ansi);
    EXPECT_EQ(ConvertByCharsetKind(utf8, 4), ansi);
    EXPECT_EQ(ConvertByCharsetKind("Za=C5=BC=C3=B3=C5=82=C4=87 g=C4=99=C5=9Bl=C4=85", 3),
              std::string("Zażółć gęślą"_w));

    EXPECT_EQ(DecodeToUtf8(iso, 1, -1), utf8);
    EXPECT_EQ(DecodeToUtf8(iso, 5, 0), utf8);
    EXPECT_EQ(DecodeToUtf8(utf8, 3, 65001), utf8);
    EXPECT_EQ(DecodeToUtf8(utf8, 4, -1), utf8);
    EXPECT_EQ(DecodeToUtf8(ansi, 0, 1250), utf8);
    EXPECT_EQ(DecodeToUtf8(ansi, 0, -1), ansi);
    EXPECT_EQ(DecodeToUtf8("\xF0\xD2\xC9", 5, 20866), "При");
    // Every byte keeps its place, a byte without a character becomes '?'.
    EXPECT_EQ(DecodeToUtf8("a\x81z", 0, 1250), "a?z");
}

TEST(PolishCharsets, FixUtf8Polish) {
    EXPECT_EQ(FixUtf8Polish("Łódź_i_Kraków", true), std::string("Łódź i Kraków"_w));
    EXPECT_EQ(FixUtf8Polish("a_b", false), "a_b");
    EXPECT_EQ(FixUtf8Polish("Grüße 5 €", false), std::string("Grüße 5 €"_w));
    EXPECT_EQ(FixUtf8Polish("é", false), "é");  // anything else is left alone
}

TEST(PolishCharsets, DecodeQuotedPrintable) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case kCases[] = {
        {"escape and soft break", "a=C4=85b=\r\nc",
         "a\xC4\x85"
         "bc"},
        {"lower-case escapes vanish", "x=c4=a5", "x"},
        {"upper-case escape after a lower-case one", "x=c4=85", "x\x85"},
        {"short tail stops", "ab=4", "ab"},
        {"lone equals at end", "ab=", "ab"},
        {"malformed escape vanishes", "a=G1b", "ab"},
        {"no escapes", "plain text", "plain text"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out);
    }
    EXPECT_EQ(DecodeQuotedPrintablePolish("=C5=81=C3=B3d=C5=BA =\r\n_x=C3=BC"), std::string("Łódź  x"_w) + "\xFC");
}

TEST(PolishCharsets, EncodedWordCharsetKind) {
    struct Case {
        const char* header;
        const char* hint;
        int kind;
        int code_page;
    };
    const Case kCases[] = {
        {"=?windows-1250?Q?a?=", "", 0, -1},
        {"=?iso-8859-2?B?YQ==?=", "", 1, -1},
        {"=?utf-8?b?YQ==?=", "", 4, -1},
        {"=?utf-8?q?a?=", "", 3, -1},
        {"=?koi8-r?Q?a?=", "", 5, -1},
        {"=?koi8-r?Q?a?=", "=?KOI8-R?Q?a?=", 5, 20866},
        {"plain", "=?ISO-8859-1?Q?x?=", 5, 28591},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.header);
        int code_page = 0;
        EXPECT_EQ(EncodedWordCharsetKind(c.header, code_page, c.hint), c.kind);
        EXPECT_EQ(code_page, c.code_page);
    }
}

TEST(PolishCharsets, DecodeEncodedWords) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case kCases[] = {
        {"q word", "=?utf-8?Q?=C5=81=C3=B3d=C5=BA?=",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA"},
        {"q text starting with equals", "=?iso-8859-2?Q?=A3d?=",
         "\xA3"
         "d"},
        {"b word", "=?utf-8?B?xYE=?=", "\xC5\x81"},
        {"b padding-less tail ignored", "=?x?B?YWJjZA?=", "abc"},
        {"b padded tail", "=?x?B?YWJjZA==?=", "abcd"},
        {"b stops at zero byte", "=?x?B?YQBi?=", "a"},
        {"b skips foreign characters", "=?x?B?Y W*Jj?=", "abc"},
        {"underscore is blank in q", "=?x?Q?a_b?=", "a b"},
        {"lower-case q letter", "=?x?q?a=41?=", "aA"},
        {"text around words", "  Re: =?x?Q?a?= end  ", "Re: a end"},
        {"blanks between words are folding", "=?x?Q?a?= \t =?x?Q?b?=", "ab"},
        {"words split across a character", "=?utf-8?Q?=C5?= =?utf-8?Q?=81?=", "\xC5\x81"},
        {"decoded word is not decoded again", "=?x?Q?=3D=3Fy=3FQ=3Fz=3F=3D?=", "=?y?Q?z?="},
        {"uuencoded", "=?x?U?#86)C?=", "abc"},
        {"uuencoded bad character", "=?x?U?#86)c?=", ""},
        {"no end", "=?x?Q?abc", "=?x?Q?abc"},
        {"no charset end", "=?abc", "=?abc"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeEncodedWords(c.in), c.out);
    }
}

TEST(PolishCharsets, DecodeMailHeader) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case kCases[] = {
        {"utf-8 q", "=?UTF-8?Q?=C5=81=C3=B3d=C5=BA?=", std::string("Łódź"_w)},
        {"question mark", "Czy?", "Czy_"},
        {"blank", "  ", ""},
        {"plain iso-8859-2", "\xA1\xB6", std::string("Ąś"_w)},
        {"windows-1250 b", "=?windows-1250?B?o/Nkn w==?=", std::string("Łódź"_w)},
        {"iso-8859-2 q", "=?ISO-8859-2?Q?=A3=F3d=BC?=", std::string("Łódź"_w)},
        {"restored question marks", "=_UTF-8_Q_=C5=81_=", std::string("Ł"_w)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeMailHeader(c.in), c.out);
    }
}

TEST(PolishCharsets, DecodeHeaderText) {
    EXPECT_EQ(DecodeHeaderText("=?windows-1250?Q?=A3=F3d=9F?=", ""), "Łódź");
    EXPECT_EQ(DecodeHeaderText("Łódź"_w, ""), "Łódź");
    EXPECT_EQ(DecodeHeaderText("=?iso-8859-2?Q?=A3=F3d=BC?=", ""), "Łódź");
    EXPECT_EQ(DecodeHeaderText("=?koi8-r?B?8NLJ?=", "=?koi8-r?B?8NLJ?="), "При");
    EXPECT_EQ(DecodeHeaderText("=?x-unknown?Q?ab?=", "=?x-unknown?Q?ab?="), "ab");
    EXPECT_EQ(DecodeHeaderText("", "x"), "");
}

TEST(PolishCharsets, DecodeHeaderWide) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    };
    const Case kCases[] = {
        {"adjacent words lose the blank", "=?UTF-8?B?xYE=?= =?UTF-8?B?w7M=?=", u"Łó"},
        {"unknown charset byte for byte", "a =?x-unknown?Q?b=E9?= c", u"a bé c"},
        {"plain text is Windows-1250", std::string("Łódź "_w) + "=?utf-8?q?x?=", u"Łódź x"},
        {"language suffix", "=?utf-8*pl?Q?=C5=BC?=", u"ż"},
        {"8 encoding", "=?utf-8?8?ab?=", u"ab"},
        {"unknown encoding stays", "=?utf-8?X?ab?=", u"=?utf-8?X?ab?="},
        {"q with bad hex gives blank", "=?utf-8?Q?a=ZZb=4?=", u"a b=4"},
        {"b short group gives nothing", "=?utf-8?B?YWJjZA?=", u"abc"},
        {"word inside a token", "(=?utf-8?Q?=C5=BC?=)", u"(ż)"},
        {"words in one token", "=?utf-8?Q?a?==?utf-8?Q?b?=", u"ab"},
        {"text between words kept", "=?utf-8?Q?a?= x =?utf-8?Q?b?=", u"a x b"},
        {"broken word", "=?utf-8?Q?abc", u"=?utf-8?Q?abc"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeHeaderWide(c.in), c.out);
    }
}

TEST(PolishCharsets, GetHtmlCharset) {
    struct Case {
        const char* name;
        std::string html;
        std::string out;
    };
    const Case kCases[] = {
        {"short meta closed with slash", "<html><head><meta charset=\"utf-8\" /></head>", "utf-8"},
        {"http-equiv", "<META http-equiv='Content-Type' content='text/html; charset=ISO-8859-2'>", "iso-8859-2"},
        {"after 1000 characters", std::string(1000, ' ') + "<meta charset=utf-8>", "default"},
        {"no gt within 30", "<meta charset=\"" + std::string(40, 'x') + "\">", ""},
        {"none", "<p>x</p>", "default"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetHtmlCharset(c.html, "default"), c.out);
    }
}

TEST(PolishCharsets, IsValidEmail) {
    struct Case {
        const char* name;
        std::string address;
        bool valid;
    };
    const Case kCases[] = {
        {"plain", "jan@example.pl", true},
        {"one label", "jan@localhost", false},
        {"period before at", "jan.@example.pl", true},
        {"two periods", "jan..k@example.pl", false},
        {"two periods in domain", "jan@example..pl", false},
        {"quoted with blank", "\"jan kowalski\"@example.pl", true},
        {"quoted with escape", "\"a\\\"b\"@example.pl", true},
        {"polish letter unquoted", std::string("żaba"_w) + "@example.pl", false},
        {"label starting with hyphen", "jan@-example.pl", false},
        {"label starting with digit", "jan@1example.pl", true},
        {"hyphens inside", "jan@ex--ample.pl", true},
        {"ends with hyphen", "jan@example.pl-", false},
        {"period after at", "jan@.example.pl", false},
        {"empty", "", false},
        {"no at", "jan.example.pl", false},
        {"line feed quoted", "\"a\nb\"@example.pl", false},
        {"carriage return quoted", "\"a\rb\"@example.pl", false},
        {"tab quoted", "\"a\tb\"@example.pl", false},
        {"line feed after domain", "jan@example.pl\r\nRCPT TO:<x@y.pl>", false},
        {"blank", "jan kowalski@example.pl", false},
        {"trailing period", "jan@example.pl.", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidEmail(c.address), c.valid);
    }
}

TEST(PolishCharsets, TypeOfDay) {
    EXPECT_EQ(TypeOfDay(EncodeDate(2025, 5, 3)), 3);                    // holiday on a Saturday
    EXPECT_EQ(TypeOfDay(EncodeDate(2025, 6, 14)), 1);                   // ordinary Saturday
    EXPECT_EQ(TypeOfDay(EncodeDate(2025, 6, 15)), 3);                   // Sunday
    EXPECT_EQ(TypeOfDay(EncodeDate(2025, 6, 11)), 0);                   // ordinary Wednesday
    EXPECT_EQ(TypeOfDay(EncodeDateTime(2025, 6, 19, 18, 0, 0, 0)), 3);  // Corpus Christi
}
