// Mail passwords as the CRM's clients store them, made by the independent encipherer
// (tests/service/config/credentials/stored_password_vectors.py: RIPEMD-256 and Blowfish in Python),
// for the tests that put stored passwords in the database and for the decoder's own tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix::test {

// One stored text per plain password, from one run of the encipherer; a failed run fails the test
// (and gives empty texts).
std::vector<std::string> StoredPasswords(const std::string& key, const std::vector<std::string>& plains);
std::string StoredPassword(const std::string& key, const std::string& plain);

// Bytes as upper-case hexadecimal digits, the form the encipherer takes them in.
std::string Hex(std::string_view bytes);

}  // namespace orvix::test
