// Mailbox passwords as the CRM's clients store them in POCZTAKONF (Blowfish under a shared
// key, written as hexadecimal text), and the Base64 of the script functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/Hex.h"

namespace orvix {

// The clients' hexadecimal text: digits of either case with these separators between them; a last
// digit without its partner is dropped.
inline constexpr THexRules kStoredPasswordHexRules{.fillers = " \t\n\rhH()[]{},;:-_/\\*+\"'"};

// The line the event log gets, once per process, when a stored value meets no key.
std::string StoredPasswordKeyMissingText();

// The password of a stored value; empty when the stored text is empty or cannot be decoded.
// Never raises. The cipher key is a setting (STORED_PASSWORD_KEY): without it no value decodes,
// which the event log is told once. The result is a secret: callers must never log it.
std::string DecodeStoredPassword(std::string_view stored, std::string_view key);

std::string Base64Encode(std::string_view bytes);
// Reads whole groups of four characters only and does not validate them (kBase64ScriptRules).
std::string Base64Decode(std::string_view text);

}  // namespace orvix
