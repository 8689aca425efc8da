// Database files in a folder with Polish letters: made by orvix-mkdb, opened embedded, through the
// server (also by the services API) and by the service from a Worker.ini naming them. Test
// processes run in the "C" locale, as a service started without LANG does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Services.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/SchedulerFixture.h"

namespace {

using namespace orvix;
using namespace orvix::db;
namespace fs = std::filesystem;
using orvix::testing::SchedulerTest;

const char kFolder[] = "zażółć gęślą jaźń";  // UTF-8, as the folder is named on disk

// A new folder named kFolder, removed with its files at the end.
struct PolishFolder {
    fs::path parent = orvix::testing::UniquePath("polish", "");
    fs::path path = parent / kFolder;
    PolishFolder() { fs::create_directories(path); }
    ~PolishFolder() {
        std::error_code ec;
        fs::remove_all(parent, ec);
    }
    // The name the program uses: its text is Windows-1250.
    std::string Name(const std::string& file) const { return Utf8ToWin1250((path / file).string()); }
};

int64_t CountNamed(Database& database, const std::string& name) {
    Transaction t(database);
    t.StartTransaction();
    Statement q(database, t, "SELECT COUNT(*) FROM SLOWNIK WHERE NAZWA = :NAZWA");
    q.ParamByName("NAZWA").SetString(name);
    q.ExecQuery();
    int64_t n = q.Fields(0).AsInt64();
    q.Close();
    t.Commit();
    return n;
}

// orvix-mkdb makes the file from a UTF-8 command line; the program opens it by its Windows-1250 name.
std::string MakeWithTheTool(const PolishFolder& folder, const std::string& file) {
    std::string output;
    EXPECT_EQ(orvix::testing::RunProgram({ORVIX_MKDB_EXE, (folder.path / file).string(), "--no-forced-writes"}, &output,
                                         120000),
              0)
        << output;
    EXPECT_NE(output.find("Created " + (folder.path / file).string()), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(folder.path / file)) << output;
    return folder.Name(file);
}

TEST(PolishFileNames, MadeByTheToolAndOpenedEmbedded) {
    PolishFolder folder;
    const std::string name = MakeWithTheTool(folder, "crm.fdb");
    Database database(name, DatabaseParams{"SYSDBA", ""});
    database.Connect();
    orvix::testing::ExecSql(database, std::string("INSERT INTO SLOWNIK (NAZWA) VALUES ('żółw')"_w));
    EXPECT_EQ(CountNamed(database, std::string("żółw"_w)), 1);
    EXPECT_EQ(database.DatabaseName(), name);
    database.Disconnect();

    // A missing file there is an error that names it in the program's text.
    Database missing(folder.Name("brak.fdb"), DatabaseParams{"SYSDBA", ""});
    try {
        missing.Connect();
        FAIL() << "a missing file opened";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(folder.Name("brak.fdb")), std::string::npos) << Win1250ToUtf8(e.Message());
    }
}

TEST(PolishFileNames, OpenedThroughTheServerAndBackedUpByItsServices) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    PolishFolder folder;
    const std::string name = MakeWithTheTool(folder, "crm.fdb");
    const orvix::testing::ServerInfo& server = orvix::testing::Server();
    {
        Database database(server.DatabaseName(name), DatabaseParams{"SYSDBA", server.sysdba_password});
        database.Connect();
        orvix::testing::ExecSql(database, std::string("INSERT INTO SLOWNIK (NAZWA) VALUES ('żółw')"_w));
        database.Disconnect();
    }
    ServiceManager services(server.Address(), "SYSDBA", server.sysdba_password);
    services.Attach();
    services.StartBackup({.database = name, .backup_files = {folder.Name("kopia.fbk")}});
    std::string said;
    services.ReadOutput([&](const std::string& line) {
        said += line + "\n";
        return true;
    });
    // The progress names the files in the program's text too.
    EXPECT_NE(said.find("gbak:creating file " + folder.Name("kopia.fbk")), std::string::npos) << Win1250ToUtf8(said);
    services.StartRestore({.backup_files = {folder.Name("kopia.fbk")}, .database = folder.Name("odtworzona.fdb")});
    services.ReadOutput({});
    services.Detach();
    EXPECT_TRUE(fs::exists(folder.path / "kopia.fbk"));
    Database restored(server.DatabaseName(folder.Name("odtworzona.fdb")),
                      DatabaseParams{"SYSDBA", server.sysdba_password});
    restored.Connect();
    EXPECT_EQ(CountNamed(restored, std::string("żółw"_w)), 1);
    restored.Disconnect();
}

// The service itself: Worker.ini names the folder, written on Linux (UTF-8) or on Windows
// (Windows-1250); the scheduler connects and loads its tasks.
TEST_F(SchedulerTest, TheServiceOpensADatabaseInAPolishFolderNamedByWorkerIni) {
    PolishFolder folder;
    conn_.reset();  // the file is copied whole, with what the fixture wrote into it
    fs::copy_file(file_->Path(), folder.path / "crm.fdb");
    conn_ = std::make_unique<Database>(folder.Name("crm.fdb"), DatabaseParams{"SYSDBA", ""});
    conn_->Connect();

    const std::string ini = "[DB]\nDBHOST=\nDBPATH=" + folder.path.string() +
                            "/\nDBFILE=crm.fdb\nDIR=" + dir_.string() +
                            "\n[WORKER]\nNAME=OrvixTest\nCOMPUTERNAME=TESTHOST\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case kCases[] = {{"utf-8", ini}, {"windows-1250", Utf8ToWin1250(ini)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::ofstream(ini_, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::string connected = std::string("Podłączenie do bazy: "_w) + folder.Name("crm.fdb");
        const size_t before = EventLogCount(connected);
        StartScheduler();
        EXPECT_TRUE(WaitLoaded());
        EXPECT_EQ(EventLogCount(connected), before + 1);
        StopScheduler();
    }
}

}  // namespace
