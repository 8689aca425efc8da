// The mailbox's forgiving message parser: header words and parameters, charsets, address lists,
// dates, the MIME tree with part ids, body choice, attachments and file names; then the corpus of
// received-mail fixtures made with Python's email package, read without a crash.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/mailbox/AICommonMail.h"
#include "tests/mail/IncomingSupport.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

std::string U8(const WideString& text) { return WideToUtf8(text); }

// Dates are compared in a fixed zone, so that the local-time conversion is checked too.
class AIMailParser : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/Warsaw", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_tz_)
            ::setenv("TZ", saved_tz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_tz_;
};

TEST_F(AIMailParser, EncodedWords) {
    struct Case {
        const char* name;
        const char* text;
        int default_cp;
        const char* expected;  // UTF-8
    };
    const Case kCases[] = {
        // "ż" is C5 BC, split across two words separated by a blank.
        {"character split across Q words", "=?utf-8?Q?Wa=C5?= =?utf-8?Q?=BCne?=", 0, "Ważne"},
        {"B word", "=?utf-8?B?xYF1a2Fzeg==?=", 0, "Łukasz"},
        {"Q underscore", "=?iso-8859-2?Q?Jan_Ko=B3odziej?=", 0, "Jan Kołodziej"},
        {"plain text kept around words", "Re: =?utf-8?Q?=C5=BC?= ok", 0, "Re: ż ok"},
        {"other charset flushes", "=?iso-8859-2?Q?=B1?= =?utf-8?Q?=C4=85?=", 0, "ąą"},
        {"unknown encoding letter", "=?utf-8?X?abc?= x", 0, "=?utf-8?X?abc?= x"},
        {"unterminated word", "=?utf-8?Q?abc", 0, "=?utf-8?Q?abc"},
        {"8-bit valid UTF-8", "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", 0, "Zażółć"},
        {"8-bit Windows-1250", "Za\xbf\xf3\xb3\xe6", 0, "Zażółć"},
        {"8-bit with a default page", "\xb1", 28592, "ą"},
        {"iso-8859-1 is 1252", "=?iso-8859-1?Q?=80?=", 0, "€"},
        {"quoted windows-1250", "=?\"windows-1250\"?Q?=B9?=", 0, "ą"},
        {"cp852", "=?cp852?Q?=A5?=", 0, "ą"},
        {"unknown charset detects", "=?x-nonsense?Q?=C4=85?=", 0, "ą"},
        {"invalid UTF-8 under utf-8", "=?utf-8?Q?=B9?=", 0, "ą"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(AIMailDecodeHeader(c.text, c.default_cp)), c.expected);
    }
}

TEST_F(AIMailParser, CodePagesOfCharsetNames) {
    struct Case {
        const char* name;
        int code_page;
    };
    const Case kCases[] = {{"UTF-8", 65001},         {" latin1 ", 1252}, {"\"windows-1250\"", 1250},
                           {"cp852", 852},           {"x-cp1251", 1251}, {"ibm866", 866},
                           {"iso-8859-2*pl", 28592}, {"windows-abc", 0}, {"", 0},
                           {"unknown-8bit", 0},      {"koi8-r", 20866},  {"x-unknown", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIMailCodePage(c.name), c.code_page);
    }
}

TEST_F(AIMailParser, TransferDecodings) {
    EXPECT_EQ(AIMailBase64Decode("YWJj\r\nZA=="), "abcd");
    EXPECT_EQ(AIMailBase64Decode("YQ==YWI="), "aab");  // concatenated pieces
    EXPECT_EQ(AIMailBase64Decode("Y!W*Jj"), "abc");    // foreign characters skipped
    struct Case {
        const char* text;
        bool underscore;
        const char* expected;
    };
    const Case kCases[] = {
        {"a=3Db=3db", false, "a=b=b"},  {"soft=  \r\nbreak", false, "softbreak"},
        {"lf=\nonly", false, "lfonly"}, {"end= ", false, "end"},
        {"bad=G1", false, "bad=G1"},    {"a_b", true, "a b"},
        {"a_b", false, "a_b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AIMailQuotedPrintableDecode(c.text, c.underscore), c.expected);
    }
}

TEST_F(AIMailParser, HeaderParameters) {
    EXPECT_EQ(AIMailMainValue(" Multipart/Mixed ; boundary=x"), "multipart/mixed");
    const auto params = AIMailParseParams("text/plain; CHARSET = \"a\\\"b\" junk; flag; =x; name=plain ;");
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].Name, "charset");
    EXPECT_EQ(params[0].Value, "a\"b");
    EXPECT_EQ(params[1].Name, "flag");
    EXPECT_EQ(params[1].Value, "");
    EXPECT_EQ(params[2].Value, "plain");
    struct Case {
        const char* name;
        const char* value;
        const char* expected;
    };
    const Case kCases[] = {
        {"two sections, the first extended",
         "attachment; filename*0*=utf-8''Za%C5%BC%C3%B3%C5%82%C4%87; filename*1=\"%20x.pdf\"", "Zażółć%20x.pdf"},
        {"single extended with language", "attachment; filename*=iso-8859-2'pl'%B1.txt", "ą.txt"},
        {"only one quote", "attachment; filename*=utf-8'%C4%85.txt", "ą.txt"},
        {"RFC 2047 inside quotes", "attachment; filename=\"=?utf-8?B?xbzDs8WCdy5wZGY=?=\"", "żółw.pdf"},
        {"raw 8-bit UTF-8", "attachment; filename=\"\xc5\xbc.pdf\"", "ż.pdf"},
        {"missing", "attachment", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(U8(AIMailHeaderParam(c.value, "filename", 0)), c.expected);
    }
}

TEST_F(AIMailParser, AddressLists) {
    TAIMailAddressList list;
    AIMailParseAddresses(
        "\"Nowak, Jan\" <jan@a.pl>, =?utf-8?Q?Bo=C5=BCena?= <b@a.pl>; c@a.pl (Cezary (szef)), "
        "grupa: d@a.pl, \"E \\\"x\\\"\" < e @ a.pl >, (tylko komentarz) <f@a.pl>, ,",
        0, list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(U8(list[0].Name), "Nowak, Jan");
    EXPECT_EQ(list[0].Address, "jan@a.pl");
    EXPECT_EQ(U8(list[1].Name), "Bożena");
    EXPECT_EQ(U8(list[2].Name), "Cezary (szef)");
    EXPECT_EQ(list[2].Address, "c@a.pl");
    EXPECT_EQ(list[3].Address, "d@a.pl");
    EXPECT_EQ(U8(list[4].Name), "E \"x\"");
    EXPECT_EQ(list[4].Address, "e@a.pl");
    EXPECT_EQ(U8(list[5].Name), "tylko komentarz");
    EXPECT_EQ(U8(AIMailAddressesText(list)),
              "Nowak, Jan <jan@a.pl>, Bożena <b@a.pl>, Cezary (szef) <c@a.pl>, d@a.pl, E \"x\" <e@a.pl>, "
              "tylko komentarz <f@a.pl>");
    EXPECT_EQ(AIMailBareAddresses(list), "jan@a.pl, b@a.pl, c@a.pl, d@a.pl, e@a.pl, f@a.pl");
    TAIMailAddressList bare;
    AIMailParseAddresses("x@a.pl", 0, bare);
    EXPECT_EQ(U8(AIMailAddressesText(bare)), "x@a.pl");
}

TEST_F(AIMailParser, Dates) {
    const auto at = [](int y, int mo, int d, int h, int mi, int s) { return EncodeDateTime(y, mo, d, h, mi, s, 0); };
    struct Case {
        const char* text;
        TDateTime expected;  // Warsaw time
    };
    const Case kCases[] = {
        {"Mon, 14 Dec 2026 10:30:00 +0100 (CET)", at(2026, 12, 14, 10, 30, 0)},
        {"14 Dec 2026 10:30:00 +0000", at(2026, 12, 14, 11, 30, 0)},
        {"14 Jul 2026 10:30 GMT", at(2026, 7, 14, 12, 30, 0)},
        {"14 Dec 26 10:30:00 EST", at(2026, 12, 14, 16, 30, 0)},
        {"14 Dec 99 10:30:60 +0100", at(1999, 12, 14, 10, 30, 59)},
        {"1 March 1950", at(1950, 3, 1, 1, 0, 0)},                  // no time, no zone: midnight UTC
        {"14 Dec 2026 10:30:00 XYZ", at(2026, 12, 14, 11, 30, 0)},  // unknown zone: UTC
        {"Dec 14 2026 10:30:00 +0100", 0},                          // month first
        {"31 Feb 2026 10:00:00 +0100", 0},
        {"29 Feb 2024 10:00:00 +0100", at(2024, 2, 29, 10, 0, 0)},
        {"not a date", 0},
        {"", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(AIMailParseDate(c.text), c.expected, 1e-8);
    }
}

TEST_F(AIMailParser, HeaderBlock) {
    TAIMailHeaders headers;
    headers.Parse("Subject: a\r\n b\r\nX-Dup: 1\r\nnot a header\r\n: no name\r\nx-dup:  2 \r\n\r\nBody: no\r\n");
    ASSERT_EQ(headers.Count(), 3);
    EXPECT_EQ(headers.Raw(0), "a b");
    EXPECT_EQ(headers.IndexOf("X-DUP"), 1);
    EXPECT_EQ(headers.IndexOf("x-dup", 2), 2);
    EXPECT_EQ(headers.Raw(2), "2");
    EXPECT_EQ(headers.RawValue("body"), "");
}

const char kMixed[] =
    "From: =?utf-8?Q?Anna_Nowak?= <anna@a.pl>\r\n"
    "To: b@a.pl\r\n"
    "Subject: Faktury\r\n"
    "Message-ID: <m1@a.pl>\r\n"
    "Content-Type: multipart/mixed; boundary=\"out\"\r\n\r\n"
    "preamble\r\n"
    "--out\r\n"
    "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
    "--rel\r\n"
    "Content-Type: multipart/alternative; boundary=alt\r\n\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "=C5=BC=C3=B3=C5=82w\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=iso-8859-2\r\n\r\n"
    "<p>\xbf\xf3\xb3w</p>\r\n"
    "--alt--\r\n"
    "--rel\r\n"
    "Content-Type: image/png\r\n"
    "Content-ID: <logo@x>\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n"
    "iVBORw0KGgo=\r\n"
    "--rel--\r\n"
    "--out\r\n"
    "Content-Type: application/pdf; name=\"faktura.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"faktura.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\n"
    "JVBERi0x\r\n"
    "--out\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename=\"FAKTURA.pdf\"\r\n\r\n"
    "raw\r\n"
    "--out\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Disposition: attachment\r\n\r\n"
    "notes\r\n"
    "--out--\r\n"
    "epilogue\r\n";

TEST_F(AIMailParser, MimeTreeBodiesAndAttachments) {
    TAIMailMessage msg;
    msg.Parse(kMixed, false);
    EXPECT_EQ(U8(msg.Subject), "Faktury");
    EXPECT_EQ(msg.MessageId, "m1@a.pl");
    ASSERT_EQ(msg.From.size(), 1u);
    EXPECT_EQ(U8(msg.From[0].Name), "Anna Nowak");
    EXPECT_EQ(msg.Root->PartId, "");
    ASSERT_NE(msg.FindPart("1.1.1"), nullptr);
    EXPECT_EQ(msg.FindPart("1.1.1")->ContentType, "text/plain");
    EXPECT_EQ(msg.FindPart("1.1.2")->ContentType, "text/html");
    EXPECT_EQ(msg.FindPart("1.2")->ContentId, "logo@x");
    EXPECT_EQ(msg.FindPart(""), nullptr);
    EXPECT_EQ(msg.FindPart("9"), nullptr);
    EXPECT_EQ(U8(msg.PlainText()), "żółw");
    EXPECT_EQ(U8(msg.Html()), "<p>żółw</p>");
    EXPECT_EQ(U8(msg.Text()), "żółw");
    const auto attachments = msg.Attachments();
    ASSERT_EQ(attachments.size(), 4u);  // the inline image counts here
    EXPECT_EQ(attachments[0]->PartId, "1.2");
    EXPECT_EQ(attachments[1]->PartId, "2");
    EXPECT_EQ(attachments[1]->Body, "%PDF-1");
    EXPECT_EQ(attachments[2]->Body, "raw");
    EXPECT_EQ(U8(attachments[3]->DisplayFileName()), "część_4.txt");
    EXPECT_EQ(U8(attachments[0]->DisplayFileName()), "część_1_2.png");
    EXPECT_TRUE(msg.HasAttachments());
    std::set<std::string> used;
    EXPECT_EQ(U8(AIMailSafeFileName(attachments[1]->DisplayFileName(), &used)), "faktura.pdf");
    EXPECT_EQ(U8(AIMailSafeFileName(attachments[2]->DisplayFileName(), &used)), "FAKTURA (2).pdf");

    TAIMailMessage head;
    head.Parse(kMixed, true);
    EXPECT_TRUE(head.HasAttachments());  // multipart/mixed
    EXPECT_TRUE(head.Attachments().empty());
    EXPECT_TRUE(head.Root->Children.empty());
    EXPECT_EQ(U8(head.Subject), "Faktury");
}

// Each part of the tree with its number of children: multipart nodes count their parts, leaves none,
// and a header-only parse leaves the root without children.
TEST_F(AIMailParser, ChildCountOfEveryPart) {
    TAIMailMessage msg;
    msg.Parse(kMixed, false);
    struct Case {
        const char* part_id;
        int children;
    };
    const Case kCases[] = {{"1", 2}, {"1.1", 2}, {"1.1.1", 0}, {"1.2", 0}, {"2", 0}, {"3", 0}, {"4", 0}};
    EXPECT_EQ(msg.Root->ChildCount(), 4);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.part_id);
        const TAIMailPart* part = msg.FindPart(c.part_id);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->ChildCount(), c.children);
        for (int i = 0; i < part->ChildCount(); ++i) EXPECT_EQ(&part->Child(i), part->Children[i].get());
    }
    TAIMailMessage head;
    head.Parse(kMixed, true);
    EXPECT_EQ(head.Root->ChildCount(), 0);
}

TEST_F(AIMailParser, InlineImageAloneIsNoAttachmentAndHtmlGivesText) {
    const char* raw =
        "Subject: x\n"
        "Content-Type: multipart/related; boundary=r\n\n"
        "--r\n"
        "Content-Type: text/html; charset=utf-8\n\n"
        "<html><body><p>Dzie\xc5\x84 dobry</p></body></html>\n"
        "--r\n"
        "Content-Type: image/gif\n"
        "Content-ID: <a@b>\n\n"
        "GIF\n"
        "--r--\n";
    TAIMailMessage msg;
    msg.Parse(raw, false);
    EXPECT_FALSE(msg.HasAttachments());
    ASSERT_EQ(msg.Attachments().size(), 1u);
    EXPECT_EQ(msg.Attachments()[0]->Body, "GIF");
    EXPECT_EQ(U8(msg.PlainText()), "");
    EXPECT_NE(U8(msg.Text()).find("Dzień dobry"), std::string::npos);
    EXPECT_EQ(U8(msg.Text()).find('<'), std::string::npos);
}

TEST_F(AIMailParser, SingleAndBrokenMessages) {
    TAIMailMessage msg;
    msg.Parse("Subject: s\r\nDate: bad\r\nDelivery-Date: 2 Jan 2026 00:00:00 +0100\r\n\r\nbody", false);
    EXPECT_EQ(msg.Root->PartId, "1");
    EXPECT_EQ(msg.PlainText(), u"body");
    EXPECT_NEAR(msg.Date, EncodeDateTime(2026, 1, 2, 0, 0, 0, 0), 1e-8);
    msg.Parse("Subject: only headers", false);  // no separator: empty body
    EXPECT_EQ(U8(msg.Subject), "only headers");
    EXPECT_EQ(msg.PlainText(), u"");
    msg.Parse("Content-Type: multipart/mixed\r\n\r\n--x\r\n\r\nbody\r\n", false);  // no boundary: one leaf
    EXPECT_TRUE(msg.Root->Children.empty());
    ASSERT_EQ(msg.Attachments().size(), 1u);
    EXPECT_EQ(msg.Attachments()[0]->PartId, "1");  // an attachment the operations can name and find
    EXPECT_EQ(msg.FindPart("1"), msg.Root.get());
    msg.Parse("Content-Type: multipart/mixed; boundary=\"zzz\"\r\n\r\nno parts here\r\n", false);  // no parts
    EXPECT_TRUE(msg.Root->Children.empty());
    ASSERT_EQ(msg.Attachments().size(), 1u);
    EXPECT_EQ(msg.FindPart(msg.Attachments()[0]->PartId), msg.Root.get());
    std::string nested = "Content-Type: multipart/mixed; boundary=b0x\r\n\r\n";
    for (int level = 1; level < 40; ++level)
        nested += "--b" + std::to_string(level - 1) + "x\r\nContent-Type: multipart/mixed; boundary=b" +
                  std::to_string(level) + "x\r\n\r\n";
    msg.Parse(nested, false);
    int depth = 0;
    for (const TAIMailPart* part = msg.Root.get(); !part->Children.empty(); part = part->Children[0].get()) ++depth;
    EXPECT_EQ(depth, 20);
}

TEST_F(AIMailParser, SafeFileNames) {
    struct Case {
        const char16_t* name;
        const char* expected;
    };
    const Case kCases[] = {
        {u"a/b\\c:d*e?f\"g<h>i|j.txt", "a_b_c_d_e_f_g_h_i_j.txt"},
        {u"  raport. . ", "raport"},
        {u"\x01\x1f", "__"},
        {u" ... ", "załącznik"},
        {u"", "załącznik"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(U8(AIMailSafeFileName(c.name)), c.expected);
    }
    std::set<std::string> used;
    EXPECT_EQ(U8(AIMailSafeFileName(u"Żółw.PDF", &used)), "Żółw.PDF");
    EXPECT_EQ(U8(AIMailSafeFileName(u"żółw.pdf", &used)), "żółw (2).pdf");
    EXPECT_EQ(U8(AIMailSafeFileName(u"ŻÓŁW.pdf", &used)), "ŻÓŁW (3).pdf");
    EXPECT_EQ(U8(AIMailSafeFileName(u".profile", &used)), ".profile");
    EXPECT_EQ(U8(AIMailSafeFileName(u".profile", &used)), ".profile (2)");
}

// The received-mail corpus: every message, whole and as a header block, reads without a crash;
// the facts Python's parser reads agree where the rules coincide.
TEST_F(AIMailParser, IncomingCorpus) {
    test::TempDir folder("aimbx-corpus");
    mailtest::MakeIncomingFixtures(folder.path);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string raw = mailtest::ReadFile(entry.path());
        for (const bool headers_only : {false, true}) {
            TAIMailMessage msg;
            msg.Parse(raw, headers_only);
            for (const TAIMailPart* part : msg.Attachments()) EXPECT_FALSE(part->DisplayFileName().empty());
            (void)msg.Text();
        }
        ++files;
    }
    EXPECT_GE(files, 10);

    for (const char* name : {"plain_iso.eml", "mixed.eml"}) {
        SCOPED_TRACE(name);
        TAIMailMessage msg;
        msg.Parse(mailtest::ReadFile(folder.path / name), false);
        const auto oracle = mailtest::Lines(
            mailtest::RunForOutput({"/usr/bin/python3", mailtest::SourceDir() + "/tests/mail/incoming_fixtures.py",
                                    "--oracle", (folder.path / name).string()}));
        ASSERT_GE(oracle.size(), 2u);
        EXPECT_EQ(U8(msg.Subject), oracle[0]);
        ASSERT_FALSE(msg.From.empty());
        EXPECT_EQ(U8(msg.From[0].Name), oracle[1]);
    }

    TAIMailMessage iso;
    iso.Parse(mailtest::ReadFile(folder.path / "plain_iso.eml"), false);
    EXPECT_EQ(U8(iso.PlainText()), "Zażółć gęślą jaźń\r\n");
    EXPECT_EQ(iso.MessageId, "abc.123@nadawca.example.com");
    ASSERT_EQ(iso.To.size(), 3u);
    EXPECT_EQ(U8(iso.To[1].Name), "Bożena");
    EXPECT_NEAR(iso.Date, EncodeDateTime(2026, 12, 14, 10, 30, 0, 0), 1e-8);

    TAIMailMessage mixed;
    mixed.Parse(mailtest::ReadFile(folder.path / "mixed.eml"), false);
    EXPECT_EQ(U8(mixed.PlainText()), "Treść w UTF-8: żółw\r\n");
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const TAIMailPart* part : mixed.Attachments())
        names.push_back(U8(AIMailSafeFileName(part->DisplayFileName(), &used)));
    const auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("faktura.pdf"));
    EXPECT_TRUE(has("faktura (2).pdf"));
    EXPECT_TRUE(has("żółw zielony.bin"));
    EXPECT_TRUE(has("żółw.pdf"));
    for (const auto& n : names) EXPECT_EQ(n.find('/'), std::string::npos) << n;
    EXPECT_TRUE(mixed.HasAttachments());
}

}  // namespace
}  // namespace orvix
