// The services API, embedded and through the server: backup then restore gives the same rows,
// progress lines come from the output and so do errors; sweep and online validation run; offline
// validation of a damaged file happens in a child process and never takes this one down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/db/Services.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/Validation.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using orvix::testing::ServerDatabaseTest;
namespace fs = std::filesystem;

namespace {

const char* const kTables[] = {"ZWZADANIA", "ZWLOG", "SLOWNIK", "DOKUMENTY", "PARAMETRY"};

void FillRows(Database& db) {
    Transaction t(db);
    ScriptRunner runner(db, t);
    runner.Execute(
        "INSERT INTO ZWZADANIA (NAZWA, TYP) VALUES ('Kopia', 2);"
        "INSERT INTO ZWZADANIA (NAZWA, TYP) VALUES ('Skrypt', 5);"
        "INSERT INTO SLOWNIK (NAZWA) SELECT RDB$RELATION_NAME FROM RDB$RELATIONS;"
        "INSERT INTO ZWLOG (INFO, INFOFUL) SELECT RDB$FIELD_NAME, RDB$FIELD_NAME FROM RDB$FIELDS;"
        "INSERT INTO DOKUMENTY (NAZWAPLIKU, PLIK) VALUES ('a.bin', 'binary');"
        "INSERT INTO PARAMETRY (NAME, WARTSTRING) VALUES ('C_KNF_SYSDBA_PASSWORD', 'x');");
    t.Commit();
}

std::map<std::string, int64_t> RowCounts(Database& db) {
    Transaction t(db, Transaction::ReadCommitted(true));
    t.StartTransaction();
    std::map<std::string, int64_t> counts;
    for (const char* table : kTables) counts[table] = ScalarInt64(db, t, std::string("SELECT COUNT(*) FROM ") + table);
    return counts;
}

struct ServiceOutput {
    std::vector<std::string> lines;
};

ServiceOutput ReadAll(ServiceManager& svc) {
    ServiceOutput r;
    svc.ReadOutput([&](const std::string& line) {
        r.lines.push_back(line);
        return true;
    });
    return r;
}

bool AnyLineContains(const ServiceOutput& r, const std::string& text) {
    for (const auto& l : r.lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, BackupThenRestoreGivesTheSameRows) {
    FillRows(DB());
    auto expected = RowCounts(DB());
    DB().Disconnect();  // the embedded service manager works on the file itself
    std::string backup = orvix::testing::UniquePath("backup", ".fbk");
    std::string restored = orvix::testing::UniquePath("restored");

    ServiceManager svc("", "SYSDBA", "");
    svc.Attach();
    svc.StartBackup({.database = File().Path(),
                     .backup_files = {backup},
                     .options = backup_option::kIgnoreLimbo | backup_option::kNoGarbageCollect});
    ServiceOutput b = ReadAll(svc);
    EXPECT_TRUE(AnyLineContains(b, "writing data for table ZWLOG")) << b.lines.size();
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_GT(fs::file_size(backup), 0u);

    svc.StartRestore({.backup_files = {backup},
                      .database = restored,
                      .options = restore_option::kCreate | restore_option::kOneAtATime,
                      .page_size = 16384});
    ServiceOutput r = ReadAll(svc);
    EXPECT_TRUE(AnyLineContains(r, "restoring data for table ZWLOG"));
    svc.Detach();

    Database copy(restored, DatabaseParams{"SYSDBA", ""});
    copy.Connect();
    EXPECT_EQ(RowCounts(copy), expected);
    Transaction t(copy);
    t.StartTransaction();
    EXPECT_EQ(ScalarInt64(copy, t, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), 16384);
    copy.Disconnect();
    fs::remove(backup);
    fs::remove(restored);
}

TEST_F(ServerDatabaseTest, BackupThenRestoreThroughTheServerGivesTheSameRows) {
    FillRows(DB());
    auto expected = RowCounts(DB());
    // Files the server writes: beside the database.
    std::string backup = fs::path(File().Path()).replace_extension(".fbk").string();
    std::string restored = fs::path(File().Path()).replace_extension(".restored.fdb").string();

    ServiceManager svc(orvix::testing::Server().Address(), "SYSDBA", orvix::testing::Server().sysdba_password);
    svc.Attach();
    EXPECT_NE(svc.ServerVersion().find("3.0"), std::string::npos) << svc.ServerVersion();
    svc.StartBackup({.database = File().Path(), .backup_files = {backup}});
    ServiceOutput b = ReadAll(svc);
    EXPECT_TRUE(AnyLineContains(b, "writing data for table ZWZADANIA"));
    EXPECT_TRUE(AnyLineContains(b, "closing file, committing, and finishing"));
    svc.StartRestore({.backup_files = {backup}, .database = restored, .options = restore_option::kReplace});
    ServiceOutput r = ReadAll(svc);
    EXPECT_TRUE(AnyLineContains(r, "finishing, closing, and going home"));
    svc.Detach();

    DatabaseParams p{"SYSDBA", orvix::testing::Server().sysdba_password};
    Database copy(orvix::testing::Server().DatabaseName(restored), p);
    copy.Connect();
    EXPECT_EQ(RowCounts(copy), expected);
    copy.DropDatabase();
    fs::remove(backup);
}

TEST_F(ServerDatabaseTest, RestoreOfGarbageRaisesTheServersError) {
    std::string bogus = fs::path(File().Path()).replace_extension(".bogus.fbk").string();
    {
        std::ofstream out(bogus, std::ios::binary);
        out << std::string(4096, 'x');
    }
    ServiceManager svc(orvix::testing::Server().Address(), "SYSDBA", orvix::testing::Server().sysdba_password);
    svc.Attach();
    try {
        // The server reports the failure in the action's output; when its service thread fails
        // before the start returns, the start reports it already.
        svc.StartRestore({.backup_files = {bogus}, .database = bogus + ".fdb"});
        ReadAll(svc);
        FAIL() << "a garbage backup restored";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().empty());
        EXPECT_NE(e.IBErrorCode(), 0);
    }
    fs::remove(bogus);
}

TEST_F(ServerDatabaseTest, WrongPasswordForTheServiceManager) {
    ServiceManager svc(orvix::testing::Server().Address(), "SYSDBA", "not-the-password");
    EXPECT_THROW(svc.Attach(), EDatabaseError);
    EXPECT_FALSE(svc.Attached());
}

TEST_F(ServerDatabaseTest, SweepAndOnlineValidationThroughTheServer) {
    FillRows(DB());
    ServiceManager svc(orvix::testing::Server().Address(), "SYSDBA", orvix::testing::Server().sysdba_password);
    svc.Attach();
    svc.StartSweep(File().Path());
    ReadAll(svc);
    svc.StartOnlineValidation(File().Path());
    ServiceOutput v = ReadAll(svc);
    EXPECT_TRUE(AnyLineContains(v, "Validation started")) << (v.lines.empty() ? "" : v.lines.front());
    EXPECT_TRUE(AnyLineContains(v, "Validation finished"));
    EXPECT_FALSE(AnyLineContains(v, "error"));
}

TEST_F(EmbeddedDatabaseTest, ReadingOutputCanBeAbandoned) {
    FillRows(DB());
    DB().Disconnect();
    std::string backup = orvix::testing::UniquePath("backup", ".fbk");
    ServiceManager svc("", "SYSDBA", "");
    svc.Attach();
    svc.StartBackup({.database = File().Path(), .backup_files = {backup}});
    int lines = 0;
    svc.ReadOutput([&](const std::string&) { return ++lines < 3; });
    EXPECT_EQ(lines, 3);
    EXPECT_FALSE(svc.Attached());
    fs::remove(backup);
}

TEST_F(EmbeddedDatabaseTest, OfflineValidationInAChildProcess) {
    FillRows(DB());
    DB().Disconnect();
    ValidationResult ok = ValidateInChildProcess({.database = File().Path()});
    EXPECT_TRUE(ok.Ok()) << ok.output;

    // Damage the data pages: whatever the engine does with that, this process carries on.
    {
        std::fstream f(File().Path(), std::ios::in | std::ios::out | std::ios::binary);
        auto size = static_cast<std::streamoff>(fs::file_size(File().Path()));
        std::string junk(3000, '\xA5');
        for (std::streamoff page = 30; page * 8192 < size; page += 5) {
            f.seekp(page * 8192 + 64);
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
    }
    ValidationResult damaged = ValidateInChildProcess({.database = File().Path()});
    EXPECT_TRUE(damaged.ran);
    EXPECT_FALSE(damaged.Ok()) << damaged.output;
    EXPECT_TRUE(damaged.errors_found || damaged.crashed) << damaged.output;
}

TEST(Validation, MissingProgramIsAnError) {
    EXPECT_THROW(ValidateInChildProcess({.database = "/tmp/x.fdb", .gfix = "/nonexistent/gfix"}), EDatabaseError);
}

TEST(Validation, MissingFileIsAFailedValidation) {
    ValidationResult r = ValidateInChildProcess({.database = "/nonexistent/orvix/x.fdb"});
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.output.find("/nonexistent/orvix/x.fdb"), std::string::npos) << r.output;
}

// The password never appears on the child's command line, which every user of the machine can read.
TEST(Validation, TheLoginGoesToTheChildThroughItsEnvironment) {
    const fs::path gfix = fs::path(orvix::testing::ScratchDir()) / ("fake-gfix-" + std::to_string(getpid()));
    {
        std::ofstream f(gfix);
        f << "#!/bin/sh\necho \"ARGS:$*\"\necho \"USER:$ISC_USER\"\necho \"PASSWORD:$ISC_PASSWORD\"\n";
    }
    fs::permissions(gfix, fs::perms::owner_all);
    setenv("ISC_PASSWORD", "inherited", 1);
    ValidationResult r = ValidateInChildProcess(
        {.database = "/tmp/x.fdb", .user_name = "OPERATOR", .password = "s3cret-Zażółć", .gfix = gfix.string()});
    unsetenv("ISC_PASSWORD");
    fs::remove(gfix);
    ASSERT_TRUE(r.ran);
    EXPECT_NE(r.output.find("ARGS:-v -full -n /tmp/x.fdb\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("USER:OPERATOR\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PASSWORD:s3cret-Zażółć\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("inherited"), std::string::npos) << r.output;
}
