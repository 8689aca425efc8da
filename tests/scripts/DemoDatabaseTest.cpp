// The demo database of ./run.sh: orvix-mkdb interrupted while it makes a database leaves no file
// under the database's name, and scripts/demo/make-demo.sh makes again a demo that is not complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace orvix;
namespace fs = std::filesystem;

std::string SourceDir() { return std::getenv("ORVIX_SOURCE_DIR"); }

// This process's environment with FIREBIRD_LOCK naming another folder.
std::vector<std::string> EnvironmentWithLockFolder(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with("FIREBIRD_LOCK=")) continue;
        environment.emplace_back(*entry);
    }
    environment.push_back("FIREBIRD_LOCK=" + folder.string());
    return environment;
}

int64_t Count(const std::string& database, const std::string& sql) {
    db::Database db(database, db::DatabaseParams{"SYSDBA", ""});
    db.Connect();
    db::Transaction tr(db);
    tr.StartTransaction();
    const int64_t value = db::ScalarInt64(db, tr, sql, -1);
    tr.Commit();
    db.Disconnect();
    return value;
}

std::string Listing(const fs::path& folder) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + " ";
    return names;
}

// The database orvix-mkdb is making beside its target (TARGET.~PID-N.part.fdb), and what a killed run left.
int PartialDatabases(const fs::path& database) {
    const std::string prefix = database.filename().string() + ".~";
    int found = 0;
    for (const auto& entry : fs::directory_iterator(database.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > 9 && name.compare(name.size() - 9, 9, ".part.fdb") == 0)
            ++found;
    }
    return found;
}

TEST(DemoDatabase, MkdbKilledWhileMakingLeavesNoDatabaseAndTheNextRunMakesIt) {
    test::TempDir dir("orvix-demo-kill");
    const fs::path database = dir.path / "demo.fdb";
    // A last script that runs for minutes: the kill lands while the database is being made.
    std::ofstream(dir.path / "wolny.sql") << "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N BIGINT = 0; BEGIN "
                                             "WHILE (N < 10000000000) DO N = N + 1; END^\nSET TERM ; ^\n";
    SpawnOptions options;
    options.std_err = StdStream::Null;
    // An embedded engine killed outright can die holding a mutex of its lock folder's shared memory,
    // which no other process then gets: every later embedded attachment of the run waited there.
    // The process killed here has a lock folder of its own.
    options.environment = EnvironmentWithLockFolder(dir.path / "lock-of-the-killed");
    auto mkdb = ChildProcess::Spawn(
        {ORVIX_MKDB, database.string(), "--no-forced-writes", "--extra", (dir.path / "wolny.sql").string()}, options);
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return PartialDatabases(database) == 1; }));
    // Its progress has come as it went, and says nothing was made.
    std::string said;
    ASSERT_TRUE(orvix::testing::WaitUntil([&] {
        mkdb->ReadPipes();
        said += mkdb->TakeOutput();
        return said.find("Ran 01_") != std::string::npos;
    })) << said;
    ::kill(mkdb->Pid(), SIGKILL);
    ASSERT_TRUE(mkdb->Wait(orvix::testing::kWaitMs));
    said += mkdb->TakeOutput();
    EXPECT_FALSE(fs::exists(database)) << "a database half made under its own name";
    EXPECT_EQ(said.rfind("Creating " + database.string() + "\n", 0), 0u) << said;
    EXPECT_EQ(said.find("Created"), std::string::npos) << said;

    std::string log;
    ASSERT_EQ(0, orvix::testing::RunProgram({ORVIX_MKDB, database.string(), "--no-forced-writes", "--quiet"}, &log))
        << log;
    EXPECT_EQ(PartialDatabases(database), 0)
        << "what the killed run left is removed by the next one: " << Listing(dir.path);
    EXPECT_EQ(0, Count(database.string(), "SELECT COUNT(*) FROM ZWLOG"));
    // Without --replace a database that is there stays as it is.
    EXPECT_EQ(1, orvix::testing::RunProgram({ORVIX_MKDB, database.string(), "--quiet"}, &log));
    EXPECT_NE(std::string::npos, log.find("exists already")) << log;
}

TEST(DemoDatabase, IncompleteDemoIsMadeAgainAndACompleteOneIsKept) {
    test::TempDir dir("orvix-demo-make");
    const fs::path demo = dir.path / "demo", database = demo / "demo.fdb";
    fs::create_directories(demo);
    // What an interrupted first run left before orvix-mkdb built under a temporary name: a
    // database under its own name without most of its tables ("Table unknown ZWLOG" later).
    fs::create_directories(dir.path / "schema");
    std::ofstream(dir.path / "schema" / "01_tabela.sql") << "CREATE TABLE X (A INTEGER);\n";
    std::string log;
    ASSERT_EQ(0, orvix::testing::RunProgram({ORVIX_MKDB, database.string(), "--schema-dir",
                                             (dir.path / "schema").string(), "--no-reader-login", "--quiet"},
                                            &log))
        << log;
    EXPECT_EQ(0, Count(database.string(), "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ZWLOG'"));

    const std::string make_demo = SourceDir() + "/scripts/demo/make-demo.sh";
    ASSERT_EQ(0, orvix::testing::RunProgram(
                     {make_demo, ORVIX_MKDB, demo.string(), "TESTHOST", "--no-forced-writes", "--quiet"}, &log, 120000))
        << log;
    EXPECT_TRUE(fs::exists(demo / "demo.fdb.complete"));
    EXPECT_GT(Count(database.string(), "SELECT COUNT(*) FROM ZWZADANIA WHERE SERWER = 'TESTHOST'"), 0);

    // Complete: the next run keeps it as it is.
    struct stat before {
    }, after{};
    ASSERT_EQ(0, ::stat(database.c_str(), &before));
    ASSERT_EQ(0, orvix::testing::RunProgram({make_demo, ORVIX_MKDB, demo.string(), "TESTHOST"}, &log)) << log;
    ASSERT_EQ(0, ::stat(database.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

}  // namespace
