// The text of the codec table: each row of a kind (CodecRows.h) with what each reader or writer
// of that kind gives for it, bytes escaped so the whole table is readable text.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::codec_table {

// What a reader gives: bytes, or nothing when it refuses the input.
using Reader = std::function<std::optional<std::string>(std::string_view)>;

struct NamedReader {
    const char* name;
    Reader read;
};

inline std::string Escape(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template <std::size_t N>
std::string Section(std::string_view kind, const std::string_view (&rows)[N], const std::vector<NamedReader>& readers) {
    std::string out = "== " + std::string(kind) + "\n";
    for (const std::string_view row : rows) {
        out += Escape(row) + "\n";
        for (const NamedReader& reader : readers) {
            const std::optional<std::string> result = reader.read(row);
            out += "  " + std::string(reader.name) + ": " + (result ? Escape(*result) : std::string("refused")) + "\n";
        }
    }
    return out;
}

}  // namespace orvix::codec_table
