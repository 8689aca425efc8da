#include "service/config/StoredPassword.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/ripemd.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "service/helpers/SystemUtils.h"

namespace orvix {

std::string StoredPasswordKeyMissingText() {
    return std::string(
        "Brak klucza haseł skrzynek pocztowych (STORED_PASSWORD_KEY w sekcji SECRETS pliku Worker.ini): hasła "
        "skrzynek nie zostaną odczytane"_w);
}

namespace {

// The separators the clients' hexadecimal format tolerates between digits.
bool IsHexFiller(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case 'h':
        case 'H':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case ',':
        case ';':
        case ':':
        case '-':
        case '_':
        case '/':
        case '\\':
        case '*':
        case '+':
        case '"':
        case '\'':
            return true;
        default:
            return false;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes of the hexadecimal text; nothing when a character is neither a digit nor a filler.
// A last digit without its partner is dropped.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        int v = HexValue(c);
        if (v < 0) {
            if (IsHexFiller(c)) continue;
            return std::nullopt;
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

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
    auto cipher_text = ParseHex(stored);
    if (!cipher_text) return {};

    std::array<uint8_t, CryptoPP::RIPEMD256::DIGESTSIZE> blowfish_key{};
    CryptoPP::RIPEMD256 digest;
    digest.CalculateDigest(blowfish_key.data(), reinterpret_cast<const uint8_t*>(key.data()), key.size());
    CryptoPP::Blowfish::Encryption encrypt(blowfish_key.data(), blowfish_key.size());
    CryptoPP::Blowfish::Decryption decrypt(blowfish_key.data(), blowfish_key.size());

    std::array<uint8_t, kBlock> feedback;
    feedback.fill(0xFF);
    encrypt.ProcessBlock(feedback.data());

    const std::vector<uint8_t>& c = *cipher_text;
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

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPad = 64;

// Six-bit value of a character; "=" is padding; a character outside the alphabet counts as 0.
int Base64Value(char c) {
    if (c == '=') return kPad;
    auto at = kBase64Alphabet.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kBase64Alphabet[n >> 18 & 63];
        out += kBase64Alphabet[n >> 12 & 63];
        out += kBase64Alphabet[n >> 6 & 63];
        out += kBase64Alphabet[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned n = byte(i) << 16;
        out += kBase64Alphabet[n >> 18 & 63];
        out += kBase64Alphabet[n >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned n = byte(i) << 16 | byte(i + 1) << 8;
        out += kBase64Alphabet[n >> 18 & 63];
        out += kBase64Alphabet[n >> 12 & 63];
        out += kBase64Alphabet[n >> 6 & 63];
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::size_t usable = text.size() / 4 * 4;
    std::string out;
    out.reserve(usable / 4 * 3);
    for (std::size_t i = 0; i < usable; i += 4) {
        int a = Base64Value(text[i]), b = Base64Value(text[i + 1]);
        int c = Base64Value(text[i + 2]), d = Base64Value(text[i + 3]);
        // Padding counts only in the last two places of a group; elsewhere "=" is a zero.
        if (a == kPad) a = 0;
        if (b == kPad) b = 0;
        out += static_cast<char>(a * 4 + b / 16);
        if (c == kPad) continue;
        out += static_cast<char>((b % 16) * 16 + c / 4);
        if (d == kPad) continue;
        out += static_cast<char>((c % 4) * 64 + d);
    }
    return out;
}

}  // namespace orvix
