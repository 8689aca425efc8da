// The exact SMTP dialogues of refusals and of the data phase, against a scripted server that
// logs every line it receives: which commands are sent, which are not, and the error texts.
#include <gtest/gtest.h>

#include "mail/WyslijWiadomosc.h"
#include "tests/mail/MailTestSupport.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

// Runs whole sends against a scripted SMTP server and compares three things: the error text, the
// command log and the encoded message. ScriptedBox points a mailbox at the server's port, a script
// decides which step answers with a refusal, and Send reports through its lines, error and sent
// arguments. Commands reduces the server's log to what is stable between runs, while Replace puts
// the actual port and message size into the expected texts. The log has to be taken after Send
// returns, and EncodedLines is read from the same message object.
constexpr int64_t kDialogueOwner = 8002;

TSmtpSkrzynka ScriptedBox(int port) {
    TSmtpSkrzynka box;
    box.SMTP = "127.0.0.1:" + std::to_string(port);
    box.LOGINSMTP = "jan";
    box.PASWDSMTP = "tajne";
    box.EMAIL = "Biuro <biuro@orvix.example.com>";
    box.EMAILNADAWCA = "Biuro";
    return box;
}

// The commands of a log, with the EHLO name and the AUTH token left out.
std::string Commands(const std::string& log) {
    std::string out;
    for (const std::string& line : Lines(log)) {
        // Lines marked D: are message content from the data phase. They are dropped here, so
        // checks on the content have to search the raw log instead.
        if (line.rfind("D:", 0) == 0) continue;
        std::string shown = line;
        if (line.rfind("EHLO ", 0) == 0) shown = "EHLO";
        // The token that follows depends on the login and password of the box. Cutting it keeps
        // credentials out of the expected texts and still proves which mechanism was used.
        if (line.rfind("AUTH PLAIN ", 0) == 0) shown = "AUTH PLAIN";
        out += shown + "\n";
    }
    return out;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, as an empty one is
// found at any position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// JSON members without the surrounding braces, so that a case can append its own refusal after a
// comma. The SIZE line in the greeting is what lets the client add SIZE= to MAIL FROM.
const char* const kEhloWithAuth = R"("ehlo": ["250-scripted", "250-AUTH PLAIN", "250 SIZE 100000"])";

class Dialogue : public ::testing::Test {
protected:
    // Holds the attachment and also serves as the parent of the temporary folder that Send
    // creates, which lets a test look for leftovers in a place of its own.
    test::TempDir files{"orvix-mail-dialogue"};
};

TEST_F(Dialogue, RefusalsEndTheSessionWithTheirStepText) {
    struct Case {
        const char* name;
        std::string script;
        std::string expected_error;  // PORT stands for the server's port, SIZE for the message size
        std::string expected_commands;
    };
    // The second SIZE is a placeholder: the whole text SIZE=SIZE is replaced below, so a message
    // of 900 bytes is expected as SIZE=900. The cases that stop before MAIL FROM spell out their
    // commands instead.
    const std::string kEnvelope = "EHLO\nAUTH PLAIN\nMAIL FROM:<biuro@orvix.example.com> SIZE=SIZE\n";
    // The number in parentheses tells the step that failed: 23 for a refused login, 24 for no
    // usable mechanism, 25 for the sender, 27 for a recipient, 31 for DATA or the end of the
    // message. The expected commands stop right after the refused one and go on to CLOSED without
    // a QUIT. With b refused, for example, c is not offered and DATA is not sent.
    const Case kCases[] = {
        {"second of three recipients refused",
         std::string(kEhloWithAuth) + R"(, "RCPT": ["250 OK", "550 5.1.1 No such user", "250 OK"])",
         "(27)  FRT: 550 5.1.1 No such user RC: 550 RS: 550 5.1.1 No such user ECS: Permanent "
         "Failure-Addressing Status-Bad destination mailbox address",
         kEnvelope + "RCPT TO:<a@x.example.com>\nRCPT TO:<b@x.example.com>\nCLOSED\n"},
        {"message refused after the terminator",
         std::string(kEhloWithAuth) + R"(, "END": "554 5.6.0 Message rejected")",
         "(31)  FRT: 554 5.6.0 Message rejected RC: 554 RS: 554 5.6.0 Message rejected ECS: Permanent "
         "Failure-Message Content or Media Status-Other or undefined media error\r\nLog: Sending terminator ... "
         "554\r\n554 5.6.0 Message rejected",
         kEnvelope +
             "RCPT TO:<a@x.example.com>\nRCPT TO:<b@x.example.com>\nRCPT TO:<c@x.example.com>\nDATA\nDATA-STARTED\n"
             "TERMINATOR\nCLOSED\n"},
        {"DATA refused", std::string(kEhloWithAuth) + R"(, "DATA": "451 4.3.0 Try later")",
         "(31)  FRT: 451 4.3.0 Try later RC: 451 RS: 451 4.3.0 Try later ECS: Persistent Transient "
         "Failure-Mail System Status\r\nLog: Sending DATA ... 451",
         kEnvelope + "RCPT TO:<a@x.example.com>\nRCPT TO:<b@x.example.com>\nRCPT TO:<c@x.example.com>\nDATA\nCLOSED\n"},
        // What the server sends goes into the task's log: its control characters are quoted as \xNN.
        {"sender refused with control characters",
         std::string(kEhloWithAuth) + R"(, "MAIL": "553 5.1.8 \u001b[31mOdmowa\u0007\rukryte")",
         "(25)  FRT: 553 5.1.8 \\x1b[31mOdmowa\\x07\\x0dukryte RC: 553 RS: 553 5.1.8 \\x1b[31mOdmowa\\x07\\x0dukryte "
         "ECS: Permanent Failure-Addressing Status-Bad sender's system address",
         kEnvelope + "CLOSED\n"},
        {"sender refused", std::string(kEhloWithAuth) + R"(, "MAIL": "553 5.1.8 Sender domain refused")",
         "(25)  FRT: 553 5.1.8 Sender domain refused RC: 553 RS: 553 5.1.8 Sender domain refused ECS: Permanent "
         "Failure-Addressing Status-Bad sender's system address",
         kEnvelope + "CLOSED\n"},
        {"login refused", std::string(kEhloWithAuth) + R"(, "AUTH": "535 5.7.8 Authentication credentials invalid")",
         "(23) [127.0.0.1:PORT jan] -6 Authentication refused: 535 5.7.8 Authentication credentials invalid",
         "EHLO\nAUTH PLAIN\nCLOSED\n"},
        {"no authentication offered", R"("ehlo": ["250-scripted", "250 SIZE 100000"])",
         "(24) 250-scripted\r\n250 SIZE 100000\r\nSerwer SMTP nie oferuje logowania (AUTH CRAM-MD5, PLAIN ani LOGIN).",
         "EHLO\nCLOSED\n"},
        {"only a login mechanism the client does not speak",
         R"("ehlo": ["250-scripted", "250-AUTH GSSAPI XOAUTH2", "250 SIZE 100000"])",
         "(24) 250-scripted\r\n250-AUTH GSSAPI XOAUTH2\r\n250 SIZE 100000\r\nSerwer SMTP nie oferuje logowania (AUTH "
         "CRAM-MD5, PLAIN ani LOGIN).",
         "EHLO\nCLOSED\n"},
    };
    const std::string attachment = files.Write("zalacznik.txt", "dane");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, since a script describes one session and the log must hold
        // that session alone.
        ScriptedSmtp server(c.script);
        // The three recipients come from two lists, a and b from the first and c from a later one.
        // The RCPT commands are expected in that order, which is why the second scripted RCPT
        // answer hits b.
        TWyslijWiadomoscRec message(ScriptedBox(server.Port()), TTextList{},
                                    TTextList{"a@x.example.com", "b@x.example.com"}, TTextList{},
                                    TTextList{"c@x.example.com"}, TTextList{}, TTextList{}, TTextList{attachment},
                                    u"Temat", u"Treść", false, 0, "", files.path.string(), "", "");
        int lines = 0;
        // Starts as the opposite of the expected result, so the check below fails if Send leaves
        // it untouched.
        bool sent = true;
        AnsiString error;
        message.Send(kDialogueOwner, lines, error, sent);
        EXPECT_FALSE(sent);
        int64_t size = 0;
        // The announced size counts the two bytes of CRLF that end a line on the wire but are not
        // part of the encoded line. Lines of 10, 0 and 5 characters give 15 + 3 * 2 = 21.
        for (const std::string& line : message.EncodedLines()) size += static_cast<int64_t>(line.size()) + 2;
        EXPECT_EQ(error, Replace(c.expected_error, "PORT", std::to_string(server.Port())));
        EXPECT_EQ(Commands(server.Log()), Replace(c.expected_commands, "SIZE=SIZE", "SIZE=" + std::to_string(size)));
        // The folder is named after the owner number, and it has to be gone after a failed send as
        // well.
        EXPECT_FALSE(fs::exists(files.path / std::to_string(kDialogueOwner))) << "the temporary folder stays";
    }
}

TEST_F(Dialogue, AcceptedMessageIsDotStuffedAndEndsWithQuit) {
    ScriptedSmtp server(kEhloWithAuth);
    TWyslijWiadomoscRec message(ScriptedBox(server.Port()), TTextList{}, TTextList{"a@x.example.com"}, TTextList{},
                                TTextList{}, TTextList{}, TTextList{"ukryty@x.example.com"}, TTextList{}, u"Kropki",
                                u"pierwsza\n.\n..dwie\nostatnia", false, 0, "", "", "", "");
    int lines = 0;
    bool sent = false;
    AnsiString error;
    message.Send(kDialogueOwner, lines, error, sent);
    EXPECT_TRUE(sent) << error;
    EXPECT_EQ(error, "");
    const std::string log = server.Log();
    // A line that starts with a dot gets one more: "." travels as ".." and "..dwie" as "...dwie".
    // Without it the server would take the lone dot for the end of the message and lose the rest.
    // Searching for both lines in one text also proves that they stay adjacent.
    EXPECT_NE(log.find("\nD:..\nD:...dwie\n"), std::string::npos) << log;
    // Comparing from the first RCPT leaves out the greeting, the login and the size, which the
    // refusal cases already cover.
    EXPECT_EQ(Commands(log).substr(Commands(log).find("RCPT")),
              "RCPT TO:<a@x.example.com>\nRCPT TO:<ukryty@x.example.com>\nDATA\nDATA-STARTED\nTERMINATOR\nQUIT\n"
              "CLOSED\n");
    // The blind copy is in the envelope only.
    EXPECT_EQ(log.find("ukryty", log.find("DATA-STARTED")), std::string::npos);
}

// Line breaks and control characters in what callers pass cannot add headers or commands.
TEST_F(Dialogue, LineBreaksInValuesInjectNothing) {
    // This script refuses nothing, so the failure expected below comes from the recipient value
    // with the line break and not from a server answer.
    ScriptedSmtp server(kEhloWithAuth);
    TSmtpSkrzynka box = ScriptedBox(server.Port());
    box.EMAILNADAWCA = "Biuro\r\nBcc: wstrzykniety@zly.example.com";
    TWyslijWiadomoscRec message(box, TTextList{"Jan\r\nX-Evil: 1"}, TTextList{"a@x.example.com"}, TTextList{},
                                TTextList{"c@x.example.com\r\nRCPT TO:<zly@zly.example.com>"}, TTextList{}, TTextList{},
                                TTextList{}, u"Temat\r\nBcc: zly@zly.example.com", u"Treść", false, 0,
                                "Firma\nX-Evil: 2", "", "", "");
    int lines = 0;
    bool sent = true;
    AnsiString error;
    message.Send(kDialogueOwner, lines, error, sent);
    EXPECT_FALSE(sent);
    // The step number shows that the send got as far as the recipients. The log must then hold no
    // trace of the address behind the line break, neither as a command of its own nor as part of
    // one.
    EXPECT_EQ(error.rfind("(27) ", 0), 0u) << error;
    const std::string log = server.Log();
    EXPECT_EQ(log.find("zly@"), std::string::npos) << log;
    for (const std::string& line : message.EncodedLines()) {
        SCOPED_TRACE(line);
        // rfind with position 0 returns 0 just when the line begins with the text. The injected
        // words may therefore stay inside the value of a legitimate header, but they must not
        // start a header line.
        EXPECT_NE(line.rfind("Bcc:", 0), 0u);
        EXPECT_NE(line.rfind("X-Evil", 0), 0u);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
}

}  // namespace
