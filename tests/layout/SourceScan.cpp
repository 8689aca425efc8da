#include "SourceScan.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>

namespace orvix::layout {

namespace {

bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Lines joined where they end in a backslash (the compiler's second phase), with the original line
// of each remaining character.
struct Spliced {
    std::string text;
    std::vector<int> line;
};

Spliced Splice(std::string_view source) {
    Spliced out;
    out.text.reserve(source.size());
    out.line.reserve(source.size() + 1);
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\\') {
            std::size_t j = i + 1;
            if (j < source.size() && source[j] == '\r') ++j;
            if (j < source.size() && source[j] == '\n') {
                i = j;
                ++line;
                continue;
            }
        }
        if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
        out.text.push_back(c);
        out.line.push_back(line);
        if (c == '\n') ++line;
    }
    out.line.push_back(line);
    return out;
}

class Lexer {
public:
    Lexer(std::string_view source, const std::string& file, std::vector<Finding>& findings)
        : src_(Splice(source)), s_(src_.text), file_(file), findings_(findings) {}

    std::vector<Token> Run() {
        bool line_start = true;
        while (i_ < s_.size()) {
            unsigned char c = s_[i_];
            if (c == '\n') {
                line_start = true;
                ++i_;
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r') {
                ++i_;
            } else if (c == '/' && Peek(1) == '/') {
                std::size_t end = s_.find('\n', i_);
                if (end == std::string::npos) end = s_.size();
                Push(TokenKind::Comment, i_, s_.substr(i_ + 2, end - i_ - 2));
                i_ = end;
            } else if (c == '/' && Peek(1) == '*') {
                std::size_t end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) {
                    Fail(i_, "unterminated comment");
                    return std::move(tokens_);
                }
                Push(TokenKind::Comment, i_, s_.substr(i_ + 2, end - i_ - 2));
                i_ = end + 2;
            } else if (c == '#' && line_start) {
                line_start = false;
                Directive();
            } else {
                line_start = false;
                if (IsIdentStart(c)) {
                    Word();
                } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
                    Number();
                } else if (c == '"') {
                    Quoted(i_, "", '"');
                } else if (c == '\'') {
                    Quoted(i_, "", '\'');
                } else {
                    Push(TokenKind::Punct, i_, std::string(1, static_cast<char>(c)));
                    ++i_;
                }
            }
        }
        return std::move(tokens_);
    }

private:
    unsigned char Peek(std::size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

    void Push(TokenKind kind, std::size_t at, std::string text) {
        Token t;
        t.kind = kind;
        t.line = src_.line[at];
        t.text = std::move(text);
        tokens_.push_back(std::move(t));
    }

    void Fail(std::size_t at, const std::string& what) { findings_.push_back({file_, src_.line[at], what}); }

    std::size_t LineEnd(std::size_t from) const {
        std::size_t end = s_.find('\n', from);
        return end == std::string::npos ? s_.size() : end;
    }

    // The directive's name and, for #if, whether its condition is a literal 0. Header names,
    // #error and #warning texts are skipped (an apostrophe there is no literal); the tokens of
    // other directives are scanned like code, so a #define's literals are checked.
    void Directive() {
        std::size_t j = i_ + 1;
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
        std::size_t name_start = j;
        while (j < s_.size() && IsIdentChar(s_[j])) ++j;
        std::string name = s_.substr(name_start, j - name_start);
        if (name == "include" || name == "include_next" || name == "import" || name == "error" || name == "warning" ||
            name == "line") {
            i_ = LineEnd(j);
            return;
        }
        if (name == "if" && IsZeroCondition(j)) {
            SkipGroup(LineEnd(j));
            return;
        }
        Push(TokenKind::Punct, i_, "#");
        ++i_;
    }

    bool IsZeroCondition(std::size_t from) const {
        std::string rest = s_.substr(from, LineEnd(from) - from);
        std::size_t comment = std::min(rest.find("//"), rest.find("/*"));
        if (comment != std::string::npos) rest.resize(comment);
        rest.erase(std::remove_if(rest.begin(), rest.end(), [](char ch) { return ch == ' ' || ch == '\t'; }),
                   rest.end());
        return rest == "0";
    }

    // Skips an #if 0 group up to its #else, #elif (whose code is scanned) or #endif.
    void SkipGroup(std::size_t from) {
        int depth = 0;
        std::size_t pos = from;
        while (pos < s_.size()) {
            std::size_t start = pos + 1;
            std::size_t end = LineEnd(start);
            std::size_t k = start;
            while (k < end && (s_[k] == ' ' || s_[k] == '\t')) ++k;
            if (k < end && s_[k] == '#') {
                ++k;
                while (k < end && (s_[k] == ' ' || s_[k] == '\t')) ++k;
                std::size_t n = k;
                while (n < end && IsIdentChar(s_[n])) ++n;
                std::string name = s_.substr(k, n - k);
                if (name == "if" || name == "ifdef" || name == "ifndef") {
                    ++depth;
                } else if (name == "endif") {
                    if (depth == 0) {
                        i_ = end;
                        return;
                    }
                    --depth;
                } else if ((name == "else" || name == "elif") && depth == 0) {
                    i_ = end;
                    return;
                }
            }
            pos = end;
        }
        Fail(from, "#if 0 without #endif");
        i_ = s_.size();
    }

    void Word() {
        std::size_t start = i_;
        while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
        std::string word = s_.substr(start, i_ - start);
        unsigned char next = i_ < s_.size() ? s_[i_] : '\0';
        bool encoding = word == "L" || word == "u" || word == "U" || word == "u8";
        bool raw = word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R";
        if (encoding && (next == '"' || next == '\'')) {
            Quoted(start, word, static_cast<char>(next));
        } else if (raw && next == '"') {
            Raw(start, word.substr(0, word.size() - 1));
        } else {
            Push(TokenKind::Identifier, start, word);
        }
    }

    // A preprocessing number: digits, letters, dots, exponent signs and digit separators, so that
    // 1'000 is no character literal.
    void Number() {
        std::size_t start = i_;
        ++i_;
        while (i_ < s_.size()) {
            unsigned char c = s_[i_];
            if ((c == '+' || c == '-') &&
                std::string_view("eEpP").find(static_cast<char>(s_[i_ - 1])) != std::string_view::npos) {
                ++i_;
            } else if (c == '\'' && IsIdentChar(Peek(1))) {
                i_ += 2;
            } else if (IsIdentChar(c) || c == '.') {
                ++i_;
            } else {
                break;
            }
        }
        Push(TokenKind::Number, start, s_.substr(start, i_ - start));
    }

    void Suffix(Token& t) {
        std::size_t start = i_;
        while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
        t.suffix = s_.substr(start, i_ - start);
    }

    void Quoted(std::size_t start, const std::string& prefix, char quote) {
        std::size_t open = start + prefix.size();
        std::size_t j = open + 1;
        while (j < s_.size() && s_[j] != quote) {
            if (s_[j] == '\n') break;
            j += s_[j] == '\\' ? 2 : 1;
        }
        if (j >= s_.size() || s_[j] != quote) {
            Fail(start, quote == '"' ? "unterminated string literal" : "unterminated character literal");
            i_ = LineEnd(open);
            return;
        }
        Push(quote == '"' ? TokenKind::String : TokenKind::Char, start, s_.substr(open + 1, j - open - 1));
        tokens_.back().prefix = prefix;
        i_ = j + 1;
        Suffix(tokens_.back());
    }

    void Raw(std::size_t start, const std::string& prefix) {
        std::size_t open = start + prefix.size() + 1;  // the quote
        std::size_t paren = s_.find('(', open + 1);
        if (paren == std::string::npos || paren - open - 1 > 16 ||
            s_.substr(open + 1, paren - open - 1).find_first_of(" \t\n\\)\"") != std::string::npos) {
            Fail(start, "raw string literal without a valid delimiter");
            i_ = LineEnd(open);
            return;
        }
        std::string close = ")" + s_.substr(open + 1, paren - open - 1) + "\"";
        std::size_t end = s_.find(close, paren + 1);
        if (end == std::string::npos) {
            Fail(start, "unterminated raw string literal");
            i_ = s_.size();
            return;
        }
        Push(TokenKind::String, start, s_.substr(paren + 1, end - paren - 1));
        tokens_.back().prefix = prefix + "R";
        tokens_.back().raw = true;
        i_ = end + close.size();
        Suffix(tokens_.back());
    }

    Spliced src_;
    const std::string& s_;
    const std::string& file_;
    std::vector<Finding>& findings_;
    std::vector<Token> tokens_;
    std::size_t i_ = 0;
};

bool IsPunct(const Token& t, char c) { return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c; }

// The index of the next token that is not a comment, or tokens.size().
std::size_t NextCode(const std::vector<Token>& tokens, std::size_t i) {
    while (i < tokens.size() && tokens[i].kind == TokenKind::Comment) ++i;
    return i;
}

// The index of the token that closes the bracket at open, or tokens.size().
std::size_t Matching(const std::vector<Token>& tokens, std::size_t open) {
    char opening = tokens[open].text[0];
    char closing = opening == '(' ? ')' : opening == '{' ? '}' : ']';
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (IsPunct(tokens[i], opening)) ++depth;
        if (IsPunct(tokens[i], closing) && --depth == 0) return i;
    }
    return tokens.size();
}

}  // namespace

std::vector<Token> Tokenize(std::string_view source, const std::string& file, std::vector<Finding>& findings) {
    return Lexer(source, file, findings).Run();
}

bool IsEncodingMark(std::string_view suffix) { return suffix == "_w" || suffix == "_wa" || suffix == "_u8"; }

bool HasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void CheckEncodingMarks(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings) {
    for (std::size_t i = 0; i < tokens.size();) {
        const Token& t = tokens[i];
        if (t.kind == TokenKind::Char) {
            if (t.prefix.empty() && HasNonAscii(t.text))
                findings.push_back({file, t.line,
                                    "non-ASCII character literal: a char holds one byte; write it as a "
                                    "string with _w or _u8, or as an escaped byte"});
            ++i;
            continue;
        }
        if (t.kind != TokenKind::String) {
            ++i;
            continue;
        }
        // Adjacent literals are one: the compiler joins them and applies the suffix to the whole.
        bool typed = false;
        std::string suffix;
        int non_ascii_line = 0;
        std::size_t j = i;
        for (; j < tokens.size() && tokens[j].kind == TokenKind::String; j = NextCode(tokens, j + 1)) {
            const Token& piece = tokens[j];
            std::string encoding = piece.raw ? piece.prefix.substr(0, piece.prefix.size() - 1) : piece.prefix;
            if (!encoding.empty()) typed = true;
            if (!piece.suffix.empty()) suffix = piece.suffix;
            if (non_ascii_line == 0 && HasNonAscii(piece.text)) non_ascii_line = piece.line;
        }
        if (non_ascii_line != 0 && !typed && !IsEncodingMark(suffix))
            findings.push_back({file, non_ascii_line,
                                "non-ASCII string literal without an encoding mark: _w or _wa (Windows-1250), _u8 "
                                "(stays UTF-8)"});
        i = j;
    }
}

namespace {

bool IsWord(const Token& t, std::string_view word) { return t.kind == TokenKind::Identifier && t.text == word; }

bool Holds(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The index after the bracketed group at open.
std::size_t After(const std::vector<Token>& tokens, std::size_t open) {
    std::size_t close = Matching(tokens, open);
    return close < tokens.size() ? close + 1 : tokens.size();
}

// The code token before i (comments skipped) and not before floor, or nullptr.
const Token* Before(const std::vector<Token>& tokens, std::size_t i, std::size_t floor = 0) {
    while (i > floor) {
        --i;
        if (tokens[i].kind != TokenKind::Comment) return &tokens[i];
    }
    return nullptr;
}

}  // namespace

std::vector<FunctionDefinition> FunctionDefinitions(const std::vector<Token>& tokens) {
    std::vector<FunctionDefinition> out;
    // Declarations are read at namespace and class level; the bodies of functions and the blocks
    // of initializers and enums are skipped whole.
    std::size_t start = 0;  // the first token of the declaration being read
    for (std::size_t i = 0; i < tokens.size();) {
        const Token& t = tokens[i];
        if (t.kind == TokenKind::Comment) {
            if (start == i) start = i + 1;
            ++i;
            continue;
        }
        bool access =
            IsPunct(t, ':') && i == start + 1 &&
            (IsWord(tokens[start], "public") || IsWord(tokens[start], "private") || IsWord(tokens[start], "protected"));
        if (IsPunct(t, ';') || IsPunct(t, '}') || access || IsPunct(t, '#')) {
            start = ++i;
            continue;
        }
        if (IsPunct(t, '(')) {  // a lambda in a default argument or a noexcept(...) ends nothing
            i = After(tokens, i);
            continue;
        }
        if (!IsPunct(t, '{')) {
            ++i;
            continue;
        }
        // What the brace opens, by the declaration before it.
        bool operator_seen = false, assigned = false, scope = false, other = false, initializers = false;
        std::size_t params = tokens.size();
        for (std::size_t k = start; k < i; ++k) {
            const Token& d = tokens[k];
            if (d.kind == TokenKind::Comment) continue;
            if (IsWord(d, "operator")) operator_seen = true;
            if (params == tokens.size()) {
                if (IsPunct(d, '=') && !operator_seen) assigned = true;
                if (IsWord(d, "enum")) other = true;
                if (IsWord(d, "namespace") || IsWord(d, "class") || IsWord(d, "struct") || IsWord(d, "union") ||
                    (IsWord(d, "extern") && k + 1 < i && tokens[k + 1].kind == TokenKind::String))
                    scope = true;
                if (IsPunct(d, '(')) params = k;
            } else if (IsPunct(d, ':') && !IsPunct(tokens[k - 1], ':') && !IsPunct(tokens[k + 1], ':')) {
                initializers = true;  // a constructor's member initializers follow
            }
        }
        if (scope && !assigned && !other && params == tokens.size()) {
            start = ++i;  // a namespace or a class: its declarations are read in turn
            continue;
        }
        const Token* previous = Before(tokens, i, start);
        if (initializers && previous && (previous->kind == TokenKind::Identifier || IsPunct(*previous, '>'))) {
            i = After(tokens, i);  // member{value}
            continue;
        }
        if (params < i && !assigned && !other) {
            FunctionDefinition f;
            f.begin = start;
            f.params_open = params;
            f.params_close = Matching(tokens, params);
            f.body_open = i;
            f.body_close = Matching(tokens, i);
            if (const Token* name = Before(tokens, params, start)) {
                f.name = name->text;
                f.line = name->line;
            }
            std::string symbols;  // operator==: the symbols back to the keyword
            for (std::size_t k = params; k > start; --k) {
                const Token& back = tokens[k - 1];
                if (IsWord(back, "operator")) {
                    f.name = "operator" + symbols;
                    break;
                }
                if (back.kind != TokenKind::Punct) break;
                symbols.insert(0, back.text);
            }
            out.push_back(f);
        }
        i = After(tokens, i);
        start = i;
    }
    return out;
}

namespace {

bool IsKeyword(const std::string& word) {
    static const char* const kKeywords[] = {"const", "volatile", "struct", "class", "typename"};
    return std::any_of(std::begin(kKeywords), std::end(kKeywords), [&](const char* k) { return word == k; });
}

// A handler's declaration: the name it gives the exception ("" for catch (...) and
// catch (const T&)) and the identifiers of its type.
struct Handler {
    std::string name;
    std::vector<std::string> type;
};

Handler HandlerOf(const std::vector<Token>& tokens, std::size_t open, std::size_t close) {
    Handler h;
    std::vector<const Token*> decl;
    for (std::size_t i = open + 1; i < close; ++i)
        if (tokens[i].kind != TokenKind::Comment) decl.push_back(&tokens[i]);
    for (const Token* t : decl)
        if (t->kind == TokenKind::Identifier) h.type.push_back(t->text);
    if (decl.size() < 2 || decl.back()->kind != TokenKind::Identifier) return h;
    const Token& before = *decl[decl.size() - 2];
    if (IsPunct(before, '&') || IsPunct(before, '*') ||
        (before.kind == TokenKind::Identifier && !IsKeyword(before.text))) {
        h.name = decl.back()->text;
        h.type.pop_back();
    }
    return h;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::set<std::string> RaisingFunctions(const std::vector<Token>& tokens) {
    std::set<std::string> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!IsWord(tokens[i], "noreturn")) continue;
        for (std::size_t k = i + 1; k < tokens.size() && k < i + 16; ++k) {
            std::size_t next = NextCode(tokens, k + 1);
            if (tokens[k].kind == TokenKind::Identifier && next < tokens.size() && IsPunct(tokens[next], '(')) {
                out.insert(tokens[k].text);
                break;
            }
        }
    }
    return out;
}

void CheckCatchBlocks(const std::vector<Token>& tokens, const std::string& file, const std::set<std::string>& raising,
                      std::vector<Finding>& findings) {
    std::vector<FunctionDefinition> functions = FunctionDefinitions(tokens);
    auto enclosing = [&](std::size_t i) -> std::string {
        for (const FunctionDefinition& f : functions)
            if (i > f.body_open && i < f.body_close) return f.name;
        return "";
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!IsWord(tokens[i], "catch")) continue;
        std::size_t open = NextCode(tokens, i + 1);
        if (open >= tokens.size() || !IsPunct(tokens[open], '(')) continue;
        std::size_t close = Matching(tokens, open);
        std::size_t body = close < tokens.size() ? NextCode(tokens, close + 1) : tokens.size();
        if (body >= tokens.size() || !IsPunct(tokens[body], '{')) continue;
        std::size_t end = Matching(tokens, body);
        Handler handler = HandlerOf(tokens, open, close);

        bool code = false;
        bool handled = false;
        for (std::size_t k = body + 1; k < end && k < tokens.size(); ++k) {
            const Token& t = tokens[k];
            if (t.kind == TokenKind::Comment) {
                std::string_view text = t.text;
                text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t*")));
                if (StartsWith(text, kPolicyMarker)) handled = true;
                continue;
            }
            code = true;
            if (IsWord(t, "catch")) {  // a nested handler answers for itself
                std::size_t nested = NextCode(tokens, k + 1);
                if (nested < end && IsPunct(tokens[nested], '(')) {
                    std::size_t nested_body = NextCode(tokens, Matching(tokens, nested) + 1);
                    if (nested_body < end && IsPunct(tokens[nested_body], '{')) k = Matching(tokens, nested_body);
                }
                continue;
            }
            if (t.kind != TokenKind::Identifier) continue;
            if (t.text == "throw" || t.text == "LogSwallowed" || t.text == "current_exception" ||
                t.text == "rethrow_exception" || raising.count(t.text))
                handled = true;
            // The exception itself handed on: its text becomes the answer or the report.
            const Token* previous = Before(tokens, k);
            bool member = previous && (IsPunct(*previous, '.') || IsPunct(*previous, '>') || IsPunct(*previous, ':'));
            if (!handler.name.empty() && t.text == handler.name && !member) handled = true;
        }
        // A failed allocation turned into the out-of-memory error of its layer.
        if (code && (Holds(handler.type, "bad_alloc") || Holds(handler.type, "length_error"))) handled = true;
        // The Try... and ...Def forms give their default for input that does not convert; the
        // logging helper has nowhere to log its own failure.
        std::string function = enclosing(i);
        if (code && (StartsWith(function, "Try") || EndsWith(function, "Def") || function == "LogSwallowed"))
            handled = true;
        if (handled) continue;
        findings.push_back({file, tokens[i].line,
                            code ? "catch block swallows the error: rethrow, log through LogSwallowed or hand the "
                                   "error on (docs/ERRORS.md)"
                                 : "empty catch block (docs/ERRORS.md)"});
    }
}

namespace {

struct Converter {
    std::string_view name, takes, gives;  // takes is empty where either encoding is accepted
};
constexpr Converter kConverters[] = {{"Win1250ToUtf8", "AnsiString", "Utf8String"},
                                     {"Utf8ToWin1250", "Utf8String", "AnsiString"},
                                     {"Utf8OrAnsiToWin1250", "", "AnsiString"}};

const Converter* ConverterAt(const std::vector<Token>& tokens, std::size_t i) {
    if (tokens[i].kind != TokenKind::Identifier) return nullptr;
    std::size_t open = NextCode(tokens, i + 1);
    if (open >= tokens.size() || !IsPunct(tokens[open], '(')) return nullptr;
    for (const Converter& c : kConverters)
        if (tokens[i].text == c.name) return &c;
    return nullptr;
}

bool NameSays(std::string_view name, std::string_view alias) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (alias == "Utf8String") return lower.find("utf8") != std::string::npos;
    return lower.find("ansi") != std::string::npos || lower.find("1250") != std::string::npos;
}

struct Parameter {
    std::string name;
    std::vector<std::string> type;  // identifiers of its type
};

std::vector<Parameter> Parameters(const std::vector<Token>& tokens, std::size_t open, std::size_t close) {
    std::vector<Parameter> out;
    Parameter p;
    int depth = 0;
    bool in_default = false;
    std::string last;
    auto finish = [&] {
        if (!last.empty() && !p.type.empty() && p.type.back() == last) {
            p.type.pop_back();
            p.name = last;
        }
        if (!p.type.empty()) out.push_back(p);
        p = {};
        last.clear();
        in_default = false;
    };
    for (std::size_t k = open + 1; k < close; ++k) {
        const Token& t = tokens[k];
        if (t.kind == TokenKind::Comment) continue;
        if (IsPunct(t, '<') || IsPunct(t, '(') || IsPunct(t, '[') || IsPunct(t, '{')) ++depth;
        if (IsPunct(t, '>') || IsPunct(t, ')') || IsPunct(t, ']') || IsPunct(t, '}')) --depth;
        if (depth == 0 && IsPunct(t, ',')) {
            finish();
            continue;
        }
        if (depth == 0 && IsPunct(t, '=')) in_default = true;
        if (in_default) continue;
        if (t.kind == TokenKind::Identifier) {
            p.type.push_back(t.text);
            last = depth == 0 ? t.text : "";
        } else if (depth == 0 && !IsPunct(t, '&') && !IsPunct(t, '*') && !IsPunct(t, ':')) {
            last.clear();
        }
    }
    finish();
    return out;
}

// The blocks of lambdas inside [begin, end): a return there is the lambda's.
std::vector<std::pair<std::size_t, std::size_t>> LambdaBodies(const std::vector<Token>& tokens, std::size_t begin,
                                                              std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t k = begin; k < end; ++k) {
        if (!IsPunct(tokens[k], ']')) continue;
        std::size_t n = NextCode(tokens, k + 1);
        if (n < end && IsPunct(tokens[n], '(')) n = NextCode(tokens, Matching(tokens, n) + 1);
        while (n < end &&
               (IsPunct(tokens[n], '-') || IsPunct(tokens[n], '>') || tokens[n].kind == TokenKind::Identifier ||
                IsPunct(tokens[n], ':') || IsPunct(tokens[n], '<') || IsPunct(tokens[n], '&')))
            n = NextCode(tokens, n + 1);
        if (n < end && IsPunct(tokens[n], '{')) out.emplace_back(n, Matching(tokens, n));
    }
    return out;
}

}  // namespace

void CheckCrossingFunctions(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings) {
    for (const FunctionDefinition& f : FunctionDefinitions(tokens)) {
        if (f.body_close >= tokens.size()) continue;
        std::vector<Parameter> params = Parameters(tokens, f.params_open, f.params_close);
        std::vector<std::string> result;  // the identifiers before the function's name
        for (std::size_t k = f.begin; k + 1 < f.params_open; ++k)
            if (tokens[k].kind == TokenKind::Identifier) result.push_back(tokens[k].text);
        auto lambdas = LambdaBodies(tokens, f.body_open + 1, f.body_close);
        for (std::size_t k = f.body_open + 1; k < f.body_close; ++k) {
            const Converter* c = ConverterAt(tokens, k);
            if (!c) continue;
            std::size_t open = NextCode(tokens, k + 1);
            std::size_t close = Matching(tokens, open);
            // A parameter converted whole: it is text of the converter's input side.
            std::size_t arg = NextCode(tokens, open + 1);
            if (!c->takes.empty() && arg < close && NextCode(tokens, arg + 1) == close &&
                tokens[arg].kind == TokenKind::Identifier) {
                for (const Parameter& p : params) {
                    if (p.name != tokens[arg].text) continue;
                    std::string_view other = c->takes == "AnsiString" ? "Utf8String" : "AnsiString";
                    if (Holds(p.type, other))
                        findings.push_back({file, tokens[k].line,
                                            std::string(other) + " " + p.name + " of " + f.name + " given to " +
                                                std::string(c->name)});
                    else if (!Holds(p.type, c->takes) && !NameSays(p.name, c->takes) && !NameSays(f.name, c->takes))
                        findings.push_back({file, f.line,
                                            "parameter " + p.name + " of " + f.name + " is converted by " +
                                                std::string(c->name) + ": type it " + std::string(c->takes)});
                }
            }
            // The converter's result returned: the function gives text of its output side.
            bool in_lambda =
                std::any_of(lambdas.begin(), lambdas.end(), [&](const auto& l) { return k > l.first && k < l.second; });
            std::size_t before = k;
            while (before > f.body_open + 3 && IsPunct(tokens[before - 1], ':') && IsPunct(tokens[before - 2], ':') &&
                   tokens[before - 3].kind == TokenKind::Identifier)
                before -= 3;  // orvix::Utf8ToWin1250
            while (before > f.body_open && tokens[before - 1].kind == TokenKind::Comment) --before;
            if (!in_lambda && IsWord(tokens[before - 1], "return") && close + 1 < tokens.size() &&
                IsPunct(tokens[NextCode(tokens, close + 1)], ';') && f.name != "main") {
                std::string_view other = c->gives == "AnsiString" ? "Utf8String" : "AnsiString";
                if (Holds(result, other))
                    findings.push_back({file, tokens[k].line,
                                        f.name + " gives " + std::string(other) + " from " + std::string(c->name)});
                else if (!Holds(result, c->gives) && !NameSays(f.name, c->gives))
                    findings.push_back({file, f.line,
                                        f.name + " returns the result of " + std::string(c->name) + ": type it " +
                                            std::string(c->gives)});
            }
        }
    }
}

void CheckThreadStarts(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings) {
    for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
        if (!IsWord(tokens[i], "std")) continue;
        std::size_t colon = NextCode(tokens, i + 1);
        if (colon + 2 >= tokens.size() || !IsPunct(tokens[colon], ':') || !IsPunct(tokens[colon + 1], ':')) continue;
        std::size_t type = NextCode(tokens, colon + 2);
        if (type >= tokens.size() ||
            !(IsWord(tokens[type], "thread") || IsWord(tokens[type], "jthread") || IsWord(tokens[type], "async")))
            continue;
        std::size_t open = NextCode(tokens, type + 1);
        if (open < tokens.size() && tokens[open].kind == TokenKind::Identifier && !IsWord(tokens[type], "async"))
            open = NextCode(tokens, open + 1);  // std::thread worker(...)
        if (open >= tokens.size() || !(IsPunct(tokens[open], '(') || IsPunct(tokens[open], '{'))) continue;
        if (NextCode(tokens, open + 1) == Matching(tokens, open)) continue;  // an empty thread object
        findings.push_back(
            {file, tokens[i].line, "a thread started without StartThread (platform/rtl/Threads.h, docs/ERRORS.md)"});
    }
}

namespace {

// The value of a plain literal's simple escapes (\\ \" \' \n \r \t \b \f \0 \/); other escapes
// stay as written, which is enough to tell an escaper's spellings.
std::string LiteralValue(const Token& t) {
    if (t.raw) return t.text;
    std::string value;
    for (std::size_t i = 0; i < t.text.size(); ++i) {
        if (t.text[i] != '\\' || i + 1 == t.text.size()) {
            value += t.text[i];
            continue;
        }
        const char e = t.text[++i];
        switch (e) {
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case '0':
                value += '\0';
                break;
            case '\\':
            case '"':
            case '\'':
            case '?':
                value += e;
                break;
            default:
                value += '\\';
                value += e;
        }
    }
    return value;
}

bool IsHexText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The spelling of one escaped character in a language of platform/text, standing alone as a
// literal: the entity or character reference of a markup character or a control character
// ("&lt;", "&#39;", "&#13;"), a backslash escape of JSON or JavaScript ("\\\"", "\\n", "\\u00",
// "\\u2028") or the guarded end of a script element ("<\\/"). A reference to another character
// ("&#10003;") is text, and "\\\\" and "\\/" are as often paths and sets of path separators.
std::string_view EscapeSpelling(std::string_view value) {
    if (value.size() >= 3 && value.front() == '&' && value.back() == ';') {
        const std::string_view name = value.substr(1, value.size() - 2);
        for (const std::string_view markup : {"amp", "lt", "gt", "quot", "apos"})
            if (name == markup) return "an entity";
        const bool hex = name.starts_with("#x") || name.starts_with("#X");
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (!name.starts_with("#") || digits.empty() || digits.size() > 4) return "";
        if (!std::all_of(digits.begin(), digits.end(), [hex](char c) {
                return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9';
            }))
            return "";
        return std::stoi(std::string(digits), nullptr, hex ? 16 : 10) < 0x80 ? "a character reference" : "";
    }
    if (value.find("<\\/") != std::string_view::npos) return "a script-end guard";
    if (value.size() == 2 && value[0] == '\\' && std::string_view("\"'bfnrt").find(value[1]) != std::string_view::npos)
        return "a backslash escape";
    if (value.size() >= 2 && value.size() <= 6 && value.starts_with("\\u") && IsHexText(value.substr(2)))
        return "a \\u escape";
    return "";
}

}  // namespace

void CheckEscapers(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if ((t.kind != TokenKind::String && t.kind != TokenKind::Char) || (!t.prefix.empty() && t.prefix != "u8"))
            continue;
        const std::string value = LiteralValue(t);
        if (const std::string_view spelling = EscapeSpelling(value); !spelling.empty()) {
            findings.push_back({file, t.line,
                                "an escaper of its own (" + std::string(spelling) +
                                    " written by hand): use or extend the writers and readers of platform/text"});
            continue;
        }
        // A reader of backslash escapes: "case 'b':" giving BS, as only JSON and JavaScript spell it.
        if (t.kind == TokenKind::Char && (value == "b" || value == "f") && i > 0 && IsWord(tokens[i - 1], "case")) {
            const std::string control(1, value == "b" ? '\b' : '\f');
            for (std::size_t j = i + 1; j < tokens.size() && j < i + 10; ++j) {
                if (tokens[j].kind == TokenKind::Char && LiteralValue(tokens[j]) == control) {
                    findings.push_back({file, t.line,
                                        "an escaper of its own (a backslash escape read by hand): use or extend the "
                                        "writers and readers of platform/text"});
                    break;
                }
            }
            continue;
        }
        // A percent escape: "%" with the byte's digits appended after it.
        if (t.kind == TokenKind::Char && value == "%") {
            for (std::size_t j = i + 1; j < tokens.size() && j < i + 12; ++j) {
                if (IsWord(tokens[j], "AppendHexByte") || IsWord(tokens[j], "kHexDigits") ||
                    IsWord(tokens[j], "kHexDigitsLower")) {
                    findings.push_back({file, t.line,
                                        "an escaper of its own (a percent escape written by hand): use or extend the "
                                        "writers and readers of platform/text"});
                    break;
                }
            }
        }
        if (t.kind == TokenKind::String && (value == "%%%02X" || value == "%%%02x"))
            findings.push_back({file, t.line,
                                "an escaper of its own (a percent escape written by hand): use or extend the "
                                "writers and readers of platform/text"});
    }
}

}  // namespace orvix::layout
