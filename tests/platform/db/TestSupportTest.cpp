// The database test harness itself: fresh files per test, one file per suite, the helpers that read
// ZWLOG and TEST_CALLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;

TEST_F(EmbeddedDatabaseTest, ReadZwlogGivesTheRowsAsWritten) {
    Transaction t(DB());
    t.StartTransaction();
    Statement ins(DB(), t,
                  "insert into ZWLOG (ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA) "
                  "values (GEN_ID(ZWLOG_ID, 1), :IDZADANIA, :DATA, :INFO, :INFOFUL, 0, :TYPLOG, :IDURUCHOMIENIA)");
    const TDateTime when = EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
    for (int task : {5, 0, 5}) {
        ins.ParamByName("IDZADANIA").SetInteger(task);
        ins.ParamByName("DATA").SetDateTime(when);
        ins.ParamByName("INFO").SetString(std::string("Połączono z bazą danych "_w));
        ins.ParamByName("INFOFUL").SetString("Baza danych=x\r\nService=Orvix");
        ins.ParamByName("TYPLOG").SetInteger(task ? 4 : 3);
        ins.ParamByName("IDURUCHOMIENIA").SetInteger(task ? -1 : 0);
        ins.ExecQuery();
    }
    t.Commit();
    auto all = orvix::testing::ReadZwlog(DB());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].task_id, 0);
    EXPECT_EQ(all[1].typlog, 3);
    auto of_task = orvix::testing::ReadZwlog(DB(), 5);
    ASSERT_EQ(of_task.size(), 2u);
    EXPECT_EQ(of_task[0].info, std::string("Połączono z bazą danych "_w));
    EXPECT_EQ(of_task[0].infoful, "Baza danych=x\r\nService=Orvix");
    EXPECT_DOUBLE_EQ(of_task[0].data, when);
    EXPECT_EQ(of_task[0].run_id, -1);
    EXPECT_LT(of_task[0].id, of_task[1].id);
}

TEST_F(EmbeddedDatabaseTest, EachTestHasItsOwnFreshFile) {
    EXPECT_TRUE(std::filesystem::exists(File().Path()));
    EXPECT_NE(File().Path(), orvix::testing::TemplateDatabasePath());
    EXPECT_TRUE(orvix::testing::ReadZwlog(DB()).empty());
    EXPECT_TRUE(orvix::testing::ReadTestCalls(DB()).empty());
}

class SharedSuite : public orvix::testing::EmbeddedDatabaseSuite {
protected:
    int64_t SharedRows() { return orvix::testing::Scalar(DB(), "SELECT COUNT(*) FROM SLOWNIK WHERE NAZWA = 'shared'"); }
    // The file FirstTestWrites wrote to, for the test after it in the same process.
    static inline std::string written_to_;
};

TEST_F(SharedSuite, FirstTestWrites) {
    orvix::testing::ExecSql(DB(), "INSERT INTO SLOWNIK (NAZWA) VALUES ('shared')");
    written_to_ = File().Path();
    EXPECT_EQ(1, SharedRows());
}

// A suite's tests run in one process, in the order written; a filter that picks this test alone
// gets a suite of its own, whose file has no row yet.
TEST_F(SharedSuite, TheSuiteKeepsItsFileAcrossTests) {
    EXPECT_TRUE(std::filesystem::exists(File().Path()));
    if (written_to_.empty()) {
        EXPECT_EQ(0, SharedRows());
        return;
    }
    EXPECT_EQ(written_to_, File().Path());
    EXPECT_EQ(1, SharedRows()) << "the row FirstTestWrites committed";
}

namespace {

std::unique_ptr<Database> ConnectTo(const orvix::testing::ServerDatabase& file, const std::string& password = {}) {
    return file.Connect("SYSDBA", password);
}

}  // namespace

TEST(PrivateServer, StopsAndStartsAgainWithItsPortPasswordAndDatabases) {
    using orvix::testing::PortOpen;
    std::optional<orvix::testing::PrivateServer> server(std::in_place);
    const orvix::testing::ServerInfo info = server->Info();
    const std::string root = server->Root();
    EXPECT_NE(info.port, 3050);
    EXPECT_NE(info.port, orvix::testing::Server().port);
    EXPECT_EQ(std::filesystem::path(root).filename(), "root");
    {
        orvix::testing::ServerDatabase file("private", "planer", info);
        orvix::testing::ExecSql(*ConnectTo(file), "INSERT INTO SLOWNIK (NAZWA) VALUES ('kept')");
        // Its own password: the well-known one is refused.
        EXPECT_THROW(ConnectTo(file, "masterkey"), EDatabaseError);

        server->Stop();
        EXPECT_FALSE(PortOpen(info));
        EXPECT_THROW(ConnectTo(file), EDatabaseError);
        // The run's own server goes on meanwhile.
        if (orvix::testing::Server().port != 0) {
            EXPECT_TRUE(orvix::testing::ServerPortOpen());
        }

        server->Start();
        EXPECT_EQ(server->Info().port, info.port);
        EXPECT_EQ(server->Info().sysdba_password, info.sysdba_password);
        auto again = ConnectTo(file);
        Transaction t(*again);
        t.StartTransaction();
        EXPECT_EQ(ScalarInt64(*again, t, "SELECT COUNT(*) FROM SLOWNIK WHERE NAZWA = 'kept'"), 1);
        t.Commit();
    }
    server.reset();
    EXPECT_FALSE(PortOpen(info));
    EXPECT_FALSE(std::filesystem::exists(root));
}

// The stop finds its server by the root in the server's environment. CI and sanitizer runs hand
// the tests large environments; the server must stop whatever their size.
TEST(PrivateServer, StopsUnderALargeEnvironment) {
    using orvix::testing::PortOpen;
    const std::string filler(60000, 'x');
    const char* const kNames[] = {"ORVIX_TEST_FILLER_1", "ORVIX_TEST_FILLER_2"};
    for (const char* name : kNames) ASSERT_EQ(0, setenv(name, filler.c_str(), 1));
    struct Unset {
        const char* const* names;
        ~Unset() {
            for (int i = 0; i < 2; ++i) unsetenv(names[i]);
        }
    } unset{kNames};
    orvix::testing::PrivateServer server;
    const orvix::testing::ServerInfo info = server.Info();
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(PortOpen(info));
        server.Stop();
        EXPECT_FALSE(PortOpen(info));
        server.Start();
    }
}

// The test processes' client configuration (scripts/peers/firebird.sh) makes the run's server the
// default one: a name without a port never reaches a server of the machine on 3050.
TEST(RunServer, IsWhereANameWithoutAPortGoes) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    const char* client = std::getenv("FIREBIRD");
    if (!client || !*client) {
        if (orvix::testing::InCi()) FAIL() << "FIREBIRD is not set: test.sh takes it from $ORVIX_PEERS_DIR/peers.env";
        GTEST_SKIP() << "Run with the environment of $ORVIX_PEERS_DIR/peers.env (set -a; . peers.env; set +a)";
    }
    orvix::testing::ServerDatabase file("noport");
    Database database("127.0.0.1:" + file.Path(), DatabaseParams{"SYSDBA", orvix::testing::Server().sysdba_password});
    database.Connect();  // the run's random password: only its own server knows it
    Transaction t(database);
    t.StartTransaction();
    EXPECT_EQ(ScalarInt64(database, t, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ZWLOG'"), 1);
    t.Commit();
}
