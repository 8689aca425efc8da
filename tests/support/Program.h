// Programs the tests run for their output: oracles, tools, the repository's scripts.
#pragma once

#include <string>
#include <vector>

namespace orvix::test {

// Runs a program with arguments (no shell); its exit code, -1 when it could not run or ran out of
// time (the bound only ends a run that would otherwise hang). Its standard output, and its errors unless `with_errors`
// is false (they then go to the test's own error stream), are appended to *output when given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, int timeout_ms = 120000,
               bool with_errors = true);

}  // namespace orvix::test
