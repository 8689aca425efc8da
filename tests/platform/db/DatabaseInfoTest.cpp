// Database information: the attachment's per-table counters count a known number of inserts,
// updates and deletes, and the database figures are the database's.
#include <gtest/gtest.h>

#include "platform/db/Database.h"
#include "platform/db/DatabaseInfo.h"
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using orvix::testing::ServerDatabaseTest;

namespace {

// Runs a known batch of statements and checks that the per-table counters of the attachment moved
// by just those amounts, on an embedded and on a server connection. The counters are keyed by
// relation id, so the names are resolved to ids first. The inserts need a reading from before the
// batch. Tables and the Activity snapshot are then held against the same numbers, and a separate
// test checks the figures of the database as a whole.
void ExpectKnownCounts(Database& db) {
    DatabaseInfo info(db);
    auto ids = info.RelationNames();
    int slownik = -1, zwlog = -1;
    for (const auto& [id, name] : ids) {
        if (name == "SLOWNIK") slownik = id;
        if (name == "ZWLOG") zwlog = id;
    }
    // The -1 set above means that the name was not found. Stopping here keeps a missing table from
    // being used as a key in the counter maps below.
    ASSERT_GE(slownik, 0);
    ASSERT_GE(zwlog, 0);
    auto before_inserts = info.InsertCount();

    Transaction t(db);
    ScriptRunner runner(db, t);
    // 5 inserts, 3 updates, 2 deletes on SLOWNIK; 1 insert and 1 delete on ZWLOG.
    runner.Execute(
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('a'); INSERT INTO SLOWNIK (NAZWA) VALUES ('b');"
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('c'); INSERT INTO SLOWNIK (NAZWA) VALUES ('d');"
        "INSERT INTO SLOWNIK (NAZWA) VALUES ('e');"
        "UPDATE SLOWNIK SET TYP = 1 WHERE NAZWA IN ('a', 'b', 'c');"
        "DELETE FROM SLOWNIK WHERE NAZWA IN ('d', 'e');"
        "INSERT INTO ZWLOG (INFO) VALUES ('x'); DELETE FROM ZWLOG;");
    t.Commit();

    auto inserts = info.InsertCount();
    auto updates = info.UpdateCount();
    auto deletes = info.DeleteCount();
    // Inserts are compared as a difference, so rows that the attachment added earlier do not
    // matter. Updates and deletes are compared as totals, which holds as long as the connection
    // has made none on these tables before.
    EXPECT_EQ(inserts[slownik] - before_inserts[slownik], 5);
    EXPECT_EQ(updates[slownik], 3);
    EXPECT_EQ(deletes[slownik], 2);
    EXPECT_EQ(inserts[zwlog] - before_inserts[zwlog], 1);
    EXPECT_EQ(deletes[zwlog], 1);
    // A table without updates has no entry at all. The check uses count because indexing the map
    // would create the entry.
    EXPECT_EQ(updates.count(zwlog), 0u);
    // The UPDATE and the DELETE search by NAZWA, and these searches have to show up as sequential
    // reads.
    EXPECT_GT(info.ReadSeqCount()[slownik], 0);

    bool found = false;
    for (const auto& table : info.Tables()) {
        if (table.table != "SLOWNIK") continue;
        found = true;
        EXPECT_EQ(table.relation_id, slownik);
        EXPECT_EQ(table.updates, 3);
        EXPECT_EQ(table.deletes, 2);
    }
    EXPECT_TRUE(found);
    for (const auto& table : info.Tables()) EXPECT_FALSE(table.table.starts_with("RDB$"));

    // The one-call snapshot agrees with the single counters.
    ActivitySnapshot activity = info.Activity();
    EXPECT_EQ(activity.inserts[slownik], info.InsertCount()[slownik]);
    EXPECT_EQ(activity.updates[slownik], 3);
    EXPECT_EQ(activity.deletes[zwlog], 1);
    EXPECT_GT(activity.seq_reads[slownik], 0);
    EXPECT_GT(activity.fetches, 0);
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, InfoCountersCountInsertsUpdatesDeletesPerTable) { ExpectKnownCounts(DB()); }
TEST_F(ServerDatabaseTest, InfoCountersCountInsertsUpdatesDeletesPerTable) { ExpectKnownCounts(DB()); }

TEST_F(EmbeddedDatabaseTest, InfoDatabaseFigures) {
    DatabaseInfo info(DB());
    EXPECT_EQ(info.PageSize(), 8192);
    EXPECT_GT(info.Allocation(), 10);
    EXPECT_EQ(info.OdsVersion(), 12);  // Firebird 3
    EXPECT_GE(info.OdsMinorVersion(), 0);
    EXPECT_GE(info.SweepInterval(), 0);
    EXPECT_GT(info.NumBuffers(), 0);
    EXPECT_EQ(info.DbSqlDialect(), 1);  // the CRM's
    // The counter keeps running, so it is compared with a value taken before the query. Counting
    // RDB$FIELDS has to fetch pages and must raise it.
    int64_t fetches = info.Fetches();
    Transaction t(DB());
    t.StartTransaction();
    ScalarInt64(DB(), t, "SELECT COUNT(*) FROM RDB$FIELDS");
    EXPECT_GT(info.Fetches(), fetches);
    EXPECT_GE(info.Reads(), 0);
    EXPECT_GE(info.Writes(), 0);
    EXPECT_GE(info.Marks(), 0);
    EXPECT_GT(info.CurrentMemory(), 0);
    EXPECT_GE(info.MaxMemory(), info.CurrentMemory());
    // The argument true brings system relations into the list.
    EXPECT_EQ(info.RelationNames(true).count(0), 1u);  // RDB$PAGES
}
