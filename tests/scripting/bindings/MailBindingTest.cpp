// TPOP3Checker and TMessageParser from scripts: against the run's POP3 peer (dovecot, STLS with
// the run's CA; the mailbox "box7" belongs to this suite and is seeded per test) and over message
// files: the error texts as scripts see them, the id list, a message re-found by its id after
// another client's deletion, addressees, priorities, and attachments kept inside their folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/WyslijWiadomosc.h"
#include "platform/script/Engine.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting {
namespace {

namespace fs = std::filesystem;
using orvix::test::PeerEnv;
using script::Engine;
using test::Quoted;
using test::RunScript;

// Builds script programs as strings, runs them through the engine and compares what they print
// with exact text, so values, error texts and their order are checked together. Mailbox tests
// write messages straight into the server's Maildir and then read them back over POP3, while
// parser tests need only files in a temporary folder. Seeding has to come before the sessions that
// rely on message numbers, and what a finished session deleted shapes what the next one sees.
// Every test that seeds works on the same mailbox, so two runs at once would disturb each other.
constexpr const char* kBox = "box7";

// Has no X-Priority header, and the parser test expects priority 0 for it. There it is loaded
// right after kHigh, so a 1 kept from the earlier load would show.
const char* const kFirst =
    "From: Pierwszy <p@example.com>\r\nTo: box7@example.com\r\nSubject: pierwsza\r\n"
    "Message-ID: <m1@example.com>\r\nDate: Tue, 15 Dec 2026 10:00:00 +0100\r\n\r\nraz\r\n";
// Subject "Zażółć" as an encoded word; X-Priority 5 is "Niski"; an attachment whose name climbs.
const char* const kFull =
    "From: Jan Kowalski <jan@example.com>\r\nTo: Anna <anna@example.com>, bob@example.com\r\n"
    "Cc: Celina <c@example.com>\r\nSubject: =?utf-8?B?WmHFvMOzxYLEhw==?=\r\nMessage-ID: <m2@example.com>\r\n"
    "Date: Tue, 15 Dec 2026 11:00:00 +0100\r\nX-Priority: 5 (Lowest)\r\n"
    "Disposition-Notification-To: jan@example.com\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nTreść żółw\r\n--b1\r\n"
    "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../../evil.txt\"\r\n\r\nzło\r\n"
    "--b1--\r\n";
// X-Priority 1 is expected to read as priority 1. There is no Disposition-Notification-To, so the
// receipt flag must go back to FALSE after kFull, which had one.
const char* const kHigh =
    "From: Trzeci <t@example.com>\r\nTo: box7@example.com\r\nSubject: trzecia\r\nX-Priority: 1 (Highest)\r\n"
    "Message-ID: <m3@example.com>\r\nDate: Tue, 15 Dec 2026 12:00:00 +0100\r\n\r\ntrzy\r\n";
// The HTML part points at the image by its Content-ID. The header has angle brackets, <logo@x>,
// but scripts are expected to get the id without them, as logo@x.
const char* const kHtml =
    "From: H <h@example.com>\r\nTo: box7@example.com\r\nSubject: html\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/related; boundary=\"r1\"\r\n\r\n--r1\r\nContent-Type: text/html\r\n\r\n"
    "<html><body><img src=\"cid:logo@x\"></body></html>\r\n--r1\r\nContent-Type: image/png\r\n"
    "Content-ID: <logo@x>\r\nContent-Disposition: inline; filename=\"logo.png\"\r\n\r\nPNG\r\n--r1--\r\n";

class MailBinding : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.RegisterModules();
        SetMailTlsDefaults({PeerEnv("ORVIX_TEST_POP3_CA"), false});
    }
    // The defaults set in SetUp live outside the fixture, so they are put back to an empty value
    // here. Otherwise later tests in the same process would inherit this suite's CA.
    void TearDown() override { SetMailTlsDefaults({}); }

    fs::path Maildir() const { return fs::path(PeerEnv("ORVIX_TEST_POP3_HOMES")) / kBox / "Maildir"; }

    // Empties the mailbox, then delivers the messages one by one, each seen by a session before
    // the next comes, so that the server numbers them in this order.
    void Seed(const std::vector<std::string>& messages) {
        // Both folders have to be emptied: the server moves messages it has seen from new to cur,
        // so leftovers of an earlier test usually sit in cur and would shift the numbering.
        for (const char* sub : {"new", "cur"})
            for (const auto& entry : fs::directory_iterator(Maildir() / sub)) fs::remove(entry.path());
        int n = 0;
        for (const std::string& text : messages) {
            // Process id plus a counter, for example 4711.2.binding for the second message, keeps
            // names distinct within one seeding.
            const std::string name = std::to_string(::getpid()) + "." + std::to_string(++n) + ".binding";
            const fs::path tmp = Maildir() / "tmp" / name;
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the file is moved.
            std::ofstream(tmp, std::ios::binary) << text;
            // The server may read the file under another account, so read access is added before
            // the message becomes visible in new.
            fs::permissions(tmp, fs::perms::others_read, fs::perm_options::add);
            // Usual Maildir delivery: the rename within one file system is atomic, so the server
            // cannot pick up a half-written message.
            fs::rename(tmp, Maildir() / "new" / name);
            // Besides checking the count (1, then 2, then 3), this opens the session that makes
            // the server number the message before the next one arrives.
            EXPECT_EQ(std::to_string(n) + "\n", Run("WriteLn(p.Count);"));
        }
    }

    // A script with a connected checker `p` (security code 2: STLS required).
    std::string Run(const std::string& body) {
        // A failed Connect prints its error and the body still runs, so a connection problem
        // appears as an extra first line in the compared output. The finally block frees the
        // checker even when the body raises. Bodies may use s, u, i and n without declaring them.
        return RunScript(engine_,
                         "var p: TPOP3Checker; s, u: String; i, n: Integer;\nbegin\np := TPOP3Checker.Create;\n"
                         "p.SetAuthData(" +
                             Quoted(host_) + ", " + Quoted(kBox) + ", " + Quoted(PeerEnv("ORVIX_TEST_POP3_PASSWORD")) +
                             ", 'box7@example.com', 2);\nif not p.Connect then WriteLn(p.ErrorMsg);\ntry\n" + body +
                             "\nfinally\np.Free;\nend;\nend.");
    }

    Engine engine_;
    orvix::test::TempDir dir_{"orvix-mailbind"};
    // SetAuthData takes the port as part of the host text, in the form host:port.
    std::string host_ = PeerEnv("ORVIX_TEST_POP3_HOST") + ":" + PeerEnv("ORVIX_TEST_POP3_PORT");
};

// Connect is tried with a wrong password. Only the first 22 characters of its error are compared,
// exactly the length of "TPOP3Checker.Connect: ", because the rest depends on the server's reply.
// Pos must give 0, which shows that the password is not repeated in the error.
TEST_F(MailBinding, ErrorTextsOfACheckerThatIsNotConnected) {
    const std::string out = RunScript(
        engine_,
        "var p: TPOP3Checker; n: Integer;\nbegin\np := TPOP3Checker.Create;\n"
        "WriteLn(p.Count, ' ', p.ErrorMsg);\n"
        "p.SetAuthData(" +
            Quoted(host_) + ", " + Quoted(kBox) +
            ", 'zle-haslo-123', '', 2);\n"
            "WriteLn(p.Connect, ' ', Copy(p.ErrorMsg, 1, 22), ' ', Pos('zle-haslo', p.ErrorMsg));\n"
            "WriteLn(p.Count, ' ', p.ErrorMsg);\nWriteLn(p.MsgSize(1), ' ', p.ErrorMsg);\n"
            "WriteLn(p.MailBoxSize, ' ', p.ErrorMsg);\nWriteLn(p.UIDLSSize, ' ', p.ErrorMsg);\n"
            "WriteLn('[', p.UIDLS, '] ', p.ErrorMsg);\nWriteLn(p.DeleteMessage(2), ' ', p.ErrorMsg);\n"
            "WriteLn(p.RetrieveHeader(1), ' ', p.ErrorMsg);\nWriteLn(p.RetrieveMessage(2, ''), ' ', p.ErrorMsg);\n"
            "n := 3; WriteLn(p.CorrectMsgNum('x', n), ' ', n, ' ', p.ErrorMsg);\n"
            "p.ErrorMsg := 'własny'; WriteLn(p.ErrorMsg);\np.Disconnect; p.Free;\nend.");
    // The output relies on each call running before ErrorMsg is read in the same WriteLn. Failure
    // values differ: MsgSize gives 0, while Count, MailBoxSize and UIDLSSize give -1.
    // CorrectMsgNum leaves n at 3. The two wordings, "połączono" and "podłączono", are both
    // compared literally.
    EXPECT_EQ(
        "-1 TPOP3Checker.MessagesCount: Nie połączono.\n"
        "FALSE TPOP3Checker.Connect:  0\n"
        "-1 TPOP3Checker.MessagesCount: Nie połączono.\n"
        "0 TPOP3Checker.MsgSize(1): Nie połączono.\n"
        "-1 TPOP3Checker.MailBoxSize: Nie połączono.\n"
        "-1 TPOP3Checker.UIDLSSize: Nie połączono.\n"
        "[] TPOP3Checker._UIDLS: Nie połączono.\n"
        "FALSE TPOP3Checker.DeleteMessage: Nie połączono.\n"
        "FALSE TPOP3Checker.RetrieveHeader(1): Nie podłączono.\n"
        "FALSE TPOP3Checker.RetrieveMessage(2): Nie podłączono.\n"
        "FALSE 3 TPOP3Checker.CorrectMsgNum(3): Nie podłączono.\n"
        "własny\n",
        out);
}

// Bad indexes give empty texts, and UIDL leaves ErrorMsg untouched, which the marker "znacznik"
// shows. Recipient kind 0 is To, with Anna and bob, and kind 1 is Cc, with Celina. RetrieveHeader
// reports 0 attachments for message 2, RetrieveMessage reports 1. After DeleteMessage(1) Count
// still says 3; the drop to 2 shows only in the next session, once Disconnect has ended this one.
TEST_F(MailBinding, ReadsListsAndReFindsMessagesById) {
    Seed({kFirst, kFull, kHigh});
    const std::string folder = dir_.path.string() + "/att/";
    fs::create_directories(folder);
    // Session 1: the list, its edges, the full message, and the deletion of message 1.
    EXPECT_EQ(
        "3\nTRUE 3\n[] [] [] znacznik\n"
        "FALSE TPOP3Checker.RetrieveHeader(0): numer wiadomości poza zakresem!\n"
        "TRUE Jan Kowalski jan@example.com Zażółć m2@example.com 0\n"
        "TRUE [Treść żółw] 1 .._.._evil.txt\n"
        "2 1 0 [Anna] [bob@example.com] [Celina] [] [] []\n"
        "TRUE 3\n",
        Run("WriteLn(p.Count);\nu := p.UIDLS; WriteLn(p.UIDLSSize > 0, ' ', p.Count);\n"
            "p.ErrorMsg := 'znacznik'; WriteLn('[', p.UIDL(0), '] [', p.UIDL(-1), '] [', p.UIDL(4), '] ', "
            "p.ErrorMsg);\n"
            "WriteLn(p.RetrieveHeader(0), ' ', p.ErrorMsg);\n"
            "WriteLn(p.RetrieveHeader(2), ' ', p.Message_FromName, ' ', p.Message_FromAddress, ' ', p.Message_Subject, "
            "' ', p.Message_MsgId, ' ', p.Message_AttachmentCount);\n"
            "WriteLn(p.RetrieveMessage(2, " +
            Quoted(folder) +
            "), ' [', p.Message_TextBody, '] ', p.Message_AttachmentCount, ' ', p.Message_Attachment(0));\n"
            "WriteLn(p.Message_RecipientsCount(0), ' ', p.Message_RecipientsCount(1), ' ', "
            "p.Message_RecipientsCount(3), "
            "' [', p.Message_RecipientName(0, 0), '] [', p.Message_RecipientAddress(0, 1), '] [', "
            "p.Message_RecipientName(1, 0), '] [', p.Message_RecipientName(3, 0), '] [', "
            "p.Message_RecipientAddress(0, 2), '] [', p.Message_RecipientName(0, -1), ']');\n"
            "WriteLn(p.DeleteMessage(1), ' ', p.Count);\np.Disconnect;"));
    // The attachment stayed inside its folder.
    EXPECT_TRUE(fs::exists(fs::path(folder) / ".._.._evil.txt"));
    // Climbing one level from att/ would land here. The name in the message climbs two, to the
    // parent folder checked next.
    EXPECT_FALSE(fs::exists(dir_.path / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir_.path.parent_path() / "evil.txt"));

    // Session 2: the full message moved from 2 to 1 and is re-found by its id; the deleted one
    // is not, and a message deleted in this session is gone for RetrieveMessage.
    const std::string out = Run(
        "WriteLn(p.Count);\nu := p.UIDL(1); n := 2; WriteLn(p.CorrectMsgNum(u, n), ' ', n, ' [', p.ErrorMsg, ']');\n"
        "n := 1; WriteLn(p.CorrectMsgNum('nie-ma-takiego', n), ' ', n, ' [', p.ErrorMsg, ']');\n"
        "WriteLn(p.DeleteMessage(2), ' ', p.RetrieveMessage(2, ''), ' ', p.ErrorMsg);\n"
        "WriteLn(p.RetrieveHeader(1), ' ', p.Message_Subject);");
    // The id now at number 1 is looked up with the stale number 2, so n is corrected to 1. An
    // unknown id returns FALSE, leaves n alone and sets no error text, so callers must test the
    // result and not ErrorMsg.
    EXPECT_EQ(
        "2\nTRUE 1 []\nFALSE 1 []\n"
        "TRUE FALSE TPOP3Checker.RetrieveMessage(2): wiadomość nie została odnaleziona na serwerze!\n"
        "TRUE Zażółć\n",
        out);
}

// The codes that require TLS (2 and 4) refuse a server that offers no STLS before the login:
// the password never travels in the clear.
TEST_F(MailBinding, TlsRequiredRefusesAServerWithoutStls) {
    for (int code : {2, 4}) {
        SCOPED_TRACE(code);
        // A new server for each code, so the log holds only that code's session.
        mailtest::FloodingPop3 server("");
        const std::string out = RunScript(
            engine_, "var p: TPOP3Checker; begin p := TPOP3Checker.Create; p.SetAuthData('127.0.0.1:" +
                         std::to_string(server.Port()) + "', 'u', 'tajne-haslo', '', " + std::to_string(code) +
                         "); WriteLn(p.Connect, ' ', Copy(p.ErrorMsg, 1, 22)); p.Free; end.");
        EXPECT_EQ("FALSE TPOP3Checker.Connect: \n", out);
        const std::string log = server.Log();
        // Shows that the client did reach the server and ask for its capabilities. Without this,
        // the two absence checks below would also pass if no connection had been made.
        EXPECT_NE(std::string::npos, log.find("CAPA")) << log;
        EXPECT_EQ(std::string::npos, log.find("PASS")) << log;
        EXPECT_EQ(std::string::npos, log.find("tajne-haslo")) << log;
    }
}

// One parser object loads four paths in turn, so values left over from an earlier message would
// show in the next line.
TEST_F(MailBinding, MessageFilesThroughTheParser) {
    const std::string full = dir_.Write("full.eml", kFull);
    const std::string high = dir_.Write("high.eml", kHigh);
    const std::string plain = dir_.Write("plain.eml", kFirst);
    const std::string html = dir_.Write("html.eml", kHtml);
    const std::string missing = (dir_.path / "brak.eml").string();
    const std::string folder = dir_.path.string() + "/att/";
    fs::create_directories(folder);
    const auto run = [&](const std::string& body) {
        return RunScript(engine_,
                         "var m: TMessageParser;\nbegin\nm := TMessageParser.Create;\n" + body + "\nm.Free;\nend.");
    };
    // The failed load of the missing file must also clear the previous message: the subject is
    // empty and there are 0 recipients, although kFirst was loaded just before. Attachment index 1
    // is past the end and gives an empty name.
    EXPECT_EQ(
        "TRUE [] Zażółć 0 TRUE 1 .._.._evil.txt [] []\n"
        "2 [bob@example.com] 0 []\n"
        "TRUE 1 FALSE\nTRUE 0\n"
        "FALSE TMessageParser.LoadMessage: nie znaleziono pliku \"" +
            missing + "\" [] 0\n",
        run("WriteLn(m.LoadMessage(" + Quoted(full) + ", " + Quoted(folder) +
            "), ' [', m.ErrorMsg, '] ', m.Message_Subject, ' ', m.Message_Priority, ' ', m.Message_Receipt, ' ', "
            "m.Message_AttachmentCount, ' ', m.Message_AttachmentFile(0), ' [', m.Message_AttachmentFile(1), '] [', "
            "m.Message_AttachmentCID(0), ']');\n"
            "WriteLn(m.Message_RecipientsCount(0), ' [', m.Message_RecipientAddress(0, 1), '] ', "
            "m.Message_RecipientsCount(3), ' [', m.Message_RecipientAddress(3, 0), ']');\n"
            "WriteLn(m.LoadMessage(" +
            Quoted(high) +
            ", ''), ' ', m.Message_Priority, ' ', m.Message_Receipt);\n"
            "WriteLn(m.LoadMessage(" +
            Quoted(plain) +
            ", ''), ' ', m.Message_Priority);\n"
            "WriteLn(m.LoadMessage(" +
            Quoted(missing) +
            ", ''), ' ', m.ErrorMsg, ' [', m.Message_Subject, '] ', "
            "m.Message_RecipientsCount(0));"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / ".._.._evil.txt"));
    EXPECT_FALSE(fs::exists(dir_.path / "evil.txt"));
    // aZamienCID changes nothing.
    const std::string read =
        "WriteLn(m.Message_HTMLBody, '|', m.Message_AttachmentCount, '|', m.Message_AttachmentCID(0), "
        "'|', m.Message_AttachmentFile(0));";
    const std::string without = run("m.LoadMessage(" + Quoted(html) + ", '', False, False);" + read);
    const std::string with = run("m.LoadMessage(" + Quoted(html) + ", '', False, True);" + read);
    // Equality alone would also hold for two empty outputs, so this and the next check prove that
    // the HTML and the attachment id were really read.
    EXPECT_NE(without.find("cid:logo@x"), std::string::npos) << without;
    EXPECT_NE(without.find("|logo@x|"), std::string::npos) << without;
    EXPECT_EQ(without, with);
}

}  // namespace
}  // namespace orvix::scripting
