// Headless Chromium for the tests of generated pages: a run with its own profile whose DOM dump or
// screenshot the test reads, and the results a test driver script writes into the page.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvix::test {

// Runs Debian's chromium headless on `url` with `extra` flags (--dump-dom, --screenshot=…) and a
// virtual time budget; its standard output (the dump). A failed run fails the test.
std::string ChromiumRun(const std::vector<std::string>& extra, const std::string& url, int virtual_time_ms = 3000);

// The "name=value" lines a driver script wrote into <pre id="wynik">, one per line, each line
// starting with a new line; the dump's entities decoded. Empty when the driver wrote nothing.
std::map<std::string, std::string> DriverResults(const std::string& dom);

}  // namespace orvix::test
