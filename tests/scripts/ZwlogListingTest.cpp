// scripts/demo/zwlog-newest.sh, the task-log listing ./run.sh ends with, on a real database with
// rows at a one-digit and a two-digit hour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

namespace {

using namespace orvix;

std::string ZwlogScript() { return test::SourcePath("scripts/demo/zwlog-newest.sh"); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ZwlogListing, ShowsRowsAtAnyHourNewestFirst) {
    orvix::testing::TempDatabase file("zwlog-listing");
    const std::string long_text(250, 'x');
    {
        auto database = file.Connect();
        db::Transaction t(*database);
        t.StartTransaction();
        db::Statement ins(*database, t,
                          "INSERT INTO ZWLOG (ID, IDZADANIA, DATA, INFO, TYPLOG) "
                          "VALUES (GEN_ID(ZWLOG_ID, 1), :IDZADANIA, :DATA, :INFO, :TYPLOG)");
        struct Row {
            int task;
            TDateTime when;
            std::string info;
        };
        const Row rows[] = {
            {1, EncodeDateTime(2024, 5, 6, 9, 5, 7, 0), std::string("Połączono z bazą danych "_w)},
            {2, EncodeDateTime(2024, 5, 6, 23, 59, 59, 999), long_text},
            {3, EncodeDateTime(2024, 12, 31, 10, 0, 0, 0), "ok"},
        };
        for (const auto& r : rows) {
            ins.ParamByName("IDZADANIA").SetInteger(r.task);
            ins.ParamByName("DATA").SetDateTime(r.when);
            ins.ParamByName("INFO").SetString(r.info);
            ins.ParamByName("TYPLOG").SetInteger(4);
            ins.ExecQuery();
        }
        t.Commit();
    }  // the listing opens the file in its own process

    std::string output;
    ASSERT_EQ(orvix::testing::RunProgram({ZwlogScript(), file.Path()}, &output), 0) << output;
    EXPECT_EQ(output.find("Statement failed"), std::string::npos) << output;
    std::vector<std::string> lines = Lines(output);
    ASSERT_EQ(lines.size(), 5u) << output;  // heading, rule, three rows
    EXPECT_EQ(lines[0].rfind("KIEDY", 0), 0u) << output;
    EXPECT_EQ(lines[2].rfind("2024-12-31 10:00:00", 0), 0u) << output;
    EXPECT_EQ(lines[3].rfind("2024-05-06 23:59:59", 0), 0u) << output;
    EXPECT_EQ(lines[4].rfind("2024-05-06 09:05:07", 0), 0u) << output;
    EXPECT_NE(lines[3].find(std::string(80, 'x')), std::string::npos) << output;
    EXPECT_EQ(lines[3].find(std::string(81, 'x')), std::string::npos) << output;
    EXPECT_NE(lines[4].find("Połączono z bazą danych"), std::string::npos) << output;

    output.clear();
    ASSERT_EQ(orvix::testing::RunProgram({ZwlogScript(), file.Path(), "1"}, &output), 0) << output;
    EXPECT_EQ(Lines(output).size(), 3u) << output;
}

}  // namespace
