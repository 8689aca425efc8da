// scripts/check-system-firebird.sh, the check test.sh runs around the tests, pointed at the
// files of a private server that plays the machine's own: it must pass when nothing but the
// running server's own counters changed and fail for a changed password, a new login or an
// edited configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace {

using orvix::testing::PrivateServer;
using orvix::testing::RunProgram;
using orvix::testing::ServerDatabase;

std::string CheckScript() { return orvix::test::SourcePath("scripts/check-system-firebird.sh"); }

TEST(SystemFirebirdCheck, PassesForTheServersOwnCountersAndFailsForChangedLoginsOrConfiguration) {
    PrivateServer server;
    ServerDatabase file("check", "planer", server.Info());
    const std::string root = server.Root();
    const std::vector<std::string> files = {root + "/firebird.conf", root + "/databases.conf", root + "/security3.fdb"};
    orvix::test::TempDir state("orvix-check");

    struct Case {
        const char* name;
        std::function<void()> change;
        int exit_code;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0, {"as they were: 3 compared"}},
        {"a login, then a restart that writes the counters out",
         [&] {
             file.Connect()->Disconnect();
             server.Stop();
             server.Start();
         },
         0,
         {"security3.fdb: bytes differ, logins and passwords the same", "as they were: 3 compared"}},
        {"SYSDBA's password set again (a new salt and verifier)",
         [&] { orvix::testing::EnsureServerLogin(file, "SYSDBA", server.Info().sysdba_password); },
         1,
         {"CHANGED: logins or passwords in " + root + "/security3.fdb", "  SYSDBA"}},
        {"a login added",
         [&] { orvix::testing::EnsureServerLogin(file, "INTRUDER", "x1"); },
         1,
         {"  INTRUDER", "not as they were before the run"}},
        {"configuration edited",
         [&] { std::ofstream(root + "/databases.conf", std::ios::app) << "# edited\n"; },
         1,
         {"CHANGED: " + root + "/databases.conf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = (state.path / "state").string();
        std::vector<std::string> record = {CheckScript(), "record", dir};
        record.insert(record.end(), files.begin(), files.end());
        std::string output;
        ASSERT_EQ(RunProgram(record, &output, 120000), 0) << output;
        c.change();
        output.clear();
        EXPECT_EQ(RunProgram({CheckScript(), "compare", dir}, &output, 120000), c.exit_code) << output;
        for (const auto& text : c.says) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    }
}

}  // namespace
