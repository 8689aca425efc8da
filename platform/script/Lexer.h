// Tokens of the script language. Identifiers and keywords are case-insensitive (ASCII letters);
// string literals are kept as the script's bytes (Windows-1250 inside the engine). Keywords and
// symbols are told apart here, once, so that the parser compares small numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix::script {

enum class Tok : uint8_t { End, Ident, Int, Real, Str, Sym, Error };

// Symbols, in the order of kPunctText.
enum class Punct : uint8_t {
    None,
    Assign,  // :=
    Le,      // <=
    Ge,      // >=
    Ne,      // <>
    DotDot,  // ..
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Lt,
    Gt,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semicolon,
    Colon,
    Dot,
    Caret,
    At
};
// The text of each symbol, for messages.
const char* PunctText(Punct p);

// Words the parser looks for: the reserved words, then the directives, which may also name
// things. In the order of the keyword table.
enum class Kw : uint8_t {
    None,
    And,
    Array,
    As,
    Begin,
    Case,
    Const,
    Constructor,
    Div,
    Do,
    Downto,
    Else,
    End,
    Except,
    Finally,
    For,
    Function,
    If,
    In,
    Is,
    Label,
    Mod,
    Nil,
    Not,
    Of,
    On,
    Or,
    Out,
    Procedure,
    Program,
    Raise,
    Repeat,
    Set,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Type,
    Until,
    Uses,
    Var,
    While,
    With,
    Xor,
    // Directives: not reserved.
    Forward,
    Overload,
    Register,
    Stdcall
};
// The word in upper case, for messages.
const char* KwText(Kw k);
inline bool IsReservedWord(Kw k) { return k != Kw::None && k < Kw::Forward; }
// Whether the text reads as one identifier that is no reserved word.
bool IsPlainIdentifier(std::string_view text);

struct Token {
    Tok kind = Tok::End;
    Punct sym = Punct::None;  // symbols
    Kw kw = Kw::None;         // identifiers that are keywords or directives
    std::string text;         // identifier as written, literal value (strings), real literal as written, or an error
    std::string upper;        // identifiers, upper case
    int64_t ival = 0;
    double rval = 0;
    int line = 1, col = 1;
};

class Lexer {
public:
    explicit Lexer(std::string_view src) : src_(src) {}
    // Reads the next token into t (its strings keep their buffers from token to token).
    void Next(Token& t);

private:
    char Peek(size_t k = 0) const { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; }
    void Advance();
    bool SkipSpaceAndComments(Token& err);
    std::string_view src_;
    size_t pos_ = 0;
    int line_ = 1, col_ = 1;
};

}  // namespace orvix::script
