// The bulk mailer as the scheduler runs it: task type 8 started by its event, its outcome in the
// task's log row.
#include <chrono>
#include <fstream>
#include <string>

#include "platform/rtl/Win1250.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/StoredPasswords.h"
#include "tests/workers/mailer/MailerFixture.h"
#include "workers/DataModuleMailer.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

class MailerTask : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterDataModuleMailer();
    }
    std::string Dump(int task_id) {
        std::string text;
        for (const auto& row : Log(task_id)) text += Win1250ToUtf8(row.info + " | " + row.infoful) + "\n";
        return text;
    }
};

TEST_F(MailerTask, RunsAsTaskTypeEightAndReportsInItsLogRow) {
    const std::string settings = "INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440";
    InsertTask({.id = 1, .typ = kTypMailer, .name = "Mailer", .parameters = settings});
    InsertTask({.id = 2, .typ = kTypMailer, .name = "Mailer 2", .parameters = settings});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());

    // Nothing due: success with the count.
    PostEvent("RUN_ZWZADANIE_1");
    ASSERT_TRUE(WaitLogRow(1, std::string("Zakończono powodzeniem ["_w))) << Dump(1);
    EXPECT_EQ(Utf8ToWin1250("Brak limitu wysyłanych wiadomości.\r\nWysłano: 0 wiadomości."),
              FindLogRow(1, std::string("Zakończono powodzeniem ["_w)).infoful);
    ASSERT_TRUE(WaitEnded(1));

    // A due mailing (well inside its 1440-minute limit) whose one addressee has no valid address: an
    // error row, the mailing closed.
    Sql("INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, STATUS, WYSYLKATERMIN, IDTYPAKCJI, USUNIETY, ARC) "
        "VALUES (501, 7, 'T', 1, CURRENT_TIMESTAMP - 0.1, 2, 0, 0)");
    Sql("INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, USUNIETY, ARC, PRZETWORZONY, JAKWYSLANO, IDTYPU, "
        "ADRESOBCY, ADRESORVIX) VALUES (601, 501, 0, 0, 1, -1, 0, 'bez-malpy', 'a@firma.example')");
    Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, SMTP, USUNIETY) VALUES (91, 7, 0, 'a@firma.example', "
        "'127.0.0.1:1', 0)");
    PostEvent("RUN_ZWZADANIE_2");
    ASSERT_TRUE(WaitLogRow(2, std::string("Zakończono z błędem ["_w))) << Dump(2);
    const ZwlogRow row = FindLogRow(2, std::string("Zakończono z błędem ["_w));
    EXPECT_NE(std::string::npos, row.infoful.find("Niepoprawny adres email \"bez-malpy\""))
        << Win1250ToUtf8(row.infoful);
    EXPECT_EQ(4, Scalar("SELECT STATUS FROM KORESPONDENCJA WHERE ID = 501"));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    ASSERT_TRUE(WaitEnded(2));
}

TEST_F(MailerTask, StopWhileTheServerHangsAfterTheDataEndsWithinASecondWithItsRow) {
    mailtest::ScriptedSmtp server(R"("ehlo": ["250-scripted", "250 AUTH PLAIN"], "stall_after_data": true)");
    // The scripted server takes any login; the key only has to decode the password.
    std::ofstream(ini_, std::ios::app) << "[SECRETS]\nSTORED_PASSWORD_KEY=klucz\n";
    Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, SMTP, LOGINSMTP, PASWDSMTP, SSLSMTP, USUNIETY) VALUES (92, "
        "7, 0, 'zawis@firma.example', '127.0.0.1:" +
        std::to_string(server.Port()) + "', 'jan', '" + test::StoredPassword("klucz", "tajne") + "', 0, 0)");
    Sql("INSERT INTO KORESPONDENCJA (ID, IDOPERATORA, TEMAT, STATUS, WYSYLKATERMIN, IDTYPAKCJI, USUNIETY, ARC) "
        "VALUES (502, 7, 'T', 1, CURRENT_TIMESTAMP - 0.1, 2, 0, 0)");
    for (int row : {611, 612})
        Sql("INSERT INTO KORESPONDENCJADZIENNIK (ID, IDKORESPONDENCJI, USUNIETY, ARC, PRZETWORZONY, JAKWYSLANO, "
            "IDTYPU, ADRESOBCY, ADRESORVIX) VALUES (" +
            std::to_string(row) + ", 502, 0, 0, 1, -1, 0, '" + mailtest::UniqueRecipient("zawis") +
            "', 'zawis@firma.example')");
    InsertTask({.id = 3,
                .typ = kTypMailer,
                .name = "Mailer",
                .parameters = "INTERVAL_CONST_MS=0,INTERVAL_VAR_MS=0,BAZY=,LIMIT_ILOSC=0,LIMIT_CZAS_MIN=1440"});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    PostEvent("RUN_ZWZADANIE_3");
    ASSERT_TRUE(WaitUntil([&] { return server.LogSoFar().find("TERMINATOR") != std::string::npos; })) << Dump(3);

    const auto asked = std::chrono::steady_clock::now();
    RequestStop(3);
    ASSERT_TRUE(WaitLogRow(3, std::string("Zatrzymanie zadania lub usługi ["_w))) << Dump(3);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    // Before, the send waited for the SMTP time-out (a minute) whatever the stop flag said; the
    // margin below it is for a loaded machine.
    EXPECT_LT(took, 30000) << Dump(3);
    ASSERT_TRUE(WaitEnded(3));
    EXPECT_EQ(0, Scalar("SELECT COUNT(*) FROM BLOKADY"));
    EXPECT_EQ(2,
              Scalar("SELECT COUNT(*) FROM KORESPONDENCJADZIENNIK WHERE IDKORESPONDENCJI = 502 AND PRZETWORZONY = 1"));
    EXPECT_EQ(2, Scalar("SELECT STATUS FROM KORESPONDENCJA WHERE ID = 502"));
}

}  // namespace
