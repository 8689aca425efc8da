// The bulk mailer end to end: mailings from a real database sent to the local SMTP peer, the
// messages read back with Python's email package, the rows and notices checked in the database.
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "MailerFixture.h"
#include "mail/FaxSystem.h"
#include "platform/rtl/Win1250.h"

namespace orvix::mailertest {
namespace {

namespace fs = std::filesystem;
using mailtest::UniqueRecipient;

std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kNoLimit = "INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440";

TEST(MailerKonfig, FiveSettingsOrAllDefaults) {
    struct Case {
        const char* name;
        const char* text;
        int fixed, random, limit, validity;
        std::vector<int> copies;
    };
    const Case kCases[] = {
        {"all five",
         "INTERVAL_CONST_MS=10,INTERVAL_VAR_MS=20,\"BAZY=2,5,2\",LIMIT_ILOSC=3,LIMIT_CZAS_MIN=60",
         10,
         20,
         3,
         60,
         {2, 5}},
        {"blanks separate too",
         "INTERVAL_CONST_MS=1 INTERVAL_VAR_MS=2 BAZY= LIMIT_ILOSC=0 LIMIT_CZAS_MIN=0",
         1,
         2,
         0,
         0,
         {}},
        {"only one key: defaults", "INTERVAL_CONST_MS=1000", 4000, 4000, 0, 1440, {}},
        {"not a number: defaults",
         "INTERVAL_CONST_MS=1s,INTERVAL_VAR_MS=2,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=5",
         4000,
         4000,
         0,
         1440,
         {}},
        {"bad copy number: defaults",
         "INTERVAL_CONST_MS=1,INTERVAL_VAR_MS=2,\"BAZY=1,x\",LIMIT_ILOSC=0,LIMIT_CZAS_MIN=5",
         4000,
         4000,
         0,
         1440,
         {}},
        {"empty text", "", 4000, 4000, 0, 1440, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TMailerKonfig k = TMailerKonfig::Parse(c.text);
        EXPECT_EQ(c.fixed, k.interval_const_ms);
        EXPECT_EQ(c.random, k.interval_var_ms);
        EXPECT_EQ(c.limit, k.limit_ilosc);
        EXPECT_EQ(c.validity, k.limit_czas_min);
        EXPECT_EQ(c.copies, k.bazy);
    }
}

TEST_F(MailerTest, SeparateAndCommonMessagesReachThePeer) {
    SetParam("C_KNF_KORESP_WYSLANIE_TEMATU", 1);
    SetParam("C_KNF_WLASCICIEL_NAZWA", "Orvix Sp. z o.o.");
    SetParam("C_KNF_POCZTA_HTML_HEAD_CONTENT", "<meta name=\"id\" content=\"$ID$\">", true);
    SetParam("C_KNF_POCZTA_HTML_SUFFIX", "<img src=\"https://t.example/$ID$.gif\">", true);
    const std::string marker = settings_.MAIL_HTML_EDITOR_MARKER;
    const int separate = AddMailing({.temat = "Zaproszenie na targi", .slownik = 1, .potwierdz = 1});
    const std::string a = UniqueRecipient("osobna-a"), b = UniqueRecipient("osobna-b");
    const int row_a =
        AddAddressee({.mailing = separate,
                      .adres = a,
                      .kontakt = "Łucja Żak",
                      .uwagi = "Zapraszamy – stoisko 7",
                      .html = "<html><head>" + marker + "\r\n</head>\r\n<body>Zapraszamy<img src=\"cid:logo1\">" +
                              marker + "</body></html>\r\n",
                      .customer = "A"});
    const int row_b = AddAddressee({.mailing = separate, .adres = b, .customer = "B"});
    fs::create_directories(linked_.path / "oferty");
    linked_.Write("oferty/katalog.txt", "katalog 2027");
    const int document = AddDocument("umowa.pdf", "%PDF umowa", 7, 0);
    AddAttachment({.mailing = separate, .lp = 1, .nazwa = "cennik.pdf", .blob = "cennik pierwszy"});
    AddAttachment({.mailing = separate, .lp = 2, .nazwa = "cennik.pdf", .blob = "cennik drugi"});
    AddAttachment({.mailing = separate, .lp = 3, .nazwa = "..\\..\\etc\\passwd.txt", .blob = "tylko tekst"});
    AddAttachment({.mailing = separate, .lp = 4, .kind = 2, .nazwa = "x", .document = document});
    AddAttachment({.mailing = separate, .lp = 5, .kind = 1, .nazwa = (linked_.path / "oferty/katalog.txt").string()});
    AddAttachment({.mailing = separate, .lp = 6, .nazwa = "logo.png", .blob = "\x89PNG obraz", .cid = "logo1"});
    AddAttachment({.mailing = separate, .lp = 7, .nazwa = "OUTLOOK.MSG", .blob = "oryginal"});

    const int common = AddMailing({.temat = "Wspólna", .slownik = 1});
    const std::string to1 = UniqueRecipient("wspolna-to1"), to2 = UniqueRecipient("wspolna-to2"),
                      cc = UniqueRecipient("wspolna-cc"), bcc = UniqueRecipient("wspolna-bcc");
    std::vector<int> common_rows;
    common_rows.push_back(
        AddAddressee({.mailing = common, .adres = to1, .jak = 0, .kontakt = "Anna", .customer = "1"}));
    common_rows.push_back(
        AddAddressee({.mailing = common, .adres = to2, .jak = 0, .kontakt = "Beata", .customer = "2"}));
    common_rows.push_back(
        AddAddressee({.mailing = common, .adres = cc, .jak = 1, .kontakt = "Celina", .customer = "3"}));
    common_rows.push_back(
        AddAddressee({.mailing = common, .adres = bcc, .jak = 2, .kontakt = "Dorota", .customer = "4"}));

    const RunResult run = Run(kNoLimit);
    EXPECT_EQ(0, run.code) << run.errors;
    EXPECT_EQ("Brak limitu wysyłanych wiadomości.\r\nWysłano: 3 wiadomości.", run.info);
    EXPECT_EQ("", run.errors);

    ASSERT_EQ(1u, Messages(a).size());
    const std::string parsed = Parsed(Messages(a)[0]);
    EXPECT_TRUE(Has(parsed, "H subject: Oferta handlowa Zaproszenie na targi\n")) << parsed;
    EXPECT_TRUE(Has(parsed, "H from: Dział Sprzedaży <nadawca@firma.example>\n")) << parsed;
    EXPECT_TRUE(Has(parsed, "H to: Łucja Żak <" + a + ">\n")) << parsed;
    EXPECT_TRUE(Has(parsed, "H organization: Orvix Sp. z o.o.\n")) << parsed;
    EXPECT_TRUE(Has(parsed, "H disposition-notification-to: nadawca@firma.example\n")) << parsed;
    EXPECT_FALSE(Has(parsed, "DEFECT")) << parsed;
    EXPECT_TRUE(Has(parsed, "text/plain charset=utf-8 cte=quoted-printable text=\"Zapraszamy – stoisko 7\\n\""))
        << parsed;
    const std::string id = std::to_string(row_a);
    EXPECT_TRUE(Has(parsed, "<meta name=\\\"id\\\" content=\\\"" + id + "\\\">\\n</head>")) << parsed;
    EXPECT_TRUE(Has(parsed, "<img src=\\\"https://t.example/" + id + ".gif\\\"></body></html>")) << parsed;
    EXPECT_FALSE(Has(parsed, marker)) << parsed;
    // Every attachment, the two of one name apart, the folder part of a stored name dropped.
    struct File {
        const char* name;
        std::string content;
    };
    const File kFiles[] = {{"cennik.pdf", "cennik pierwszy"},
                           {"cennik (2).pdf", "cennik drugi"},
                           {"passwd.txt", "tylko tekst"},
                           {"umowa.pdf", "%PDF umowa"},
                           {"katalog.txt", "katalog 2027"}};
    EXPECT_EQ(5, CountOf(parsed, "disposition=attachment")) << parsed;
    for (const File& f : kFiles) {
        SCOPED_TRACE(f.name);
        // The oracle shows text files as text, others by their digest.
        const bool text = std::string(f.name).ends_with(".txt");
        EXPECT_TRUE(Has(parsed, std::string("disposition=attachment filename=") + f.name +
                                    (text ? " text=\"" + f.content + "\"" : " sha256=" + Sha256(f.content))))
            << parsed;
    }
    EXPECT_TRUE(Has(parsed, "disposition=inline filename=logo.png cid=<logo1> sha256=" + Sha256("\x89PNG obraz")))
        << parsed;
    EXPECT_FALSE(Has(parsed, "OUTLOOK.MSG")) << parsed;
    const std::string meta = Meta(Messages(a)[0]);
    EXPECT_TRUE(Has(meta, "\"rcpt_tos\": [\"" + a + "\", \"archiwum@firma.example\"]")) << meta;
    EXPECT_TRUE(Has(meta, "\"login\": \"orvix\"")) << meta;
    ASSERT_EQ(1u, Messages(b).size());
    EXPECT_TRUE(Has(Parsed(Messages(b)[0]), "H to: Jan Kowalski <" + b + ">\n"));

    // The common message: one for all four, the blind copies only in the envelope.
    ASSERT_EQ(1u, Messages(to1).size());
    EXPECT_TRUE(Messages(to2).empty());
    const std::string common_parsed = Parsed(Messages(to1)[0]);
    EXPECT_TRUE(Has(common_parsed, "H to: Anna <" + to1 + ">, Beata <" + to2 + ">\n")) << common_parsed;
    EXPECT_TRUE(Has(common_parsed, "H cc: Celina <" + cc + ">\n")) << common_parsed;
    EXPECT_TRUE(Has(common_parsed, "H subject: Oferta handlowa Wspólna\n")) << common_parsed;
    EXPECT_FALSE(Has(common_parsed, bcc)) << common_parsed;
    EXPECT_TRUE(Has(Meta(Messages(to1)[0]), "\"rcpt_tos\": [\"" + to1 + "\", \"" + to2 + "\", \"" + cc + "\", \"" +
                                                bcc + "\", \"archiwum@firma.example\"]"))
        << Meta(Messages(to1)[0]);

    std::vector<int> all = common_rows;
    all.push_back(row_a);
    all.push_back(row_b);
    for (int row : all) {
        SCOPED_TRACE(row);
        EXPECT_EQ(2, Row(row, "PRZETWORZONY"));
        EXPECT_EQ("", RowInfo(row));
        EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM KORESPONDENCJADZIENNIK WHERE DATAWYSLANIA IS NOT NULL AND ID = " +
                            std::to_string(row)));
    }
    EXPECT_EQ(3, Status(separate));
    EXPECT_EQ(3, Status(common));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDOBIEKTU IN (" + std::to_string(separate) + ", " +
                        std::to_string(common) + ")"));
    EXPECT_FALSE(fs::exists(dir_.path / std::to_string(separate)));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
}

TEST_F(MailerTest, AttachmentThatCannotBeTakenFailsTheRow) {
    const fs::path outside = dir_.path / "poza.txt";
    std::ofstream(outside) << "poufne";
    fs::create_symlink(outside, linked_.path / "skrot.txt");
    const int private_document = AddDocument("tajne.pdf", "tajne", 9, 1);
    struct Case {
        const char* name;
        Attachment attachment;
        std::string reason;  // UTF-8, after "Brak dostępu do pliku: "
    };
    const std::string climbing = (linked_.path / ".." / outside.filename()).string();
    const Case kCases[] = {
        {"linked file outside the allowed folders", {.kind = 1, .nazwa = outside.string()}, outside.string()},
        {"climbing out with ..", {.kind = 1, .nazwa = climbing}, climbing},
        {"a link pointing out",
         {.kind = 1, .nazwa = (linked_.path / "skrot.txt").string()},
         (linked_.path / "skrot.txt").string()},
        {"missing linked file",
         {.kind = 1, .nazwa = (linked_.path / "brak.txt").string()},
         (linked_.path / "brak.txt").string()},
        {"unmapped Windows path", {.kind = 1, .nazwa = "C:\\Windows\\win.ini"}, "C:\\Windows\\win.ini"},
        {"another operator's private document", {.kind = 2, .nazwa = "x", .document = private_document}, "tajne.pdf"},
    };
    struct Sent {
        int mailing, row;
        std::string recipient;
    };
    std::vector<Sent> sent;
    for (const auto& c : kCases) {
        const int mailing = AddMailing({});
        const std::string recipient = UniqueRecipient("zalacznik");
        Attachment attachment = c.attachment;
        attachment.mailing = mailing;
        AddAttachment(attachment);
        sent.push_back({mailing, AddAddressee({.mailing = mailing, .adres = recipient}), recipient});
    }
    const RunResult run = Run(kNoLimit);
    EXPECT_EQ(1, run.code);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_TRUE(Has(run.errors + "\r\n", "Brak dostępu do pliku: " + kCases[i].reason + "\r\n")) << run.errors;
        EXPECT_TRUE(Messages(sent[i].recipient).empty());
        EXPECT_EQ(3, Row(sent[i].row, "PRZETWORZONY"));
        EXPECT_EQ("Błąd pobierania załączników do korespondencji", RowInfo(sent[i].row));
        EXPECT_EQ(4, Status(sent[i].mailing));
        EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDOBIEKTU = " + std::to_string(sent[i].mailing) +
                            " AND IDADRESATA = 7 AND IDTABELI = 26"));
    }
    EXPECT_FALSE(Has(run.errors, "poufne"));
}

TEST_F(MailerTest, MailingsThatFailTheirChecksAreClosedWithTheReason) {
    struct Case {
        const char* name;
        std::vector<Addressee> rows;  // mailing filled in
        int status;
        const char* info;  // UTF-8
        bool notice;
    };
    const std::string good = "dobry@odbiorca.example.com";
    const Case kCases[] = {
        {"no addressees", {}, 4, "Brak listy adresatów", false},
        {"incoming only",
         {{.adres = good, .idtypu = 1}, {.adres = good, .idtypu = 1}},
         4,
         "Korespondencja seryjna przychodząca",
         false},
        {"mixed direction",
         {{.adres = good, .idtypu = 0}, {.adres = good, .idtypu = 1}},
         4,
         "Różny kierunek korespondencji seryjnej!",
         false},
        {"separate mixed with common",
         {{.adres = good, .jak = -1}, {.adres = good, .jak = 0}},
         4,
         "Niedozwolone połączenie typu korespondencji seryjnej !",
         false},
        {"no mailbox for the address",
         {{.adres = good, .adres_orvix = "obca@firma.example"}},
         4,
         "Brak konfiguracji skrzynki nadawczej \"obca@firma.example\"",
         true},
        {"deleted mailbox",
         {{.adres = good, .adres_orvix = "stara@firma.example"}},
         4,
         "Brak konfiguracji skrzynki nadawczej \"stara@firma.example\"",
         true},
        {"bad address", {{.adres = "nie-adres"}}, 4, "Niepoprawny adres email \"nie-adres\"", true},
    };
    std::vector<int> mailings;
    for (const auto& c : kCases) {
        mailings.push_back(AddMailing({}));
        for (Addressee row : c.rows) {
            row.mailing = mailings.back();
            AddAddressee(row);
        }
    }
    const RunResult run = Run(kNoLimit);
    EXPECT_EQ(1, run.code);
    EXPECT_EQ("Wysłano: 0 wiadomości.", run.info);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(kCases[i].status, Status(mailings[i]));
        EXPECT_EQ(kCases[i].info, StatusInfo(mailings[i]));
        const std::string where = " FROM WIADOMOSCHEAD H JOIN WIADOMOSCBODY B ON B.IDHEAD = H.ID WHERE H.IDOBIEKTU = " +
                                  std::to_string(mailings[i]);
        EXPECT_EQ(kCases[i].notice ? 1 : 0, Scalar("SELECT COUNT(*)" + where));
        if (kCases[i].notice) {
            EXPECT_EQ(std::string("W czasie wysyłania wiadomości e-mail wystąpił błąd: \r\n") + kCases[i].info,
                      Text("SELECT B.TRESC" + where));
            EXPECT_EQ("W czasie wysyłki korespondencji wystąpił błąd", Text("SELECT H.TEMAT" + where));
            EXPECT_EQ(1, Scalar("SELECT H.IDTYPU" + where));
        }
    }
    EXPECT_TRUE(Has(run.errors, "Niepoprawny adres email \"nie-adres\"")) << run.errors;
    EXPECT_EQ(1, CountOf(run.errors, "Korespondencja seryjna przychodząca")) << run.errors;

    // Validity 0: a mailing planned a minute ago is refused, with both times in the text.
    const int late = AddMailing({});
    AddAddressee({.mailing = late, .adres = good});
    const RunResult expired = Run("INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=0");
    EXPECT_EQ(1, expired.code);
    EXPECT_EQ(6, Status(late));
    const std::string text = StatusInfo(late);
    EXPECT_EQ(0u, text.find("Wysyłka przeterminowana (zlecenie na: 20")) << text;
    EXPECT_TRUE(Has(text, ", przetwarzanie: 20")) << text;
    EXPECT_TRUE(Has(text, ", limit ważności: 0 minut).")) << text;
    EXPECT_TRUE(Has(expired.errors, text));
}

TEST_F(MailerTest, LimitStopsTheRunAndPausesFollowEveryMessage) {
    std::vector<int> first_rows, second_rows;
    // The second mailing has the higher priority (1 sorts first) but is planned later.
    const int first = AddMailing({.minutes_ago = 10, .priorytet = 1});
    const int second = AddMailing({.minutes_ago = 20, .priorytet = 0});
    for (int i = 0; i < 5; ++i) {
        first_rows.push_back(
            AddAddressee({.mailing = first, .adres = UniqueRecipient("limit-1"), .customer = std::to_string(i)}));
        second_rows.push_back(
            AddAddressee({.mailing = second, .adres = UniqueRecipient("limit-2"), .customer = std::to_string(i)}));
    }
    const double started = clock_->Now();
    const RunResult run = Run("INTERVAL_CONST_MS=1500,INTERVAL_VAR_MS=500,BAZY=,LIMIT_ILOSC=3,LIMIT_CZAS_MIN=1440");
    EXPECT_EQ(0, run.code) << run.errors;
    EXPECT_EQ("Limit wysyłanych wiadomości: 3\r\nWysłano: 3 wiadomości.", run.info);
    ASSERT_EQ(3u, run.pauses.size());
    int total = 0;
    for (int pause : run.pauses) {
        EXPECT_GE(pause, 1500);
        EXPECT_LT(pause, 2000);
        total += pause;
    }
    EXPECT_NEAR(total / 86400000.0, clock_->Now() - started, 1e-9);
    EXPECT_EQ(2, Status(first));
    EXPECT_EQ(1, Status(second));
    int waiting = 0;
    for (int row : first_rows) waiting += Row(row, "PRZETWORZONY") == 1;
    EXPECT_EQ(2, waiting);
    for (int row : second_rows) EXPECT_EQ(1, Row(row, "PRZETWORZONY"));

    // The next run goes on where this one stopped; nobody gets a second message.
    const RunResult rest = Run(kNoLimit);
    EXPECT_EQ(0, rest.code) << rest.errors;
    EXPECT_EQ("Brak limitu wysyłanych wiadomości.\r\nWysłano: 7 wiadomości.", rest.info);
    EXPECT_EQ(std::vector<int>(7, 0), rest.pauses);
    EXPECT_EQ(3, Status(first));
    EXPECT_EQ(3, Status(second));
    for (int row : first_rows) EXPECT_EQ(2, Row(row, "PRZETWORZONY"));
    for (int row : second_rows) EXPECT_EQ(2, Row(row, "PRZETWORZONY"));
}

TEST_F(MailerTest, BadAddressInCommonMessageFailsTheRowsBeforeItAndTheRestGoOn) {
    const int mailing = AddMailing({});
    std::vector<std::string> addresses = {UniqueRecipient("w1"), UniqueRecipient("w2"), "zly adres",
                                          UniqueRecipient("w4"), UniqueRecipient("w5")};
    std::vector<int> rows;
    for (std::size_t i = 0; i < addresses.size(); ++i)
        rows.push_back(
            AddAddressee({.mailing = mailing, .adres = addresses[i], .jak = 0, .customer = "K" + std::to_string(i)}));
    const RunResult run = Run(kNoLimit);
    EXPECT_EQ(1, run.code);
    EXPECT_EQ("Wysłano: 1 wiadomości.", run.info);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(3, Row(rows[i], "PRZETWORZONY"));
        EXPECT_EQ("Niepoprawny adres email \"zly adres\"", RowInfo(rows[i]));
    }
    EXPECT_TRUE(Messages(addresses[0]).empty());
    ASSERT_EQ(1u, Messages(addresses[3]).size());
    EXPECT_TRUE(Has(Parsed(Messages(addresses[3])[0]),
                    "H to: Jan Kowalski <" + addresses[3] + ">, Jan Kowalski <" + addresses[4] + ">\n"));
    EXPECT_EQ(2, Row(rows[3], "PRZETWORZONY"));
    EXPECT_EQ(2, Row(rows[4], "PRZETWORZONY"));
    EXPECT_EQ(4, Status(mailing));
    EXPECT_EQ("W czasie wysyłania wiadomości e-mail wystąpił błąd: \r\nNiepoprawny adres email \"zly adres\"",
              Text("SELECT B.TRESC FROM WIADOMOSCHEAD H JOIN WIADOMOSCBODY B ON B.IDHEAD = H.ID WHERE H.IDOBIEKTU = " +
                   std::to_string(mailing)));
}

TEST_F(MailerTest, MailingLockedElsewhereIsReportedAndLeftForTheNextRun) {
    const int locked = AddMailing({});
    const int free = AddMailing({});
    const std::string to_locked = UniqueRecipient("zablokowana"), to_free = UniqueRecipient("wolna");
    const int locked_row = AddAddressee({.mailing = locked, .adres = to_locked});
    const int free_row = AddAddressee({.mailing = free, .adres = to_free});
    // Another session holds the mailing's record lock, taken as any client takes it.
    int other_lock = -1;
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr, "EXECUTE PROCEDURE SP_ZALOZBLOKADE 26, :ID, 5");
        q.ParamByName("ID").SetInteger(locked);
        q.ExecQuery();
        other_lock = q.FieldByName("OIDBLOKADY").AsInteger();
        q.Close();
        tr.Commit();
    }
    ASSERT_GT(other_lock, 0);

    const RunResult run = Run(kNoLimit);
    EXPECT_EQ(1, run.code);
    EXPECT_EQ("Wysłano: 1 wiadomości.", run.info);
    EXPECT_EQ("Korespondencja zablokowana !", run.errors);
    // The locked mailing is untouched: no status, no text, no message, no notice.
    EXPECT_EQ(1, Status(locked));
    EXPECT_EQ("", StatusInfo(locked));
    EXPECT_EQ(1, Row(locked_row, "PRZETWORZONY"));
    EXPECT_TRUE(Messages(to_locked).empty());
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM WIADOMOSCHEAD WHERE IDOBIEKTU = " + std::to_string(locked)));
    // The other one went out, and only the other session's lock is left.
    EXPECT_EQ(3, Status(free));
    EXPECT_EQ(2, Row(free_row, "PRZETWORZONY"));
    EXPECT_EQ(1u, Messages(to_free).size());
    EXPECT_EQ(std::to_string(other_lock), Text("SELECT LIST(IDBLOKADY) FROM BLOKADY WHERE TYPOBIEKTU = 26"));

    // Once the lock is gone the next run sends it.
    Sql("DELETE FROM BLOKADY WHERE IDBLOKADY = " + std::to_string(other_lock));
    const RunResult next = Run(kNoLimit);
    EXPECT_EQ(0, next.code) << next.errors;
    EXPECT_EQ(3, Status(locked));
    EXPECT_EQ(1u, Messages(to_locked).size());
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
}

TEST_F(MailerTest, RefusedMessageFailsItsRowAndTellsTheOwner) {
    const std::string peer =
        mailtest::PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + mailtest::PeerEnv("ORVIX_TEST_SMTP_PORT");
    const std::string user = mailtest::PeerEnv("ORVIX_TEST_SMTP_USER");
    const char* const kEhlo = R"("ehlo": ["250-scripted", "250-AUTH PLAIN", "250 SIZE 100000"])";
    struct Case {
        const char* name;
        std::string script;  // the scripted server's replies; empty: the local peer
        std::string error;   // SERVER stands for the "host:port" the box names
    };
    const Case kCases[] = {
        {"the peer refuses the login", "",
         "(23) [SERVER " + user + "] -6 Authentication refused: 535 5.7.8 Authentication credentials invalid"},
        {"the recipient is refused", std::string(kEhlo) + R"(, "RCPT": ["550 5.1.1 No such user"])",
         "(27)  FRT: 550 5.1.1 No such user RC: 550 RS: 550 5.1.1 No such user ECS: Permanent "
         "Failure-Addressing Status-Bad destination mailbox address"},
        {"the message is refused after its end", std::string(kEhlo) + R"(, "END": "554 5.6.0 Message rejected")",
         "(31)  FRT: 554 5.6.0 Message rejected RC: 554 RS: 554 5.6.0 Message rejected ECS: Permanent "
         "Failure-Message Content or Media Status-Other or undefined media error\r\nLog: Sending terminator ... "
         "554\r\n554 5.6.0 Message rejected"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<mailtest::ScriptedSmtp> scripted;
        std::string server = peer;
        if (!c.script.empty()) {
            scripted = std::make_unique<mailtest::ScriptedSmtp>(c.script);
            server = "127.0.0.1:" + std::to_string(scripted->Port());
        }
        SetMailbox(4, 9, "odmowa@firma.example", server, user, c.script.empty() ? "nie-to-haslo" : "tajne");
        const int mailing = AddMailing({.operator_id = 9});
        const std::string to = UniqueRecipient("odmowa");
        const int row = AddAddressee({.mailing = mailing, .adres = to, .adres_orvix = "odmowa@firma.example"});

        const RunResult run = Run(kNoLimit);
        std::string error = c.error;
        if (const std::size_t at = error.find("SERVER"); at != std::string::npos) error.replace(at, 6, server);
        EXPECT_EQ(1, run.code);
        EXPECT_EQ("Wysłano: 0 wiadomości.", run.info);
        EXPECT_EQ(error + " orvix://26/" + std::to_string(mailing), run.errors);
        EXPECT_EQ(3, Row(row, "PRZETWORZONY"));
        EXPECT_EQ(error, RowInfo(row));
        EXPECT_EQ(4, Status(mailing));
        EXPECT_EQ(error, StatusInfo(mailing));
        const std::string where = " FROM WIADOMOSCHEAD H JOIN WIADOMOSCBODY B ON B.IDHEAD = H.ID WHERE H.IDOBIEKTU = " +
                                  std::to_string(mailing);
        EXPECT_EQ("W czasie wysyłania wiadomości e-mail wystąpiły błędy: \r\n" + error, Text("SELECT B.TRESC" + where));
        EXPECT_EQ("W czasie wysyłki korespondencji wystąpił błąd", Text("SELECT H.TEMAT" + where));
        EXPECT_EQ(9, Scalar("SELECT H.IDADRESATA" + where));
        EXPECT_TRUE(Messages(to).empty());
        if (scripted) {
            EXPECT_NE(std::string::npos, scripted->Log().find("CLOSED")) << scripted->Log();
        }
    }
    Sql("DELETE FROM POCZTAKONF WHERE ID = 4");
}

TEST_F(MailerTest, RepliesAndForwardsMarkTheAnsweredRowOnce) {
    const int old = AddMailing({.status = 3});
    const int answered = AddAddressee({.mailing = old, .adres = "stary@odbiorca.example.com"});
    Sql("UPDATE KORESPONDENCJADZIENNIK SET PRZETWORZONY = 2, EMAILTRYB = 1 WHERE ID = " + std::to_string(answered));
    struct Case {
        const char* name;
        int tryb;
        int expected;  // EMAILTRYB of the answered row afterwards
    };
    const Case kCases[] = {
        {"reply sets bit 3", 2, 1 | 8},
        {"a second reply changes nothing", 2, 1 | 8},
        {"forward sets bit 4", 4, 1 | 8 | 16},
        {"neither", 0, 1 | 8 | 16},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const int mailing = AddMailing({});
        AddAddressee({.mailing = mailing, .adres = UniqueRecipient("odp"), .root = answered, .tryb = c.tryb});
        const RunResult run = Run(kNoLimit);
        EXPECT_EQ(0, run.code) << run.errors;
        EXPECT_EQ(c.expected, Row(answered, "EMAILTRYB"));
    }
}

TEST_F(MailerTest, CopyListLimitsTheMailingsHandled) {
    const int main_copy = AddMailing({});
    const int copy_two = AddMailing({.id = 11000001 + static_cast<int>(Scalar("SELECT COUNT(*) FROM KORESPONDENCJA"))});
    const std::string a = UniqueRecipient("kopia0"), b = UniqueRecipient("kopia2");
    const int row_main = AddAddressee({.mailing = main_copy, .adres = a});
    AddAddressee({.mailing = copy_two, .adres = b});
    const RunResult run = Run("INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=2,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440");
    EXPECT_EQ(0, run.code) << run.errors;
    EXPECT_EQ(1, Status(main_copy));
    EXPECT_EQ(1, Row(row_main, "PRZETWORZONY"));
    EXPECT_TRUE(Messages(a).empty());
    EXPECT_EQ(3, Status(copy_two));
    EXPECT_EQ(1u, Messages(b).size());
}

TEST_F(MailerTest, FaxGoesToTheGatewayOfTheConfiguredKind) {
    struct Case {
        int kind;
        const char* parameter;
        std::string to;       // the gateway address (first recipient)
        const char* subject;  // UTF-8
        const char* body;
    };
    const Case kCases[] = {
        {1, "faxserwer@firma.example", "faxserwer@firma.example", "0221234567", "Treść faksu"},
        {2, "fax.bramka.example", "0221234567@fax.bramka.example", "OFERTA HANDLOWA Oferta", "Treść faksu"},
        {4, "HasloBramki-7", "faksy@bramka4.example", "0221234567", "HasloBramki-7"},
    };
    settings_.MAIL_FAX_GATEWAY_4 = "faksy@bramka4.example";
    SetParam("C_KNF_FAX_PREFIX_NUMER_WYSYLKA", "0");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        Sql("DELETE FROM PARAMETRY WHERE NAME IN ('C_KNF_FAX_TYPFAX', 'C_KNF_FAX_PARAMETRFAX')");
        SetParam("C_KNF_FAX_TYPFAX", c.kind);
        SetParam("C_KNF_FAX_PARAMETRFAX", c.parameter);
        const std::size_t before = Messages(c.to).size();
        const int mailing = AddMailing({.kind = 3, .slownik = 1});
        const int row = AddAddressee(
            {.mailing = mailing, .adres = "", .uwagi = "Treść faksu", .fax = "123-45-67", .kierunek = "+48 22"});
        const RunResult run = Run(kNoLimit);
        EXPECT_EQ(0, run.code) << run.errors;
        EXPECT_EQ(2, Row(row, "PRZETWORZONY"));
        const auto messages = Messages(c.to);
        ASSERT_EQ(before + 1, messages.size());
        const std::string parsed = Parsed(messages.back());
        EXPECT_TRUE(Has(parsed, "H to: Orvix-Fax <" + c.to + ">\n")) << parsed;
        EXPECT_TRUE(Has(parsed, std::string("H subject: ") + c.subject + "\n")) << parsed;
        EXPECT_TRUE(Has(parsed, std::string("text=\"") + c.body + "\\n\"")) << parsed;
        // The gateway's password goes in the body only, never into the run's texts.
        EXPECT_FALSE(Has(run.info + run.errors, c.parameter));
    }
}

TEST_F(MailerTest, StopInTheMiddleLeavesEveryRowConsistent) {
    constexpr int kAddressees = 500;
    const int mailing = AddMailing({});
    std::vector<Addressee> addressees;
    for (int i = 0; i < kAddressees; ++i) {
        char order[8];
        std::snprintf(order, sizeof order, "%04d", i);
        addressees.push_back({.mailing = mailing, .adres = UniqueRecipient("stop"), .customer = order});
    }
    const std::vector<int> ids = AddAddressees(addressees);
    auto sent_rows = [&] {
        return Scalar("SELECT COUNT(*) FROM KORESPONDENCJADZIENNIK WHERE PRZETWORZONY = 2 AND IDKORESPONDENCJI = " +
                      std::to_string(mailing));
    };
    // Each row marked sent has exactly one message at the peer, each waiting row none.
    auto check_rows = [&](int expected_sent) {
        const std::string sent_ids = Text(
            "SELECT LIST(ID, ',') FROM (SELECT ID FROM KORESPONDENCJADZIENNIK WHERE PRZETWORZONY = 2 AND "
            "IDKORESPONDENCJI = " +
            std::to_string(mailing) + " ORDER BY ID)");
        EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM KORESPONDENCJADZIENNIK WHERE PRZETWORZONY NOT IN (1, 2) AND "
                            "IDKORESPONDENCJI = " +
                            std::to_string(mailing)));
        std::set<int> sent;
        for (std::size_t from = 0; from < sent_ids.size();) {
            const std::size_t comma = std::min(sent_ids.find(',', from), sent_ids.size());
            sent.insert(std::stoi(sent_ids.substr(from, comma - from)));
            from = comma + 1;
        }
        EXPECT_EQ(static_cast<std::size_t>(expected_sent), sent.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(sent.count(ids[i]), Messages(addressees[i].adres).size()) << addressees[i].adres;
    };
    const RunResult stopped = Run(kNoLimit, [&] { return sent_rows() >= 100; });
    EXPECT_EQ(2, stopped.code) << stopped.errors;
    const int64_t after_stop = sent_rows();
    EXPECT_GE(after_stop, 100);
    EXPECT_LT(after_stop, kAddressees);
    EXPECT_EQ(2, Status(mailing));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    check_rows(static_cast<int>(after_stop));

    const RunResult rest = Run(kNoLimit);
    EXPECT_EQ(0, rest.code) << rest.errors;
    EXPECT_EQ(
        "Brak limitu wysyłanych wiadomości.\r\nWysłano: " + std::to_string(kAddressees - after_stop) + " wiadomości.",
        rest.info);
    EXPECT_EQ(3, Status(mailing));
    check_rows(kAddressees);
}

TEST_F(MailerTest, StopRequestEndsThePauseAfterAMessage) {
    const int mailing = AddMailing({});
    const int first = AddAddressee({.mailing = mailing, .adres = UniqueRecipient("pauza"), .customer = "1"});
    const int second = AddAddressee({.mailing = mailing, .adres = UniqueRecipient("pauza"), .customer = "2"});
    // A pause of half a minute: the run ends early only because the stop request cuts it short.
    const RunResult run = Run(
        "INTERVAL_CONST_MS=30000,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440",
        [&] { return Row(first, "PRZETWORZONY") == 2; }, true);
    EXPECT_EQ(2, run.code) << run.errors;
    EXPECT_EQ(2, Row(first, "PRZETWORZONY"));
    EXPECT_EQ(1, Row(second, "PRZETWORZONY"));
    EXPECT_EQ(2, Status(mailing));
}

TEST_F(MailerTest, FtpAttachmentsComeFromTheConfiguredServerOnly) {
    const std::string host = mailtest::PeerEnv("ORVIX_TEST_FTP_HOST") + ":" + mailtest::PeerEnv("ORVIX_TEST_FTP_PORT");
    const std::string password = mailtest::PeerEnv("ORVIX_TEST_FTP_PASSWORD");
    const fs::path folder = fs::path(mailtest::PeerEnv("ORVIX_TEST_FTP_ROOT")) / ("t" + std::to_string(::getpid()));
    fs::create_directories(folder / "katalogi");
    std::ofstream(folder / "katalogi" / "cennik 2027.pdf", std::ios::binary) << "%PDF cennik z ftp";
    std::ofstream(folder / "znak.png", std::ios::binary) << "\x89PNG znak";
    SetParam("C_KNF_ZALACZNIKI_FTP_SERWER", " " + host + " ");
    SetParam("C_KNF_ZALACZNIKI_FTP_LOGIN", mailtest::PeerEnv("ORVIX_TEST_FTP_USER"));
    SetParam("C_KNF_ZALACZNIKI_FTP_PASSWORD", password);
    const std::string base = "ftp://" + host + "/" + folder.filename().string() + "/";
    struct Case {
        const char* name;
        std::vector<Attachment> attachments;
        const char* error;  // UTF-8; empty: sent
    };
    const Case kCases[] = {
        {"file and inline image",
         {{.lp = 1, .kind = 1, .nazwa = base + "katalogi/cennik 2027.pdf"},
          {.lp = 2, .kind = 1, .nazwa = base + "znak.png", .cid = "znak"}},
         ""},
        {"another server",
         {{.kind = 1, .nazwa = "ftp://ftp.obcy.example/katalogi/cennik.pdf"}},
         "Błędne parametry FTP !!!"},
        {"missing on the server", {{.kind = 1, .nazwa = base + "brak.pdf"}}, "Nie udało się pobrać pliku:\r\n\"ftp://"},
    };
    std::vector<std::pair<int, std::string>> rows;
    for (const auto& c : kCases) {
        const int mailing = AddMailing({});
        for (Attachment a : c.attachments) {
            a.mailing = mailing;
            AddAttachment(a);
        }
        const std::string recipient = UniqueRecipient("ftp");
        rows.emplace_back(AddAddressee({.mailing = mailing, .adres = recipient, .html = "<p><img src=cid:znak></p>"}),
                          recipient);
    }
    const RunResult run = Run(kNoLimit);
    EXPECT_EQ(1, run.code);
    EXPECT_FALSE(Has(run.errors + run.info, password)) << run.errors;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        const auto& [row, recipient] = rows[i];
        if (*kCases[i].error == '\0') {
            EXPECT_EQ(2, Row(row, "PRZETWORZONY"));
            ASSERT_EQ(1u, Messages(recipient).size());
            const std::string parsed = Parsed(Messages(recipient)[0]);
            EXPECT_TRUE(
                Has(parsed, "disposition=attachment filename=cennik 2027.pdf sha256=" + Sha256("%PDF cennik z ftp")))
                << parsed;
            EXPECT_TRUE(Has(parsed, "disposition=inline filename=znak.png cid=<znak> sha256=" + Sha256("\x89PNG znak")))
                << parsed;
        } else {
            EXPECT_TRUE(Has(run.errors, kCases[i].error)) << run.errors;
            EXPECT_EQ(3, Row(row, "PRZETWORZONY"));
            EXPECT_TRUE(Messages(recipient).empty());
        }
    }
    // The text stays as it is; the library's reason goes to the debug log only.
    // (The missing file is the run's last error.)
    const std::string missing = "\"" + base + "brak.pdf\"";
    const std::size_t at = run.errors.find(missing);
    ASSERT_NE(std::string::npos, at) << run.errors;
    EXPECT_EQ(std::string::npos, run.errors.find_first_not_of("\r\n", at + missing.size())) << run.errors;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orvix::mailertest
