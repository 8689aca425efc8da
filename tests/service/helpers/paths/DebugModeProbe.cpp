// Prints whether the debug marker lies beside this program; the file tests copy it into a
// folder of their own and put the marker there or not.
#include <cstdio>

#include "service/helpers/FileUtils.h"

int main() {
    std::puts(orvix::IsDebugMode() ? "debug" : "quiet");
    return 0;
}
