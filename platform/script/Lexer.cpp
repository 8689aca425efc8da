#include "platform/script/Lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace orvix::script {

namespace {
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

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

bool Lexer::SkipSpaceAndComments(Token& err) {
    for (;;) {
        char c = Peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            while (pos_ < src_.size() && Peek() != '\n') Advance();
        } else if (c == '{') {
            int line = line_, col = col_;
            while (pos_ < src_.size() && Peek() != '}') Advance();
            if (pos_ >= src_.size()) {
                err = Token{Tok::Error, "Unterminated comment", "", 0, 0, line, col};
                return false;
            }
            Advance();
        } else if (c == '(' && Peek(1) == '*') {
            int line = line_, col = col_;
            Advance();
            Advance();
            while (pos_ < src_.size() && !(Peek() == '*' && Peek(1) == ')')) Advance();
            if (pos_ >= src_.size()) {
                err = Token{Tok::Error, "Unterminated comment", "", 0, 0, line, col};
                return false;
            }
            Advance();
            Advance();
        } else {
            return true;
        }
    }
}

Token Lexer::Next() {
    Token t;
    if (!SkipSpaceAndComments(t)) return t;
    t.line = line_;
    t.col = col_;
    char c = Peek();
    if (pos_ >= src_.size()) {
        t.kind = Tok::End;
        return t;
    }
    if (IsIdentStart(c)) {
        size_t b = pos_;
        while (IsIdentChar(Peek())) Advance();
        t.kind = Tok::Ident;
        t.text = std::string(src_.substr(b, pos_ - b));
        t.upper = t.text;
        for (auto& ch : t.upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
        size_t b = pos_;
        if (c == '$') {
            Advance();
            uint64_t v = 0;
            bool any = false;
            while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
                char d = Peek();
                int x = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::toupper(d) - 'A' + 10);
                if (v > (UINT64_MAX >> 4)) {
                    t.kind = Tok::Error;
                    t.text = "Integer constant too large";
                    return t;
                }
                v = v * 16 + static_cast<uint64_t>(x);
                any = true;
                Advance();
            }
            if (!any) {
                t.kind = Tok::Error;
                t.text = "Invalid hexadecimal number";
                return t;
            }
            t.kind = Tok::Int;
            t.ival = static_cast<int64_t>(v);
            return t;
        }
        while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
        bool real = false;
        if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
            real = true;
            Advance();
            while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
        }
        if ((Peek() == 'e' || Peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
             ((Peek(1) == '-' || Peek(1) == '+') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
            real = true;
            Advance();
            if (Peek() == '-' || Peek() == '+') Advance();
            while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
        }
        std::string num(src_.substr(b, pos_ - b));
        if (real) {
            t.kind = Tok::Real;
            t.rval = std::strtod(num.c_str(), nullptr);
        } else {
            errno = 0;
            unsigned long long v = std::strtoull(num.c_str(), nullptr, 10);
            if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX)) {
                // Too big for Int64: Delphi takes it as a real constant.
                t.kind = Tok::Real;
                t.rval = std::strtod(num.c_str(), nullptr);
            } else {
                t.kind = Tok::Int;
                t.ival = static_cast<int64_t>(v);
            }
        }
        return t;
    }
    if (c == '\'' || c == '#') {
        t.kind = Tok::Str;
        for (;;) {
            if (Peek() == '\'') {
                Advance();
                for (;;) {
                    if (pos_ >= src_.size() || Peek() == '\n') {
                        t.kind = Tok::Error;
                        t.text = "Unterminated string";
                        return t;
                    }
                    if (Peek() == '\'') {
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
                    while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
                        char d = Peek();
                        v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(d))
                                                               ? d - '0'
                                                               : std::toupper(d) - 'A' + 10);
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
                if (!any || v > 255) {
                    t.kind = Tok::Error;
                    t.text = "Invalid character code";
                    return t;
                }
                t.text += static_cast<char>(v);
            } else {
                break;
            }
        }
        return t;
    }
    static const char* const kTwo[] = {":=", "<=", ">=", "<>", ".."};
    for (const char* s : kTwo) {
        if (c == s[0] && Peek(1) == s[1]) {
            Advance();
            Advance();
            t.kind = Tok::Sym;
            t.text = t.upper = s;
            return t;
        }
    }
    static const std::string kOne = "+-*/=<>()[],;:.^@";
    if (kOne.find(c) != std::string::npos) {
        Advance();
        t.kind = Tok::Sym;
        t.text = t.upper = std::string(1, c);
        return t;
    }
    t.kind = Tok::Error;
    t.text = std::string("Illegal character '") + c + "'";
    Advance();
    return t;
}

}  // namespace orvix::script
