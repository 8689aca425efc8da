// A C++ tokenizer just deep enough for the source probes: it finds string and character literals
// (with their prefixes, raw delimiters and suffixes), identifiers, punctuation and comments, and
// skips what the compiler skips (comments, header names, #if 0 groups, spliced lines), so that a
// quote or a brace inside a comment or a raw string never fools a check.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::layout {

enum class TokenKind { Identifier, Number, String, Char, Punct, Comment };

struct Token {
    TokenKind kind;
    int line = 0;  // where the token starts, 1-based
    // Identifier, Number, Punct (one character): the text; Comment: the comment's text without
    // its // or /* */; String, Char: the text between the quotes (raw strings without delimiters).
    std::string text;
    std::string prefix;  // L, u, U, u8 (and R for raw strings); empty for a plain literal
    std::string suffix;  // the user-defined suffix: _w, _u8, sv, s...
    bool raw = false;
};

struct Finding {
    std::string file;
    int line = 0;
    std::string message;
};

// Tokens of a source text. A literal the compiler would reject (unterminated) is reported as a
// finding, so a probe never passes over text it did not understand.
std::vector<Token> Tokenize(std::string_view source, const std::string& file, std::vector<Finding>& findings);

bool HasNonAscii(std::string_view text);

// The literal suffixes of platform/rtl/Win1250.h that say a literal's encoding: _w and _wa
// (Windows-1250, converted at compile time; _wa as an owned AnsiString) and _u8 (stays UTF-8).
bool IsEncodingMark(std::string_view suffix);

// Non-ASCII string literals without an encoding mark (_w or _u8), and non-ASCII character literals
// of type char. Adjacent literals are one literal, as the compiler joins them; u"", U"", L"" and
// u8"" say their encoding by their type.
void CheckEncodingMarks(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings);

// The marker of a catch block that reports with the system's own text and so neither rethrows,
// logs through LogSwallowed nor hands the exception on: a comment "error-policy: <why>" in it.
inline constexpr std::string_view kPolicyMarker = "error-policy:";

// The functions a source declares [[noreturn]]: a handler that calls one raises.
std::set<std::string> RaisingFunctions(const std::vector<Token>& tokens);

// Catch blocks that break docs/ERRORS.md: empty ones, and ones that do none of these: rethrow or
// raise (throw, a function of `raising`), log through LogSwallowed, hand the exception on (its
// object used, std::current_exception), turn a failed allocation into an out-of-memory error, give
// the default of a Try.../...Def function, or carry kPolicyMarker.
void CheckCatchBlocks(const std::vector<Token>& tokens, const std::string& file, const std::set<std::string>& raising,
                      std::vector<Finding>& findings);

// A function defined in a source: its name, where its declaration starts, its parameter list and
// its body (token indexes of the brackets).
struct FunctionDefinition {
    std::string name;
    int line = 0;
    std::size_t begin = 0, params_open = 0, params_close = 0, body_open = 0, body_close = 0;
};
std::vector<FunctionDefinition> FunctionDefinitions(const std::vector<Token>& tokens);

// Functions that convert text between Windows-1250 and UTF-8 at their edge say so: a function
// whose body calls a converter (Win1250ToUtf8, Utf8ToWin1250, Utf8OrAnsiToWin1250) and takes or
// gives text names the encodings in its signature (AnsiString, Utf8String) or in its name (Utf8,
// Ansi, Win1250).
void CheckCrossingFunctions(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings);

// Threads started other than through StartThread (std::thread, std::jthread or std::async given
// something to run), which raises the house error when the machine has no thread to give.
void CheckThreadStarts(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings);

// Escapers of the languages platform/text writes and reads, written elsewhere by hand: a literal that
// is the spelling of one escaped character (an entity or character reference, a backslash escape
// of JSON or JavaScript, "<\\/" guarding the end of a script element), a backslash escape read back
// ("case 'b':" giving '\b') or a "%" with the digits of a byte appended after it.
void CheckEscapers(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings);

}  // namespace orvix::layout
