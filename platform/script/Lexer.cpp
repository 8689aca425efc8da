/*
 * Splits script source into tokens, one per call of Lexer::Next, which first skips blanks and
 * comments and then picks a branch by the next character. The position, line and column live in
 * the Lexer and move forward together, so a token's place is where its first character stands.
 * Words are matched in upper case against a table grouped by first letter at compile time.
 * Failures come back as Error tokens whose text is the message; nothing here throws one. The text
 * tables are indexed by the enum values in the header, so both sides must change together.
 */
#include "platform/script/Lexer.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/rtl/Ascii.h"

namespace orvix::script {

namespace {
// Identifiers are ASCII letters, digits and '_' (the C locale's classes, which the service keeps).
constexpr auto kIdentChar = [] {
    std::array<bool, 256> t{};
    // Both cases are set in one pass: for 'b' the second index is 'b' - 'a' + 'A', which is 'B'.
    // Bytes above 127 stay false, so accented letters end an identifier.
    for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = t[size_t(c - 'a' + 'A')] = true;
    for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = true;
    t['_'] = true;
    return t;
}();
bool IsIdentStart(char c) { return kIdentChar[static_cast<unsigned char>(c)] && !(c >= '0' && c <= '9'); }

// Indexed by the Punct value; the empty first entry stands for None. The assertion below checks
// the count but not the order, so two swapped entries would still compile.
const char* const kPunctText[] = {"",  ":=", "<=", ">=", "<>", "..", "+", "-", "*", "/", "=", "<",
                                  ">", "(",  ")",  "[",  "]",  ",",  ";", ":", ".", "^", "@"};
static_assert(sizeof kPunctText / sizeof kPunctText[0] == size_t(Punct::At) + 1);

// In the order of Kw, which is alphabetical within the reserved words and within the directives.
constexpr std::string_view kKwText[] = {
    "",       "AND",    "ARRAY", "AS",     "BEGIN",   "CASE",    "CONST",    "CONSTRUCTOR", "DIV",       "DO",
    "DOWNTO", "ELSE",   "END",   "EXCEPT", "FINALLY", "FOR",     "FUNCTION", "IF",          "IN",        "IS",
    "LABEL",  "MOD",    "NIL",   "NOT",    "OF",      "ON",      "OR",       "OUT",         "PROCEDURE", "PROGRAM",
    "RAISE",  "REPEAT", "SET",   "SHL",    "SHR",     "THEN",    "TO",       "TRY",         "TYPE",      "UNTIL",
    "USES",   "VAR",    "WHILE", "WITH",   "XOR",     "FORWARD", "OVERLOAD", "REGISTER",    "STDCALL"};
static_assert(sizeof kKwText / sizeof kKwText[0] == size_t(Kw::Stdcall) + 1);

// The words by their first letter, so that an identifier is compared with a few of them.
constexpr size_t kKwCount = sizeof kKwText / sizeof kKwText[0];
// Built at compile time from kKwText. The fullest list is O with five words (OF, ON, OR, OUT,
// OVERLOAD); a ninth word under one letter would index past its row and stop the build.
struct KwByLetter {
    std::array<std::array<uint8_t, 8>, 26> words{};  // Kw values, 0 ends a list
    constexpr KwByLetter() {
        std::array<size_t, 26> used{};
        // Starts at 1 because entry 0 is the empty text of None, which has no first letter, and
        // because 0 marks the end of a list.
        for (size_t k = 1; k < kKwCount; ++k) {
            size_t letter = size_t(kKwText[k][0] - 'A');
            words[letter][used[letter]++] = uint8_t(k);
        }
    }
};
constexpr KwByLetter kKwByLetter;

Kw KeywordOf(std::string_view upper) {
    // The limits are the table's shortest words, such as DO, and its longest, CONSTRUCTOR with 11
    // letters. A longer keyword needs a higher limit here or it is never found. The size test must
    // come first, since upper[0] needs a non-empty text.
    if (upper.size() < 2 || upper.size() > 11 || upper[0] < 'A' || upper[0] > 'Z') return Kw::None;
    for (uint8_t k : kKwByLetter.words[size_t(upper[0] - 'A')]) {
        if (k == 0) break;
        if (kKwText[k] == upper) return Kw(k);
    }
    return Kw::None;
}
}  // namespace

const char* PunctText(Punct p) { return kPunctText[size_t(p)]; }

// Directives pass, as they may name things: "Forward" gives true, while "begin", "2x" and an empty
// text give false.
bool IsPlainIdentifier(std::string_view text) {
    if (text.empty() || !IsIdentStart(text[0])) return false;
    std::string upper;
    for (char c : text) {
        if (!kIdentChar[static_cast<unsigned char>(c)]) return false;
        upper += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return !IsReservedWord(KeywordOf(upper));
}
// The views are made from string literals, so data() ends in a zero byte and can serve as a C
// string.
const char* KwText(Kw k) { return kKwText[size_t(k)].data(); }

// Does nothing at the end of the source, so callers need no check of their own. Columns count
// bytes, and a tab is one column.
void Lexer::Advance() {
    if (pos_ >= src_.size()) return;
    if (src_[pos_] == '\n') {
        ++line_;
        col_ = 1;
    } else {
        ++col_;
    }
    ++pos_;
}

// Loops because blanks and comments can follow one another in any mix. Returns false only for an
// unterminated comment, with err already filled in.
bool Lexer::SkipSpaceAndComments(Token& err) {
    for (;;) {
        char c = Peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            while (pos_ < src_.size() && Peek() != '\n') Advance();
        } else if (c == '{') {
            // The opening place is kept for the error, because by then line_ and col_ are at the
            // end of the source. Comments do not nest: the first '}' closes this one.
            int line = line_, col = col_;
            while (pos_ < src_.size() && Peek() != '}') Advance();
            if (pos_ >= src_.size()) {
                err.kind = Tok::Error;
                err.text = "Unterminated comment";
                err.line = line;
                err.col = col;
                return false;
            }
            Advance();
        } else if (c == '(' && Peek(1) == '*') {
            int line = line_, col = col_;
            // Both opening characters are passed before the search, otherwise the '*' of "(*)"
            // would count as part of the closing mark.
            Advance();
            Advance();
            while (pos_ < src_.size() && !(Peek() == '*' && Peek(1) == ')')) Advance();
            if (pos_ >= src_.size()) {
                err.kind = Tok::Error;
                err.text = "Unterminated comment";
                err.line = line;
                err.col = col;
                return false;
            }
            Advance();
            Advance();
        } else {
            return true;
        }
    }
}

// The kind is reset to End and the fields are cleared first, since the caller passes the same
// token again. Line and column are set after the skip, or by the skip itself when it fails.
void Lexer::Next(Token& t) {
    t.kind = Tok::End;
    t.sym = Punct::None;
    t.kw = Kw::None;
    t.text.clear();
    t.upper.clear();
    t.ival = 0;
    t.rval = 0;
    if (!SkipSpaceAndComments(t)) return;
    t.line = line_;
    t.col = col_;
    char c = Peek();
    // The end is judged by position, not by c: Peek gives '\0' there, but a zero byte within the
    // source reads the same and must go on to the illegal character error.
    if (pos_ >= src_.size()) {
        t.kind = Tok::End;
        return;
    }
    if (IsIdentStart(c)) {
        size_t b = pos_, e = pos_ + 1;
        while (e < src_.size() && kIdentChar[static_cast<unsigned char>(src_[e])]) ++e;
        col_ += int(e - b);  // no line break in an identifier
        pos_ = e;
        t.kind = Tok::Ident;
        t.text.assign(src_.substr(b, e - b));
        t.upper = AsciiUpperCase(t.text);
        // A keyword is still Tok::Ident; kw alone tells it from a plain name.
        t.kw = KeywordOf(t.upper);
        return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
        size_t b = pos_;
        if (c == '$') {
            Advance();
            uint64_t v = 0;
            bool any = false;
            while (HexDigitValue(Peek()) >= 0) {
                const int x = HexDigitValue(Peek());
                // Tested before the multiplication, which would push the top four bits out.
                // Sixteen significant digits fit, and leading zeros are free.
                if (v > (UINT64_MAX >> 4)) {
                    t.kind = Tok::Error;
                    t.text = "Integer constant too large";
                    return;
                }
                v = v * 16 + static_cast<uint64_t>(x);
                any = true;
                Advance();
            }
            if (!any) {
                t.kind = Tok::Error;
                t.text = "Invalid hexadecimal number";
                return;
            }
            t.kind = Tok::Int;
            // The bits are kept as they are, so $FFFFFFFFFFFFFFFF becomes -1.
            t.ival = static_cast<int64_t>(v);
            return;
        }
        while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
        bool real = false;
        // The dot belongs to the number only when a digit follows, so 1..5 reads as 1, "..", 5.
        if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
            real = true;
            Advance();
            while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
        }
        // An exponent needs a digit after its optional sign; otherwise 2e reads as the integer 2
        // and the identifier e.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
             ((Peek(1) == '-' || Peek(1) == '+') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
            real = true;
            Advance();
            if (Peek() == '-' || Peek() == '+') Advance();
            while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
        }
        // strtod and strtoull need a zero-terminated string, which a piece of the source view is
        // not.
        std::string num(src_.substr(b, pos_ - b));
        if (real) {
            t.kind = Tok::Real;
            t.rval = std::strtod(num.c_str(), nullptr);
            t.text = num;  // a Currency takes a literal from its digits
        } else {
            // strtoull sets errno only on failure, so an old value must be cleared. The second
            // test below catches what fits 64 unsigned bits but not Int64: 9223372036854775807 is
            // an Int, one more is a Real.
            errno = 0;
            unsigned long long v = std::strtoull(num.c_str(), nullptr, 10);
            if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX)) {
                // Too big for Int64: Delphi takes it as a real constant.
                t.kind = Tok::Real;
                t.rval = std::strtod(num.c_str(), nullptr);
                t.text = num;
            } else {
                t.kind = Tok::Int;
                t.ival = static_cast<int64_t>(v);
            }
        }
        return;
    }
    if (c == '\'' || c == '#') {
        t.kind = Tok::Str;
        // Quoted parts and # codes that touch form one token: 'a'#66'c' gives aBc. Anything else,
        // even a space, ends it.
        for (;;) {
            if (Peek() == '\'') {
                Advance();
                for (;;) {
                    // A string cannot run over a line end. The message replaces the characters
                    // gathered so far.
                    if (pos_ >= src_.size() || Peek() == '\n') {
                        t.kind = Tok::Error;
                        t.text = "Unterminated string";
                        return;
                    }
                    if (Peek() == '\'') {
                        // A doubled quote stands for one quote, so 'it''s' gives it's.
                        if (Peek(1) == '\'') {
                            t.text += '\'';
                            Advance();
                            Advance();
                            continue;
                        }
                        Advance();
                        break;
                    }
                    t.text += Peek();
                    Advance();
                }
            } else if (Peek() == '#') {
                Advance();
                uint64_t v = 0;
                bool any = false;
                if (Peek() == '$') {
                    Advance();
                    while (HexDigitValue(Peek()) >= 0) {
                        v = v * 16 + static_cast<uint64_t>(HexDigitValue(Peek()));
                        // Stops early so that a long run of digits cannot wrap v round to a small
                        // value; the range check below then rejects it.
                        if (v > 0xFFFF) break;
                        any = true;
                        Advance();
                    }
                } else {
                    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
                        v = v * 10 + static_cast<uint64_t>(Peek() - '0');
                        if (v > 0xFFFF) break;
                        any = true;
                        Advance();
                    }
                }
                // A code must fit one byte: #65 and #$41 both give A, #256 is an error.
                if (!any || v > 255) {
                    t.kind = Tok::Error;
                    t.text = "Invalid character code";
                    return;
                }
                t.text += static_cast<char>(v);
            } else {
                break;
            }
        }
        return;
    }
    // The first pair holds the first character, with its Punct unused; the second holds the second
    // character and the result. These go before the single characters, or ":=" would come out as
    // ":" and "=".
    static const std::pair<char, Punct> kTwo[][2] = {{{':', Punct::None}, {'=', Punct::Assign}},
                                                     {{'<', Punct::None}, {'=', Punct::Le}},
                                                     {{'>', Punct::None}, {'=', Punct::Ge}},
                                                     {{'<', Punct::None}, {'>', Punct::Ne}},
                                                     {{'.', Punct::None}, {'.', Punct::DotDot}}};
    for (const auto& two : kTwo) {
        if (c == two[0].first && Peek(1) == two[1].first) {
            Advance();
            Advance();
            t.kind = Tok::Sym;
            t.sym = two[1].second;
            return;
        }
    }
    static constexpr std::string_view kOne = "+-*/=<>()[],;:.^@";
    // Runs parallel to kOne: the position of a character there picks its Punct here. The assertion
    // compares lengths, not order.
    static constexpr Punct kOnePunct[] = {
        Punct::Plus,      Punct::Minus,  Punct::Star,   Punct::Slash,    Punct::Eq,       Punct::Lt,
        Punct::Gt,        Punct::LParen, Punct::RParen, Punct::LBracket, Punct::RBracket, Punct::Comma,
        Punct::Semicolon, Punct::Colon,  Punct::Dot,    Punct::Caret,    Punct::At};
    static_assert(sizeof kOnePunct / sizeof kOnePunct[0] == kOne.size());
    if (size_t at = kOne.find(c); c != '\0' && at != std::string_view::npos) {
        Advance();
        t.kind = Tok::Sym;
        t.sym = kOnePunct[at];
        return;
    }
    t.kind = Tok::Error;
    t.text = std::string("Illegal character '") + c + "'";
    // Steps over the character so that the next call moves on instead of reporting it again.
    Advance();
}

}  // namespace orvix::script
