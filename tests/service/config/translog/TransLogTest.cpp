#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/messages/Messages.h"
#include "service/config/DBSession.h"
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
    EXPECT_TRUE(std::regex_match(
        text_lines[0],
        std::regex(R"([0-3][0-9]-[01][0-9]-20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{3} T: .*)")))
        << text_lines[0];
    EXPECT_EQ(6u, window.Size());
    ThreadMessage msg;
    ASSERT_TRUE(window.TryGet(msg));
    EXPECT_EQ(kTransLogNewLine, msg.message);
    EXPECT_EQ(1u, msg.wparam);
}

// "START a" for "T: .. - [$START$] TransactionId: 7 time: 0 I: a".
std::string OperationOf(const std::string& line) {
    static const std::regex kLine(R"(.*\[\$([A-Z]+)\$\].*?(?: I: (.*))?)");
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) return line;
    return m[2].matched ? m[1].str() + " " + m[2].str() : m[1].str();
}

TEST_F(TransLog, TransactionHelpersTakeTheTimedOperationsOfATimedTransaction) {
    TTransLog log;
    log.SetListSink(true);
    TTimedTransaction timed(DB(), db::Transaction::ReadCommitted(false));
    db::Transaction plain(DB());
    struct Step {
        const char* name;
        std::function<int()> call;
        int result;
        std::vector<std::string> lines;
    };
    const Step kSteps[] = {
        {"inactive: started", [&] { return StartTrans(timed, "a", 0); }, 1, {"START a"}},
        {"mode 0 leaves it running", [&] { return StartTrans(timed, "b", 0); }, 0, {}},
        {"mode 1 commits and starts", [&] { return StartTrans(timed, "c", 1); }, 0, {"COMMIT c", "START c"}},
        {"mode 2 rolls back and starts", [&] { return StartTrans(timed, "d", 2); }, 0, {"ROLLBACK d", "START d"}},
        {"commit", [&] { return int(CommitTrans(timed, "e")); }, 1, {"COMMIT e"}},
        {"commit when inactive", [&] { return int(CommitTrans(timed, "f")); }, 0, {}},
        {"start again", [&] { return StartTrans(timed, "g", 2); }, 1, {"START g"}},
        {"rollback", [&] { return int(RollbackTrans(timed, "h")); }, 1, {"ROLLBACK h"}},
        {"rollback when inactive", [&] { return int(RollbackTrans(timed, "i")); }, 0, {}},
        {"a plain transaction is not logged", [&] { return StartTrans(plain, "j", 0); }, 1, {}},
        {"nor its commit", [&] { return int(CommitTrans(plain, "k")); }, 1, {}},
    };
    size_t seen = log.Entries().size();  // the creation line
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.result, step.call());
        const auto entries = log.Entries();
        std::vector<std::string> lines;
        for (size_t i = seen; i < entries.size(); ++i) lines.push_back(OperationOf(entries[i].text));
        EXPECT_EQ(step.lines, lines);
        seen = entries.size();
    }
    EXPECT_FALSE(timed.Active());
    EXPECT_FALSE(plain.Active());
}

// Retaining a commit or a rollback ends the work done so far and leaves the transaction running:
// what was committed is seen by another transaction, what was rolled back is gone, and the
// lifetime keeps counting from the start.
TEST_F(TransLog, RetainingOperationsKeepTheTransactionRunningAndWriteTheirLines) {
    TTransLog log;
    log.SetListSink(true);
    TTimedTransaction timed(DB(), db::Transaction::ReadCommitted(false));
    const auto rows = [&] { return testing::Scalar(DB(), "SELECT COUNT(*) FROM TEST_CALLS WHERE NAME = 'ret'"); };
    const auto insert = [&](int id) {
        db::Statement q(DB(), timed, "INSERT INTO TEST_CALLS (ID, NAME) VALUES (:ID, 'ret')");
        q.ParamByName("ID").SetInteger(id);
        q.ExecQuery();
    };
    struct Step {
        const char* name;
        std::function<void()> call;
        int64_t rows_seen;
        const char* line;  // the pattern of the line written, after "T: .. ID: n - "
    };
    const Step kSteps[] = {
        {"start", [&] { timed.TimedStart("s"); }, 0, R"(\[\$START\$\] TransactionId: [1-9][0-9]* time: [0-9]+ I: s)"},
        {"commit retaining",
         [&] {
             insert(9001);
             timed.TimedCommitRetaining("c");
         },
         1, R"(\[\$COMMITRETAINING\$\] time: [0-9]+ lifeTime: [0-9]+ I: c)"},
        {"rollback retaining",
         [&] {
             insert(9002);
             timed.TimedRollbackRetaining();
         },
         1, R"(\[\$ROLLBACKRETAINING\$\] time: [0-9]+ lifeTime: [0-9]+)"},
        {"still running: a commit ends it",
         [&] {
             insert(9003);
             timed.TimedCommit();
         },
         2, R"(\[\$COMMIT\$\] time: [0-9]+ lifeTime: [0-9]+)"},
    };
    const std::string head = "T: " + std::to_string(CurrentThreadId()) + " ID: 1 - ";
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.name);
        const size_t before = log.Entries().size();
        step.call();
        const auto entries = log.Entries();
        ASSERT_EQ(before + 1, entries.size());
        EXPECT_TRUE(std::regex_match(entries.back().text, std::regex(head + step.line))) << entries.back().text;
        EXPECT_EQ(step.rows_seen, rows());
        EXPECT_EQ(&step != &kSteps[3], timed.Active());
    }
    // The server id is read afresh after a retained commit.
    timed.TimedStart();
    EXPECT_GT(timed.ServerTransactionId(), 0);
    timed.TimedCommitRetaining();
    EXPECT_EQ(timed.ServerTransactionId(), timed.TransactionId());
    timed.TimedRollback();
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
