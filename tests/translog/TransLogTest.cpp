/*
 * Runs timed transactions on an embedded database and checks the lines they leave in a transaction
 * log. The construction, start, commit, rollback and destruction of a TTimedTransaction report one
 * line each, and the log hands the lines to three outlets: its own list, a text callback and a
 * message queue. The second test needs no log to be current, so a log may not outlive the test
 * that made it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/messages/Messages.h"
#include "service/config/uTransLogManager.h"
#include "tests/support/DbTestSupport.h"

namespace orvix {
namespace {

class TransLog : public testing::EmbeddedDatabaseTest {};

TEST_F(TransLog, TimedOperationsWriteTheirLines) {
    TTransLog log;
    std::vector<std::string> text_lines;
    log.SetTextSink([&](const AnsiString& line) { text_lines.push_back(line); });
    log.SetListSink(true);
    MessageQueue window;
    log.SetWindow(&window);
    {
        TTimedTransaction tr(DB(), db::Transaction::ReadCommitted(true), "trOdczyt", "", "TdmSQL");
        EXPECT_EQ(1, tr.Sequence());
        tr.TimedStart("odczyt");
        EXPECT_GT(tr.ServerTransactionId(), 0);
        tr.TimedCommit();
        tr.TimedStart();
        tr.TimedRollback("koniec");
    }
    // Read after the block has closed, so the destructor's line is there too: one create, two
    // starts, a commit, a rollback and a destroy make six.
    const auto entries = log.Entries();
    ASSERT_EQ(6u, entries.size());
    const std::string head = "T: " + std::to_string(CurrentThreadId()) + " ID: 1 - ";
    const std::regex kLines[] = {
        std::regex(head + R"(\$CREATE\$ \[CC:TTimedTransaction\] \[CN:trOdczyt\] \[OC:TdmSQL\] )"),
        std::regex(head + R"(\[\$START\$\] TransactionId: [1-9][0-9]* time: [0-9]+ I: odczyt)"),
        std::regex(head + R"(\[\$COMMIT\$\] time: [0-9]+ lifeTime: [0-9]+)"),
        std::regex(head + R"(\[\$START\$\] TransactionId: [1-9][0-9]* time: [0-9]+)"),
        std::regex(head + R"(\[\$ROLLBACK\$\] time: [0-9]+ lifeTime: [0-9]+ I: koniec)"),
        std::regex(head + R"(\$DESTROY\$ lifeTime: [0-9]+)"),
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_TRUE(std::regex_match(entries[i].text, kLines[i])) << entries[i].text;
        EXPECT_EQ(0, entries[i].kind);
    }
    ASSERT_EQ(6u, text_lines.size());
    // The text sink gets the line with a date and a time to the millisecond before it; the list
    // entries have no such prefix.
    EXPECT_TRUE(std::regex_match(text_lines[0], std::regex(R"([0-3][0-9]-[01][0-9]-20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{3} T: .*)")))
        << text_lines[0];
    EXPECT_EQ(6u, window.Size());
    ThreadMessage msg;
    ASSERT_TRUE(window.TryGet(msg));
    EXPECT_EQ(kTransLogNewLine, msg.message);
    EXPECT_EQ(1u, msg.wparam);
}

TEST_F(TransLog, WithoutALogNothingIsReported) {
    ASSERT_EQ(nullptr, TTransLog::Current());
    TTimedTransaction tr(DB(), db::Transaction::ReadCommitted(true));
    tr.TimedStart();
    tr.TimedCommit();
    EXPECT_EQ(0, tr.Sequence());
}

}  // namespace
}  // namespace orvix
