// The POP3 client against the local POP3 peer (dovecot) in each security code, and the settings
// that ConfigureIdPOP3 applies.
#include <gtest/gtest.h>

#include "mail/Pop3Client.h"
#include "platform/rtl/Win1250.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/PeakMemory.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

// Two messages in the peer's Maildir (written as the mail delivery would: tmp, then new).
int DropMessages() {
    const fs::path maildir = PeerEnv("ORVIX_TEST_POP3_MAILDIR");
    for (int i = 0; i < 2; ++i) {
        const std::string name = std::to_string(::getpid()) + "." + std::to_string(i) + ".test";
        std::ofstream(maildir / "tmp" / name, std::ios::binary)
            << "From: a@x.example.com\r\nSubject: " << i << "\r\n\r\nbody\r\n";
        fs::rename(maildir / "tmp" / name, maildir / "new" / name);
    }
    int count = 0;
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir / sub)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

void Configure(TPOP3Client& client, const char* port_variable, int security, const std::string& password) {
    ConfigureIdPOP3(client, PeerEnv("ORVIX_TEST_POP3_HOST") + ":" + PeerEnv(port_variable), 110, security, password,
                    PeerEnv("ORVIX_TEST_POP3_USER"));
    client.Tls.ca_file = PeerEnv("ORVIX_TEST_POP3_CA");
    client.ConnectTimeoutMs = client.ReadTimeoutMs = orvix::testing::kWaitMs;
}

TEST(Pop3Client, EverySecurityCodeLogsInAndCounts) {
    const int messages = DropMessages();
    struct Case {
        int security;
        const char* port;
        bool encrypted;
    };
    const Case kCases[] = {
        {0, "ORVIX_TEST_POP3_PORT", false}, {1, "ORVIX_TEST_POP3S_PORT", true}, {2, "ORVIX_TEST_POP3_PORT", true},
        {3, "ORVIX_TEST_POP3_PORT", true},  {4, "ORVIX_TEST_POP3_PORT", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.security);
        TPOP3Client client;
        Configure(client, c.port, c.security, PeerEnv("ORVIX_TEST_POP3_PASSWORD"));
        ASSERT_TRUE(client.Connect()) << client.Sock().LastErrorText();
        EXPECT_EQ(client.Encrypted(), c.encrypted);
        EXPECT_EQ(client.CheckMessages(), messages);
        client.Disconnect();
        EXPECT_FALSE(client.Connected());
    }
}

TEST(Pop3Client, RefusedLoginsAndUnsafeLogins) {
    TPOP3Client wrong;
    Configure(wrong, "ORVIX_TEST_POP3_PORT", 2, "zle-haslo");
    EXPECT_FALSE(wrong.Connect());
    EXPECT_NE(wrong.Sock().LastErrorText().find("Login refused"), std::string::npos) << wrong.Sock().LastErrorText();
    EXPECT_EQ(wrong.Sock().LastErrorText().find("zle-haslo"), std::string::npos);

    TPOP3Client unsafe;
    Configure(unsafe, "ORVIX_TEST_POP3_PORT", 0, "x\r\nDELE 1");
    EXPECT_FALSE(unsafe.Connect());
    EXPECT_FALSE(unsafe.Connected());
    EXPECT_EQ(unsafe.Sock().LastError(), kNetErrorProtocol);
}

TEST(Pop3Client, ConfigureAppliesTheMailboxSettings) {
    TPOP3Client client;
    Configure(client, "ORVIX_TEST_POP3_PORT", 0, PeerEnv("ORVIX_TEST_POP3_PASSWORD"));
    ASSERT_TRUE(client.Connect()) << client.Sock().LastErrorText();
    ConfigureIdPOP3(client, "poczta.example.com", 995, 3, "haslo", "jan");
    EXPECT_FALSE(client.Connected()) << "a connected client is disconnected first";
    EXPECT_EQ(client.Host, "poczta.example.com");
    EXPECT_EQ(client.Port, 995);
    EXPECT_EQ(client.UseTLS, Pop3Tls::kExplicit);
    EXPECT_EQ(client.Username, "jan");
    EXPECT_EQ(client.Password, "haslo");
    EXPECT_TRUE(client.SplitLongLines);
    EXPECT_EQ(client.ConnectTimeoutMs, 120000);
    EXPECT_EQ(client.ReadTimeoutMs, 120000);
}

}  // namespace

namespace {

void ConnectTo(TPOP3Client& client, const FloodingPop3& server) {
    ConfigureIdPOP3(client, "127.0.0.1:" + std::to_string(server.Port()), 110, 0, "haslo", "jan");
    client.ConnectTimeoutMs = client.ReadTimeoutMs = orvix::testing::kWaitMs;
}

}  // namespace

TEST(Pop3Client, ListingOfTwoMillionIdsIsHeldCompactly) {
#if defined(ORVIX_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
    constexpr int kCount = 500000;  // the sanitizers' byte loops make two million slow
#else
    constexpr int kCount = 2000000;
#endif
    FloodingPop3 server("\"uidl_count\": " + std::to_string(kCount));
    TPOP3Client client;
    ConnectTo(client, server);
    ASSERT_TRUE(client.Connect()) << client.ErrorText();
    const size_t wire = size_t{18} * kCount;  // "000000n u000000n\r\n"
    orvix::testing::PeakMemory peak;
    TUidlListing listing;
    ASSERT_TRUE(client.UidlListing(listing)) << client.ErrorText();
    const size_t taken = peak.Bytes();
    // The figure in the XML report (--gtest_output=xml), for comparing runs.
    ::testing::Test::RecordProperty("peak_kb", std::to_string(taken >> 10));
    // Before, the listing was held as a text and as a list of lines: over five times its size.
    EXPECT_LT(taken, wire + wire / 2) << "listing " << (wire >> 20) << " MB, peak above the start " << (taken >> 20)
                                      << " MB";
    ASSERT_EQ(static_cast<size_t>(kCount), listing.Count());
    EXPECT_EQ("0000001 u0000001", listing.Line(0));
    EXPECT_EQ(kCount, listing.Number(kCount - 1));
    char middle[16];
    std::snprintf(middle, sizeof middle, "u%07d", kCount / 2);
    EXPECT_EQ(middle, listing.AfterNumber(kCount / 2 - 1));
    int count = -1;
    int64_t size = -1;
    EXPECT_TRUE(client.Stat(count, size)) << "the session goes on";
}

TEST(Pop3Client, EndlessLineEndsTheSessionAtTheMessageLimit) {
    FloodingPop3 server(R"("endless_bytes": 314572800)");
    TPOP3Client client;
    ConnectTo(client, server);
    client.Limits.message = 8 << 20;
    ASSERT_TRUE(client.Connect()) << client.ErrorText();
    orvix::testing::PeakMemory peak;
    std::string header;
    EXPECT_FALSE(client.Top(1, 0, header));
    const size_t taken = peak.Bytes();
    // The figure in the XML report (--gtest_output=xml), for comparing runs.
    ::testing::Test::RecordProperty("peak_kb", std::to_string(taken >> 10));
    // Before, the line was taken in pieces without end: 300 MB of it, and more had it gone on.
    EXPECT_LT(taken, size_t{32} << 20) << "peak above the start " << (taken >> 20) << " MB";
    EXPECT_EQ(Utf8ToWin1250("Odpowiedź serwera POP3 przekracza limit 8388608 bajtów; połączenie przerwano."),
              client.ErrorText());
    EXPECT_FALSE(client.Connected());
}

TEST(Pop3Client, MessageListedOverTheLimitIsSkippedAndTheSessionGoesOn) {
    FloodingPop3 server(R"("list_size": 104857600)");
    TPOP3Client client;
    ConnectTo(client, server);
    ASSERT_TRUE(client.Connect()) << client.ErrorText();
    std::string message;
    EXPECT_FALSE(client.Retrieve(1, message));
    EXPECT_EQ(Utf8ToWin1250("Wiadomość nr 1 ma 104857600 bajtów, więcej niż limit 52428800 bajtów: pominięto ją."),
              client.ErrorText());
    EXPECT_TRUE(client.Connected());
    int count = -1;
    int64_t size = -1;
    EXPECT_TRUE(client.Stat(count, size));
    client.Disconnect();
    const std::string log = server.Log();
    EXPECT_NE(std::string::npos, log.find("LIST 1\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("RETR")) << log;
}

// Control characters a server sends (an escape sequence, a bell, a carriage return that would hide
// what stands before it) are quoted in the error as \xNN, never raw onto a terminal or into a log.
TEST(Pop3Client, ControlCharactersOfTheServerAreQuotedEscaped) {
    FloodingPop3 server(R"("greeting": "-ERR \u001b[2J\u001b]0;tytul\u0007 zajety\rukryte\u007f\tkoniec")");
    TPOP3Client client;
    ConnectTo(client, server);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ("Greeting refused: -ERR \\x1b[2J\\x1b]0;tytul\\x07 zajety\\x0dukryte\\x7f\tkoniec", client.ErrorText());
    client.Disconnect();
}

TEST(Pop3Client, AGreetingThatNeverEndsIsQuotedShortInTheError) {
    struct Case {
        const char* name;
        const char* greeting;
        bool split_long_lines;
        const char* error_start;
    };
    const Case kCases[] = {
        {"+OK, one line at most", "+OK ", false, "Reply line too long: +OK xxx"},
        {"+OK, taken in pieces", "+OK ", true, "Login refused: xxx"},
        {"-ERR, one line at most", "-ERR ", false, "Reply line too long: -ERR xxx"},
        {"-ERR, taken in pieces", "-ERR ", true, "Greeting refused: -ERR xxx"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FloodingPop3 server(std::string(R"("endless_greeting": ")") + c.greeting + "\"");
        TPOP3Client client;
        ConnectTo(client, server);
        client.SplitLongLines = c.split_long_lines;
        EXPECT_FALSE(client.Connect());
        const std::string error = client.ErrorText();
        EXPECT_EQ(0u, error.rfind(c.error_start, 0)) << error.substr(0, 100);
        // Before, the whole line up to the limit went into the error and from there into the task log.
        EXPECT_LE(error.size(), 300u) << error.substr(0, 100);
        client.Disconnect();
    }
}
