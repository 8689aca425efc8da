#include "tests/support/StoredPasswords.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace orvix::test {

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::string> StoredPasswords(const std::string& key, const std::vector<std::string>& plains) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourcePath("tests/service/config/credentials/stored_password_vectors.py"), key};
    for (const std::string& plain : plains) argv.push_back(Hex(plain));
    std::string output;
    const int exit_code = orvix::test::RunProgram(argv, &output, 60000, false);
    EXPECT_EQ(exit_code, 0) << "the encipherer failed (python3-pycryptodome missing?):\n" << output;
    std::vector<std::string> stored;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        stored.push_back(line);
    }
    EXPECT_EQ(stored.size(), plains.size()) << output;
    stored.resize(plains.size());
    return stored;
}

std::string StoredPassword(const std::string& key, const std::string& plain) {
    return StoredPasswords(key, {plain})[0];
}

}  // namespace orvix::test
