// The connections of a task run as its stop sees them: a cancel from another thread reaches a
// statement running on a listed connection, and a connection that leaves the list may be freed
// while another thread cancels.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/RunConnections.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;

namespace {

constexpr const char* kLongRunning =
    "EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN N = 0; WHILE (N < 2000000000) DO N = N + 1; SUSPEND; END";

}  // namespace

TEST_F(EmbeddedDatabaseTest, CancelAllEndsAStatementRunningOnAListedConnection) {
    RunConnections run;
    std::unique_ptr<Database> connection = File().Connect();
    Database& own = *connection;
    run.Add(&own);
    const int64_t attachment = own.ConnectionId();
    std::atomic<bool> cancelled{false};
    std::thread script([&] {
        Transaction t(own);
        t.StartTransaction();
        Statement q(own, t, kLongRunning);
        q.SetParamCheck(false);
        try {
            q.ExecQuery();
        } catch (const EDatabaseError& e) {
            cancelled = e.HasGdsCode(gds::kCancelled);
        }
    });
    EXPECT_TRUE(orvix::testing::WaitUntil([&] {
        return orvix::testing::Scalar(DB(),
                                      "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                      "MON$ATTACHMENT_ID = " +
                                          std::to_string(attachment)) == 1;
    }));
    run.CancelAll();
    script.join();
    EXPECT_TRUE(cancelled.load());
    run.Remove(&own);
}

TEST_F(EmbeddedDatabaseTest, ConnectionsLeaveTheListAndGoWhileAnotherThreadCancels) {
    RunConnections run;
    std::atomic<bool> done{false};
    std::atomic<int> cancels{0};
    std::thread stopper([&] {
        while (!done.load()) {
            run.CancelAll();
            cancels.fetch_add(1);
        }
    });
    for (int i = 0; i < 10; ++i) {
        std::unique_ptr<Database> own = File().Connect();
        run.Add(own.get());
        // Some cancels meet the connection while it is listed.
        const int seen = cancels.load();
        EXPECT_TRUE(orvix::testing::WaitUntil([&] { return cancels.load() > seen + 1; }));
        run.Remove(own.get());
        own.reset();
    }
    done = true;
    stopper.join();
}
