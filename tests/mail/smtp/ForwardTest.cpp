// Forwarding received mail: the address-list cleaning, the header rewrite, the login's security
// codes against the POP3 peer's three ports (STLS offered, none offered, TLS from the first byte),
// and whole forwards from the peer's mailbox "box2" through the local SMTP peer.
#include <gtest/gtest.h>

#include "mail/MessageForward.h"
#include "tests/mail/IncomingSupport.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

constexpr const char* kForwardBox = "box2";

TEST(Forward, ValidateRecipientList) {
    struct Case {
        const char* list;
        bool valid;
        const char* cleaned;
    };
    const Case kCases[] = {
        {"zenon@b.pl; adam@a.pl slowo ZENON@b.pl", false, "adam@a.pl\r\nzenon@b.pl\r\n"},
        {"a@b.pl,\r\nc@d.pl\t\"e@f.pl\"", true, "a@b.pl\r\nc@d.pl\r\ne@f.pl\r\n"},
        {"  ", false, "  "},
        {"nic", false, ""},
    };
    for (const Case& c : kCases) {
        AnsiString list = c.list;
        EXPECT_EQ(ValidateRecipientList(list), c.valid) << c.list;
        EXPECT_EQ(list, c.cleaned) << c.list;
    }
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

TEST(Forward, HeaderRewrite) {
    struct Case {
        const char* name;
        std::string message;
        std::string rewritten;
    };
    const Case kCases[] = {
        {"folded From with a short continuation, no Reply-To",
         "From: =?utf-8?Q?Jan?=\r\n <j@x.pl>\r\nSubject: a\r\nContent-Type: text/plain\r\n\r\nFrom: body\r\n",
         "From: <box@orvix.pl>\r\nReply-To: j@x.pl\r\nSubject: a\r\nContent-Type: text/plain\r\n\r\nFrom: body\r\n"},
        {"folded first field: Reply-To goes after it",
         "Received: from a\r\n\tby b\r\nFrom: j@x.pl\r\nSender: s@y.pl\r\n\r\nx\r\n",
         "Received: from a\r\n\tby b\r\nReply-To: j@x.pl\r\nFrom: <box@orvix.pl>\r\n\r\nx\r\n"},
        {"Reply-To and Message-ID replaced, Content-Type first",
         "Content-Type: text/plain\r\nMessage-ID: <old@x>\r\nReply-To: other@z.pl,\r\n third@z.pl\r\nFrom: Ala "
         "<ala@x.pl>\r\n\r\n\r\nbody after a blank\r\n",
         "Content-Type: text/plain\r\nMessage-ID: <20261214.103000123.77@orvix.pl>\r\nReply-To: ala@x.pl\r\nFrom: "
         "<box@orvix.pl>\r\n\r\n\r\nbody after a blank\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TMimeMessage parsed;
        std::string error;
        ASSERT_TRUE(ParseMimeMessage(c.message, true, parsed, error)) << error;
        const auto lines = SplitCrLf(c.message);
        EXPECT_EQ(Join(RewriteForwardedMessage(lines, parsed, "Skrzynka <box@orvix.pl>", 77,
                                               EncodeDateTime(2026, 12, 14, 10, 30, 0, 123))),
                  c.rewritten);
    }
}

TForwardSkrzynka PeerBox(int pop3_security, const char* pop3_port = "ORVIX_TEST_POP3_PORT") {
    TForwardSkrzynka box;
    box.POP3 = PeerEnv("ORVIX_TEST_POP3_HOST") + ":" + PeerEnv(pop3_port);
    box.LOGIN = kForwardBox;
    box.PASWD = PeerEnv("ORVIX_TEST_POP3_PASSWORD");
    box.SSL = pop3_security;
    box.Smtp.SMTP = PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv("ORVIX_TEST_SMTP_STARTTLS_PORT");
    box.Smtp.LOGINSMTP = PeerEnv("ORVIX_TEST_SMTP_USER");
    box.Smtp.PASWDSMTP = PeerEnv("ORVIX_TEST_SMTP_PASSWORD");
    box.Smtp.SSLSMTP = 2;
    box.Smtp.EMAIL = "box2@orvix.example.com";
    box.Smtp.TlsCaFile = PeerEnv("ORVIX_TEST_SMTP_CA");
    return box;
}

// Forwarding's own security codes: 0 takes STLS where the server offers it and logs in plainly
// where it does not; every other code speaks TLS from the first byte, so it meets only a TLS port.
TEST(Forward, LoginSecurityCodes) {
    FillMailbox(kForwardBox, {"plain_iso.eml"});
    struct Case {
        const char* name;
        int security;
        const char* port;
        bool trusted_ca;
        int count;       // -1: the login fails
        bool encrypted;  // of a session that logged in
    };
    const Case kCases[] = {
        {"0 with STLS offered: STLS", 0, "ORVIX_TEST_POP3_PORT", true, 1, true},
        {"0 without STLS: plain", 0, "ORVIX_TEST_POP3_NOTLS_PORT", true, 1, false},
        {"0, a handshake that fails fails the login", 0, "ORVIX_TEST_POP3_PORT", false, -1, false},
        {"2 on the TLS port: TLS from the first byte", 2, "ORVIX_TEST_POP3S_PORT", true, 1, true},
        {"1", 1, "ORVIX_TEST_POP3S_PORT", true, 1, true},
        {"3", 3, "ORVIX_TEST_POP3S_PORT", true, 1, true},
        {"4", 4, "ORVIX_TEST_POP3S_PORT", true, 1, true},
        {"2 on a plain port: no STLS step, the login fails", 2, "ORVIX_TEST_POP3_PORT", true, -1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TForwardSkrzynka box = PeerBox(c.security, c.port);
        if (!c.trusted_ca) box.Smtp.TlsCaFile = "/etc/ssl/certs/ca-certificates.crt";
        TPOP3Client client;
        EXPECT_EQ(OpenForwardPop3(client, box), c.count) << client.ErrorText();
        if (c.count >= 0) {
            EXPECT_EQ(client.Encrypted(), c.encrypted);
        }
        client.Disconnect();
    }
}

TEST(Forward, ForwardsFromTheMailboxThroughSmtp) {
    ::setenv("TZ", "Europe/Warsaw", 1);  // the note's date is local time
    ::tzset();
    FillMailbox(kForwardBox, {"plain_iso.eml"});
    const std::string first = UniqueRecipient("fw");
    const std::string second = UniqueRecipient("fw");
    AnsiString note;
    AnsiString error;
    // Security code 0 on a port that offers STLS: forwarding takes it.
    ASSERT_TRUE(ForwardMessage(PeerBox(0), 4242, first + " " + second + ", box2@orvix.example.com", 1, note, error))
        << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(note, std::string("Wiadomość\r\n\r\nTemat: Zażółć gęślą jaźń\r\nData: 2026.12.14 10:30:00\r\n"_w) +
                        "Do: a@odbiorca.example.com, " + std::string("Bożena"_w) +
                        " <b@odbiorca.example.com>, c@odbiorca.example.com\r\nDw: " + std::string("Łukasz"_w) +
                        " <lukasz@kopia.example.com>\r\n\r\n" + std::string("Została przesłana na adresy: "_w) +
                        "\r\n" + first + "\r\n" + second);
    std::vector<fs::path> stored;
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return !(stored = StoredMessages(first)).empty(); }));
    const std::string text = ReadFile(stored.front());
    EXPECT_NE(text.find("From: <box2@orvix.example.com>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Reply-To: jan@nadawca.example.com\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: =?utf-8?B?WmHFvMOzxYLEhyBnxJnFm2zEhSBqYcW6xYQ=?=\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Message-ID: <abc.123@"), std::string::npos);
    EXPECT_NE(text.find(".4242@orvix.example.com>"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nZa=BF=F3=B3=E6 g=EA=B6l=B1 ja=BC=F1"), std::string::npos);  // the body as it was

    // A list of the mailbox itself: nothing to send.
    EXPECT_FALSE(ForwardMessage(PeerBox(0), 4243, "box2@orvix.example.com", 1, note, error));
    EXPECT_TRUE(error.starts_with("(15) ")) << error;
    // A missing message and a refused login.
    EXPECT_FALSE(ForwardMessage(PeerBox(0), 4244, first, 7, note, error));
    EXPECT_EQ(error, "Błąd pobierania wiadomości !"_w);
    TForwardSkrzynka wrong = PeerBox(0);
    wrong.PASWD = "zle";
    EXPECT_FALSE(ForwardMessage(wrong, 4245, first, 1, note, error));
    EXPECT_EQ(error, std::string("Błąd logowania do serwera: "_w) + wrong.POP3 + " !");
}

}  // namespace
