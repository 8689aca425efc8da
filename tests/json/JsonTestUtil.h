// Helpers shared by the JSON tests.
#pragma once

#include <string>

#include "json/uLkJSON.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::test {

// The JSON oracle (json_oracle.py) over a file or folder: its standard output and exit code.
inline std::string RunJsonOracle(const std::string& mode, const std::string& path, int& exit_code) {
    std::string out;
    exit_code = orvix::test::RunProgram({"/usr/bin/python3", SourcePath("tests/json/json_oracle.py"), mode, path}, &out,
                                        60000, false);
    return out;
}

inline std::u16string U(std::string_view utf8) { return Utf8ToWide(utf8); }

// Reads UTF-8 JSON and writes it back compactly; "ERR: <text in UTF-8>" when it does not read.
inline std::string RoundTrip(std::string_view text) {
    AnsiString error;
    auto value = TlkJSON::ParseJson(text, 65001, error);
    if (!value) return "ERR: " + Win1250ToUtf8(error);
    return TlkJSON::AsString(value.get());
}

}  // namespace orvix::test
