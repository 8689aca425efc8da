// A dashboard test suite on its own Firebird test database: the database is the thread's while a
// test runs, and the dashboard hooks are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include "dashboards/DashboardDefU.h"
#include "platform/db/Database.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::dashboards::test {

class DashboardDatabaseTest : public ::testing::Test {
protected:
    // From the suite's SetUpTestSuite: a fresh database named after `tag`.
    static void OpenDatabase(const char* tag) {
        file_ = new orvix::testing::TempDatabase(tag);
        db_ = file_->Connect().release();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete file_;
        db_ = nullptr;
        file_ = nullptr;
    }
    void SetUp() override { IBThreadDB_Register(db_); }
    void TearDown() override {
        IBThreadDB_Unregister();
        Hooks() = DashboardHooks();
    }

    static inline orvix::testing::TempDatabase* file_ = nullptr;
    static inline db::Database* db_ = nullptr;
};

}  // namespace orvix::dashboards::test
