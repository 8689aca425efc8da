// The main of the standard classes' tests: the engines get the standard class module alone.
#include <gtest/gtest.h>

#include "platform/scriptclasses/StandardClasses.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    orvix::scriptclasses::AddStandardClassesModule();
    return RUN_ALL_TESTS();
}
