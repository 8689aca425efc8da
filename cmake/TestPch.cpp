// Nothing of its own: the executable exists to make the tests' shared precompiled header.
#include <gtest/gtest.h>

TEST(TestPch, Builds) { SUCCEED(); }
