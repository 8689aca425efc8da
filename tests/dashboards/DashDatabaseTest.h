// A dashboard test suite on its own Firebird test database, with the dashboard hooks put back
// after each test.
#pragma once

#include "dashboards/model/DashboardDefU.h"
#include "tests/support/SuiteDatabase.h"

namespace orvix::dashboards::test {

class DashboardDatabaseTest : public orvix::testing::SuiteDatabaseTest {
protected:
    void TearDown() override {
        SuiteDatabaseTest::TearDown();
        Hooks() = DashboardHooks();
    }
};

}  // namespace orvix::dashboards::test
