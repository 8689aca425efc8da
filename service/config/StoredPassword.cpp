#include "service/config/StoredPassword.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/ripemd.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "platform/text/Base64.h"
#include "platform/text/Hex.h"
#include "service/helpers/SystemUtils.h"

namespace orvix {

std::string StoredPasswordKeyMissingText() {
    return std::string(
        "Brak klucza haseł skrzynek pocztowych (STORED_PASSWORD_KEY w sekcji SECRETS pliku Worker.ini): hasła "
        "skrzynek nie zostaną odczytane"_w);
}

namespace {

constexpr std::size_t kBlock = CryptoPP::Blowfish::BLOCKSIZE;

}  // namespace

std::string DecodeStoredPassword(std::string_view stored, std::string_view key) {
    if (stored.empty()) return {};
    if (key.empty()) {
        // Every mailbox would log in with an empty password: the administrator learns why, once.
        static std::once_flag told;
        std::call_once(told, [] { ReportToEventLog(StoredPasswordKeyMissingText(), EventType::Error); });
        return {};
    }
    std::string cipher_bytes;
    if (!HexToBin(stored, kStoredPasswordHexRules, cipher_bytes)) return {};
    const std::vector<uint8_t> cipher_text(cipher_bytes.begin(), cipher_bytes.end());

    std::array<uint8_t, CryptoPP::RIPEMD256::DIGESTSIZE> blowfish_key{};
    CryptoPP::RIPEMD256 digest;
    digest.CalculateDigest(blowfish_key.data(), reinterpret_cast<const uint8_t*>(key.data()), key.size());
    CryptoPP::Blowfish::Encryption encrypt(blowfish_key.data(), blowfish_key.size());
    CryptoPP::Blowfish::Decryption decrypt(blowfish_key.data(), blowfish_key.size());

    std::array<uint8_t, kBlock> feedback;
    feedback.fill(0xFF);
    encrypt.ProcessBlock(feedback.data());

    const std::vector<uint8_t>& c = cipher_text;
    std::string plain(c.size(), '\0');
    std::size_t whole = c.size() - c.size() % kBlock;
    std::array<uint8_t, kBlock> block;
    for (std::size_t at = 0; at < whole; at += kBlock) {
        decrypt.ProcessAndXorBlock(&c[at], feedback.data(), block.data());
        for (std::size_t i = 0; i < kBlock; ++i) {
            plain[at + i] = static_cast<char>(block[i]);
            feedback[i] ^= c[at + i];
        }
    }
    if (whole < c.size()) {
        encrypt.ProcessBlock(feedback.data(), block.data());
        for (std::size_t i = whole; i < c.size(); ++i) plain[i] = static_cast<char>(c[i] ^ block[i - whole]);
    }
    return plain;
}

std::string Base64Encode(std::string_view bytes) { return EncodeBase64(bytes); }

std::string Base64Decode(std::string_view text) { return DecodeBase64(text, kBase64ScriptRules); }

}  // namespace orvix
