// The bulk mailer in the real service process on the Firebird server: killed outright in the middle
// of a mailing and started again, and stopped by SIGTERM while the SMTP server hangs.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/rtl/Win1250.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/StoredPasswords.h"
#include "tests/workers/mailer/MailerFixture.h"

using namespace orvix;
using namespace orvix::testing;

namespace mailer_process_test {

namespace fs = std::filesystem;

constexpr const char* kNoPause = "INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440";
constexpr const char* kKey = "klucz-procesu";

class MailerProcessTest : public ServiceProcessFixture {
protected:
    void SetUp() override {
        ServiceProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::ofstream(ini_, std::ios::app) << "[SECRETS]\nSTORED_PASSWORD_KEY=" << kKey << "\n";
    }
    // A mailbox of operator 7 on the given server (the peer's login), a due mailing and its
    // addressees (unique recipients, in id order); the recipients.
    std::vector<std::string> AddMailing(int mailing, const std::string& smtp, int addressees) {
        const std::string sender = "nadawca" + std::to_string(mailing) + "@firma.example";
        Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, SMTP, LOGINSMTP, PASWDSMTP, SSLSMTP, USUNIETY) VALUES "
            "(" +
            std::to_string(mailing) + ", 7, 0, '" + sender + "', '" + smtp + "', '" +
            mailtest::PeerEnv("ORVIX_TEST_SMTP_USER") + "', '" +
            test::StoredPassword(kKey, mailtest::PeerEnv("ORVIX_TEST_SMTP_PASSWORD")) + "', 0, 0)");
        Sql("INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, STATUS, WYSYLKATERMIN, IDTYPAKCJI, USUNIETY, ARC) "
            "VALUES (" +
            std::to_string(mailing) + ", 7, 'Oferta', 1, CURRENT_TIMESTAMP - 0.01, 2, 0, 0)");
        std::vector<std::string> recipients;
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, USUNIETY, ARC, PRZETWORZONY, "
                        "JAKWYSLANO, IDTYPU, ADRESOBCY, ADRESORVIX, UWAGI) VALUES (:ID, :K, 0, 0, 1, -1, 0, :A, :S, "
                        "'Dzien dobry')");
        for (int i = 0; i < addressees; ++i) {
            recipients.push_back(mailtest::UniqueRecipient("proces"));
            q.ParamByName("ID").SetInteger(mailing * 1000 + i);
            q.ParamByName("K").SetInteger(mailing);
            q.ParamByName("A").SetString(recipients.back());
            q.ParamByName("S").SetString(sender);
            q.ExecQuery();
        }
        tr.Commit();
        return recipients;
    }
    int64_t Rows(int mailing, int processed) {
        return Scalar("SELECT COUNT(*) FROM KORESPONDENCJADZIENNIK WHERE IDKORESPONDENCJI = " +
                      std::to_string(mailing) + " AND PRZETWORZONY = " + std::to_string(processed));
    }
    size_t LockRecords() {
        size_t n = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_ / ".orvix-locks", ec))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    std::string Dump(int task_id) {
        std::string text;
        for (const auto& row : Log(task_id)) text += Win1250ToUtf8(row.info + " | " + row.infoful) + "\n";
        return text + service_->Output();
    }
};

TEST_F(MailerProcessTest, LockOfAMailingKilledOutrightIsReleasedAtTheNextStartAndTheRestGoesOut) {
    constexpr int kAddressees = 150;
    const std::string smtp =
        mailtest::PeerEnv("ORVIX_TEST_SMTP_HOST") + ":" + mailtest::PeerEnv("ORVIX_TEST_SMTP_PORT");
    const std::vector<std::string> recipients = AddMailing(701, smtp, kAddressees);
    InsertTask({.id = 81, .typ = kTypMailer, .name = "Mailer", .parameters = kNoPause});

    StartService("first");
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitUntil([&] { return Rows(701, 2) >= 20; })) << Dump(81);
    service_->Signal(SIGKILL);
    ASSERT_EQ(128 + SIGKILL, service_->Wait(kWaitMs));
    const int64_t sent_before = Rows(701, 2);
    ASSERT_LT(sent_before, kAddressees) << "the mailing ended before the kill";
    // The dead run's lock is still in the table, and its record in the service's folder.
    EXPECT_EQ(1, Scalar("SELECT COUNT(*) FROM BLOKADY WHERE TYPOBIEKTU = 26 AND IDOBIEKTU = 701"));
    EXPECT_EQ(1u, LockRecords());

    StartService("second");
    ASSERT_TRUE(WaitLogRow(81, std::string("Zwolnienie blokady przerwanego zadania"_w))) << Dump(81);
    const ZwlogRow released = FindLogRow(81, std::string("Zwolnienie blokady przerwanego zadania"_w));
    EXPECT_EQ(kLogWarning, released.typlog);
    EXPECT_NE(std::string::npos, released.infoful.find("(typ obiektu 26, id 701)")) << Win1250ToUtf8(released.infoful);
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    EXPECT_EQ(0u, LockRecords());

    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, std::string("Zakończono powodzeniem ["_w), 60000)) << Dump(81);
    EXPECT_EQ(kAddressees, Rows(701, 2));
    EXPECT_EQ(3, Scalar("SELECT STATUS FROM KORESPONDENCJA WHERE ID = 701"));
    // Every addressee got the message; at most the one in flight at the kill went twice.
    int twice = 0;
    for (const std::string& recipient : recipients) {
        const size_t got = mailtest::StoredMessages(recipient).size();
        EXPECT_TRUE(got == 1 || got == 2) << recipient << ": " << got;
        twice += got == 2 ? 1 : 0;
    }
    EXPECT_LE(twice, 1);
    EXPECT_EQ(0u, LockRecords());
}

TEST_F(MailerProcessTest, SigtermWhileTheServerHangsAfterTheDataEndsTheRunWithItsRow) {
    mailtest::ScriptedSmtp server(R"("ehlo": ["250-scripted", "250 AUTH PLAIN"], "stall_after_data": true)");
    AddMailing(702, "127.0.0.1:" + std::to_string(server.Port()), 2);
    InsertTask({.id = 82, .typ = kTypMailer, .name = "Mailer", .parameters = kNoPause});

    StartService("stall");
    PostEvent("RUN_ZWZADANIE_82");
    ASSERT_TRUE(WaitUntil([&] { return server.LogSoFar().find("TERMINATOR") != std::string::npos; })) << Dump(82);
    const auto asked = std::chrono::steady_clock::now();
    service_->Signal(SIGTERM);
    const int exit_code = service_->Wait(kWaitMs);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    ASSERT_EQ(0, exit_code) << Dump(82);
    // The stop breaks the hanging send: it waits out neither the SMTP time-out (a minute) nor the
    // stop's 11 s; the margin is for a loaded machine.
    EXPECT_LT(took, 10000);
    const ZwlogRow row = FindLogRow(82, std::string("Zatrzymanie zadania lub usługi ["_w));
    EXPECT_NE(0, row.id) << Dump(82);
    EXPECT_EQ(0, Status(82));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    EXPECT_EQ(0u, LockRecords());
    // The message cut short and the one after it wait for the next run; the mailing stays open.
    EXPECT_EQ(2, Rows(702, 1));
    EXPECT_EQ(2, Scalar("SELECT STATUS FROM KORESPONDENCJA WHERE ID = 702"));
}

}  // namespace mailer_process_test
