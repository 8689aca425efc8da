// The system's one regular-expression configuration (Perl syntax on 8-bit text): "." also
// matches line breaks, "^" and "$" only at the start and the end of the whole text, greedy
// quantifiers, and match and depth limits so that a hostile pattern cannot run away. Schema
// patterns and the scripts' expression functions compile through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvix {

class TRegExpr {
public:
    explicit TRegExpr(std::string_view pattern, bool case_insensitive = false);
    ~TRegExpr();
    TRegExpr(const TRegExpr&) = delete;
    TRegExpr& operator=(const TRegExpr&) = delete;

    bool Valid() const { return code_ != nullptr; }
    // The compiler's message with the offset, empty when valid.
    const std::string& Error() const { return error_; }

    // One match: the byte offset and length of the whole match and of each group (a group that
    // did not take part has offset npos).
    struct Match {
        std::vector<size_t> offsets;
        std::vector<size_t> lengths;
    };
    // The first match at or after start; false when none, when invalid, or when a limit stopped
    // the search.
    bool Find(std::string_view text, size_t start, Match& match) const;
    bool Search(std::string_view text) const;

private:
    void* code_ = nullptr;
    std::string error_;
};

}  // namespace orvix
