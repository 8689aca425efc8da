// The main of the dashboard tests: like the programs, it adds the script API module and then the
// dashboards' module to the engine's module list before the first engine.
#include <gtest/gtest.h>

#include "dashboards/script/DashboardRTTI.h"
#include "scripting/ScriptApi.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    orvix::scripting::AddScriptApiModule();
    orvix::dashboards::AddDashboardModule();
    return RUN_ALL_TESTS();
}
