#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"
#include "workers/DataModuleSQLStats.h"

namespace orvix {
namespace {

class SQLStats : public testing::EmbeddedDatabaseTest {
protected:
    std::shared_ptr<const TTableList> UserTables() {
        auto tables = std::make_shared<TTableList>();
        db::Transaction tr(DB());
        tr.StartTransaction();
        db::Statement q(DB(), tr,
                        "SELECT RDB$RELATION_ID, TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_ID");
        for (q.ExecQuery(); !q.Eof(); q.Next())
            tables->push_back(std::to_string(q.Fields(0).AsInteger()) + "=" + q.Fields(1).AsString());
        q.Close();
        tr.Commit();
        return tables;
    }
    void Exec(db::Transaction& tr, const std::string& sql) {
        db::Statement q(DB(), tr, sql);
        q.ExecQuery();
        q.Close();
    }
};

TEST_F(SQLStats, CountsOnlyTheScriptsOwnChangesWithPluralForms) {
    testing::ExecSql(DB(), "CREATE TABLE WYNIKI (ID INTEGER, V INTEGER)");
    db::Transaction tr(DB());
    tr.StartTransaction();
    for (int i = 0; i < 30; ++i) Exec(tr, "INSERT INTO WYNIKI VALUES (" + std::to_string(i) + ", 0)");
    tr.Commit();
    // Bookkeeping on the same connection before the run must not show in the report.
    testing::ExecSql(DB(), "INSERT INTO ZWLOG (ID, IDZADANIA, INFO, TYPLOG) VALUES (1, 1, 'start', 4)");

    TStats stats(DB(), UserTables());
    stats.Snapshot();
    tr.StartTransaction();
    Exec(tr, "INSERT INTO WYNIKI VALUES (100, 1)");
    Exec(tr, "UPDATE WYNIKI SET V = 2 WHERE ID < 12");
    Exec(tr, "DELETE FROM WYNIKI WHERE ID >= 8 AND ID < 30");
    tr.Commit();
    stats.Accumulate();
    const std::string report = stats.Report();
    EXPECT_NE(std::string::npos,
              report.find("Zmiany w bazie:\r\n - WYNIKI: 1 wpis, 12 aktualizacji, 22 usunięcia\r\n"_w))
        << report;
    EXPECT_EQ(std::string::npos, report.find("ZWLOG")) << report;
    EXPECT_NE(std::string::npos, report.find("\r\n\r\nStatystyki wykonania:\r\n - ")) << report;
    EXPECT_NE(std::string::npos, report.find(" - 1 inserts, 12 updates, 22 deletes\r\n")) << report;
}

TEST_F(SQLStats, NoChangesNoTableBlock) {
    TStats stats(DB(), UserTables());
    stats.Snapshot();
    db::Transaction tr(DB());
    tr.StartTransaction();
    Exec(tr, "SELECT COUNT(*) FROM ZWZADANIA");
    tr.Commit();
    stats.Accumulate();
    const std::string report = stats.Report();
    EXPECT_EQ(std::string::npos, report.find("Zmiany w bazie:"));
    EXPECT_EQ(0u, report.find("\r\nStatystyki wykonania:\r\n - ")) << report;
    EXPECT_NE(std::string::npos, report.find(" - 0 inserts, 0 updates, 0 deletes\r\n"));
    EXPECT_NE(std::string::npos, report.find(" - delta memory "));
}

}  // namespace
}  // namespace orvix
