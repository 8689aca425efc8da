// Runs Pascal statements through Free Pascal in Delphi mode and returns one output line per
// statement, so the tests compare our Delphi semantics with an independent implementation.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orvix::test {

// A Pascal expression of a double with exactly the bits of `value`.
inline std::string PascalDouble(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char buf[40];
    std::snprintf(buf, sizeof buf, "D($%016llX)", static_cast<unsigned long long>(bits));
    return buf;
}

// A Pascal literal of Windows-1250 bytes (bytes above 127 as #nnn).
std::string PascalString(const std::string& bytes);

// Each expression must be of a string type and may be preceded by statements and a \x01; its bytes come back as one
// element. `setup` runs first (after the Polish settings are put in place in `fs` and DefaultFormatSettings). Returns
// false with the compiler output in `error` when fpc fails.
bool RunFpcOracle(const std::vector<std::string>& expressions, std::vector<std::string>& results, std::string& error,
                  const std::string& setup = "");

}  // namespace orvix::test
