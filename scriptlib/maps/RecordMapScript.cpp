/*
 * Cuts an embedded script into named lists of lines and hands out copies with their placeholders
 * filled in. The cutting happens once, on first use, and later calls share the result.
 */
#include "scriptlib/maps/RecordMapScript.h"

#include <cassert>
#include <map>

namespace orvix::printouts {

namespace {

constexpr std::string_view kScript =
#include "scriptlib/maps/RecordMapScript.inc"
    ;

constexpr std::string_view kPieceMark = "//@piece ";

const std::map<std::string, std::vector<std::string>, std::less<>>& Pieces() {
    static const auto pieces = [] {
        std::map<std::string, std::vector<std::string>, std::less<>> out;
        // Points into the map; std::map nodes do not move, so it stays valid as further pieces are
        // added. While it is null, lines before the first mark are dropped.
        std::vector<std::string>* current = nullptr;
        std::size_t from = 0;
        while (from < kScript.size()) {
            std::size_t end = kScript.find('\n', from);
            if (end == std::string_view::npos) end = kScript.size();
            std::string_view line = kScript.substr(from, end - from);
            from = end + 1;
            if (line.substr(0, kPieceMark.size()) == kPieceMark)
                current = &out[std::string(line.substr(kPieceMark.size()))];
            else if (current != nullptr)
                current->emplace_back(line);
        }
        return out;
    }();
    return pieces;
}

}  // namespace

std::vector<Utf8String> RecordMapPiece(std::string_view name,
                                       const std::vector<std::pair<std::string, std::string>>& values) {
    const auto found = Pieces().find(name);
    assert(found != Pieces().end());
    if (found == Pieces().end()) return {};
    // A copy, so filling in values leaves the shared piece untouched.
    std::vector<Utf8String> lines = found->second;
    // Each search resumes behind the inserted value, so a value containing its own mark is not
    // expanded endlessly.
    for (const auto& [key, value] : values) {
        const std::string mark = "{{" + key + "}}";
        for (std::string& line : lines)
            for (std::size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + value.size()))
                line.replace(at, mark.size(), value);
    }
    return lines;
}

}  // namespace orvix::printouts
