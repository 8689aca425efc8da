// Messages sent through the local SMTP peer (aiosmtpd) in each security mode, read back by
// Python's email package; logins, TLS certificate checks and the temporary folder.
#include <gtest/gtest.h>

#include "mail/WyslijWiadomosc.h"
#include "tests/mail/MailTestSupport.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

constexpr int64_t kSendOwner = 7001;

TSmtpSkrzynka PeerBox(int security, const char* port_variable) {
    TSmtpSkrzynka box;
    box.SMTP = PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + PeerEnv(port_variable);
    box.LOGINSMTP = PeerEnv("ORVIX_TEST_SMTP_USER");
    box.PASWDSMTP = PeerEnv("ORVIX_TEST_SMTP_PASSWORD");
    box.SSLSMTP = security;
    box.EMAIL = "nadawca@orvix.example.com";
    box.EMAILNADAWCA = AnsiString("Dział Sprzedaży"_w);
    box.TlsCaFile = PeerEnv("ORVIX_TEST_SMTP_CA");
    return box;
}

struct Sent {
    bool sent = false;
    int line_count = 0;
    AnsiString error;
};

Sent SendIt(TWyslijWiadomoscRec& message, int64_t owner = kSendOwner) {
    Sent result;
    message.SmtpTimeoutMs = orvix::testing::kWaitMs;  // as long as a busy machine may make the peer take
    message.Send(owner, result.line_count, result.error, result.sent);
    return result;
}

// A plain message to one recipient.
std::unique_ptr<TWyslijWiadomoscRec> PlainMessage(const TSmtpSkrzynka& box, const std::string& to,
                                                  const std::u16string& subject = u"Próba") {
    return std::make_unique<TWyslijWiadomoscRec>(box, TTextList{}, TTextList{to}, TTextList{}, TTextList{}, TTextList{},
                                                 TTextList{}, TTextList{}, subject, u"Treść wiadomości", false, 0, "",
                                                 "", "", "");
}

class SendThroughPeer : public ::testing::Test {
protected:
    test::TempDir files{"orvix-mail-send"};
};

// The full tree (attachment, inline image, HTML and plain text) in every mode that can carry it.
TEST_F(SendThroughPeer, EverySecurityModeDeliversTheWholeTree) {
    const std::string png = "\x89PNG\r\n\x1a\n-image-bytes-\x01\x02\xff";
    const std::string logo = files.Write("logo.png", png);
    const std::string report = files.Write("raport.pdf", std::string("%PDF-1.4\n\0binary\xff", 18));
    const std::string html = "<html><body><p>Zaż\xc3\xb3\xc5\x82\xc4\x87</p><img src=\"cid:logo1\"></body></html>";
    struct Case {
        const char* name;
        int security;
        const char* port;
        bool tls;
    };
    const Case kCases[] = {
        {"plain", 0, "ORVIX_TEST_SMTP_PORT", false},
        {"implicit TLS", 1, "ORVIX_TEST_SMTP_TLS_PORT", true},
        {"STARTTLS required", 2, "ORVIX_TEST_SMTP_STARTTLS_PORT", true},
        {"STARTTLS when offered", 3, "ORVIX_TEST_SMTP_STARTTLS_PORT", true},
        {"opportunistic without STARTTLS", 3, "ORVIX_TEST_SMTP_PORT", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string to = UniqueRecipient("tree");
        TSmtpSkrzynka box = PeerBox(c.security, c.port);
        box.EMAILUDW = "ukryta@orvix.example.com";
        TTextList inline_images{"logo1=" + logo};
        TWyslijWiadomoscRec message(box, TTextList{AnsiString("Jan Kowalski")}, TTextList{to},
                                    TTextList{AnsiString("Zofia Żak"_w)}, TTextList{"kopia@orvix.example.com"},
                                    TTextList{}, TTextList{}, TTextList{report}, u"Zażółć gęślą jaźń",
                                    u"Dzień dobry,\nłączę raport.\n", true, 1, AnsiString("Firma Łódź"_w),
                                    files.path.string(), html, "utf-8", &inline_images);
        const Sent result = SendIt(message);
        ASSERT_TRUE(result.sent) << result.error;
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.line_count, static_cast<int>(message.EncodedLines().size()));
        EXPECT_FALSE(fs::exists(files.path / std::to_string(kSendOwner))) << "the temporary folder stays";

        ASSERT_TRUE(orvix::testing::WaitUntil([&] { return StoredMessages(to).size() == 1; }));
        const fs::path stored = StoredMessages(to)[0];
        const std::string expected =
            "H from: Dział Sprzedaży <nadawca@orvix.example.com>\n"
            "H to: Jan Kowalski <" +
            to +
            ">\n"
            "H cc: Zofia Żak <kopia@orvix.example.com>\n"
            "H subject: Zażółć gęślą jaźń\n"
            "H organization: Firma Łódź\n"
            "H reply-to: nadawca@orvix.example.com\n"
            "H disposition-notification-to: nadawca@orvix.example.com\n"
            "H mime-version: 1.0\n"
            "H x-mailer: Orvix CRM service 1.0.0.1\n"
            "H x-priority: 1\n"
            "P 0 multipart/mixed\n"
            "P 0.0 multipart/related\n"
            "P 0.0.0 multipart/alternative\n"
            "P 0.0.0.0 text/plain charset=iso-8859-2 cte=quoted-printable text=\"Dzień dobry,\\nłączę raport.\\n\"\n"
            "P 0.0.0.1 text/html charset=utf-8 cte=quoted-printable "
            "text=\"<html><body><p>Zażółć</p><img src=\\\"cid:logo1\\\"></body></html>\\n\"\n"
            "P 0.0.1 image/png cte=base64 disposition=inline filename=logo.png cid=<logo1> sha256=" +
            RunForOutput({"sh", "-c", "sha256sum '" + logo + "' | cut -c1-64 | tr -d '\\n'"}) +
            "\n"
            "P 0.0.2 application/pdf cte=base64 disposition=attachment filename=raport.pdf sha256=" +
            RunForOutput({"sh", "-c", "sha256sum '" + report + "' | cut -c1-64 | tr -d '\\n'"}) + "\n";
        EXPECT_EQ(ParsedByPython(stored), expected);

        const std::string meta = ReadFile(fs::path(stored).replace_extension(".json"));
        EXPECT_NE(meta.find(std::string("\"tls\": ") + (c.tls ? "true" : "false")), std::string::npos) << meta;
        EXPECT_NE(meta.find("\"login\": \"orvix\""), std::string::npos) << meta;
        EXPECT_NE(
            meta.find("\"rcpt_tos\": [\"" + to + "\", \"kopia@orvix.example.com\", \"ukryta@orvix.example.com\"]"),
            std::string::npos)
            << meta;
        EXPECT_NE(meta.find("\"SIZE="), std::string::npos) << meta;
    }
}

// What goes wrong before the server takes the message: each case ends with its error text, the
// peer stores nothing and the temporary folder is gone.
TEST_F(SendThroughPeer, RefusedSessionsStoreNothing) {
    const std::string attachment = files.Write("a.txt", "zawartość");
    struct Case {
        const char* name;
        int security;
        const char* port;
        const char* user;  // nullptr: the peer's
        const char* password;
        bool no_ca_file;
        const char* error_prefix;  // after "(23) [host user] " unless it starts with "("
        const char* error_part;
    };
    const Case kCases[] = {
        {"STARTTLS required but not offered", 2, "ORVIX_TEST_SMTP_PORT", nullptr, nullptr, false, "-3 ",
         "does not offer STARTTLS"},
        {"code 4 requires TLS as well", 4, "ORVIX_TEST_SMTP_PORT", nullptr, nullptr, false, "-3 ",
         "does not offer STARTTLS"},
        {"certificate of an unknown CA", 1, "ORVIX_TEST_SMTP_BADCA_PORT", nullptr, nullptr, false, "-3 ",
         "certificate"},
        {"own CA unknown to the system store", 1, "ORVIX_TEST_SMTP_TLS_PORT", nullptr, nullptr, true, "-3 ",
         "certificate"},
        {"wrong password", 1, "ORVIX_TEST_SMTP_TLS_PORT", nullptr, "zle-haslo", false, "-6 ", "535"},
        {"no credentials: the reply, then why", 0, "ORVIX_TEST_SMTP_PORT", "", "", false, "(24) 250-",
         "\r\nNie podano u"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string to = UniqueRecipient("refused");
        TSmtpSkrzynka box = PeerBox(c.security, c.port);
        if (c.user != nullptr) box.LOGINSMTP = c.user;
        if (c.password != nullptr) box.PASWDSMTP = c.password;
        if (c.no_ca_file) box.TlsCaFile.clear();
        TWyslijWiadomoscRec message(box, TTextList{}, TTextList{to}, TTextList{}, TTextList{}, TTextList{}, TTextList{},
                                    TTextList{attachment}, u"Próba", u"Treść", false, 0, "", files.path.string(), "",
                                    "");
        const Sent result = SendIt(message);
        EXPECT_FALSE(result.sent);
        const std::string prefix = c.error_prefix[0] == '('
                                       ? std::string(c.error_prefix)
                                       : "(23) [" + box.SMTP + " " + box.LOGINSMTP + "] " + c.error_prefix;
        EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
        EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(PeerEnv("ORVIX_TEST_SMTP_PASSWORD")), std::string::npos);
        EXPECT_FALSE(fs::exists(files.path / std::to_string(kSendOwner)));
        EXPECT_TRUE(StoredMessages(to).empty());
    }
}

TEST_F(SendThroughPeer, CertificateCheckOptOutAcceptsAnUnknownCa) {
    const std::string to = UniqueRecipient("optout");
    TSmtpSkrzynka box = PeerBox(1, "ORVIX_TEST_SMTP_BADCA_PORT");
    box.TlsNoVerify = true;
    auto message = PlainMessage(box, to);
    const Sent result = SendIt(*message);
    ASSERT_TRUE(result.sent) << result.error;
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return StoredMessages(to).size() == 1; }));
}

TEST_F(SendThroughPeer, GlobalOptOutAppliesWhereTheMailboxSaysNothing) {
    const std::string to = UniqueRecipient("global");
    const TMailTlsDefaults saved = MailTlsDefaults();
    SetMailTlsDefaults({PeerEnv("ORVIX_TEST_SMTP_CA"), false});
    TSmtpSkrzynka box = PeerBox(1, "ORVIX_TEST_SMTP_TLS_PORT");
    box.TlsCaFile.clear();
    auto message = PlainMessage(box, to);
    SetMailTlsDefaults(saved);
    const Sent result = SendIt(*message);
    ASSERT_TRUE(result.sent) << result.error;
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return StoredMessages(to).size() == 1; }));
}

}  // namespace
