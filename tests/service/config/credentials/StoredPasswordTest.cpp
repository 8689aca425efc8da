#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/Config.h"
#include "service/config/StoredPassword.h"
#include "tests/support/StoredPasswords.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

constexpr const char* kKey = "Qx7kLmPwZ";

using test::Hex;

TEST(StoredPassword, DecodesVectorsOfAnIndependentEncipherer) {
    const std::vector<std::string> plains = {
        "a",
        "haslo12",                                // 7 bytes: only the tail path
        "haslo123",                               // one whole block
        "haslo1234!!",                            // a block and three bytes
        "dwa-bloki-16bajt",                       // two whole blocks: the feedback chains
        std::string("Zażółć gęślą jaźń 2024"_w),  // Windows-1250 bytes above 0x7F
        std::string("\x00\xFF\x10\x80zero", 8),
    };
    auto stored = test::StoredPasswords(kKey, plains);
    ASSERT_EQ(stored.size(), plains.size()) << "python3-pycryptodome missing?";
    for (std::size_t i = 0; i < plains.size(); ++i) {
        SCOPED_TRACE(stored[i]);
        EXPECT_EQ(Hex(DecodeStoredPassword(stored[i], kKey)), Hex(plains[i]));
    }
    // Another key gives another password: the key really takes part.
    EXPECT_NE(DecodeStoredPassword(stored[2], "Qx7kLmPwY"), plains[2]);
}

TEST(StoredPassword, ReadsTheHexadecimalFormOfTheClients) {
    auto stored = test::StoredPasswords(kKey, {"haslo1234!!"});
    ASSERT_EQ(stored.size(), 1u);
    const std::string s = stored[0];  // 22 upper-case digits
    std::string lower;
    for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string spaced;
    for (std::size_t i = 0; i < s.size(); i += 2) spaced += s.substr(i, 2) + (i % 4 == 0 ? " " : "\r\n");
    std::string punctuated;
    for (std::size_t i = 0; i < s.size(); i += 2) punctuated += s.substr(i, 2) + "-:,;()[]{}/\\*+\"'_h"[i / 2 % 18];

    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    };
    const Case cases[] = {
        {"as stored", s, "haslo1234!!"},
        {"lower-case digits", lower, "haslo1234!!"},
        {"blanks and line breaks between digits", spaced, "haslo1234!!"},
        {"punctuation between digits", punctuated, "haslo1234!!"},
        {"odd last digit is dropped", s + "7", "haslo1234!!"},
        {"letter G makes it invalid", s.substr(0, 10) + "G" + s.substr(10), ""},
        {"full stop makes it invalid", s + ".", ""},
        {"empty stored text", "", ""},
        {"only fillers", " \r\n-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeStoredPassword(c.stored, kKey), c.expected);
    }
}

TEST(StoredPassword, LengthFollowsTheCipherText) {
    // Any 8 and 11 bytes decode to 8 and 11 bytes: one whole block, then a block and a tail.
    EXPECT_EQ(DecodeStoredPassword("0011223344556677", kKey).size(), 8u);
    EXPECT_EQ(DecodeStoredPassword("00112233445566778899AA", kKey).size(), 11u);
}

// The only test of this program that decodes without a key: the event log is told once per
// process.
TEST(StoredPassword, MissingKeyAnswersAFailedDecodeAndIsLoggedOnce) {
    auto sink = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(sink);
    for (const char* stored : {"0011223344556677", "8AD104758EE4", "00", "G0"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(DecodeStoredPassword(stored, ""), "");
    }
    EXPECT_EQ(DecodeStoredPassword("", ""), "");  // nothing stored needs no key
    EventLog::Instance().RemoveSink(sink);
    const auto entries = sink->Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(StoredPasswordKeyMissingText(), entries[0].text);
    EXPECT_NE(std::string::npos, entries[0].text.find("STORED_PASSWORD_KEY"));
    EXPECT_EQ(EventType::Error, entries[0].type);
}

TEST(StoredPassword, KeyIsReadFromTheSecretsSectionWithoutADefault) {
    test::TempDir temp("orvix-cred");
    const std::filesystem::path& dir = temp.path;
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"[SERVICE]\r\nNAME=A\r\n", ""},
        {"[SECRETS]\r\nSTORED_PASSWORD_KEY=Qx7kLmPwZ\r\n", "Qx7kLmPwZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "Worker.ini", std::ios::binary) << c.text;
        TConfig config;
        config.ini_file = (dir / "Worker.ini").string();
        ASSERT_TRUE(ReadWorkerIni(config));
        EXPECT_EQ(config.secrets.stored_password_key, c.key);
    }
}

TEST(Base64, EncodeAndDecode) {
    struct Case {
        std::string plain;
        std::string encoded;
    };
    const Case cases[] = {
        {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
        {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(Base64Encode(c.plain), c.encoded);
        EXPECT_EQ(Base64Decode(c.encoded), c.plain);
    }
    std::string polish(std::string("Zażółć"_w));
    EXPECT_EQ(Base64Decode(Base64Encode(polish)), polish);
}

TEST(Base64, DecodeReadsWholeGroupsAndHonoursPaddingInEveryGroup) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"abcd without its padding reads one group", "YWJjZA", "abc"},
        {"fewer than four characters", "YWJ", ""},
        {"empty", "", ""},
        {"padding in the first group ends that group only", "YQ==YWJj", "aabc"},
        {"one padding character gives two bytes", "YWI=YQ==", "aba"},
        {"trailing partial group ignored", "YWJjYW", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64Decode(c.text), c.expected);
    }
    // A character outside the alphabet neither stops nor crashes the decoder.
    EXPECT_EQ(Base64Decode("YW\nj").size(), 3u);
}

}  // namespace
}  // namespace orvix
