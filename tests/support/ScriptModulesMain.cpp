// The main of test programs whose scripts run through the service's hosts: like the programs, it
// adds the script API module to the engine's module list before the first engine.
#include <gtest/gtest.h>

#include "scripting/ScriptApi.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    orvix::scripting::AddScriptApiModule();
    return RUN_ALL_TESTS();
}
