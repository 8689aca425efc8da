// Received messages into records: a corpus written by Python's email package
// (incoming_fixtures.py) read through the scripts' message-file parser, with real files in a
// real folder; Python's own parser as the oracle for the decoded header texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <memory>

#include "mail/MessageParser.h"
#include "mail/MimeParser.h"
#include "tests/mail/IncomingSupport.h"
#include "tests/support/NonRegularFiles.h"

using namespace orvix;
using namespace orvix::mailtest;

namespace {

class MessageRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Dates are compared in local time: a zone with its own offset shows the conversion.
        ::setenv("TZ", "Europe/Warsaw", 1);
        ::tzset();
    }
    void SetUp() override { MakeIncomingFixtures(fixtures_.path); }
    std::string Fixture(const char* name) const { return (fixtures_.path / name).string(); }
    std::string Folder() const { return out_.path.string() + "/"; }
    std::string Disk(std::string_view ansi_name) const { return ReadFile(out_.path / Win1250ToUtf8(ansi_name)); }

    test::TempDir fixtures_{"orvix-eml"};
    test::TempDir out_{"orvix-eml-out"};
};

const TZalacznik* ByPart(const TMessageRecord& record, int index) {
    for (const TZalacznik& a : record.Attachments)
        if (a.PartIndex == index) return &a;
    return nullptr;
}

TEST_F(MessageRecordTest, PlainIsoMessageHeadersNotesAndAddressees) {
    TMessageParser parser;
    ASSERT_TRUE(parser.LoadMessage(Fixture("plain_iso.eml"), "", true)) << parser.ErrorMsg;
    const TMessageRecord& m = parser.Message;
    EXPECT_EQ(m.Subject, "Zażółć gęślą jaźń");
    EXPECT_EQ(m.FromName, "Jan Kołodziej"_w);
    EXPECT_EQ(m.FromAddress, "jan@nadawca.example.com");
    EXPECT_EQ(m.ReplyTo, "");  // only repeats the sender
    EXPECT_EQ(m.Organization, "Spółka"_w);
    EXPECT_EQ(m.Priority, "Niski");
    EXPECT_EQ(parser.Message_Priority(), 0);
    EXPECT_TRUE(parser.Message_Receipt());
    EXPECT_EQ(m.MsgId, "abc.123@nadawca.example.com");
    EXPECT_EQ(m.Date, EncodeDateTime(2026, 12, 14, 10, 30, 0, 0));  // +0100 is Warsaw's winter time
    EXPECT_EQ(m.CcText, "Łukasz <lukasz@kopia.example.com>"_w);
    // Three To addresses and a Cc: both notes in front of the body, which is the UTF-8 form of
    // the ISO-8859-2 text.
    EXPECT_EQ(m.TextBody,
              "DO: a@odbiorca.example.com <a@odbiorca.example.com>, Bożena <b@odbiorca.example.com>, "
              "c@odbiorca.example.com <c@odbiorca.example.com>\r\nDW: Łukasz <lukasz@kopia.example.com>\r\n\r\n"
              "Zażółć gęślą jaźń\r\n");
    EXPECT_EQ(parser.Message_AttachmentCount(), 0);
    ASSERT_EQ(parser.Message_RecipientsCount(0), 3);
    EXPECT_EQ(parser.Message_RecipientName(0, 1), "Bożena"_w);
    EXPECT_EQ(parser.Message_RecipientAddress(0, 2), "c@odbiorca.example.com");
    EXPECT_EQ(parser.Message_RecipientsCount(1), 1);
    EXPECT_EQ(parser.Message_RecipientsCount(3), 0);
    EXPECT_EQ(parser.Message_RecipientName(0, 3), "");
    EXPECT_EQ(parser.Message_RecipientAddress(-1, 0), "");

    // Without notes the body is the text alone.
    ASSERT_TRUE(parser.LoadMessage(Fixture("plain_iso.eml"), ""));
    EXPECT_EQ(parser.Message.TextBody, "Zażółć gęślą jaźń\r\n");
}

TEST_F(MessageRecordTest, DecodedHeadersMatchPythonsParser) {
    for (const char* name : {"plain_iso.eml", "mixed.eml"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> oracle = Lines(RunForOutput(
            {"/usr/bin/python3", SourceDir() + "/tests/mail/incoming_fixtures.py", "--oracle", Fixture(name)}));
        ASSERT_EQ(oracle.size(), 2u);
        TMessageParser parser;
        ASSERT_TRUE(parser.LoadMessage(Fixture(name), ""));
        EXPECT_EQ(parser.Message_Subject(), oracle[0]);
        EXPECT_EQ(Win1250ToUtf8(parser.Message_FromName()), oracle[1]);
    }
}

TEST_F(MessageRecordTest, MultipartTreeBodiesAndAttachmentNames) {
    TMessageParser parser;
    ASSERT_TRUE(parser.LoadMessage(Fixture("mixed.eml"), Folder())) << parser.ErrorMsg;
    const TMessageRecord& m = parser.Message;
    EXPECT_EQ(m.Subject, "Faktury za grudzień");
    EXPECT_EQ(m.Priority, "Wysoki");
    EXPECT_EQ(parser.Message_Priority(), 1);
    EXPECT_EQ(m.Date, EncodeDateTime(2026, 12, 15, 9, 0, 0, 0));
    EXPECT_EQ(m.TextBody, "Treść w UTF-8: żółw\r\n");
    // The head's charset (iso-8859-2 in the message) becomes the HTML body's own, and the META line
    // is added.
    EXPECT_EQ(m.HtmlBody,
              "<html><head><META http-equiv=Content-Type content='text/html; charset=utf-8'>\r\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body><p>Treść</p>"
              "<img src=\"cid:img1@x\"></body></html>");
    struct Case {
        int part;
        std::string_view file;
        std::string_view name;
        std::string cid;
        bool on_disk;
    };
    // Position 0 is the alternative container, 1 and 2 its text and HTML, 9 the read notification.
    const Case kCases[] = {
        {3, "zalacznik3.png", "zalacznik3.png", "img1@x", true},  // png by type, also with a content id
        {4, "faktura.pdf", "faktura.pdf", "", true},
        {5, "faktura(5) .pdf", "faktura.pdf", "", true},
        {6, "żółw zielony.bin"_w, "żółw zielony.bin"_w, "", true},  // RFC 2231
        {7, "calendar.ics", "calendar.ics", "", true},
        {8, "Wiadomość.eml"_w, "Wiadomość.eml"_w, "", true},
        {10, "logo.gif", "logo.gif", "logo.gif", true},  // the content id is the name
        {11, "zalacznik11.bin", "zalacznik11.bin", "", true},
        {12, ".._.._escape.txt", ".._.._escape.txt", "", true},
        {13, "zalacznik13", "zalacznik13", "", true},  // ".." is no name
        {14, "sub_dir_x_y.pdf", "sub_dir_x_y.pdf", "", true},
        {16, "żółw.pdf"_w, "żółw.pdf"_w, "", true},  // RFC 2047 words in the parameter
    };
    ASSERT_EQ(m.Attachments.size(), std::size(kCases) + 1);  // + the 300-character name
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.part);
        const TZalacznik* a = ByPart(m, c.part);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->FileName, c.file);
        EXPECT_EQ(a->Name, c.name);
        EXPECT_EQ(a->ContentId, c.cid);
        EXPECT_EQ(fs::exists(out_.path / Win1250ToUtf8(c.file)), c.on_disk);
    }
    EXPECT_EQ(ByPart(m, 9), nullptr);
    EXPECT_EQ(Disk("faktura.pdf"), "%PDF-1.4 first invoice\n");
    EXPECT_EQ(Disk("faktura(5) .pdf"), "%PDF-1.4 second invoice\n");
    EXPECT_EQ(Disk("calendar.ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(Disk("żółw.pdf"_w), "%PDF");
    // Folder and name stay within 250 characters; the extension survives.
    const TZalacznik* long_name = ByPart(m, 15);
    ASSERT_NE(long_name, nullptr);
    EXPECT_EQ(Folder().size() + long_name->FileName.size(), 250u);
    EXPECT_TRUE(long_name->FileName.ends_with("x.pdf"));
    EXPECT_EQ(parser.Message_AttachmentFile(1), "faktura.pdf");
    EXPECT_EQ(parser.Message_AttachmentCID(0), "img1@x");
    EXPECT_EQ(parser.Message_AttachmentCID(1), "");
    EXPECT_EQ(parser.Message_AttachmentFile(99), "");
    // Every file is a plain file directly in the folder, and nothing escaped it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out_.path)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 13);
    EXPECT_FALSE(fs::exists(out_.path.parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(out_.path.parent_path().parent_path() / "escape.txt"));
}

TEST_F(MessageRecordTest, OldFilesAreReplacedAndPlantedLinksNotFollowed) {
    test::TempDir outside("orvix-eml-outside");
    const std::string target = outside.Write("victim.pdf", "keep me");
    std::ofstream(out_.path / "faktura.pdf") << "old content";
    fs::create_symlink(target, out_.path / "faktura(5) .pdf");
    TMessageParser parser;
    // The name is the sender's: a link under it is neither written through nor replaced.
    EXPECT_FALSE(parser.LoadMessage(Fixture("mixed.eml"), Folder()));
    EXPECT_EQ("TMessageParser.LoadMessage: \"Cannot write the file " + Folder() +
                  "faktura(5) .pdf: Not a regular file but a symbolic link\"",
              parser.ErrorMsg);
    EXPECT_EQ(Disk("faktura.pdf"), "%PDF-1.4 first invoice\n");
    EXPECT_EQ(fs::path(target), fs::read_symlink(out_.path / "faktura(5) .pdf"));
    EXPECT_EQ(ReadFile(target), "keep me");
}

// What is no regular file under an attachment's name stays what it is: a fifo, a socket or a folder
// is refused at once (a fifo never holds the reading up) and the message says so; a device takes
// the part as a plain write gives it.
TEST_F(MessageRecordTest, WhatIsNoRegularFileUnderAnAttachmentsNameIsRefusedOrWrittenAsADevice) {
    const fs::path name = out_.path / "faktura(5) .pdf";
    struct Case {
        const char* kind;
        std::function<bool()> make;
        bool loads;
    };
    std::unique_ptr<test::BoundSocket> socket;
    const Case kCases[] = {
        {"a fifo", [&] { return test::MakeFifo(name); }, false},
        {"a socket",
         [&] {
             socket = std::make_unique<test::BoundSocket>(name);
             return socket->Bound();
         },
         false},
        {"a folder", [&] { return fs::create_directory(name); }, false},
        {"a character device", [&] { return ::geteuid() != 0 || test::MakeNullDevice(name); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        std::error_code ec;
        fs::remove_all(name, ec);
        socket.reset();
        ASSERT_TRUE(c.make());
        if (!fs::exists(fs::symlink_status(name))) continue;  // no device without root
        const fs::file_type before = fs::symlink_status(name).type();
        TMessageParser parser;
        EXPECT_EQ(c.loads, parser.LoadMessage(Fixture("mixed.eml"), Folder())) << parser.ErrorMsg;
        if (!c.loads) {
            EXPECT_EQ("TMessageParser.LoadMessage: \"Cannot write the file " + Folder() +
                          "faktura(5) .pdf: Not a regular file but " + c.kind + "\"",
                      parser.ErrorMsg);
        }
        EXPECT_EQ(before, fs::symlink_status(name).type());
        EXPECT_EQ(Disk("faktura.pdf"), "%PDF-1.4 first invoice\n");
    }
}

TEST_F(MessageRecordTest, WithoutFolderNothingIsWrittenButNamesStayUnique) {
    TMessageParser parser;
    ASSERT_TRUE(parser.LoadMessage(Fixture("mixed.eml"), "")) << parser.ErrorMsg;
    EXPECT_EQ(parser.Message_AttachmentCount(), 13);
    EXPECT_EQ(parser.Message_AttachmentFile(2), "faktura(5) .pdf");
    ASSERT_TRUE(parser.LoadMessage(Fixture("mixed.eml"), Folder() + "missing/"));
    EXPECT_TRUE(fs::is_empty(out_.path));
    // A second file replaces all that the first one left.
    ASSERT_TRUE(parser.LoadMessage(Fixture("delivery_date.eml"), Folder()));
    EXPECT_EQ(parser.Message_AttachmentCount(), 0);
    EXPECT_EQ(parser.Message_Subject(), "x");
    EXPECT_EQ(parser.Message_HTMLBody(), "");
    // Delivery-date without a zone is GMT.
    EXPECT_EQ(parser.Message_Date(), EncodeDateTime(2026, 12, 16, 13, 0, 0, 0));
}

TEST_F(MessageRecordTest, HtmlPartsMergeAndLongContentIdsShrink) {
    TMessageParser parser;
    ASSERT_TRUE(parser.LoadMessage(Fixture("html_parts.eml"), Folder())) << parser.ErrorMsg;
    const TMessageRecord& m = parser.Message;
    const std::string cut(250, 'c');
    // A head without its end keeps its text; the second HTML part goes in before "</BODY>".
    EXPECT_EQ(m.HtmlBody,
              "<HTML><HEAD><META http-equiv=Content-Type content='text/html; charset=windows-1250'>\r\n"
              "<title>t</title><BODY><p>pierwsza</p><img src=\"cid:" +
                  cut + "\"><p>druga</p></BODY></HTML>");
    ASSERT_EQ(m.Attachments.size(), 1u);
    EXPECT_EQ(m.Attachments[0].ContentId, cut);
    EXPECT_EQ(m.Attachments[0].FileName, "zalacznik3.png");
    EXPECT_EQ(m.TextBody, "ąś");  // an unknown charset is read as ISO-8859-2
    EXPECT_EQ(m.Priority, "Nieznany");
    EXPECT_EQ(parser.Message_MsgId(), "");
}

TEST_F(MessageRecordTest, AnExtensionLongerThanTheRoomIsCutToo) {
    // 300 two-byte letters after the dot: shortening that keeps the extension cannot help.
    std::string encoded;
    for (int i = 0; i < 300; ++i) encoded += "%C5%BC";
    const std::string eml =
        "From: a@example.com\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\ntekst\r\n--b\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''a." +
        encoded + "\r\n\r\nzawartosc\r\n--b--\r\n";
    const std::string file = (fixtures_.path / "long_ext.eml").string();
    std::ofstream(file, std::ios::binary) << eml;
    TMessageParser parser;
    ASSERT_TRUE(parser.LoadMessage(file, Folder())) << parser.ErrorMsg;
    ASSERT_EQ(parser.Message_AttachmentCount(), 1);
    const std::string name = parser.Message_AttachmentFile(0);
    EXPECT_TRUE(name.starts_with("a.\xBF\xBF")) << Win1250ToUtf8(name);
    EXPECT_LE(Folder().size() + name.size(), 250u);
    EXPECT_LE(Win1250ToUtf8(name).size(), 255u);
    EXPECT_EQ(Disk(name), "zawartosc");
}

TEST_F(MessageRecordTest, BrokenMessagesGiveErrorsDamagedOnesReadWhatIsThere) {
    struct Case {
        const char* file;
        bool loads;
        const char* error;
    };
    const Case kCases[] = {
        {"broken_empty.eml", false, "The message is empty"},
        {"broken_no_header.eml", false, "The message has no header fields"},
        {"broken_no_boundary.eml", false, "The multipart message has no boundary"},
        {"broken_boundary_missing.eml", false, "The multipart body has no part with its boundary"},
        {"broken_nested.eml", false, "The message nests multipart bodies too deeply"},
        {"damaged_truncated.eml", true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        TMessageParser parser;
        EXPECT_EQ(parser.LoadMessage(Fixture(c.file), Folder()), c.loads);
        EXPECT_EQ(parser.ErrorMsg, c.loads ? "" : "TMessageParser.LoadMessage: \"" + std::string(c.error) + "\"");
    }
    TMessageParser parser;
    ASSERT_TRUE(parser.LoadMessage(Fixture("damaged_truncated.eml"), Folder()));
    EXPECT_EQ(parser.Message_TextBody(), "tekst");
    EXPECT_EQ(parser.Message_AttachmentFile(0), "a.pdf");
    EXPECT_EQ(Disk("a.pdf"), "%PDF");                     // the junk inside the Base64 is skipped
    EXPECT_NEAR(parser.Message_Date(), Now(), 1.0 / 24);  // no readable date: now

    EXPECT_FALSE(parser.LoadMessage(Fixture("nie-ma.eml"), ""));
    EXPECT_EQ(parser.ErrorMsg, "TMessageParser.LoadMessage: nie znaleziono pliku \"" + Fixture("nie-ma.eml") + "\"");
}

TEST(MessageRecordHelpers, HtmlInsertionAndAddressTests) {
    EXPECT_EQ(MergeHtmlBodies("  ", "<p>x</p>"), "<p>x</p>");
    EXPECT_EQ(MergeHtmlBodies("<body>a</body>", "<p>no body</p>"), "<body>a</body>");
    EXPECT_EQ(MergeHtmlBodies("a", "<BODY class=x>b</BODY>"), "ba");
    std::string html = "<html><BODY bgcolor=white>x</body>";
    InsertAfterBodyTag(html, "N");
    EXPECT_EQ(html, "<html><BODY bgcolor=white>Nx</body>");
    html = "x";
    InsertAfterBodyTag(html, "N");
    EXPECT_EQ(html, "Nx");
    struct Case {
        const char* text;
        bool several;
    };
    const Case kCases[] = {
        {"a@b", false},    {"a@b, c@d", true}, {"a@b; c@d", true}, {"a@b; c, d", false},
        {"x, a@b", false}, {"", false},        {"a@b,", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(HasSeveralAddresses(c.text), c.several) << c.text;
    EXPECT_EQ(DefaultExtForType("Application/PDF"), ".pdf");
    EXPECT_EQ(DefaultExtForType("application/x-unknown"), "");
}

TEST(MimeReader, AddressListsDatesAndHeaderOnlyReading) {
    const auto list = ParseAddressList(
        "\"Nowak, Jan\" <jan@x.pl>, ola@y.pl (Ola K), grupa: a@z.pl, b@z.pl;, =?utf-8?Q?=C5=81?= <l@q.pl>");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].name, "Nowak, Jan");
    EXPECT_EQ(list[0].address, "jan@x.pl");
    EXPECT_EQ(list[1].name, "Ola K");
    EXPECT_EQ(list[1].address, "ola@y.pl");
    EXPECT_EQ(list[2].address, "a@z.pl");
    EXPECT_EQ(list[3].address, "b@z.pl");
    EXPECT_EQ(list[4].name, "=?utf-8?Q?=C5=81?=");

    ::setenv("TZ", "Europe/Warsaw", 1);
    ::tzset();
    struct Case {
        const char* text;
        TDateTime expected;
    };
    const Case kCases[] = {
        {"Mon, 14 Dec 2026 10:30:00 +0100", EncodeDateTime(2026, 12, 14, 10, 30, 0, 0)},
        {"14 Jul 2026 10:30 GMT", EncodeDateTime(2026, 7, 14, 12, 30, 0, 0)},
        {"Tue, 1 Dec 26 23:30:00 -0500 (EST)", EncodeDateTime(2026, 12, 2, 5, 30, 0, 0)},
        {"31 Feb 2026 10:00:00 +0000", 0},
        {"yesterday", 0},
        {"", 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(ParseMailDate(c.text), c.expected) << c.text;

    TMimeMessage message;
    std::string error;
    ASSERT_TRUE(ParseMimeMessage("From: a@b.pl\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=x\r\n", true,
                                 message, error));
    EXPECT_EQ(message.content_type, "multipart/mixed");
    EXPECT_TRUE(message.parts.empty());
    EXPECT_EQ(message.headers.Get("subject"), "s");
}

}  // namespace
