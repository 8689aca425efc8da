// Helpers shared by the JSON tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json/uLkJSON.h"

namespace orvix::test {

inline std::string SourceDir() {
    const char* dir = std::getenv("ORVIX_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs a command and gives its standard output and exit code.
inline std::string RunCommand(const std::string& command, int& exit_code) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        exit_code = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int status = pclose(pipe);
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
