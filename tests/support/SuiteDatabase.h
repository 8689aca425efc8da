// A test suite on its own Firebird test database, registered as the test thread's database while
// each test runs (the code under test finds its connection there).
#pragma once

#include <gtest/gtest.h>

#include "platform/db/Database.h"
#include "service/config/IBUtils.h"
#include "tests/support/DbTestSupport.h"

namespace orvix::testing {

class SuiteDatabaseTest : public ::testing::Test {
protected:
    // From the suite's SetUpTestSuite: a fresh database named after `tag`.
    static void OpenDatabase(const char* tag) {
        file_ = new TempDatabase(tag);
        db_ = file_->Connect().release();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete file_;
        db_ = nullptr;
        file_ = nullptr;
    }
    void SetUp() override { IBThreadDB_Register(db_); }
    void TearDown() override { IBThreadDB_Unregister(); }

    static inline TempDatabase* file_ = nullptr;
    static inline db::Database* db_ = nullptr;
};

}  // namespace orvix::testing
