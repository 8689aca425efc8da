#include <gtest/gtest.h>

#include <sstream>

#include "platform/process/ProcessRunner.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/DBWorkerUnit.h"

using namespace orvix;

TEST(DBWorkerUnit, PositionsAndTokens) {
    EXPECT_EQ("cba", ReverseString("abc"));
    struct LastPosCase {
        const char* part;
        const char* text;
        int expected;
    };
    const LastPosCase last_pos[] = {
        {"@", "a@b@c", 4}, {"@", "a@b", 2}, {"@", "abc", 0}, {"ab", "abab", 3}, {"abc", "ab", 0}, {"x", "", 0},
    };
    for (const auto& c : last_pos) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, LastPos(c.part, c.text));
    }

    EXPECT_EQ("A", PeekToken("A;B", ";"));
    EXPECT_EQ("AB", PeekToken("AB", ";"));
    AnsiString text = "A::B::C";
    EXPECT_EQ("A", ExtractToken(text, "::"));
    EXPECT_EQ("B::C", text);
    text = "no separator";
    EXPECT_EQ("no separator", ExtractToken(text, ";"));
    EXPECT_EQ("", text);

    struct TokenCase {
        int n;
        const char* text;
        const char* expected;
    };
    const TokenCase tokens[] = {
        {1, "A;B;C", "A"}, {2, "A;B;C", "B"}, {3, "A;B;C", "C"},     {4, "A;B;C", ""},
        {0, "A;B;C", ""},  {-1, "A;B", ""},   {2, " a ; b ;c", "b"}, {2, "A;;C", ""},
    };
    for (const auto& c : tokens) {
        SCOPED_TRACE(std::to_string(c.n) + " " + c.text);
        EXPECT_EQ(c.expected, GetToken(c.n, c.text, ";"));
    }
}

TEST(DBWorkerUnit, TakeChunkKeepsWholeTokensShorterThanTheMaximum) {
    struct Case {
        const char* name;
        const char* text;
        int max;
        std::vector<std::string> chunks;
    };
    const Case cases[] = {
        {"whole text of exactly the maximum", "abcd efghi", 10, {"abcd efghi"}},
        {"several words stop one short of the maximum", "abcd efgh ij klm", 10, {"abcd efgh", "ij klm"}},
        {"join stops before reaching the maximum", "abcd efghi jk", 10, {"abcd", "efghi jk"}},
        {"first token longer than the maximum is cut", "abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},
        {"blank rest ends the chunk", "abc   ", 4, {"abc", "  "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString text = c.text;
        std::vector<std::string> chunks;
        for (int guard = 0; !text.empty() && guard < 20; ++guard) {
            const AnsiString before = text;
            AnsiString chunk = TakeChunk(text, c.max, " ");
            // Joined tokens stay shorter than the maximum; only a whole rest may reach it.
            EXPECT_TRUE(chunk.size() < static_cast<size_t>(c.max) || chunk.find(' ') == std::string::npos ||
                        chunk == before);
            chunks.push_back(chunk);
        }
        EXPECT_EQ(c.chunks, chunks);
    }
}

TEST(DBWorkerUnit, JoiningLists) {
    EXPECT_EQ("a, b", JoinNonEmpty("a", "b", ", "));
    EXPECT_EQ("a", JoinNonEmpty("a", "", ", "));
    EXPECT_EQ("b", JoinNonEmpty("", "b", ", "));
    EXPECT_EQ("", JoinNonEmpty("", "", ", "));

    TStringList list;
    EXPECT_EQ("", JoinListWithCommas(nullptr));
    EXPECT_EQ("", JoinListWithCommas(&list));
    for (const char* item : {"11", "2", "333", "4", "55555"}) list.Add(item);
    EXPECT_EQ("11,2,333,4,55555", JoinListWithCommas(&list));

    struct RangeCase {
        const char* name;
        int limit;
        int mode;
        std::vector<std::string> texts;
    };
    const RangeCase ranges[] = {
        {"mode 0 by count", 2, 0, {"11,2", "333,4", "55555"}},
        {"mode 1 by length", 6, 1, {"11,2", "333,4", "55555"}},
        {"mode 1 length counts the commas", 4, 1, {"11,2", "333", "4", "55555"}},
        {"mode 1 item longer than the limit still advances", 3, 1, {"11", "2", "333", "4", "55555"}},
        {"mode 0 limit below one still advances", 0, 0, {"11", "2", "333", "4", "55555"}},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        AnsiString text;
        int position = 0;
        while (JoinListRange(&list, c.limit, c.mode, text, position) && texts.size() < 10) texts.push_back(text);
        EXPECT_EQ(c.texts, texts);
    }
    // A refused range leaves the text as it was, an unknown mode finds it emptied.
    struct FalseCase {
        const char* name;
        const TStringList* list;
        int mode;
        int position;
        AnsiString text_after;
    };
    const FalseCase refusals[] = {
        {"unknown mode 2", &list, 2, 0, ""},
        {"unknown mode -1", &list, -1, 0, ""},
        {"no list", nullptr, 0, 0, "kept"},
        {"position at the count", &list, 0, 5, "kept"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        AnsiString text = "kept";
        int position = c.position;
        EXPECT_FALSE(JoinListRange(c.list, 2, c.mode, text, position));
        EXPECT_EQ(c.text_after, text);
        EXPECT_EQ(c.position, position);
    }
}

TEST(DBWorkerUnit, SplitIntoChunksBoundsItemsAndLength) {
    TStringList list;
    for (const char* item : {"1", "22", "333", "4444444444", "5"}) list.Add(item);
    struct Case {
        const char* name;
        int max_items;
        int max_length;
        std::vector<std::string> texts;  // each list's items joined by "|"
    };
    const Case cases[] = {
        {"by count", 2, 1000, {"'1'|'22'", "'333'|'4444444444'", "'5'"}},
        // "'1'\r\n" is 5 characters, so 5 + 4 fits into 10 and 9 + 5 does not.
        {"by length", 100, 10, {"'1'|'22'", "'333'", "'4444444444'", "'5'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TStringList> lists;
        SplitIntoChunks(list, c.max_items, c.max_length, lists, "'", "'");
        std::vector<std::string> texts;
        for (const auto& l : lists) {
            std::string joined;
            for (int i = 0; i < l.Count(); ++i) joined += (i ? "|" : "") + l[i];
            texts.push_back(joined);
        }
        EXPECT_EQ(c.texts, texts);
    }
    // An item too long for any list leaves the first list empty when it comes first.
    TStringList long_first;
    long_first.Add("4444444444");
    long_first.Add("1");
    std::vector<TStringList> lists;
    SplitIntoChunks(long_first, 100, 10, lists, "'", "'");
    ASSERT_EQ(3u, lists.size());
    EXPECT_EQ(0, lists[0].Count());
    EXPECT_EQ("'4444444444'", lists[1][0]);
    EXPECT_EQ("'1'", lists[2][0]);
}

TEST(DBWorkerUnit, AddressesAndPhones) {
    struct Mail {
        const char* text;
        const char* expected;
    };
    const Mail mails[] = {
        {"Jan Kowalski <jan.kowalski@firma.pl>", "jan.kowalski@firma.pl"},
        {"bez adresu", ""},
        {"jan+biuro@firma.pl", "biuro@firma.pl"},
        {"\"jan\"@firma.pl", "jan@firma.pl"},
        {"a@b@c.pl", "b@c.pl"},
        {"<@firma.pl>", ""},
        {"x_y-z@sub.firma.pl, inny", "x_y-z@sub.firma.pl"},
    };
    for (const auto& c : mails) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, CleanEmailAddress(c.text));
    }
    struct Phone {
        const char* number;
        const char* prefix;
        const char* result;
        bool valid;
    };
    const Phone phones[] = {
        {"+48 600-100-200", "48", "48600100200", true},  {"0 600 100 200", "", "600100200", true},
        {"+48 060 010 020", "48", "48060010020", false}, {"600 100 20", "48", "4860010020", false},
        {"600_1.00\t200", "+48", "+48600100200", true},  {"60010020x", "", "60010020x", false},
    };
    for (const auto& c : phones) {
        SCOPED_TRACE(c.number);
        AnsiString number = c.number;
        EXPECT_EQ(c.valid, NormalizePhone9(number, c.prefix));
        EXPECT_EQ(c.result, number);
    }
}

TEST(DBWorkerUnit, Encodings) {
    EXPECT_EQ(AnsiString("a b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25ż"_w),
              PercentEncodeReserved("a b!*'();:@&=+$,/?#[]%ż"_w));
    EXPECT_EQ("a+b%C5%BC%26%7E!$'()*-.@_", URLEncodeUTF8("a bż&~!$'()*-.@_"_w));
    EXPECT_EQ(AnsiString("&lt;a href=&quot;x&quot;&gt;&amp;&apos;ż"_w), XMLEscape("<a href=\"x\">&'ż"_w));

    struct Json {
        std::string text;
        std::string escaped;
    };
    const Json json[] = {
        {std::string("ą"_w), "\\u0105"},
        {"a/b", "a\\/b"},
        {"\b\t\n\f\r\"\\", "\\b\\t\\n\\f\\r\\\"\\\\"},
        {std::string("\x01\x7F", 2), "\\u0001\\u007F"},
        {std::string("€"_w) + "\x81", "\\u20AC\\u0081"},
    };
    for (const auto& c : json) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(c.escaped, JSONEscapeString(c.text));
        EXPECT_EQ(c.text, JSONUnescapeString(c.escaped));
    }
    EXPECT_EQ("a'b", JSONUnescapeString("a\\'b"));
    EXPECT_EQ("ab", JSONUnescapeString("a\\xb"));   // unknown escape drops both
    EXPECT_EQ("?", JSONUnescapeString("\\u4E2D"));  // no Windows-1250 character
    EXPECT_EQ(std::string("ł"_w), JSONUnescapeString("\\u0142"));
    EXPECT_THROW(JSONUnescapeString("\\u12G4"), EConvertError);
    EXPECT_THROW(JSONUnescapeString("x\\u12"), EConvertError);
}

// Python's urllib and json, with the few differences of these encodings written down: "~"
// and DEL are encoded, "/" is escaped, hexadecimal digits are upper case.
TEST(DBWorkerUnit, EncodingsMatchPythonOracle) {
    std::vector<std::string> texts;
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b < 0x80 || CodePointFromWin1250(static_cast<unsigned char>(b)) != 0) all += static_cast<char>(b);
    texts.push_back(all);
    texts.push_back(std::string("Zażółć gęślą jaźń / \"cytat\" 100% + ~tylda"_w));
    std::string input;
    for (const auto& t : texts) {
        for (unsigned char c : Win1250ToUtf8(t))
            input += "0123456789abcdef"[c >> 4], input += "0123456789abcdef"[c & 15];
        input += "\n";
    }
    RunOptions options;
    options.input = input;
    auto result = RunProcess({"/usr/bin/python3", "-c",
                              "import sys, json, re, urllib.parse\n"
                              "for line in sys.stdin:\n"
                              "    s = bytes.fromhex(line.strip()).decode('utf-8')\n"
                              "    u = urllib.parse.quote_plus(s, safe=\"!$'()*@\").replace('~', '%7E')\n"
                              "    j = json.dumps(s, ensure_ascii=True)[1:-1].replace('/', '\\\\/').replace('\\x7f', "
                              "'\\\\u007f')\n"
                              "    j = re.sub(r'\\\\u([0-9a-f]{4})', lambda m: '\\\\u' + m.group(1).upper(), j)\n"
                              "    print(u)\n"
                              "    print(j)\n"},
                             options);
    ASSERT_TRUE(result.exited) << result.start_error;
    ASSERT_EQ(0, result.exit_code) << result.error;
    std::istringstream lines(result.output);
    for (const auto& t : texts) {
        std::string url, json;
        std::getline(lines, url);
        std::getline(lines, json);
        EXPECT_EQ(url, URLEncodeUTF8(t));
        EXPECT_EQ(json, JSONEscapeString(t));
        EXPECT_EQ(t, JSONUnescapeString(json));
    }
}

TEST(DBWorkerUnit, CorrespondenceHeader) {
    const TDateTime date = EncodeDate(2024, 3, 7) + EncodeTime(9, 5, 0, 0);
    const std::string line(60, '_');
    // Subject and body in UTF-8 are converted; Windows-1250 texts (not valid UTF-8) stay.
    EXPECT_EQ(std::string("Korespondencja nr: K/12 z 09:05 07.03.2024\r\n"
                          "OD/DO: jan@firma.pl, wiadomość zawiera załączniki: tak\r\n"
                          "Temat: Żółty $NR$\r\n"_w) +
                  line + "\r\n\r\n" + std::string("Treść"_w),
              FormatCorrespondenceHeader("Treść", "K/12", "jan@firma.pl", true, date, "Żółty $NR$"));
    EXPECT_EQ(std::string("Korespondencja nr: 1 z 09:05 07.03.2024\r\n"
                          "OD/DO: , wiadomość zawiera załączniki: nie\r\n"
                          "Temat: Łódź\r\n"_w) +
                  line + "\r\n\r\n" + std::string("Gęś"_w),
              FormatCorrespondenceHeader("Gęś"_w, "1", "", false, date, "Łódź"_w));
}

TEST(TStringListExt, SearchesOrdinallyAndSortsOnlyWhenAsked) {
    TStringListExt list;
    for (const char* id : {"b", "B", "a", "C"}) list.Add(id);
    list.SetSorted(true);  // keeps the order
    EXPECT_EQ("b,B,a,C", list.CommaText());
    list.SortList();  // the list's ordinary, case-insensitive order
    EXPECT_EQ("a", list[0]);
    EXPECT_EQ("C", list[3]);

    TStringListExt ids;
    ids.SetSorted(true);
    for (const char* id : {"<m2@x>", "<M1@x>", "<m1@x>"}) ids.AddObject(id, 7);
    EXPECT_EQ("<M1@x>,<m1@x>,<m2@x>", ids.CommaText());  // byte order: capitals first
    int index = -1;
    EXPECT_TRUE(ids.Find("<m1@x>", index));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(ids.Find("<M2@x>", index));
    EXPECT_EQ(2, ids.IndexOf("<m2@x>"));
    EXPECT_EQ(-1, ids.IndexOf("<M2@X>"));
}
