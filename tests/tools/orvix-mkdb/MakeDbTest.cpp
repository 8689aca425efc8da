// orvix-mkdb's library: a database made through the server with the reader login, and the extra
// script files that follow the schema, whose errors name their file and line; "Created" comes last,
// only for a database that was made.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"
#include "tools/orvix-mkdb/MakeDb.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::Scalar;

// The making is checked from both logins. The progress lines tell what MakeDatabase reported, then
// a connection with the reader login shows that the login it announced works.
TEST(MakeDatabase, ThroughTheServerWithTheReaderLogin) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    mkdb::Options options;
    options.database = orvix::testing::Server().DatabaseName(orvix::testing::UniquePath("mkdb"));
    options.password = orvix::testing::Server().sysdba_password;
    options.reader_password = "wendox7093";
    options.forced_writes = false;
    std::vector<std::string> progress;
    mkdb::MakeDatabase(options, [&](const std::string& line) { progress.push_back(line); });
    // With fewer than two lines the index size() - 2 below would wrap around, so this check has to
    // stop the test. At three lines the first, the last but one and the last are different
    // entries.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), "Creating " + options.database);
    EXPECT_EQ(progress[progress.size() - 2], "Reader login planer set");
    EXPECT_EQ(progress.back(), "Created " + options.database);
    DatabaseParams p{"planer", "wendox7093"};
    Database reader(options.database, p);
    reader.Connect();
    Transaction t(reader);
    t.StartTransaction();
    // The query must succeed as the reader, so the login can select from PARAMETRY, and the count
    // of 0 says the new table has no rows.
    EXPECT_EQ(ScalarInt64(reader, t, "SELECT COUNT(*) FROM PARAMETRY"), 0);
    t.Commit();
    reader.Disconnect();
    // The reader has disconnected by now. The database is dropped over an administrator's
    // connection, where the other tests here remove a local file.
    DatabaseParams admin{"SYSDBA", orvix::testing::Server().sysdba_password};
    Database db(options.database, admin);
    db.Connect();
    db.DropDatabase();
}

TEST(MakeDatabase, ExtraFilesRunAfterTheSchemaAndErrorsNameTheFileAndLine) {
    std::string extra = orvix::testing::UniquePath("extra", ".sql");
    {
        FILE* f = std::fopen(extra.c_str(), "w");
        // The row goes into a table the script does not create, so it can succeed only after the
        // schema has run. fclose flushes the text before MakeDatabase reads the file.
        std::fputs("INSERT INTO SLOWNIK (NAZWA) VALUES ('demo');\n", f);
        std::fclose(f);
    }
    mkdb::Options options;
    options.database = orvix::testing::UniquePath("mkdb");
    options.extra = {extra};
    options.forced_writes = false;
    std::vector<std::string> made;
    mkdb::MakeDatabase(options, [&](const std::string& line) { made.push_back(line); });
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back(), "Created " + options.database);
    Database db(options.database, DatabaseParams{"SYSDBA", ""});
    db.Connect();
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM SLOWNIK"), 1);
    db.Disconnect();
    // The second making below reuses these options, so the path is freed for it first.
    std::remove(options.database.c_str());

    {
        FILE* f = std::fopen(extra.c_str(), "w");
        std::fputs("INSERT INTO SLOWNIK (NAZWA) VALUES ('ok');\nINSERT INTO NO_SUCH (X) VALUES (1);\n", f);
        std::fclose(f);
    }
    // A making that fails never says the database was made.
    std::vector<std::string> progress;
    try {
        mkdb::MakeDatabase(options, [&](const std::string& line) { progress.push_back(line); });
        // FAIL returns from the test at once, so a making that wrongly succeeds never reaches the
        // checks below.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find(extra), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("Line 2"), std::string::npos) << e.Message();
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Creating " + options.database);
    // rfind with position 0 can match only at the start of the line, so the result 0 means the
    // line begins with "Created".
    for (const auto& line : progress) EXPECT_NE(line.rfind("Created", 0), 0u) << line;
    std::remove(options.database.c_str());
    std::remove(extra.c_str());
}

TEST(MakeDatabase, ExtraFileIsReadAsUtf8WhenItIsValidUtf8ElseAsWindows1250) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // "KRAKÓW" in each form; the database holds it in Windows-1250.
    const Case kCases[] = {
        {"UTF-8", "KRAK\xC3\x93W"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFKRAK\xC3\x93W"},
        {"Windows-1250", "KRAK\xD3W"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The mark is split off the name because it must open the file, ahead of INSERT, and not
        // land inside the quoted value. Without a mark bom is empty and substr(0) keeps all the
        // bytes.
        const std::string bom = c.bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? "\xEF\xBB\xBF" : "";
        const std::string name = c.bytes.substr(bom.size());
        const std::string extra = orvix::testing::UniquePath("extra", ".sql");
        {
            // Binary mode keeps the bytes as the case gives them, since the encoding is what is
            // tested.
            FILE* f = std::fopen(extra.c_str(), "wb");
            std::fputs((bom + "INSERT INTO SLOWNIK (NAZWA) VALUES ('" + name + "');\n").c_str(), f);
            std::fclose(f);
        }
        mkdb::Options options;
        options.database = orvix::testing::UniquePath("mkdb");
        options.extra = {extra};
        options.forced_writes = false;
        mkdb::MakeDatabase(options);
        Database db(options.database, DatabaseParams{"SYSDBA", ""});
        db.Connect();
        // Read as Windows-1250, the UTF-8 form became the seven letters "KRAKĂ“W".
        EXPECT_EQ(Scalar(db, "SELECT CHAR_LENGTH(NAZWA) FROM SLOWNIK"), 6);
        // The length alone would accept any single character in the place of "Ó". Position 5 is
        // that letter, and 0xD3 is its Windows-1250 code.
        EXPECT_EQ(Scalar(db, "SELECT ASCII_VAL(SUBSTRING(NAZWA FROM 5 FOR 1)) FROM SLOWNIK"), 0xD3);
        db.Disconnect();
        std::remove(options.database.c_str());
        std::remove(extra.c_str());
    }
}
