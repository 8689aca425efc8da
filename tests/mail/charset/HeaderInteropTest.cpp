// Encoded words checked both ways against Python's email package.
#include <gtest/gtest.h>

#include <sstream>

#include "mail/PolishCharsets.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

using namespace orvix;

namespace {

std::string Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

std::string Unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Runs the oracle over all requests at once (one interpreter start) and returns its answers.
std::vector<std::string> AskPython(const std::vector<std::string>& requests) {
    test::TempDir dir("orvix-rfc2047");
    std::string lines;
    for (const auto& r : requests) lines += r + "\n";
    const std::string path = dir.Write("requests.txt", lines);
    std::string output;
    EXPECT_EQ(
        orvix::test::RunProgram({"/usr/bin/python3", test::SourcePath("tests/mail/charset/rfc2047_oracle.py"), path},
                                &output, 60000, false),
        0);
    std::vector<std::string> answers;
    std::istringstream in(output);
    for (std::string s; std::getline(in, s);) {
        while (!s.empty() && s.back() == '\r') s.pop_back();
        answers.push_back(Unhex(s));
    }
    EXPECT_EQ(answers.size(), requests.size());
    answers.resize(requests.size());
    return answers;
}

const char* const kTexts[] = {
    "Zażółć gęślą jaźń",
    "Łódź – Śląsk, cena 100 €",
    ("Faktura nr 12/2025 do zapłaty: żółty ŻÓŁTY ąęćńśźż ĄĘĆŃŚŹŻ Ó ó — bardzo długi temat wiadomości, "
     "który musi zostać podzielony na kilka słów zakodowanych"),
    "plain = sign and ? question _ underscore",
    "Grüße aus Köln",
    "日本語の件名 🎉 emoji",
    "x",
};

}  // namespace

TEST(HeaderInterop, OurEncodedWordsArePythonsText) {
    std::vector<std::string> requests, expected;
    for (const char* text : kTexts) {
        requests.push_back("decode " + Hex(EncodeHeaderValue(text, "UTF-8")));
        expected.push_back(text);
        WideString wide = Utf8ToWide(text);
        std::string latin2;
        // Texts that fit ISO-8859-2 go out in it, as the mail sender does.
        EncodeCodePage(wide, kCodePageIso88592, Unmappable::kReplace, latin2);
        if (latin2.find('?') == std::string::npos || std::string_view(text).find('?') != std::string_view::npos) {
            requests.push_back("decode " + Hex(EncodeHeaderValue(latin2, "ISO-8859-2")));
            expected.push_back(text);
        }
        // Python's address parser puts a blank between encoded words of a phrase, so names are
        // checked there only when they fit one word; the long ones are checked by "decode".
        std::string name = EncodeDisplayName(text, "UTF-8");
        if (name.find("\r\n") == std::string::npos) {
            requests.push_back("addr " + Hex(name + " <jan@example.pl>"));
            expected.push_back(std::string(text) + "|jan@example.pl");
        }
    }
    // Quotes and backslashes in an ASCII name stay part of the name.
    requests.push_back("addr " + Hex(EncodeDisplayName("Jan \"Szef\" K\\", "UTF-8") + " <j@x.pl>"));
    expected.push_back("Jan \"Szef\" K\\|j@x.pl");
    auto answers = AskPython(requests);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i]);
        EXPECT_EQ(answers[i], expected[i]);
    }
}

TEST(HeaderInterop, EncodedWordsStayWithinLimitsAndControlsAreRemoved) {
    std::string encoded = EncodeHeaderValue(kTexts[2], "UTF-8");
    std::size_t start = 0;
    int words = 0;
    while (start < encoded.size()) {
        std::size_t end = encoded.find("\r\n ", start);
        std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        ++words;
        start = end == std::string::npos ? encoded.size() : end + 3;
    }
    EXPECT_GT(words, 2);
    // A line break cannot smuggle a header in, plain or encoded.
    EXPECT_EQ(EncodeHeaderValue("Hello\r\nBcc: victim@example.com", "UTF-8"), "HelloBcc: victim@example.com");
    EXPECT_EQ(EncodeHeaderValue("a\x01\x7F\tb", "UTF-8"), "ab");
    std::string polish = EncodeHeaderValue("Zażółć\r\nBcc: x@y.pl", "UTF-8");
    EXPECT_EQ(polish.find('\n'), std::string::npos);
    EXPECT_EQ(DecodeHeaderText(polish, polish), "ZażółćBcc: x@y.pl");
    EXPECT_EQ(EncodeDisplayName("Jan\r\nKowalski", "UTF-8"), "\"JanKowalski\"");
    EXPECT_EQ(EncodeHeaderValue("", "UTF-8"), "");
}

TEST(HeaderInterop, PythonsEncodedWordsDecodeHere) {
    struct Request {
        const char* charset;
        const char* encoding;
        int max_line;
        const char* text;
    };
    std::vector<Request> cases;
    for (const char* cs : {"utf-8", "iso-8859-2", "windows-1250"})
        for (const char* enc : {"B", "Q"})
            for (int max_line : {30, 76})
                for (const char* text : {"Zażółć gęślą jaźń", "Łódź - Śląsk, ŻÓŁW na ścieżce; 10% _x_ =?a?= koniec",
                                         "Prośba o wycenę: ą/ę/ó (pilne!)"})
                    cases.push_back({cs, enc, max_line, text});
    for (const char* enc : {"B", "Q"}) {
        cases.push_back({"koi8-r", enc, 40, "Привет, мир - тест"});
        cases.push_back({"iso-8859-1", enc, 40, "Grüße aus Köln, señor"});
        cases.push_back({"utf-8", enc, 40, "日本語の件名 🎉 emoji"});
        cases.push_back({"windows-1250", enc, 40, "Łódź – Śląsk „cytat” €"});
    }
    std::vector<std::string> requests;
    for (const auto& c : cases)
        requests.push_back(std::string("encode ") + c.charset + " " + c.encoding + " " + std::to_string(c.max_line) +
                           " " + Hex(c.text));
    auto headers = AskPython(requests);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string& header = headers[i];
        SCOPED_TRACE(header);
        EXPECT_EQ(DecodeHeaderText(header, header), c.text);
        EXPECT_EQ(WideToUtf8(DecodeHeaderWide(header)), c.text);
        // The Windows-1250 decoder is meant for Polish mail: check it on texts it can hold.
        std::string_view charset = c.charset;
        std::string ansi = Utf8ToWin1250(c.text);
        if (charset != "koi8-r" && charset != "iso-8859-1" && Win1250ToUtf8(ansi) == c.text &&
            std::string_view(c.text).find_first_of("?_") == std::string_view::npos) {
            EXPECT_EQ(DecodeMailHeader(header), ansi);
        }
    }
}
