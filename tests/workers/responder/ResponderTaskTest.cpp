// The auto-responder as the scheduler runs it: task type 1 started by its event, its outcome in
// the task's log row.
#include <string>

#include "platform/rtl/Win1250.h"
#include "tests/support/SchedulerFixture.h"
#include "workers/DataModuleResponder.h"

using namespace orvix;
using namespace orvix::testing;

namespace {

class ResponderTask : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterDataModuleResponder();
    }
    std::string Dump(int task_id) {
        std::string text;
        for (const auto& row : Log(task_id)) text += Win1250ToUtf8(row.info + " | " + row.infoful) + "\n";
        return text;
    }
};

TEST_F(ResponderTask, RunsAsTaskTypeOneAndReportsInItsLogRow) {
    InsertTask({.id = 1, .typ = kTypAutoresponder, .name = "Autoresponder"});
    // A mailbox whose server refuses connections, and one that is not for auto-reply.
    Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, POP3, LOGIN, AUTORESPONDER, USUNIETY) VALUES (91, 7, 0, "
        "'a@firma.example', '127.0.0.1:1', 'konto-a', 1, 0)");
    Sql("INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, POP3, LOGIN, AUTORESPONDER, USUNIETY) VALUES (92, 7, 0, "
        "'b@firma.example', '127.0.0.1:1', 'konto-b', 0, 0)");
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    PostEvent("RUN_ZWZADANIE_1");
    ASSERT_TRUE(WaitLogRow(1, std::string("Zakończono z błędem ["_w))) << Dump(1);
    const std::string errors = Win1250ToUtf8(FindLogRow(1, std::string("Zakończono z błędem ["_w)).infoful);
    EXPECT_NE(errors.find("Błąd przy logowaniu do serwera POP3: 127.0.0.1:1 konto: konto-a\r\n\""), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("konto-b"), std::string::npos) << errors;
    ASSERT_TRUE(WaitEnded(1));
}

}  // namespace
