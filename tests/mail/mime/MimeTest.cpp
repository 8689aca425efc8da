// The message a send composes (checked whole against a golden file, and part by part through
// Python's email package), the settings helpers and the failures before the connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "mail/PolishCharsets.h"
#include "mail/WyslijWiadomosc.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/Golden.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

// Sends are run against a port that refuses the connection, so the message is fully composed and
// stays readable in EncodedLines while delivery fails. Compose joins those lines into one text,
// which is then searched directly, compared with the golden file or handed to ParsedByPython,
// whose "H", "P" and "DEFECT" lines the tests search. The fixture Composition supplies the port
// number and a temporary folder for input files. The remaining tests need no composed text: they
// call the constructor, the settings helpers or the folder removal directly. The owner number also
// names the subfolder that a send makes under its temporary base.
constexpr int64_t kOwner = 4242;

// The port travels inside the SMTP text, because the settings have one host field that is split
// later. The display name is Windows-1250 text through _w, as the mailbox fields expect, and it
// holds letters outside ASCII so that the From header needs encoding.
TSmtpSkrzynka ClosedBox(const ClosedPort& port) {
    TSmtpSkrzynka box;
    box.SMTP = "127.0.0.1:" + std::to_string(port.Port());
    box.LOGINSMTP = "jan";
    box.PASWDSMTP = "tajne";
    box.EMAIL = "nadawca@orvix.example.com";
    box.EMAILNADAWCA = AnsiString("Dział Obsługi"_w);
    return box;
}

// Both the local time and its offset are fixed, so the composed text depends on neither the clock
// nor the time zone of the machine: 10:20:30 at +60 minutes is 09:20:30 UTC.
TMailTime FixedTime() {
    TMailTime time;
    time.local = EncodeDateTime(2026, 12, 14, 10, 20, 30, 456);
    time.utc_offset_minutes = 60;
    return time;
}

// Composes and tries to send to a closed port: the message is built, the send ends at step 23.
std::string Compose(TWyslijWiadomoscRec& message, AnsiString* error = nullptr) {
    int lines = 0;
    // Starts as true so that the check after Send proves the flag was written; a false here would
    // hide a Send that never touched it.
    bool sent = true;
    AnsiString text;
    message.Send(kOwner, FixedTime(), "GOLDEN", lines, text, sent);
    EXPECT_FALSE(sent);
    if (error != nullptr) *error = text;
    std::string joined;
    // A CRLF goes after every line, the last one included, so the text has wire line ends.
    // Searches such as "\r\nSubject: " and "\r\n\r\n" depend on it.
    for (const std::string& line : message.EncodedLines()) joined += line + "\r\n";
    // The reported line count covers the composed message even though nothing was delivered.
    EXPECT_EQ(lines, static_cast<int>(message.EncodedLines().size()));
    return joined;
}

// GoogleTest builds a new fixture for each test, so tests share neither port nor folder. Cases
// looped inside one test do share them: composed.eml is rewritten by each case, which works
// because it is parsed before the next case starts.
class Composition : public ::testing::Test {
protected:
    ClosedPort closed;
    test::TempDir files{"orvix-mail-mime"};

    std::string ParsedComposition(TWyslijWiadomoscRec& message) {
        const std::string text = Compose(message);
        return ParsedByPython(files.Write("composed.eml", text));
    }
};

TEST_F(Composition, FixedMessageMatchesTheGoldenText) {
    // The bytes are fixed because their base64 form becomes part of the golden text. They include
    // a byte above 0x7F and line-end characters, so treating the image as text would show up as a
    // difference.
    const std::string logo = files.Write("logo.png", "\x89PNG\r\n\x1a\nfixed-image");
    // Paths are Windows-1250 text inside the service; the file system names are UTF-8.
    const AnsiString report = Utf8ToWin1250(files.Write("raport ąę.txt", "Zawartość raportu\n"));
    // An inline entry is "content id=path". The part before the equals sign must equal the id
    // after "cid:" in the HTML below, here logo@orvix.
    TTextList inline_images{"logo@orvix=" + logo};
    // The body gathers awkward cases for quoted-printable and SMTP: a line holding a single dot, a
    // literal equals sign, a blank at a line end, and 90 characters without a break, which exceed
    // the 76 allowed on an encoded line. The address lists come in pairs, names before addresses,
    // for To, Cc and Bcc; the Cc and Bcc names are left empty here.
    TWyslijWiadomoscRec message(
        ClosedBox(closed), TTextList{AnsiString("Jan Kowalski"), AnsiString("Ewa Łęcka"_w)},
        TTextList{"jan@x.example.com", "ewa@x.example.com"}, TTextList{}, TTextList{"kopia@x.example.com"}, TTextList{},
        TTextList{"ukryta@x.example.com"}, TTextList{report}, u"Zażółć gęślą jaźń",
        u"Dzień dobry,\r\n.\r\nlinia z = znakiem i spacją na końcu \r\n" + std::u16string(90, u'x'), true, 1,
        AnsiString("Firma Łódź"_w), files.path.string(),
        "<html><body><p>Zaż\xc3\xb3\xc5\x82\xc4\x87</p><img src=\"cid:logo@orvix\"></body></html>", "utf-8",
        &inline_images);
    AnsiString error;
    const std::string text = Compose(message, &error);
    // rfind with start position 0 is a prefix test. The rest of the error is left out of the
    // comparison, so the wording after the error number may vary between systems.
    EXPECT_EQ(error.rfind("(23) [127.0.0.1:" + std::to_string(closed.Port()) + " jan] 111 ", 0), 0u) << error;

    // The comparison covers the whole text, so nothing that changes between runs, such as the port
    // number or the temporary folder's path, may reach the message.
    EXPECT_TRUE(test::MatchesGolden("mail_message.eml", text));
}

// The nesting is built from the inside out: text and HTML form an alternative, an inline image
// wraps that in related, and an attachment wraps it in mixed. A level appears only when its
// content exists, so plain text alone has no multipart at all.
TEST_F(Composition, PartTreeFollowsTheContent) {
    const std::string img = files.Write("obraz.gif", "GIF89a-bytes");
    struct Case {
        const char* name;
        std::string html;
        TTextList inline_images;
        TTextList attachments;
        std::string tree;  // the "P" lines of the oracle, without bodies
    };
    // The second case has HTML of blanks and line ends only, which counts as no HTML. Nothing
    // could then refer to the image by its id, so it is sent as an attachment, without a cid,
    // under mixed.
    const Case kCases[] = {
        {"text only: one text/plain part", "", {}, {}, "P 0 text/plain charset=iso-8859-2 cte=quoted-printable"},
        {"blank HTML: inline images become attachments",
         "   \r\n",
         {"id1=" + img},
         {},
         "P 0 multipart/mixed\n"
         "P 0.0 text/plain charset=iso-8859-2 cte=quoted-printable\n"
         "P 0.1 image/gif cte=base64 disposition=attachment filename=obraz.gif"},
        {"HTML without images: alternative only",
         "<p>x</p>",
         {},
         {},
         "P 0 multipart/alternative\n"
         "P 0.0 text/plain charset=iso-8859-2 cte=quoted-printable\n"
         "P 0.1 text/html charset=iso-8859-2 cte=quoted-printable"},
        {"HTML with an attachment: mixed over alternative",
         "<p>x</p>",
         {},
         {img},
         "P 0 multipart/mixed\n"
         "P 0.0 multipart/alternative\n"
         "P 0.0.0 text/plain charset=iso-8859-2 cte=quoted-printable\n"
         "P 0.0.1 text/html charset=iso-8859-2 cte=quoted-printable\n"
         "P 0.1 image/gif cte=base64 disposition=attachment filename=obraz.gif"},
        {"inline image without attachments: related at the root",
         "<img src=cid:id1>",
         {"id1=" + img},
         {},
         "P 0 multipart/related\n"
         "P 0.0 multipart/alternative\n"
         "P 0.0.0 text/plain charset=iso-8859-2 cte=quoted-printable\n"
         "P 0.0.1 text/html charset=iso-8859-2 cte=quoted-printable\n"
         "P 0.1 image/gif cte=base64 disposition=inline filename=obraz.gif cid=<id1>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The charset argument labels the HTML part. The plain part gets iso-8859-2 because
        // "Treść" fits into it. The inline list is passed by pointer, and the table entry outlives
        // the message.
        TWyslijWiadomoscRec message(ClosedBox(closed), TTextList{}, TTextList{"a@x.example.com"}, TTextList{},
                                    TTextList{}, TTextList{}, TTextList{}, c.attachments, u"Temat", u"Treść", false, 0,
                                    "", files.path.string(), c.html, "iso-8859-2", &c.inline_images);
        std::string tree;
        for (const std::string& line : Lines(ParsedComposition(message))) {
            // A defect found by Python's parser fails the case without ending it, so the tree
            // comparison below still runs and shows the structure.
            if (line.rfind("DEFECT", 0) == 0) ADD_FAILURE() << line;
            if (line.rfind("P ", 0) != 0) continue;
            // npos is the largest size_t, so min picks whichever label is present. With neither,
            // as in "P 0 multipart/mixed", substr(0, npos) keeps the whole line.
            const std::size_t body = std::min(line.find(" text="), line.find(" sha256="));
            // The line break goes before each entry except the first, so the result has no
            // trailing break and can equal the expected literal.
            tree += (tree.empty() ? "" : "\n") + line.substr(0, body);
        }
        EXPECT_EQ(tree, c.tree);
    }
}

// The header charset follows the subject; the plain part's charset follows the text body.
TEST_F(Composition, CharsetsFollowWhatTheTextsHold) {
    struct Case {
        std::u16string subject;
        std::u16string body;
        const char* subject_word;  // how the Subject header starts on the wire
        const char* plain_charset;
        const char* from_line;  // the display name in the header charset
    };
    // The euro sign and the Japanese characters do not exist in ISO-8859-2 and force UTF-8, but
    // just for the text that holds them: "Cena 5 €" changes the subject and leaves the body alone,
    // and the third case does the reverse. An ASCII subject is written without an encoded word,
    // while an ASCII body is still labelled iso-8859-2.
    const Case kCases[] = {
        {u"Zapłata", u"łódź", "Subject: =?ISO-8859-2?", "charset=iso-8859-2",
         "H from: Dział Obsługi <nadawca@orvix.example.com>"},
        {u"Cena 5 €", u"łódź", "Subject: =?UTF-8?", "charset=iso-8859-2",
         "H from: Dział Obsługi <nadawca@orvix.example.com>"},
        {u"Zapłata", u"Kurs € i 日本", "Subject: =?ISO-8859-2?", "charset=utf-8",
         "H from: Dział Obsługi <nadawca@orvix.example.com>"},
        {u"Plain subject", u"plain", "Subject: Plain subject", "charset=iso-8859-2",
         "H from: Dział Obsługi <nadawca@orvix.example.com>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(WideToUtf8(c.subject));
        // With no attachments and no HTML, the temporary folder and the HTML charset can stay
        // empty.
        TWyslijWiadomoscRec message(ClosedBox(closed), TTextList{}, TTextList{"a@x.example.com"}, TTextList{},
                                    TTextList{}, TTextList{}, TTextList{}, TTextList{}, c.subject, c.body, false, 0, "",
                                    "", "", "");
        const std::string text = Compose(message);
        // The leading CRLF ties the match to the start of a line, and the +2 below steps over it.
        // The assertion must come first, since npos + 2 would wrap round to 1 and compare the
        // wrong place.
        const std::size_t subject = text.find("\r\nSubject: ");
        ASSERT_NE(subject, std::string::npos);
        EXPECT_EQ(text.compare(subject + 2, std::strlen(c.subject_word), c.subject_word), 0) << text;
        const std::string parsed = ParsedByPython(files.Write("charset.eml", text));
        EXPECT_NE(parsed.find("H subject: " + WideToUtf8(c.subject) + "\n"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find(c.from_line), std::string::npos) << parsed;
        // The match starts at the charset and runs through the encoding into the decoded text, so
        // all three must belong to the same part. The closing quote is left out, because the
        // parsed text may go on after the body given here.
        EXPECT_NE(parsed.find(std::string(c.plain_charset) + " cte=quoted-printable text=\"" + WideToUtf8(c.body)),
                  std::string::npos)
            << parsed;
    }
}

TEST_F(Composition, HeaderLinesWithEncodedWordsStayWithin76Characters) {
    struct Case {
        const char* name;
        std::u16string subject;
        AnsiString sender;  // the mailbox's display name
        TTextList to_names;
        TTextList to_addresses;
        TTextList cc_names;
        AnsiString organization;
    };
    // Longer than one encoded word can carry, so wherever it is used the name has to be split over
    // several words and folded.
    const AnsiString long_name("Konstantynopolitańczykowianeczka Świętokrzyska-Żółtowska"_w);
    // The third subject has no blank to fold at, so the split has to fall inside the word. In
    // UTF-8 its Polish letters take two bytes and the euro sign three, and a cut within a
    // character would spoil the text read back below. The last case mixes short and long names
    // with long addresses, so that the address also counts towards the line length.
    const Case kCases[] = {
        {"short subject and names",
         u"Zapłata",
         AnsiString("Dział Obsługi"_w),
         {AnsiString("Ewa Łęcka"_w)},
         {"ewa@x.example.com"},
         {},
         AnsiString("Firma Łódź"_w)},
        {"long Polish subject (ISO-8859-2)",
         u"Zażółć gęślą jaźń, źdźbło żółwia i łódź pełna śledzi w Gdańsku",
         AnsiString("Dział Obsługi Klienta Hurtowego Świętokrzyskiego"_w),
         {long_name},
         {"k@x.example.com"},
         {},
         AnsiString("Przedsiębiorstwo Handlowo-Usługowe Żółć i Wspólnicy Spółka Komandytowa"_w)},
        {"one long word (UTF-8)",
         u"Dziękujęmybardzozaterminowąpłatność€zażółćgęśląjaźńkonstantynopolitańczykowianeczka",
         long_name,
         {long_name, AnsiString("Łucja"_w)},
         {"lucja.bardzo-dlugi-adres-pocztowy@oddzial.x.example.com", "l@x.example.com"},
         {long_name},
         AnsiString("Łódź"_w)},
        {"several recipients with long addresses",
         u"Żądanie zapłaty — faktura nr 2026/12/0001234 za usługi serwisowe świadczone w listopadzie",
         AnsiString("Ż"_w),
         {AnsiString("Ósma Żaneta"_w), AnsiString("Jan"), long_name},
         {"zaneta.osma.z.dzialu.windykacji.naleznosci@x.example.com", "jan@x.example.com",
          "konstantynopolitanczykowianeczka@bardzo.dlugi.oddzial.x.example.com"},
         {AnsiString("Ósma Żaneta"_w), long_name},
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TSmtpSkrzynka box = ClosedBox(closed);
        box.EMAILNADAWCA = c.sender;
        TTextList cc_addresses;
        for (std::size_t i = 0; i < c.cc_names.size(); ++i)
            cc_addresses.push_back("cc" + std::to_string(i) + "@x.example.com");
        TWyslijWiadomoscRec message(box, c.to_names, c.to_addresses, c.cc_names, cc_addresses, TTextList{}, TTextList{},
                                    TTextList{}, c.subject, u"Treść", false, 0, c.organization, "", "", "");
        const std::string text = Compose(message);
        const std::string headers = text.substr(0, text.find("\r\n\r\n"));
        bool any_word = false;
        for (const std::string& line : Lines(headers)) {
            // Lines splits at the line feed and leaves the carriage return, which must not count
            // towards the 76. The last header line has none, because the cut was made before it;
            // find then gives npos and the line stays whole.
            const std::string bare = line.substr(0, line.find('\r'));
            // The limit is the one RFC 2047 sets for lines holding an encoded word. Other header
            // lines are skipped.
            if (bare.find("=?") == std::string::npos) continue;
            any_word = true;
            EXPECT_LE(bare.size(), 76u) << bare;
        }
        // Without this check the case would pass even if no encoded word had been written and no
        // line measured.
        EXPECT_TRUE(any_word) << headers;
        // The folded words still read back as the texts.
        const std::string parsed = ParsedByPython(files.Write("folded.eml", text));
        EXPECT_EQ(parsed.find("DEFECT"), std::string::npos) << parsed;
        EXPECT_NE(parsed.find("H subject: " + WideToUtf8(c.subject) + "\n"), std::string::npos) << parsed;
        // Python's address parser puts a blank between adjacent encoded words of a display name
        // (RFC 2047 drops it): names are compared without blanks.
        auto without_blanks = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        const std::string parsed_names = without_blanks(parsed);
        // The label loses its blank as well: "H from: Dział Obsługi <" becomes
        // "Hfrom:DziałObsługi<". The closing "<" makes sure that the name ends there.
        EXPECT_NE(parsed_names.find(without_blanks("Hfrom:" + Win1250ToUtf8(c.sender) + "<")), std::string::npos)
            << parsed;
        for (std::size_t i = 0; i < c.to_names.size(); ++i) {
            EXPECT_NE(parsed_names.find(without_blanks(Win1250ToUtf8(c.to_names[i]) + "<" + c.to_addresses[i] + ">")),
                      std::string::npos)
                << parsed;
        }
        if (!c.organization.empty()) {
            EXPECT_NE(parsed.find("H organization: " + Win1250ToUtf8(c.organization) + "\n"), std::string::npos)
                << parsed;
        }
    }
}

TEST(MailboxCopies, BlindCopyAddressesAreReadUpToTheFirstEmptyItem) {
    struct Case {
        const char* name;
        const char* emailudw;
        TTextList bcc_before;
        TTextList bcc_after;
    };
    const Case kCases[] = {
        {"empty item ends the reading", " a@x.pl , b@x.pl,, c@x.pl", {}, {"a@x.pl", "b@x.pl"}},
        {"already a blind copy", "a@x.pl,b@x.pl", {"b@x.pl"}, {"b@x.pl", "a@x.pl"}},
        {"invalid item skipped", "a@x.pl,nie-adres,c@x.pl", {}, {"a@x.pl", "c@x.pl"}},
        {"nothing", "   ", {"z@x.pl"}, {"z@x.pl"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TSmtpSkrzynka box;
        box.EMAILUDW = c.emailudw;
        // The constructor itself merges the mailbox's blind copies into BccAddresses, so no Send
        // is needed.
        TWyslijWiadomoscRec message(box, {}, {}, {}, {}, {}, c.bcc_before, {}, u"", u"", false, 0, "", "", "", "");
        EXPECT_EQ(message.BccAddresses, c.bcc_after);
    }
}

TEST(ConnectionSettings, HostPortAndSecurityCodes) {
    struct HostCase {
        const char* text;
        const char* host;
        int port;
    };
    // A missing, empty or non-numeric port gives the default passed in, here 25, and the host
    // still loses everything from the colon on.
    const HostCase kHosts[] = {
        {"smtp.x.pl:587", "smtp.x.pl", 587},
        {"smtp.x.pl", "smtp.x.pl", 25},
        {"smtp.x.pl:abc", "smtp.x.pl", 25},
        {"smtp.x.pl:", "smtp.x.pl", 25},
    };
    for (const HostCase& c : kHosts) {
        SCOPED_TRACE(c.text);
        std::string host = c.text;
        int port = 0;
        // The first argument works both ways: it enters as the whole text and leaves as the host
        // alone.
        ParseHostPort(host, port, 25);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    struct CodeCase {
        int code;
        bool full_ssl, auto_tls, require_tls;
        Pop3Tls pop3;
    };
    // Codes 2 and 4 both demand the upgrade to TLS, whereas 3 sets AutoTLS without RequireTLS.
    // Codes outside the known ones, such as 7 and -1, mean no TLS.
    const CodeCase kCodes[] = {
        {0, false, false, false, Pop3Tls::kNone},   {1, true, false, false, Pop3Tls::kImplicit},
        {2, false, true, true, Pop3Tls::kRequired}, {3, false, true, false, Pop3Tls::kExplicit},
        {4, false, true, true, Pop3Tls::kRequired}, {7, false, false, false, Pop3Tls::kNone},
        {-1, false, false, false, Pop3Tls::kNone},
    };
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.code);
        TSMTPSend client;
        // The same host text is used with every code, which shows that the port comes from the
        // text and does not change with the security mode.
        ConfigureSmtpClient(client, "mail.x.pl:465", "jan", c.code, "tajne");
        EXPECT_EQ(client.TargetHost, "mail.x.pl");
        EXPECT_EQ(client.TargetPort, 465);
        EXPECT_EQ(client.FullSSL, c.full_ssl);
        EXPECT_EQ(client.AutoTLS, c.auto_tls);
        EXPECT_EQ(client.RequireTLS, c.require_tls);
        EXPECT_EQ(Pop3TlsMode(c.code), c.pop3);
    }
}

// Failures before the connection: each has its step text and leaves no temporary folder.
TEST_F(Composition, FailuresBeforeTheConnection) {
    const std::string present = files.Write("jest.txt", "x");
    const std::string missing = (files.path / "brak.txt").string();
    const std::string blocked_base = files.Write("plik-nie-katalog", "x");  // a file where the base folder should be
    // The error texts join the path with backslashes, while the folder on disk is looked up
    // through fs::path at the end of the loop.
    const std::string folder = files.path.string() + "\\" + std::to_string(kOwner) + "\\";
    struct Case {
        const char* name;
        std::string temp_dir;
        TTextList attachments;
        TTextList inline_images;
        std::string expected;
    };
    // The number in brackets is the step that failed: 4 makes the folder, 5 copies attachments, 6
    // handles inline images. The first case includes a file that exists, so the folder is the sole
    // obstacle.
    const Case kCases[] = {
        {"folder cannot be made",
         blocked_base,
         {present},
         {},
         "(4) " + AnsiString("Nie można utworzyć katalogu tymczasowego do wysyłki (Send): "_w) + "\"" + blocked_base +
             "\\" + std::to_string(kOwner) + "\\\""},
        {"attachment missing",
         files.path.string(),
         {missing},
         {},
         "(5) " + AnsiString("Nie można skopiować pliku:"_w) + "\r\n\"" + missing + "\"\r\ndo\r\n\"" + folder +
             "brak.txt\""},
        {"inline image missing",
         files.path.string(),
         {},
         {"id=" + missing},
         "(6) " + AnsiString("Nie można skopiować pliku:"_w) + "\r\n\"" + missing + "\"\r\ndo\r\n\"" + folder +
             "brak.txt\""},
        {"inline entry without =",
         files.path.string(),
         {},
         {"bez-znaku"},
         "(6) " + AnsiString("Nieprawidłowy format przekazanych danych dotyczących grafiki:"_w) + "\r\n\"bez-znaku\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The HTML must not be blank here: the inline images would otherwise be treated as
        // attachments and the step 6 errors could not appear.
        TWyslijWiadomoscRec message(ClosedBox(closed), {}, {"a@x.example.com"}, {}, {}, {}, {}, c.attachments, u"Temat",
                                    u"Treść", false, 0, "", c.temp_dir, "<p>html</p>", "utf-8", &c.inline_images);
        // Starts at -1 so that the 0 expected below must have been written by Send: no line was
        // composed before the failure.
        int lines = -1;
        bool sent = true;
        AnsiString error;
        message.Send(kOwner, lines, error, sent);
        EXPECT_FALSE(sent);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(lines, 0);
        // In the cases that fail at steps 5 and 6 the base folder is usable, so this checks that
        // Send cleans up on its error paths too. In the first case the base was a file, and the
        // folder could never come into being.
        EXPECT_FALSE(fs::exists(files.path / std::to_string(kOwner)));
    }
}

TEST(DeleteFolder, RemovesFilesThenTheFolderAndStopsAtASubfolder) {
    test::TempDir dir{"orvix-mail-delete"};
    const fs::path flat = dir.path / "flat";
    fs::create_directory(flat);
    std::ofstream(flat / "a.txt") << "a";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before its mode is changed. It then becomes read-only, which must not stop the removal.
    std::ofstream(flat / "b.txt") << "b";
    ::chmod((flat / "b.txt").c_str(), 0444);
    EXPECT_TRUE(DeleteFolderWithFiles(flat.string() + "/"));
    EXPECT_FALSE(fs::exists(flat));

    const fs::path nested = dir.path / "nested";
    fs::create_directories(nested / "sub");
    // Deletion does not descend: a subfolder makes the call return false and is left in place. A
    // folder that does not exist also gives false, as the last check shows.
    EXPECT_FALSE(DeleteFolderWithFiles(nested.string() + "/"));
    EXPECT_TRUE(fs::exists(nested / "sub"));
    EXPECT_FALSE(DeleteFolderWithFiles((dir.path / "none").string() + "/"));
}

}  // namespace
