// Mailbox passwords as the CRM's clients store them in POCZTAKONF (Blowfish under a shared
// key, written as hexadecimal text), and the program's own Base64 used by the script functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Exception.h"

namespace orvix {

// The cipher key is a setting (STORED_PASSWORD_KEY); decoding without one cannot give the
// right password, so it is an error of the installation rather than an empty password.
class EStoredPasswordKeyMissing : public Exception {
public:
    EStoredPasswordKeyMissing();
    const char* ClassName() const noexcept override { return "EStoredPasswordKeyMissing"; }
};

// The password of a stored value; empty when the stored text is empty or cannot be decoded.
// Raises EStoredPasswordKeyMissing only when a non-empty value meets an empty key.
// The result is a secret: callers must never log it.
std::string DecodeStoredPassword(std::string_view stored, std::string_view key);

std::string Base64Encode(std::string_view bytes);
// Reads whole groups of four characters only and does not validate them.
std::string Base64Decode(std::string_view text);

}  // namespace orvix
