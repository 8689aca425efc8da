// The auto-responder: the facts it reads from a header and the reply template, then whole runs
// against the POP3 peer's mailboxes box3 and box4 with replies and forwards at the SMTP peer.
#include <algorithm>
#include <string>
#include <vector>

#include "ResponderFixture.h"
#include "mail/MimeParser.h"
#include "mail/Pop3Client.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/WaitUntil.h"
#include "workers/DataModuleResponder.h"

using namespace orvix;
using namespace orvix::respondertest;
using mailtest::StoredMessages;
using mailtest::UniqueRecipient;

namespace {

constexpr const char* kBox3 = "box3@orvix.example.com";
constexpr const char* kBox4 = "box4@orvix.example.com";

TEST(ResponderFacts, HeaderFactsAreOneLineTexts) {
    struct Case {
        const char* name;
        std::string header;
        const char* from_name;  // UTF-8
        const char* from_address;
        const char* subject;
        const char* message_id;
        const char* date;  // yyyy-mm-dd hh:nn of the local time
    };
    const Case kCases[] = {
        {"encoded name and subject",
         "From: =?iso-8859-2?Q?Jan_Ko=B3odziej?= <jan@x.example.com>\r\nSubject: "
         "=?utf-8?B?WmHFvMOzxYLEhyBnxJnFm2zEhSBqYcW6xYQ=?=\r\nMessage-ID: <abc@x>\r\nDate: Sat, 01 Mar 2025 "
         "10:00:00 +0100\r\n\r\n",
         "Jan Kołodziej", "jan@x.example.com", "Zażółć gęślą jaźń", "abc@x", "2025-03-01 10:00"},
        {"line breaks smuggled in encoded words are dropped",
         "From: =?utf-8?Q?Ala=0D=0AX-Evil=3A_1?= <ala@x.example.com>\r\nSubject: "
         "=?utf-8?Q?Zam=C3=B3wienie=0D=0ABcc:_evil@x.example.com?=\r\nDate: Sat, 01 Mar 2025 10:00:00 +0100\r\n\r\n",
         "AlaX-Evil: 1", "ala@x.example.com", "ZamówienieBcc: evil@x.example.com", "", "2025-03-01 10:00"},
        {"no Date: the Delivery-date, read as GMT",
         "From: b@x.example.com\r\nSubject: a\r\nDelivery-date: Sat, 01 Mar 2025 09:15:00\r\n\r\n", "",
         "b@x.example.com", "a", "", "2025-03-01 10:15"},
        {"no date at all: now", "From: <c@x.example.com>\r\nSubject: b\r\n\r\n", "", "c@x.example.com", "b", "",
         "2025-03-02 08:00"},
        {"no sender", "Subject: c\r\nDate: Sat, 01 Mar 2025 10:00:00 +0100\r\n\r\n", "", "", "c", "",
         "2025-03-01 10:00"},
    };
    ::setenv("TZ", "Europe/Warsaw", 1);
    ::tzset();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TMimeMessage header;
        std::string error;
        ASSERT_TRUE(ParseMimeMessage(c.header, true, header, error)) << error;
        const TMailInfo facts = GatherMailInfo(header, EncodeDateTime(2025, 3, 2, 8, 0, 0, 0));
        EXPECT_EQ(Win1250ToUtf8(facts.from_name), c.from_name);
        EXPECT_EQ(facts.from_address, c.from_address);
        EXPECT_EQ(facts.subject, c.subject);
        EXPECT_EQ(facts.message_id, c.message_id);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", facts.date), c.date);
    }
}

TEST(ResponderFacts, ReplyTemplate) {
    TMailInfo facts;
    facts.from_name = Utf8ToWin1250("Bożena Świątek");
    facts.from_address = "bozena@x.example.com";
    facts.subject = "Zapytanie o ofertę";
    facts.date = EncodeDateTime(2025, 3, 1, 23, 59, 0, 0);
    struct Case {
        const char* template_text;
        const char* filled;
    };
    const Case kCases[] = {
        {"Dziękujemy, $FROMNAME. Otrzymaliśmy: $SUBJECT ($DATE)",
         "Dziękujemy, Bożena Świątek. Otrzymaliśmy: Zapytanie o ofertę (2025-03-01)"},
        {"$FROMADDRESS $FROMADDRESS $fromname $SUBJECTS",
         "bozena@x.example.com bozena@x.example.com $fromname "
         "Zapytanie o ofertęS"},
        {"", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(WideToUtf8(FillReplyTemplate(Utf8ToWide(c.template_text), facts)), c.filled) << c.template_text;
}

TEST_F(ResponderTest, KnownUidlsAreReadInChunksOfBoundParameters) {
    // 450 recorded messages: every third with status 0 (not handled), one UIDL twice, one with
    // a quote; the list asked for holds 500 UIDLs and a text that would change a spliced query.
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, "INSERT INTO POCZTAHEAD (UIDL, STATUS, EMAIL) VALUES (:U, :S, :E)");
        for (int i = 0; i < 450; ++i) {
            q.ParamByName("U").SetString("u" + std::to_string(i));
            q.ParamByName("S").SetInteger(i % 3 == 0 ? 0 : (i % 2 == 0 ? 2 : 16));
            q.ParamByName("E").SetString(i < 400 ? kBox3 : kBox4);
            q.ExecQuery();
        }
        for (const char* uidl : {"u1", "a'b"}) {
            q.ParamByName("U").SetString(uidl);
            q.ParamByName("S").SetInteger(128);
            q.ParamByName("E").SetString(kBox3);
            q.ExecQuery();
        }
        tr.Commit();
    }
    TStringList asked;
    for (int i = 0; i < 500; ++i) asked.Add("u" + std::to_string(i));
    asked.Add("a'b");
    asked.Add("x' OR '1'='1");
    auto expected = [](int upto) {
        std::vector<std::string> out = {"a'b"};
        for (int i = 0; i < upto; ++i)
            if (i % 3 != 0) out.push_back("u" + std::to_string(i));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto known_of = [&](TdmResponder& module) {
        TStringList known;
        module.FilterKnownUIDLs(asked, known, kBox3);
        std::vector<std::string> out;
        for (int i = 0; i < known.Count(); ++i) {
            out.push_back(known[i]);
            EXPECT_NE(known.Objects(i), 0) << known[i];
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    WithModule([&](TdmResponder& module) { EXPECT_EQ(known_of(module), expected(450)); });
    // With the mailbox's address required, the other mailbox's rows do not count.
    SetParam("C_KNF_POCZTA_UIDL_AND_EMAIL", 1);
    WithModule([&](TdmResponder& module) { EXPECT_EQ(known_of(module), expected(400)); });
}

TEST_F(ResponderTest, NewSendersGetOneReplyAndLaterRunsSendNothing) {
    const std::string a = UniqueRecipient("nadawca-a");
    const std::string b = UniqueRecipient("nadawca-b");
    AddBox({});
    Deliver("box3", {
                        Message("<" + a + ">", "Pierwsza"),
                        Message("=?utf-8?Q?Bo=C5=BCena?= <" + b + ">", "Pytanie"),
                        Message("=?iso-8859-2?Q?Jan_Ko=B3odziej?= <" + a + ">",
                                "=?utf-8?B?WmHFvMOzxYLEhyBnxJnFm2zEhSBqYcW6xYQ=?="),
                        Message("Skrzynka <box3@orvix.example.com>", "Kopia"),
                    });
    const std::vector<std::string> uidls = Uidls("box3");
    ASSERT_EQ(uidls.size(), 4u);

    // Newest first: the own copy, A's newer message, B; A's first message is over the limit of 1.
    RunResult run = Run(1);
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.info, std::string(kBox3) + ": ODP: 2 ILO: 1 ALD: 1");

    std::vector<std::filesystem::path> to_a, to_b;
    ASSERT_TRUE(orvix::testing::WaitUntil(
        [&] { return !(to_a = StoredMessages(a)).empty() && !(to_b = StoredMessages(b)).empty(); }));
    ASSERT_EQ(to_a.size(), 1u);
    ASSERT_EQ(to_b.size(), 1u);
    const std::string parsed = mailtest::ParsedByPython(to_a.front());
    EXPECT_NE(parsed.find("H subject: Re: Zażółć gęślą jaźń\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("H to: Jan Kołodziej <" + a + ">\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("Dziękujemy, Jan Kołodziej. Otrzymaliśmy: Zażółć gęślą jaźń (2025-03-01)"), std::string::npos)
        << parsed;
    EXPECT_NE(parsed.find("Adres: " + a), std::string::npos) << parsed;
    EXPECT_NE(mailtest::ParsedByPython(to_b.front()).find("H subject: Re: Pytanie\n"), std::string::npos);

    const std::string heads = Rows(
        "SELECT UIDL, STATUS, IDOPERATORA, IDKORESPONDENCJI, IDPOCZTAKONF, TEMAT, EMAIL FROM POCZTAHEAD ORDER BY UIDL");
    EXPECT_EQ(heads, uidls[1] + "|2|-1|-1|1|Pytanie|" + kBox3 + "\n" + uidls[2] + "|2|-1|-1|1|Zażółć gęślą jaźń|" +
                         kBox3 + "\n");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD WHERE MSGID LIKE 'm%@nadawca.example.com'"), 2);
    EXPECT_EQ(Rows("SELECT IDZADANIA, INFO, INFOFUL, PARAM1, IDURUCHOMIENIA FROM ZWLOG WHERE TYPLOG = 7 ORDER BY "
                   "INFOFUL"),
              "1|" + std::string(kBox3) + "|" + a + "|0|-1\n1|" + kBox3 + "|" + b + "|0|-1\n");
    EXPECT_EQ(cache_->Get(1, uidls[2]), 2);

    // The same process again, then a new process (an empty cache): POCZTAHEAD remembers.
    for (bool new_process : {false, true}) {
        SCOPED_TRACE(new_process ? "new process" : "same process");
        if (new_process) cache_ = std::make_shared<TListaCache>();
        run = Run(1);
        EXPECT_EQ(run.code, 0) << run.errors;
        EXPECT_EQ(run.info, std::string(kBox3) + ": ILO: 1 ALD: 1");
        EXPECT_EQ(StoredMessages(a).size(), 1u);
        EXPECT_EQ(StoredMessages(b).size(), 1u);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD"), 2);
        EXPECT_EQ(cache_->Get(1, uidls[1]), 2);
    }
}

TEST_F(ResponderTest, StartDateIsJudgedPerMessageUnlessTheServerOrderIsKept) {
    const std::string a3 = UniqueRecipient("nowy"), a4 = UniqueRecipient("nowy");
    const std::string old3 = UniqueRecipient("stary"), old4 = UniqueRecipient("stary");
    const TDateTime od = EncodeDateTime(2025, 2, 1, 0, 0, 0, 0);
    AddBox({.id = 1, .od = od});
    AddBox({.id = 2, .login = "box4", .email = kBox4, .opcje = 64, .od = od});
    // The old message arrived last, so it is looked at first.
    Deliver("box3", {Message(a3, "Nowa"), Message(old3, "Stara", "Wed, 15 Jan 2025 10:00:00 +0100")});
    Deliver("box4", {Message(a4, "Nowa"), Message(old4, "Stara", "Wed, 15 Jan 2025 10:00:00 +0100")});
    const RunResult run = Run();
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.info, std::string(kBox3) + ": ODP: 1\r\n" + kBox4 + ":");
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return StoredMessages(a3).size() == 1; }));
    EXPECT_TRUE(StoredMessages(old3).empty());
    EXPECT_TRUE(StoredMessages(a4).empty());
    EXPECT_TRUE(StoredMessages(old4).empty());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD"), 1);
}

TEST_F(ResponderTest, FilteredSendersFailureNoticesAndNonAddressesGetNoReply) {
    const std::string daemon = "x" + std::to_string(::getpid()) + "-MAILER-DAEMON@odbiorca.example.com";
    const std::string noreply = "y" + std::to_string(::getpid()) + "-noreply@odbiorca.example.com";
    const std::string bounce = UniqueRecipient("zwrot");
    AddBox({});
    Deliver("box3", {
                        Message(daemon, "Undelivered"),
                        Message(noreply, "Newsletter"),
                        Message(bounce, "Delivery Status Notification (Failure Notice)"),
                        Message("Nieznany nadawca", "Bez adresu"),
                    });
    RunResult run = Run();
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.info, std::string(kBox3) + ": WYJ: 4");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZWLOG WHERE TYPLOG = 7"), 0);

    // Not recorded, so looked at again; an administrator's own filter list lets them through,
    // except the failure notice and the text without an address.
    SetParam("C_KNF_POCZTA_RESPONDER_FILTR_ADRESATOW", "\"spam.example.com\", biuro@");
    run = Run();
    EXPECT_EQ(run.info, std::string(kBox3) + ": ODP: 2 WYJ: 2");
    ASSERT_TRUE(orvix::testing::WaitUntil(
        [&] { return StoredMessages(daemon).size() == 1 && StoredMessages(noreply).size() == 1; }));
    EXPECT_TRUE(StoredMessages(bounce).empty());
}

TEST_F(ResponderTest, DailyLimitFromTheLogAndForwarding) {
    const std::string a = UniqueRecipient("limit"), b = UniqueRecipient("limit");
    const std::string daemon = "z" + std::to_string(::getpid()) + "-daemon@odbiorca.example.com";
    const std::string forward = UniqueRecipient("dalej");
    // Code 0: the headers are read plainly, forwarding takes the STLS the server offers.
    AddBox({.ssl = 0, .fw = forward + "; nie-adres, " + kBox3});
    // Two replies to A today (the mailbox written in capitals); B's reply was yesterday and a
    // kind-4 row does not count.
    Sql("INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA) VALUES "
        "(GEN_ID(ZWLOG_ID, 1), 1, '2025-03-01 08:00:00', 'BOX3@ORVIX.EXAMPLE.COM', '" +
        a + "', 0, 7, -1)");
    Sql("INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA) VALUES "
        "(GEN_ID(ZWLOG_ID, 1), 1, '2025-03-01 23:59:59', '" +
        std::string(kBox3) + "', '" + a + "', 0, 7, -1)");
    Sql("INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA) VALUES "
        "(GEN_ID(ZWLOG_ID, 1), 1, '2025-02-28 12:00:00', '" +
        std::string(kBox3) + "', '" + b + "', 0, 7, -1)");
    Sql("INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA) VALUES "
        "(GEN_ID(ZWLOG_ID, 1), 1, '2025-03-01 12:00:00', '" +
        std::string(kBox3) + "', '" + b + "', 0, 4, -1)");
    Deliver("box3", {Message(a, "Trzecia"), Message(b, "Pierwsza"), Message(daemon, "Raport")});
    const std::vector<std::string> uidls = Uidls("box3");
    ASSERT_EQ(uidls.size(), 3u);

    const RunResult run = Run(2);
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.info, std::string(kBox3) + ": ODP: 1 WYJ: 1 ILO: 1");
    std::vector<std::filesystem::path> forwarded;
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return (forwarded = StoredMessages(forward)).size() == 2; }));
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return StoredMessages(b).size() == 1; }));
    EXPECT_TRUE(StoredMessages(a).empty());
    EXPECT_TRUE(StoredMessages(daemon).empty());
    for (const auto& message : forwarded) {
        const std::string text = mailtest::ReadFile(message);
        EXPECT_NE(text.find("From: <box3@orvix.example.com>\r\n"), std::string::npos) << text;
        EXPECT_TRUE(text.find("Reply-To: " + a + "\r\n") != std::string::npos ||
                    text.find("Reply-To: " + b + "\r\n") != std::string::npos)
            << text;
    }
    EXPECT_EQ(Rows("SELECT UIDL, STATUS FROM POCZTAHEAD ORDER BY UIDL"),
              uidls[0] + "|16\n" + uidls[1] + "|18\n" + uidls[2] + "|128\n");
    // The run's rows carry the fake clock's time.
    const std::string log =
        Rows("SELECT INFO, INFOFUL FROM ZWLOG WHERE TYPLOG = 7 AND DATA = '2025-03-01 12:00:00' ORDER BY ID");
    EXPECT_NE(log.find(std::string(kBox3) + " - pominięto przesyłanie|Pominięto przesyłanie dla nadawcy: " + daemon),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string(kBox3) + "|" + b + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(kBox3) + " - przesłanie dalej|Wiadomość\r\n\r\nTemat: Trzecia\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Została przesłana na adresy: \r\n" + forward + "\n"), std::string::npos) << log;
}

TEST_F(ResponderTest, NegativeLimitSkipsEveryReply) {
    const std::string a = UniqueRecipient("ujemny");
    AddBox({.login = "box4", .email = kBox4});
    Deliver("box4", {Message(a, "Pytanie")});
    const RunResult run = Run(-1);
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.info, std::string(kBox4) + ": ILO: 1");
    EXPECT_TRUE(StoredMessages(a).empty());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD"), 0);
}

TEST_F(ResponderTest, StopRequestEndsTheRunWithoutReplies) {
    const std::string a = UniqueRecipient("stop");
    AddBox({.login = "box4", .email = kBox4});
    Deliver("box4", {Message(a, "Pytanie")});
    const RunResult run = Run(0, true);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.info, "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD"), 0);
    EXPECT_TRUE(StoredMessages(a).empty());
}

// A server whose header answer is one line without end: the mailbox's run ends at the message
// limit with the reason, and the memory it took stays near the limit.
TEST_F(ResponderTest, EndlessHeaderLineEndsTheMailboxAtTheMessageLimit) {
    mailtest::FloodingPop3 server(R"("uidl_count": 3, "endless_bytes": 314572800)");
    const TPop3Limits saved = Pop3Limits();
    struct Restore {
        const TPop3Limits& limits;
        ~Restore() { SetPop3Limits(limits); }
    } restore{saved};
    TPop3Limits limits = saved;
    limits.message = 8 << 20;
    SetPop3Limits(limits);
    AddBox({.id = 41,
            .login = "jan",
            .email = "potok@orvix.example.com",
            .ssl = 0,
            .pop3_server = "127.0.0.1:" + std::to_string(server.Port())});
    orvix::testing::PeakMemory peak;
    const RunResult run = Run();
    const size_t taken = peak.Bytes();
    // The figure in the XML report (--gtest_output=xml), for comparing runs.
    ::testing::Test::RecordProperty("peak_kb", std::to_string(taken >> 10));
    // Before, the task took the line in pieces until its time limit: 17 MB a second.
    EXPECT_LT(taken, size_t{32} << 20) << "peak above the start " << (taken >> 20) << " MB";
    EXPECT_NE(std::string::npos, run.errors.find("Błąd przy pobieraniu nagłówka (3), POP3: 127.0.0.1:")) << run.errors;
    EXPECT_NE(std::string::npos,
              run.errors.find("Odpowiedź serwera POP3 przekracza limit 8388608 bajtów; połączenie przerwano."))
        << run.errors;
}

TEST_F(ResponderTest, MessageKnownToTheDatabaseTeachesTheCache) {
    const std::string a = UniqueRecipient("znany");
    AddBox({.login = "box4", .email = kBox4});
    Deliver("box4", {Message(a, "Pytanie")});
    const std::vector<std::string> uidls = Uidls("box4");
    ASSERT_EQ(uidls.size(), 1u);
    // The cache was filled for the mailbox before the message was recorded elsewhere.
    TStringList list;
    list.AddObject("inny", 16);
    cache_->PutList(1, list);
    Sql("INSERT INTO POCZTAHEAD (UIDL, STATUS, IDPOCZTAKONF, EMAIL) VALUES ('" + uidls[0] + "', 2, 1, '" + kBox4 +
        "')");
    const RunResult run = Run();
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.info, std::string(kBox4) + ":");
    EXPECT_EQ(cache_->Get(1, uidls[0]), 2);
    EXPECT_TRUE(StoredMessages(a).empty());
}

TEST_F(ResponderTest, RefusedLoginFailsTheRunAndImplicitTlsReadsTheNextMailbox) {
    const std::string a = UniqueRecipient("tls");
    // The refused login comes last: the server slows down the logins that follow a failed one.
    AddBox({.id = 2, .pop3_password = "zle-haslo-987"});
    AddBox({.id = 1, .login = "box4", .email = kBox4, .ssl = 1, .implicit = true});
    Deliver("box4", {Message(a, "=?utf-8?Q?Zam=C3=B3wienie=0D=0ABcc:_evil@x.example.com?=")});
    const RunResult run = Run();
    EXPECT_EQ(run.code, 1);
    const std::string host =
        mailtest::PeerEnv("ORVIX_TEST_POP3_HOST") + ":" + mailtest::PeerEnv("ORVIX_TEST_POP3_PORT");
    EXPECT_TRUE(run.errors.starts_with("Błąd przy logowaniu do serwera POP3: " + host + " konto: box3\r\n\""))
        << run.errors;
    EXPECT_EQ(run.errors.find("zle-haslo-987"), std::string::npos);
    EXPECT_EQ(run.info, std::string(kBox4) + ": ODP: 1");
    std::vector<std::filesystem::path> replies;
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return (replies = StoredMessages(a)).size() == 1; }));
    // The subject's smuggled line break stays out of the reply's header and envelope.
    const std::string parsed = mailtest::ParsedByPython(replies.front());
    EXPECT_NE(parsed.find("H subject: Re: ZamówienieBcc: evil@x.example.com\n"), std::string::npos) << parsed;
    EXPECT_EQ(mailtest::ReadFile(replies.front()).find("\r\nBcc:"), std::string::npos);
    std::filesystem::path meta = replies.front();
    meta.replace_extension(".json");
    EXPECT_EQ(mailtest::ReadFile(meta).find("evil@"), std::string::npos);
}

TEST_F(ResponderTest, FailedReplyAndForwardAreReportedAndTheMessageWaitsForTheNextRun) {
    const std::string peer =
        mailtest::PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + mailtest::PeerEnv("ORVIX_TEST_SMTP_PORT");
    const std::string user = mailtest::PeerEnv("ORVIX_TEST_SMTP_USER");
    // The reply names the server and the login; forwarding gives the error code and text alone.
    const std::string refused_login =
        "[SERVER " + user + "] -6 Authentication refused: 535 5.7.8 Authentication credentials invalid";
    const std::string refused_recipient =
        " FRT: 550 5.1.1 No such user RC: 550 RS: 550 5.1.1 No such user ECS: Permanent Failure-Addressing "
        "Status-Bad destination mailbox address";
    struct Case {
        const char* name;
        std::string script;  // the scripted server's replies; empty: the SMTP peer with a wrong password
        const char* subject;
        bool forward;
        std::string errors;  // SERVER: the box's "host:port", @UIDL@: the message's
        std::string info;
    };
    const std::string kReplyFailed =
        "Wystąpił błąd podczas wysyłki odpowiedzi:\r\nkonto: box4@orvix.example.com\r\nkomunikat błędu:";
    const std::string kForwardFailed =
        "Wystąpił błąd podczas przesyłania korespondencji:\r\nUIDL: (@UIDL@) konto: box4@orvix.example.com\r\n"
        "komunikat błędu:";
    const char* const kRcptRefused =
        R"("ehlo": ["250-scripted", "250-AUTH PLAIN", "250 SIZE 100000"], "RCPT": ["550 5.1.1 No such user"])";
    const Case kCases[] = {
        {"login refused: neither the reply nor the forward goes", "", "Pytanie", true,
         kReplyFailed + "(23) " + refused_login + "\r\ntemat: Re: Pytanie\r\n" + kForwardFailed +
             "(10) -6:Authentication refused: 535 5.7.8 Authentication credentials invalid",
         "box4@orvix.example.com:"},
        {"the reply's recipient refused", kRcptRefused, "Pytanie", false,
         kReplyFailed + "(27) " + refused_recipient + "\r\ntemat: Re: Pytanie", "box4@orvix.example.com:"},
        {"the forward's recipient refused", kRcptRefused, "Failure notice", true,
         kForwardFailed + "(15) " + refused_recipient, "box4@orvix.example.com: WYJ: 1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM POCZTAKONF");
        std::unique_ptr<mailtest::ScriptedSmtp> scripted;
        std::string server = peer;
        if (!c.script.empty()) {
            scripted = std::make_unique<mailtest::ScriptedSmtp>(c.script);
            server = "127.0.0.1:" + std::to_string(scripted->Port());
        }
        const std::string sender = UniqueRecipient("nieudana"), forward = UniqueRecipient("nieudane-dalej");
        AddBox({.login = "box4",
                .email = kBox4,
                .ssl = 1,  // implicit TLS for reading and forwarding alike
                .implicit = true,
                .fw = c.forward ? forward : "",
                .smtp = server,
                .smtp_password = c.script.empty() ? "nie-to-haslo" : ""});
        Deliver("box4", {Message(sender, c.subject)});
        const std::vector<std::string> uidls = Uidls("box4");
        ASSERT_EQ(uidls.size(), 1u);
        const RunResult run = Run();
        std::string errors = c.errors;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"SERVER", server}, {"@UIDL@", uidls[0]}})
            for (std::size_t at = errors.find(from); at != std::string::npos; at = errors.find(from, at + to.size()))
                errors.replace(at, from.size(), to);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.errors, errors);
        EXPECT_EQ(run.info, c.info);
        // Nothing done is recorded, so the next run looks at the message again.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM POCZTAHEAD"), 0);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZWLOG WHERE TYPLOG = 7"), 0);
        EXPECT_TRUE(StoredMessages(sender).empty());
        EXPECT_TRUE(StoredMessages(forward).empty());
        if (scripted) {
            EXPECT_NE(scripted->Log().find("CLOSED"), std::string::npos);
        }
    }
}

}  // namespace
