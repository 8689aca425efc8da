// The AI client's and its tools' own text helpers: the cleaning of text that goes into a model's
// prompt and the $NAME$ tokens of tool arguments. All texts are 8-bit; nothing here converts code
// pages.
#pragma once

#include <string>
#include <string_view>

namespace orvix {

// The text with the characters that would read as markup or a token in a prompt made harmless: tabs,
// line breaks, "$", "*", "\" and "~" become spaces, brackets parentheses, a backquote an apostrophe;
// trimmed.
std::string SanitizeForPrompt(std::string_view text);

// Finds the first token of the form $NAME$ (NAME of A-Z, 0-9, "_") at or after the 1-based
// start. Returns the 1-based position of its opening "$", or 0 (name empty, length 0).
int FindDollarToken(std::string_view text, int start, std::string& name, int& token_length);
bool HasDollarToken(std::string_view text);

}  // namespace orvix
