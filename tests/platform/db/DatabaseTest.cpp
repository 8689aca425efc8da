// Connections and transactions, embedded and through the server: errors carry Firebird's text and
// codes, bad names and passwords never crash, a cancelled statement returns promptly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using orvix::testing::ServerDatabaseTest;

// Covers the life of a connection and its transactions: how names and parameters are read, how
// failures surface, and what remains usable after a disconnect, a cancel or a killed attachment.
// Tests on a fixture use its DB() and open further connections through File() where a second party
// is needed, to watch, kill or listen. Errors are expected as EDatabaseError with Firebird's codes
// and text. A Transaction or Statement object may outlive the connection it ran on, and several
// tests check its state afterwards.
TEST(DatabaseName, PartsJoinAsWritten) {
    EXPECT_EQ(Database::BuildName("127.0.0.1:", "/var/db/", "crm.fdb"), "127.0.0.1:/var/db/crm.fdb");
    EXPECT_EQ(Database::BuildName("", "/var/db/", "crm.fdb"), "/var/db/crm.fdb");
    // No separator is added: a host without a colon gives what it gives.
    EXPECT_EQ(Database::BuildName("srv", "C:\\Dane\\", "crm.fdb"), "srvC:\\Dane\\crm.fdb");
}

TEST(DatabaseName, RemoteOrEmbedded) {
    struct Case {
        const char* name;
        bool remote;
    };
    const Case kCases[] = {
        {"/tmp/x.fdb", false},           {"x.fdb", false},
        {"C:\\Dane\\crm.fdb", false},    {"C:/Dane/crm.fdb", false},
        {"127.0.0.1:/tmp/x.fdb", true},  {"inet://127.0.0.1//tmp/x.fdb", true},
        {"srv:C:\\Dane\\crm.fdb", true}, {"\\\\srv\\C:\\x.fdb", true},
        {"localhost/3051:crm", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Database::IsRemoteName(c.name), c.remote);
    }
}

TEST(DatabaseParams, IbxStyleLines) {
    // A line is split at its first equals sign, so "password=a=b" keeps "a=b" as the password. The
    // empty line at the end is skipped without an error.
    DatabaseParams p = DatabaseParams::FromLines({"user_name=planer", "password=a=b", "lc_ctype=WIN1250", ""});
    EXPECT_EQ(p.user_name, "planer");
    EXPECT_EQ(p.password, "a=b");
    EXPECT_EQ(p.lc_ctype, "WIN1250");
    // The isc_dpb_ prefix is accepted on a parameter name, whereas an unknown name throws instead
    // of being ignored.
    p.SetLine("isc_dpb_sql_role_name=R1");
    EXPECT_EQ(p.sql_role_name, "R1");
    EXPECT_THROW(p.SetLine("no_such_thing=1"), EDatabaseError);
}

TEST(DatabaseConnect, MissingFileIsAClearError) {
    // Constructing a Database does not open it, so the failure belongs to Connect alone.
    Database db("/nonexistent/orvix/crm.fdb", DatabaseParams{"SYSDBA", "masterkey"});
    try {
        db.Connect();
        FAIL() << "connected to a missing file";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("/nonexistent/orvix/crm.fdb"), std::string::npos) << e.Message();
        EXPECT_NE(e.IBErrorCode(), 0);
        EXPECT_STREQ(e.ClassName(), "EDatabaseError");
    }
    EXPECT_FALSE(db.Connected());
    // On a closed connection the test answers false and does not throw.
    EXPECT_FALSE(db.TestConnected());
    db.ForceClose();  // on a closed connection: nothing
}

TEST(DatabaseConnect, NotADatabaseIsAClearError) {
    std::string path = orvix::testing::UniquePath("garbage");
    {
        // The file is written and closed before Connect, so that the engine finds the full 65536
        // bytes and has to reject them for their content.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::string junk(65536, 'x');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    Database db(path, DatabaseParams{"SYSDBA", "masterkey"});
    EXPECT_THROW(db.Connect(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
    std::remove(path.c_str());
}

TEST_F(EmbeddedDatabaseTest, ConnectionIdIsCurrentConnection) {
    Transaction t(DB());
    t.StartTransaction();
    // RDB$DATABASE has exactly one row, which makes it the usual source for selecting a single
    // value.
    int64_t expected = ScalarInt64(DB(), t, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    EXPECT_GT(expected, 0);
    EXPECT_EQ(DB().ConnectionId(), expected);
    EXPECT_TRUE(DB().TestConnected());
}

TEST_F(EmbeddedDatabaseTest, TransactionIdIsCurrentTransaction) {
    Transaction first(DB());
    EXPECT_THROW(first.TransactionId(), EDatabaseError);  // not started
    first.StartTransaction();
    const int64_t first_id = first.TransactionId();
    EXPECT_EQ(ScalarInt64(DB(), first, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"), first_id);

    // Started while the first transaction is still active, so both ids exist side by side and the
    // later one must be the greater.
    Transaction second(DB(), Transaction::ReadCommitted(true));
    second.StartTransaction();
    const int64_t second_id = second.TransactionId();
    EXPECT_EQ(ScalarInt64(DB(), second, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"), second_id);
    EXPECT_GT(second_id, first_id);

    first.Commit();
    EXPECT_THROW(first.TransactionId(), EDatabaseError);
}

TEST_F(EmbeddedDatabaseTest, DisconnectEndsActiveTransactionsWithRollback) {
    {
        Transaction t(DB());
        t.StartTransaction();
        Statement q(DB(), t, "INSERT INTO SLOWNIK (NAZWA) VALUES ('rolled back')");
        q.ExecQuery();
        // Disconnecting with work still open must not leave the objects pointing at a dead
        // connection: the transaction becomes inactive and the statement loses its preparation,
        // though both are still in scope.
        DB().Disconnect();
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(q.Prepared());
        EXPECT_THROW(q.ExecQuery(), EDatabaseError);  // no connection: a clear error
    }
    DB().Connect();
    Transaction t(DB());
    t.StartTransaction();
    // A count of 0 on the new connection shows that the insert was rolled back and not committed
    // by the disconnect.
    EXPECT_EQ(ScalarInt64(DB(), t, "SELECT COUNT(*) FROM SLOWNIK"), 0);
}

TEST_F(EmbeddedDatabaseTest, TransactionParameterWords) {
    struct Case {
        std::vector<std::string> words;
        bool ok;
    };
    // The words work with and without the isc_tpb_ prefix, and a misspelt one is refused. The
    // lock_timeout value has to be a whole number that is not negative and fits its field:
    // 99999999999 is above 4294967295, the largest unsigned 32-bit value.
    const Case kCases[] = {
        {{"read_committed", "rec_version", "nowait"}, true},
        {{"read_committed", "rec_version", "nowait", "read"}, true},
        {{"concurrency", "wait", "write"}, true},
        {{"consistency", "nowait"}, true},
        {{"read_committed", "no_rec_version", "wait", "lock_timeout=3"}, true},
        {{"isc_tpb_read_committed", "isc_tpb_rec_version"}, true},
        {{"read_comitted"}, false},
        {{"lock_timeout=abc", "read_committed", "wait"}, false},
        {{"lock_timeout=", "read_committed", "wait"}, false},
        {{"lock_timeout=-1", "read_committed", "wait"}, false},
        {{"lock_timeout=99999999999", "read_committed", "wait"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.words.front());
        // The words are not judged here. A bad one shows when the transaction starts, so this
        // constructor must succeed for the failing cases too.
        Transaction t(DB(), c.words);
        if (c.ok) {
            t.StartTransaction();
            EXPECT_TRUE(t.Active());
            t.Commit();
            EXPECT_FALSE(t.Active());
        } else {
            EXPECT_THROW(t.StartTransaction(), EDatabaseError);
        }
    }
}

TEST_F(EmbeddedDatabaseTest, ReadOnlyTransactionRefusesWrites) {
    Transaction t(DB(), Transaction::ReadCommitted(true));
    t.StartTransaction();
    // The statement can be created in a read-only transaction; the refusal comes when it is
    // executed.
    Statement q(DB(), t, "INSERT INTO SLOWNIK (NAZWA) VALUES ('x')");
    EXPECT_THROW(q.ExecQuery(), EDatabaseError);
}

TEST_F(EmbeddedDatabaseTest, CommitRetainingKeepsTheTransactionAndRollbackDiscards) {
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t, "INSERT INTO SLOWNIK (NAZWA) VALUES (:N)");
    ins.ParamByName("N").SetString("kept");
    ins.ExecQuery();
    // Makes the first row permanent and keeps the transaction open, so the prepared statement can
    // run again with a new value. The rollback below then reaches back to this point and no
    // further.
    t.CommitRetaining();
    EXPECT_TRUE(t.Active());
    ins.ParamByName("N").SetString("discarded");
    ins.ExecQuery();
    t.Rollback();
    EXPECT_FALSE(t.Active());
    // With no active transaction, a commit is an error and not a silent no-op.
    EXPECT_THROW(t.Commit(), EDatabaseError);
    t.StartTransaction();
    Statement q(DB(), t, "SELECT NAZWA FROM SLOWNIK");
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), "kept");
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(EmbeddedDatabaseTest, SyntaxErrorSurfacesFirebirdsMessage) {
    Transaction t(DB());
    t.StartTransaction();
    // Wrong SQL does not fail at construction. The error is raised by ExecQuery, inside the try
    // block.
    Statement q(DB(), t, "SELEC 1 FROM RDB$DATABASE");
    try {
        q.ExecQuery();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SQLCode(), -104);
        EXPECT_TRUE(e.HasGdsCode(gds::kSyntaxError));
        EXPECT_NE(e.Message().find("Dynamic SQL Error"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("Token unknown"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("SELEC"), std::string::npos) << e.Message();
        // Firebird reports an error as several messages, and they are joined with CRLF.
        EXPECT_NE(e.Message().find("\r\n"), std::string::npos);
    }
}

TEST_F(EmbeddedDatabaseTest, UnknownTableSurfacesFirebirdsMessage) {
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t, "SELECT * FROM NO_SUCH_TABLE");
    try {
        q.ExecQuery();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SQLCode(), -204);
        EXPECT_NE(e.Message().find("NO_SUCH_TABLE"), std::string::npos) << e.Message();
    }
}

// A PSQL loop that runs for minutes unless cancelled.
constexpr const char* kLongRunning =
    "EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN N = 0; WHILE (N < 2000000000) DO N = N + 1; SUSPEND; END";

// True once the attachment runs a statement, as another attachment sees it.
bool Running(Database& monitor, int64_t attachment) {
    try {
        // A new transaction for each look, because Firebird freezes the monitoring tables at their
        // first read in a transaction. Polling inside a single one would keep showing the same
        // state.
        Transaction t(monitor);
        t.StartTransaction();
        int64_t active =
            ScalarInt64(monitor, t,
                        "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID = " +
                            std::to_string(attachment));
        t.Commit();
        return active > 0;
    } catch (const EDatabaseError& e) {
        ADD_FAILURE() << e.Message();
        // Answering true ends the caller's wait at once. The failure is already recorded, and
        // polling on would just repeat it.
        return true;
    }
}

void ExpectCancelReturnsPromptly(Database& db) {
    // A connection of its own, since db is occupied by the long statement while the other thread
    // watches for it.
    Database monitor(db.DatabaseName(), db.Params());
    monitor.Connect();
    Transaction t(db);
    t.StartTransaction();
    Statement q(db, t, kLongRunning);
    q.SetParamCheck(false);
    // The cancel goes to a statement that runs: one sent before would be a different case.
    // The server drops a cancel that meets the statement between its open and its first fetch
    // (the monitor already shows it running); the service repeats its cancel for that reason,
    // and so does this test.
    std::atomic<std::chrono::steady_clock::rep> cancelled_at{0};
    std::atomic<bool> returned_flag{false};
    // The attachment id is read here, on the calling thread and before the statement starts, so
    // the new thread does not have to ask a busy connection for it.
    std::thread canceller([&, attachment = db.ConnectionId()] {
        EXPECT_TRUE(orvix::testing::WaitUntil([&] { return Running(monitor, attachment); }));
        // Taken before the first cancel, so the measured time includes any repeats.
        cancelled_at = std::chrono::steady_clock::now().time_since_epoch().count();
        // Cancels again after each wait of 200 ms until the main thread reports that ExecQuery has
        // returned.
        do {
            EXPECT_TRUE(db.CancelOperation());
        } while (!orvix::testing::WaitUntil([&] { return returned_flag.load(); }, 200));
    });
    try {
        q.ExecQuery();
        // FAIL would return from the function with the thread still joinable, and destroying such
        // a std::thread terminates the program. ADD_FAILURE records the error and lets the code
        // reach the join.
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.HasGdsCode(gds::kCancelled)) << e.Message();
    }
    // The time is read before the join, so that the last wait of the cancelling thread does not
    // count.
    auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
    returned_flag = true;
    // Joined before the connection is used again. A cancel still on its way from that thread could
    // otherwise hit the statements that follow.
    canceller.join();
    // Uncancelled the loop runs for minutes; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::duration(returned - cancelled_at.load()), std::chrono::seconds(15));
    // The connection stays usable.
    t.Rollback();
    t.StartTransaction();
    EXPECT_EQ(ScalarInt64(db, t, "SELECT 7 FROM RDB$DATABASE"), 7);
}

TEST_F(EmbeddedDatabaseTest, CancelFromAnotherThreadReturnsPromptly) { ExpectCancelReturnsPromptly(DB()); }

TEST_F(ServerDatabaseTest, CancelFromAnotherThreadReturnsPromptly) { ExpectCancelReturnsPromptly(DB()); }

TEST_F(ServerDatabaseTest, WrongPasswordIsAClearError) {
    DatabaseParams p;
    p.user_name = "SYSDBA";
    p.password = "not-the-password";
    // This needs the server, because an embedded connection does not check the password.
    Database db(File().Name(), p);
    try {
        db.Connect();
        FAIL() << "logged in with a wrong password";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.HasGdsCode(gds::kLoginFailed)) << e.Message();
        EXPECT_NE(e.Message().find("user name and password"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(db.Connected());
}

TEST_F(ServerDatabaseTest, MissingFileThroughTheServerIsAClearError) {
    DatabaseParams p;
    p.user_name = "SYSDBA";
    p.password = orvix::testing::Server().sysdba_password;
    // The login is valid, so the missing file is what makes the connection fail.
    Database db(orvix::testing::Server().DatabaseName("/nonexistent/orvix/crm.fdb"), p);
    EXPECT_THROW(db.Connect(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
}

TEST_F(ServerDatabaseTest, DoubleSlashInetNameOpensTheSameFile) {
    DatabaseParams p;
    p.user_name = "SYSDBA";
    p.password = orvix::testing::Server().sysdba_password;
    // Path() begins with a slash of its own, so the name gets two after the port: "/" +
    // "/tmp/x.fdb" gives "//tmp/x.fdb", which is an absolute path on the server.
    Database db("inet://127.0.0.1:" + std::to_string(orvix::testing::Server().port) + "/" + File().Path(), p);
    db.Connect();
    Transaction t(db);
    t.StartTransaction();
    EXPECT_EQ(ScalarInt64(db, t, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ZWZADANIA'"), 1);
}

TEST_F(ServerDatabaseTest, KilledAttachmentIsForceClosedWithoutHangingAndReconnects) {
    int64_t victim = DB().ConnectionId();
    auto killer = File().Connect();
    {
        Transaction t(*killer);
        t.StartTransaction();
        // Deleting a row of MON$ATTACHMENTS makes Firebird end that attachment, and the commit
        // puts it into effect.
        Statement q(*killer, t, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID");
        q.ParamByName("I_ATTACHMENT_ID").SetInt64(victim);
        q.ExecQuery();
        t.Commit();
    }
    Transaction t(DB());
    auto start = std::chrono::steady_clock::now();
    // The order matters: TestConnected is what discovers the loss, and Connected has to report it
    // from then on.
    EXPECT_FALSE(DB().TestConnected());
    EXPECT_FALSE(DB().Connected());
    EXPECT_THROW(t.StartTransaction(), EDatabaseError);
    DB().ForceClose();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));  // a hang is for good
    DB().Connect();
    // A different id proves that this is a new attachment and not the killed one revived.
    EXPECT_NE(DB().ConnectionId(), victim);
    // The transaction object made before the loss works again after the reconnect.
    t.StartTransaction();
    EXPECT_EQ(ScalarInt64(DB(), t, "SELECT 1 FROM RDB$DATABASE"), 1);
}

TEST_F(ServerDatabaseTest, ErrorOnABrokenConnectionThenForceClose) {
    int64_t victim = DB().ConnectionId();
    Transaction t(DB());
    t.StartTransaction();
    auto killer = File().Connect();
    orvix::testing::ExecSql(*killer, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(victim));
    // Here nothing tests the connection first, so the loss shows in the middle of a transaction,
    // when the statement runs. ForceClose must then also end that transaction without the server's
    // help.
    Statement q(DB(), t, "SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(q.ExecQuery(), EDatabaseError);
    DB().ForceClose();
    EXPECT_FALSE(DB().Connected());
    EXPECT_FALSE(t.Active());
}

TEST_F(EmbeddedDatabaseTest, EventPostedRightAfterRegistrationIsReported) {
    // The engine's first answer to a registration carries the counts at its delivery; a post
    // that lands before that delivery must still be reported, not absorbed into it.
    auto listener = File().Connect();
    // Whether the post lands before the first answer is a matter of timing, so one pass would
    // prove little. A new recorder in each round registers afresh and meets the race again.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        orvix::testing::EventRecorder recorder(*listener, {"ORVIX_ROUND"});
        Transaction t(DB());
        t.StartTransaction();
        Statement q(DB(), t);
        q.SetParamCheck(false);
        q.SetSQL("EXECUTE BLOCK AS BEGIN POST_EVENT 'ORVIX_ROUND'; END");
        q.ExecQuery();
        // Firebird delivers a posted event when its transaction commits, so the wait can succeed
        // only after this line.
        t.Commit();
        ASSERT_TRUE(recorder.WaitFor("ORVIX_ROUND", 1));
    }
}
