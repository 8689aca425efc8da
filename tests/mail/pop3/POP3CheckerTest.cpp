// The scripts' POP3 reader against the local POP3 peer (dovecot) over STLS and implicit TLS: it
// owns the peer's mailbox "box1", fills it with messages made by incoming_fixtures.py and
// lists, reads and deletes them.
#include <gtest/gtest.h>

#include "mail/POP3Checker.h"
#include "mail/WyslijWiadomosc.h"
#include "tests/mail/IncomingSupport.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

// TPOP3Checker is taken through real sessions in the order its callers need: SetAuthData, Connect,
// UIDLS to load the list of ids, then reading or deleting by message number, and Disconnect.
// Failures are reported through return values and ErrorMsg, which the tests compare in detail. The
// peer's host, ports, CA and password come from environment variables. The TLS defaults are shared
// by connections and are set before Connect. The constant serves both as the mailbox to fill and
// as the login name.
constexpr const char* kBox = "box1";

// The argument is the name of an environment variable, not a port. One host serves both the STLS
// and the implicit TLS port, so callers differ in that name alone.
std::string HostText(const char* port_variable) {
    return PeerEnv("ORVIX_TEST_POP3_HOST") + ":" + PeerEnv(port_variable);
}

// The setting outlives the test that makes it, and one test below resets it to empty. A test that
// needs the peer's certificate accepted must therefore call this itself.
void UsePeerCa() { SetMailTlsDefaults({PeerEnv("ORVIX_TEST_POP3_CA"), false}); }

TEST(POP3Checker, HostTextGivesHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    // The fallback is 110 even though security code 1, implicit TLS, is passed: the port is not
    // derived from the security mode. A service name such as "pop3" is not looked up and also
    // gives 110.
    const Case kCases[] = {
        {"poczta.example.com:995", "poczta.example.com", 995},
        {"poczta.example.com", "poczta.example.com", 110},
        {"poczta.example.com:pop3", "poczta.example.com", 110},
        {"poczta.example.com:", "poczta.example.com", 110},
    };
    for (const Case& c : kCases) {
        TPOP3Checker checker;
        checker.SetAuthData(c.text, "u", "p", "a@b.pl", 1);
        EXPECT_EQ(checker.Host, c.host) << c.text;
        EXPECT_EQ(checker.Port, c.port) << c.text;
        EXPECT_EQ(checker.Security, 1);
    }
    // Before any settings nothing is connected, and every reader says so.
    TPOP3Checker empty;
    EXPECT_FALSE(empty.Connect());
    // The value is -1 because no list was ever loaded. After a finished session the same call
    // gives 0, as the last test shows.
    EXPECT_EQ(empty.Count(), -1);
    EXPECT_EQ(empty.ErrorMsg, "TPOP3Checker.MessagesCount: Nie połączono."_w);
    EXPECT_EQ(empty.UIDLS(), "");
}

TEST(POP3Checker, RefusedLoginAndUnverifiedCertificate) {
    UsePeerCa();
    TPOP3Checker checker;
    checker.SetAuthData(HostText("ORVIX_TEST_POP3_PORT"), kBox, "zle-haslo-123", "box1@example.com", 2);
    EXPECT_FALSE(checker.Connect());
    EXPECT_TRUE(checker.ErrorMsg.starts_with("TPOP3Checker.Connect: ")) << checker.ErrorMsg;
    // The error may quote the server's answer but must not contain the password that was tried.
    EXPECT_EQ(checker.ErrorMsg.find("zle-haslo-123"), std::string::npos);
    // Implicit TLS against a certificate no trusted CA signed: no session.
    SetMailTlsDefaults({});
    // The password is the right one this time, so the refusal can be put down to the certificate.
    // The same checker is reused, with its settings replaced.
    checker.SetAuthData(HostText("ORVIX_TEST_POP3S_PORT"), kBox, PeerEnv("ORVIX_TEST_POP3_PASSWORD"), "", 1);
    EXPECT_FALSE(checker.Connect());
    EXPECT_TRUE(checker.ErrorMsg.starts_with("TPOP3Checker.Connect: ")) << checker.ErrorMsg;
}

TEST(POP3Checker, ListsReadsAndDeletes) {
    UsePeerCa();
    // The mailbox is filled before Connect because a POP3 session works on the messages present at
    // login.
    FillMailbox(kBox, {"plain_iso.eml", "mixed.eml", "delivery_date.eml"});
    test::TempDir attachments("orvix-pop3-att");
    const std::string folder = attachments.path.string() + "/";

    TPOP3Checker checker;
    checker.SetAuthData(HostText("ORVIX_TEST_POP3_PORT"), kBox, PeerEnv("ORVIX_TEST_POP3_PASSWORD"), "box1@example.com",
                        2);
    ASSERT_TRUE(checker.Connect()) << checker.ErrorMsg;
    EXPECT_EQ(checker.Count(), 3);  // from STAT: no list held yet
    // Reading by number needs the list of ids first. Until UIDLS has loaded it, the call fails
    // even for a number that exists on the server.
    EXPECT_FALSE(checker.RetrieveHeader(1));
    EXPECT_EQ(checker.ErrorMsg, "TPOP3Checker.RetrieveHeader(1): lista UIDL nie została pobrana!"_w);

    const std::vector<std::string> uidls = Lines(checker.UIDLS());
    ASSERT_EQ(uidls.size(), 3u);
    // Message numbers start at 1 and the vector at 0. Lines leaves the carriage return on each
    // entry, hence the added "\r".
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(checker.UIDL(i) + "\r", uidls[static_cast<std::size_t>(i - 1)]);
    for (int outside : {0, -1, 4}) EXPECT_EQ(checker.UIDL(outside), "") << outside;
    int listing = 0;
    // Rebuilds the size of the listing line by line: the number, a blank, the id and CRLF. An id
    // of 10 characters for message 1 counts as 1 + 1 + 10 + 2 = 14.
    for (int i = 1; i <= 3; ++i) listing += static_cast<int>(std::to_string(i).size() + 1 + checker.UIDL(i).size() + 2);
    EXPECT_EQ(checker.UIDLSSize(), listing);
    int sizes = 0;
    for (int i = 1; i <= 3; ++i) sizes += checker.MsgSize(i);
    EXPECT_GT(sizes, 0);
    EXPECT_EQ(checker.MailBoxSize(), sizes);
    // The number goes to the server, whose -ERR ends up in ErrorMsg; the size is then 0.
    // RetrieveHeader and RetrieveMessage instead refuse such numbers with a range message of their
    // own.
    EXPECT_EQ(checker.MsgSize(9), 0);
    EXPECT_TRUE(checker.ErrorMsg.starts_with("TPOP3Checker.MsgSize(9): -ERR")) << checker.ErrorMsg;

    // Headers: the subjects tell the messages apart (the server's order is its own).
    int mixed = 0;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(checker.RetrieveHeader(i)) << checker.ErrorMsg;
        // A header request brings no body, so the text and the attachment list must be empty, not
        // left over from an earlier message.
        EXPECT_EQ(checker.Message_AttachmentCount(), 0);
        EXPECT_EQ(checker.Message_TextBody(), "");
        if (checker.Message_Subject() == "Faktury za grudzień") {
            mixed = i;
            EXPECT_EQ(checker.Message_FromName(), "Anna Nowak");
            EXPECT_EQ(checker.Message_FromAddress(), "anna@nadawca.example.com");
            EXPECT_EQ(checker.Message_MsgId(), "mixed@nadawca.example.com");
            EXPECT_EQ(checker.Message_RecipientsCount(0), 1);
            EXPECT_EQ(checker.Message_RecipientAddress(0, 0), "biuro@odbiorca.example.com");
            // Index 5 lies past the single recipient and gives an empty name instead of an error;
            // the unknown kind 3 below likewise counts as 0.
            EXPECT_EQ(checker.Message_RecipientName(0, 5), "");
            EXPECT_EQ(checker.Message_RecipientsCount(3), 0);
        }
    }
    // Zero is never a valid message number, so it marks "not found". The test stops here in that
    // case, because the steps below read and delete this message.
    ASSERT_NE(mixed, 0);
    EXPECT_FALSE(checker.RetrieveHeader(0));
    EXPECT_EQ(checker.ErrorMsg, "TPOP3Checker.RetrieveHeader(0): numer wiadomości poza zakresem!"_w);
    EXPECT_FALSE(checker.RetrieveMessage(4, folder));
    EXPECT_EQ(checker.ErrorMsg, "TPOP3Checker.RetrieveMessage(4): numer wiadomości poza zakresem!"_w);

    // The whole message: without a folder nothing is written, with one the parts are.
    ASSERT_TRUE(checker.RetrieveMessage(mixed, "")) << checker.ErrorMsg;
    EXPECT_EQ(checker.Message_AttachmentCount(), 13);
    EXPECT_TRUE(fs::is_empty(attachments.path));
    ASSERT_TRUE(checker.RetrieveMessage(mixed, folder)) << checker.ErrorMsg;
    EXPECT_EQ(checker.Message_TextBody(), "Treść w UTF-8: żółw\r\n");
    EXPECT_EQ(checker.Message_Attachment(1), "faktura.pdf");
    // Attachments are numbered from 0, so with 13 of them the last index is 12, and 13 gives an
    // empty name.
    EXPECT_EQ(checker.Message_Attachment(13), "");
    // The second invoice is stored beside faktura.pdf under a numbered name, with a blank before
    // the extension, so neither file overwrites the other.
    EXPECT_EQ(ReadFile(attachments.path / "faktura(5) .pdf"), "%PDF-1.4 second invoice\n");

    // A deleted message is no longer found by its id.
    const std::string deleted_uidl = checker.UIDL(mixed);
    ASSERT_TRUE(checker.DeleteMessage(mixed)) << checker.ErrorMsg;
    EXPECT_FALSE(checker.RetrieveHeader(mixed));
    EXPECT_EQ(checker.ErrorMsg, "TPOP3Checker.RetrieveHeader(" + std::to_string(mixed) +
                                    std::string("): wiadomość nie została odnaleziona na serwerze!"_w));
    int number = mixed;
    // An id that is no longer there gives false with an empty ErrorMsg, which lets a caller tell
    // "gone" from a failed call.
    EXPECT_FALSE(checker.CorrectMsgNum(deleted_uidl, number));
    EXPECT_EQ(checker.ErrorMsg, "");
    EXPECT_FALSE(checker.DeleteMessage(9));
    EXPECT_TRUE(checker.ErrorMsg.starts_with("TPOP3Checker.DeleteMessage(9): -ERR")) << checker.ErrorMsg;

    // After QUIT every reader says it is not connected.
    checker.Disconnect();
    EXPECT_EQ(checker.UIDL(1), "");
    EXPECT_EQ(checker.UIDLS(), "");
    EXPECT_EQ(checker.Count(), 0);  // the failed load keeps an empty list
    struct After {
        std::function<bool()> call;
        std::string error;
    };
    // The expected texts are UTF-8, so ErrorMsg is converted before the comparison. Two wordings
    // occur, "Nie połączono" and "Nie podłączono", and both are pinned as they are. The number in
    // the last text is fixed when the table is built, before the calls run.
    const After kAfter[] = {
        {[&] { return checker.UIDLSSize() == -1; }, "TPOP3Checker.UIDLSSize: Nie połączono."},
        {[&] { return checker.MailBoxSize() == -1; }, "TPOP3Checker.MailBoxSize: Nie połączono."},
        {[&] { return checker.MsgSize(1) == 0; }, "TPOP3Checker.MsgSize(1): Nie połączono."},
        {[&] { return !checker.RetrieveHeader(1); }, "TPOP3Checker.RetrieveHeader(1): Nie podłączono."},
        {[&] { return !checker.RetrieveMessage(1, folder); }, "TPOP3Checker.RetrieveMessage(1): Nie podłączono."},
        {[&] { return !checker.DeleteMessage(1); }, "TPOP3Checker.DeleteMessage: Nie połączono."},
        {[&] { return !checker.CorrectMsgNum("x", number); },
         "TPOP3Checker.CorrectMsgNum(" + std::to_string(number) + "): Nie podłączono."},
    };
    for (const After& a : kAfter) {
        EXPECT_TRUE(a.call()) << a.error;
        EXPECT_EQ(Win1250ToUtf8(checker.ErrorMsg), a.error);
    }

    // The deletion took effect at QUIT; implicit TLS reads the rest.
    checker.SetAuthData(HostText("ORVIX_TEST_POP3S_PORT"), kBox, PeerEnv("ORVIX_TEST_POP3_PASSWORD"),
                        "box1@example.com", 1);
    ASSERT_TRUE(checker.Connect()) << checker.ErrorMsg;
    EXPECT_EQ(checker.Count(), 2);
    // Ids stay the same between sessions, unlike message numbers, so the deleted message can be
    // looked for by its id. This call also loads the list that RetrieveMessage below needs.
    EXPECT_EQ(checker.UIDLS().find(deleted_uidl), std::string::npos);
    ASSERT_TRUE(checker.RetrieveMessage(1, ""));
    // Either of the two remaining messages may come first, since the server decides the order.
    EXPECT_TRUE(checker.Message_Subject() == "x" || checker.Message_Subject() == "Zażółć gęślą jaźń");
}

}  // namespace
