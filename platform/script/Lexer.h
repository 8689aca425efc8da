// Tokens of the script language. Identifiers and keywords are case-insensitive; string
// literals are kept as the script's bytes (Windows-1250 inside the engine).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix::script {

enum class Tok : uint8_t { End, Ident, Int, Real, Str, Sym, Error };

struct Token {
    Tok kind = Tok::End;
    std::string text;   // identifier as written, symbol, or literal value (strings)
    std::string upper;  // identifiers and symbols, upper case
    int64_t ival = 0;
    double rval = 0;
    int line = 1, col = 1;
};

class Lexer {
public:
    explicit Lexer(std::string_view src) : src_(src) {}
    Token Next();

private:
    char Peek(size_t k = 0) const { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; }
    void Advance();
    bool SkipSpaceAndComments(Token& err);
    std::string_view src_;
    size_t pos_ = 0;
    int line_ = 1, col_ = 1;
};

}  // namespace orvix::script
