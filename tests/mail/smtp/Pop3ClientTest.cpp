// The POP3 client against the local POP3 peer (dovecot) in each security code, and the settings
// that ConfigureIdPOP3 applies.
#include <gtest/gtest.h>

#include "mail/Pop3Client.h"
#include "tests/mail/smtp/MailTestSupport.h"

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
    client.ConnectTimeoutMs = client.ReadTimeoutMs = 20000;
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
